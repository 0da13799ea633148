#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// Why a write would refuse a key or a value, so that a caller can name the
// reason before it writes; None when it would be written.
enum class IniRefusal {
    None,
    Empty,            // an empty key
    LineBreak,        // CR or LF
    Nul,              // a NUL byte
    EqualsSign,       // "=" in a key
    LeadingBracket,   // a key beginning with "["
    LeadingSemicolon, // a key beginning with ";"
    OuterBlanks,      // white space at either end of a key
};
IniRefusal iniKeyRefusal(const QByteArray &key);
// The reason in German, as a predicate of "der Name" or "die Quelle"
// ("enthält ein Gleichheitszeichen"); empty for None.
QString iniRefusalText(IniRefusal refusal);

// The form of a section or key name under which a file finds it: two
// names with the same form are one name to the file.
QByteArray foldedIniName(QByteArrayView name);

// A key name together with the form under which the file finds it, folded
// once when the key is made: a caller that reads and writes one key
// several times does not fold it again.
class IniKey
{
public:
    // Implicit, so that a name can stand where a key is asked for.
    IniKey(const QByteArray &name) : m_name(name), m_folded(foldedIniName(name)) {}
    IniKey(const char *name) : IniKey(QByteArray(name)) {}

    // As given, for writing a new line.
    const QByteArray &name() const { return m_name; }
    const QByteArray &folded() const { return m_folded; }

    IniRefusal refusal() const { return iniKeyRefusal(m_name); }

    // The key as the file looks a name up for reading: without blanks at
    // its ends (folded again only when it had any).
    IniKey trimmed() const;

private:
    QByteArray m_name;
    QByteArray m_folded;
};

// Keys that one section is to hold, numbered in the order they are added,
// and which of them the file would take for one another (letter case
// ignored as the file ignores it).
class IniKeySet
{
public:
    // Numbers the key. Answers the number of the first key added before
    // that the file takes for the same one; none when it is the first.
    std::optional<qsizetype> add(const IniKey &key);

    // The number of the first key added that the file takes for this one.
    std::optional<qsizetype> find(const IniKey &key) const;

    qsizetype size() const { return m_size; }

private:
    QHash<QByteArray, qsizetype> m_firstByFolded;
    qsizetype m_size = 0;
};
