#include "AVIRecordingThread.h"
#include "AviProbe.h"
#include "AviRepair.h"
#include "ExitRegistrations.h"
#include "MediaFileProbe.h"
#include "MessageBoxScript.h"
#include "PrivateMount.h"
#include "RecordingFakes.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

// What the capture thread is waited for: its grabs and its end, a full disk's finish included. Seconds in a
// plain build; the sanitized one, several times slower, stretches it as its watchdogs are stretched.
int waitMs()
{
    constexpr int kPlainMs = 10000;
    return kPlainMs * TestTimeScale::total();
}

// Fills the file system of folder to its last byte, as another program writing a large file does: blocks
// while they fit, then halves down to single bytes. True when not one more byte could be written.
bool fillToTheLastByte(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler.bin"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, '\x55');
    for (qint64 size = block.size(); size > 0; size /= 2) {
        while (filler.write(block.constData(), size) == size) {}
    }
    return filler.write("x", 1) != 1;
}

// What the file holds on its disk past its length: the room made ahead for its ending, once it is finished
// less than the page its last bytes are in.
qint64 roomPastTheEnd(const QString &file)
{
    struct stat status;
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return -1;
    return qint64(status.st_blocks) * 512 - qint64(status.st_size);
}

} // namespace

class TestAVIRecordingThread : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<FakeGrabber> m_grabber;
    std::unique_ptr<AVIRecordingThread> m_thread;
    std::atomic<qint64> m_free{qint64(1) << 40};
    QString m_folder;
    int m_folders = 0;

    void makeThread(std::shared_ptr<VideoEncoderFactory> factory = nullptr, bool realFreeSpace = false)
    {
        m_clock = std::make_shared<ManualClock>();
        m_grabber = std::make_shared<FakeGrabber>(QSize(160, 90));
        m_thread = std::make_unique<AVIRecordingThread>();
        m_thread->setBackends({m_clock, m_grabber, std::make_shared<FakeAudioSource>(), factory});
        if (!realFreeSpace)
            m_thread->setFreeSpaceQuery([this](const QString &) { return m_free.load(); });
    }
    static void setSaveFolder(const QString &folder)
    {
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setSavePath(folder);
        settings->release();
    }
    // A file finished as its recording ended: the start-up repair has nothing left to do, a player reads it
    // to its end without a complaint and finds the length its chunks hold, and its sound is whole. Its index
    // was written, as at any other end: the room for it was kept while the disk filled.
    // The program's own look at a file, made for the test.
    static bool unfinished(const QString &file)
    {
        const UserFolders::TestsOwn own;
        return AviRepair::isUnfinished(file);
    }
    static void verifyPlaysToItsEnd(const QString &file, bool withSound)
    {
        QVERIFY(!unfinished(file));
        const AviProbe probe(file);
        QVERIFY2(probe.readable(), probe.failure());
        QCOMPARE(probe.decodingErrors(), QByteArray());
        MediaFileProbe::Result media;
        {
            const UserFolders::TestsOwn own;
            media = MediaFileProbe::probe(file);
        }
        QVERIFY(media.playable);
        QCOMPARE(media.hasAudio, withSound);
        const AviProbe::Contents contents = AviProbe::contents(file);
        QVERIFY(contents.indexed);
        QVERIFY2(qAbs(media.durationMs - contents.videoSlots * 40) <= 80,
                 qPrintable(QStringLiteral("%1 ms for %2 slots").arg(media.durationMs).arg(contents.videoSlots)));
        if (withSound) {
            QCOMPARE(probe.stream("audio").value("nb_frames").toString().toLongLong(), contents.audioBytes / 4);
            QCOMPARE(qint64(probe.audioSamples().size()), contents.audioBytes);
        }
    }
    // Waits (in real time) until the capture thread has ended by itself.
    bool waitForEnd()
    {
        return QTest::qWaitFor([this] { return !m_thread->isRecording(); }, waitMs());
    }
    // A stop soon after the start: a busy machine may not have let the capture thread open its file by then,
    // and the stop then leaves the capture to end by itself once it has, as the window does not wait for a
    // folder. What it recorded is known once it has ended.
    bool stopSoonAfterStart()
    {
        return m_thread->stopRecording() && QTest::qWaitFor([this] { return m_thread->isFinished(); }, waitMs());
    }

