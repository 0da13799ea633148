#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The bridge's one option: "--config FILE".
QList<OptionSpec> nntpOptions();

// The configuration file of a command line: --config, else the default.
QString configPath(const CommandLine &line);

// The German help text that --help prints.
QByteArray nntpHelpText();
