/*
 * Reaches the boxes through one replaceable pointer, which starts at the standard-error boxes and
 * is never null.
 */
#include "platform/MessageBoxes.h"

#include <cstdio>

namespace {
StderrMessageBoxes stderrBoxes;
MessageBoxes *currentBoxes = &stderrBoxes;

void writeToStderr(const QString &caption, const QString &text)
{
    // Joined first, so that caption and text go out in one write.
    const QByteArray out = caption.toLocal8Bit() + '\n' + text.toLocal8Bit() + '\n';
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void StderrMessageBoxes::show(Icon, const QString &caption, const QString &text)
{
    writeToStderr(caption, text);
}

bool StderrMessageBoxes::confirm(const QString &caption, const QString &text)
{
    writeToStderr(caption, text);
    return false;
}

MessageBoxes &messageBoxes()
{
    return *currentBoxes;
}

void setMessageBoxes(MessageBoxes *boxes)
{
    // The caller must keep its object alive until another is set.
    currentBoxes = boxes ? boxes : &stderrBoxes;
}
