#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibraryDatabase.h"
#include "MessageBoxScript.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// One information file written with its flush to the disk, on a machine loaded with other builds.
int atOnceMs()
{
    constexpr int kPlainMs = 3000;
    return kPlainMs * TestTimeScale::total();
}

// Longer than a loaded machine takes for a look, a listing or a rename on a local disk.
int answerMs()
{
    constexpr int kPlainMs = 10000;
    return kPlainMs * TestTimeScale::total();
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// An information file with the keyword and a thumbnail, as the window leaves them.
void giveCompanions(const QString &path, const QString &keyword)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    store->makeCacheFolder(QFileInfo(path).absolutePath());
    MediaImpl record(path);
    record.setKeywords(keyword);
    QVERIFY(store->writeInfo(&record));
    touch(store->thumbnailPath(path));
}

QStringList keywordsOf(const QString &path)
{
    MediaImpl record(path);
    MediaFileStore::getInstance()->readInfo(&record);
    return record.keywords();
}

// The calls named on a path wait, on every thread, until the test lets them go or stallMs has passed: a window
// that waited for the share is let go in time to fail its timing, rather than when the guard's longest hold ends.
class Stall
{
public:
    Stall(const QString &path, unsigned calls, int stallMs)
        : m_path(path)
    {
        UserFolders::hold(path, calls);
        m_answer = std::thread([this, stallMs] {
            m_letGo.tryAcquire(1, stallMs);
            UserFolders::release(m_path);
        });
    }
    ~Stall()
    {
        m_letGo.release();
        m_answer.join();
    }
    Stall(const Stall &) = delete;
    Stall &operator=(const Stall &) = delete;

private:
    const QString m_path;
    QSemaphore m_letGo;
    std::thread m_answer;
};

// Stops the thread that reaches the store's step with the path, once, until opened: the other thread's step is
// put in between.
struct Gate
{
    MediaFileStore::Step step = MediaFileStore::Step::Looked;
    QString path;
    std::atomic<bool> passed{false};
    QSemaphore reached;
    QSemaphore opened;
};
Gate gate;

void stopAtGate(MediaFileStore::Step step, const QString &path)
{
    if (step != gate.step || path != gate.path || gate.passed.exchange(true))
        return;
    gate.reached.release();
    gate.opened.acquire();
}

} // namespace

