#pragma once

#include "IndexRows.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Brings the keyword index's rows in step with the disk where the window did not change it itself: a shown
// folder's sync (rows of files gone go, files without rows get their name row, the rows below sub-folders that
// are gone go) and a batch of another program's changes. Both run on the index's writer, read the disk and the
// rows first, then change a few hundred rows per transaction; before each transaction the writer applies the
// window's writes that came meanwhile (Steps::between), and the job leaves alone what those writes, or writes
// still held back, changed: its reading is older than they are.
//
// A file is gone only when the listing of a readable folder lacks it or its folder is gone (ENOENT up the
// path): a folder that cannot be read (its mode, an I/O error) tells nothing, and its rows stay. The disk is
// looked at on the threads of its mount (MountLook), never on the writer's: a share that does not answer within
// the look's deadline is unsure, its rows stay, and the writer goes on with other folders and the window's
// writes; the job is run again later.
class IndexSync
{
public:
    // What the window wrote since the job began, or still holds back: IndexRows::File::path() of files and
    // lower-cased folders (with everything below them).
    struct Written
    {
        QSet<QString> files;
        QStringList folders;

        bool touches(const IndexRows::File &file) const;
        bool touchesFolder(const QString &lowerFolder) const;
        void add(const QStringList &writtenFiles, const QStringList &writtenFolders);
    };
    // What a job needs of the writer that runs it.
    struct Steps
    {
        IndexRows &rows;
        const Written &written;
        // Runs before each transaction: applies the window's writes that came meanwhile, right behind the job
        // (adding them to written).
        std::function<void()> between;
        // Waits out another program's lock for this long, the window served meanwhile; false when the job is to
        // stop now (the program ends).
        std::function<bool(int ms)> pause;
        // Whether the job is to stop before its next transaction (the program ends).
        std::function<bool()> ending;
        // For tests: runs once a sync has read the folder and its rows, before its first transaction; and each
        // time a transaction is refused because another program holds the index.
        std::function<void()> afterReading;
        std::function<void()> onBusy;
        // The job takes up what an earlier one gave up to another program's lock: it tries once, and gives up
        // quietly while the lock stays.
        bool takingUp = false;
        // How long the job waits out another program's lock in all before it gives up for now.
        qint64 giveUpMs = kBusyGiveUpMs;
    };
    struct SyncResult
    {
        // The files whose rows went because they are gone.
        QStringList missing;
        // Stopped by another program's lock held past the bound: to be run again once the index is free.
        bool givenUp = false;
        // The folder did not answer in time (a share that stalls): nothing was changed, to be run again later.
        bool unanswered = false;
    };
    // The files of a batch that a lock kept from the index, to be taken up once it is free.
    struct Unfinished
    {
        QStringList added;
        QStringList removed;
        bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }
    };

    // A transaction that another program keeps from the index (a backup, a desktop search, a sqlite3 shell
    // reading it) is undone and run again as a whole after a pause that starts at the first value and doubles up
    // to the second: a reader of a moment is waited out within a few tenths of a second, and one that stays
    // costs a try (and a line in the log) every two seconds, not five a second.
    static constexpr int kBusyFirstPauseMs = 100;
    static constexpr int kBusyLongestPauseMs = 2000;
    // A job gives up once it has waited this long in all: long enough for a backup or an indexer to read the
    // file, short enough that the companions' clean-up waiting for a batch, and the jobs behind it, are not held
    // for long by a lock kept for good. What it could not write is taken up once the index is free.
    static constexpr qint64 kBusyGiveUpMs = 30000;
    // Changed rows per transaction: the window's writes and searches that come meanwhile wait for one such
    // transaction (about a tenth of a second on a loaded machine), not for a whole first visit of a folder of
    // tens of thousands; each commit costs a flush of the disk, so a few large ones bring 100,000 files in step
    // in some 2 s where transactions of 500 took 7 s.
    static constexpr qsizetype kRowsPerStep = 5000;

    // Makes the rows of the folder match its visible files (no sub-folders, no dot-files, nothing its ".hidden"
    // lists) and drops the rows below its sub-folders that are gone. A folder that is not there, or cannot be
    // read, is left alone.
    static SyncResult syncFolder(const QString &folder, Steps &steps);
    // Another program's changes: a file added that is there gets its name row and the keywords keywordsOf reads
    // for it, in place of any rows it had; a file (or folder) removed loses its rows (and those below it) once it
    // is gone for certain, unless another spelling of its name is there.
    static Unfinished followChanges(const QStringList &added, const QStringList &removed,
                                    const std::function<QStringList(const QString &)> &keywordsOf, Steps &steps);
};
