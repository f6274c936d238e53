#include "IndexWriter.h"

#include "MediaLog.h"
#include "MountLook.h"
#include "PathCaseResolver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>

namespace {

// How many of the writes an exit gives up the log names one by one; the rest are counted.
constexpr qsizetype kWritesNamedInLog = 20;

// The pause after the one before it: the first, then twice as long up to the longest.
int nextPause(int pauseMs)
{
    return pauseMs == 0 ? IndexSync::kBusyFirstPauseMs : qMin(2 * pauseMs, IndexSync::kBusyLongestPauseMs);
}

} // namespace

struct IndexWriter::Barrier::State
{
    QSemaphore done;
    std::atomic<bool> nothingHeldBack{false};
};

IndexWriter::IndexWriter(const QString &path, StoredKeywords storedKeywords)
    : m_path(path)
    , m_storedKeywords(std::move(storedKeywords))
{
    m_openedPromise.start();
    m_opened = m_openedPromise.future();
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("keyword index"));
    m_thread->start();
}

IndexWriter::~IndexWriter()
{
    stop(kStopDeadlineMs);
}

bool IndexWriter::post(Job job)
{
    QMutexLocker lock(&m_mutex);
    // Nothing takes it any more: its future ends at once, canceled.
    if (m_stopping)
        return false;
    m_queue.push_back(std::move(job));
    m_wake.wakeAll();
    return true;
}

void IndexWriter::write(IndexWrite write)
{
    post(std::move(write));
}

QFuture<QStringList> IndexWriter::syncFolder(const QString &folder, std::function<void()> afterReading,
                                             std::function<void()> onBusy)
{
    SyncJob job{folder, std::move(afterReading), std::move(onBusy), {}};
    job.missing.start();
    QFuture<QStringList> missing = job.missing.future();
    post(std::move(job));
    return missing;
}

QFuture<void> IndexWriter::followChanges(const QStringList &added, const QStringList &removed,
                                         std::function<QStringList(const QString &)> keywordsOf,
                                         std::function<void()> onBusy)
{
    BatchJob job{added, removed, std::move(keywordsOf), std::move(onBusy), {}};
    job.done.start();
    QFuture<void> done = job.done.future();
    post(std::move(job));
    return done;
}

QFuture<IndexWriter::Hits> IndexWriter::search(const QStringList &patterns)
{
    SearchJob job{patterns, {}};
    job.hits.start();
    QFuture<Hits> hits = job.hits.future();
    post(std::move(job));
    return hits;
}

bool IndexWriter::waitFor(const std::shared_ptr<Barrier::State> &state, int deadlineMs)
{
    return state->done.tryAcquire(1, deadlineMs) && state->nothingHeldBack;
}

bool IndexWriter::waitForJobs(int deadlineMs)
{
    auto state = std::make_shared<Barrier::State>();
    return post(Barrier{state, false}) && waitFor(state, deadlineMs);
}

bool IndexWriter::finish(int deadlineMs)
{
    auto state = std::make_shared<Barrier::State>();
    {
        QMutexLocker lock(&m_mutex);
        m_ending = true;
        m_wake.wakeAll();
    }
    const bool done = post(Barrier{state, true}) && state->done.tryAcquire(1, deadlineMs);
    m_ending = false;
    return done;
}

bool IndexWriter::stop(int deadlineMs)
{
    if (!m_thread)
        return !m_abandoned;
    {
        QMutexLocker lock(&m_mutex);
        m_ending = true;
        m_stopping = true;
        m_wake.wakeAll();
    }
    if (m_thread->wait(QDeadlineTimer(deadlineMs))) {
        delete m_thread;
    } else {
        mediaLog(LogSystem::LOG_ERROR,
                 "MediaLibraryDatabase - the index's writer did not end within %d ms (a folder that does not answer?); "
                 "what it had not stored by then is lost",
                 deadlineMs);
        m_abandoned = true;
    }
    m_thread = nullptr;
    return !m_abandoned;
}

