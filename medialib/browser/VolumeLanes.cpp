#include "VolumeLanes.h"

#include "PathWorkers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <deque>

struct VolumeLanes::Lane
{
    struct Task
    {
        QString path;
        Job job;
        quint64 ticket;
    };
    std::deque<Task> queue;
    // The lane's own worker, when it has one (waiting for a thread of its mount, or on one): it takes the
    // queue's jobs until none is left. Set to true, the flag tells it the lane has left it to the job it runs,
    // and it ends after that job.
    std::shared_ptr<bool> worker;
    // The ticket of the job its worker runs now; 0 between jobs.
    quint64 running = 0;
};

struct VolumeLanes::Shared
{
    QMutex mutex;
    // Null once the object has gone: answers then reach no one.
    VolumeLanes *owner = nullptr;
    // Work added under an older ticket was dropped.
    quint64 ticket = 1;
    // By the threads of the mount the lane's files lie on.
    QHash<QThreadPool *, Lane> lanes;
    int threads = 0;
};

VolumeLanes::VolumeLanes(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    qRegisterMetaType<VolumeLanes::Answers>();
}

VolumeLanes::~VolumeLanes()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->owner = nullptr;
    ++m_shared->ticket;
    for (Lane &lane : m_shared->lanes)
        lane.queue.clear();
}

void VolumeLanes::add(const QString &path, Job job)
{
    QThreadPool *const mount = PathWorkers::poolFor(path);
    QMutexLocker lock(&m_shared->mutex);
    Lane &lane = m_shared->lanes[mount];
    lane.queue.push_back({path, std::move(job), m_shared->ticket});
    if (lane.worker) {
        // Its worker runs work still wanted, or will take this in turn: it stays the lane's.
        if (lane.running == 0 || lane.running == m_shared->ticket)
            return;
        *lane.worker = true;
    }
    lane.worker = std::make_shared<bool>(false);
    lane.running = 0;
    ++m_shared->threads;
    mount->start([shared = m_shared, mount, left = lane.worker] { run(shared, mount, left); });
}

void VolumeLanes::dropAll()
{
    QMutexLocker lock(&m_shared->mutex);
    ++m_shared->ticket;
    for (Lane &lane : m_shared->lanes)
        lane.queue.clear();
}

int VolumeLanes::threads() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->threads;
}

void VolumeLanes::run(const std::shared_ptr<Shared> &shared, QThreadPool *mount, const std::shared_ptr<bool> &left)
{
    Answers answers;
    quint64 answersTicket = 0;
    QElapsedTimer sinceHanded;
    sinceHanded.start();
    // Hands the answers gathered over to the GUI thread, under the mutex, so that the object cannot go meanwhile.
    const auto hand = [&] {
        if (!answers.isEmpty() && shared->owner && answersTicket == shared->ticket) {
            // Queued to the object itself: an object gone meanwhile takes its queued calls with it.
            VolumeLanes *owner = shared->owner;
            QMetaObject::invokeMethod(
                owner, [owner, answers, answersTicket] { owner->deliver(answers, answersTicket); },
                Qt::QueuedConnection);
        }
        answers.clear();
        sinceHanded.restart();
    };
    QMutexLocker lock(&shared->mutex);
    for (;;) {
        if (*left)
            break;
        Lane &lane = shared->lanes[mount];
        if (lane.queue.empty()) {
            lane.worker.reset();
            lane.running = 0;
            break;
        }
        Lane::Task task = std::move(lane.queue.front());
        lane.queue.pop_front();
        if (task.ticket != shared->ticket)
            continue;
        if (task.ticket != answersTicket)
            hand();
        answersTicket = task.ticket;
        lane.running = task.ticket;
        lock.unlock();
        const QVariant result = task.job();
        lock.relock();
        // The lane went on without this worker: its answer is no longer wanted either.
        if (*left)
            break;
        shared->lanes[mount].running = 0;
        answers.append({task.path, result});
        if (sinceHanded.elapsed() >= kAnswerBatchMs)
            hand();
    }
    hand();
    --shared->threads;
}

void VolumeLanes::deliver(const Answers &answers, quint64 ticket)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        if (ticket != m_shared->ticket)
            return;
    }
    Q_EMIT answered(answers);
}
