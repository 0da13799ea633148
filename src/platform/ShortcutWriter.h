#pragma once

#include <QByteArray>
#include <QString>

// What a shortcut starts, and how it presents itself. Paths are the
// system's bytes (NativePath.h).
struct ShortcutLink
{
    QByteArray targetPath;
    // The arguments as one text; the Desktop Entry writer passes it as a
    // single argument (none when empty), so a blank cannot split it.
    QString arguments;
    QByteArray workingDirectory;
    QString description;
};

// The platform's link writer: a freedesktop Desktop Entry on Linux
// (DesktopEntryWriter.cpp), a shell link written through IShellLinkA on
// Windows. CMake picks the file that defines platformShortcutWriter().
class ShortcutWriter
{
public:
    enum class Outcome {
        Unavailable, // no link object to ask: nothing was written
        SaveFailed,  // asked to save, but the file could not be written
        Saved,
    };

    virtual ~ShortcutWriter() = default;

    // The extension of the platform's link files, with its dot.
    virtual QString fileExtension() const = 0;

    // Writes the link file whole at linkPath, replacing a file there.
    // Never raises an error.
    virtual Outcome save(const ShortcutLink &link, const QByteArray &linkPath) = 0;
};

// The writer of this platform.
ShortcutWriter &platformShortcutWriter();

// The writer in use; platformShortcutWriter() until setShortcutWriter().
ShortcutWriter &shortcutWriter();
// Not owned; nullptr goes back to the platform's writer.
void setShortcutWriter(ShortcutWriter *writer);
