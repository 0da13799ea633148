#pragma once

#include <QByteArray>
#include <QString>

// The Message-ID under which the bridge stores an article in group: the
// same ID for the same old ID, group and attempt, so that an article
// stored again (after an interrupted run) is refused by the server as one
// it already holds. An article without a valid ID is named by its whole
// text here.
QByteArray derivedMessageId(const QString &group, const QByteArray &oldId, int attempt = 0);
