#include "LatenessProbe.h"

#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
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
        if (m_lastMs > m_worstMs)
            m_worstLateBusyMs = busyMs;
        m_worstMs = std::max(m_worstMs, m_lastMs);
        m_worstBusyMs = std::max(m_worstBusyMs, busyMs);
        m_tickCpuMs = cpuMs;
        m_tick.restart();
    });
    m_tick.start();
    m_tickCpuMs = threadCpuMs();
    m_timer.start(m_tickMs);
}
