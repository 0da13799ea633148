#pragma once

#include <QByteArray>
#include <QString>

#include "config/ConfigState.h"

class IniFile;

// Makes sure the configuration shortcut exists, loads [Settings] into
// Ziele and sets Stapelbetrieb.
void LeseKonfiguration(IniFile &ini);

// Writes Ziele into [Settings], replacing the section whole, under the
// installation's lock (waiting a few seconds for a batch run that holds it).
void SchreibeKonfiguration(IniFile &ini);

// Why configure mode was chosen without an argument, as a German clause
// that follows "weil": the INI file cannot be read, is missing, or names
// no target in [Settings]. Empty when an argument chose it.
QString configureModeReason(const IniFile &ini);

// A stored [Settings] value as a source list: lower-cased (ASCII only),
// split at every ",", each piece trimmed; empty pieces stay.
SourceList parseSourceList(const QByteArray &value);

// A source list as stored: the patterns joined by ",".
QByteArray joinSourceList(const SourceList &sources);