private Q_SLOTS:
    void init()
    {
        m_free = qint64(1) << 40;
        // Names carry the second of the start, so each test records into a folder of its own.
        m_folder = m_dir.filePath(QString::number(++m_folders));
        QVERIFY(QDir().mkpath(m_folder));
        setSaveFolder(m_folder + "/");
        // The recordings' folder is the user's: the window's thread may make no file call on it.
        UserFolders::mark(m_folder);
        makeThread();
    }
    void cleanup()
    {
        UserFolders::releaseAll();
        UserFolders::unmarkAll();
        m_thread.reset();
    }
    void freeSpaceFloorAtStart_data();
    void freeSpaceFloorAtStart();
    void startWhileRecordingAndStopWhileIdle();
    void stopRightAfterStartKeepsAFrame();
    void everyRecordingSharesOneFinishAtExit();
    void firstFrameFailures_data();
    void firstFrameFailures();
    void diskFillingUpEndsTheRecording();
    void writerFailureEndsTheRecording();
    void aLostScreenEndsTheCapture();
    void timerModeRecordsOnItsThread();
    void timerModeFloorEndsTheCapture();
    void aHungFirstFrameFailsTheTimerModeStart_data();
    void aHungFirstFrameFailsTheTimerModeStart();
    void aRemovedDestinationEndsTheCapture_data();
    void aRemovedDestinationEndsTheCapture();
    void fullDiskLeavesAPlayableFile_data();
    void fullDiskLeavesAPlayableFile();
    void aDiskFilledByAnotherProgramLeavesAPlayableFile_data();
    void aDiskFilledByAnotherProgramLeavesAPlayableFile();
    void theWindowDoesNotWaitForTheFinish_data();
    void theWindowDoesNotWaitForTheFinish();
    void aFullDiskWaitsForNoUndeliveredSound_data();
    void aFullDiskWaitsForNoUndeliveredSound();
    void aSlowEncoderStartSkipsNoSlot_data();
    void aSlowEncoderStartSkipsNoSlot();
    void theCountDownPreparesTheRecording();
    void aCancelledCountDownLeavesNoFile();
    void aFolderThatStallsHoldsNoStart_data();
    void aFolderThatStallsHoldsNoStart();
    void theEndWaitsForNoCaptureHeldByItsFolder();
    void aSilentMicrophoneIsGivenUp();
};

void TestAVIRecordingThread::freeSpaceFloorAtStart_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("starts");
    QTest::newRow("exactly 10 MiB") << qint64(10485760) << true;
    QTest::newRow("one byte less") << qint64(10485759) << false;
    QTest::newRow("unknown volume") << qint64(-1) << false;
}

void TestAVIRecordingThread::freeSpaceFloorAtStart()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, starts);
    m_free = freeBytes;
    MessageBoxScript boxes;
    const bool started = m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice);
    if (starts) {
        QVERIFY(started);
        QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_NO_ERROR));
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(stopSoonAfterStart());
        QVERIFY(QFileInfo::exists(m_thread->outputFile()));
    } else {
        // The start waits only kOpenAnswerMs for the capture thread's look at the folder, which a loaded machine
        // may not schedule that soon: the start then goes on, and the capture ends with the cause, which the
        // service's status poll tells; a start refused at once tells it in its box.
        if (started) {
            QVERIFY(waitForEnd());
        } else {
            QCOMPARE(boxes.lastText(), QStringLiteral("Not enough disk space for recording."));
            QCOMPARE(boxes.shown().first().title, QStringLiteral("Warning"));
        }
        QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
        QVERIFY(!QFileInfo::exists(m_thread->outputFile()));
        QVERIFY(!m_thread->isRecording());
    }
    QVERIFY(m_thread->outputFile().startsWith(m_folder + "/Quillo-"));
    QVERIFY(m_thread->outputFile().endsWith(".avi"));
}

void TestAVIRecordingThread::startWhileRecordingAndStopWhileIdle()
{
    QVERIFY(m_thread->stopRecording());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_NOT_RECORDING));
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    const QString first = m_thread->outputFile();
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_ALREADY_RECORDING));
    QCOMPARE(m_thread->outputFile(), first);
    QVERIFY(m_thread->isRecording());
    QVERIFY(stopSoonAfterStart());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_NO_ERROR));
    QVERIFY(!m_thread->isRecording());
}

void TestAVIRecordingThread::stopRightAfterStartKeepsAFrame()
{
    QVERIFY(m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(stopSoonAfterStart());
    const QStringList files = m_thread->recordedFiles();
    QCOMPARE(files.size(), 1);
    const AviProbe probe(files.first());
    QVERIFY2(probe.readable(), probe.failure());
    QVERIFY(probe.stream("video").value("nb_read_frames").toString().toInt() >= 1);
    QCOMPARE(probe.stream("video").value("codec_tag_string").toString(), QStringLiteral("XVID"));
}

// A school day holds many recordings, each by a capture object of its own or by the same one: the finish at exit is
// registered once, not once more at every recording's first frame. Nothing else in this program hands a function
// to atexit.
void TestAVIRecordingThread::everyRecordingSharesOneFinishAtExit()
{
    constexpr int kRecordings = 4;
    for (int n = 0; n < kRecordings; ++n) {
        if (n % 2 == 1)
            makeThread();
        QVERIFY(m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
        QVERIFY(stopSoonAfterStart());
        QCOMPARE(m_thread->recordedFiles().size(), 1);
    }
    QCOMPARE(ExitRegistrations::counts(), QList<int>{1});
}

void TestAVIRecordingThread::firstFrameFailures_data()
{
    QTest::addColumn<bool>("screenFails");
    QTest::addColumn<bool>("codecsMissing");
    QTest::addColumn<int>("code");
    QTest::newRow("no picture") << true << false << int(RECORDING_THREAD_ADD_FRAME_FAILED);
    QTest::newRow("no codec") << false << true << int(RECORDING_THREAD_VIDEO_CODEC_FAILED);
}

void TestAVIRecordingThread::firstFrameFailures()
{
    QFETCH(bool, screenFails);
    QFETCH(bool, codecsMissing);
    QFETCH(int, code);
    if (codecsMissing)
        makeThread(std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID", "DIB "}));
    m_grabber->fail = screenFails;
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), code);
    // Eleven attempts in a row, each with its own grab when the screen answers.
    QCOMPARE(m_grabber->grabs.load(), screenFails ? 0 : 11);
}

void TestAVIRecordingThread::diskFillingUpEndsTheRecording()
{
    QVERIFY(m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 20; }, waitMs()));
    m_free = 10485759;
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    const AviProbe probe(m_thread->recordedFiles().first());
    QVERIFY2(probe.readable(), probe.failure());
    QVERIFY(probe.stream("video").value("nb_read_frames").toString().toInt() > 20);
}

