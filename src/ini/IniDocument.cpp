/*
 * Splits the bytes of an INI file into lines that hold offsets, not copies, and indexes the first
 * section and first key of each folded name. Lookups go through these indexes. A change takes two
 * steps: setValue() or eraseSection() works out an Edit without touching the document, then
 * applied() builds new bytes from it, or applySameLength() or applyAppend() brings bytes, lines
 * and indexes up to date together. An Edit fits only the bytes it was worked out from.
 */
#include "ini/IniDocument.h"

#include <algorithm>

namespace {
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The blanks that the profile-file rules trim: TAB, LF, VT, FF, CR, space.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The result still points into the caller's bytes, which nameOrValue() needs to turn it back into
// an offset.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView cutAtNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

// Where a name occurs twice, the first one counts.
void insertFirst(QHash<QByteArray, qsizetype> &index, const QByteArray &key, qsizetype value)
{
    if (!index.contains(key))
        index.insert(key, value);
}

QByteArray keyLine(QByteArrayView name, const QByteArray &valueText)
{
    return name.toByteArray() + '=' + valueText;
}
} // namespace

IniDocument::IniDocument(const QByteArray &bytes)
    : m_bytes(bytes)
{
    parse();
}

void IniDocument::parse()
{
    // The line end must be cleared before the lines are parsed, because parseLinesFrom() takes the
    // first one it meets only while none is set. The LF default comes after, for text without any.
    m_bomLength = m_bytes.startsWith(Utf8Bom) ? Utf8Bom.size() : 0;
    m_lineEnd.clear();
    m_lines.clear();
    parseLinesFrom(m_bomLength);
    if (m_lineEnd.isEmpty())
        m_lineEnd = QByteArrayLiteral("\n");
    indexSections();
}

void IniDocument::parseLinesFrom(qsizetype begin)
{
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    while (begin < size) {
        qsizetype contentEnd = begin;
        while (contentEnd < size && data[contentEnd] != '\n' && data[contentEnd] != '\r')
            ++contentEnd;
        qsizetype end = contentEnd;
        // CR LF counts as one line end, a lone CR or LF as one each: "a\n\rb" gives the three
        // lines "a", "" and "b".
        if (end < size)
            end += (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? 2 : 1;
        if (m_lineEnd.isEmpty() && end > contentEnd)
            m_lineEnd = m_bytes.sliced(contentEnd, end - contentEnd);
        m_lines.push_back(parseLine(begin, contentEnd, end));
        begin = end;
    }
}

// Reads only m_bytes within the given bounds and changes nothing, so a single line can be parsed
// again after an edit. A line that is neither header nor key stays Kind::Other but keeps its place
// in the list.
IniDocument::Line IniDocument::parseLine(qsizetype begin, qsizetype contentEnd, qsizetype end) const
{
    Line line;
    line.begin = begin;
    line.contentEnd = contentEnd;
    line.end = end;
    const QByteArrayView text = trimmed(QByteArrayView(m_bytes).sliced(begin, contentEnd - begin));
    line.blank = text.isEmpty();
    // The last "]" closes the name, so "[a]b] x" is the section "a]b" and the rest is ignored.
    // Without a "]" the line may still be a key: "[a=1" has the name "[a".
    if (text.startsWith('[') && text.contains(']')) {
        line.kind = Kind::Header;
        line.name = nameOrValue(text.sliced(1, text.lastIndexOf(']') - 1));
        return line;
    }
    if (text.startsWith(';'))
        return line;
    // The first "=" divides the line: "a=b=c" is the key "a" with the value "b=c".
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return line;
    line.name = nameOrValue(text.first(equals));
    // A line with nothing before the "=" names no key that could be asked for.
    if (line.name.size == 0)
        return line;
    line.kind = Kind::Key;
    line.value = nameOrValue(text.sliced(equals + 1));
    return line;
}

IniDocument::Span IniDocument::nameOrValue(QByteArrayView text) const
{
    // The cut comes before the trim, so blanks in front of a NUL go too. A name that starts with a
    // NUL ends up empty.
    const QByteArrayView part = trimmed(cutAtNul(text));
    return Span{part.data() - m_bytes.constData(), part.size()};
}

QByteArrayView IniDocument::view(Span span) const
{
    return QByteArrayView(m_bytes).sliced(span.begin, span.size);
}

void IniDocument::indexSections()
{
    m_sections.clear();
    m_firstSection.clear();
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i)
        indexLine(i);
}

