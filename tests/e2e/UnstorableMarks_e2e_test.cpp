#include "E2eTest.h"

#include "support/Unprivileged.h"

#include <QFile>

#include <sys/stat.h>

namespace {
// An installation whose marks cannot be stored, run by an ordinary user.
struct InstallationCase
{
    const char *name;
    mode_t iniMode;
    mode_t folderMode;
};

std::ostream &operator<<(std::ostream &os, const InstallationCase &c)
{
    return os << c.name;
}

const InstallationCase installationCases[] = {
    {"readOnlyIni", 0444, 0755},
    // The file itself may be written: a mark of the same length, or a new
    // one at the end, could go in place; the first one that needs the file
    // anew could not.
    {"unwritableFolder", 0644, 0555},
};

class UnstorableMarks : public E2eTest, public ::testing::WithParamInterface<InstallationCase>
{
protected:
    void setModes(mode_t iniMode, mode_t folderMode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(trovale().iniPath()).constData(), iniMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(trovale().dir()).constData(), folderMode), 0);
    }

    // How often each source article's subject stands in the target.
    QList<int> copiesInTarget(int articles)
    {
        QList<int> copies(articles, 0);
        for (const QByteArray &file : store().articleFiles("intern.ziel")) {
            for (int n = 1; n <= articles; ++n) {
                if (file.contains("Subject: quelle " + QByteArray::number(n) + "\r\n"))
                    ++copies[n - 1];
            }
        }
        return copies;
    }
};

TEST_P(UnstorableMarks, EveryRunEndsBeforeCopyingAndTheRunAfterTheFixCopiesEachArticleOnce)
{
    createGroup("de.test");
    createGroup("intern.ziel");
    for (int n = 1; n <= 6; ++n)
        post("de.test", "Subject: quelle " + QByteArray::number(n) + "\n\nText\n");
    startStandin();
    installTrovale("[Settings]\nintern.ziel=de.*\n");
    const ProcessResult first = runTrovaleUnprivileged();
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();
    ASSERT_EQ(store().group("intern.ziel").count, 6);

    // New articles: de.test's mark grows from 6 to 9, as long as before;
    // de.neu's mark is new and would go at the end of the file.
    for (int n = 7; n <= 9; ++n)
        post("de.test", "Subject: quelle " + QByteArray::number(n) + "\n\nText\n");
    createGroup("de.neu");
    for (int n = 10; n <= 12; ++n)
        post("de.neu", "Subject: quelle " + QByteArray::number(n) + "\n\nText\n");
    const QByteArray ini = readIni();
    setModes(GetParam().iniMode, GetParam().folderMode);
    const QByteArray expected = "Kann nicht nach " + QFile::encodeName(trovale().iniPath()) + " schreiben";
    for (int run = 1; run <= 3; ++run) {
        const ProcessResult result = runTrovaleUnprivileged();
        EXPECT_EQ(result.exitCode, 1) << "run " << run << ": " << result.describe().toStdString();
        EXPECT_TRUE(result.err.contains(expected)) << result.err.toStdString();
        EXPECT_EQ(store().group("intern.ziel").count, 6) << "run " << run;
        EXPECT_EQ(readIni(), ini) << "run " << run;
    }

    setModes(0644, 0755);
    const ProcessResult fixed = runTrovaleUnprivileged();
    EXPECT_TRUE(fixed.ok()) << fixed.describe().toStdString();
    EXPECT_EQ(copiesInTarget(12), QList<int>(12, 1));
}

INSTANTIATE_TEST_SUITE_P(Installations, UnstorableMarks, ::testing::ValuesIn(installationCases),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
