// Leaves files and folders whose names are bytes rather than text in its test folders, then ends as a test
// does, printing the root: tst_TestEnvironment checks the folders went with the process.
#include "TestEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main()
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
    return 0;
}
