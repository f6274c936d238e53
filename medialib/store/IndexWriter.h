#pragma once

#include "IndexRows.h"
#include "IndexSync.h"
#include "IndexWrite.h"
#include "KeywordSearch.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QSemaphore;
class QThread;

// The one owner of every write to the keyword index: a thread of its own with its own connection, taking the
// jobs handed to it in the order they came. The window's writes (a capture indexed, keywords saved, files and
// folders removed or renamed) are applied many to one transaction, a run of removals in one folder as one
// statement; a folder's sync and a batch of another program's changes follow in their turn, a few hundred rows
// per transaction, and between their transactions the window's writes that came meanwhile, right behind the job,
// are served; a search is answered after every job handed over before it, so it never sees the index before the
// window's own rename, nor before a folder entered. Whoever hands work over waits for none of it: each job
// answers through a future.
//
// Another program holding the index (a backup, a desktop search, a sqlite3 shell) never stops the thread: the
// window's writes it refuses are held back, in order, and tried again after pauses (100 ms doubling to 2 s)
// until they land; later writes wait behind them, and syncs and batches leave their files alone meanwhile, while
// a search finds a file a held-back rename moved under its new name. A sync or batch waits out such a lock within
// its bound (IndexSync::kBusyGiveUpMs), serving the window's writes and searches while it pauses, then gives up
// for now; what it could not do is taken up on the same pauses once the index is free.
//
// Nor does a share that stalls: the thread looks at the disk only through MountLook, on the threads of the mount,
// and what does not answer in time is unsure. A write whose look is unsure leaves the rows another spelling may
// share alone; a folder's sync, or the files of a batch, are taken up on the same pauses as those a lock held up,
// while the thread goes on with other folders and the window's writes, and ends when the program does.
class IndexWriter
{
public:
    using Hits = KeywordSearch::Hits;
    using StoredKeywords = std::function<QList<std::pair<QString, QStringList>>()>;

    // At the end, what is still held back gets one last try with a longer wait: a backup or a shell holding the
    // index briefly is waited out, a lock kept for good does not hold the program's exit for long.
    static constexpr int kExitWaitMs = 2000;
    // How long, once the program ends, the writer still waits for a disk to answer its look at the files it
    // writes for: a disk that answers does so well within that on a loaded machine, where the look's usual
    // checks for the end (every 50 ms) gave it up and lost what it was handed. A mount known to stall is not
    // looked at, and one that stalls now holds the end that long, within the end's bound.
    static constexpr int kEndLookMs = 1000;
    // What the destructor gives a thread its owner did not stop first: that last try and a transaction or a
    // folder's listing under way.
    static constexpr int kStopDeadlineMs = 5000;

    // Starts the thread, which opens the index at path first; a damaged file is set aside and the new index
    // filled from storedKeywords (called on the thread).
    IndexWriter(const QString &path, StoredKeywords storedKeywords);
    // Stops the thread (see stop()); not to be destroyed once stop() has left its thread at work.
    ~IndexWriter();

    // Whether the index could be opened (once the thread has tried).
    QFuture<bool> opened() const { return m_opened; }

    // Any thread; each call only hands the job over.
    void write(IndexWrite write);
    QFuture<QStringList> syncFolder(const QString &folder, std::function<void()> afterReading,
                                    std::function<void()> onBusy);
    QFuture<void> followChanges(const QStringList &added, const QStringList &removed,
                                std::function<QStringList(const QString &)> keywordsOf, std::function<void()> onBusy);
    // A search handed over while an earlier one still waits for its turn supersedes it: the earlier one's future
    // is canceled.
    QFuture<Hits> search(const QStringList &patterns);

