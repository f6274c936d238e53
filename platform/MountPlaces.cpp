#include "MountPlaces.h"

#include "OsalLog.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The kernel's table writes a tab, a line break, a blank or a backslash in a path as a backslash and three octal
// digits; the file of places remembered, one place a line, needs it only for a line break and a backslash.
QByteArray unescaped(const QByteArray &field)
{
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
    return plain;
}

QByteArray escaped(const QByteArray &plain)
{
    QByteArray field;
    field.reserve(plain.size());
    for (const char c : plain) {
        if (c == '\n' || c == '\\')
            field.append('\\').append(QByteArray::number(int(c), 8).rightJustified(3, '0'));
        else
            field.append(c);
    }
    return field;
}

struct State
{
    QMutex mutex;
    MountPlaces::Source source;
    // The kernel's table, kept open: poll tells when a mount came or went since it was last read.
    int tableFd = -1;
    bool tableRead = false;
    QList<MountPlaces::Mount> mounted;
    QSet<QString> remembered;
    QString memoryFile;
    // A write of the file waits for its thread.
    bool writeWaiting = false;
};

// Never destroyed: a reading thread a stalled share held may ask at the program's end.
State &state()
{
    static State *const instance = new State;
    return *instance;
}

QByteArray kernelTable(State &s)
{
    if (s.tableFd < 0) {
        s.tableFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        s.tableRead = false;
        if (s.tableFd < 0)
            return {};
    }
    QByteArray text;
    char block[16384];
    ::lseek(s.tableFd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = ::read(s.tableFd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(block, got);
    }
    return text;
}

void refreshLocked(State &s)
{
    if (s.source) {
        s.mounted = MountPlaces::parseMountInfo(s.source());
        return;
    }
    if (s.tableRead) {
        // The kernel marks the table's change as a priority event, once for each reader.
        pollfd changed{s.tableFd, POLLPRI, 0};
        if (::poll(&changed, 1, 0) == 0)
            return;
    }
    const QByteArray table = kernelTable(s);
    if (table.isEmpty())
        return;
    s.mounted = MountPlaces::parseMountInfo(table);
    s.tableRead = true;
}

// One thread of its own writes the places' file, so that no reader waits for the write (the data folder may be
// on a network share too): each write takes the places as they are when it starts, and a write already waiting
// for the thread takes those of later changes along. Never destroyed: a write the data folder holds is not
// waited for at the program's end.
QThreadPool &writer()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

void write()
{
    State &s = state();
    QStringList places;
    QString file;
    {
        QMutexLocker lock(&s.mutex);
        s.writeWaiting = false;
        places = QStringList(s.remembered.cbegin(), s.remembered.cend());
        file = s.memoryFile;
    }
    if (file.isEmpty())
        return;
    places.sort();
    QByteArray text;
    for (const QString &place : std::as_const(places))
        text.append(escaped(QFile::encodeName(place))).append('\n');
    QSaveFile saved(file);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(text) != text.size() || !saved.commit())
        osalLog(LogSystem::LOG_WARNING, "MountPlaces - cannot write %s", qUtf8Printable(file));
}

void saveLocked(State &s)
{
    if (s.memoryFile.isEmpty() || std::exchange(s.writeWaiting, true))
        return;
    writer().start(&write);
}

} // namespace

bool MountPlaces::isOnWay(const QString &path, const QString &place, Qt::CaseSensitivity sensitivity)
{
    return place == QLatin1String("/")
           || (path.startsWith(place, sensitivity)
               && (path.size() == place.size() || path.at(place.size()) == QLatin1Char('/')));
}

QList<MountPlaces::Mount> MountPlaces::parseMountInfo(const QByteArray &table)
{
    // Each line: the mount's id, its parent's, the device numbers, the root within the device, the mount point,
    // its options, optional fields up to a lone "-", then the file system's type and what is mounted.
    QList<Mount> mounts;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        Mount mount{QFile::decodeName(unescaped(fields.at(4))), {}, {}};
        if (!mount.point.startsWith(QLatin1Char('/')))
            continue;
        const qsizetype separator = fields.indexOf("-", 5);
        if (separator > 0 && separator + 2 < fields.size()) {
            mount.fileSystemType = fields.at(separator + 1);
            mount.device = unescaped(fields.at(separator + 2));
        }
        mounts.append(mount);
    }
    return mounts;
}

QList<MountPlaces::Mount> MountPlaces::mounts()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    refreshLocked(s);
    return s.mounted;
}

MountPlaces::Mount MountPlaces::mountOf(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    State &s = state();
    QMutexLocker lock(&s.mutex);
    refreshLocked(s);
    Mount found{QStringLiteral("/"), {}, {}};
    for (const Mount &mount : std::as_const(s.mounted)) {
        if (mount.point.size() >= found.point.size() && isOnWay(clean, mount.point))
            found = mount;
    }
    return found;
}

bool MountPlaces::isAway(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return false;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    refreshLocked(s);
    // Without the kernel's table nothing is known to be away.
    if (!s.source && !s.tableRead)
        return false;
    bool noted = false;
    for (const Mount &mount : std::as_const(s.mounted)) {
        if (mount.point != QLatin1String("/") && isOnWay(clean, mount.point) && !s.remembered.contains(mount.point)) {
            s.remembered.insert(mount.point);
            noted = true;
        }
    }
    if (noted)
        saveLocked(s);
    const auto mountedAt = [&s](const QString &place) {
        return std::any_of(s.mounted.cbegin(), s.mounted.cend(),
                           [&](const Mount &mount) { return mount.point == place; });
    };
    return std::any_of(s.remembered.cbegin(), s.remembered.cend(),
                       [&](const QString &place) { return isOnWay(clean, place) && !mountedAt(place); });
}

void MountPlaces::forget(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const qsizetype before = s.remembered.size();
    s.remembered.removeIf([&](const QString &place) { return isOnWay(place, clean); });
    if (s.remembered.size() != before)
        saveLocked(s);
}

QStringList MountPlaces::remembered()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    QStringList places(s.remembered.cbegin(), s.remembered.cend());
    places.sort();
    return places;
}

void MountPlaces::setMemoryFile(const QString &file)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.memoryFile = file;
    QFile memory(file);
    QSet<QString> kept;
    if (memory.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : memory.readAll().split('\n')) {
            const QString place = QDir::cleanPath(QFile::decodeName(unescaped(line)));
            if (place.startsWith(QLatin1Char('/')) && place != QLatin1String("/"))
                kept.insert(place);
        }
    }
    const qsizetype before = kept.size();
    kept.unite(s.remembered);
    s.remembered = kept;
    if (s.remembered.size() != before)
        saveLocked(s);
}

void MountPlaces::waitForFile()
{
    writer().waitForDone();
}

void MountPlaces::setTableSource(Source source)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.source = std::move(source);
    // The kernel's table is read anew when it is back.
    s.tableRead = false;
    if (!s.source)
        s.mounted.clear();
}
