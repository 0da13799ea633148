#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The stand-in's options: "--store DIR" and "--fault PLAN".
QList<OptionSpec> standinOptions();

// Where the store lies when no --store is given.
QString defaultStoreDir();

// The German help text that --help prints.
QByteArray helpText();
