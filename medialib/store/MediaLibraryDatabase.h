#pragma once

#include "PathCaseResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QSqlDatabase;
class QThread;
class QThreadPool;
class QTimer;

// The keyword index: a SQLite table that tells, for every media file met, by which words it is found (its
// own name and the keywords the user gave it). Every text is stored lower-cased, so the index ignores case;
// a file is found again on disk by matching names without regard to case, and searches answer with the
// names as they are on disk. Files (and folders) whose names differ only in case therefore share one set
// of rows: removing or renaming one of them leaves the shared rows alone while another spelling is still
// there. Whether one is there takes a listing of the folder, which grows with the folder: it is made on a
// thread of the index's own (the look thread, one listing per folder for all the writes waiting), and the
// removal or rename changes the rows on the owner thread once the look has answered. One process-wide
// object; every operation is one call that takes the access lock for its statements. The connection
// belongs to the thread that created the object: calls from any other thread are refused. A write that
// waits for its look, or that was refused because another program holds the index (update, remove,
// rename, folder rename or removal), is kept, in order, and applied before any later write of the index
// (a search or sync waits for the looks under way first); refused ones by retries that do not wait for
// the lock, and once more at exit with a longer wait; what is left then is logged with its path.
class MediaLibraryDatabase : public QObject
{
    Q_OBJECT

public:
    static MediaLibraryDatabase *getInstance();
    static void release();
    static void addRef();
    // "MediaSearch_v1.db3" in the default media folder, whichever folder the user saves into.
    static QString databasePath();

    bool isOpened() const { return m_opened; }
    bool tablesCreated() const { return m_tablesCreated; }
    int userCount() const;

    // Replaces the file's rows by its name row and one row per keyword (the list as given). False for a
    // file that does not exist.
    bool addFile(const QFileInfo &file, const QStringList &keywords);
    bool addFileByPath(const QString &path, const QStringList &keywords);
    // As addFile; a file that no longer exists loses its rows.
    bool updateKeywords(const QFileInfo &file, const QStringList &keywords);
    bool updateKeywords(const QString &path, const QStringList &keywords);
    // Drops the file's rows, unless they are shared with another spelling of its name that still exists.
    // Once the look thread has answered: waitForWrites() waits for it.
    void removeFile(const QFileInfo &file);
    void removeFile(const QString &path);
    // Called after the rename on disk: moves the file's rows to the new name. When another spelling of the
    // old name is still there, the rows it shares stay, and the new name gets rows of its own: its name and
    // newKeywords (the keywords of the renamed file's own information). Once the look thread has answered.
    void renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords = {});
    // Moves the rows of the folder and of everything below it; copies them while another spelling of the
    // folder is still there. Once the look thread has answered.
    void renameFolder(const QString &newPath, const QString &oldPath);
    // Drops the rows of the folder and of everything below it, unless another spelling of the folder is
    // still there. Once the look thread has answered.
    void removeFolder(const QDir &folder);
    void removeFolder(const QString &path);
    // Waits for the looks the held-back writes need (the look thread's listings: tens of milliseconds for a
    // folder of tens of thousands) and applies every write it can; true when none is held back any more
    // (a busy index may keep some). Searches and syncs call it first; tests, to see the rows land.
    bool waitForWrites();
    // Makes the folder's rows match its visible files: rows of missing files go (fileNotExists is emitted
    // for each, after the change is stored), files without rows get their name row.
    bool syncFolder(const QDir &folder);
    bool syncFolder(const QString &path);
    // As syncFolder, on a worker thread with a connection of its own, so that the first visit of a folder of
    // tens of thousands costs the window nothing; the rows change a few hundred at a time, each such step
    // tried again while another program holds the index, within a bound. The future holds
    // the paths of the missing files whose rows went (fileNotExists is not emitted). Syncs run one after
    // another; a sync the index cannot take now (busy, or writes still held back) does nothing. What this
    // object writes while a sync runs stands: the sync leaves the rows of those files (and a folder moved or
    // removed meanwhile) alone.
    QFuture<QStringList> syncFolderInBackground(const QDir &folder);
    // Brings the rows of files another program added to or removed from a folder in step, on the sync's
    // thread after the syncs and batches before it, a few hundred files per transaction, so that thousands
    // at once cost the window nothing. A file added that is there gets its name row and the keywords
    // keywordsOf (called on that thread) reads for it, in place of any rows it had. The rows of a file removed
    // go unless the file, or another spelling of its name, is there by then. What this object writes while
    // the batch runs stands, as with a sync. A step another program keeps from the index is tried again within
    // a bound; the files of a batch that gave up are taken up by the next batch.
    QFuture<void> followChangesInBackground(const QStringList &added, const QStringList &removed,
                                            std::function<QStringList(const QString &)> keywordsOf);
    // Runs on the sync's thread once a background sync has read the folder and its rows, before it changes
    // any, without the access lock held: the window in which the index may be written meanwhile. For tests.
    void setSyncReadHook(std::function<void()> hook) { m_syncReadHook = std::move(hook); }
    // Runs on the sync's thread each time a transaction of a background sync or batch is refused because
    // another program holds the index, before it is tried again. For tests.
    void setSyncBusyHook(std::function<void()> hook) { m_syncBusyHook = std::move(hook); }

    // Splits a comma-separated search text into trimmed, distinct words with "_", "%", "[" and "]"
    // escaped by a backslash.
    QStringList parseKeywords(const QString &text) const;
    // The files one of whose rows (name or keyword) contains every word. Rows of files that are gone are
    // removed on the way.
    QStringList searchKeywords(const QStringList &words);
    QStringList searchKeyword(const QString &text);
    // Whether the last search could not read the index (its empty list then means nothing, not no hits).
    bool lastSearchFailed() const { return m_searchFailed; }