void IndexWriter::run()
{
    open(m_path);
    while (true) {
        std::optional<Job> job = take();
        if (job) {
            handle(*job);
            continue;
        }
        QMutexLocker lock(&m_mutex);
        if (m_stopping && m_queue.empty())
            break;
        lock.unlock();
        retry();
    }
    // The last try of what is still held back, for a program that ends without its event loop's end.
    if (!m_pending.isEmpty() || !backlogEmpty()) {
        m_rows.setBusyWait(kExitWaitMs);
        applyWrites(true);
        if (!m_endLogged)
            logGivenUp();
    }
    m_rows.close();
}

void IndexWriter::open(const QString &path)
{
    const bool opened = m_rows.open(path);
    if (opened && m_rows.rebuildNeeded()) {
        // Once, after a damage: one transaction, so the rebuild costs one commit however many files there are.
        const QList<std::pair<QString, QStringList>> stored = m_storedKeywords();
        QSqlQuery insert(m_rows.database());
        bool ok = m_rows.begin("rebuild") && m_rows.prepareInsert(insert);
        for (const auto &[file, keywords] : stored)
            ok = ok && m_rows.insertFileRows(insert, QFileInfo(file), keywords);
        insert.finish();
        if (m_rows.finish(ok, "rebuild"))
            mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase - the new index holds the keywords of %lld files",
                     qlonglong(stored.size()));
    }
    m_openedPromise.addResult(opened);
    m_openedPromise.finish();
}

std::optional<IndexWriter::Job> IndexWriter::take()
{
    QMutexLocker lock(&m_mutex);
    while (m_queue.empty()) {
        if (m_stopping)
            return std::nullopt;
        const std::optional<QDeadlineTimer> due = nextRetry();
        if (!due) {
            m_wake.wait(&m_mutex);
            continue;
        }
        if (due->hasExpired())
            return std::nullopt;
        m_wake.wait(&m_mutex, *due);
    }
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    if (auto *write = std::get_if<IndexWrite>(&job)) {
        // The writes right behind it go into the same transaction.
        m_pending.append(std::move(*write));
        while (!m_queue.empty() && std::holds_alternative<IndexWrite>(m_queue.front())) {
            m_pending.append(std::move(std::get<IndexWrite>(m_queue.front())));
            m_queue.pop_front();
        }
    }
    return job;
}

void IndexWriter::handle(Job &job)
{
    if (std::holds_alternative<IndexWrite>(job)) {
        // take() has moved it, and the writes behind it, to the pending ones.
        applyWrites();
    } else if (auto *sync = std::get_if<SyncJob>(&job)) {
        handleSync(*sync);
    } else if (auto *batch = std::get_if<BatchJob>(&job)) {
        handleBatch(*batch);
    } else if (auto *search = std::get_if<SearchJob>(&job)) {
        QMutexLocker lock(&m_mutex);
        const bool superseded = std::any_of(m_queue.cbegin(), m_queue.cend(), [](const Job &queued) {
            return std::holds_alternative<SearchJob>(queued);
        });
        lock.unlock();
        handleSearch(*search, superseded);
    } else {
        handleBarrier(std::get<Barrier>(job));
    }
}

void IndexWriter::handleSync(SyncJob &job)
{
    applyWrites();
    QStringList missing;
    if (m_rows.isOpen()) {
        beginJob();
        IndexSync::Steps steps = stepsOf(job.afterReading, job.onBusy, false);
        const IndexSync::SyncResult result = IndexSync::syncFolder(job.folder, steps);
        endJob();
        missing = result.missing;
        if ((result.givenUp || result.unanswered) && !m_syncBacklog.contains(job.folder)) {
            m_syncBacklog.append(job.folder);
            scheduleBacklog();
        }
    }
    job.missing.addResult(missing);
    job.missing.finish();
}

void IndexWriter::handleBatch(BatchJob &job)
{
    applyWrites();
    if (m_rows.isOpen()) {
        // The files of batches given up before go first: the disk has them as it has them now.
        QStringList added = m_unfinished.added + job.added;
        QStringList removed = m_unfinished.removed + job.removed;
        added.removeDuplicates();
        removed.removeDuplicates();
        m_keywordsOf = job.keywordsOf;
        beginJob();
        IndexSync::Steps steps = stepsOf({}, job.onBusy, false);
        m_unfinished = IndexSync::followChanges(added, removed, job.keywordsOf, steps);
        endJob();
        if (!m_unfinished.isEmpty())
            scheduleBacklog();
    }
    job.done.finish();
}

