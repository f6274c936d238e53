#pragma once

#include <QString>

#include <sys/types.h>

// Follows the file a recording is writing: whether its name still leads to the file being written. A file
// removed (alone, with its folder, or with its disk), or replaced by another under its name, does not: what
// is still written goes nowhere the user will ever find it.
class DestinationWatch
{
public:
    // Whether file, the one being written now, is still found under its name. A name seen for the first time
    // is taken as it stands: its file is followed from here on.
    bool stillThere(const QString &file);

private:
    // The followed file known by its identity on the disk, never by a handle of the watch's own: some network
    // and user-space file systems refuse a second open of a file being written, which would read as its
    // removal. The writer holds the file open, so its number cannot go to another file made under the name.
    QString m_followed;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
