#pragma once

#include <QByteArray>

// An article that several tests and the fuzzers share, byte for byte as
// tests/data/articles/<name> holds it. A missing file ends the test
// program.
QByteArray testArticle(const char *name);
