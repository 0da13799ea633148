/*
 * Turns a refusal by the news server into a German error that also tells what to change. refusal()
 * builds the AppError around answerText(), which joins the code, the decoded words and a hint. The
 * hint is looked up first by the server's words, then by command and code. No state is kept beyond
 * the constant table.
 */
#include "NntpRefusal.h"

#include "NntpCodes.h"

namespace {
// One row of the table below. The words must be written in lower case, because hintFor() lowers
// only the server's text before it compares.
struct Hint
{
    const char *words; // part of the server's words, any letter case
    const char *text;
};

// What INN says, and what to change for it.
const Hint WordHints[] = {
    {"too far in the past", "In inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden."},
    {"too old", "In inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden."},
    {"exceeds", "In inn.conf maxartsize: 0 und localmaxartsize: 0 setzen."},
    {"bigger than", "In inn.conf maxartsize: 0 und localmaxartsize: 0 setzen."},
    {"too big", "In inn.conf maxartsize: 0 und localmaxartsize: 0 setzen."},
    {"too long", "POST begrenzt die Zeilenlänge; in der Konfiguration der Brücke store = ihave wählen."},
    {"unexpected byte", "POST nimmt Kopfzeilen, die kein UTF-8 sind, nicht an; store = ihave wählen."},
    {"unwanted newsgroup", "Die Zielgruppe auf dem Server anlegen (INN: ctlinnd newgroup NAME) oder, wo es sie "
                           "gibt, für Artikel öffnen (INN: ctlinnd changegroup NAME y)."},
    {"unapproved", "Die Zielgruppe ist moderiert; INN: ctlinnd changegroup NAME y."},
    {"not allowed here", "Die Zielgruppe nimmt keine Artikel von Lesern an; INN: ctlinnd changegroup NAME y."},
    {"try later", "Der Server ist zu beschäftigt; INN: nnrpdloadlimit in inn.conf erhöhen oder 0 setzen."},
    {"no valid newsgroups", "Die Zielgruppe auf dem Server anlegen (INN: ctlinnd newgroup NAME)."},
    {"no such group", "Die Gruppe auf dem Server anlegen (INN: ctlinnd newgroup NAME)."},
};

// The order matters: the last test takes CommandUnavailable for whatever command is left, so the
// cases with their own advice for that code come before it. Commands are compared by their
// beginning, so a label may carry more text after the verb.
QString codeHint(const QString &command, int code)
{
    const bool ihave = command.startsWith(QLatin1String("IHAVE")) || command.startsWith(QLatin1String("TAKETHIS"));
    if (ihave && (code == NntpCode::AuthRequired || code == NntpCode::CommandUnavailable))
        return QStringLiteral("Der Server muss den Rechner der Brücke als Peer annehmen (INN: incoming.conf), "
                              "oder die Brücke speichert mit store = post.");
    if (command.startsWith(QLatin1String("POST")) && code == NntpCode::PostingNotPermitted)
        return QStringLiteral("Der Server muss der Brücke das Schreiben erlauben (INN: readers.conf).");
    if (command.startsWith(QLatin1String("AUTHINFO"))
        && (code == NntpCode::AuthRejected || code == NntpCode::AuthOutOfSequence
            || code == NntpCode::CommandUnavailable))
        return QStringLiteral("Benutzer und Passwort in der Konfiguration der Brücke prüfen.");
    if (code == NntpCode::CommandUnavailable)
        return QStringLiteral("Der Server muss dem Rechner der Brücke den Zugang erlauben (INN: readers.conf).");
    return {};
}

// The words say more than the code, so they go first, and the first matching row wins. "Article
// Too Old" becomes "article too old" and finds "too old", whatever the code is.
QString hintFor(const QString &command, const NntpReply &reply)
{
    const QByteArray words = reply.words.toLower();
    for (const Hint &hint : WordHints)
        if (words.contains(hint.words))
            return QString::fromUtf8(hint.text);
    return codeHint(command, reply.code);
}
} // namespace

// Bytes that are not valid UTF-8 decode to replacement characters, which do not encode back to the
// same bytes; the comparison finds that out. A lone byte E9 thus falls to Latin-1 and gives é.
QString serverWords(const QByteArray &words)
{
    const QString text = QString::fromUtf8(words);
    return text.toUtf8() == words ? text : QString::fromLatin1(words);
}

QString answerText(const QString &command, const NntpReply &reply)
{
    // The server's words are filled in last, so a %1 inside them stays plain text.
    QString text = QStringLiteral("%1 %2").arg(reply.code).arg(serverWords(reply.words));
    const QString hint = hintFor(command, reply);
    return hint.isEmpty() ? text : text + QStringLiteral(". ") + hint;
}

AppError refusal(const QString &command, const NntpReply &reply)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a percent sign
    // from the server cannot be taken for a place.
    return AppError(reply.code == NntpCode::NoSuchGroup ? AppError::Kind::UnknownGroup : AppError::Kind::Failed,
                    QStringLiteral("Der Newsserver lehnt %1 ab: %2").arg(command, answerText(command, reply)));
}
