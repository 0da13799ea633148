/*
 * Checks the command-line side of the program without starting it: the help text must mention each
 * command, options must be found before and after the command word, and the default store folder
 * must follow XDG_DATA_HOME.
 */
#include "StandinProgram.h"

#include <gtest/gtest.h>

namespace {
TEST(HelpText, NamesEveryCommandInGerman)
{
    const QString help = QString::fromLocal8Bit(helpText());
    // The blank in "post " matters: without it, "post-dir" or "post-mbox" alone would already
    // satisfy the entry.
    for (const char *command : {"serve", "install-service", "uninstall-service", "create-group", "remove-group",
                                "post ", "post-dir", "post-mbox", "expire", "list", "show", "new"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(command))) << command;
    EXPECT_TRUE(help.contains(QStringLiteral("Aufruf: tessaro-standin")));
}

TEST(StandinOptions, TakesStoreAndFault)
{
    const CommandLine line = parseCommandLine({QStringLiteral("tessaro-standin"), QStringLiteral("--store=/s"),
                                               QStringLiteral("serve"), QStringLiteral("--fault"),
                                               QStringLiteral("error:1")},
                                              standinOptions());
    EXPECT_EQ(line.option(QStringLiteral("--store")), QStringLiteral("/s"));
    EXPECT_EQ(line.option(QStringLiteral("--fault")), QStringLiteral("error:1"));
    EXPECT_EQ(line.command, QStringLiteral("serve"));
    EXPECT_TRUE(line.error.isEmpty());
}

TEST(DefaultStoreDir, LiesInTheDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data");
    const QString dir = defaultStoreDir();
    // The environment belongs to the whole process, so the old value goes back before the check.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(dir, QStringLiteral("/data/tessaro-standin"));
}
} // namespace
