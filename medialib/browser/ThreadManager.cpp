#include "ThreadManager.h"

#include "DecodeBudget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSharedPointer>

namespace {

// How long the application's end waits for the workers still running: a thumbnail of the largest picture
// the image readers accept decodes within a few seconds on a slow machine, and an end that hangs on a
// worker that never returns is worse than one that does not wait for it.
constexpr int kEndWaitMs = 10000;

QSharedPointer<ThreadManager> &instance()
{
    static QSharedPointer<ThreadManager> manager;
    return manager;
}

} // namespace

ThreadManager *ThreadManager::getInstance()
{
    if (!instance()) {
        instance().reset(new ThreadManager);
        // Run as the application object goes, before the process's statics.
        qAddPostRoutine([] { instance()->finishWorkers(); });
    }
    return instance().data();
}

ThreadManager::~ThreadManager()
{
    stop();
    wait();
}

void ThreadManager::addThread(QThread *worker)
{
    QMutexLocker locker(&m_mutex);
    if (!worker || m_stopRequested || m_closing)
        return;
    m_pending.append(worker);
    if (m_loopActive) {
        m_wake.wakeAll();
        return;
    }
    // A loop that has just decided to end may not have left run() yet; it touches nothing shared any more,
    // so waiting for it here is short, and the worker is not left behind in a manager that has gone.
    wait();
    m_loopActive = true;
    start(QThread::InheritPriority);
}

void ThreadManager::removeThread(QThread *worker)
{
    QMutexLocker locker(&m_mutex);
    if (!worker)
        return;
    m_pending.removeOne(worker);
    if (m_running.removeOne(worker)) {
        m_withdrawn.append(worker);
        // Its picture is no longer wanted: a decode still waiting for its turn gives it up.
        worker->requestInterruption();
    }
    m_wake.wakeAll();
}

void ThreadManager::finishWorkers()
{
    QList<QThread *> running;
    {
        QMutexLocker locker(&m_mutex);
        m_closing = true;
        m_pending.clear();
        running = m_running + m_withdrawn;
    }
    // Workers waiting for their turn to decode give it up rather than start now.
    DecodeBudget::close();
    // Each ending worker takes itself off the lists under the mutex, so it is not held here; no worker is
    // deleted meanwhile, as the thread they are deleted on is this one.
    const QDeadlineTimer deadline(kEndWaitMs);
    for (QThread *worker : std::as_const(running))
        worker->wait(deadline);
    stop();
    wait(deadline);
}

void ThreadManager::stop()
{
    QMutexLocker locker(&m_mutex);
    m_stopRequested = m_loopActive;
    m_wake.wakeAll();
}

void ThreadManager::onWorkerFinished(QThread *worker)
{
    QMutexLocker locker(&m_mutex);
    m_running.removeOne(worker);
    m_withdrawn.removeOne(worker);
    // The next worker is started right here, on the ending worker's thread (whose priority it inherits like
    // the manager's own): waking the manager's thread for it doubles the thread switches per thumbnail.
    if (!m_stopRequested && !m_closing)
        startPending();
    m_wake.wakeAll();
}

void ThreadManager::startPending()
{
    while (m_running.size() < kMaxRunning && !m_pending.isEmpty()) {
        QThread *worker = m_pending.takeFirst();
        if (!worker)
            continue;
        // finished() is emitted on the worker's thread while it still reports itself running, so the worker
        // leaves the running list from there rather than by being asked isRunning() later.
        connect(
            worker, &QThread::finished, this, [this, worker] { onWorkerFinished(worker); },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        m_running.append(worker);
        worker->start(QThread::InheritPriority);
    }
}

void ThreadManager::run()
{
    QMutexLocker locker(&m_mutex);
    while ((!m_running.isEmpty() || !m_pending.isEmpty()) && !m_stopRequested) {
        startPending();
        m_wake.wait(&m_mutex);
    }
    m_pending.clear();
    // A worker still listed has not reached its end (which takes it off under the mutex): it runs on unwatched.
    for (QThread *worker : std::as_const(m_running)) {
        if (worker->isRunning())
            worker->exit(0);
    }
    m_withdrawn += m_running;
    m_running.clear();
    m_stopRequested = false;
    m_loopActive = false;
}