void IndexWriter::handleSearch(SearchJob &job, bool superseded)
{
    if (superseded) {
        job.hits.future().cancel();
        job.hits.finish();
        return;
    }
    // Every write handed over before it first, so that it sees the index as the window left it: writes held back
    // get a try at once rather than after their pause; those another program's lock still keeps out leave the
    // index as it is, and their files' rows alone.
    applyWrites(true);
    Hits hits{{}, true};
    if (m_rows.isOpen()) {
        const IndexSync::Written held = heldBack();
        const auto movedTo = [this](const IndexRows::File &file) {
            // Renames held back one after another take the file on from name to name.
            std::optional<IndexRows::File> moved;
            for (const IndexWrite &write : std::as_const(m_pending)) {
                if (std::optional<IndexRows::File> next = write.movedTo(moved.value_or(file)))
                    moved = std::move(next);
            }
            return moved;
        };
        hits = m_search.run(
            m_rows, job.patterns, [&held](const IndexRows::File &file) { return held.touches(file); }, movedTo);
    }
    job.hits.addResult(hits);
    job.hits.finish();
}

void IndexWriter::handleBarrier(const Barrier &barrier)
{
    applyWrites();
    if (barrier.last) {
        if (!m_pending.isEmpty()) {
            m_rows.setBusyWait(kExitWaitMs);
            applyWrites(true);
            m_rows.setBusyWait(IndexRows::kBusyWaitMs);
        }
        logGivenUp();
        m_endLogged = true;
    }
    barrier.state->nothingHeldBack = m_pending.isEmpty();
    barrier.state->done.release();
}

bool IndexWriter::applyWrites(bool force)
{
    if (m_pending.isEmpty()) {
        m_pauseMs = 0;
        return true;
    }
    if (m_pauseMs > 0 && !force && !m_retryAt.hasExpired())
        return false;
    if (!m_rows.isOpen()) {
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - the index is not open, not stored: %s and %lld more",
                 qUtf8Printable(m_pending.constFirst().describe()), qlonglong(m_pending.size() - 1));
        m_pending.clear();
        return true;
    }
    // The looks list folders: made before the transaction, so that another program's writer is not kept waiting
    // for them.
    lookAtDisk();
    m_rows.clearFailure();
    bool ok = m_rows.begin("write");
    // A run of removals of files in one folder (a folder's Delete removes thousands) goes as one statement.
    QString runFolder;
    QList<IndexRows::File> run;
    const auto dropRun = [&] {
        if (ok && !run.isEmpty())
            ok = m_rows.deleteFilesIn(runFolder, run, "removeFile");
        run.clear();
    };
    for (const IndexWrite &write : std::as_const(m_pending)) {
        if (!ok)
            break;
        if (write.kind() == IndexWrite::RemoveFile) {
            if (!write.dropsRows())
                continue;
            if (write.file().dirPath != runFolder) {
                dropRun();
                runFolder = write.file().dirPath;
            }
            run.append(write.file());
            continue;
        }
        dropRun();
        ok = ok && write.apply(m_rows) != IndexWrite::Failed;
    }
    dropRun();
    if (m_rows.finish(ok, "write")) {
        for (const IndexWrite &write : std::as_const(m_pending)) {
            if (m_inJob)
                m_written.add(write.files(), write.folders());
        }
        m_pending.clear();
        if (m_pauseMs > 0)
            mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase - the writes another program held back are stored");
        m_pauseMs = 0;
        return true;
    }
    if (m_rows.lastFailureBusy()) {
        holdBack();
        return false;
    }
    return applyOneByOne();
}

