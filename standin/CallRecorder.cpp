/*
 * Turns each method call into one text line, then hands the message to the wrapped object and
 * returns that object's answer unchanged.
 */
#include "CallRecorder.h"

#include "StandinError.h"

#include <QCryptographicHash>
#include <QDBusMessage>

namespace {
QByteArray argumentText(const QVariant &argument)
{
    // Byte arrays are caught before the toString() fallback, since raw bytes could bring a TAB or
    // LF into the line.
    if (argument.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = argument.toByteArray();
        return QByteArray::number(bytes.size()) + ':'
               + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    }
    if (argument.metaType() == QMetaType::fromType<bool>())
        return argument.toBool() ? "1" : "0";
    return argument.toString().toUtf8();
}
} // namespace

CallRecorder::CallRecorder(QDBusVirtualObject &target, const QString &path)
    : m_target(target), m_file(path)
{
    // Unbuffered, so lines already written survive an abrupt end of the process, which flushes
    // nothing.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, m_file.errorString()));
}

QString CallRecorder::introspect(const QString &path) const
{
    return m_target.introspect(path);
}

bool CallRecorder::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Written before the call is passed on, so a call whose handling ends the process is still on
    // record.
    if (message.type() == QDBusMessage::MethodCallMessage)
        m_file.write(lineFor(message));
    return m_target.handleMessage(message, connection);
}

QByteArray CallRecorder::lineFor(const QDBusMessage &message)
{
    QByteArray line = message.member().toUtf8();
    for (const QVariant &argument : message.arguments())
        line += '\t' + argumentText(argument);
    return line + '\n';
}
