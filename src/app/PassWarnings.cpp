/*
 * Collects during a pass what leaves articles uncopied and words it in German afterwards. It works
 * by elimination: start lists the include patterns as unhit, noteGroup strikes those a group hits,
 * and what is left at the end is reported. The lines about sources therefore hold only once every
 * group has been noted. noteMark adds findings about single pairs on the side.
 */
#include "app/PassWarnings.h"

#include "app/GruppePasst.h"
#include "app/SkippedPairs.h"
#include "config/CopyMarks.h"
#include "platform/Text8.h"

#include <QRegularExpression>

#include <limits>

void PassWarnings::start(const std::vector<Ziel> &ziele)
{
    m_targetsWithoutSource.clear();
    m_unhit.clear();
    m_marksAbove.clear();
    for (const Ziel &ziel : ziele) {
        bool hasSource = false;
        // A released source list is read as an empty one, so its target is noted as having no
        // source.
        for (const QByteArray &pattern : ziel.quellen ? *ziel.quellen : SourceList()) {
            if (pattern.isEmpty() || SourcePattern(pattern).exclusion)
                continue;
            // Exclusions alone do not count, as they feed nothing. A lone "*" does count, but it
            // hits no group, so it stays unhit and is reported as a source.
            hasSource = true;
            m_unhit.append({ziel.name, pattern});
        }
        if (!hasSource)
            m_targetsWithoutSource.append(ziel.name);
    }
}

// Only the patterns still unhit are tried, so that a pass with every source
// in order pays for this on its first groups alone.
void PassWarnings::noteGroup(const QByteArray &gruppenName)
{
    if (m_unhit.isEmpty())
        return;
    const QByteArray g = asciiLower(gruppenName);
    // One group can strike several entries, since the same pattern under two targets is listed
    // twice.
    m_unhit.removeIf([&g](const Pattern &p) { return SourcePattern(p.pattern).hits(g); });
}

void PassWarnings::noteMark(const QByteArray &target, const QByteArray &group, qint32 mark, qint32 highest)
{
    // A mark equal to the highest number is the normal state of a pair with nothing new. Only at
    // 2147483647 is it a finding, because no higher article number can follow.
    if (mark > highest)
        m_marksAbove.append({target, group, mark, highest});
    else if (mark == std::numeric_limits<qint32>::max())
        m_fullGroups.append({target, group, mark, highest});
}

bool PassWarnings::configurationFeedsNothing() const
{
    return !m_unhit.isEmpty() || !m_targetsWithoutSource.isEmpty();
}

QStringList PassWarnings::lines(const QString &folder) const
{
    QStringList lines;
    for (const QByteArray &target : m_targetsWithoutSource)
        lines.append(QStringLiteral("Trovale: Das Ziel %1 hat keine Quelle und bekommt keine Artikel.")
                         .arg(readableName(target)));
    for (const Pattern &p : m_unhit)
        lines.append(QStringLiteral("Trovale: Die Quelle %1 des Ziels %2 passt auf keine Gruppe des Servers "
                                    "(Tippfehler, Leerzeichen, oder gibt es die Gruppe nicht?).")
                         .arg(readableName(p.pattern), readableName(p.target)));
    for (const MarkAbove &m : m_fullGroups)
        lines.append(QStringLiteral("Trovale: Die Gruppe %1 hat die höchste mögliche Artikelnummer %2 erreicht; "
                                    "der Server nimmt in ihr keine Artikel mehr an, für Ziel %3 kommt aus ihr "
                                    "nichts mehr.")
                         .arg(readableName(m.group), QString::number(m.highest), readableName(m.target)));
    return lines + markLines(folder);
}

QStringList PassWarnings::markLines(const QString &folder) const
{
    QStringList lines;
    for (const MarkAbove &m : m_marksAbove) {
        // The command needs the key itself; readableName would add quotes and escapes that belong
        // to no key.
        const QString pair = QString::fromLocal8Bit(CopyMarks::keyOf(m.target, m.group).name());
        // One arg call fills all places at once, so a "%2" inside a name stays text.
        lines.append(QStringLiteral("Trovale: Die Kopiermarke %1 von Ziel %2, Gruppe %3 liegt über der höchsten "
                                    "Artikelnummer %4 der Gruppe (Server gewechselt oder Gruppe neu angelegt?); "
                                    "die Artikel bis %4 kommen nicht. Damit der nächste Lauf sie kopiert: "
                                    "trovale-konfig --ordner %5 marken-loeschen %6")
                         .arg(QString::number(m.mark), readableName(m.target), readableName(m.group),
                              QString::number(m.highest), shellWord(folder), shellWord(pair)));
    }
    return lines;
}

QString shellWord(const QString &word)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./+:@%=-]+$"));
    if (safe.match(word).hasMatch())
        return word;
    QString quoted = word;
    // A shell takes everything between single quotes literally but the quote itself, so each one
    // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
    // empty word fails the pattern above and becomes '', which keeps its place as an argument.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
