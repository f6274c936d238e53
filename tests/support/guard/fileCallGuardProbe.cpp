// What the guard's own test has done under the guard, in a process of its own since a call found ends it:
//     fileCallGuardProbe <folder> program|own gui|worker [unwatched]
// "program" lists the folder through the program's own code (the platform's FolderEntries), "own" looks at it
// from this file, which the guard counts as the test's; on the GUI thread (the one that started) or a worker.
// The folder is marked as the user's unless "unwatched" follows. Prints "done" when nothing stopped it.

#include "FileCallGuard.h"
#include "FolderEntries.h"

#include <QString>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    const char *folder = argv[1];
    const bool program = std::strcmp(argv[2], "program") == 0;
    const bool worker = std::strcmp(argv[3], "worker") == 0;
    if (argc < 5 || std::strcmp(argv[4], "unwatched") != 0)
        FileCallGuard::watch(folder);
    const auto act = [&] {
        if (program) {
            QList<FolderEntries::Entry> entries;
            FolderEntries::read(QString::fromLocal8Bit(folder), entries);
        } else {
            struct stat status;
            ::stat(folder, &status);
        }
    };
    if (worker)
        std::thread(act).join();
    else
        act();
    std::puts("done");
    return 0;
}
