/*
 * Tests RecordingCommonImpl's state machine through ScriptedRecording, a subclass whose platform
 * operations only count their calls and return results each test sets. The checks cover the status
 * sequence, refusal codes, the free-space floor, folder checks, exit confirmation, forced stops,
 * the audio monitor's user count and the object's reference count. Before each test function, init
 * points the save folder at one temporary folder, marks it, scales the folder-answer wait and
 * makes a fresh service; cleanup frees any held folders and releases the service. MessageBoxScript
 * records boxes and scripts their answers, QSignalSpy records the service's signals, and
 * UserFolders::hold and release make a folder stall and answer again.
 */
#include "MessageBoxScript.h"
#include "PrivateMount.h"
#include "RecordingCommonImpl.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The state machine over scripted platform operations.
class ScriptedRecording : public RecordingCommonImpl
{
    Q_OBJECT

public:
    // The service's free-space check calls this query, which reads only the shared atomic it
    // captured by copy. That atomic stays alive as long as the lambda does, so setFreeBytes can
    // change the answer at any time.
    ScriptedRecording()
    {
        // The folder's look runs on its mount's thread and may outlive the service when the folder stalls past a
        // test's end: the query holds what it answers, not the service.
        setFreeSpaceQuery([free = m_freeBytes](const QString &) { return free->load(); });
    }

    // The mixer side answers fixed values. Only the recording and monitor paths are scripted.
    bool getMute() override { return false; }
    int setMute(bool) override { return 0; }
    uint getVolume() override { return 0; }
    int setVolume(uint) override { return 0; }
    QList<QString> audioSources() override { return {}; }
    QList<QString> audioSourceNames() override { return {}; }

    // Uses the comma operator: it counts the call, then returns the scripted result. A start the
    // service refuses before reaching the platform leaves starts unchanged, which is how the tests
    // tell a refusal from a platform failure.
    int doStartRecording() override { return ++starts, startResult; }
    // Counts the call and hands out whatever the test put in written as the recording's files. The
    // service then decides which of them to pass on, depending on how the recording ended.
    int doStopRecording(QList<QString> *files) override
    {
        ++stops;
        if (files)
            *files = written;
        return stopResult;
    }
    int doPauseRecording() override { return 1; }
    int doResumeRecording() override { return 1; }
    // The two counters show when the service's count of monitor users reaches the platform: the
    // first user starts the monitor, and only the last one to leave stops it.
    int doStartAudioMonitor() override { return ++monitorStarts, monitorResult; }
    void doStopAudioMonitor() override { ++monitorStops; }

    // Stores into the shared atomic, so a query already running on another thread sees the new
    // value.
    void setFreeBytes(qint64 bytes) { m_freeBytes->store(bytes); }
    int startResult = 0;
    int stopResult = 0;
    int monitorResult = 0;
    int starts = 0;
    int stops = 0;
    int monitorStarts = 0;
    int monitorStops = 0;
    QList<QString> written;

private:
    // Defaults to 1 << 40 = 1099511627776 bytes, far above the 2 MiB floor. Starts pass the space
    // check unless a test lowers this value.
    std::shared_ptr<std::atomic<qint64>> m_freeBytes = std::make_shared<std::atomic<qint64>>(qint64(1) << 40);
};

class TestRecordingCommonImpl : public QObject
{
    Q_OBJECT

private:
    // One folder serves every test of this object. Files left in it by one test are still there in
    // the next, so forcedStops removes its file first.
    QTemporaryDir m_dir;
    // Made in init and given back with release in cleanup, not deleted: referenceCounting shows
    // that the last release deletes the service.
    ScriptedRecording *m_service = nullptr;

    // Takes the settings singleton, sets the path and gives its reference back. Callers pass paths
    // ending in "/", and unwritableFolder's message shows that slash.
    static void setSaveFolder(const QString &folder)
    {
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setSavePath(folder);
        settings->release();
    }
    // Collects the first argument of each actionStatusChanged emission, in order. As the tests
    // read them, 1 means idle, 6 recording and 10 paused.
    static QList<uint> statuses(const QSignalSpy &spy)
    {
        QList<uint> values;
        for (const QList<QVariant> &arguments : spy)
            values.append(arguments.at(0).toUInt());
        return values;
    }

