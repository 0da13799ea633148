/*
 * Chooses the writer anew at each call, so a replacement counts from the next one.
 */
#include "platform/ShortcutWriter.h"

namespace {
ShortcutWriter *replacedWriter = nullptr;
}

ShortcutWriter &shortcutWriter()
{
    return replacedWriter ? *replacedWriter : platformShortcutWriter();
}

void setShortcutWriter(ShortcutWriter *writer)
{
    replacedWriter = writer;
}