Q_SIGNALS:
    void fileNotExists(QString path);

private:
    explicit MediaLibraryDatabase(QObject *parent = nullptr);
    ~MediaLibraryDatabase() override;

    // Waits for the syncs and batches still queued or under way; one waiting for a busy index gives up.
    static void waitForSyncs();
    void open();
    void createTables();
    void close();
    bool usable() const;
    void rebuildFromInfoFiles();
    QStringList search(const QStringList &patterns);
    bool addFileLocked(const QFileInfo &file, const QStringList &keywords);

    // Whether a file or folder other than path (and other than besides) exists whose path equals path when
    // letter case is ignored: it shares path's rows.
    struct SpellingLook
    {
        QString path;
        QString besides;
    };
    struct PendingWrite
    {
        const char *operation;
        QString path;
        QList<SpellingLook> looks;
        // Given the looks' answers, in their order.
        std::function<bool(const QList<bool> &)> apply;
        // Triple paths of the files and lower-cased folders whose rows the write changes: a sync or batch
        // leaves them alone while the write is held back.
        QStringList files;
        QStringList folders;
        quint64 id = 0;
        bool answered = false;
        QList<bool> answers{};
    };

    // Applies the write, or keeps it for later while it waits for its looks or the index is busy; true when
    // applied now.
    bool write(PendingWrite write);
    // Applies the held-back writes in order, waiting up to waitMs for each, up to one still waiting for its
    // looks; with sliceMs, for that long and the rest in later turns of the event loop. True when none is left.
    bool applyPending(int waitMs, qint64 sliceMs = -1);
    // Asks the look thread about every held-back write not yet answered, unless a look is under way.
    void startLook();
    // Gives the writes the answers of a look that has ended, and starts the next.
    void takeAnswers();
    // Waits for the look thread until every held-back write has its answers.
    void settleLooks();
    // As the event loop ends: the syncs are waited for, then the held-back writes applied.
    void finishAtQuit();
    void setBusyWait(int ms);

    bool m_opened = false;
    bool m_tablesCreated = false;
    // A damaged file was set aside and this index is new: it is filled from the information files.
    bool m_rebuildNeeded = false;
    int m_userCount = 1;
    QThread *m_thread = nullptr;
    // Folder listings kept from one search to the next, used under the access lock only.
    PathCaseResolver m_resolver;
    // Writes waiting for their looks or refused by a busy index, oldest first; the owner thread's only.
    QList<PendingWrite> m_pending;
    quint64 m_lastWriteId = 0;
    QTimer *m_retryTimer = nullptr;
    // One thread: the looks of held-back writes, one look (of every write waiting then) at a time.
    std::unique_ptr<QThreadPool> m_lookPool;
    QFuture<QHash<quint64, QList<bool>>> m_look;
    bool m_looking = false;
    // A later turn of the event loop goes on applying held-back writes.
    bool m_sliceQueued = false;
    // One thread, so that folder syncs never overlap; waited for when the index goes.
    std::unique_ptr<QThreadPool> m_syncPool;
    bool m_searchFailed = false;
    // Whether the index keeps its text in UTF-8, so that a search may read its hits as bytes.
    bool m_utf8 = false;
    std::function<void()> m_syncReadHook;
    std::function<void()> m_syncBusyHook;
};
