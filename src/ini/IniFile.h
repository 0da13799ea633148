#pragma once

#include "ini/IniKey.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

struct IniCache;

// The program's INI file: names a file and reads or writes it at the moment
// each operation is called. Follows the Windows profile-file rules, so that
// a file edited on Windows reads the same; every write is whole on disk when
// it returns. Section and key names and values are 8-bit text.
class IniFile
{
public:
    // Neither reads nor creates the file; a missing file is no error. The
    // path is taken as the system's bytes (NativePath.h).
    explicit IniFile(const QByteArray &path);
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(IniFile &&) noexcept;
    IniFile &operator=(IniFile &&) noexcept;

    const QByteArray &path() const { return m_path; }

    // Whether the file is there but cannot be read (no permission, no
    // regular file): every read then gives its default.
    bool isUnreadable() const;

    // Key names of the first matching section, in file order; empty when
    // the file or the section is missing.
    QByteArrayList readKeyNames(const QByteArray &section) const;

    // The key's value, or the default when file, section or key is missing.
    QByteArray readText(const QByteArray &section, const IniKey &key, const QByteArray &defaultText) const;

    // Whether the key holds exactly this value, so that writing it would
    // leave the file untouched.
    bool holds(const QByteArray &section, const IniKey &key, const QByteArray &value) const;

    // Creates key, section and file where missing; writing the value the
    // key holds leaves the file untouched (holds()). A value with blanks at
    // an end or in a pair of quotes is written in quotes, so that it reads
    // back as given. Raises Error "Kann nicht nach <path> schreiben" on
    // failure and for a key or value that could not be read back (line
    // breaks, NUL, an empty key, "=" in it, "[" or ";" first, blanks at its
    // ends); the old file then stays as it was.
    void writeText(const QByteArray &section, const IniKey &key, const QByteArray &value);

    // The key's text converted by parseIniNumber(), or the default.
    qint32 readNumber(const QByteArray &section, const IniKey &key, qint32 defaultNumber) const;

    // Writes the decimal form through writeText().
    void writeNumber(const QByteArray &section, const IniKey &key, qint32 number);

    // Removes the first matching section; a missing one changes nothing.
    void eraseSection(const QByteArray &section);

    // Raises Error "Kann nicht nach <path> schreiben".
    [[noreturn]] void raiseWriteError() const;

    // Raises that error unless every write could go through now: the file
    // readable, and it and its folder writable as the writes need them. A
    // caller checks before work whose record a failing write would lose.
    // Also removes temporary files that killed writes of the file left.
    void ensureWritable() const;

    // Erases the section, then writes the keys in order (a later duplicate
    // replaces the earlier value), all in one write: when any key or value
    // is refused, or the write fails, the file stays as it was.
    void replaceSection(const QByteArray &section, const QList<QPair<QByteArray, QByteArray>> &entries);

private:
    IniCache &load(bool forWriting) const;
    void replaceWhole(const QByteArray &bytes);

    QByteArray m_path;
    // The file as last read or written; every call checks it against the disk.
    mutable std::unique_ptr<IniCache> m_cache;
};

// Why a write would refuse a value (IniKey.h: a key); None when it would be
// written.
IniRefusal iniValueRefusal(const QByteArray &value);

// The number rules of the read-number operation: "0x"/"0X" prefix taken as
// "$", leading blanks skipped, decimal with optional sign or "$" and up to 8
// significant hex digits. Answers false for anything else.
bool parseIniNumber(const QByteArray &text, qint32 *number);
