#pragma once

#include <QFile>
#include <QString>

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
    // Held open so that, while it is followed, its file's number on the disk cannot go to another file made
    // under the same name.
    QFile m_followed;
};
