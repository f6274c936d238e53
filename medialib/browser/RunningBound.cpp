/*
 * Limits how many jobs run at once: take() waits under the mutex while m_most turns younger than
 * m_stuckMs are held. Each turn records its start in the timer's reference milliseconds. A Turn's
 * destructor removes that start and wakes the waiters.
 */
#include "RunningBound.h"

#include <QMutexLocker>

RunningBound::Turn::Turn(RunningBound *bound, QElapsedTimer since)
    : m_bound(bound)
    , m_since(since)
{
}

RunningBound::Turn::~Turn()
{
    QMutexLocker lock(&m_bound->m_mutex);
    // Two turns taken in the same millisecond leave equal entries, so removing either one is
    // enough.
    m_bound->m_taken.removeOne(m_since.msecsSinceReference());
    m_bound->m_turnFree.wakeAll();
}

RunningBound::RunningBound(int most, int stuckMs)
    : m_most(most)
    , m_stuckMs(stuckMs)
{
}

int RunningBound::runningNow() const
{
    QElapsedTimer now;
    now.start();
    int running = 0;
    for (const qint64 taken : m_taken) {
        if (now.msecsSinceReference() - taken < m_stuckMs)
            ++running;
    }
    return running;
}

RunningBound::Turn RunningBound::take()
{
    QMutexLocker lock(&m_mutex);
    // A turn held past the stuck time frees its place without a wake-up: the waiters look again that often.
    while (runningNow() >= m_most)
        m_turnFree.wait(&m_mutex, QDeadlineTimer(m_stuckMs / 4));
    QElapsedTimer since;
    since.start();
    m_taken.append(since.msecsSinceReference());
    return Turn(this, since);
}