void TestAVIRecordingThread::writerFailureEndsTheRecording()
{
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    // Named once the capture thread has looked at the folder, which a busy machine may run after the start.
    QVERIFY(QTest::qWaitFor([this] { return !m_thread->outputFile().isEmpty(); }, waitMs()));
    const QFileInfo first(m_thread->outputFile());
    QVERIFY(QDir().mkpath(first.dir().filePath(first.completeBaseName() + "_2.avi")));
    // The clock reaches the split, whose file cannot be created.
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 5; }, waitMs()));
    m_grabber->onGrab = [this] { m_clock->advance(60000); };
    QVERIFY(waitForEnd());
    // Not a full disk: the recording ends with the writer's own cause.
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_WRITER_FAILED));
    QVERIFY(!m_thread->failureCause().isEmpty());
    QCOMPARE(m_thread->recordedFiles(), QStringList{first.filePath()});
    QVERIFY(AviProbe(first.filePath()).readable());
}

void TestAVIRecordingThread::aLostScreenEndsTheCapture()
{
    m_grabber->loseAfter = 8;
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_SCREEN_LOST));
    QCOMPARE(m_thread->failureCause(), QStringLiteral("The recorded screen was disconnected."));
    const AviProbe probe(m_thread->recordedFiles().first());
    QVERIFY2(probe.readable(), probe.failure());
    QCOMPARE(probe.stream("video").value("nb_read_frames").toString().toInt(), 8);

    // The next start takes the screen of its own moment and records.
    m_grabber->loseAfter = -1;
    const int selections = m_grabber->selections;
    QVERIFY(m_thread->startRecording(0, 160, 90, QByteArray()));
    QCOMPARE(m_grabber->selections.load(), selections + 1);
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 12; }, waitMs()));
    QVERIFY(m_thread->isRecording());
    QVERIFY(m_thread->stopRecording());
}

void TestAVIRecordingThread::timerModeRecordsOnItsThread()
{
    QVERIFY(m_thread->startRecording("DIB ", 0, 160, 90, QByteArray()));
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_NO_ERROR));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 10; }, waitMs()));
    QVERIFY(m_thread->addFrame());
    QVERIFY(m_thread->isRecording());
    QVERIFY(m_thread->stopWithin(waitMs()));
    QVERIFY(!m_thread->isRecording());
    const AviProbe probe(m_thread->recordedFiles().first());
    QCOMPARE(probe.stream("video").value("codec_name").toString(), QStringLiteral("rawvideo"));
    QVERIFY(probe.stream("video").value("nb_read_frames").toString().toInt() > 10);

    // A codec that cannot be set up still starts: the later frames use XviD.
    makeThread();
    QVERIFY(m_thread->startRecording("ABCD", 0, 160, 90, QByteArray()));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 5; }, waitMs()));
    QVERIFY(m_thread->stopWithin(waitMs()));
    QCOMPARE(AviProbe(m_thread->recordedFiles().first()).stream("video").value("codec_tag_string").toString(),
             QStringLiteral("XVID"));
}

// The retry's frame pump runs on the window's thread every 10 ms: it learns of the full disk from the capture's
// own look, and never asks the folder itself (a share that stalls would hold the window at every frame).
void TestAVIRecordingThread::timerModeFloorEndsTheCapture()
{
    std::atomic<int> windowLooks{0};
    m_thread->setFreeSpaceQuery([this, &windowLooks](const QString &) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++windowLooks;
        return m_free.load();
    });
    QVERIFY(m_thread->startRecording("DIB ", 0, 160, 90, QByteArray()));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 3; }, waitMs()));
    QVERIFY(m_thread->addFrame());
    m_free = 1000;
    QVERIFY(QTest::qWaitFor([this] { return !m_thread->addFrame(); }, waitMs()));
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    QVERIFY(!m_thread->addFrame());
    QVERIFY(AviProbe(m_thread->recordedFiles().first()).readable());
    QCOMPARE(windowLooks.load(), 0);
}

