#include "DestinationWatch.h"

#include <QFile>

#include <sys/stat.h>

bool DestinationWatch::stillThere(const QString &file)
{
    struct stat named;
    if (::stat(QFile::encodeName(file).constData(), &named) != 0)
        return false;
    if (m_followed != file) {
        m_followed = file;
        m_device = named.st_dev;
        m_inode = named.st_ino;
        return true;
    }
    return named.st_dev == m_device && named.st_ino == m_inode;
}
