#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

// The file work of copying or moving one file of the media library, without widgets, run on threads of its own
// (threads()): the GUI thread looks at neither file, so a share or drive that stalls holds a transfer thread
// and the transfer's progress dialog, never the window. The copy is written under a temporary name next to the
// destination and renamed into place only once it is complete and flushed, so a failed or stopped copy leaves
// an existing destination as it was and no partial file under the real name; a move removes its source only
// after that.
class FileTransfer
{
public:
    enum Mode { Copy = 0, Move = 1 };
    // The copy moves in 100 slices, so that the bar moves by whole steps, but no slice moves more than this:
    // a stop asked for is heard after at most one slice of a large recording.
    static constexpr qint64 kMaxChunkBytes = 4 * 1024 * 1024;

    // Where a file dropped on a target would go, and what stands there now.
    struct Place
    {
        // A file (no folder, nothing missing) stands at the source.
        bool sourceIsFile = false;
        // Empty when the target neither is a folder nor lies in one.
        QString destination;
        // The destination is the source by another path: there is nothing to do.
        bool sameFile = false;
        bool destinationExists = false;
        bool destinationWritable = false;
    };
    // The destination in the target (a folder, or a path in one): a move keeps the source's name, a copy takes
    // the first free name of "Copy<n>-<name>" when the name is taken or the copy would land on the source.
    static Place place(const QString &source, const QString &target, Mode mode);

    // A transfer under way, shared by its thread and the dialog that shows it.
    struct Progress
    {
        std::atomic<qint64> copied{0};
        // The source's size, -1 until it is open.
        std::atomic<qint64> size{-1};
        // Running, Stopped (a stop was asked for) or Committing (the copy is being put into place).
        std::atomic<int> state{0};
    };
    enum class Result {
        Done,
        // Source and destination are the same file already: left alone, and counted as done.
        SameFile,
        // The source could not be opened: nothing was written.
        OpenFailed,
        // Reading, writing or putting the copy in place failed: error tells why.
        Failed,
        // Stopped before its copy was put into place: the temporary copy is gone.
        Stopped,
    };
    struct Outcome
    {
        Result result = Result::Failed;
        QString error;
        qint64 chunkSize = 0;
    };
    // Copies (and for Move then removes) source to destination, telling progress as it goes.
    static Outcome run(const QString &source, const QString &destination, Mode mode,
                       const std::shared_ptr<Progress> &progress);
    // Asks the transfer to stop; false once it is past the point of no return (its copy is being put into
    // place, or it is over), when it ends as it would have.
    static bool stop(Progress &progress);
    // The bytes each slice moves for a source of this size.
    static qint64 chunkSizeFor(qint64 size);

    // The transfers' threads: apart from Qt's global pool, whose threads Qt's own drawing waits for, and from
    // the mounts' threads (PathWorkers), so that a transfer held by a share takes none of the shown folder's.
    // Nothing waits for them, the program's end least of all.
    static QThreadPool *threads();
};