void IndexWriter::lookAtDisk()
{
    // On the threads of each write's mount, one resolver for the writes of a mount: a share that does not answer
    // leaves its writes unsure, and the others are looked at all the same.
    QHash<QString, QList<qsizetype>> byMount;
    QStringList mounts;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const QString mount = MountPlaces::mountOf(m_pending.at(i).lookPath()).point;
        if (!byMount.contains(mount))
            mounts.append(mount);
        byMount[mount].append(i);
    }
    for (const QString &mount : std::as_const(mounts)) {
        const QList<qsizetype> &indexes = byMount[mount];
        QList<IndexWrite> writes;
        for (const qsizetype i : indexes)
            writes.append(m_pending.at(i));
        QElapsedTimer looking;
        looking.start();
        const std::optional<QList<IndexWrite>> looked = MountLook::run(
            mount,
            [writes]() mutable {
                PathCaseResolver resolver;
                for (IndexWrite &write : writes)
                    write.look(resolver);
                return writes;
            },
            [this, &looking] { return m_ending.load() && looking.hasExpired(kEndLookMs); });
        for (qsizetype n = 0; n < indexes.size(); ++n) {
            if (looked)
                m_pending[indexes.at(n)] = looked->at(n);
            else
                m_pending[indexes.at(n)].lookUnanswered();
        }
    }
}

bool IndexWriter::applyOneByOne()
{
    // A failure a retry cannot mend: each write alone, so that one bad write keeps none of the others out.
    while (!m_pending.isEmpty()) {
        const IndexWrite &write = m_pending.constFirst();
        m_rows.clearFailure();
        const bool ok = m_rows.begin("write") && write.apply(m_rows) != IndexWrite::Failed;
        if (!m_rows.finish(ok, "write")) {
            if (m_rows.lastFailureBusy()) {
                holdBack();
                return false;
            }
            mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - not stored: %s", qUtf8Printable(write.describe()));
        } else if (m_inJob) {
            m_written.add(write.files(), write.folders());
        }
        m_pending.removeFirst();
    }
    m_pauseMs = 0;
    return true;
}

void IndexWriter::holdBack()
{
    if (m_pauseMs == 0)
        mediaLog(LogSystem::LOG_NOTICE,
                 "MediaLibraryDatabase - another program holds the index; %lld writes wait (the first: %s) and are "
                 "tried again",
                 qlonglong(m_pending.size()), qUtf8Printable(m_pending.constFirst().describe()));
    m_pauseMs = nextPause(m_pauseMs);
    m_retryAt = QDeadlineTimer(m_pauseMs);
}

void IndexWriter::serveWindow(bool searchesToo)
{
    // Only what was handed over before the next sync or batch, in its order: a search typed after a folder was
    // entered sees that folder's rows.
    std::deque<Job> quick;
    bool laterSearch = false;
    {
        QMutexLocker lock(&m_mutex);
        while (!m_queue.empty() && isQuick(m_queue.front(), searchesToo)) {
            quick.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        laterSearch = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                  [](const Job &job) { return std::holds_alternative<SearchJob>(job); });
    }
    qsizetype searches = std::count_if(quick.cbegin(), quick.cend(),
                                       [](const Job &job) { return std::holds_alternative<SearchJob>(job); });
    for (Job &job : quick) {
        if (auto *write = std::get_if<IndexWrite>(&job))
            m_pending.append(std::move(*write));
        else
            handleSearch(std::get<SearchJob>(job), --searches > 0 || laterSearch);
    }
    applyWrites();
}

bool IndexWriter::isQuick(const Job &job, bool searchesToo)
{
    return std::holds_alternative<IndexWrite>(job) || (searchesToo && std::holds_alternative<SearchJob>(job));
}

bool IndexWriter::pauseServing(int ms)
{
    const QDeadlineTimer until(ms);
    while (true) {
        // The job waits out another program's lock: a search then reads the index as it is rather than wait
        // as long.
        serveWindow(true);
        QMutexLocker lock(&m_mutex);
        if (m_ending)
            return false;
        if (until.hasExpired())
            return true;
        if (m_queue.empty() || !isQuick(m_queue.front(), true))
            m_wake.wait(&m_mutex, until);
    }
}

