#pragma once

#include "ini/IniKey.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <optional>
#include <vector>

// The bytes of one INI file, parsed by the profile-file rules, and the
// edits that the write operations make to them. Knows nothing of the disk.
// Section and key names are given already trimmed.
class IniDocument
{
public:
    // Replaces the bytes [begin, end) by text; lines outside stay as they are.
    struct Edit
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        QByteArray text;
    };

    explicit IniDocument(const QByteArray &bytes = QByteArray());

    const QByteArray &bytes() const { return m_bytes; }

    // Key names of the first matching section, spelled as in the file.
    QByteArrayList keyNames(const QByteArray &section) const;

    // The value of the first matching key as it stands in the file:
    // trimmed and cut at a NUL, quotes not yet removed.
    std::optional<QByteArray> rawValue(const QByteArray &section, const IniKey &key) const;

    // Makes the key's line "key=valueText", adding key or section where
    // missing. An existing key keeps its place, its line end and the
    // spelling of its name.
    Edit setValue(const QByteArray &section, const IniKey &key, const QByteArray &valueText) const;

    // Removes the first matching section with all its lines; none when missing.
    std::optional<Edit> eraseSection(const QByteArray &section) const;

    QByteArray applied(const Edit &edit) const;

    // Applies an edit of setValue() that keeps the length, without parsing
    // the whole file again: offsets of all lines stay valid.
    void applySameLength(const Edit &edit);

    // Whether the edit only adds text at the end of the bytes.
    bool isAppend(const Edit &edit) const;

    // Applies an edit for which isAppend() holds, parsing only the lines
    // it adds (and the last line, when the edit gives it its line end).
    void applyAppend(const Edit &edit);

private:
    enum class Kind { Other, Header, Key };

    // A range of m_bytes.
    struct Span
    {
        qsizetype begin = 0;
        qsizetype size = 0;
    };

    struct Line
    {
        qsizetype begin = 0;
        qsizetype contentEnd = 0; // where the line end starts
        qsizetype end = 0;        // after the line end
        Kind kind = Kind::Other;
        bool blank = true;
        Span name;  // of the section or the key
        Span value; // of a key line
    };

    struct Section
    {
        qsizetype headerLine = 0;
        qsizetype endLine = 0; // the next header's line, or the line count
        QHash<QByteArray, qsizetype> firstKeyLine; // by folded name
    };

    void parse();
    void parseLinesFrom(qsizetype begin);
    Line parseLine(qsizetype begin, qsizetype contentEnd, qsizetype end) const;
    Span nameOrValue(QByteArrayView text) const;
    QByteArrayView view(Span span) const;
    void indexSections();
    void indexLine(qsizetype index);
    const Section *findSection(const QByteArray &name) const;
    const Line *findKey(const QByteArray &section, const IniKey &key) const;
    qsizetype lastNonBlankLine(const Section &section) const;

    QByteArray m_bytes;
    qsizetype m_bomLength = 0;
    QByteArray m_lineEnd; // the first line end in the file; LF when there is none
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    QHash<QByteArray, qsizetype> m_firstSection; // by folded name
};
