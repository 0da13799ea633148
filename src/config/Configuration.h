#pragma once

#include <QByteArray>

#include "config/ConfigState.h"

class IniFile;

// Makes sure the configuration shortcut exists, loads [Settings] into
// Ziele and sets Stapelbetrieb.
void LeseKonfiguration(IniFile &ini);

// Writes Ziele into [Settings], replacing the section whole.
void SchreibeKonfiguration(IniFile &ini);

// A stored [Settings] value as a source list: lower-cased (ASCII only),
// split at every ",", each piece trimmed; empty pieces stay.
SourceList parseSourceList(const QByteArray &value);

// A source list as stored: the patterns joined by ",".
QByteArray joinSourceList(const SourceList &sources);
