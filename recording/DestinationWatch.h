#pragma once

#include <QString>

#include <sys/stat.h>

// Follows the file a recording is writing: whether its name still leads to the file being written. A file
// removed (alone, with its folder, or with its disk), or replaced by another under its name, does not: what
// is still written goes nowhere the user will ever find it.
class DestinationWatch
{
public:
    // Whether the name file still leads to the file being written, known by the status of the writer's own
    // open file: the same device and number, and at least one name left. The watch opens nothing itself:
    // some network and user-space file systems refuse a second open of a file being written, which would
    // read as its removal. The writer holds the file open, so its number cannot go to another file meanwhile.
    static bool stillThere(const QString &file, const struct stat &written);
};
