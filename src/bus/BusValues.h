#pragma once

#include "bus/Automation.h"
#include "bus/SdBus.h"
#include "platform/Error.h"

#include <QString>
#include <QVariantList>

// Appends a late-bound call's arguments: QByteArray as `ay`, QString as
// `s`, qint32 as `i`, bool as `b`. Any other type, or a text the bus cannot
// carry, raises AutomationError.
void appendArguments(sd_bus_message *call, QAnyStringView method, AutomationArguments arguments);

// Every value of a reply, with its signature: basic types as their Qt
// counterparts, `ay` as QByteArray, other arrays and structures as
// QVariantList. A reply that cannot be read raises AutomationError.
AutomationReply readReply(sd_bus_message *reply, QAnyStringView method);

// The error of a reply that cannot be read.
AutomationError unreadableReply(QAnyStringView method);

// Straight readers for a reply that holds exactly one value of their type
// (`i`, `s`, `ay`): false when it holds anything else or cannot be read.
// A text points into the reply.
bool readSingle(sd_bus_message *reply, qint32 &number);
bool readSingle(sd_bus_message *reply, const char *&utf8);
bool readSingle(sd_bus_message *reply, QByteArray &bytes);
