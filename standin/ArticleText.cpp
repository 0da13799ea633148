/*
 * Byte work on article text: withCrLf completes line ends, headerValue finds one header value, and
 * forDisplay picks the bytes to print. The functions share no state.
 */
#include "ArticleText.h"

#include <QList>
#include <QString>

namespace {
QByteArray withoutCr(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

QByteArray withCrLf(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.count('\n'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The look back reads the input, not out, so "a\r\nb\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

QByteArray headerValue(const QByteArray &article, const QByteArray &name)
{
    const QByteArray prefix = name.toLower() + ':';
    const QList<QByteArray> lines = article.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        if (line.isEmpty())
            break; // end of the header part
        if (!line.toLower().startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size()).trimmed();
        // Moving i here consumes the folded lines. A line holding just CR is not blank, so the end
        // of the header part also ends the value.
        while (i + 1 < lines.size() && !lines[i + 1].isEmpty() && isBlank(lines[i + 1][0]))
            value += ' ' + withoutCr(lines[++i]).trimmed();
        return value.trimmed();
    }
    return {};
}

QByteArray forDisplay(const QByteArray &text)
{
    // Invalid bytes decode to replacement characters, so the round trip then differs from the
    // input.
    const bool validUtf8 = QString::fromUtf8(text).toUtf8() == text;
    return validUtf8 ? text : QString::fromLatin1(text).toLocal8Bit();
}
