// parseIniNumber() against a plain model of the number rules, and the
// decimal and hex forms of every number read back as that number.
#include "../FuzzInput.h"

#include "ini/IniFile.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

namespace {
// An empty text passes, so both callers test for emptiness before they ask.
bool allOf(const QByteArray &text, int (*isClass)(int))
{
    for (const char c : text) {
        // The ctype functions take the value of an unsigned char; a plain char above 127 may be
        // negative, which they do not accept.
        if (!isClass(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Keeps the last digit, so "000" gives "0", and the length limits of the callers count significant
// digits alone.
QByteArray withoutLeadingZeros(QByteArray digits)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove(0, 1);
    return digits;
}

// Up to eight significant digits are taken as the 32 bits of the number, so "FFFFFFFF" gives -1; a
// ninth one fails.
std::optional<qint32> modelHex(const QByteArray &digits)
{
    if (digits.isEmpty() || !allOf(digits, isxdigit))
        return std::nullopt;
    const QByteArray significant = withoutLeadingZeros(digits);
    if (significant.size() > 8)
        return std::nullopt;
    const quint32 pattern = quint32(std::strtoul(significant.constData(), nullptr, 16));
    qint32 number;
    std::memcpy(&number, &pattern, sizeof number);
    return number;
}

std::optional<qint32> modelDecimal(QByteArray text)
{
    bool negative = false;
    if (text.startsWith('+') || text.startsWith('-')) {
        negative = text.front() == '-';
        text.remove(0, 1);
    }
    if (text.isEmpty() || !allOf(text, isdigit))
        return std::nullopt;
    const QByteArray significant = withoutLeadingZeros(text);
    if (significant.size() > 10) // beyond any 32-bit number
        return std::nullopt;
    const qint64 magnitude = std::strtoll(significant.constData(), nullptr, 10);
    const qint64 value = negative ? -magnitude : magnitude;
    // Ten digits fit into 64 bits, so the comparison sees the exact value: 2147483648 fails,
    // -2147483648 passes.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// The prefix is exchanged before the blanks go, so "  $10" gives 16, while " 0x10" reaches the
// decimal rules and fails at the x.
std::optional<qint32> model(QByteArray text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = '$' + text.mid(2);
    while (text.startsWith(' '))
        text.remove(0, 1);
    if (text.startsWith('$'))
        return modelHex(text.mid(1));
    return modelDecimal(text);
}

std::optional<qint32> parsed(const QByteArray &text)
{
    qint32 number = 0;
    if (!parseIniNumber(text, &number))
        return std::nullopt;
    return number;
}

// The hex form is made from the unsigned value, because hex digits take no sign: -1 is written as
// ffffffff.
void checkRoundTrip(qint32 number)
{
    FUZZ_CHECK(parsed(QByteArray::number(number)) == number);
    const QByteArray hex = QByteArray::number(quint32(number), 16);
    FUZZ_CHECK(parsed('$' + hex) == number);
    FUZZ_CHECK(parsed("0X" + hex.toUpper()) == number);
    FUZZ_CHECK(parsed("  " + QByteArray::number(number)) == number);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    FUZZ_CHECK(parsed(text) == model(text));
    if (size >= sizeof(qint32)) {
        qint32 number;
        std::memcpy(&number, data, sizeof number);
        checkRoundTrip(number);
    }
    return 0;
}
