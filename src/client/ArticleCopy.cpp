#include "client/ArticleCopy.h"

#include "client/InternalError.h"
#include "client/WalkState.h"
#include "platform/Error.h"

#include <limits>
#include <optional>

namespace {
const QByteArray xMessageIdName = QByteArrayLiteral("X-Message-ID: ");
const QByteArray messageIdName = QByteArrayLiteral("Message-ID: ");
const QByteArray crlf = QByteArrayLiteral("\r\n");

// A header found in a text; position and end are 1-based, end is the last
// character of the value.
struct Header
{
    qsizetype position;
    qsizetype end;
    QByteArray value;
};

// The last character before the first CR at or after index 'from' (0-based);
// a value without CR runs to the end of the text.
qsizetype endBeforeCr(const QByteArray &text, qsizetype from)
{
    const qsizetype cr = text.indexOf('\r', from);
    return cr < 0 ? text.size() : cr;
}

bool continuesAfter(const QByteArray &text, qsizetype end)
{
    // As a 0-based index, end is the CR after the value; the next line
    // starts after CR LF.
    const qsizetype nextLineStart = end + 2;
    if (end >= text.size() || nextLineStart >= text.size())
        return false;
    return text[nextLineStart] == '\t' || text[nextLineStart] == ' ';
}

std::optional<Header> findHeader(const QByteArray &text, const QByteArray &name)
{
    const qsizetype found = text.indexOf(name);
    if (found < 0)
        return std::nullopt;
    const qsizetype valueStart = found + name.size();
    qsizetype end = endBeforeCr(text, valueStart);
    // Folded lines (starting with TAB or space) belong to the value.
    while (continuesAfter(text, end))
        end = endBeforeCr(text, end + 1);
    return Header{found + 1, end, text.mid(valueStart, end - valueStart)};
}

qint32 toPosition(qsizetype position)
{
    if (position > std::numeric_limits<qint32>::max())
        throw IntegerOverflow();
    return qint32(position);
}

// The article without the header and one line break: a header further down
// loses the CR LF in front of it and keeps the one after it (end, 1-based,
// is the CR's 0-based index); a first line loses the CR LF after it.
QByteArray withoutHeader(const QByteArray &text, const Header &header)
{
    if (header.position > 1) {
        const qsizetype before = qMax<qsizetype>(header.position - 3, 0);
        return text.left(before) + text.mid(header.end);
    }
    return text.mid(qMin(header.end + 2, text.size()));
}

// Both header lines carry the whole old value, folded lines included; the
// new ID is the old one with the prefix put in after its first character.
QByteArray rewritten(const QByteArray &text, const Header &messageId, const QByteArray &idPrefix)
{
    return xMessageIdName + messageId.value + crlf + messageIdName + '<' + idPrefix
        + messageId.value.mid(1) + crlf + withoutHeader(text, messageId);
}

void importUnchanged(const QByteArray &target)
{
    sendUnchangedCopy(*Server, Artikel, target)->takeDone();
}
} // namespace

NewsCallPtr sendUnchangedCopy(NewsServer &server, const QByteArray &text, const QByteArray &target)
{
    return server.sendNewsImport(text, target, true, false);
}

bool SucheKopfzeile(const QByteArray &name, qint32 &position, qint32 &end, QByteArray &value)
{
    const std::optional<Header> header = findHeader(Artikel, name);
    if (!header) {
        position = 0;
        return false;
    }
    position = toPosition(header->position);
    end = toPosition(header->end);
    value = header->value;
    return true;
}

void SpeichereArtikelKopie(const QByteArray &target, const QByteArray &idPrefix)
{
    if (!GruppeOffen)
        internerFehler(QString::fromUtf8("Interner Fehler: Gruppe ist nicht geöffnet, aber "
                                         "\"SpeichereArtikelKopie\" wurde aufgerufen!"));
    if (ArtikelNr < 0)
        internerFehler(QString::fromUtf8(
            "Interner Fehler: Kein Artikel geladen, aber \"SpeichereArtikelKopie\" wurde aufgerufen!"));
    if (idPrefix.isEmpty()) {
        importUnchanged(target);
        return;
    }
    // A text that is already a rewritten copy keeps its headers, so that
    // its original ID is not buried under a second X-Message-ID line. A text
    // without a usable Message-ID has no ID to put the prefix in. Both are
    // stored as loaded.
    const std::optional<Header> messageId = findHeader(Artikel, messageIdName);
    if (findHeader(Artikel, xMessageIdName) || !messageId || messageId->value.isEmpty()) {
        importUnchanged(target);
        return;
    }
    ArtikelKopie = rewritten(Artikel, *messageId, idPrefix);
    Server->NewsImport(ArtikelKopie, target, false, false);
}
