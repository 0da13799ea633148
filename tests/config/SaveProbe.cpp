// Saves a one-target table into the INI file named by the first argument
// and says on standard output what came of it: "saved" or "error: <text>".
// The test of an unwritable file starts it as an unprivileged user.
#include "config/Configuration.h"
#include "ini/IniFile.h"
#include "platform/Error.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.a"})});
    IniFile ini(QFile::decodeName(argv[1]));
    try {
        SchreibeKonfiguration(ini);
        std::printf("saved\n");
    } catch (const Error &error) {
        std::printf("error: %s\n", error.text().toLocal8Bit().constData());
    }
    return 0;
}
