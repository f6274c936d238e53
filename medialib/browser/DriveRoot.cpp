/*
 * Tells drive roots from the kernel's mount table: a path is a root when it is its own mount's
 * point, and a root's kind comes from that mount's facts, read by classifyDrive.
 */
#include "DriveRoot.h"

#include "MountPlaces.h"
#include "OsHelpers.h"

#include <QDir>

bool isDriveRoot(const QString &path)
{
    // Cleaned first, so "/mnt/disk/" matches the mount point "/mnt/disk".
    return !path.isEmpty() && MountPlaces::mountOf(path).point == QDir::cleanPath(path);
}

QString driveRootName(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

quint32 driveKind(const QString &path)
{
    if (!isDriveRoot(path))
        return kDriveNoRootDir;
    const MountPlaces::Mount mount = MountPlaces::mountOf(path);
    DriveFacts facts;
    facts.exists = true;
    facts.isVolumeRoot = true;
    facts.rootPath = mount.point;
    facts.fileSystemType = mount.fileSystemType;
    // Only a device under /dev has disk facts to read; other mounts go without them.
    if (mount.device.startsWith("/dev/"))
        readBlockDeviceFacts(QString::fromLocal8Bit(mount.device), facts);
    return classifyDrive(facts);
}