void TestAVIRecordingThread::aHungFirstFrameFailsTheTimerModeStart_data()
{
    QTest::addColumn<bool>("encoderHangs");
    QTest::newRow("the grab hangs") << false;
    QTest::newRow("the encoder's opening hangs") << true;
}

// The uncompressed retry's start waits on the GUI thread for the capture thread's first frame: one that never
// comes fails the start instead of freezing the window.
void TestAVIRecordingThread::aHungFirstFrameFailsTheTimerModeStart()
{
    QFETCH(bool, encoderHangs);
    // Far beyond the start's own limit: a start still waiting then waits without one.
    constexpr int kRescueMs = 4 * AVIRecordingThread::kFirstFrameLimitMs;
    QSemaphore gate;
    auto hang = std::make_shared<std::atomic<bool>>(true);
    auto encoders = std::make_shared<SlowStartEncoderFactory>(m_clock, 0, 0);
    if (encoderHangs)
        encoders->openGate = &gate;
    else
        m_grabber->onGrab = [hang, &gate] {
            if (*hang)
                gate.acquire();
        };
    m_thread->setBackends({m_clock, m_grabber, std::make_shared<FakeAudioSource>(), encoders});
    // Lets the hung capture go once the start has answered, or after kRescueMs when it does not answer.
    QSemaphore answered;
    std::atomic<bool> rescued{false};
    std::unique_ptr<QThread> watchdog(QThread::create([&] {
        rescued = !answered.tryAcquire(1, kRescueMs);
        *hang = false;
        gate.release(2);
    }));
    watchdog->start();
    const bool started = m_thread->startRecording("DIB ", 0, 160, 90, {});
    answered.release();
    watchdog->wait();
    QVERIFY2(!rescued, "the start waited for the first frame without a bound");
    QVERIFY(!started);
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_ADD_FRAME_FAILED));
    // As after failed first-frame attempts: the capture counts as running until its caller stops it.
    QVERIFY(m_thread->isRecording());
    QVERIFY(m_thread->stopWithin(waitMs()));
    QVERIFY(!m_thread->isRecording());
    m_grabber->onGrab = nullptr;

    // The next start waits for its own first frame, not for the late one of the capture before.
    QVERIFY(m_thread->startRecording("DIB ", 0, 160, 90, {}));
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_NO_ERROR));
    QVERIFY(m_thread->stopWithin(waitMs()));
}

void TestAVIRecordingThread::aRemovedDestinationEndsTheCapture_data()
{
    QTest::addColumn<QString>("removal");
    QTest::newRow("the folder removed") << "folder";
    QTest::newRow("the folder removed and made again") << "folder made again";
    QTest::newRow("the file removed") << "file";
    QTest::newRow("the file replaced under its name") << "file replaced";
    QTest::newRow("the second file removed") << "second file";
}

// The free-space query answers for the nearest folder still there, so only the file itself tells that the
// recording goes nowhere.
void TestAVIRecordingThread::aRemovedDestinationEndsTheCapture()
{
    QFETCH(QString, removal);
    QVERIFY(m_thread->startRecording(0, 160, 90, {}));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 5; }, waitMs()));
    QString file = m_thread->outputFile();
    if (removal == QLatin1String("second file")) {
        // The clock passes the split into the next file once, and not the one after it.
        m_grabber->onGrab = [clock = m_clock, until = m_clock->nowMs() + WinAVIRecordingImpl::kSegmentMs + 30000] {
            if (qint32(until - clock->nowMs()) > 0)
                clock->advance(60000);
        };
        QVERIFY(QTest::qWaitFor([this] { return m_thread->recordedFiles().size() == 2; }, waitMs()));
        file = m_thread->recordedFiles().last();
    }
    if (removal.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir(m_folder).removeRecursively());
        if (removal.endsWith(QLatin1String("made again")))
            QVERIFY(QDir().mkpath(m_folder));
    } else if (removal == QLatin1String("file replaced")) {
        QSaveFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another program's file");
        QVERIFY(other.commit());
    } else {
        QVERIFY(QFile::remove(file));
    }
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_DESTINATION_GONE));
    QVERIFY(!m_thread->failureCause().isEmpty());
    QVERIFY(m_thread->stopRecording());
    if (removal == QLatin1String("file replaced"))
        QCOMPARE(QFile(file).size(), qint64(qstrlen("another program's file")));
}

void TestAVIRecordingThread::fullDiskLeavesAPlayableFile_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("pictures only") << false;
    QTest::newRow("with sound") << true;
}

