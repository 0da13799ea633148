#pragma once

#include "platform/Automation.h"
#include "platform/SdBus.h"

#include <QString>
#include <QVariantList>

// Appends a late-bound call's arguments: QByteArray as `ay`, QString as
// `s`, qint32 as `i`, bool as `b`. Any other type, or a text the bus cannot
// carry, raises AutomationError.
void appendArguments(sd_bus_message *call, const QString &method, const QVariantList &arguments);

// Every value of a reply, with its signature: basic types as their Qt
// counterparts, `ay` as QByteArray, other arrays and structures as
// QVariantList. A reply that cannot be read raises AutomationError.
AutomationReply readReply(sd_bus_message *reply, const QString &method);
