#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>

// One capture's way to the disk, off the GUI thread and off Qt's global pool (whose threads Qt's drawing waits
// for): the save folder's look, its checks and the write (JpegFileWriter) run on the one ordered thread of the
// folder's mount (PathWorkers::inOrderFor), one capture after another in the order taken. A share that stalls so
// holds neither the window nor the camera's picture; the picture waits in memory until the folder answers and is
// written then. The outcome comes back through a future.
class CaptureWriter
{
public:
    enum Failure {
        None,
        // No folder to write into: neither the one asked for nor its fallback is there or can be made, or a
        // series' folder went.
        NoFolder,
        NotWritable,
        NoSpace,
        // The folder took no file (a write that failed, a full disk past the check).
        NotWritten,
    };
    struct Request
    {
        QImage image;
        // Where the picture goes. When missing: made, unless it is a series' (fallback empty: the series ends).
        QString folder;
        // The folder taken when folder is missing (a drive not plugged in is never made again): the default media
        // folder, made when missing.
        QString fallback;
        QString baseName;
        // A series' first shot: a new folder of this name below the save folder ("<name>", "<name>-1", ... when
        // taken) is made first and the shot goes there.
        QString newFolder;
        std::function<qint64(const QString &folder)> freeSpace;
        std::function<bool(const QString &folder)> isWritable;
    };
    struct Outcome
    {
        // The file written; empty when it was not.
        QString path;
        // The folder it went to (a series' new one), or was to go to.
        QString folder;
        Failure failure = None;
        // The folder asked for was missing, and the fallback taken.
        bool folderMissing = false;
    };

    // Below this a document picture may not fit, and the volume is too full to be of use anyway.
    static constexpr qint64 kMinFreeBytes = 2097151;

    static QFuture<Outcome> write(Request request);
    // The work of write(), on the calling thread.
    static Outcome writeNow(const Request &request);
};