void TestAVIRecordingThread::fullDiskLeavesAPlayableFile()
{
    QFETCH(bool, withSound);
    QTemporaryDir small;
    const PrivateMount disk = PrivateMount::smallDisk(small.path(), 6 * 1024 * 1024);
    if (!disk.isMounted())
        return;
    setSaveFolder(small.path() + "/");
    // The floor is passed (the query says there is room) so the writes themselves fail on the full disk.
    // The microphone hands over 40 ms of sound a picture.
    auto microphone = std::make_shared<FakeAudioSource>();
    m_grabber->onGrab = [microphone] { microphone->push(1000, 1280); };
    m_thread->setBackends({m_clock, m_grabber, microphone,
                           std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID"})});
    QVERIFY(m_thread->startRecording(0, 320, 180, withSound ? FakeAudioSource::kDevice : QByteArray()));
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    const QString file = m_thread->recordedFiles().first();
    verifyPlaysToItsEnd(file, withSound);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(AviProbe(file).stream("video").value("nb_read_frames").toString().toInt() > 5);
}

void TestAVIRecordingThread::aDiskFilledByAnotherProgramLeavesAPlayableFile_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::addColumn<bool>("floorNoticesFirst");
    QTest::newRow("the free-space floor notices, pictures only") << false << true;
    QTest::newRow("the free-space floor notices, with sound") << true << true;
    QTest::newRow("a write fails first, pictures only") << false << false;
    QTest::newRow("a write fails first, with sound") << true << false;
}

void TestAVIRecordingThread::aDiskFilledByAnotherProgramLeavesAPlayableFile()
{
    QFETCH(bool, withSound);
    QFETCH(bool, floorNoticesFirst);
    // Room above the floor at the start, filled to its last byte by another program ten seconds in: the
    // index of that much is larger than the room a last, partly used page of the file could still give.
    constexpr int kFilledAtGrab = 250;
    QTemporaryDir small;
    const PrivateMount disk = PrivateMount::smallDisk(small.path(), 20 * 1024 * 1024);
    if (!disk.isMounted())
        return;
    setSaveFolder(small.path() + "/");
    makeThread(nullptr, floorNoticesFirst);
    auto microphone = std::make_shared<FakeAudioSource>();
    auto filled = std::make_shared<std::atomic<int>>(0);
    m_grabber->onGrab = [microphone, grabber = m_grabber.get(), filled, folder = small.path()] {
        microphone->push(1000, 1280);
        if (grabber->grabs == kFilledAtGrab)
            *filled = fillToTheLastByte(folder) ? 1 : -1;
    };
    m_thread->setBackends({m_clock, m_grabber, microphone, nullptr});
    QVERIFY(m_thread->startRecording(0, 320, 180, withSound ? FakeAudioSource::kDevice : QByteArray()));
    QVERIFY(waitForEnd());
    QCOMPARE(filled->load(), 1);
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    // Right after the end, the disk still full to the last byte.
    const QString file = m_thread->recordedFiles().first();
    verifyPlaysToItsEnd(file, withSound);
    if (QTest::currentTestFailed())
        return;
    // Every picture recorded before the disk filled is kept.
    QVERIFY(AviProbe(file).stream("video").value("nb_read_frames").toString().toInt() >= kFilledAtGrab);
    // The room its ending did not take went back to the disk.
    constexpr qint64 kPageBytes = 4096;
    QVERIFY2(roomPastTheEnd(file) < kPageBytes, qPrintable(QString::number(roomPastTheEnd(file))));
}

void TestAVIRecordingThread::theWindowDoesNotWaitForTheFinish_data()
{
    QTest::addColumn<bool>("timerMode");
    QTest::newRow("the status poll") << false;
    QTest::newRow("the uncompressed retry's frame pump") << true;
}

void TestAVIRecordingThread::theWindowDoesNotWaitForTheFinish()
{
    QFETCH(bool, timerMode);
    auto microphone = std::make_shared<FakeAudioSource>();
    m_grabber->onGrab = [microphone] { microphone->push(1000, 1280); };
    m_thread->setBackends({m_clock, m_grabber, microphone, nullptr});
    QVERIFY(timerMode ? m_thread->startRecording("DIB ", 0, 160, 90, FakeAudioSource::kDevice)
                      : m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 10; }, waitMs()));
    // The capture ends by itself, and its finish is held up (as by a long repair) until the test lets it go.
    QSemaphore finishing;
    QSemaphore letGo;
    const auto openUp = qScopeGuard([&letGo] { letGo.release(); });
    microphone->onStop = [&finishing, &letGo] {
        finishing.release();
        letGo.acquire();
    };
    m_free = AVIRecordingThread::kMinFreeBytes - 1;
    QVERIFY(finishing.tryAcquire(1, waitMs()));
    // The window's calls answer at once, however long the finish takes; the bound only tells a wait for the
    // finish from a call of microseconds on a loaded machine.
    constexpr auto kAnswerBound = std::chrono::seconds(3);
    std::future<bool> call = std::async(std::launch::async, [this, timerMode] {
        return timerMode ? m_thread->addFrame() : m_thread->isRecording();
    });
    const bool answered = call.wait_for(kAnswerBound) == std::future_status::ready;
    letGo.release();
    QVERIFY2(answered, "the window waited for the capture's finish");
    // Until the files are finished the recording counts as running, so the window hands on none too early;
    // the frame pump learns that the recording is ending.
    QCOMPARE(call.get(), !timerMode);
    QVERIFY(waitForEnd());
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    QVERIFY(!unfinished(m_thread->recordedFiles().first()));
}

