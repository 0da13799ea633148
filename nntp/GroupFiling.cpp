/*
 * Checks before an import that the news server files articles for the target group in that group
 * itself. require() asks for the group's line with LIST ACTIVE, activeFlag() picks the flag out of
 * the answer, and flagProblem() turns a flag that files nothing or files elsewhere into an error
 * with the ctlinnd command to change it. A group that passes is remembered by its QString name,
 * while the request and the comparison use the bytes of wireName.
 */
#include "GroupFiling.h"

#include "AppError.h"
#include "NntpCodes.h"
#include "NntpRefusal.h"
#include "ReadLimits.h"

namespace {
// A wildmat that matches the name and perhaps a few others: the characters
// that a wildmat cannot hold literally match any one character.
QByteArray wildmatFor(const QByteArray &name)
{
    // For example, de.a[1] is asked for as de.a?1?; activeFlag() then skips the other names that
    // this pattern also matches.
    QByteArray pattern = name;
    for (char &c : pattern)
        if (QByteArray("!*,?[\\]").contains(c))
            c = '?';
    return pattern;
}

QString changeCommand(const QString &group)
{
    return QStringLiteral("ctlinnd changegroup %1 y").arg(group);
}
} // namespace

std::optional<QByteArray> activeFlag(const QByteArray &block, const QByteArray &group)
{
    for (const QByteArray &line : block.split('\n')) {
        // simplified() also strips a trailing carriage return. From "de.a 9 1 y" value(3) gives
        // "y"; a line with fewer than four fields gives an empty flag, which flagProblem()
        // accepts.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() == group)
            return fields.value(3);
    }
    return std::nullopt;
}

QString flagProblem(const QString &group, const QByteArray &flag)
{
    if (flag.isEmpty() || flag == "y" || flag == "n")
        return {};
    const QString start = QStringLiteral("Die Zielgruppe %1 ").arg(group);
    const QString change = QStringLiteral(" Ändern mit: %1").arg(changeCommand(group));
    if (flag == "m")
        return start + QStringLiteral("ist moderiert (Kennzeichen m): der Newsserver legt Artikel nicht ab, sondern "
                                      "schickt sie dem Moderator.") + change;
    if (flag == "x")
        return start + QStringLiteral("nimmt keine Artikel an (Kennzeichen x).") + change;
    if (flag == "j")
        return start + QStringLiteral("legt Artikel in junk ab statt in sich (Kennzeichen j).") + change;
    if (flag.startsWith('='))
        return start + QStringLiteral("ist ein anderer Name für %1 (Kennzeichen %2): der Newsserver legt Artikel "
                                      "dort ab.").arg(serverWords(flag.mid(1)), serverWords(flag)) + change;
    return start + QStringLiteral("hat das Kennzeichen %1; Artikel legt der Newsserver nur in Gruppen mit y oder n "
                                  "ab.").arg(serverWords(flag)) + change;
}

void GroupFiling::require(NntpConnection &reader, const QString &group, const QByteArray &wireName)
{
    if (m_passed.contains(group))
        return;
    const QString label = QStringLiteral("LIST ACTIVE %1").arg(group);
    const NntpReply reply = reader.command("LIST ACTIVE " + wildmatFor(wireName), label);
    if (reply.code != NntpCode::InformationFollows)
        throw reader.unexpected(label, reply);
    std::optional<QByteArray> flag;
    try {
        flag = activeFlag(reader.readBlock(label, ReadLimits::ActiveLines), wireName);
    } catch (const BlockTooLarge &) {
        fail(QStringLiteral("Der Newsserver schickt auf %1 mehr als %2 Bytes").arg(label).arg(ReadLimits::ActiveLines));
    }
    if (!flag)
        throw AppError(AppError::Kind::UnknownGroup,
                       QStringLiteral("Die Zielgruppe %1 gibt es auf dem Newsserver nicht. Anlegen mit: "
                                      "ctlinnd newgroup %1").arg(group));
    const QString problem = flagProblem(group, *flag);
    if (!problem.isEmpty())
        fail(problem);
    // Reached only when nothing was raised, so a group that failed is asked about again at the
    // next call.
    m_passed.insert(group);
}
