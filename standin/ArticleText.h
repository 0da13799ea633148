#pragma once

#include <QByteArray>

// Articles travel with CR LF line ends: every LF that no CR precedes gets
// one. A text that already uses CR LF stays as it is.
QByteArray withCrLf(const QByteArray &text);

// The value of the first header line called name (letter case ignored) in
// the article's header part, continuation lines joined, blanks at both
// ends trimmed; an empty text when there is none.
QByteArray headerValue(const QByteArray &article, const QByteArray &name);
