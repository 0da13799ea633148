// Takes the installation lock of the INI file named by the first argument
// and says on standard output what came of it: "taken", "held" or
// "error: <text>". With "hold" as second argument it keeps a lock it took
// until it is killed.
#include "ini/InstallationLock.h"
#include "platform/Error.h"

#include <QFile>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    try {
        InstallationLock lock(QFile::decodeName(argv[1]));
        const bool taken = lock.tryTake();
        std::printf("%s\n", taken ? "taken" : "held");
        std::fflush(stdout);
        if (taken && argc > 2 && QByteArray(argv[2]) == "hold") {
            for (;;)
                ::pause();
        }
    } catch (const Error &error) {
        std::printf("error: %s\n", error.text().toLocal8Bit().constData());
    }
    return 0;
}
