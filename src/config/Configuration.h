#pragma once

#include <QByteArray>
#include <QString>

#include "config/ConfigState.h"

#include <functional>

class IniFile;

// Makes sure the configuration shortcut exists, loads [Settings] into
// Ziele and sets Stapelbetrieb.
void LeseKonfiguration(IniFile &ini);

// Loads [Settings] into Ziele, and nothing more.
void LeseZiele(const IniFile &ini);

// Writes Ziele into [Settings], replacing the section whole, under the
// installation's lock (waiting a few seconds for a batch run that holds it).
void SchreibeKonfiguration(IniFile &ini);

// Runs write under the installation's lock, as every change of the INI
// file outside a pass: waits a few seconds for a batch run that holds it,
// then raises Error.
void writeUnderLock(IniFile &ini, const std::function<void()> &write);

// A source list entry as the dialog lists it: an exclusion as "ohne "
// and the entry without its ";".
QString sourceDisplayText(const QByteArray &entry);

// Why configure mode was chosen without an argument, as a German clause
// that follows "weil": the INI file cannot be read, is missing, or names
// no target in [Settings]. Empty when an argument chose it.
QString configureModeReason(const IniFile &ini);

// A stored [Settings] value as a source list: lower-cased (ASCII only),
// split at every ",", each piece trimmed; empty pieces stay.
SourceList parseSourceList(const QByteArray &value);

// A source list as stored: the patterns joined by ",".
QByteArray joinSourceList(const SourceList &sources);
