#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Where disks and shares are mounted, of what type and from what device, told from the kernel's mount table
// without looking at any of them (the one place the table is parsed: the drive list, the threads of each mount
// and a drive's kind all ask here), and the places a disk or share was seen mounted at on the way to the
// library's folders, remembered from one run to the next. A drive that goes away (unmounted, unplugged, a share
// that went) leaves its mount point an empty folder of the disk below, or takes it away: a listing then finds its
// files gone while they are safe on the drive. A place remembered with nothing mounted on it now is such a drive,
// whatever its folder holds, until the user deletes that folder (forget). Any thread; the places' file is written
// on a thread of its own.
class MountPlaces
{
public:
    struct Mount
    {
        QString point;
        QByteArray fileSystemType;
        // What is mounted there: a disk's device node ("/dev/sdb1"), a share's address.
        QByteArray device;
    };

    // The mounts of the kernel's table in its order; read again only when the kernel says it changed, so
    // asking costs one poll while nothing did.
    static QList<Mount> mounts();
    // The mount that holds path, by its text: the one at the longest mount point on its way (the later of two
    // at one place, which hides the other), "/" at least. A path reached through a link to another disk counts
    // as on the disk of its text.
    static Mount mountOf(const QString &path);
    // Whether place is path itself or a folder above it, by their text (both clean).
    static bool isOnWay(const QString &path, const QString &place, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
    // Whether path lies on a drive that is not there now: a place on its way (the path itself or a folder above
    // it) was seen with a disk or share mounted on it and has none now. Notes the places mounted on its way now.
    static bool isAway(const QString &path);
    // The user deleted the folder at path: the places at it and below it are plain folders again.
    static void forget(const QString &path);
    // The places remembered, as given to the file.
    static QStringList remembered();
    // Where the places are kept between runs: the places it holds join those remembered so far, which it then
    // holds too. Until set, they are remembered for the run only (an empty file name goes back to that).
    static void setMemoryFile(const QString &file);
    // Waits until the places' file holds the places remembered now: each change is written on a thread of its
    // own. For a test's look at a restart.
    static void waitForFile();
    // A test's mount table, in the text of /proc/self/mountinfo, read at every look, on any thread that looks
    // (under the places' lock); a null source restores the kernel's.
    using Source = std::function<QByteArray()>;
    static void setTableSource(Source source);
    // The mounts of a table in the text of /proc/self/mountinfo, paths unescaped.
    static QList<Mount> parseMountInfo(const QByteArray &table);
};
