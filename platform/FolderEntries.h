#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The entries of one folder read straight from the directory, so that a reading that fails says so. A folder
// that cannot be opened (no right to read it, gone, a disk or a network share that fails) or whose reading
// breaks off is not an empty folder: taken for one, it makes every file in it look gone.
class FolderEntries
{
public:
    // What an entry names once links are followed; Other for a link whose target is gone, a device, a pipe or
    // a socket.
    enum class Kind { Folder, File, Other };
    struct Entry
    {
        QString name;
        Kind kind = Kind::Other;
    };
    // An entry whose name is not valid UTF-8: no text names it (decoded with stand-in characters, it would
    // name another file or none), so it is kept apart by the bytes of its name, which are no path to use.
    struct Unnamed
    {
        QByteArray name;
        Kind kind = Kind::Other;
    };

    // Every entry but "." and "..", names beginning with a dot included, in the directory's order; those whose
    // names are not valid UTF-8 into unnamed when asked, never into entries. False, with the system's error
    // code in *error when asked, when the folder could not be read: entries then holds no listing of it. A
    // folder on a drive that is not there (MountPlaces::isAway: the empty folder its mount left, or none) fails
    // with ENOMEDIUM: its files are on the drive.
    static bool read(const QString &folder, QList<Entry> &entries, int *error = nullptr,
                     QList<Unnamed> *unnamed = nullptr);
    // Whether the folder can be read now, by the start of a reading: 0, or the error code read would give.
    // Cheap however large the folder: the poll of a shown folder tells by it that its share began to fail.
    static int probe(const QString &folder);
    // Whether nothing stands at path for sure: its folder, searched, lacks the name, or a folder on the way is
    // gone or is no folder. A path that cannot be looked at (no right to search a folder on the way, a disk
    // that fails) is not gone, and neither is one on a drive that is not there.
    static bool isGone(const QString &path);

    // A test's stand-in for a folder whose reading hangs (a network share that stalls) or fails (EIO): called
    // with the folder at the start of every read and probe, on the reading's own thread, it may block, and what
    // it returns other than 0 fails the reading with that error code. None by default.
    using ReadHook = int (*)(const QString &folder);
    static void setReadHook(ReadHook hook);
};
