// Leaves files and folders whose names are bytes rather than text in its test folders, prints the root, then
// ends as asked: as a test does ("exit", the default), as QtTest's watchdog ends one ("abort"), or as a test
// runner's time limit does ("kill"). tst_TestEnvironment checks the folders went with the process.
#include "TestEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (!TestEnvironment::prepare())
        return TestEnvironment::kSkipExitCode;
    const QByteArray root = QFile::encodeName(TestEnvironment::root());
    // Latin-1 names, as a file copied from an older system's disk keeps them.
    const QByteArray folder = root + "/tmp/Trip \xe9t\xe9";
    if (::mkdir(folder.constData(), 0700) != 0)
        return 1;
    const int file = ::open((folder + "/caf\xe9.jpg").constData(), O_CREAT | O_WRONLY, 0600);
    if (file < 0)
        return 1;
    ::close(file);
    std::printf("%s\n", root.constData());
    std::fflush(stdout);
    const char *ending = argc > 1 ? argv[1] : "exit";
    if (std::strcmp(ending, "abort") == 0)
        std::abort();
    if (std::strcmp(ending, "kill") == 0)
        ::kill(::getpid(), SIGKILL);
    return 0;
}
