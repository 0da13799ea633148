// SucheKopfzeile() and the Message-ID rewrite of SpeichereArtikelKopie()
// on any article text. Input: ID prefix, 0x1E, header name, 0x1E, article.
#include "../FuzzInput.h"

#include "client/ArticleCopy.h"
#include "client/WalkState.h"

namespace {
// This name is also the tail of the next one, so a plain text search for it hits inside an
// X-Message-ID header too, two characters in.
const QByteArray messageIdName = QByteArrayLiteral("Message-ID: ");
const QByteArray xMessageIdName = QByteArrayLiteral("X-Message-ID: ");

// Keeps what the last import got.
class ImportRecorder : public NewsServer
{
public:
    QByteArray text;
    bool keepsMessageId = false;
    int imports = 0;

    qint32 NewsGrpCount() override { return 0; }
    QByteArray NewsGrpName(qint32) override { return {}; }
    qint32 NewsGrpOpen(const QByteArray &) override { return 1; }
    // The lowest number 1 above the highest number 0 describes a group without articles.
    qint32 NewsArtNoMin(qint32) override { return 1; }
    qint32 NewsArtNoMax(qint32) override { return 0; }
    QByteArray NewsArtText(qint32, qint32) override { return {}; }
    void NewsImport(const QByteArray &imported, const QByteArray &, bool keeps, bool) override
    {
        text = imported;
        keepsMessageId = keeps;
        ++imports;
    }
    void NewsGrpClose(qint32) override {}
};

// The odd starting values make it visible whether a search wrote to an output or left it alone.
struct Found
{
    bool found = false;
    qint32 position = -7;
    qint32 end = -7;
    QByteArray value = QByteArrayLiteral("untouched");
};

// No text is passed: the search works on the global Artikel, which must be set beforehand.
Found search(const QByteArray &name)
{
    Found result;
    result.found = SucheKopfzeile(name, result.position, result.end, result.value);
    return result;
}

// The header lies inside the text, its value runs from after the name up
// to end, and a header that is not found leaves end and value alone.
void checkSearch(const QByteArray &article, const QByteArray &name)
{
    const Found header = search(name);
    if (!header.found) {
        FUZZ_CHECK(header.position == 0 && header.end == -7 && header.value == "untouched");
        // An empty name must count as found, so getting here with one is a broken check.
        FUZZ_CHECK(name.isEmpty() ? false : !article.contains(name));
        return;
    }
    // position counts from 1, end from 0. For "Message-ID: <a@b>" and CR LF, position is 1, the
    // value starts at 12 and end is 17, where the CR stands.
    const qsizetype start = header.position - 1;
    const qsizetype valueStart = start + name.size();
    FUZZ_CHECK(header.position >= 1 && article.indexOf(name) == start);
    FUZZ_CHECK(header.end >= valueStart && header.end <= article.size());
    FUZZ_CHECK(header.value == article.mid(valueStart, header.end - valueStart));
    FUZZ_CHECK(header.end == article.size() || article[header.end] == '\r');
}

// Whether rest is text with one contiguous range taken out.
bool isTextWithOneCut(const QByteArray &text, const QByteArray &rest)
{
    // Also keeps the indexes into text below within its bounds.
    if (rest.size() > text.size())
        return false;
    qsizetype prefix = 0;
    while (prefix < rest.size() && rest[prefix] == text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < rest.size() && rest[rest.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    // "abcd" from "abXYcd" has prefix 2 and suffix 2, which cover all 4 characters. With repeated
    // characters the two may overlap, so the sum can exceed the size.
    return prefix + suffix >= rest.size();
}

void checkCopy(const QByteArray &article, const QByteArray &prefix)
{
    ImportRecorder *recorder = new ImportRecorder;
    // Server owns the recorder from here on; the raw pointer is good only while Server holds it.
    Server.reset(recorder);
    GruppeOffen = true;
    ArtikelNr = 1;
    SpeichereArtikelKopie(QByteArrayLiteral("ziel"), prefix);
    // Exactly one import, and the global text unchanged, which the search below relies on.
    FUZZ_CHECK(recorder->imports == 1 && Artikel == article);
    const Found messageId = search(messageIdName);
    const bool rewrites = !prefix.isEmpty() && !article.contains(xMessageIdName) && messageId.found
                          && !messageId.value.isEmpty();
    if (!rewrites) {
        FUZZ_CHECK(recorder->text == article && recorder->keepsMessageId);
        return;
    }
    const QByteArray &v = messageId.value;
    // With prefix "p" and value "<a@b>", the copy must start with "X-Message-ID: <a@b>" and
    // "Message-ID: <pa@b>". The first character of the value is dropped whatever it is, as '<' is
    // put before the prefix.
    const QByteArray headers = xMessageIdName + v + "\r\n" + messageIdName + '<' + prefix + v.mid(1) + "\r\n";
    FUZZ_CHECK(!recorder->keepsMessageId && recorder->text.startsWith(headers));
    FUZZ_CHECK(isTextWithOneCut(article, recorder->text.mid(headers.size())));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayList fields = splitFields(data, size, 3);
    // The code under test works on globals, so they are reset before and after, to keep one input
    // from affecting the next.
    resetWalkState();
    Artikel = fields[2];
    checkSearch(Artikel, messageIdName);
    checkSearch(Artikel, xMessageIdName);
    checkSearch(Artikel, fields[1]);
    // Passes the field, not Artikel: a reference to the global would be compared with itself and
    // hide a change.
    checkCopy(fields[2], fields[0]);
    resetWalkState();
    return 0;
}
