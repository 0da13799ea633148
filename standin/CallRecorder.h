#pragma once

#include <QDBusVirtualObject>
#include <QFile>

// Stands in front of the real object and writes every call it receives
// into a file, one line per call, before passing it on: the method name,
// then its arguments separated by TAB (numbers and flags as digits, texts
// as they came, byte arrays as "<size>:<md5 in hex>"). Benchmarks replay
// such a file to repeat a program's exact calls without the program.
class CallRecorder : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // Raises StandinError when the file cannot be created.
    CallRecorder(QDBusVirtualObject &target, const QString &path);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // The line that stands for one call.
    static QByteArray lineFor(const QDBusMessage &message);

private:
    QDBusVirtualObject &m_target;
    QFile m_file;
};
