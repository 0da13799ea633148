/*
 * Checks that readWholeFile returns a file's bytes unchanged and throws an AppError naming the
 * path when it cannot read.
 */
#include "WholeFileRead.h"
#include "AppError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
TEST(WholeFileRead, GivesEveryByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    // The length is given because the literal contains a null byte, at which a plain construction
    // would stop.
    const QByteArray bytes("a\0b\r\n\xff", 6);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(readWholeFile(path), bytes);
}

TEST(WholeFileRead, NamesTheFileItCannotRead)
{
    QTemporaryDir dir;
    // A missing file and a directory.
    for (const QString &path : {dir.filePath(QStringLiteral("fehlt")), dir.path()}) {
        try {
            readWholeFile(path);
            ADD_FAILURE() << qPrintable(path);
        } catch (const AppError &error) {
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("Kann die Datei %1 nicht lesen: ").arg(path)))
                << qPrintable(error.text());
        }
    }
}
} // namespace
