#include "DestinationWatch.h"

#include <sys/stat.h>

bool DestinationWatch::stillThere(const QString &file)
{
    if (m_followed.fileName() != file || !m_followed.isOpen()) {
        m_followed.close();
        m_followed.setFileName(file);
        if (!m_followed.open(QIODevice::ReadOnly))
            return false;
    }
    struct stat followed;
    struct stat named;
    if (::fstat(m_followed.handle(), &followed) != 0 || followed.st_nlink == 0)
        return false;
    if (::stat(QFile::encodeName(file).constData(), &named) != 0)
        return false;
    return named.st_dev == followed.st_dev && named.st_ino == followed.st_ino;
}
