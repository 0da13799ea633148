/*
 * Runs two ways of editing an INI file in place, overwriting bytes and appending, through the same
 * stale-file check. The fixture writes a file in its own temporary folder, the test takes a stamp
 * and rewrites the file, and the edit under test is then called with the outdated stamp. Each case
 * wraps its edit in one common signature, so that a further way needs only another EditCase.
 */
#include "ini/IniStorage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using Edit = std::function<InPlaceResult(const QByteArray &path, const FileStamp &expected, FileStamp *stamp)>;

struct EditCase
{
    const char *name;
    Edit edit;

    friend void PrintTo(const EditCase &edit, std::ostream *out) { *out << edit.name; }
};

class EditInPlace : public ::testing::TestWithParam<EditCase>
{
protected:
    // The QFile is flushed and closed when it goes out of scope here, so a stamp or edit that
    // follows sees the whole content.
    void write(const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(QStringLiteral("trovale.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray path() const { return QFile::encodeName(m_dir.filePath(QStringLiteral("trovale.ini"))); }

    QTemporaryDir m_dir;
};

// Another program wrote the file after it was read, leaving the bytes
// that the edit replaces where they were: the stamp alone tells.
TEST_P(EditInPlace, OfAFileChangedSinceItsStampIsStaleAndWritesNothing)
{
    write("[Groups]\na=1\n");
    const std::optional<FileStamp> read = fileStampOf(path());
    ASSERT_TRUE(read);
    const QByteArray changed = "[Groups]\na=1\nb=2\n";
    write(changed);

    FileStamp stamp;
    EXPECT_EQ(GetParam().edit(path(), *read, &stamp), InPlaceResult::Stale);
    EXPECT_EQ(readFileContent(path()).bytes, changed);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EditInPlace,
    ::testing::Values(EditCase{"Overwrite",
                               [](const QByteArray &path, const FileStamp &expected, FileStamp *stamp) {
                                   // Offset 11 is the value of a: the header with its line break
                                   // takes bytes 0 to 8, "a=" bytes 9 and 10. The changed file
                                   // still has "1" there.
                                   return overwriteInPlace(path, expected, 11, "1", "7", stamp);
                               }},
                      EditCase{"Append",
                               [](const QByteArray &path, const FileStamp &expected, FileStamp *stamp) {
                                   return appendInPlace(path, expected, "c=3\n", stamp);
                               }}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return info.param.name; });

} // namespace
