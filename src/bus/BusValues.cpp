/*
 * Translates between Qt values and the contents of sd-bus messages, in both directions. For a
 * call, appendArguments passes the arguments in order to appendArgument, which picks the wire type
 * from the QVariant's type id. For a reply, readReply starts at the front of the message, and
 * readValues, readValue and readContainer call one another down through nested containers. One
 * result reference runs through that recursion: a negative sd-bus code in it ends each level until
 * readReply throws. The readSingle overloads skip the recursion and report failure as false.
 */
#include "bus/BusValues.h"

#include <cerrno>
#include <cstring>

namespace {
[[noreturn]] void raiseUnsendable(QAnyStringView method, qsizetype index, const QString &why)
{
    // Index 0 is reported as argument 1. Method and reason go in through one arg() call, so a
    // percent sign and digit inside the method name is not taken for a placeholder.
    throw AutomationError(QStringLiteral("Argument %1 von '%2' kann nicht übertragen werden: %3")
                              .arg(index + 1)
                              .arg(method.toString(), why));
}

int appendText(sd_bus_message *call, QAnyStringView method, qsizetype index, const QString &text)
{
    // The bus ends a text at its first null character.
    if (text.contains(QChar(0)))
        raiseUnsendable(method, index, QStringLiteral("Der Text enthält ein Nullzeichen."));
    // The temporary UTF-8 array lives until the end of this statement, which is enough because
    // sd-bus copies the text into the message.
    return sd_bus_message_append_basic(call, 's', text.toUtf8().constData());
}

int appendArgument(sd_bus_message *call, QAnyStringView method, qsizetype index, const QVariant &value)
{
    // The match is on the exact stored type and nothing is converted: a qint64 or a double ends in
    // the default branch even if its value would fit an `i`.
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sd_bus_message_append_array(call, 'y', bytes.constData(), size_t(bytes.size()));
    }
    case QMetaType::QString:
        return appendText(call, method, index, value.toString());
    case QMetaType::Int: {
        const qint32 number = value.toInt();
        return sd_bus_message_append_basic(call, 'i', &number);
    }
    case QMetaType::Bool: {
        // sd-bus takes a boolean through a pointer to int, so a C++ bool must be widened first;
        // its address would give too few bytes.
        const int truth = value.toBool();
        return sd_bus_message_append_basic(call, 'b', &truth);
    }
    case QMetaType::UnknownType:
        raiseUnsendable(method, index, QStringLiteral("Es hat keinen Wert."));
    default:
        raiseUnsendable(method, index,
                        QStringLiteral("Der Typ %1 wird nicht unterstützt.").arg(QString::fromLatin1(value.typeName())));
    }
}

template<typename T>
QVariant readBasic(sd_bus_message *reply, char type, int &result)
{
    // T must have exactly the size sd-bus writes for the type code. The zero start keeps the value
    // defined when the read fails.
    T value{};
    result = sd_bus_message_read_basic(reply, type, &value);
    return QVariant::fromValue(value);
}

QVariant readValue(sd_bus_message *reply, char type, const char *contents, int &result);

// The values up to the end of the current container.
QVariantList readValues(sd_bus_message *reply, int &result)
{
    QVariantList values;
    char type = 0;
    const char *contents = nullptr;
    // Peek gives 0 at the end of the container, which leaves result at 0 as the sign of success,
    // and a negative code on failure.
    while ((result = sd_bus_message_peek_type(reply, &type, &contents)) > 0) {
        values.append(readValue(reply, type, contents, result));
        // Leaves before the next peek can overwrite the error code.
        if (result < 0)
            break;
    }
    return values;
}

QVariant readContainer(sd_bus_message *reply, char type, const char *contents, int &result)
{
    // Byte arrays are read in one block instead of one QVariant per byte. An `aay` is still
    // entered as a container, and each inner `ay` then comes through here.
    if (type == SD_BUS_TYPE_ARRAY && std::strcmp(contents, "y") == 0) {
        const void *bytes = nullptr;
        size_t size = 0;
        result = sd_bus_message_read_array(reply, 'y', &bytes, &size);
        return QByteArray(static_cast<const char *>(bytes), qsizetype(size));
    }
    if ((result = sd_bus_message_enter_container(reply, type, contents)) < 0)
        return {};
    QVariantList inner = readValues(reply, result);
    // The container can only be left once its contents are read to the end, so the exit comes
    // after readValues; without it, the next peek would still look inside this container.
    if (result < 0 || (result = sd_bus_message_exit_container(reply)) < 0)
        return {};
    // A variant holds exactly one value, so its wrapping is dropped: a variant with the text "x"
    // gives "x", while an array with only "x" gives a list of one.
    if (type == SD_BUS_TYPE_VARIANT)
        return inner.value(0);
    return inner;
}

