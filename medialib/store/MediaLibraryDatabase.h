#pragma once

#include "KeywordSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class IndexWriter;
class QThread;

// The keyword index: a SQLite table that tells, for every media file met, by which words it is found (its
// own name and the keywords the user gave it). Every text is stored lower-cased, so the index ignores case;
// a file is found again on disk by matching names without regard to case, and searches answer with the
// names as they are on disk. Files (and folders) whose names differ only in case therefore share one set
// of rows: removing or renaming one of them leaves the shared rows alone while another spelling is still
// there.
//
// One process-wide object, made and used on one thread (the GUI thread; calls from any other are refused),
// which only hands work to the index's writer (IndexWriter: a thread of its own with its own connection,
// the one owner of every write) and takes its answers: no call waits for the index, a folder's listing or
// another program's lock. The writer takes the work in the order it was handed over: the window's writes,
// folder syncs, batches of another program's changes and searches, so a search sees every write handed over
// before it.
class MediaLibraryDatabase : public QObject
{
    Q_OBJECT

public:
    using Hits = KeywordSearch::Hits;

    // At the end of the event loop the writer gets this long to store what was handed to it: the writes under
    // way and a last try of those another program's lock holds back, with its longer wait (IndexWriter::
    // kExitWaitMs), and a transaction or a folder's listing it is in the middle of.
    static constexpr int kQuitDeadlineMs = 5000;

    static MediaLibraryDatabase *getInstance();
    static void release();
    static void addRef();
    // "MediaSearch_v1.db3" in the default media folder, whichever folder the user saves into.
    static QString databasePath();

    // Whether the writer could open the index (and make its table); these wait for its opening: for tests.
    bool isOpened() const;
    bool tablesCreated() const { return isOpened(); }
    int userCount() const;

    // Replaces the file's rows by its name row and one row per keyword (the list as given). The caller knows
    // the file is there (it just wrote it, or its information): nothing is looked at on the calling thread, and
    // rows of a file gone since go with the folder's next sync or a search. False when the index is not usable
    // from this thread.
    bool addFile(const QFileInfo &file, const QStringList &keywords);
    bool addFileByPath(const QString &path, const QStringList &keywords);
    // As addFile; for a file the writer finds gone while another spelling of its name is there, the rows are
    // that one's and stay.
    bool updateKeywords(const QFileInfo &file, const QStringList &keywords);
    bool updateKeywords(const QString &path, const QStringList &keywords);
    // Drops the file's rows, unless they are shared with another spelling of its name that still exists.
    void removeFile(const QFileInfo &file);
    void removeFile(const QString &path);
    // Called after the rename on disk (nothing looked at here either): moves the file's rows to the new name. When another spelling of the
    // old name is still there, the rows it shares stay, and the new name gets rows of its own: its name and
    // newKeywords (the keywords of the renamed file's own information).
    void renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords = {});
    // Moves the rows of the folder and of everything below it; copies them while another spelling of the
    // folder is still there.
    void renameFolder(const QString &newPath, const QString &oldPath);
    // Drops the rows of the folder and of everything below it, unless another spelling of the folder is
    // still there: the user deleted it. A drive mounted there before is no longer awaited (MountPlaces).
    void removeFolder(const QDir &folder);
    void removeFolder(const QString &path);
    // Waits until the writer has done everything handed to it before (up to a minute); true when it has and
    // no write is held back by another program's lock. For tests and tools: the window never waits for it.
    bool waitForWrites();
    // Makes the folder's rows match its visible files: rows of missing files go, files without rows get their
    // name row, and the rows below its sub-folders that are gone go too; a folder that cannot be read is left as
    // it is. The rows change a few hundred at a time, each such step tried again while another program holds the
    // index, within a bound, and taken up again once the index is free. The future holds the paths of the missing
    // files whose rows went. What this object hands over while a sync runs stands: the sync leaves the rows of
    // those files (and a folder moved or removed meanwhile) alone.
    QFuture<QStringList> syncFolderInBackground(const QDir &folder);
    // Brings the rows of files another program added to or removed from a folder in step, after the work handed
    // over before, a few hundred files per transaction. A file added that is there gets its name row and the
    // keywords keywordsOf (called on the writer's thread) reads for it, in place of any rows it had. The rows of a
    // file (or folder) removed go once it is gone for certain, unless another spelling of its name is there by
    // then. What this object hands over while the batch runs stands, as with a sync. A step another program keeps
    // from the index is tried again within a bound; the files of a batch that gave up are taken up once the index
    // is free, or by the next batch.
    QFuture<void> followChangesInBackground(const QStringList &added, const QStringList &removed,
                                            std::function<QStringList(const QString &)> keywordsOf);
    // Runs on the writer's thread once a background sync has read the folder and its rows, before it changes
    // any: the window in which the index may be handed writes meanwhile. For tests.
    void setSyncReadHook(std::function<void()> hook) { m_syncReadHook = std::move(hook); }
    // Runs on the writer's thread each time a transaction of a background sync or batch is refused because
    // another program holds the index, before it is tried again. For tests.
    void setSyncBusyHook(std::function<void()> hook) { m_syncBusyHook = std::move(hook); }
    // How long a sync or batch handed over from now on waits out another program's lock before it gives up for
    // now (IndexSync::kBusyGiveUpMs). For tests.
    void setSyncGiveUpAfter(qint64 ms);

    // Splits a comma-separated search text into trimmed, distinct words with "_", "%", "[" and "]"
    // escaped by a backslash.
    QStringList parseKeywords(const QString &text) const;
    // The files one of whose rows (name or keyword) contains every word, once the writer has done the work
    // handed over before. Rows of files that are gone are removed on the way. A search handed over while an
    // earlier one still waits for its turn supersedes it (the earlier future is canceled).
    QFuture<Hits> searchKeywords(const QStringList &words);
    QFuture<Hits> searchKeyword(const QString &text);

private:
    explicit MediaLibraryDatabase(QObject *parent = nullptr);
    ~MediaLibraryDatabase() override;

    // As the application object goes: the writer's end, for a program that never ran its event loop to the
    // end (a test).
    static void stopWriter();
    // As the event loop ends: the writer stores what it was handed, within kQuitDeadlineMs.
    void finishAtQuit();
    bool usable() const;

    int m_userCount = 1;
    QThread *m_thread = nullptr;
    std::unique_ptr<IndexWriter> m_writer;
    std::function<void()> m_syncReadHook;
    std::function<void()> m_syncBusyHook;
};
