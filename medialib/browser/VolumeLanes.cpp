#include "VolumeLanes.h"

#include "MountPlaces.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <system_error>
#include <thread>

struct VolumeLanes::Lane
{
    struct Task
    {
        QString path;
        Job job;
        quint64 ticket;
    };
    std::deque<Task> queue;
    // The lane's own thread, when it has one: it takes the queue's jobs until none is left. Set to true, the
    // flag tells it the lane has left it to the job it runs, and it ends after that job.
    std::shared_ptr<bool> thread;
    // The ticket of the job its thread runs now; 0 between jobs.
    quint64 running = 0;
    // Threads the lane has left to dropped jobs that have not ended yet.
    int left = 0;
};

struct VolumeLanes::Shared
{
    QMutex mutex;
    // Null once the object has gone: answers then reach no one.
    VolumeLanes *owner = nullptr;
    // Work added under an older ticket was dropped.
    quint64 ticket = 1;
    QHash<QString, Lane> lanes;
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
    const QString volume = MountPlaces::mountOf(path).point;
    QMutexLocker lock(&m_shared->mutex);
    Lane &lane = m_shared->lanes[volume];
    lane.queue.push_back({path, std::move(job), m_shared->ticket});
    if (lane.thread) {
        // Its thread runs work still wanted, or will take this in turn: it stays the lane's.
        const bool runsDropped = lane.running != 0 && lane.running != m_shared->ticket;
        if (!runsDropped || lane.left >= kMostLeft)
            return;
        *lane.thread = true;
        ++lane.left;
    }
    lane.thread = std::make_shared<bool>(false);
    lane.running = 0;
    try {
        std::thread(&VolumeLanes::run, m_shared, volume, lane.thread).detach();
        ++m_shared->threads;
    } catch (const std::system_error &) {
        // No thread to be had just now: the work waits for the next one added.
        lane.thread.reset();
    }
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

void VolumeLanes::run(const std::shared_ptr<Shared> &shared, const QString &volume, const std::shared_ptr<bool> &left)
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
        Lane &lane = shared->lanes[volume];
        if (*left) {
            --lane.left;
            break;
        }
        if (lane.queue.empty()) {
            lane.thread.reset();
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
        if (*left) {
            // The lane went on without this thread: its answer is no longer wanted either.
            --shared->lanes[volume].left;
            break;
        }
        shared->lanes[volume].running = 0;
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
