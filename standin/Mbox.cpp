/*
 * Cuts an mbox text into lines, gathers the lines of one message and closes it at the next "From "
 * line or at the end of the text. For example, "From a\nX\n\nFrom b\nY\n" gives "X\n" and "Y\n".
 */
#include "Mbox.h"

#include "StandinError.h"

#include <QList>

namespace {
bool isSeparator(const QByteArray &line)
{
    return line.startsWith("From ");
}

// ">From ", ">>From " ...: a "From " line of the body that the writer
// protected by one more ">".
bool isEscapedFrom(const QByteArray &line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == '>')
        ++i;
    // At least one ">" is required; a bare "From " line is a separator instead.
    return i > 0 && line.mid(i).startsWith("From ");
}

bool isEmptyLine(const QByteArray &line)
{
    return line == "\n" || line == "\r\n";
}

// Lines with their line ends, so that the messages keep them.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // A last line without LF runs to the end of the text.
        end = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

void finishMessage(QList<QByteArray> &message, QByteArrayList &messages)
{
    // At most one empty line goes, so further ones stay part of the message.
    if (!message.isEmpty() && isEmptyLine(message.last()))
        message.removeLast();
    // Reached when two separators follow each other, with or without one empty line between them.
    if (message.isEmpty())
        fail(QStringLiteral("Die mbox-Datei enthält eine leere Nachricht (Nr. %1)").arg(messages.size() + 1));
    messages.append(message.join());
    message.clear();
}
} // namespace

QByteArrayList splitMbox(const QByteArray &text)
{
    const QList<QByteArray> lines = linesOf(text);
    if (lines.isEmpty() || !isSeparator(lines.first()))
        fail(QStringLiteral("Keine mbox-Datei: sie beginnt nicht mit einer \"From \"-Zeile"));
    QByteArrayList messages;
    QList<QByteArray> message;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (isSeparator(line))
            finishMessage(message, messages);
        else
            message.append(isEscapedFrom(line) ? line.mid(1) : line);
    }
    // No separator follows the last message, so it is closed here.
    finishMessage(message, messages);
    return messages;
}