    // A forced stop, the recording's folder stalling (a share whose every call waits) until the stop has
    // returned and a while after when asked: the stop holds the window for no look at the files, and tells
    // nothing before the folder answers.
    void forceStop(const std::function<void()> &stop, bool stalls, const QSignalSpy &stopped)
    {
        // Far above a return without a file call on a loaded machine, far below the stall.
        constexpr qint64 kLongestHoldMs = 1000;
        // The stall is longer than the allowed hold, so a stop that waited for the folder would
        // fail the elapsed check before the stall ends.
        constexpr int kStallMs = 1500;
        // With FileCallGuard::Every, every file call into m_dir waits until the folder is
        // released.
        if (stalls)
            UserFolders::hold(m_dir.path(), FileCallGuard::Every);
        QElapsedTimer held;
        held.start();
        stop();
        QVERIFY2(held.elapsed() < kLongestHoldMs, qPrintable(QStringLiteral("held %1 ms").arg(held.elapsed())));
        if (!stalls)
            return;
        // For 1500 ms with the folder still held, recordStopped must not come. After the release
        // it may arrive at any time, which is why callers wait for it with QTRY_COMPARE.
        QTest::qWait(kStallMs);
        QCOMPARE(stopped.size(), 0);
        UserFolders::release(m_dir.path());
    }

private Q_SLOTS:
    void init()
    {
        // The trailing slash matches what a user's saved path looks like. Marking the folder lets
        // UserFolders hold it later.
        setSaveFolder(m_dir.path() + "/");
        UserFolders::mark(m_dir.path());
        // A start looks at its folder on a thread of the folder's own and takes it as not answering after
        // kFolderAnswerWaitMs; most starts here are into a local folder, whose look a busy machine may run later.
        // The start into a folder that stalls keeps the real wait.
        RecordingCommonImpl::setFolderAnswerWaitForTest(RecordingCommonImpl::kFolderAnswerWaitMs
                                                        * TestTimeScale::total());
        m_service = new ScriptedRecording;
    }
    void cleanup()
    {
        // Held folders are freed before the service goes, so no stall from one test reaches the
        // next.
        UserFolders::releaseAll();
        UserFolders::unmarkAll();
        m_service->release();
    }

    void refusalsAndStatusSequence();
    void platformFailuresKeepTheState();
    void freeSpaceFloor_data();
    void freeSpaceFloor();
    void folderThatCannotBeMade();
    void unwritableFolder();
    void aFolderThatStallsHoldsNoStart_data();
    void aFolderThatStallsHoldsNoStart();
    void exitConfirmation_data();
    void exitConfirmation();
    void forcedStops_data();
    void forcedStops();
    void forcedStopWithError_data();
    void forcedStopWithError();
    void forcedStopWhoseStopFailsEndsIdle();
    void monitorUsersAreCounted();
    void recordingWithoutMicrophoneLeavesOtherMonitorUsers();
    void exitConfirmationReleasesTheRecordingsMonitor();
    void referenceCounting();
};

// Refusal codes: -1001 for stop, pause or resume while idle; -1000 for a second start; -1003 for
// resume while not paused; -1002 for a second pause.
void TestRecordingCommonImpl::refusalsAndStatusSequence()
{
    MessageBoxScript boxes;
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    QList<QString> files;
    QCOMPARE(m_service->actionStatus(), 1u);
    QCOMPARE(m_service->stopRecording(&files), -1001);
    QCOMPARE(m_service->pauseRecording(), -1001);
    QCOMPARE(m_service->resumeRecording(), -1001);

    QCOMPARE(m_service->startRecording(), 0);
    // The second start is refused before it reaches doStartRecording, which is why starts stays at
    // 1 below.
    QCOMPARE(m_service->startRecording(), -1000);
    QCOMPARE(m_service->resumeRecording(), -1003);
    QCOMPARE(m_service->pauseRecording(), 0);
    QCOMPARE(m_service->pauseRecording(), -1002);
    QCOMPARE(m_service->actionStatus(), 10u);
    QCOMPARE(m_service->resumeRecording(), 0);
    m_service->written = {"a.avi"};
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(files, QList<QString>{"a.avi"});

    // Only changes of state are signalled: start 6, pause 10, resume 6, stop 1. Refused calls emit
    // nothing.
    QCOMPARE(statuses(status), (QList<uint>{6, 10, 6, 1}));
    QCOMPARE(m_service->starts, 1);
    QVERIFY(boxes.shown().isEmpty());
}

