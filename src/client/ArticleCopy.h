#pragma once

#include "client/NewsServer.h"

#include <QByteArray>

// The copy of the walker's loaded article (see WalkState.h). SucheKopfzeile()
// and the rewrite under a new Message-ID belong to it, though no path of the
// program reaches them today: the copying pass stores every copy unchanged,
// with an empty ID prefix.

// Looks for a header (name with colon and blank) in Artikel. position is
// 1-based and 0 when not found; end and value are set only when found.
bool SucheKopfzeile(const QByteArray &name, qint32 &position, qint32 &end, QByteArray &value);

// Stores the loaded article into the target: unchanged with an empty ID
// prefix, else under a new Message-ID with the prefix put in.
void SpeichereArtikelKopie(const QByteArray &target, const QByteArray &idPrefix);

// Sends a text to be stored unchanged into the target: it keeps the
// Message-ID under which the server holds its original.
NewsCallPtr sendUnchangedCopy(NewsServer &server, const QByteArray &text, const QByteArray &target);
