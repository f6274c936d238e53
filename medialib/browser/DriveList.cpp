#include "DriveList.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

DriveList::Source &source()
{
    static DriveList::Source instance;
    return instance;
}

const char kMountTable[] = "/proc/self/mounts";

QList<DriveList::Mount> systemMounts()
{
    QFile table(QString::fromLatin1(kMountTable));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return DriveList::parseMountTable(table.readAll());
}

// The mount table as last read, read again when the kernel tells of a change: it marks the table's open file
// for poll() at every mount and unmount, so that asking costs one call while nothing changed.
const QList<DriveList::Mount> &knownMounts()
{
    static QList<DriveList::Mount> mounts;
    static int table = -1;
    static bool read = false;
    if (source()) {
        mounts = source()();
        return mounts;
    }
    if (table < 0)
        table = ::open(kMountTable, O_RDONLY | O_CLOEXEC);
    pollfd changed{table, POLLPRI, 0};
    if (!read || table < 0 || (::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)))) {
        QByteArray text;
        char buffer[4096];
        ssize_t got = 0;
        if (table >= 0 && ::lseek(table, 0, SEEK_SET) == 0) {
            while ((got = ::read(table, buffer, sizeof buffer)) > 0)
                text.append(buffer, got);
        }
        mounts = table >= 0 && got == 0 ? DriveList::parseMountTable(text) : systemMounts();
        read = true;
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
    return userVisible(knownMounts()).contains(path);
}

DriveList::Mount DriveList::mountOf(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    Mount found{QStringLiteral("/"), QByteArray(), QByteArray()};
    for (const Mount &mount : knownMounts()) {
        // The later of two mounts at one place is the one seen there.
        const bool holds = mount.rootPath == QLatin1String("/") || isUnder(clean, mount.rootPath);
        if (holds && mount.rootPath.size() >= found.rootPath.size())
            found = mount;
    }
    return found;
}

bool DriveList::isMountPoint(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return true;
    for (const Mount &mount : knownMounts()) {
        if (mount.rootPath == clean)
            return true;
    }
    return false;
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
            mounts.append({unescape(fields.at(1)), fields.at(2), fields.at(0)});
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
