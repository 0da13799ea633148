/*
 * Sorts a server's arguments into option values, the help and version flags, a command and that
 * command's arguments. parseCommandLine() offers each argument to the options first, through
 * takeAnyOption() and takeOption(), which may move the shared index on over a value, and sorts
 * only what they refuse. A missing value throws nothing: it leaves a German text in error, which
 * the caller must check.
 */
#include "CommandLine.h"

namespace {
// Answers whether the argument at i is the option, and then moves i past
// its value.
bool takeOption(const QStringList &arguments, qsizetype &i, const OptionSpec &option, CommandLine &line)
{
    const QString &argument = arguments[i];
    const QString missing = QStringLiteral("Nach %1 fehlt %2").arg(option.name, option.what);
    if (argument == option.name) {
        if (++i == arguments.size())
            line.error = missing;
        else
            line.options.insert(option.name, arguments[i]);
        return true;
    }
    // The "=" belongs to the comparison, so --stored=x is not taken for --store. From --store=a=b,
    // mid(8) keeps "a=b".
    if (!argument.startsWith(option.name + QLatin1Char('=')))
        return false;
    const QString value = argument.mid(option.name.size() + 1);
    if (value.isEmpty())
        line.error = missing;
    else
        line.options.insert(option.name, value);
    return true;
}

bool takeAnyOption(const QStringList &arguments, qsizetype &i, const QList<OptionSpec> &options, CommandLine &line)
{
    for (const OptionSpec &option : options)
        if (takeOption(arguments, i, option, line))
            return true;
    return false;
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QList<OptionSpec> &options)
{
    const QList<OptionSpec> all = options + QList<OptionSpec>{ReadyFdOption};
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (takeAnyOption(arguments, i, all, line))
            continue;
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            line.help = true;
        else if (argument == QLatin1String("--version"))
            line.version = true;
        else if (line.command.isEmpty())
            line.command = argument;
        else
            line.arguments.append(argument);
    }
    return line;
}
