#include "DriveList.h"

#include <QFile>
#include <QSet>
#include <QStorageInfo>

namespace {

DriveList::Source &source()
{
    static DriveList::Source instance;
    return instance;
}

QList<DriveList::Mount> systemMounts()
{
    QList<DriveList::Mount> mounts;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            mounts.append({volume.rootPath(), volume.fileSystemType()});
    }
    return mounts;
}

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

bool isUnder(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Places where the system mounts what it needs itself; /run/media is where desktops mount the user's disks.
bool isSystemPlace(const QString &path)
{
    if (isUnder(path, QStringLiteral("/run/media")))
        return false;
    static const QStringList places = {
        QStringLiteral("/boot"), QStringLiteral("/dev"),  QStringLiteral("/efi"), QStringLiteral("/etc"),
        QStringLiteral("/opt"),  QStringLiteral("/proc"), QStringLiteral("/run"), QStringLiteral("/snap"),
        QStringLiteral("/srv"),  QStringLiteral("/sys"),  QStringLiteral("/tmp"), QStringLiteral("/usr"),
        QStringLiteral("/var"),
    };
    for (const QString &place : places) {
        if (isUnder(path, place))
            return true;
    }
    return false;
}

} // namespace

QStringList DriveList::drives()
{
    return userVisible(source() ? source()() : systemMounts());
}

bool DriveList::isDrive(const QString &path)
{
    if (source())
        return userVisible(source()()).contains(path);
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return path == QLatin1String("/");
    return userVisible(parseMountTable(table.readAll())).contains(path);
}

QList<DriveList::Mount> DriveList::parseMountTable(const QByteArray &table)
{
    // Each line: the source, the mount point, the type, then options; a blank, a tab, a line break or a
    // backslash in a path is written as a backslash and three octal digits.
    const auto unescape = [](const QByteArray &field) {
        QByteArray plain;
        plain.reserve(field.size());
        for (qsizetype i = 0; i < field.size(); ++i) {
            bool octal = false;
            const int code = i + 3 < field.size() && field.at(i) == '\\' ? field.mid(i + 1, 3).toInt(&octal, 8) : 0;
            if (octal) {
                plain.append(char(code));
                i += 3;
            } else {
                plain.append(field.at(i));
            }
        }
        return QFile::decodeName(plain);
    };
    QList<Mount> mounts;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            mounts.append({unescape(fields.at(1)), fields.at(2)});
    }
    return mounts;
}

QStringList DriveList::userVisible(const QList<Mount> &mounts)
{
    QStringList drives{QStringLiteral("/")};
    for (const Mount &mount : mounts) {
        const QString path = mount.rootPath;
        if (path.isEmpty() || drives.contains(path) || isSystemFileSystem(mount.fileSystemType) || isSystemPlace(path))
            continue;
        drives.append(path);
    }
    return drives;
}

void DriveList::setSource(Source newSource)
{
    source() = std::move(newSource);
}
