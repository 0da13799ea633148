#pragma once

#include "AppError.h"
#include "NntpWire.h"

#include <QString>

// The error for a refusal of the news server: the command, the server's
// code and words, and, where a setting of the server is the cause, what to
// change; in German, for the caller on the bus. 411 (no such group) is an
// unknown group, anything else a failure.
AppError refusal(const QString &command, const NntpReply &reply);

// "<code> <words>[. <hint>]": the server's answer to the command.
QString answerText(const QString &command, const NntpReply &reply);

// The server's words as text: UTF-8 where they are, else Latin-1.
QString serverWords(const QByteArray &words);