// The lock that keeps a media file's companions together: the window's information writes never wait on the
// user's disk (a share that stalls in a rename or in the worker's looks), and a rename that the worker's looks for
// gone files overtake keeps its companions.
class TestMediaFileStoreLocking : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    QString m_share;
    QString m_local;

    // The window's Save of a file on another disk, timed.
    void writeInfoAtOnce()
    {
        const QString desk = m_local + QStringLiteral("/desk.jpg");
        touch(desk);
        MediaImpl record(desk);
        record.setKeywords(QStringLiteral("paper"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(MediaFileStore::getInstance()->writeInfo(&record));
        QVERIFY2(clock.elapsed() < atOnceMs(), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(keywordsOf(desk), QStringList{QStringLiteral("paper")});
    }

private Q_SLOTS:
    void init()
    {
        m_root.emplace(QDir::tempPath() + QStringLiteral("/Locking-XXXXXX"));
        m_share = m_root->path() + QStringLiteral("/Share");
        m_local = m_root->path() + QStringLiteral("/Local");
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(QDir().mkpath(m_local));
        MediaFileStore::getInstance()->makeCacheFolder(m_local);
        UserFolders::mark(m_root->path());
    }

    void cleanup()
    {
        MediaFileStore::setStepHook(nullptr);
        gate.opened.release();
        UserFolders::releaseAll();
        UserFolders::unmarkAll();
        m_root.reset();
    }

    // A rename on a share that stalls in the move of the file (the window's rename of a file in a share's folder)
    // while the window saves another file's information.
    void writeInfoWhileARenameStalls()
    {
        const QString board = m_share + QStringLiteral("/board.jpg");
        touch(board);
        giveCompanions(board, QStringLiteral("tide"));
        MessageBoxScript boxes;
        auto *record = new MediaImpl(board);
        const auto release = qScopeGuard([record] { record->release(); });
        QObject asker;
        std::optional<bool> told;
        {
            const Stall stall(m_share, FileCallGuard::Change, 4 * atOnceMs());
            MediaFileStore::getInstance()->renameMediaFile(record, QStringLiteral("lesson"), false, &asker,
                                                           [&told](bool renamed) { told = renamed; });
            QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(m_share) > 0, answerMs());
            writeInfoAtOnce();
            QVERIFY(!told.has_value());
        }
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), answerMs());
        QVERIFY(*told);
        const QString lesson = m_share + QStringLiteral("/lesson.jpg");
        QCOMPARE(record->path(), lesson);
        QCOMPARE(keywordsOf(lesson), QStringList{QStringLiteral("tide")});
        QVERIFY(MediaFileStore::getInstance()->hasThumbnail(lesson));
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
    }

    void writeInfoWhileTheWorkersLookStalls_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::newRow("a stray companion's file") << "stray";
        QTest::newRow("a file removed") << "removed";
        QTest::newRow("a file added") << "added";
    }

    // The worker looks on a share that stalls whether a file is gone (its companions then go) or there (it then
    // gets an information file), while the window saves another file's information.
    void writeInfoWhileTheWorkersLookStalls()
    {
        QFETCH(QString, batch);
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString file = m_share + QStringLiteral("/board.jpg");
        if (batch == QLatin1String("added")) {
            touch(file);
            store->makeCacheFolder(m_share);
        } else {
            giveCompanions(file, QStringLiteral("tide"));
        }
        // The worker is kept in a listing of another folder meanwhile, so that the index's half of a batch is
        // done before the share stalls, and the share then holds the worker's own look.
        const QString other = m_root->path() + QStringLiteral("/Other");
        QVERIFY(QDir().mkpath(other));
        QFuture<void> done;
        {
            std::optional<Stall> look;
            {
                const Stall listing(other, FileCallGuard::List, answerMs());
                const QFuture<void> kept = store->clearStrayCompanions(other);
                QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(other) > 0, answerMs());
                if (batch == QLatin1String("stray"))
                    done = store->clearStrayCompanions(m_share);
                else if (batch == QLatin1String("removed"))
                    done = store->followChanges({}, {file});
                else
                    done = store->followChanges({file}, {});
                const bool indexed = MediaLibraryDatabase::getInstance()->waitForWrites();
                MediaLibraryDatabase::release();
                QVERIFY(indexed);
                look.emplace(file, FileCallGuard::Stat, 4 * atOnceMs());
                QVERIFY(!kept.isFinished());
            }
            QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(file) > 0, answerMs());
            writeInfoAtOnce();
            QVERIFY(!done.isFinished());
        }
        QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), answerMs());
        if (batch == QLatin1String("added")) {
            QVERIFY(store->hasInfoFile(file));
        } else {
            QVERIFY(!store->hasInfoFile(file));
            QVERIFY(!store->hasThumbnail(file));
        }
    }

    void aRenameTheWorkerOvertakesKeepsItsCompanions_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<bool>("overtakenInItsMove");
        // The file has moved and its companions have not: the worker finds the old name gone meanwhile.
        QTest::newRow("stray companions, the old name") << "stray" << true;
        QTest::newRow("a file removed, the old name") << "removed" << true;
        // The worker found the new name gone (stray companions of a file gone before): the rename then moved the
        // file and its companions there.
        QTest::newRow("stray companions, the new name") << "stray" << false;
        QTest::newRow("a file removed, the new name") << "removed" << false;
    }

    void aRenameTheWorkerOvertakesKeepsItsCompanions()
    {
        QFETCH(QString, batch);
        QFETCH(bool, overtakenInItsMove);
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString board = m_share + QStringLiteral("/board.jpg");
        const QString lesson = m_share + QStringLiteral("/lesson.jpg");
        touch(board);
        giveCompanions(board, QStringLiteral("tide"));
        if (!overtakenInItsMove) {
            // What a file of the new name, gone since, left.
            touch(lesson);
            giveCompanions(lesson, QStringLiteral("stale"));
            QVERIFY(QFile::remove(lesson));
        }
        const auto runBatch = [&] {
            return batch == QLatin1String("stray") ? store->clearStrayCompanions(m_share)
                                                   : store->followChanges({}, {overtakenInItsMove ? board : lesson});
        };
        gate.step = overtakenInItsMove ? MediaFileStore::Step::FileMoved : MediaFileStore::Step::Looked;
        gate.path = overtakenInItsMove ? board : lesson;
        gate.passed = false;
        gate.reached.acquire(gate.reached.available());
        gate.opened.acquire(gate.opened.available());
        MediaFileStore::setStepHook(&stopAtGate);
        MessageBoxScript boxes;
        auto *record = new MediaImpl(board);
        const auto release = qScopeGuard([record] { record->release(); });
        QObject asker;
        std::optional<bool> told;
        const auto rename = [&] {
            store->renameMediaFile(record, QStringLiteral("lesson"), false, &asker,
                                   [&told](bool renamed) { told = renamed; });
        };
        QFuture<void> looked;
        if (overtakenInItsMove) {
            rename();
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached.available() > 0, answerMs());
            looked = runBatch();
            QTRY_VERIFY_WITH_TIMEOUT(looked.isFinished(), answerMs());
        } else {
            looked = runBatch();
            QTRY_VERIFY_WITH_TIMEOUT(gate.reached.available() > 0, answerMs());
            rename();
            QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), answerMs());
        }
        gate.opened.release();
        QTRY_VERIFY_WITH_TIMEOUT(looked.isFinished() && told.has_value(), answerMs());
        QVERIFY(*told);
        QCOMPARE(record->path(), lesson);
        QCOMPARE(keywordsOf(lesson), QStringList{QStringLiteral("tide")});
        QVERIFY(store->hasThumbnail(lesson));
        QVERIFY(!store->hasInfoFile(board));
        QVERIFY(!store->hasThumbnail(board));
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
    }
};

QUILLO_TEST_MAIN(TestMediaFileStoreLocking)
#include "tst_MediaFileStoreLocking.moc"