// A platform failure returns the platform's own code and leaves the state unchanged. The failed
// start emits nothing, the failed stop keeps status 6, and the only emission is the 6 from the
// successful start.
void TestRecordingCommonImpl::platformFailuresKeepTheState()
{
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    m_service->startResult = -1;
    QCOMPARE(m_service->startRecording(), -1);
    QCOMPARE(m_service->actionStatus(), 1u);
    m_service->startResult = 0;
    QCOMPARE(m_service->startRecording(), 0);
    m_service->stopResult = -1;
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), -1);
    QCOMPARE(m_service->actionStatus(), 6u);
    QCOMPARE(statuses(status), QList<uint>{6});
}

void TestRecordingCommonImpl::freeSpaceFloor_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("result");
    // 2097152 = 2 × 1024 × 1024. The floor is strict: exactly 2 MiB is refused and one byte more
    // passes. An answer of -1, meaning no volume, is refused too.
    QTest::newRow("exactly 2 MiB") << qint64(2097152) << -4000;
    QTest::newRow("one byte more") << qint64(2097153) << 0;
    QTest::newRow("no volume") << qint64(-1) << -4000;
}

void TestRecordingCommonImpl::freeSpaceFloor()
{
    QFETCH(qint64, freeBytes);
    QFETCH(int, result);
    MessageBoxScript boxes;
    m_service->setFreeBytes(freeBytes);
    QCOMPARE(m_service->startRecording(), result);
    if (result == 0) {
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(m_service->actionStatus(), 6u);
    } else {
        // A refusal shows exactly one warning box and never reaches the platform.
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.lastText(), QStringLiteral("Not enough disk space!"));
        QCOMPARE(boxes.shown().first().informativeText, QStringLiteral("Cannot start recording!"));
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Warning"));
        QCOMPARE(m_service->starts, 0);
    }
}

void TestRecordingCommonImpl::folderThatCannotBeMade()
{
    MessageBoxScript boxes;
    // A missing folder falls back to the default media folder; a file standing where one of its parents
    // should be keeps that from being made.
    const QString media = SettingImpl::defaultMediaFolder();
    // The parent of the default media folder is replaced by a plain file, so mkpath cannot make
    // the media folder that a missing save folder falls back to.
    const QString blocker = QDir::cleanPath(media + "/..");
    QVERIFY(QDir().mkpath(QFileInfo(blocker).path()));
    QDir(blocker).removeRecursively();
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    setSaveFolder(m_dir.filePath("missing") + "/");
    const int result = m_service->startRecording();
    // The blocking file is removed before the comparisons, because a failing QCOMPARE returns at
    // once and would leave it in place.
    QFile::remove(blocker);
    // The start is refused with -4000 and no box, so no message is shown here.
    QCOMPARE(result, -4000);
    QVERIFY(boxes.shown().isEmpty());
    QCOMPARE(m_service->starts, 0);
}

void TestRecordingCommonImpl::unwritableFolder()
{
    QTemporaryDir folder;
    PrivateMount readOnly = PrivateMount::readOnly(folder.path());
    // Where no read-only mount can be made, the test returns with nothing checked.
    if (!readOnly.isMounted())
        return;
    setSaveFolder(folder.path() + "/");
    MessageBoxScript boxes;
    const int result = m_service->startRecording();
    // Unmounted before the comparisons, so a failing check does not leave the mount behind.
    readOnly.unmount();
    QCOMPARE(result, -4002);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("Permission Denied! You do not have access to the directory."));
    QCOMPARE(boxes.shown().first().informativeText,
             QStringLiteral("You do not have permission to write to %1/.").arg(folder.path()));
    QCOMPARE(m_service->starts, 0);
}

void TestRecordingCommonImpl::aFolderThatStallsHoldsNoStart_data()
{
    QTest::addColumn<bool>("countDown");
    QTest::addColumn<int>("answersAfterMs");
    QTest::addColumn<int>("result");
    // The count-down's three seconds, given to a folder that answers within them.
    QTest::newRow("answers during the count-down") << true << 1000 << 0;
    // A folder that answers only after 6000 ms is still silent when the start looks, with or
    // without the count-down, so the start is refused with -4003.
    QTest::newRow("stalls past the count-down") << true << 6000 << -4003;
    QTest::newRow("stalls, no count-down") << false << 6000 << -4003;
}

