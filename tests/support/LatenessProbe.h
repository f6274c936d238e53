#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Ticks a precise timer while the event loop runs and keeps how late its ticks came: the worst lateness is
// the longest the loop was held, less one tick.
class LatenessProbe
{
public:
    explicit LatenessProbe(int tickMs);

    double worstMs() const { return m_worstMs; }
    double lastLateMs() const { return m_lastMs; }

private:
    const int m_tickMs;
    QTimer m_timer;
    QElapsedTimer m_tick;
    double m_worstMs = 0;
    double m_lastMs = 0;
};
