#include "MountPlaces.h"
#include "MountTable.h"
#include "PathWorkers.h"
#include "TestEnvironment.h"
#include "VolumeLanes.h"

#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>

namespace {

// Longer than a loaded machine's delays.
constexpr int kAnswerMs = 5000;
// Long enough for a worker that would start to have started, on a loaded machine.
constexpr int kWouldHaveStartedMs = 300;

const QString kShare = QStringLiteral("/net/class share");
const QString kLocal = QStringLiteral("/home/teacher/Media Library");

// Calls into a share that stalls until it is let go, counting those it holds. Its calls keep it: a worker
// left to one may end after the test.
struct Share : std::enable_shared_from_this<Share>
{
    QMutex mutex;
    QWaitCondition answered;
    bool stalling = true;
    std::atomic<int> held{0};

    VolumeLanes::Job call(const QString &answer)
    {
        return [self = shared_from_this(), answer] {
            ++self->held;
            QMutexLocker lock(&self->mutex);
            while (self->stalling)
                self->answered.wait(&self->mutex);
            --self->held;
            return QVariant(answer);
        };
    }
    void heal()
    {
        QMutexLocker lock(&mutex);
        stalling = false;
        answered.wakeAll();
    }
};

QStringList pathsOf(const QSignalSpy &spy)
{
    QStringList paths;
    for (const QList<QVariant> &signal : spy) {
        for (const auto &[path, value] : signal.at(0).value<VolumeLanes::Answers>())
            paths.append(path);
    }
    return paths;
}

} // namespace

class TestVolumeLanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        MountPlaces::setTableSource([line = MountTable::line(kShare, "cifs", "//school/class")] {
            return "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + line;
        });
    }

    void cleanup() { MountPlaces::setTableSource(nullptr); }

    // Answers come in the order each lane ran its jobs; work dropped before it ran never runs, and none of it
    // is answered.
    void answersComeInOrderAndDroppedWorkNeverRuns()
    {
        VolumeLanes lanes;
        QSignalSpy answered(&lanes, &VolumeLanes::answered);
        QSemaphore firstRunning;
        QSemaphore goOn;
        std::atomic<int> droppedRan{0};
        lanes.add(kLocal + QStringLiteral("/first.jpg"), [&] {
            firstRunning.release();
            goOn.acquire();
            return QVariant(1);
        });
        QVERIFY(firstRunning.tryAcquire(1, kAnswerMs));
        for (int i = 0; i < 50; ++i)
            lanes.add(kLocal + QStringLiteral("/dropped%1.jpg").arg(i), [&] { return QVariant(++droppedRan); });
        lanes.dropAll();
        QStringList asked;
        for (int i = 0; i < 20; ++i) {
            asked.append(kLocal + QStringLiteral("/photo%1.jpg").arg(i));
            lanes.add(asked.last(), [i] { return QVariant(i); });
        }
        goOn.release();
        QTRY_COMPARE_WITH_TIMEOUT(pathsOf(answered), asked, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(lanes.threads(), 0, kAnswerMs);
        QCOMPARE(droppedRan.load(), 0);
    }

    // A share that stalls holds no more than its mount's threads, whichever owner's lanes asked it and however
    // often the work it holds was dropped and asked anew; work on another mount is answered meanwhile, also
    // with every thread of the global pool held (Qt's drawing waits for those). Once it answers, what was
    // dropped or whose owner went answers no one, and every worker ends.
    void aStalledShareHoldsItsOwnThreadsOnly()
    {
        QThreadPool *global = QThreadPool::globalInstance();
        const int globalThreads = global->maxThreadCount();
        // Shared with the pool's task, which may outlive this function should anything keep it from starting.
        const auto globalHeld = std::make_shared<QSemaphore>();
        const auto globalReleased = std::make_shared<QSemaphore>();
        global->setMaxThreadCount(1);
        global->start([globalHeld, globalReleased] {
            globalHeld->release();
            globalReleased->acquire();
        });
        const auto sharePtr = std::make_shared<Share>();
        Share &share = *sharePtr;
        const auto restore = qScopeGuard([&] {
            share.heal();
            globalReleased->release();
            global->setMaxThreadCount(globalThreads);
        });
        QVERIFY(globalHeld->tryAcquire(1, kAnswerMs));

        VolumeLanes facts;
        VolumeLanes lengths;
        auto gone = std::make_unique<VolumeLanes>();
        QSignalSpy factsAnswered(&facts, &VolumeLanes::answered);
        QSignalSpy lengthsAnswered(&lengths, &VolumeLanes::answered);
        // Folder after folder of the share entered while it stalls, each leaving what it asked.
        for (int folder = 0; folder < 2 * PathWorkers::kThreadsPerMount; ++folder) {
            VolumeLanes *const owner = folder % 3 == 0 ? &facts : folder % 3 == 1 ? &lengths : gone.get();
            const QString path = kShare + QStringLiteral("/Unit %1/clip.avi").arg(folder);
            const int before = share.held;
            owner->add(path, share.call(path));
            // Below the bound its call is surely taken up; past it, one that would be has the time to. The wait's
            // own answer tells nothing: the count after the loop does.
            const int waitMs = before < PathWorkers::kThreadsPerMount ? kAnswerMs : kWouldHaveStartedMs;
            static_cast<void>(QTest::qWaitFor([&] { return share.held > before; }, waitMs));
            owner->dropAll();
        }
        QCOMPARE(share.held.load(), PathWorkers::kThreadsPerMount);
        const QString wanted = kShare + QStringLiteral("/Unit 1/board.jpg");
        facts.add(wanted, share.call(wanted));
        QTest::qWait(kWouldHaveStartedMs);
        QCOMPARE(share.held.load(), PathWorkers::kThreadsPerMount);

        const QString local = kLocal + QStringLiteral("/clip.avi");
        lengths.add(local, [] { return QVariant(1000); });
        QTRY_COMPARE_WITH_TIMEOUT(pathsOf(lengthsAnswered), QStringList{local}, kAnswerMs);

        gone.reset();
        share.heal();
        QTRY_COMPARE_WITH_TIMEOUT(pathsOf(factsAnswered), QStringList{wanted}, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(facts.threads() + lengths.threads(), 0, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(share.held.load(), 0, kAnswerMs);
        QCOMPARE(pathsOf(lengthsAnswered), QStringList{local});
    }
};

QUILLO_TEST_MAIN(TestVolumeLanes)
#include "tst_VolumeLanes.moc"
