/*
 * Answers two questions about the file system: the free space on the volume that holds a path,
 * found through the path's nearest existing ancestor, and the program's folder under the user's
 * Documents.
 */
#include "LumoSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

qint64 LumoSystem::freeSpace(const QString &path)
{
    if (path.isEmpty())
        return -1;
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Climbs up the path; for example, /a/b/new/sub is answered for /a/b when only /a/b exists.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // The parent of a root is the root itself, so reaching it means no existing ancestor was
        // found.
        if (parent == existing)
            return -1;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

QString LumoSystem::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents + QStringLiteral("/Quillo")).absolutePath();
}
