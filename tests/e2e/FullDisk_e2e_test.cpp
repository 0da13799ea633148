#include "E2eTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
// Exit code of the preparing script when the folder could not be made
// full or read-only; then the test cannot say anything.
constexpr int PreparationFailed = 97;

// How the trovale folder is made unwritable inside a mount namespace of
// the run's own, so that nothing is left mounted whatever happens.
struct DiskCase
{
    const char *name;
    const char *prepare; // shell commands on "$DIR"
    // A full disk shows only when the mark is written, after the pair's
    // articles; a folder that cannot be written at all is known before
    // the first copy.
    qint32 copiedBeforeTheError;
};

const DiskCase diskCases[] = {
    // A small tmpfs filled to the last page: the new file that a growing
    // mark needs cannot get a block.
    {"full",
     "cp -a \"$DIR\" \"$DIR.copy\" && "
     "mount -t tmpfs -o size=$(( $(du -sk \"$DIR\" | cut -f1) + 1024 ))k tmpfs \"$DIR\" && "
     "cp -a \"$DIR.copy/.\" \"$DIR/\" && "
     "{ dd if=/dev/zero of=\"$DIR/fill\" bs=4096 2>/dev/null; true; } && "
     "! dd if=/dev/zero of=\"$DIR/probe\" bs=1 count=1 2>/dev/null",
     9},
    // A read-only mount: every write is refused, root's included.
    {"readOnly",
     "mount --bind \"$DIR\" \"$DIR\" && mount -o remount,bind,ro \"$DIR\"",
     0},
};

std::ostream &operator<<(std::ostream &os, const DiskCase &c)
{
    return os << c.name;
}

class UnwritableFolder : public E2eTest, public ::testing::WithParamInterface<DiskCase>
{
protected:
    // Runs trovale with its folder made unwritable in a private mount
    // namespace (as root); a non-root run can only take away the write bits.
    // The INI file afterwards is copied to after/trovale.ini.
    ProcessResult runInUnwritableFolder()
    {
        QDir().mkpath(path(QStringLiteral("after")));
        return ::geteuid() == 0 ? runInMountNamespace() : runWithoutWriteBits();
    }

    ProcessResult runWithoutWriteBits()
    {
        const QString dir = trovale().dir();
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        const ProcessResult result = runTrovale();
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(trovale().iniPath(), path(QStringLiteral("after/trovale.ini")));
        m_listing = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return result;
    }

    ProcessResult runInMountNamespace()
    {
        const QString dir = trovale().dir();
        const QString out = path(QStringLiteral("after"));
        const QString script = QStringLiteral("( %1 ) || exit %2\n"
                                              "\"$DIR/trovale\"; code=$?\n"
                                              "cp \"$DIR/trovale.ini\" \"$OUT/trovale.ini\"\n"
                                              "ls -A \"$DIR\" > \"$OUT/listing\"\n"
                                              "exit $code\n")
                                   .arg(QString::fromLatin1(GetParam().prepare))
                                   .arg(PreparationFailed);
        QProcessEnvironment environment = trovaleEnvironment();
        environment.insert(QStringLiteral("DIR"), dir);
        environment.insert(QStringLiteral("OUT"), out);
        ProcessOptions options = optionsFor(environment, DefaultTimeoutMs);
        options.workingDirectory = path(QString());
        const ProcessResult result = runProcess(
            QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
             QStringLiteral("-c"), script},
            options);
        QFile listing(out + QStringLiteral("/listing"));
        if (listing.open(QIODevice::ReadOnly))
            m_listing = QString::fromLocal8Bit(listing.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }

    QByteArray iniAfter() const
    {
        QFile file(path(QStringLiteral("after/trovale.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList m_listing;
};

TEST_P(UnwritableFolder, MarkWriteFailsWithThePathExitCodeOneAndTheOldFile)
{
    if (::geteuid() != 0 && QByteArray(GetParam().name) == "full")
        GTEST_SKIP() << "a filled tmpfs needs root, for a mount namespace of its own";
    createGroup("de.test");
    for (int n = 1; n <= 12; ++n)
        post("de.test", "Subject: " + QByteArray::number(n) + "\n\nText\n");
    createGroup("intern.ziel");
    startStandin();
    // The mark grows from 3 to 12, so the file must be written anew.
    const QByteArray ini = "[Settings]\nintern.ziel=de.test\n[Groups]\nintern.ziel/de.test=3\n";
    installTrovale(ini);
    // The shortcut is made beforehand, while the folder can still take it,
    // and the lock file is there, as every earlier batch run leaves it.
    ASSERT_EQ(runTrovale({QStringLiteral("/cfg")}).exitCode, 1);
    ASSERT_TRUE(QFileInfo::exists(trovale().dir() + QStringLiteral("/Trovale konfigurieren.desktop")));
    QFile lockFile(trovale().iniPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    lockFile.close();

    const ProcessResult result = runInUnwritableFolder();
    if (result.exitCode == PreparationFailed)
        GTEST_SKIP() << "the folder cannot be made " << GetParam().name << " here: " << result.describe().toStdString();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    const QByteArray expected = "Kann nicht nach " + QFile::encodeName(trovale().iniPath()) + " schreiben";
    EXPECT_TRUE(result.err.contains(expected)) << result.err.toStdString();
    EXPECT_EQ(int(result.err.split('\n').count("Trovale")), 1) << result.err.toStdString();
    EXPECT_EQ(iniAfter(), ini);
    EXPECT_TRUE(m_listing.filter(QStringLiteral(".tmp")).isEmpty()) << m_listing.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(store().group("intern.ziel").count, GetParam().copiedBeforeTheError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableFolder, ::testing::ValuesIn(diskCases),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
