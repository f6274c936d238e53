#include "LatenessProbe.h"

#include <QFile>

#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The time the calling thread has spent waiting for a processor, from the scheduler's statistics (the second
// field, in nanoseconds); 0 where the kernel keeps none, so that a hold is then judged by the clock alone.
double threadQueuedMs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().split(' ');
    return fields.size() >= 2 ? fields.at(1).toDouble() / 1e6 : 0;
}

} // namespace

LatenessProbe::LatenessProbe(int tickMs)
    : m_tickMs(tickMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_lastMs = m_tick.nsecsElapsed() / 1e6 - m_tickMs;
        const double cpuMs = threadCpuMs();
        const double busyMs = cpuMs - m_tickCpuMs;
        const double queuedMs = threadQueuedMs();
        m_worstHeldMs = std::max(m_worstHeldMs, m_lastMs - (queuedMs - m_tickQueuedMs));
        m_tickQueuedMs = queuedMs;
        if (m_lastMs > m_worstMs)
            m_worstLateBusyMs = busyMs;
        m_worstMs = std::max(m_worstMs, m_lastMs);
        m_worstBusyMs = std::max(m_worstBusyMs, busyMs);
        m_tickCpuMs = cpuMs;
        m_tick.restart();
    });
    m_tick.start();
    m_tickCpuMs = threadCpuMs();
    m_tickQueuedMs = threadQueuedMs();
    m_timer.start(m_tickMs);
}
