#pragma once

#include "MountPlaces.h"

#include <QList>
#include <QString>
#include <QStringList>

// The drives the media library lists as "My Computer": the root file system, then the volumes a user works
// with (disks and sticks mounted under /media, /run/media or /mnt, other disks, network shares), in the order
// of the mount table. The system's own mounts (kernel file systems, /boot, /proc, /run, ...) are left out.
// Everything here is told from the kernel's mount table alone (MountPlaces): no drive is looked at, so a
// network share that stalls holds nobody who asks (a look at every mount's size, as the system's own volume
// list takes, held the window for the whole stall of any share mounted).
class DriveList
{
public:
    // The root paths of the listed drives, the root file system first.
    static QStringList drives();
    // Whether path is the root of a listed drive.
    static bool isDrive(const QString &path);
    // The listed drives among mounts.
    static QStringList userVisible(const QList<MountPlaces::Mount> &mounts);
};
