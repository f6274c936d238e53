#include "DriveRoot.h"

#include "DriveList.h"
#include "OsHelpers.h"

#include <QDir>

bool isDriveRoot(const QString &path)
{
    return !path.isEmpty() && DriveList::isMountPoint(path);
}

QString driveRootName(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

quint32 driveKind(const QString &path)
{
    if (!isDriveRoot(path))
        return kDriveNoRootDir;
    const DriveList::Mount mount = DriveList::mountOf(path);
    DriveFacts facts;
    facts.exists = true;
    facts.isVolumeRoot = true;
    facts.rootPath = mount.rootPath;
    facts.fileSystemType = mount.fileSystemType;
    if (mount.device.startsWith("/dev/"))
        readBlockDeviceFacts(QString::fromLocal8Bit(mount.device), facts);
    return classifyDrive(facts);
}
