#include "DriveList.h"

#include <QSet>

namespace {

// File systems that hold no user files: the kernel's views of itself, memory-backed scratch space and the
// read-only images packages are mounted from.
bool isSystemFileSystem(const QByteArray &type)
{
    static const QSet<QByteArray> types = {
        "autofs",   "binfmt_misc", "bpf",      "cgroup",  "cgroup2",         "configfs",    "debugfs",
        "devpts",   "devtmpfs",    "efivarfs", "fusectl", "hugetlbfs",       "mqueue",      "nsfs",
        "overlay",  "proc",        "pstore",   "ramfs",   "rpc_pipefs",      "securityfs",  "selinuxfs",
        "squashfs", "sysfs",       "tmpfs",    "tracefs", "fuse.gvfsd-fuse", "fuse.portal",
    };
    return types.contains(type);
}

// Places where the system mounts what it needs itself; /run/media is where desktops mount the user's disks.
bool isSystemPlace(const QString &path)
{
    if (MountPlaces::isOnWay(path, QStringLiteral("/run/media")))
        return false;
    static const QStringList places = {
        QStringLiteral("/boot"), QStringLiteral("/dev"),  QStringLiteral("/efi"), QStringLiteral("/etc"),
        QStringLiteral("/opt"),  QStringLiteral("/proc"), QStringLiteral("/run"), QStringLiteral("/snap"),
        QStringLiteral("/srv"),  QStringLiteral("/sys"),  QStringLiteral("/tmp"), QStringLiteral("/usr"),
        QStringLiteral("/var"),
    };
    for (const QString &place : places) {
        if (MountPlaces::isOnWay(path, place))
            return true;
    }
    return false;
}

} // namespace

QStringList DriveList::drives()
{
    return userVisible(MountPlaces::mounts());
}

bool DriveList::isDrive(const QString &path)
{
    return drives().contains(path);
}

QStringList DriveList::userVisible(const QList<MountPlaces::Mount> &mounts)
{
    QStringList drives{QStringLiteral("/")};
    for (const MountPlaces::Mount &mount : mounts) {
        const QString &path = mount.point;
        if (path.isEmpty() || drives.contains(path) || isSystemFileSystem(mount.fileSystemType) || isSystemPlace(path))
            continue;
        drives.append(path);
    }
    return drives;
}