    // For tests: how long a sync or batch waits out another program's lock before it gives up for now.
    void setGiveUpAfter(qint64 ms) { m_giveUpMs = ms; }
    // Waits up to deadlineMs until every job handed over before is done. True when it was, and no write is held
    // back by another program's lock.
    bool waitForJobs(int deadlineMs);
    // The end of the program's event loop: waits for other programs' locks end at once, the writes handed over
    // are applied, those still held back tried once more with kExitWaitMs; the log names what is given up. Waits
    // up to deadlineMs for it; true when it was done by then.
    bool finish(int deadlineMs);
    // As finish, then the thread ends and the connection closes. A thread still at work after deadlineMs (a
    // listing of a folder that hangs) is left to the process's end, and the log says so: false then, and the
    // object must be left too.
    bool stop(int deadlineMs);

private:
    struct SyncJob
    {
        QString folder;
        std::function<void()> afterReading;
        std::function<void()> onBusy;
        QPromise<QStringList> missing;
    };
    struct BatchJob
    {
        QStringList added;
        QStringList removed;
        std::function<QStringList(const QString &)> keywordsOf;
        std::function<void()> onBusy;
        QPromise<void> done;
    };
    struct SearchJob
    {
        QStringList patterns;
        QPromise<Hits> hits;
    };
    // Done once every job before it is; the last one of all (the exit's) also tries what is held back with a
    // longer wait and logs what stays.
    struct Barrier
    {
        struct State;
        std::shared_ptr<State> state;
        bool last = false;
    };
    using Job = std::variant<IndexWrite, SyncJob, BatchJob, SearchJob, Barrier>;

    // False when the thread has stopped taking jobs.
    bool post(Job job);
    bool waitFor(const std::shared_ptr<Barrier::State> &state, int deadlineMs);

    // The thread's own.
    void run();
    void open(const QString &path);
    // The next job; none when a pause of what is held back has ended, or the thread is to stop.
    std::optional<Job> take();
    void handle(Job &job);
    void handleSync(SyncJob &job);
    void handleBatch(BatchJob &job);
    // A search with a later one queued behind it is superseded: its future is canceled.
    void handleSearch(SearchJob &job, bool superseded);
    void handleBarrier(const Barrier &barrier);
    // Applies the writes taken (and those held back before them) in one transaction; true when none is left.
    // Writes held back wait for their pause unless force.
    bool applyWrites(bool force = false);
    // The looks of the writes taken (IndexWrite::look), each on the threads of its mount within MountLook's
    // deadline.
    void lookAtDisk();
    bool applyOneByOne();
    void holdBack();
    // Between a sync's or batch's transactions: the window's writes at the head of the queue, taken out in their
    // order up to the first other job; while one waits out a lock (searchesToo), its searches there as well. A
    // search otherwise waits for the jobs handed over before it.
    void serveWindow(bool searchesToo);
    static bool isQuick(const Job &job, bool searchesToo);
    bool pauseServing(int ms);
    IndexSync::Steps stepsOf(std::function<void()> afterReading, std::function<void()> onBusy, bool takingUp);
    // What the held-back writes will change.
    IndexSync::Written heldBack() const;
    void beginJob();
    void endJob();
    // The sooner of the pauses under way, if any.
    std::optional<QDeadlineTimer> nextRetry() const;
    // Once a pause has ended: held-back writes first, then the syncs and batch files given up.
    void retry();
    void takeUpBacklog();
    void scheduleBacklog();
    bool backlogEmpty() const { return m_syncBacklog.isEmpty() && m_unfinished.isEmpty(); }
    void logGivenUp();

    const QString m_path;
    const StoredKeywords m_storedKeywords;
    QFuture<bool> m_opened;
    QPromise<bool> m_openedPromise;

    // Shared with the callers: the queue, and whether the thread is to stop or the program ends.
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_ending{false};
    std::atomic<qint64> m_giveUpMs{IndexSync::kBusyGiveUpMs};
    // Made and ended by the object; left to the process's end when it stays at work past stop()'s deadline.
    QThread *m_thread = nullptr;
    bool m_abandoned = false;

    // The thread's own.
    IndexRows m_rows;
    KeywordSearch m_search;
    // The window's writes taken and not yet applied: those another program's lock refused, and the ones after.
    QList<IndexWrite> m_pending;
    // The pause before the next try of the held-back writes (0: none held back), and when it ends.
    int m_pauseMs = 0;
    QDeadlineTimer m_retryAt;
    // While a sync or batch runs: what the window wrote since it began.
    bool m_inJob = false;
    IndexSync::Written m_written;
    // The end's writes not stored are in the log already (the event loop's end came before the thread's).
    bool m_endLogged = false;
    // Syncs and files of batches given up to another program's lock, taken up once the index is free, with
    // the keywords' reader of the last batch; and the pause before their next try (0: none given up).
    QStringList m_syncBacklog;
    IndexSync::Unfinished m_unfinished;
    std::function<QStringList(const QString &)> m_keywordsOf;
    int m_backlogPauseMs = 0;
    QDeadlineTimer m_backlogRetryAt;
};
