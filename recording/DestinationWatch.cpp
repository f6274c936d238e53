/*
 * Answers by comparing the name's device and inode with those of the writer's open file.
 */
#include "DestinationWatch.h"

#include <QFile>

bool DestinationWatch::stillThere(const QString &file, const struct stat &written)
{
    struct stat named;
    // A link count of zero means every name is gone; a failed stat means this name leads nowhere.
    if (written.st_nlink == 0 || ::stat(QFile::encodeName(file).constData(), &named) != 0)
        return false;
    return named.st_dev == written.st_dev && named.st_ino == written.st_ino;
}
