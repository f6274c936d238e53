#include "LatenessProbe.h"

#include <algorithm>

LatenessProbe::LatenessProbe(int tickMs)
    : m_tickMs(tickMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_lastMs = m_tick.nsecsElapsed() / 1e6 - m_tickMs;
        m_worstMs = std::max(m_worstMs, m_lastMs);
        m_tick.restart();
    });
    m_tick.start();
    m_timer.start(m_tickMs);
}