void TestAVIRecordingThread::aFullDiskWaitsForNoUndeliveredSound_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("waitsForSound");
    QTest::newRow("the free-space floor") << "floor" << false;
    QTest::newRow("the uncompressed retry's frame pump") << "pump" << false;
    // A stop the user asks for keeps the sound up to its moment, however long the input takes to hand it over.
    QTest::newRow("the user's stop") << "stop" << true;
}

// A microphone that delivers its sound in large blocks holds up to seconds of it when the recording ends. A
// full disk can take none of it: the capture ends, and the window learns it, without waiting for that sound.
void TestAVIRecordingThread::aFullDiskWaitsForNoUndeliveredSound()
{
    QFETCH(QString, end);
    QFETCH(bool, waitsForSound);
    auto microphone = std::make_shared<FakeAudioSource>();
    m_grabber->onGrab = [microphone] { microphone->push(1000, 1280); };
    m_thread->setBackends({m_clock, m_grabber, microphone, nullptr});
    QVERIFY(end == "pump" ? m_thread->startRecording("DIB ", 0, 160, 90, FakeAudioSource::kDevice)
                          : m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 10; }, waitMs()));
    // The input's next block comes only when the test lets it.
    QSemaphore waiting;
    QSemaphore delivered;
    const auto deliver = qScopeGuard([&delivered] { delivered.release(); });
    microphone->onDrain = [&waiting, &delivered] {
        waiting.release();
        delivered.acquire();
    };
    if (end == "stop") {
        std::future<bool> stop = std::async(std::launch::async, [this] { return m_thread->stopRecording(); });
        QVERIFY(waiting.tryAcquire(1, waitMs()));
        delivered.release();
        QVERIFY(stop.get());
        QVERIFY(!unfinished(m_thread->recordedFiles().first()));
        return;
    }
    m_free = AVIRecordingThread::kMinFreeBytes - 1;
    if (end == "pump")
        QVERIFY(QTest::qWaitFor([this] { return !m_thread->addFrame(); }, waitMs()));
    QVERIFY(waitForEnd());
    QCOMPARE(waiting.available(), waitsForSound ? 1 : 0);
    QCOMPARE(m_thread->errorCode(), int(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH));
    QVERIFY(!unfinished(m_thread->recordedFiles().first()));
}

void TestAVIRecordingThread::aSlowEncoderStartSkipsNoSlot_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<quint32>("microphoneOpenMs");
    QTest::newRow("XviD") << QString() << quint32(0);
    QTest::newRow("the uncompressed retry") << QStringLiteral("DIB ") << quint32(0);
    QTest::newRow("XviD with a microphone slow to open") << QString() << quint32(600);
}

void TestAVIRecordingThread::aSlowEncoderStartSkipsNoSlot()
{
    QFETCH(QString, codec);
    QFETCH(quint32, microphoneOpenMs);
    // As XviD at 1080p on a busy machine: 400 ms to open, 300 ms more for its first frames.
    auto encoders = std::make_shared<SlowStartEncoderFactory>(m_clock, 400, 300);
    auto microphone = std::make_shared<FakeAudioSource>();
    // What the microphone hears while it opens comes before the recorded time.
    constexpr qint16 kBeforeTheStart = 7;
    // By value: a failed check returns while the capture thread may still open the microphone.
    microphone->onStart = [clock = m_clock, microphoneOpenMs, source = microphone.get()] {
        clock->advance(microphoneOpenMs);
        source->push(kBeforeTheStart);
    };
    const QByteArray audioDevice = microphoneOpenMs > 0 ? FakeAudioSource::kDevice : QByteArray();
    m_thread->setBackends({m_clock, m_grabber, microphone, encoders});
    const bool timerMode = !codec.isEmpty();
    QSemaphore gate;
    // A check failing while the gate is shut must not leave the capture thread waiting for ever.
    const auto openUp = qScopeGuard([&gate] { gate.release(); });
    if (timerMode) {
        // The uncompressed retry's start waits for its first frame, so for the preparation too.
        QVERIFY(m_thread->startRecording(codec, 0, 160, 90, audioDevice));
    } else {
        // The start answers while the encoder is still opening, and nothing is grabbed before it is ready:
        // the recorded time has not begun.
        encoders->openGate = &gate;
        QVERIFY(m_thread->startRecording(0, 160, 90, audioDevice));
        QVERIFY(m_thread->isRecording());
        QCOMPARE(encoders->created.load(), 0);
        QCOMPARE(m_grabber->grabs.load(), 0);
        gate.release();
    }
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 40; }, waitMs()));
    QCOMPARE(encoders->warmedUp.load(), 1);
    QVERIFY(timerMode ? m_thread->stopWithin(waitMs()) : m_thread->stopRecording());
    // The set-up took the warmed encoder instead of opening another.
    QCOMPARE(encoders->created.load(), 1);

    const AviProbe probe(m_thread->recordedFiles().first());
    QVERIFY2(probe.readable(), probe.failure());
    QHash<qint64, AviProbe::Packet> bySlot;
    int pictures = 0;
    const QList<AviProbe::Packet> packets = probe.packets("video");
    for (const AviProbe::Packet &packet : packets) {
        bySlot.insert(packet.pts, packet);
        pictures += packet.size > 0 ? 1 : 0;
    }
    // Each slot of the first second has a picture, from slot 1 on: a file's first frame lands there.
    for (qint64 slot = 1; slot < 25; ++slot)
        QVERIFY2(bySlot.value(slot).size > 0, qPrintable(QStringLiteral("slot %1 has no picture").arg(slot)));
    // The file starts with a key frame, whatever the warm-up left in the encoder.
    QVERIFY(bySlot.value(1).key);
    // Every picture grabbed is in the file and nothing else: the warm-up's blank picture is not.
    QCOMPARE(pictures, m_grabber->grabs.load());
    const QByteArray first = probe.firstFrameRgb();
    QVERIFY(first.size() >= 3);
    // The first grab is plain red-ish (hue 0): far from the warm-up's black.
    QVERIFY2(quint8(first.at(0)) > 150, qPrintable(QStringLiteral("first pixel red %1").arg(quint8(first.at(0)))));
    if (microphoneOpenMs > 0) {
        const QByteArray sound = probe.audioSamples();
        QVERIFY(!sound.isEmpty());
        const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
        QVERIFY2(std::find(samples, samples + sound.size() / 2, kBeforeTheStart) == samples + sound.size() / 2,
                 "sound from before the recorded time is in the file");
    }
}