void TestRecordingCommonImpl::aFolderThatStallsHoldsNoStart()
{
    QFETCH(bool, countDown);
    QFETCH(int, answersAfterMs);
    QFETCH(int, result);
    // This test keeps the real, unscaled wait, since it measures the start against a folder that
    // truly stalls.
    RecordingCommonImpl::setFolderAnswerWaitForTest(RecordingCommonImpl::kFolderAnswerWaitMs);
    MessageBoxScript boxes;
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    // A share whose every call stops answering, until it answers again by itself; it stays the user's.
    QTemporaryDir share;
    const QString folder = share.path();
    setSaveFolder(folder + "/");
    UserFolders::hold(folder, FileCallGuard::Every);
    // Releases the folder after answersAfterMs, on its own thread, as a share that recovers by
    // itself. It is joined right after the start, so the folder is answering again before the
    // closing start.
    std::thread answering([folder, answersAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(answersAfterMs));
        UserFolders::release(folder);
    });
    QElapsedTimer held;
    held.start();
    // prepareRecording must return within 1000 ms. The 3000 ms wait stands in for the count-down,
    // so in the 1000 ms row the folder is answering again before the start looks.
    if (countDown) {
        m_service->prepareRecording();
        QVERIFY2(held.elapsed() < 1000, qPrintable(QString::number(held.elapsed())));
        QTest::qWait(3000);
    }
    held.restart();
    const int started = m_service->startRecording();
    const qint64 heldMs = held.elapsed();
    answering.join();
    // The start's look waits at most kFolderAnswerWaitMs; the rest is room for a loaded machine.
    QVERIFY2(heldMs < 1000, qPrintable(QStringLiteral("the start held the window %1 ms").arg(heldMs)));
    QCOMPARE(started, result);
    if (result == 0) {
        QCOMPARE(m_service->starts, 1);
        QCOMPARE(statuses(status), QList<uint>{6});
        QVERIFY(boxes.shown().isEmpty());
        return;
    }
    QCOMPARE(m_service->starts, 0);
    QCOMPARE(m_service->actionStatus(), 1u);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("The recording folder does not answer."));
    // Once the folder answers again, the next start goes.
    QCOMPARE(m_service->startRecording(), 0);
}

void TestRecordingCommonImpl::exitConfirmation_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("stopResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("filesLeft");
    QTest::addColumn<uint>("status");
    // Idle exits at once with no box. No, or a closed box, returns -3000 and keeps recording. Yes
    // stops and hands on the file. Yes with a failing stop returns 1000, hands on no file, and
    // still ends idle.
    QTest::newRow("idle") << false << int(QMessageBox::Yes) << 0 << 0 << 0 << 1u;
    QTest::newRow("no") << true << int(QMessageBox::No) << 0 << -3000 << 0 << 6u;
    QTest::newRow("closed") << true << int(QMessageBox::NoButton) << 0 << -3000 << 0 << 6u;
    QTest::newRow("yes") << true << int(QMessageBox::Yes) << 0 << 0 << 1 << 1u;
    QTest::newRow("yes, stop fails") << true << int(QMessageBox::Yes) << -1 << 1000 << 0 << 1u;
}