QVariant readValue(sd_bus_message *reply, char type, const char *contents, int &result)
{
    switch (type) {
    case SD_BUS_TYPE_BYTE:
        return readBasic<uchar>(reply, type, result);
    case SD_BUS_TYPE_BOOLEAN:
        // Read as int because sd-bus writes a whole int for a boolean, then turned into a real
        // bool for the caller.
        return readBasic<int>(reply, type, result).toBool();
    case SD_BUS_TYPE_INT16:
        return readBasic<qint16>(reply, type, result);
    case SD_BUS_TYPE_UINT16:
        return readBasic<quint16>(reply, type, result);
    case SD_BUS_TYPE_INT32:
        return readBasic<qint32>(reply, type, result);
    case SD_BUS_TYPE_UINT32:
        return readBasic<quint32>(reply, type, result);
    case SD_BUS_TYPE_INT64:
        return readBasic<qint64>(reply, type, result);
    case SD_BUS_TYPE_UINT64:
        return readBasic<quint64>(reply, type, result);
    case SD_BUS_TYPE_DOUBLE:
        return readBasic<double>(reply, type, result);
    case SD_BUS_TYPE_UNIX_FD:
        // The descriptor belongs to the message; only its number is told.
        return readBasic<int>(reply, type, result);
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
        const char *text = nullptr;
        result = sd_bus_message_read_basic(reply, type, &text);
        return result < 0 ? QVariant() : QVariant(QString::fromUtf8(text));
    }
    default:
        return readContainer(reply, type, contents, result);
    }
}
} // namespace

void appendArguments(sd_bus_message *call, QAnyStringView method, AutomationArguments arguments)
{
    const std::span<const QVariant> values = arguments.values();
    for (qsizetype i = 0; i < qsizetype(values.size()); ++i) {
        const int result = appendArgument(call, method, i, values[i]);
        // sd-bus returns a negative errno, so the sign is turned for strerror. Unsupported values
        // have already thrown inside appendArgument.
        if (result < 0)
            raiseUnsendable(method, i, QString::fromLocal8Bit(std::strerror(-result)));
    }
}

AutomationReply readReply(sd_bus_message *reply, QAnyStringView method)
{
    AutomationReply values;
    values.signature = QString::fromLatin1(sd_bus_message_get_signature(reply, 1));
    // Goes back to the start of the whole message, so the result does not depend on what was read
    // from it before.
    int result = sd_bus_message_rewind(reply, 1);
    if (result >= 0)
        values.values = readValues(reply, result);
    if (result < 0)
        throw unreadableReply(method);
    return values;
}

AutomationError unreadableReply(QAnyStringView method)
{
    return AutomationError(QStringLiteral("Keine gültige Antwort des OLE-Objekts auf '%1'.").arg(method.toString()));
}

bool readSingle(sd_bus_message *reply, qint32 &number)
{
    // The signature is checked first, so a reply of another type leaves both number and the read
    // position as they were.
    return sd_bus_message_has_signature(reply, "i") > 0 && sd_bus_message_read_basic(reply, 'i', &number) >= 0;
}

bool readSingle(sd_bus_message *reply, const char *&utf8)
{
    return sd_bus_message_has_signature(reply, "s") > 0 && sd_bus_message_read_basic(reply, 's', &utf8) >= 0;
}

bool readSingle(sd_bus_message *reply, QByteArray &bytes)
{
    const void *data = nullptr;
    size_t size = 0;
    if (sd_bus_message_has_signature(reply, "ay") <= 0 || sd_bus_message_read_array(reply, 'y', &data, &size) < 0)
        return false;
    // Copies the bytes, since data points into the message and the array may outlive it.
    bytes = QByteArray(static_cast<const char *>(data), qsizetype(size));
    return true;
}