void TestAVIRecordingThread::theCountDownPreparesTheRecording()
{
    // As XviD at 1080p on a busy machine, and a microphone slow to open: all of it during the count-down.
    auto encoders = std::make_shared<SlowStartEncoderFactory>(m_clock, 400, 300);
    auto microphone = std::make_shared<FakeAudioSource>();
    auto microphoneOpen = std::make_shared<std::atomic<bool>>(false);
    microphone->onStart = [clock = m_clock, microphoneOpen] {
        clock->advance(600);
        *microphoneOpen = true;
    };
    m_thread->setBackends({m_clock, m_grabber, microphone, encoders});
    QVERIFY(m_thread->prepareRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([&] { return encoders->warmedUp == 1 && *microphoneOpen; }, waitMs()));
    // Nothing is grabbed while the count-down runs.
    QTest::qWait(50);
    QCOMPARE(m_grabber->grabs.load(), 0);
    m_clock->advance(3000);

    auto firstGrabAt = std::make_shared<std::atomic<quint32>>(0);
    m_grabber->onGrab = [clock = m_clock, firstGrabAt] {
        quint32 none = 0;
        firstGrabAt->compare_exchange_strong(none, clock->nowMs());
    };
    const quint32 startAt = m_clock->nowMs();
    QVERIFY(m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 50; }, waitMs()));
    const quint32 stopAt = m_clock->nowMs();
    QVERIFY(m_thread->stopRecording());
    const quint32 stoppedAt = m_clock->nowMs();

    // The recorded time starts as the count-down ends: its first picture is of that moment.
    QVERIFY2(*firstGrabAt - startAt < 40,
             qPrintable(QStringLiteral("first picture %1 ms late").arg(*firstGrabAt - startAt)));
    QCOMPARE(encoders->created.load(), 1);
    const AviProbe probe(m_thread->recordedFiles().first());
    QVERIFY2(probe.readable(), probe.failure());
    // The file lasts from the start to the stop's request.
    const qint64 videoMs = AviProbe::contents(m_thread->recordedFiles().first()).videoSlots * 40;
    QVERIFY2(videoMs >= qint64(stopAt - startAt) - 40 && videoMs <= qint64(stoppedAt - startAt) + 40,
             qPrintable(QStringLiteral("video %1 ms, recorded %2..%3 ms")
                            .arg(videoMs)
                            .arg(stopAt - startAt)
                            .arg(stoppedAt - startAt)));
    const qint64 soundMs = probe.audioSamples().size() / 32;
    QVERIFY2(qAbs(soundMs - videoMs) <= 40,
             qPrintable(QStringLiteral("sound %1 ms, video %2 ms").arg(soundMs).arg(videoMs)));
}

