/*
 * Checks how parseCommandLine splits a program's argument list into options, a command, the
 * command's own arguments, flags and an error text. The parse helper hands each list to it with
 * the same two-option table, so tests differ only in what they pass. The LineCase rows drive the
 * parameterised test; the separate tests cover what a row has no column for, namely the second
 * option, the version flag and --ready-fd. Each list starts with a program name, which must not
 * come out as the command.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {
// Two options as a server program might have them.
const QList<OptionSpec> Options = {{QStringLiteral("--store"), QStringLiteral("der Ordner")},
                                   {QStringLiteral("--fault"), QStringLiteral("der Fehlerplan")}};

CommandLine parse(const QStringList &arguments)
{
    return parseCommandLine(arguments, Options);
}

// One row: the arguments without the program name, then the expected parts. An empty QString
// stands for an option or command that was not given.
struct LineCase
{
    const char *name;
    QStringList arguments;
    QString storeDir;
    QString command;
    QStringList commandArguments;
    bool help;
    // Only whether there is an error text is compared, not its wording.
    bool error;
};

// GoogleTest prints a failing row through this operator; without it the message would show the raw
// bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LineCase &c)
{
    return os << c.name;
}

class ParseCommandLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ParseCommandLine, Splits)
{
    const LineCase &c = GetParam();
    // The program name goes in front here so that rows can leave it out.
    const CommandLine line = parse(QStringList{QStringLiteral("tessaro-standin")} + c.arguments);
    EXPECT_EQ(line.option(QStringLiteral("--store")), c.storeDir);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.arguments, c.commandArguments);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(!line.error.isEmpty(), c.error);
}

TEST(ParseCommandLineOption, TakesTheValueInBothForms)
{
    const QString app = QStringLiteral("tessaro-standin");
    // The option follows the command here, and its value must not be left over as an argument of
    // serve.
    const CommandLine apart = parse({app, QStringLiteral("serve"), QStringLiteral("--fault"), QStringLiteral("error:3")});
    EXPECT_EQ(apart.option(QStringLiteral("--fault")), QStringLiteral("error:3"));
    EXPECT_EQ(apart.command, QStringLiteral("serve"));
    EXPECT_TRUE(apart.arguments.isEmpty());
    const CommandLine joined = parse({app, QStringLiteral("--fault=exit-after:7"), QStringLiteral("serve")});
    EXPECT_EQ(joined.option(QStringLiteral("--fault")), QStringLiteral("exit-after:7"));
    EXPECT_EQ(joined.command, QStringLiteral("serve"));
    // As the last word, --fault has no value to take, which is an error.
    EXPECT_FALSE(parse({app, QStringLiteral("serve"), QStringLiteral("--fault")}).error.isEmpty());
}

// --version stands anywhere and is no command.
TEST(ParseCommandLineOption, VersionIsAFlag)
{
    const CommandLine line = parse({QStringLiteral("tessaro-nntp"), QStringLiteral("--version")});
    EXPECT_TRUE(line.version);
    EXPECT_TRUE(line.command.isEmpty());
    EXPECT_FALSE(parse({QStringLiteral("tessaro-nntp"), QStringLiteral("list")}).version);
}

// Every server takes serve's --ready-fd without listing it.
TEST(ParseCommandLineOption, KnowsTheReadyFdOfEveryServer)
{
    // Options does not list --ready-fd, so the parser has to know it by itself. Otherwise 7 could
    // end up among the arguments or the call could fail.
    const CommandLine line =
        parse({QStringLiteral("tessaro-nntp"), QStringLiteral("serve"), QStringLiteral("--ready-fd"), QStringLiteral("7")});
    EXPECT_EQ(line.option(ReadyFdOption.name), QStringLiteral("7"));
    EXPECT_TRUE(line.arguments.isEmpty());
    EXPECT_TRUE(line.error.isEmpty());
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// In storeBetweenArguments, "show g --store /s 7" leaves g and 7 as arguments, because the option
// takes its value out of the middle. The two error rows still expect the command list, so a bad
// option does not stop the split. A leading dash alone makes no option: -5 stays an argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(
        LineCase{"nothing", {}, {}, {}, {}, false, false},
        LineCase{"commandOnly", {s("list")}, {}, s("list"), {}, false, false},
        LineCase{"storeFirst", {s("--store"), s("/s"), s("post"), s("g"), s("f")}, s("/s"), s("post"), {s("g"), s("f")}, false, false},
        LineCase{"storeLast", {s("serve"), s("--store"), s("/s")}, s("/s"), s("serve"), {}, false, false},
        LineCase{"storeWithEquals", {s("--store=/a b"), s("list")}, s("/a b"), s("list"), {}, false, false},
        LineCase{"storeBetweenArguments", {s("show"), s("g"), s("--store"), s("/s"), s("7")}, s("/s"), s("show"), {s("g"), s("7")}, false, false},
        LineCase{"storeWithoutDir", {s("list"), s("--store")}, {}, s("list"), {}, false, true},
        LineCase{"storeEqualsEmpty", {s("--store="), s("list")}, {}, s("list"), {}, false, true},
        LineCase{"help", {s("--help")}, {}, {}, {}, true, false},
        LineCase{"shortHelp", {s("-h")}, {}, {}, {}, true, false},
        LineCase{"negativeNumberIsAnArgument", {s("expire"), s("g"), s("-5")}, {}, s("expire"), {s("g"), s("-5")}, false, false}));

} // namespace
