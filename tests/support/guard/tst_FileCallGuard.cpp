/*
 * Tests the file call guard two ways. The data-driven test runs fileCallGuardProbe as a child
 * process for each row, since a stopped call ends that process, then checks its exit status, its
 * "done" output and what the guard wrote to standard error. The hold test uses the guard in this
 * process: it holds stat calls under a temporary folder and reads the counts of waiting and seen
 * calls. initTestCase first requires the guard to be armed.
 */
#include "FileCallGuard.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

// A held call is seen to wait within this long on a loaded machine.
constexpr int kWaitSeenMs = 5000;

} // namespace

// The guard over the GUI thread's file system calls: what it stops, what it lets pass, and the calls it holds.
class TestFileCallGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(FileCallGuard::isArmed(), "the guard's own test runs armed"); }

    // Rows vary the caller (program or test code), the thread, whether the folder is watched, and
    // the allowance. Only the program's listing of a watched folder on the GUI thread, with
    // nothing allowed, is expected to stop.
    void aProgramsCallOnTheUsersFolderEndsTheProgramOnlyOnTheGuiThread_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("stopped");
        const QString none;
        QTest::newRow("the program's listing on the GUI thread") << "program"
                                                                 << "gui" << true << none << true;
        QTest::newRow("the program's listing on a worker") << "program"
                                                           << "worker" << true << none << false;
        QTest::newRow("the test's own look on the GUI thread") << "own"
                                                               << "gui" << true << none << false;
        QTest::newRow("a folder that is not the user's") << "program"
                                                         << "gui" << false << none << false;
        // The allowance holds two entries separated by ';', and the expected report names only
        // FolderEntries::read(.
        QTest::newRow("the listing let pass for now") << "program"
                                                      << "gui" << true << "Other::look(;FolderEntries::read(" << false;
    }
    void aProgramsCallOnTheUsersFolderEndsTheProgramOnlyOnTheGuiThread()
    {
        QFETCH(QString, code);
        QFETCH(QString, thread);
        QFETCH(bool, watched);
        QFETCH(QString, allowed);
        QFETCH(bool, stopped);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variable is set in every row, empty when nothing is allowed, so an allowance in this
        // test's own environment never reaches the probe.
        environment.insert(QStringLiteral("QUILLO_GUI_FILE_GUARD_ALLOW"), allowed);
        probe.setProcessEnvironment(environment);
        QStringList arguments{folder.path(), code, thread};
        if (!watched)
            arguments.append(QStringLiteral("unwatched"));
        probe.start(TestEnvironment::inputPath("FILE_CALL_GUARD_PROBE"), arguments);
        QVERIFY(probe.waitForFinished());
        const QByteArray told = probe.readAllStandardError();
        const QByteArray done = probe.readAllStandardOutput();
        if (!stopped) {
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, told.constData());
            QCOMPARE(done.trimmed(), QByteArray("done"));
            // A call let pass is told, once.
            if (allowed.isEmpty())
                QVERIFY2(told.isEmpty(), told.constData());
            else
                QCOMPARE(told.count("let pass for now: FolderEntries::read("), 1);
            return;
        }
        // A stopped call ends the probe abnormally, so the probe must exit by crash and never
        // print "done".
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QVERIFY(!done.contains("done"));
        // Which call, on which path, and where: the program's function and its source, within the whole stack.
        QVERIFY2(told.contains("the GUI thread called opendir(\"" + QFile::encodeName(folder.path()) + "\")"),
                 told.constData());
        QVERIFY2(told.contains("FolderEntries::read("), told.constData());
        QVERIFY2(told.contains("platform/FolderEntries.cpp"), told.constData());
        QVERIFY2(told.contains("main  [") && told.contains("fileCallGuardProbe.cpp"), told.constData());
    }

    // A share that stops answering, on demand: the calls held wait, on any thread, until released; others go.
    void heldCallsWaitUntilReleased()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string share = QFile::encodeName(folder.path()).toStdString();
        const QByteArray file = QFile::encodeName(folder.filePath(QStringLiteral("clip.avi")));
        QFile made(QString::fromLocal8Bit(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();

        // Only Stat calls under the share are held, so the other thread's open completes while the
        // stat is still waiting.
        FileCallGuard::hold(share, FileCallGuard::Stat);
        std::atomic<bool> looked{false};
        std::atomic<bool> opened{false};
        std::thread stalled([&] {
            struct stat status;
            ::stat(file.constData(), &status);
            looked = true;
        });
        std::thread other([&] {
            QFile reading(QString::fromLocal8Bit(file));
            opened = reading.open(QIODevice::ReadOnly);
        });
        // Polled, since the stalled thread reaches its stat at an unknown time; waiting counts the
        // calls being held.
        QTRY_COMPARE_WITH_TIMEOUT(FileCallGuard::waiting(share), 1, kWaitSeenMs);
        other.join();
        QVERIFY(opened);
        QVERIFY(!looked);
        // The test's own look on its GUI thread passes, the folder being the user's.
        QVERIFY(QFile::exists(QString::fromLocal8Bit(file)));

        // The stalled thread stays blocked in stat until this release, so it is joined only
        // afterwards. Then nothing waits, both kinds of call were counted, and none was a
        // violation.
        FileCallGuard::release(share);
        stalled.join();
        QVERIFY(looked);
        QCOMPARE(FileCallGuard::waiting(share), 0);
        QVERIFY(FileCallGuard::seen(share, FileCallGuard::Stat) >= 1);
        QVERIFY(FileCallGuard::seen(share, FileCallGuard::Open) >= 1);
        QCOMPARE(FileCallGuard::violations(), 0ul);
    }
};

QUILLO_TEST_MAIN(TestFileCallGuard)
#include "tst_FileCallGuard.moc"