void TestAVIRecordingThread::aCancelledCountDownLeavesNoFile()
{
    QVERIFY(m_thread->prepareRecording(0, 160, 90, FakeAudioSource::kDevice));
    // The capture thread names its file as it makes it.
    QVERIFY(QTest::qWaitFor([this] { return !m_thread->outputFile().isEmpty(); }, waitMs()));
    const QString file = m_thread->outputFile();
    QVERIFY(QTest::qWaitFor([&file] { return WinAVIRecordingImpl::isBeingWritten(file); }, waitMs()));
    QVERIFY(m_thread->stopRecording());
    QVERIFY(!m_thread->isRecording());
    QCOMPARE(m_grabber->grabs.load(), 0);
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!WinAVIRecordingImpl::isBeingWritten(file));
}

void TestAVIRecordingThread::aFolderThatStallsHoldsNoStart_data()
{
    QTest::addColumn<bool>("countDown");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("started at once") << false << false;
    QTest::newRow("after a count-down") << true << false;
    QTest::newRow("a count-down cancelled") << true << true;
}

void TestAVIRecordingThread::aFolderThatStallsHoldsNoStart()
{
    QFETCH(bool, countDown);
    QFETCH(bool, cancelled);
    // A share whose every call stops answering for a while, the capture's file still to be named and made.
    UserFolders::hold(m_folder, FileCallGuard::Every);
    const QString folder = m_folder;
    std::thread answering([folder] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        UserFolders::release(folder);
    });
    QElapsedTimer held;
    held.start();
    bool answer;
    if (countDown) {
        QVERIFY(m_thread->prepareRecording(0, 160, 90, QByteArray()));
        answer = cancelled ? m_thread->stopRecording() : m_thread->startRecording(0, 160, 90, QByteArray());
    } else {
        answer = m_thread->startRecording(0, 160, 90, QByteArray());
    }
    const qint64 heldMs = held.elapsed();
    answering.join();
    // The start waits kOpenAnswerMs for the file at most, a cancel not at all; the rest is room for a loaded
    // machine.
    QVERIFY2(heldMs < 1000, qPrintable(QStringLiteral("the window was held %1 ms").arg(heldMs)));
    QVERIFY(answer);
    if (cancelled) {
        // The capture ends once the folder answers, leaving nothing behind.
        QVERIFY(QTest::qWaitFor([this] { return !m_thread->isRunning(); }, waitMs()));
        QCOMPARE(m_grabber->grabs.load(), 0);
        QVERIFY(QDir(m_folder).isEmpty());
        return;
    }
    // Once the folder answers, the recording is made there.
    QVERIFY(QTest::qWaitFor([this] { return m_grabber->grabs > 5; }, waitMs()));
    QVERIFY(m_thread->isRecording());
    QVERIFY(m_thread->stopRecording());
    QVERIFY(m_thread->outputFile().startsWith(m_folder + "/Quillo-"));
    QVERIFY(AviProbe(m_thread->outputFile()).readable());
}

void TestAVIRecordingThread::theEndWaitsForNoCaptureHeldByItsFolder()
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLO_FILE_GUARD_HOLD"), QStringLiteral("all=") + m_folder);
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationDirPath() + "/stalledCaptureHelper", {m_folder + "/"});
    QVERIFY(helper.waitForReadyRead(waitMs()));
    QElapsedTimer ending;
    ending.start();
    // Waiting for the capture would take the finish at exit's limit and then the folder's whole stall.
    QVERIFY2(helper.waitForFinished(AVIRecordingThread::kStopLimitMs * 3), qPrintable(helper.readAllStandardError()));
    QVERIFY2(ending.elapsed() < AVIRecordingThread::kStopLimitMs / 2,
             qPrintable(QStringLiteral("the end took %1 ms").arg(ending.elapsed())));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

void TestAVIRecordingThread::aSilentMicrophoneIsGivenUp()
{
    // A microphone that opens and then hands over nothing, as a source nobody feeds.
    m_thread->setBackends({m_clock, m_grabber, std::make_shared<FakeAudioSource>(), nullptr});
    QVERIFY(m_thread->startRecording(0, 160, 90, FakeAudioSource::kDevice));
    QVERIFY(QTest::qWaitFor([this] { return m_thread->microphoneGivenUp(); }, waitMs()));
    QVERIFY(m_thread->isRecording());
    const int grabs = m_grabber->grabs;
    QVERIFY(QTest::qWaitFor([this, grabs] { return m_grabber->grabs > grabs + 25; }, waitMs()));
    QVERIFY(m_thread->stopRecording());
    // The recording went on, its sound silence for its whole length.
    const AviProbe probe(m_thread->recordedFiles().first());
    QVERIFY2(probe.readable(), probe.failure());
    const qint64 videoMs = AviProbe::contents(m_thread->recordedFiles().first()).videoSlots * 40;
    QVERIFY(videoMs > qint64(WinAVIRecordingImpl::kSilentMicrophoneMs));
    const QByteArray sound = probe.audioSamples();
    QVERIFY2(qAbs(sound.size() / 32 - videoMs) <= 40, qPrintable(QString::number(sound.size() / 32)));
    QVERIFY(std::all_of(sound.begin(), sound.end(), [](char byte) { return byte == 0; }));
}

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestAVIRecordingThread)
#include "tst_AVIRecordingThread.moc"
