#pragma once

#include <QByteArray>

// Articles travel with CR LF line ends: every LF that no CR precedes gets
// one. A text that already uses CR LF stays as it is.
QByteArray withCrLf(const QByteArray &text);

// The value of the first header line called name (letter case ignored) in
// the article's header part, for display: each continuation line joined
// with one space, blanks at the ends trimmed; an empty text when there is
// none.
QByteArray headerValue(const QByteArray &article, const QByteArray &name);

// 8-bit header text for a terminal: valid UTF-8 stays as it is; anything
// else is read as Latin-1, the older charset of news, and given in the
// locale's encoding.
QByteArray forDisplay(const QByteArray &text);
