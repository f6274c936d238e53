// Applies the allocator policy as the program's start does, in a process whose environment the test chose,
// and prints what came of it: the lines logged, then whether a 1 MiB block got pages of its own (below the
// mmap threshold in force it is cut out of the heap).
#include "AllocatorPolicy.h"
#include "CollectingLogger.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

int main()
{
    AllocatorPolicy::apply();
    QStringList lines;
    CollectingLogger::collectProcessLog(&lines);

    const size_t pagedBlocks = mallinfo2().hblks;
    // volatile: the block is only counted, and an allocation nothing reads may be left out.
    void *volatile block = std::malloc(1 << 20);
    const bool ownPages = mallinfo2().hblks > pagedBlocks;
    std::free(block);

    if (!CollectingLogger::waitForLines())
        return 1;
    for (const QString &line : std::as_const(lines))
        std::printf("%s\n", qUtf8Printable(line));
    std::printf("own pages: %d\n", ownPages ? 1 : 0);
    return 0;
}
