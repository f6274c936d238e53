#include "RunningBound.h"
#include "TestEnvironment.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Longer than a loaded machine's delays.
constexpr int kTurnMs = 5000;
// Long enough for a job that would get its turn to have got it, on a loaded machine.
constexpr int kWouldHaveRunMs = 300;

// Jobs on threads of their own, each holding its turn until let go.
struct Jobs
{
    explicit Jobs(RunningBound &bound)
        : m_bound(bound)
    {
    }
    ~Jobs()
    {
        letGo.release(int(m_threads.size()));
        for (const auto &thread : m_threads)
            thread->wait();
    }
    void start()
    {
        m_threads.emplace_back(QThread::create([this] {
            const RunningBound::Turn turn = m_bound.take();
            {
                QMutexLocker lock(&m_mutex);
                m_most = std::max(m_most, ++m_running);
            }
            ++entered;
            letGo.acquire();
            QMutexLocker lock(&m_mutex);
            --m_running;
        }));
        m_threads.back()->start();
    }

    // The most seen running at once.
    int most()
    {
        QMutexLocker lock(&m_mutex);
        return m_most;
    }

    std::atomic<int> entered{0};
    QSemaphore letGo;

private:
    RunningBound &m_bound;
    QMutex m_mutex;
    int m_running = 0;
    int m_most = 0;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace

class TestRunningBound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No more than the most run at once; one that ends lets the next in.
    void noMoreThanTheMostRunAtOnce()
    {
        RunningBound bound(2, 60000);
        Jobs jobs(bound);
        for (int i = 0; i < 4; ++i)
            jobs.start();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.entered.load(), 2, kTurnMs);
        QTest::qWait(kWouldHaveRunMs);
        QCOMPARE(jobs.entered.load(), 2);
        jobs.letGo.release();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.entered.load(), 3, kTurnMs);
        jobs.letGo.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(jobs.entered.load(), 4, kTurnMs);
        QCOMPARE(jobs.most(), 2);
    }

    // A job holding its turn past the stuck time (a stalled share's call) no longer keeps the others waiting.
    void aStuckJobNoLongerCounts()
    {
        RunningBound bound(1, 200);
        Jobs jobs(bound);
        jobs.start();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.entered.load(), 1, kTurnMs);
        jobs.start();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.entered.load(), 2, kTurnMs);
    }
};

QUILLO_TEST_MAIN(TestRunningBound)
#include "tst_RunningBound.moc"