void TestRecordingCommonImpl::exitConfirmation()
{
    QFETCH(bool, recording);
    QFETCH(int, answer);
    QFETCH(int, stopResult);
    QFETCH(int, result);
    QFETCH(int, filesLeft);
    QFETCH(uint, status);
    MessageBoxScript boxes;
    if (recording)
        QCOMPARE(m_service->startRecording(), 0);
    // Set even in the idle row; with nothing recording, no stop is made, so no file comes back.
    m_service->written = {"a.avi"};
    m_service->stopResult = stopResult;
    boxes.answerNext(QMessageBox::StandardButton(answer));
    QList<QString> files;
    QCOMPARE(m_service->confirmExitWhileRecording(&files), result);
    QCOMPARE(files.size(), filesLeft);
    QCOMPARE(m_service->actionStatus(), status);
    QCOMPARE(boxes.shown().size(), recording ? 1 : 0);
    if (recording) {
        const MessageBoxes::Request &box = boxes.shown().first();
        QCOMPARE(box.text, QStringLiteral("Do you really want to exit Quillo?"));
        QCOMPARE(box.informativeText, QStringLiteral("Recording in progress"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.defaultButton, QMessageBox::No);
    }
}

void TestRecordingCommonImpl::forcedStops_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("filesPassed");
    QTest::addColumn<bool>("stalls");
    // A written file that still exists is read as a full disk (-4000) and is passed on. A missing
    // file is read as a removed disk (-4001) and nothing is passed on, as also happens when
    // nothing is recording.
    QTest::newRow("files on disk") << true << true << "Not enough disk space!" << -4000 << true << false;
    QTest::newRow("files gone") << true << false << "Destination disk removed!" << -4001 << false << false;
    QTest::newRow("nothing recording") << false << false << "Destination disk removed!" << -4001 << false << false;
    QTest::newRow("files on disk, the folder stalling")
        << true << true << "Not enough disk space!" << -4000 << true << true;
    QTest::newRow("files gone, the folder stalling")
        << true << false << "Destination disk removed!" << -4001 << false << true;
}

void TestRecordingCommonImpl::forcedStops()
{
    QFETCH(bool, recording);
    QFETCH(bool, fileExists);
    QFETCH(QString, box);
    QFETCH(int, code);
    QFETCH(bool, filesPassed);
    QFETCH(bool, stalls);
    MessageBoxScript boxes;
    const QString file = m_dir.filePath("Quillo-2012-09-28_14-05-09.avi");
    // m_dir outlives the test, so a file from an earlier row is removed first; then only
    // fileExists decides whether the file is there.
    QFile::remove(file);
    if (fileExists) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (recording)
        QCOMPARE(m_service->startRecording(), 0);
    m_service->written = {file};
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    forceStop([this] { m_service->forceStopRecording(); }, stalls, stopped);
    // forceStop reports its failures through QVERIFY2, which returns only from forceStop itself,
    // so the test stops here.
    if (QTest::currentTestFailed())
        return;
    // The report may come only after the folder is released, from the event loop, so it is waited
    // for.
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.lastText(), box);
    QCOMPARE(boxes.shown().first().informativeText, QStringLiteral("Recording interrupted."));
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).toInt(), code);
    QCOMPARE(stopped.first().at(1).value<QList<QString>>(), filesPassed ? QList<QString>{file} : QList<QString>());
    // Status 1 is emitted only when there was a recording to leave.
    QCOMPARE(statuses(status), recording ? QList<uint>{1} : QList<uint>());
    QCOMPARE(m_service->actionStatus(), 1u);
}

void TestRecordingCommonImpl::forcedStopWithError_data()
{
    QTest::addColumn<bool>("stalls");
    QTest::newRow("the folder answers") << false;
    QTest::newRow("the folder stalls") << true;
}

void TestRecordingCommonImpl::forcedStopWithError()
{
    QFETCH(bool, stalls);
    MessageBoxScript boxes;
    QCOMPARE(m_service->startRecording(), 0);
    // One file with pictures in it, one left empty and one never made.
    QFile kept(m_dir.filePath("x.avi"));
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("RIFF") == 4);
    kept.close();
    QFile empty(m_dir.filePath("y.avi"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    m_service->written = {m_dir.filePath("x.avi"), m_dir.filePath("y.avi"), m_dir.filePath("z.avi")};
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    forceStop(
        [this] {
            // Here the box text and the informative text trade places compared with forcedStops:
            // the caller's message becomes the informative text.
            m_service->forceStopRecordingWithError(-5000, "Use XVID codec failed. Please contact customer service");
        },
        stalls, stopped);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("Recording interrupted."));
    QCOMPARE(boxes.shown().first().informativeText,
             QStringLiteral("Use XVID codec failed. Please contact customer service"));
    QCOMPARE(stopped.size(), 1);
    // The caller's error code is passed on unchanged as the stop's code.
    QCOMPARE(stopped.first().at(0).toInt(), -5000);
    // What was written before the error is handed on, for the window to offer; nothing that holds nothing.
    QCOMPARE(stopped.first().at(1).value<QList<QString>>(), QList<QString>{m_dir.filePath("x.avi")});
    QCOMPARE(m_service->actionStatus(), 1u);
}