// Lines must come in ascending order, since a key goes to the section opened last. Keys before the
// first header are not indexed. A repeated section gets its own entry and ends the one before it,
// but lookups by name do not reach it.
void IniDocument::indexLine(qsizetype index)
{
    const Line &line = m_lines[index];
    if (line.kind == Kind::Header) {
        if (!m_sections.empty())
            m_sections.back().endLine = index;
        // The end is provisional: the next header moves it back to its own line, and the last
        // section keeps the line count.
        m_sections.push_back(Section{index, qsizetype(m_lines.size()), {}});
        insertFirst(m_firstSection, foldedIniName(view(line.name)), qsizetype(m_sections.size()) - 1);
    } else if (line.kind == Kind::Key && !m_sections.empty()) {
        insertFirst(m_sections.back().firstKeyLine, foldedIniName(view(line.name)), index);
    }
}

// The pointer leads into m_sections and is good only until the sections are indexed again.
const IniDocument::Section *IniDocument::findSection(const QByteArray &name) const
{
    const qsizetype index = m_firstSection.value(foldedIniName(name), -1);
    return index < 0 ? nullptr : &m_sections[index];
}

const IniDocument::Line *IniDocument::findKey(const QByteArray &section, const IniKey &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    const qsizetype index = found->firstKeyLine.value(key.folded(), -1);
    return index < 0 ? nullptr : &m_lines[index];
}

QByteArrayList IniDocument::keyNames(const QByteArray &section) const
{
    QByteArrayList names;
    const Section *found = findSection(section);
    if (!found)
        return names;
    // Walks the lines and not the hash, which keeps the file's order; a key that occurs twice is
    // listed twice.
    for (qsizetype i = found->headerLine + 1; i < found->endLine; ++i) {
        if (m_lines[i].kind == Kind::Key)
            names.append(view(m_lines[i].name).toByteArray());
    }
    return names;
}

std::optional<QByteArray> IniDocument::rawValue(const QByteArray &section, const IniKey &key) const
{
    const Line *line = findKey(section, key);
    if (!line)
        return std::nullopt;
    return view(line->value).toByteArray();
}

// A new key goes after this line, so blank lines that separate the section from the next one stay
// below it.
qsizetype IniDocument::lastNonBlankLine(const Section &section) const
{
    qsizetype last = section.endLine - 1;
    while (m_lines[last].blank)
        --last; // stops at the header at the latest
    return last;
}

IniDocument::Edit IniDocument::setValue(const QByteArray &section, const IniKey &key, const QByteArray &valueText) const
{
    const Section *found = findSection(section);
    if (!found) {
        // A missing section goes to the end of the file. With "[A]\nx=1" as the bytes, y=2 for
        // section B appends "\n[B]\ny=2\n"; the leading line end keeps the header off the line of
        // x.
        Edit edit{m_bytes.size(), m_bytes.size(), {}};
        if (m_bytes.size() > m_bomLength && !m_bytes.endsWith('\n') && !m_bytes.endsWith('\r'))
            edit.text = m_lineEnd;
        edit.text += '[' + section + ']' + m_lineEnd + keyLine(key.name(), valueText) + m_lineEnd;
        return edit;
    }
    const qsizetype keyIndex = found->firstKeyLine.value(key.folded(), -1);
    if (keyIndex >= 0) {
        const Line &line = m_lines[keyIndex];
        // The range stops at contentEnd to spare the line end. Blanks around the name and the
        // value are not kept: " x = 1" becomes "x=2".
        return Edit{line.begin, line.contentEnd, keyLine(view(line.name), valueText)};
    }
    // In "[A]\nx=1\n\n[B]\n" a new key y of A is inserted at offset 8, right after the line of x
    // and before the blank line.
    const Line &last = m_lines[lastNonBlankLine(*found)];
    Edit edit{last.end, last.end, {}};
    if (last.end == last.contentEnd) // the file's last line, without a line end
        edit.text = m_lineEnd;
    edit.text += keyLine(key.name(), valueText) + m_lineEnd;
    return edit;
}

