#include "ini/IniFile.h"

#include "ini/IniDocument.h"
#include "ini/IniStorage.h"
#include "platform/Error.h"
#include "platform/NativePath.h"

#include <algorithm>
#include <chrono>

struct IniCache
{
    IniDocument document;
    FileStamp stamp;
    bool present = false; // document holds the file's bytes; else the file is missing or unreadable
    qint64 lookedAt = 0;  // when the bytes were last known to be these, in ns since the epoch
};

namespace {
bool breaksLine(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool isWritableKey(const QByteArray &key)
{
    return iniKeyRefusal(key) == IniRefusal::None;
}

bool isWritableValue(const QByteArray &value)
{
    return iniValueRefusal(value) == IniRefusal::None;
}

QByteArray unquoted(const QByteArray &value)
{
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
                        && value.back() == value.front();
    return quoted ? value.sliced(1, value.size() - 2) : value;
}

// A value with blanks at an end or a pair of quotes around it would be read
// back changed; in one more pair of quotes it reads back as it was.
QByteArray valueText(const QByteArray &value)
{
    if (value.trimmed() != value || unquoted(value) != value)
        return '"' + value + '"';
    return value;
}

// The value as it reads back is the one to write: the file holds it.
bool holdsValue(const IniDocument &document, const QByteArray &section, const IniKey &key, const QByteArray &value)
{
    const std::optional<QByteArray> held = document.rawValue(section, key);
    return held && unquoted(*held) == value;
}

qint64 nanosecondsNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// A change within the same tick of the file system's clock as the last one
// keeps size and time; so while the bytes were last seen less than a tick
// after the file's time, only the bytes tell.
bool stampMayHideChange(const IniCache &cache)
{
    const qint64 modified = cache.stamp.modifiedSeconds * 1000000000 + cache.stamp.modifiedNanoseconds;
    return cache.lookedAt - modified < stampTickNanoseconds(cache.stamp);
}

enum class InPlace { Done, Stale, NotPossible, Failed };

// Brings the cache up to a write in place that succeeded; the edit itself
// is applied to the parsed file by applyEdit.
template <typename ApplyEdit>
InPlace settled(InPlaceResult result, const FileStamp &stamp, IniCache &cache, ApplyEdit applyEdit)
{
    switch (result) {
    case InPlaceResult::Written:
        applyEdit(cache.document);
        cache.stamp = stamp;
        cache.lookedAt = nanosecondsNow();
        return InPlace::Done;
    case InPlaceResult::Stale:
        return InPlace::Stale;
    case InPlaceResult::Failed:
        break;
    }
    return InPlace::Failed;
}

// Writes a value of the old line's length over the old bytes, when the
// bytes that change lie within one block and cannot be torn.
InPlace writeInPlace(const QByteArray &path, IniCache &cache, const IniDocument::Edit &edit)
{
    if (!cache.present || edit.text.size() != edit.end - edit.begin)
        return InPlace::NotPossible;
    const QByteArray old = cache.document.bytes().sliced(edit.begin, edit.end - edit.begin);
    qsizetype first = 0;
    while (first < old.size() && old[first] == edit.text[first])
        ++first;
    qsizetype last = old.size();
    while (last > first && old[last - 1] == edit.text[last - 1])
        --last;
    if (first == last)
        return InPlace::Done;
    const qint64 from = edit.begin + first;
    if (from / AtomicWriteBlock != (edit.begin + last - 1) / AtomicWriteBlock)
        return InPlace::NotPossible;
    FileStamp stamp;
    const InPlaceResult result = overwriteInPlace(path, cache.stamp, from, old.sliced(first, last - first),
                                                  edit.text.sliced(first, last - first), &stamp);
    return settled(result, stamp, cache, [&edit](IniDocument &document) { document.applySameLength(edit); });
}

// A value of decimal digits that a crash cuts short reads as a smaller
// number, or as none, never as a larger one: a copy mark cut short claims
// less than was copied, never more.
bool cutValueReadsSmaller(const QByteArray &value)
{
    return !value.isEmpty()
           && std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds a new key at the end of the file without writing the file anew:
// a crash leaves the old file with, at its end, nothing, the whole line,
// or a part of it that names no key (NULs in front, no "=") or gives the
// value cut short.
InPlace appendAtEnd(const QByteArray &path, IniCache &cache, const IniDocument::Edit &edit)
{
    if (!cache.present || !cache.document.isAppend(edit))
        return InPlace::NotPossible;
    FileStamp stamp;
    const InPlaceResult result = appendInPlace(path, cache.stamp, edit.text, &stamp);
    return settled(result, stamp, cache, [&edit](IniDocument &document) { document.applyAppend(edit); });
}
} // namespace

IniRefusal iniValueRefusal(const QByteArray &value)
{
    if (value.contains('\0'))
        return IniRefusal::Nul;
    return breaksLine(value) ? IniRefusal::LineBreak : IniRefusal::None;
}

IniFile::IniFile(const QByteArray &path)
    : m_path(path)
{
}

IniFile::IniFile(const QString &path)
    : m_path(nativePath(path))
{
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile &&) noexcept = default;
IniFile &IniFile::operator=(IniFile &&) noexcept = default;

bool IniFile::isUnreadable() const
{
    return readFileContent(m_path).state == FileContent::State::Unreadable;
}

IniCache &IniFile::load(bool forWriting) const
{
    if (m_cache && m_cache->present) {
        const std::optional<FileStamp> stamp = fileStampOf(m_path);
        if (stamp && *stamp == m_cache->stamp) {
            if (!stampMayHideChange(*m_cache))
                return *m_cache;
            const qint64 lookingAt = nanosecondsNow();
            if (holdsBytes(m_path, m_cache->stamp, m_cache->document.bytes())) {
                m_cache->lookedAt = lookingAt;
                return *m_cache;
            }
        }
    }
    const qint64 lookingAt = nanosecondsNow();
    const FileContent content = readFileContent(m_path);
    if (content.state == FileContent::State::Unreadable && forWriting)
        raiseWriteError(); // its content could not be kept
    const bool present = content.state == FileContent::State::Present;
    if (present && m_cache && m_cache->present && content.bytes == m_cache->document.bytes()) {
        m_cache->stamp = content.stamp;
        m_cache->lookedAt = lookingAt;
        return *m_cache;
    }
    m_cache.reset(new IniCache{IniDocument(present ? content.bytes : QByteArray()), content.stamp,
                               present, lookingAt});
    return *m_cache;
}

void IniFile::replaceWhole(const QByteArray &bytes)
{
    FileStamp stamp;
    if (!replaceFileContent(m_path, bytes, &stamp)) {
        m_cache.reset();
        raiseWriteError();
    }
    m_cache.reset(new IniCache{IniDocument(bytes), stamp, true, nanosecondsNow()});
}

void IniFile::raiseWriteError() const
{
    throw Error(QStringLiteral("Kann nicht nach %1 schreiben").arg(shownPath(absolutePath(m_path))));
}

void IniFile::ensureWritable() const
{
    load(true);
    if (!mayReplaceFile(m_path))
        raiseWriteError();
    removeLeftoversOf(m_path);
}

QByteArrayList IniFile::readKeyNames(const QByteArray &section) const
{
    return load(false).document.keyNames(section.trimmed());
}

QByteArray IniFile::readText(const QByteArray &section, const IniKey &key, const QByteArray &defaultText) const
{
    const std::optional<QByteArray> value = load(false).document.rawValue(section.trimmed(), key.trimmed());
    return value ? unquoted(*value) : defaultText;
}

bool IniFile::holds(const QByteArray &section, const IniKey &key, const QByteArray &value) const
{
    return holdsValue(load(false).document, section.trimmed(), key, value);
}

void IniFile::writeText(const QByteArray &section, const IniKey &key, const QByteArray &value)
{
    const QByteArray sectionName = section.trimmed();
    if (breaksLine(sectionName) || !isWritableKey(key.name()) || !isWritableValue(value))
        raiseWriteError();
    const QByteArray text = valueText(value);
    bool mayWriteInPlace = true;
    for (;;) {
        IniCache &cache = load(true);
        const std::optional<QByteArray> held = cache.document.rawValue(sectionName, key);
        if (held && unquoted(*held) == value)
            return;
        const IniDocument::Edit edit = cache.document.setValue(sectionName, key, text);
        InPlace inPlace = InPlace::NotPossible;
        if (mayWriteInPlace) {
            inPlace = writeInPlace(m_path, cache, edit);
            if (inPlace == InPlace::NotPossible && cutValueReadsSmaller(value))
                inPlace = appendAtEnd(m_path, cache, edit);
        }
        if (inPlace == InPlace::Done)
            return;
        if (inPlace == InPlace::Failed) {
            m_cache.reset();
            raiseWriteError();
        }
        if (inPlace == InPlace::Stale) {
            // Changed behind the cache's back: read it again, then write it whole.
            m_cache.reset();
            mayWriteInPlace = false;
            continue;
        }
        replaceWhole(cache.document.applied(edit));
        return;
    }
}

qint32 IniFile::readNumber(const QByteArray &section, const IniKey &key, qint32 defaultNumber) const
{
    qint32 number;
    return parseIniNumber(readText(section, key, QByteArray()), &number) ? number : defaultNumber;
}

void IniFile::writeNumber(const QByteArray &section, const IniKey &key, qint32 number)
{
    writeText(section, key, QByteArray::number(number));
}

void IniFile::eraseSection(const QByteArray &section)
{
    IniCache &cache = load(true);
    const std::optional<IniDocument::Edit> edit = cache.document.eraseSection(section.trimmed());
    if (edit)
        replaceWhole(cache.document.applied(*edit));
}

void IniFile::replaceSection(const QByteArray &section,
                             const QList<QPair<QByteArray, QByteArray>> &entries)
{
    const QByteArray sectionName = section.trimmed();
    if (breaksLine(sectionName))
        raiseWriteError();
    for (const auto &[key, value] : entries) {
        if (!isWritableKey(key) || !isWritableValue(value))
            raiseWriteError();
    }
    const IniDocument &current = load(true).document;
    IniDocument document = current;
    if (const std::optional<IniDocument::Edit> erase = document.eraseSection(sectionName))
        document = IniDocument(document.applied(*erase));
    for (const auto &[name, value] : entries) {
        const IniKey key(name);
        // As writeText(): a key that holds the value already keeps its line.
        if (!holdsValue(document, sectionName, key, value))
            document = IniDocument(document.applied(document.setValue(sectionName, key, valueText(value))));
    }
    if (document.bytes() != current.bytes())
        replaceWhole(document.bytes());
}