IndexSync::Steps IndexWriter::stepsOf(std::function<void()> afterReading, std::function<void()> onBusy, bool takingUp)
{
    return {m_rows,
            m_written,
            [this] { serveWindow(false); },
            [this](int ms) { return pauseServing(ms); },
            [this] { return m_ending.load(); },
            std::move(afterReading),
            std::move(onBusy),
            takingUp,
            m_giveUpMs.load()};
}

IndexSync::Written IndexWriter::heldBack() const
{
    IndexSync::Written held;
    for (const IndexWrite &write : m_pending)
        held.add(write.files(), write.folders());
    return held;
}

void IndexWriter::beginJob()
{
    // Its reading of the disk may already see what the held-back writes changed, before their rows do.
    m_written = heldBack();
    m_inJob = true;
}

void IndexWriter::endJob()
{
    m_inJob = false;
    m_written = {};
}

std::optional<QDeadlineTimer> IndexWriter::nextRetry() const
{
    if (m_pauseMs > 0 && (m_backlogPauseMs == 0 || m_retryAt < m_backlogRetryAt))
        return m_retryAt;
    if (m_backlogPauseMs > 0)
        return m_backlogRetryAt;
    return std::nullopt;
}

void IndexWriter::retry()
{
    if (m_pauseMs > 0 && m_retryAt.hasExpired())
        applyWrites();
    if (m_backlogPauseMs > 0 && m_backlogRetryAt.hasExpired()) {
        // Behind the held-back writes, which the same lock keeps out.
        if (m_pending.isEmpty())
            takeUpBacklog();
        else
            m_backlogRetryAt = QDeadlineTimer(m_backlogPauseMs);
    }
}

void IndexWriter::takeUpBacklog()
{
    const QStringList folders = std::exchange(m_syncBacklog, {});
    for (const QString &folder : folders) {
        beginJob();
        IndexSync::Steps steps = stepsOf({}, {}, true);
        const IndexSync::SyncResult result = IndexSync::syncFolder(folder, steps);
        if (result.givenUp || result.unanswered)
            m_syncBacklog.append(folder);
        endJob();
    }
    if (!m_unfinished.isEmpty()) {
        const IndexSync::Unfinished files = std::exchange(m_unfinished, {});
        beginJob();
        IndexSync::Steps steps = stepsOf({}, {}, true);
        m_unfinished = IndexSync::followChanges(files.added, files.removed, m_keywordsOf, steps);
        endJob();
    }
    if (!backlogEmpty()) {
        m_backlogPauseMs = nextPause(m_backlogPauseMs);
        m_backlogRetryAt = QDeadlineTimer(m_backlogPauseMs);
        return;
    }
    m_backlogPauseMs = 0;
    mediaLog(LogSystem::LOG_NOTICE,
             "MediaLibraryDatabase - what another program's lock or a folder that did not answer held up is taken up");
}

void IndexWriter::scheduleBacklog()
{
    // Given up after a long wait: the lock is unlikely to go within the first short pauses.
    if (m_backlogPauseMs == 0) {
        m_backlogPauseMs = IndexSync::kBusyLongestPauseMs;
        m_backlogRetryAt = QDeadlineTimer(m_backlogPauseMs);
    }
}

void IndexWriter::logGivenUp()
{
    for (qsizetype i = 0; i < m_pending.size() && i < kWritesNamedInLog; ++i)
        mediaLog(LogSystem::LOG_ERROR,
                 "MediaLibraryDatabase - another program held the index at the end, not stored: %s",
                 qUtf8Printable(m_pending.at(i).describe()));
    if (m_pending.size() > kWritesNamedInLog)
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - and %lld more writes not stored",
                 qlonglong(m_pending.size() - kWritesNamedInLog));
    if (!backlogEmpty())
        mediaLog(LogSystem::LOG_NOTICE,
                 "MediaLibraryDatabase - another program held the index at the end: the rows of %lld files it changed "
                 "and of %lld folders wait for the next visit of their folders",
                 qlonglong(m_unfinished.added.size() + m_unfinished.removed.size()), qlonglong(m_syncBacklog.size()));
}
