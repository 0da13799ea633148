// The INI layer on any file content: one write of a key, then one more of a
// value of the same length (which may go in place), each either refused
// with the file untouched, or read back as written with every other entry
// as it was; and the replacement of a whole section in one write.
// Input: file bytes, 0x1E, section, then key, 0x1E, value pairs.
#include "../FuzzInput.h"

#include "ini/IniDocument.h"
#include "ini/IniFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>

namespace {
using Entries = QMap<QPair<QByteArray, QByteArray>, QByteArray>; // (section, key) -> raw value

const QByteArray probeValue = QByteArrayLiteral("\x1fprobe\x1f");

// A folder in memory where the machine has one: every write syncs.
const QString &iniPath()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/trovale-fuzz-XXXXXX")
                                                          : QDir::tempPath() + QStringLiteral("/trovale-fuzz-XXXXXX"));
    static const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    return path;
}

QByteArray fileBytes()
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setFileBytes(const QByteArray &bytes)
{
    QFile file(iniPath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QByteArray trimmedBlanks(QByteArray text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Section names of all header lines, read on their own from the rules:
// lines end at CR LF, LF or CR; a header starts with "[" and holds a "]";
// its name lies before the last "]", cut at a NUL.
QByteArrayList sectionNames(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QByteArrayList names;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QByteArray line = trimmedBlanks(raw);
        if (!line.startsWith('[') || !line.contains(']'))
            continue;
        QByteArray name = line.mid(1, line.lastIndexOf(']') - 1);
        if (name.contains('\0'))
            name.truncate(name.indexOf('\0'));
        names.append(trimmedBlanks(name));
    }
    return names;
}

Entries entriesOf(const QByteArray &bytes)
{
    const IniDocument document(bytes);
    Entries entries;
    for (const QByteArray &section : sectionNames(bytes)) {
        for (const QByteArray &key : document.keyNames(section))
            entries.insert({section, key}, document.rawValue(section, key).value());
    }
    return entries;
}

QByteArray unquoted(const QByteArray &value)
{
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

bool breaksLine(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// What the layer promises to write; everything else it must refuse.
bool isWritable(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const bool keyReadsBack = !key.isEmpty() && trimmedBlanks(key) == key && !key.contains('=')
                              && !key.startsWith('[') && !key.startsWith(';');
    return !breaksLine(trimmedBlanks(section)) && !breaksLine(key) && !breaksLine(value) && keyReadsBack;
}

// A harmless value that the file does not hold anywhere.
QByteArray probeFor(const QByteArray &bytes)
{
    QByteArray probe = probeValue;
    while (bytes.contains(probe))
        probe += '\x1f';
    return probe;
}

// The same write with a harmless value marks the entry that the real write
// may change, and gives the structure that the file must have after it.
QByteArray probed(const QByteArray &bytes, const QByteArray &section, const QByteArray &key,
                  const QByteArray &probe)
{
    const IniDocument document(bytes);
    return document.applied(document.setValue(trimmedBlanks(section), key, probe));
}

void checkWritten(const QByteArray &before, const QByteArray &after, const QByteArray &section,
                  const QByteArray &key, const QByteArray &value)
{
    const Entries old = entriesOf(before);
    const Entries now = entriesOf(after);
    const QByteArray probe = probeFor(before);
    const QByteArray expected = probed(before, section, key, probe);
    const Entries shape = entriesOf(expected);
    FUZZ_CHECK(sectionNames(after) == sectionNames(expected));
    FUZZ_CHECK(now.keys() == shape.keys());
    for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
        const bool isTheWrittenOne = shape.value(entry.key()) == probe;
        if (isTheWrittenOne)
            FUZZ_CHECK(unquoted(entry.value()) == value);
        else
            FUZZ_CHECK(old.value(entry.key()) == entry.value());
    }
    FUZZ_CHECK(IniFile(iniPath()).readText(section, key, probeValue) == value);
}

// Writes through ini and checks the outcome; true when the write was taken.
bool writeAndCheck(IniFile &ini, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QByteArray before = fileBytes();
    try {
        ini.writeText(section, key, value);
    } catch (const Error &) {
        FUZZ_CHECK(!isWritable(section, key, value));
        FUZZ_CHECK(fileBytes() == before);
        return false;
    }
    FUZZ_CHECK(isWritable(section, key, value));
    checkWritten(before, fileBytes(), section, key, value);
    FUZZ_CHECK(ini.readText(section, key, probeValue) == value);
    return true;
}
// Replaces the section: refused with the file untouched, or the same bytes
// as erasing the section and then writing the keys one by one.
void replaceAndCheck(const QByteArray &section, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    const QByteArray before = fileBytes();
    bool writable = !breaksLine(trimmedBlanks(section));
    for (const auto &[key, value] : entries)
        writable = writable && isWritable(section, key, value);
    try {
        IniFile(iniPath()).replaceSection(section, entries);
    } catch (const Error &) {
        FUZZ_CHECK(!writable && fileBytes() == before);
        return;
    }
    FUZZ_CHECK(writable);
    const QByteArray replaced = fileBytes();
    setFileBytes(before);
    IniFile sequential(iniPath());
    sequential.eraseSection(section);
    for (const auto &[key, value] : entries)
        sequential.writeText(section, key, value);
    FUZZ_CHECK(fileBytes() == replaced);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList fields = input.split(FieldSeparator);
    const QByteArray &file = fields[0];
    const QByteArray section = fields.value(1);
    QList<QPair<QByteArray, QByteArray>> entries;
    for (qsizetype i = 2; i < fields.size(); i += 2)
        entries.append({fields[i], fields.value(i + 1)});
    if (entries.isEmpty())
        entries.append({QByteArray(), QByteArray()});

    setFileBytes(file);
    replaceAndCheck(section, entries);

    setFileBytes(file);
    IniFile ini(iniPath());
    const auto &[key, value] = entries.first();
    if (!writeAndCheck(ini, section, key, value))
        return 0;
    // A value of the same length, so that the cached file may be changed
    // in place.
    QByteArray other = value;
    std::rotate(other.begin(), other.begin() + (other.size() > 1 ? 1 : 0), other.end());
    if (!other.isEmpty())
        other.back() = other.back() == 'x' ? 'y' : 'x';
    writeAndCheck(ini, section, key, other);
    return 0;
}
