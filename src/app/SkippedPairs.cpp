/*
 * Keeps the pairs a pass could not mark and words them as one German message, each with its
 * reason. Names and keys go through readableName, which escapes what would be invisible or break a
 * line and then limits the length. The other messages of the pass use it too, so a name looks the
 * same everywhere.
 */
#include "app/SkippedPairs.h"

#include <QStringDecoder>

namespace {
constexpr qsizetype LongestShownName = 200;

QString escapedByte(uchar byte)
{
    switch (byte) {
    case '\r':
        return QStringLiteral("\\r");
    case '\n':
        return QStringLiteral("\\n");
    case '\t':
        return QStringLiteral("\\t");
    case '\0':
        return QStringLiteral("\\0");
    case '\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    // Padded to two digits, so byte 1 shows as \x01.
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// The backslash counts as well: a name that really holds a backslash and an n shows as \\n and
// cannot be mistaken for a line break.
bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f || c == '\\';
}

QString escaped(const QByteArray &name)
{
    // Stateless makes a sequence cut off at the end of the name an error instead of a wait for
    // more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    QString shown;
    // One bad byte turns the whole name to bytes, so even a valid "ü" beside it shows as \xc3\xbc.
    if (decoder.hasError()) {
        for (const char byte : name) {
            const uchar b = uchar(byte);
            shown += b >= 0x80 || isControl(b) ? escapedByte(b) : QString(QLatin1Char(byte));
        }
        return shown;
    }
    for (const QChar c : text)
        shown += isControl(c.unicode()) ? escapedByte(uchar(c.unicode())) : QString(c);
    return shown;
}

QString pairText(const QByteArray &target, const QByteArray &group)
{
    return QStringLiteral("Ziel %1, Gruppe %2").arg(readableName(target), readableName(group));
}

QString reasonText(const QByteArray &key, const MarkKeyRefusal &refusal)
{
    // Without a fault of the key itself, the refusal names the pair that already holds it.
    if (refusal.fault != IniRefusal::None)
        return QStringLiteral("die INI-Datei kann den Schlüssel %1 nicht speichern: er %2")
            .arg(readableName(key), iniRefusalText(refusal.fault));
    return QStringLiteral("die INI-Datei nimmt den Schlüssel %1 für den von %2 (Groß- und Kleinschreibung "
                          "oder ein „/“ im Namen)")
        .arg(readableName(key), pairText(refusal.otherTarget, refusal.otherGroup));
}
} // namespace

QString readableName(const QByteArray &name)
{
    const QString shown = escaped(name);
    // The limit applies to the escaped text, the length given is the raw name's: 60 bytes of value
    // 1 make 240 characters, are cut to 200 and shown with "60 Bytes".
    if (shown.size() <= LongestShownName)
        return QStringLiteral("„%1“").arg(shown);
    return QStringLiteral("„%1…“ (%2 Bytes)").arg(shown.left(LongestShownName), QString::number(name.size()));
}

void SkippedPairs::add(const QByteArray &target, const QByteArray &group, const MarkKeyRefusal &refusal)
{
    // The first refusal of a pair stands; a later one with another reason is dropped.
    for (const Entry &entry : m_entries) {
        if (entry.target == target && entry.group == group)
            return;
    }
    m_entries.append({target, group, refusal});
}

QString SkippedPairs::report(const QString &iniPath) const
{
    QString text = m_entries.size() == 1
                       ? QStringLiteral("Ein Paar wurde übersprungen")
                       : QStringLiteral("%1 Paare wurden übersprungen").arg(m_entries.size());
    text += QStringLiteral(": nichts davon kopiert, keine Kopiermarke in %1 geschrieben.").arg(iniPath);
    for (const Entry &entry : m_entries)
        text += QStringLiteral("\n%1: %2.")
                    .arg(pairText(entry.target, entry.group),
                         reasonText(CopyMarks::keyOf(entry.target, entry.group).name(), entry.refusal));
    return text + QStringLiteral("\nAlle anderen Paare wurden kopiert.");
}
