/*
 * Turns the text of an INI value into a signed 32-bit number: the public parser settles on one
 * notation and hands the rest to the hex or the decimal helper, which sets *number only when the
 * whole text is valid.
 */
#include "ini/IniFile.h"

#include <climits>

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseHex(QByteArrayView digits, qint32 *number)
{
    if (digits.isEmpty())
        return false;
    while (digits.size() > 1 && digits.front() == '0')
        digits = digits.sliced(1); // leading zeros are not significant
    // Eight digits of four bits fill the 32 bits, so $FFFFFFFF still fits and gives -1.
    if (digits.size() > 8)
        return false;
    quint32 value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    *number = qint32(value); // the 32-bit pattern, taken as signed
    return true;
}

bool parseDecimal(QByteArrayView text, qint32 *number)
{
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return false;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. Testing
    // after each digit also keeps the 64-bit value from overflowing on long input.
    const qint64 limit = negative ? -qint64(INT_MIN) : qint64(INT_MAX);
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    *number = qint32(negative ? -value : value);
    return true;
}
} // namespace

bool parseIniNumber(const QByteArray &text, qint32 *number)
{
    QByteArrayView rest = text;
    // Declared outside the branch because rest is only a view into it: 0x1F becomes $1F and gives
    // 31.
    QByteArray withDollar;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        withDollar = '$' + text.mid(2);
        rest = withDollar;
    }
    while (rest.startsWith(' '))
        rest = rest.sliced(1);
    if (rest.startsWith('$'))
        return parseHex(rest.sliced(1), number);
    return parseDecimal(rest, number);
}
