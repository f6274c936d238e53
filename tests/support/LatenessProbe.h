#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Ticks a precise timer while the event loop runs and keeps how late its ticks came: the worst lateness is
// the longest the loop was held, less one tick. On a loaded machine a thread may also wait for a processor
// between two ticks without any work of its own: the thread's processor time between ticks tells that apart,
// and the scheduler's count of the time it waited for one takes that wait out of a hold.
class LatenessProbe
{
public:
    explicit LatenessProbe(int tickMs);

    double worstMs() const { return m_worstMs; }
    double lastLateMs() const { return m_lastMs; }
    // The most processor time the thread used between two ticks, and what it used within the worst lateness.
    double worstBusyMs() const { return m_worstBusyMs; }
    double worstLateBusyMs() const { return m_worstLateBusyMs; }
    // The worst lateness less the time the thread waited for a processor within it: what the program itself
    // held the loop for, by work or by a wait of its own (a lock, a file, another thread).
    double worstHeldMs() const { return m_worstHeldMs; }

private:
    const int m_tickMs;
    QTimer m_timer;
    QElapsedTimer m_tick;
    double m_worstMs = 0;
    double m_lastMs = 0;
    double m_tickCpuMs = 0;
    double m_worstBusyMs = 0;
    double m_worstLateBusyMs = 0;
    double m_tickQueuedMs = 0;
    double m_worstHeldMs = 0;
};