std::optional<IniDocument::Edit> IniDocument::eraseSection(const QByteArray &section) const
{
    const Section *found = findSection(section);
    if (!found)
        return std::nullopt;
    // endLine may be the line count, which is no valid index; the section then runs to the end of
    // the bytes.
    const qsizetype end = found->endLine < qsizetype(m_lines.size())
                              ? m_lines[found->endLine].begin
                              : m_bytes.size();
    return Edit{m_lines[found->headerLine].begin, end, {}};
}

QByteArray IniDocument::applied(const Edit &edit) const
{
    QByteArray bytes;
    bytes.reserve(m_bytes.size() - (edit.end - edit.begin) + edit.text.size());
    bytes.append(QByteArrayView(m_bytes).first(edit.begin));
    bytes.append(edit.text);
    bytes.append(QByteArrayView(m_bytes).sliced(edit.end));
    return bytes;
}

void IniDocument::applySameLength(const Edit &edit)
{
    // Finds the first line that starts behind the edit's begin; the line before it is the one that
    // the edit falls in.
    const auto line = std::upper_bound(m_lines.begin(), m_lines.end(), edit.begin,
                                       [](qsizetype offset, const Line &l) { return offset < l.begin; });
    if (edit.text.size() != edit.end - edit.begin || line == m_lines.begin()
        || edit.end > std::prev(line)->contentEnd) {
        m_bytes = applied(edit); // not within one line: parse afresh
        parse();
        return;
    }
    Line &changed = *std::prev(line);
    // The old name has to be folded into a copy before the bytes are replaced, as its span would
    // show the new bytes afterwards.
    const QByteArray oldName = changed.kind == Kind::Key ? foldedIniName(view(changed.name)) : QByteArray();
    m_bytes.replace(edit.begin, edit.text.size(), edit.text);
    const Line updated = parseLine(changed.begin, changed.contentEnd, changed.end);
    // With the kind and the folded name unchanged, the indexes still hold and only this line needs
    // an update.
    if (updated.kind != Kind::Key || changed.kind != Kind::Key || foldedIniName(view(updated.name)) != oldName) {
        parse(); // the line changed its meaning, not only its value
        return;
    }
    // The spans can move even at equal length: from "x= 7" to "x=17" the value starts one byte
    // earlier and is one byte longer.
    changed = updated;
}

bool IniDocument::isAppend(const Edit &edit) const
{
    return edit.begin == m_bytes.size() && edit.end == m_bytes.size() && !edit.text.isEmpty();
}

void IniDocument::applyAppend(const Edit &edit)
{
    qsizetype firstNew = qsizetype(m_lines.size());
    // A last line without line end gets one from the edit: it is parsed
    // again with it. As a header it would be indexed twice.
    if (!m_lines.empty() && m_lines.back().end == m_lines.back().contentEnd) {
        if (m_lines.back().kind == Kind::Header) {
            m_bytes = applied(edit);
            parse();
            return;
        }
        // The last line is parsed and indexed a second time under its old number. For a key this
        // is harmless, since insertFirst() leaves the entry that exists.
        --firstNew;
    }
    // The start must be taken before the lines are cut and the bytes grow. With "[A]\nx=1" it is
    // 4, the start of x; with a finished last line it is the old size.
    const qsizetype from = firstNew < qsizetype(m_lines.size()) ? m_lines[firstNew].begin : m_bytes.size();
    m_lines.resize(size_t(firstNew));
    m_bytes.append(edit.text);
    // m_lineEnd is set already (the default when the file had none), so the
    // new lines cannot change it.
    parseLinesFrom(qMax(from, m_bomLength));
    for (qsizetype i = firstNew; i < qsizetype(m_lines.size()); ++i)
        indexLine(i);
    // Added keys lengthen the last section. With the old end, keyNames() would miss them and
    // setValue() would insert the next key above them.
    if (!m_sections.empty())
        m_sections.back().endLine = qsizetype(m_lines.size());
}