void TestRecordingCommonImpl::forcedStopWhoseStopFailsEndsIdle()
{
    MessageBoxScript boxes;
    QCOMPARE(m_service->startRecording(), 0);
    m_service->stopResult = -1;
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    m_service->forceStopRecording();
    // Checked at once, without QTRY: with the folder answering, the report comes before
    // forceStopRecording returns.
    QCOMPARE(stopped.size(), 1);
    // The capture is over: the service must not go on showing a recording that cannot be stopped.
    QCOMPARE(m_service->actionStatus(), 1u);
    QCOMPARE(m_service->startRecording(), 0);
    // The failed stop still gave back the recording's monitor user, so the platform monitor was
    // stopped once.
    QCOMPARE(m_service->monitorStops, 1);
}

void TestRecordingCommonImpl::monitorUsersAreCounted()
{
    // Two users start the platform monitor once. The first stop only lowers the count; the second
    // reaches the platform; a third, with no user left, is ignored.
    QCOMPARE(m_service->startAudioMonitor(), 0);
    QCOMPARE(m_service->startAudioMonitor(), 0);
    QCOMPARE(m_service->monitorStarts, 1);
    m_service->stopAudioMonitor();
    QCOMPARE(m_service->monitorStops, 0);
    m_service->stopAudioMonitor();
    QCOMPARE(m_service->monitorStops, 1);
    m_service->stopAudioMonitor();
    QCOMPARE(m_service->monitorStops, 1);

    m_service->monitorResult = -2001;
    // A failed start counts no user, so the stop after it does not reach the platform.
    QCOMPARE(m_service->startAudioMonitor(), -2001);
    m_service->stopAudioMonitor();
    QCOMPARE(m_service->monitorStops, 1);
}

void TestRecordingCommonImpl::recordingWithoutMicrophoneLeavesOtherMonitorUsers()
{
    MessageBoxScript boxes;
    // The recording's own monitor call fails (no microphone yet) and still the start succeeds.
    m_service->monitorResult = -2001;
    QCOMPARE(m_service->startRecording(), 0);
    // The settings dialog's meter starts once a microphone is there.
    m_service->monitorResult = 0;
    // The meter's user starts the monitor, since the recording's own call failed and so counted no
    // user.
    QCOMPARE(m_service->startAudioMonitor(), 0);
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    // The recording held no user, so its stop leaves the meter's monitor running.
    QCOMPARE(m_service->monitorStops, 0);
    QCOMPARE(m_service->startRecording(), 0);
    m_service->forceStopRecording();
    // The second recording joined the running monitor as a user of its own; the forced stop gave
    // that user back, and the meter's user keeps the monitor alive.
    QCOMPARE(m_service->monitorStops, 0);
    // The recording after the forced stop held a user of its own and gave it back; the meter's remains.
    m_service->stopAudioMonitor();
    QCOMPARE(m_service->monitorStops, 1);
}

void TestRecordingCommonImpl::exitConfirmationReleasesTheRecordingsMonitor()
{
    MessageBoxScript boxes;
    QCOMPARE(m_service->startRecording(), 0);
    boxes.answerNext(QMessageBox::Yes);
    QList<QString> files;
    // Confirming the exit stops the recording and gives back its monitor user, which was the only
    // one, so the platform monitor stops.
    QCOMPARE(m_service->confirmExitWhileRecording(&files), 0);
    QCOMPARE(m_service->monitorStops, 1);
    // A later user starts the monitor afresh.
    QCOMPARE(m_service->startAudioMonitor(), 0);
    // With the count back at zero, a new user makes the platform start the monitor again.
    QCOMPARE(m_service->monitorStarts, 2);
}

void TestRecordingCommonImpl::referenceCounting()
{
    auto *service = new ScriptedRecording;
    // QPointer turns null once the object is deleted, which shows when the last reference went.
    QPointer<ScriptedRecording> alive(service);
    service->addRef();
    // A new service holds one reference; one addRef and one release leave it at one, so the object
    // lives on.
    service->release();
    QVERIFY(alive);
    service->release();
    QVERIFY(!alive);
}

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestRecordingCommonImpl)
#include "tst_RecordingCommonImpl.moc"
