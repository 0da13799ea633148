#include "platform/Text8.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

QByteArray asciiLower(const QByteArray &text)
{
    return text.toLower(); // Qt 6 lowers ASCII letters only
}

QByteArray trimControls(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

qsizetype utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

namespace {
bool isAscii(QByteArrayView text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A byte order mark is a character like any other here.
std::optional<QString> decodedUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Decoding the whole text would turn every stray byte into U+FFFD, and so
// give different texts one key: each character folds on its own, and a
// byte that is no part of a valid character stays as it stands. Folded
// characters are valid UTF-8, so they never merge with a stray byte.
QByteArray foldEachCharacter(QByteArrayView text)
{
    QByteArray key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = utf8SequenceLength(static_cast<unsigned char>(text[i]));
        const std::optional<QString> character = length > 0 && i + length <= text.size()
            ? decodedUtf8(text.sliced(i, length))
            : std::nullopt;
        if (character) {
            key += character->toCaseFolded().toUtf8();
            i += length;
        } else {
            key += text[i];
            ++i;
        }
    }
    return key;
}
} // namespace

QByteArray caseFoldKey(QByteArrayView text)
{
    if (isAscii(text))
        return text.toByteArray().toLower();
    if (const std::optional<QString> decoded = decodedUtf8(text))
        return decoded->toCaseFolded().toUtf8();
    return foldEachCharacter(text);
}
