#pragma once

// What every pair of the call benchmark does, whatever the binding: the
// client loads an article of ArticleBytes (NewsArtText) and hands it back
// for import (NewsImport), the given number of times; the server answers
// every NewsArtText with the same text and takes every import.
namespace callplan {
inline constexpr const char *Target = "bench.ziel";
inline constexpr int ArticleBytes = 4096;
inline constexpr int TimeoutMs = 30000;
} // namespace callplan
