#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The drives the media library lists as "My Computer": the root file system, then the volumes a user works
// with (disks and sticks mounted under /media, /run/media or /mnt, other disks, network shares), in the order
// of the mount table. The system's own mounts (kernel file systems, /boot, /proc, /run, ...) are left out.
// Everything here is told from the kernel's mount table alone: no drive is looked at, so a network share that
// stalls holds nobody who asks (a look at every mount's size, as the system's own volume list takes, held the
// window for the whole stall of any share mounted).
class DriveList
{
public:
    struct Mount
    {
        QString rootPath;
        QByteArray fileSystemType;
        // What is mounted there: a disk's device node ("/dev/sdb1"), a share's address.
        QByteArray device;
    };
    using Source = std::function<QList<Mount>()>;

    // The root paths of the listed drives, the root file system first; the mount table read afresh.
    static QStringList drives();
    // The mount the path lies on, by its path alone (the longest mount point it lies below); the table is read
    // again only when the kernel says it changed. On the GUI thread, which the table read last is kept for.
    static Mount mountOf(const QString &path);
    // Whether a volume is mounted at path, listed as a drive or not.
    static bool isMountPoint(const QString &path);
    // Whether path is the root of a listed drive, told from the kernel's mount table alone: no drive is
    // looked at, so a network share that stalls holds nobody who asks.
    static bool isDrive(const QString &path);
    // The mounts of a mount table in the kernel's text (/proc/self/mounts), paths unescaped.
    static QList<Mount> parseMountTable(const QByteArray &table);
    // The listed drives among mounts.
    static QStringList userVisible(const QList<Mount> &mounts);
    // Where drives() reads the mount table; an empty source restores the system's.
    static void setSource(Source source);
};
