#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

// A bound on how many of one kind of job run at once across threads, each job taking a turn before it runs
// and giving it back after. A job that has held its turn longer than the stuck time no longer counts: a call
// a stalled share holds would otherwise keep every other job of the kind waiting for that share.
class RunningBound
{
public:
    class Turn
    {
    public:
        Turn(RunningBound *bound, QElapsedTimer since);
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn();

    private:
        RunningBound *m_bound;
        QElapsedTimer m_since;
    };

    RunningBound(int most, int stuckMs);

    // Waits, on the calling worker, until fewer than the most are running (stuck ones not counted).
    Turn take();

private:
    int runningNow() const;

    const int m_most;
    const int m_stuckMs;
    QMutex m_mutex;
    QWaitCondition m_turnFree;
    // When each job holding a turn took it.
    QList<qint64> m_taken;
};
