#include "AVIRecordingThread.h"
#include "AviProbe.h"
#include "AviRepair.h"
#include "LatenessProbe.h"
#include "LumoSystem.h"
#include "MessageBoxScript.h"
#include "PrivateMount.h"
#include "RecordingFakes.h"
#include "RecordingImpl.h"
#include "SettingImpl.h"
#include "StampedPicture.h"
#include "StampedSound.h"
#include "SteadyRecordingClock.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"
#include "WinVolumeController.h"
#include "WriteBehindFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

// The recording service end to end over the real controller and capture thread, with a fake screen,
// microphone and free-space query.
class TestRecordingImpl : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;
    int m_folders = 0;
    QList<AudioInput> m_inputs;
    std::shared_ptr<FakeMixer::State> m_mixer;
    std::unique_ptr<WinVolumeController> m_volume;
    QSharedPointer<AVIRecordingThread> m_thread;
    std::shared_ptr<FakeGrabber> m_grabber;
    std::shared_ptr<FakeAudioSource> m_microphone;
    FakeAudioSource *m_meterMicrophone = nullptr;
    std::atomic<qint64> m_free{qint64(1) << 40};
    RecordingImpl *m_service = nullptr;

    void makeService(std::shared_ptr<VideoEncoderFactory> factory = nullptr)
    {
        m_thread = QSharedPointer<AVIRecordingThread>::create();
        m_thread->setBackends({nullptr, m_grabber, m_microphone, std::move(factory)});
        m_thread->setFreeSpaceQuery([this](const QString &) { return m_free.load(); });
        auto meterMicrophone = std::make_unique<FakeAudioSource>();
        m_meterMicrophone = meterMicrophone.get();
        // The meter's clock stands still: the level it is fed is read however late a loaded machine reads it.
        auto reporter = std::make_unique<WinAudioLevelReporter>([this] { return m_inputs; }, std::move(meterMicrophone),
                                                                std::make_shared<ManualClock>());
        m_service = new RecordingImpl(std::make_unique<WinAVIRecordingCtrl>(m_thread, m_volume.get()),
                                      std::move(reporter));
    }
    static void set(const QString &key, const QVariant &value)
    {
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setValue(key, value);
        settings->release();
    }
    bool waitForFrames(int frames = 3)
    {
        return QTest::qWaitFor([&] { return m_grabber->grabs >= frames; }, 5000);
    }
    QStringList aviFiles() const
    {
        const QStringList names = QDir(m_folder).entryList({"*.avi"}, QDir::Files, QDir::Name);
        QStringList paths;
        for (const QString &name : names)
            paths.append(QDir(m_folder).filePath(name));
        return paths;
    }
    // A recording killed in an earlier session was last written before this one began: the repair leaves alone
    // a file written since the service started, and one written in the very millisecond of its start may be
    // that too.
    static bool writtenEarlier(const QString &file)
    {
        QFile written(file);
        return written.open(QIODevice::ReadWrite)
               && written.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    // The program's own look at a file, made for the test.
    static bool unfinished(const QString &file)
    {
        const UserFolders::TestsOwn own;
        return AviRepair::isUnfinished(file);
    }
    static int videoFrames(const QString &file)
    {
        return AviProbe(file).stream("video").value("nb_read_frames").toString().toInt();
    }

private Q_SLOTS:
    void init()
    {
        // The files are taken from the stop: it waits for them however busy the machine is.
        RecordingImpl::setStopAnswerWaitForTest(AVIRecordingThread::kStopLimitMs);
        // A start looks at its folder on a thread of the folder's own and takes it as not answering after
        // kFolderAnswerWaitMs; these starts are into a local folder, whose look a busy machine may run later.
        RecordingCommonImpl::setFolderAnswerWaitForTest(RecordingCommonImpl::kFolderAnswerWaitMs
                                                        * TestTimeScale::total());
        m_folder = m_dir.filePath(QString::number(++m_folders));
        QVERIFY(QDir().mkpath(m_folder));
        set("savePath", m_folder + "/");
        // The recordings' folder is the user's: the window's thread may make no file call on it.
        UserFolders::mark(m_folder);
        set("recording/videoQuality", 7);
        set("recording/mute", false);
        set("recording/audioSource", "USB Microphone");
        m_inputs = {{"nsrc", "Null source"}, {"usb-mic", "USB Microphone"}};
        m_mixer = std::make_shared<FakeMixer::State>();
        m_volume = std::make_unique<WinVolumeController>([this] { return std::make_unique<FakeMixer>(m_mixer); },
                                                         [this] { return m_inputs; });
        m_grabber = std::make_shared<FakeGrabber>(QSize(160, 90));
        m_microphone = std::make_shared<FakeAudioSource>();
        m_free = qint64(1) << 40;
    }
    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_thread.reset();
        m_volume.reset();
        UserFolders::unmarkAll();
    }

    void recordingSize_data();
    void recordingSize();
    void muteSettingRecordsNoSound();
    void pauseAndResume();
    void fullDiskEndsWithoutRetry();
    void aRemovedFolderEndsTheRecordingWithItsBox();
    void captureEndingByItselfIsInterrupted_data();
    void captureEndingByItselfIsInterrupted();
    void codecFailureLeavesNoFile();
    void endedCaptureIsRetriedUncompressed_data();
    void endedCaptureIsRetriedUncompressed();
    void retryThatCannotStartEndsTheRecording();
    void aFolderThatStallsHoldsNeitherTheWindowNorWhatWasCaptured_data();
    void aFolderThatStallsHoldsNeitherTheWindowNorWhatWasCaptured();
    void whatMemoryCannotHoldForASlowFolderIsTold();
    void theEndWaitsForAFinishThatMovesAndGivesUpOneThatDoesNot();
    void aCountDownGivenUpWhileItsFolderStallsHoldsNoWindow_data();
    void aCountDownGivenUpWhileItsFolderStallsHoldsNoWindow();
    void writeErrorOnAFullDisk();
    void levelMonitor();
    void noMicrophone();
    void aGivenUpMicrophoneIsToldOnceStopped_data();
    void aGivenUpMicrophoneIsToldOnceStopped();
    void theStartDoesNotWaitForTheMeter();
    void sourcePoll();
    void startUpRepairsOnlyOldOwnRecordings();
    void theUserIsToldWhichRecordingsWereRepaired_data();
    void theUserIsToldWhichRecordingsWereRepaired();
    void repairIsNotHeldBackByTheSharedPool();
    void aMediaFolderOnAStalledShareHoldsNoStart();
    void quittingCancelsTheStartUpRepair();
};

void TestRecordingImpl::recordingSize_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<QSize>("size");
    // The height follows the desktop's aspect; the fake screen the writer grabs is 160 × 90.
    const QSize desktop = QGuiApplication::primaryScreen()->geometry().size();
    QTest::newRow("0") << 0 << QSize(640, WinAVIRecordingCtrl::heightForWidth(desktop, 640, true));
    QTest::newRow("1") << 1 << QSize(800, WinAVIRecordingCtrl::heightForWidth(desktop, 800, true));
    QTest::newRow("2") << 2 << QSize(1024, WinAVIRecordingCtrl::heightForWidth(desktop, 1024, true));
    QTest::newRow("7: the screen's own size") << 7 << QSize(160, 90);
}

void TestRecordingImpl::recordingSize()
{
    QFETCH(int, quality);
    QFETCH(QSize, size);
    set("recording/videoQuality", quality);
    makeService();
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(files.size(), 1);
    const QJsonObject video = AviProbe(files.first()).stream("video");
    QCOMPARE(QSize(video.value("width").toInt(), video.value("height").toInt()), size);
    QVERIFY(QFileInfo(files.first()).fileName().startsWith("Quillo-"));
}

void TestRecordingImpl::muteSettingRecordsNoSound()
{
    set("recording/mute", true);
    makeService();
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    // The meter still listens to the configured microphone.
    QCOMPARE(m_meterMicrophone->startedDevice(), QByteArray("usb-mic"));
    QCOMPARE(m_microphone->startedDevice(), QByteArray());
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    const AviProbe probe(files.first());
    QVERIFY2(probe.readable(), probe.failure());
    QVERIFY(probe.stream("audio").isEmpty());

    // Without the setting the recording has the microphone's sound.
    set("recording/mute", false);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames(m_grabber->grabs + 3));
    QTRY_COMPARE(m_microphone->startedDevice(), QByteArray("usb-mic"));
    QCOMPARE(m_service->stopRecording(&files), 0);
    QVERIFY(!AviProbe(files.first()).stream("audio").isEmpty());
}

void TestRecordingImpl::pauseAndResume()
{
    makeService();
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    QCOMPARE(m_service->pauseRecording(), 0);
    QCOMPARE(m_service->actionStatus(), 10u);
    // The writer itself pauses: no picture is taken while paused (one grab may have been under way).
    const int atPause = m_grabber->grabs;
    QTest::qWait(300);
    QVERIFY2(m_grabber->grabs <= atPause + 1, qPrintable(QString::number(m_grabber->grabs - atPause)));
    QCOMPARE(m_service->resumeRecording(), 0);
    QCOMPARE(m_service->actionStatus(), 6u);
    QVERIFY(waitForFrames(m_grabber->grabs + 3));
    m_service->setMute(true);
    QVERIFY(m_service->getMute());
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
}

void TestRecordingImpl::fullDiskEndsWithoutRetry()
{
    MessageBoxScript boxes;
    makeService();
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    m_free = 1000;
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).toInt(), -4000);
    QCOMPARE(boxes.lastText(), QStringLiteral("Not enough disk space!"));
    QCOMPARE(stopped.first().at(1).value<QList<QString>>(), QList<QString>(aviFiles()));
    QCOMPARE(aviFiles().size(), 1);
    QVERIFY(videoFrames(aviFiles().first()) > 0);
    QCOMPARE(m_service->actionStatus(), 1u);
}

// The free-space query still finds room (its folder's disk is there): only the files tell that the recording
// goes nowhere.
void TestRecordingImpl::aRemovedFolderEndsTheRecordingWithItsBox()
{
    MessageBoxScript boxes;
    makeService();
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    const int grabsAtRemoval = m_grabber->grabs;
    QVERIFY(QDir(m_folder).removeRecursively());
    QTRY_COMPARE(stopped.size(), 1);
    // Within a second: the capture takes a picture per 40 ms at the most.
    QVERIFY2(m_grabber->grabs - grabsAtRemoval <= 25, qPrintable(QString::number(m_grabber->grabs - grabsAtRemoval)));
    QCOMPARE(stopped.first().at(0).toInt(), -4001);
    QVERIFY(stopped.first().at(1).value<QList<QString>>().isEmpty());
    QCOMPARE(boxes.lastText(), QStringLiteral("Destination disk removed!"));
    QCOMPARE(boxes.shown().last().informativeText, QStringLiteral("Recording interrupted."));
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(m_service->actionStatus(), 1u);
    QVERIFY(aviFiles().isEmpty());
}

void TestRecordingImpl::captureEndingByItselfIsInterrupted_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("stopUnderWay");
    QTest::newRow("screen unplugged") << "screen" << false;
    QTest::newRow("encoder fails") << "encoder" << false;
    QTest::newRow("screen unplugged while a stop is under way") << "screen" << true;
}

// A capture that ends for another reason than a full disk (the recorded screen unplugged, a failing writer)
// ends the recording with the files written so far and the cause, without the uncompressed retry.
void TestRecordingImpl::captureEndingByItselfIsInterrupted()
{
    QFETCH(QString, cause);
    QFETCH(bool, stopUnderWay);
    MessageBoxScript boxes;
    if (cause == QLatin1String("screen")) {
        m_grabber->loseAfter = 6;
        makeService();
    } else {
        makeService(std::make_shared<FailingEncoderFactory>(6));
    }
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    if (stopUnderWay) {
        // The window stops the recording (the desktop changed) before the service noticed the end itself.
        while (m_thread->isRecording())
            QThread::msleep(5);
        QList<QString> files;
        QCOMPARE(m_service->stopRecording(&files), 0);
        QCOMPARE(files, QList<QString>(aviFiles()));
        QTest::qWait(200);
        QCOMPARE(stopped.size(), 0);
        QCOMPARE(boxes.shown().size(), 0);
        QCOMPARE(m_service->actionStatus(), 1u);
        return;
    }
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).toInt(), -4000);
    QCOMPARE(stopped.first().at(1).value<QList<QString>>(), QList<QString>(aviFiles()));
    QCOMPARE(aviFiles().size(), 1);
    QVERIFY(videoFrames(aviFiles().first()) > 0);
    QCOMPARE(boxes.lastText(), QStringLiteral("Recording interrupted."));
    const QString informative = boxes.shown().last().informativeText;
    if (cause == QLatin1String("screen"))
        QCOMPARE(informative, QStringLiteral("The recorded screen was disconnected."));
    else
        QVERIFY(!informative.isEmpty() && informative != QStringLiteral("Not enough disk space!"));
    QCOMPARE(m_service->actionStatus(), 1u);
    // Nothing is refused afterwards: the next recording takes the screen of its own start.
    m_grabber->loseAfter = -1;
    if (cause == QLatin1String("screen")) {
        QCOMPARE(m_service->startRecording(), 0);
        QVERIFY(waitForFrames(m_grabber->grabs + 3));
        QList<QString> files;
        QCOMPARE(m_service->stopRecording(&files), 0);
    }
}

void TestRecordingImpl::codecFailureLeavesNoFile()
{
    MessageBoxScript boxes;
    makeService(std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID", "DIB "}));
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).toInt(), -5000);
    QVERIFY(stopped.first().at(1).value<QList<QString>>().isEmpty());
    QCOMPARE(boxes.lastText(), QStringLiteral("Recording interrupted."));
    QCOMPARE(boxes.shown().last().informativeText,
             QStringLiteral("Use XVID codec failed. Please contact customer service"));
    QVERIFY(aviFiles().isEmpty());
    QCOMPARE(m_service->actionStatus(), 1u);
}

void TestRecordingImpl::endedCaptureIsRetriedUncompressed_data()
{
    QTest::addColumn<bool>("diskFills");
    QTest::newRow("stopped by the user") << false;
    QTest::newRow("disk fills during the retry") << true;
}

void TestRecordingImpl::endedCaptureIsRetriedUncompressed()
{
    QFETCH(bool, diskFills);
    MessageBoxScript boxes;
    // The first attempt cannot grab its first frame (every try of it fails); afterwards the screen works.
    std::atomic<int> calls{0};
    m_grabber->fail = true;
    m_grabber->onGrab = [&] {
        // A grab takes time, as a real one does.
        QThread::msleep(10);
        if (++calls > 11)
            m_grabber->fail = false;
    };
    makeService();
    // The room is looked for in the folder itself, as the real query does: a look from the window's thread (the
    // retry's frame pump) is the guard's to catch.
    m_thread->setFreeSpaceQuery([this](const QString &folder) {
        LumoSystem::freeSpace(folder);
        return m_free.load();
    });
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    QCOMPARE(m_service->startRecording(), 0);
    QTRY_COMPARE(aviFiles().size(), 2);
    QVERIFY(waitForFrames(3));
    QCOMPARE(m_service->actionStatus(), 6u);
    QList<QString> files;
    if (diskFills) {
        m_free = 1000;
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().at(0).toInt(), -4000);
        files = stopped.first().at(1).value<QList<QString>>();
    } else {
        QCOMPARE(m_service->stopRecording(&files), 0);
        QVERIFY(stopped.isEmpty());
    }
    // Both attempts belong to the recording, the first one first.
    QCOMPARE(files, QList<QString>(aviFiles()));
    const AviProbe retry(files.last());
    QCOMPARE(retry.stream("video").value("codec_name").toString(), QStringLiteral("rawvideo"));
    QVERIFY(videoFrames(files.last()) > 0);
    QCOMPARE(m_service->actionStatus(), 1u);
    QCOMPARE(status.last().at(0).toUInt(), 1u);
}

void TestRecordingImpl::retryThatCannotStartEndsTheRecording()
{
    MessageBoxScript boxes;
    m_grabber->fail = true;
    m_grabber->onGrab = [] { QThread::msleep(10); };
    makeService();
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(m_service->actionStatus(), 1u);
    const QList<QString> files = stopped.first().at(1).value<QList<QString>>();
    QCOMPARE(stopped.first().at(0).toInt(), -4000);
    QVERIFY(!files.isEmpty());
    QCOMPARE(files.first(), aviFiles().first());
    // Idle again for good: a new recording can start.
    m_grabber->fail = false;
    QCOMPARE(m_service->startRecording(), 0);
    QList<QString> next;
    QCOMPARE(m_service->stopRecording(&next), 0);
}

namespace {

// The recording's folder takes no write while stalled is set: a network share that answers seconds late. The
// hook keeps its flag alive, as a write may still be on its way through it when the test has ended.
class StalledWrites
{
public:
    StalledWrites()
    {
        WriteBehindFile::setWriteHook([stalled = m_stalled](const QString &) {
            while (*stalled)
                QThread::msleep(5);
            return 0;
        });
    }
    ~StalledWrites()
    {
        *m_stalled = false;
        WriteBehindFile::setWriteHook({});
    }
    void set(bool stalled) { *m_stalled = stalled; }

private:
    std::shared_ptr<std::atomic<bool>> m_stalled = std::make_shared<std::atomic<bool>>(false);
};

// The folder takes one write each time the test lets it (answer), or every write once opened.
class GatedWrites
{
public:
    GatedWrites()
    {
        WriteBehindFile::setWriteHook([gate = m_gate](const QString &) {
            while (!gate->open && !gate->answers.tryAcquire(1, 5)) {}
            return 0;
        });
    }
    ~GatedWrites()
    {
        open();
        WriteBehindFile::setWriteHook({});
    }
    void answer() { m_gate->answers.release(); }
    void open() { m_gate->open = true; }

private:
    struct Gate
    {
        QSemaphore answers;
        std::atomic<bool> open{false};
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// A microphone on a thread of its own, handing over 40 ms of sound stamped with its capture time (from the
// recording's clock, relative to `from`) every 40 ms; like a sound server, it keeps up to a second of what it
// could not hand over and drops what is older.
class StampingMicrophone
{
public:
    StampingMicrophone(std::shared_ptr<FakeAudioSource> source, std::shared_ptr<RecordingClock> clock)
        : m_source(std::move(source))
        , m_clock(std::move(clock))
        , m_from(m_clock->nowMs())
        , m_thread([this] { run(); })
    {
    }
    ~StampingMicrophone()
    {
        m_running = false;
        m_thread.join();
    }

private:
    static constexpr quint32 kBlockMs = 40;
    static constexpr quint32 kKeptMs = 1000;
    void run()
    {
        quint32 next = m_clock->nowMs();
        while (m_running) {
            const quint32 now = m_clock->nowMs();
            if (now - next > kKeptMs)
                next = now - kKeptMs;
            for (; now - next >= kBlockMs; next += kBlockMs)
                m_source->pushAt(StampedSound::block(int(next - m_from), int(kBlockMs)), next);
            m_clock->sleepFor(kBlockMs / 4);
        }
    }
    std::shared_ptr<FakeAudioSource> m_source;
    std::shared_ptr<RecordingClock> m_clock;
    const quint32 m_from;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// The longest stretch of a series of moments with none in it, from `from` to `until`.
qint64 longestGap(QList<qint64> moments, qint64 from, qint64 until)
{
    std::sort(moments.begin(), moments.end());
    moments.prepend(from);
    moments.append(until);
    qint64 longest = 0;
    for (qsizetype i = 1; i < moments.size(); ++i)
        longest = qMax(longest, moments.at(i) - moments.at(i - 1));
    return longest;
}

} // namespace

void TestRecordingImpl::aFolderThatStallsHoldsNeitherTheWindowNorWhatWasCaptured_data()
{
    QTest::addColumn<bool>("acrossTheStop");
    QTest::newRow("across the stop") << true;
    QTest::newRow("in the middle") << false;
}

// The recording's folder takes no write for seconds (a share that stalls), from before the stop until after
// it or within the recording. The window answers throughout, the stop at once, saying that the files are
// being finished; every picture and every piece of sound captured before the stop reaches the file, held in
// memory meanwhile.
void TestRecordingImpl::aFolderThatStallsHoldsNeitherTheWindowNorWhatWasCaptured()
{
    QFETCH(bool, acrossTheStop);
    // Far above the 200 ms a click must be answered in and a busy machine's own delays, far below the stall.
    constexpr int kLongestHoldMs = 1000;
    constexpr int kStallMs = 4000;
    RecordingImpl::setStopAnswerWaitForTest(RecordingImpl::kStopAnswerMs);
    MessageBoxScript boxes;
    makeService();
    auto clock = std::make_shared<SteadyRecordingClock>();
    m_grabber->stampClock = clock.get();
    m_thread->setBackends({clock, m_grabber, m_microphone, nullptr});
    StalledWrites writes;
    QSignalSpy finished(m_service, &RecordingIntf::recordingFinished);
    QSignalSpy status(m_service, &RecordingIntf::actionStatusChanged);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    const quint32 startMs = clock->nowMs();
    quint32 stopMs = 0;
    {
        const StampingMicrophone microphone(m_microphone, clock);
        // A failed check leaves the folder answering again before the microphone's thread is joined.
        const auto unstall = qScopeGuard([&writes] { writes.set(false); });
        const LatenessProbe window(10);
        QTest::qWait(500);
        writes.set(true);
        if (acrossTheStop) {
            QTest::qWait(1500);
            QElapsedTimer stop;
            stop.start();
            stopMs = clock->nowMs();
            QList<QString> none;
            QCOMPARE(m_service->stopRecording(&none), int(RecordingIntf::RECORDING_FINISHING));
            QVERIFY2(stop.elapsed() < kLongestHoldMs, qPrintable(QString::number(stop.elapsed())));
            QVERIFY(none.isEmpty());
            QCOMPARE(m_service->actionStatus(), uint(RecordingIntf::RECORDING_STATUS_FINISHING));
            QCOMPARE(status.last().at(0).toUInt(), uint(RecordingIntf::RECORDING_STATUS_FINISHING));
            // Nothing records beside the finish.
            QCOMPARE(m_service->startRecording(), int(RECORDING_ALREADY_RECORDING));
            QTest::qWait(kStallMs - 1500);
            QVERIFY(finished.isEmpty());
            writes.set(false);
        } else {
            QTest::qWait(kStallMs);
            writes.set(false);
            QTest::qWait(500);
            stopMs = clock->nowMs();
            QList<QString> files;
            const int stopped = m_service->stopRecording(&files);
            QVERIFY(stopped == 0 || stopped == int(RecordingIntf::RECORDING_FINISHING));
            if (stopped == 0)
                finished.append({QVariant::fromValue(files), true});
        }
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000));
        QVERIFY2(window.worstHeldMs() < kLongestHoldMs, qPrintable(QString::number(window.worstHeldMs())));
    }
    QCOMPARE(finished.first().at(1).toBool(), true);
    const QList<QString> files = finished.first().at(0).value<QList<QString>>();
    QCOMPARE(files, QList<QString>(aviFiles()));
    QCOMPARE(m_service->actionStatus(), 1u);
    // Nothing was refused: the memory held the stall.
    QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));

    const AviProbe probe(files.first());
    QCOMPARE(probe.decodingErrors(), QByteArray());
    QList<qint64> pictures;
    for (const QImage &picture : probe.videoFrames()) {
        bool ok = false;
        const quint32 tick = StampedPicture::tick(picture, &ok);
        if (ok && qint32(tick - startMs) >= 0)
            pictures << qint64(tick - startMs);
    }
    QList<qint64> sound;
    for (const StampedSound::Place &place : StampedSound::places(probe.audioSamples()))
        sound << place.capturedMs;
    // Up to the stop, less what the last slot and sound block may still have been on their way with.
    constexpr qint64 kInFlightMs = 200;
    const qint64 untilMs = qint64(stopMs - startMs) - kInFlightMs;
    const qint64 pictureGap = longestGap(pictures, 0, untilMs);
    const qint64 soundGap = longestGap(sound, sound.isEmpty() ? 0 : sound.first(), untilMs);
    QVERIFY2(pictureGap < kLongestHoldMs, qPrintable(QStringLiteral("no picture for %1 ms").arg(pictureGap)));
    QVERIFY2(soundGap < kLongestHoldMs, qPrintable(QStringLiteral("no sound for %1 ms").arg(soundGap)));
}

// Past what the memory may hold for a folder that takes nothing, pictures and sound are refused rather than
// the process grown without end: the file still plays, and the user is told how much of it was lost.
void TestRecordingImpl::whatMemoryCannotHoldForASlowFolderIsTold()
{
    // Pictures refused for this long once the memory's share is full.
    constexpr int kRefusingMs = 2000;
    constexpr qint64 kFrameBytes = 1920 * 1080 * 3;
    RecordingImpl::setStopAnswerWaitForTest(RecordingImpl::kStopAnswerMs);
    MessageBoxScript boxes;
    // Uncompressed full-HD pictures fill the memory's share within a few seconds on a quiet machine; a loaded
    // one takes longer, so the test waits for it to be full rather than for a time.
    m_grabber = std::make_shared<FakeGrabber>(QSize(1920, 1080));
    makeService(std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID"}));
    StalledWrites writes;
    QSignalSpy finished(m_service, &RecordingIntf::recordingFinished);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    writes.set(true);
    QElapsedTimer stalled;
    stalled.start();
    QVERIFY(QTest::qWaitFor(
        [] { return WriteBehindFile::pendingInProcess() >= AviHandle::kPendingLimitBytes - 2 * kFrameBytes; },
        60000 * TestTimeScale::total()));
    QTest::qWait(kRefusingMs);
    const qint64 stallMs = stalled.elapsed();
    QList<QString> none;
    QCOMPARE(m_service->stopRecording(&none), int(RecordingIntf::RECORDING_FINISHING));
    QVERIFY(WriteBehindFile::pendingInProcess() <= AviHandle::kPendingLimitBytes + kFrameBytes + 65536);
    QVERIFY(boxes.shown().isEmpty());
    writes.set(false);
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    // A machine loaded enough to starve the fake microphone may add its own box; the loss is told once.
    const QString lossText = QStringLiteral("The recording's folder was too slow to take all of it.");
    for (const MessageBoxes::Request &box : boxes.shown())
        qInfo("box: %s", qUtf8Printable(box.text));
    QCOMPARE(boxes.count(lossText), 1);
    const auto loss = std::find_if(boxes.shown().cbegin(), boxes.shown().cend(),
                                   [&](const MessageBoxes::Request &box) { return box.text == lossText; });
    // The pictures refused: the stall, less the time the memory took them.
    bool ok = false;
    const int seconds = loss->informativeText.section(QLatin1Char(' '), 1, 1).toInt(&ok);
    QVERIFY2(ok && seconds >= 1 && seconds <= (stallMs + 999) / 1000, qPrintable(loss->informativeText));
    const QList<QString> files = finished.first().at(0).value<QList<QString>>();
    QCOMPARE(AviProbe(files.first()).decodingErrors(), QByteArray());
    QVERIFY(!unfinished(files.first()));
}

// The program ends during a stall: it waits for the files while the folder takes their bytes, however long that
// lasts, and gives them up only once the folder has taken nothing for the end's bound, saying in the log what
// they lack and telling the next start.
void TestRecordingImpl::theEndWaitsForAFinishThatMovesAndGivesUpOneThatDoesNot()
{
    constexpr int kNoProgressMs = 1500;
    // Each of the folder's answers comes within the bound, and in all they take twice as long.
    constexpr int kAnswerEveryMs = 1000;
    constexpr int kAnswers = 3;
    RecordingImpl::setStopAnswerWaitForTest(RecordingImpl::kStopAnswerMs);
    RecordingImpl::setEndNoProgressForTest(kNoProgressMs);
    const auto restore = qScopeGuard([] { RecordingImpl::setEndNoProgressForTest(RecordingImpl::kEndNoProgressMs); });
    MessageBoxScript boxes;
    makeService();
    GatedWrites writes;
    QSignalSpy finished(m_service, &RecordingIntf::recordingFinished);
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames(25));
    QList<QString> none;
    QCOMPARE(m_service->stopRecording(&none), int(RecordingIntf::RECORDING_FINISHING));
    m_service->finishBeforeEnd();
    for (int answer = 0; answer < kAnswers; ++answer) {
        QTest::qWait(kAnswerEveryMs);
        writes.answer();
    }
    QTest::qWait(kAnswerEveryMs / 2);
    QVERIFY2(finished.isEmpty(), "the end gave up a finish that moved, or the files took fewer writes");
    // Now the folder takes nothing more: the end gives the files up.
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kNoProgressMs * 4));
    QCOMPARE(finished.first().at(1).toBool(), false);
    QCOMPARE(m_service->actionStatus(), uint(RecordingIntf::RECORDING_STATUS_FINISHING));
    SettingIntf *settings = SettingImpl::getInstance();
    const QStringList notes = settings->value(QStringLiteral("recording/cutAtEnd")).toStringList();
    settings->release();
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(aviFiles().first() + QLatin1Char('\t')), qPrintable(notes.first()));

    // The capture finishes once the folder answers again; the next start tells of what the end gave up.
    writes.open();
    QVERIFY(QTest::qWaitFor([&] { return !m_thread->isRecording(); }, 20000));
    m_service->release();
    m_service = nullptr;
    const qsizetype before = boxes.shown().size();
    makeService();
    QVERIFY(QTest::qWaitFor([&] { return boxes.shown().size() > before; }, 20000));
    const MessageBoxes::Request told = boxes.shown().last();
    QVERIFY2(told.text.startsWith(QStringLiteral("Quillo had to end before")), qPrintable(told.text));
    QVERIFY(told.informativeText.contains(QDir::toNativeSeparators(aviFiles().first())));
}

void TestRecordingImpl::aCountDownGivenUpWhileItsFolderStallsHoldsNoWindow_data()
{
    QTest::addColumn<bool>("fileOpen");
    QTest::addColumn<bool>("startRefused");
    QTest::addColumn<bool>("answersBeforeTheEnd");
    QTest::newRow("cancelled, its file open") << true << false << true;
    QTest::newRow("cancelled, its file still being made") << false << false << true;
    QTest::newRow("the start refused, its file open") << true << true << true;
    QTest::newRow("cancelled, the end giving it up") << true << false << false;
}

// The save folder stops answering (a share that stalls) while a count-down's capture is readied, and the
// count-down is given up: cancelled, or by a start that is refused. The window is answered as a stop answers
// it, the service finishing meanwhile: no count-down or start races the capture for the screen, the microphone
// or its file's name, and the program's end waits for it, as long as a stopped recording's finish. Once the
// folder answers, the empty file is gone and a recording starts again. An end that gives the capture up has
// nothing to tell the next start of.
void TestRecordingImpl::aCountDownGivenUpWhileItsFolderStallsHoldsNoWindow()
{
    QFETCH(bool, fileOpen);
    QFETCH(bool, startRefused);
    QFETCH(bool, answersBeforeTheEnd);
    // Far above the stop's answer and a busy machine's own delays, far below the stall.
    constexpr int kLongestHoldMs = 1000;
    constexpr int kStallMs = 3000;
    RecordingImpl::setStopAnswerWaitForTest(RecordingImpl::kStopAnswerMs);
    // The end gives up within the stall.
    if (!answersBeforeTheEnd)
        RecordingImpl::setEndNoProgressForTest(kStallMs / 2);
    const auto restore = qScopeGuard([] { RecordingImpl::setEndNoProgressForTest(RecordingImpl::kEndNoProgressMs); });
    MessageBoxScript boxes;
    makeService();
    // The start-up repair looks at the same folder: it is done before the folder stalls.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->startUpRepair().isFinished(), 10000);
    // The start's look at the folder, asked as the count-down begins, finds no room.
    const auto looked = std::make_shared<std::atomic<bool>>(false);
    if (startRefused) {
        m_service->setFreeSpaceQuery([looked](const QString &) {
            *looked = true;
            return qint64(0);
        });
    }
    const auto release = qScopeGuard([this] { UserFolders::release(m_folder); });
    if (!fileOpen)
        UserFolders::hold(m_folder, FileCallGuard::Every);
    QSignalSpy finished(m_service, &RecordingIntf::recordingFinished);
    m_service->prepareRecording();
    if (fileOpen) {
        QVERIFY(QTest::qWaitFor([this] { return WinAVIRecordingImpl::isBeingWritten(m_thread->outputFile()); }, 10000));
        QVERIFY(QTest::qWaitFor([&looked, startRefused] { return *looked || !startRefused; }, 10000));
        UserFolders::hold(m_folder, FileCallGuard::Every);
    }
    {
        const LatenessProbe window(10);
        QElapsedTimer given;
        given.start();
        if (startRefused)
            QCOMPARE(m_service->startRecording(), int(RECORDING_NO_SPACE));
        else
            m_service->cancelPreparedRecording();
        QVERIFY2(given.elapsed() < kLongestHoldMs, qPrintable(QStringLiteral("held %1 ms").arg(given.elapsed())));
        QCOMPARE(m_service->actionStatus(), uint(RecordingIntf::RECORDING_STATUS_FINISHING));
        QVERIFY(QTest::qWaitFor([this] { return UserFolders::waiting(m_folder) > 0; }, 10000));
        // Nothing starts beside the capture still ending, with a count-down or without.
        m_service->prepareRecording();
        QCOMPARE(m_service->startRecording(), int(RECORDING_ALREADY_RECORDING));
        // The program's end waits for it.
        m_service->finishBeforeEnd();
        if (!answersBeforeTheEnd) {
            QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, kStallMs * 4));
            QCOMPARE(finished.first().at(0).value<QList<QString>>(), QList<QString>());
            QCOMPARE(finished.first().at(1).toBool(), false);
            QCOMPARE(m_service->actionStatus(), uint(RecordingIntf::RECORDING_STATUS_FINISHING));
            SettingIntf *settings = SettingImpl::getInstance();
            const QVariant notes = settings->value(QStringLiteral("recording/cutAtEnd"));
            settings->release();
            QVERIFY2(notes.toStringList().isEmpty(), qPrintable(notes.toStringList().join(", ")));
            // The capture still removes its file once the folder answers.
            UserFolders::release(m_folder);
            QVERIFY(QTest::qWaitFor([this] { return !m_thread->isRecording(); }, 20000));
            QVERIFY(aviFiles().isEmpty());
            return;
        }
        QTest::qWait(kStallMs);
        QVERIFY(finished.isEmpty());
        UserFolders::release(m_folder);
        QVERIFY(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 20000));
        QVERIFY2(window.worstHeldMs() < kLongestHoldMs, qPrintable(QString::number(window.worstHeldMs())));
    }
    QCOMPARE(finished.first().at(0).value<QList<QString>>(), QList<QString>());
    QCOMPARE(finished.first().at(1).toBool(), true);
    QCOMPARE(m_service->actionStatus(), 1u);
    QCOMPARE(m_grabber->grabs.load(), 0);
    QVERIFY(!m_thread->outputFile().isEmpty());
    QVERIFY(aviFiles().isEmpty());
    QCOMPARE(boxes.lastText(), startRefused ? QStringLiteral("Not enough disk space!") : QString());

    // The next recording is made as usual.
    m_service->setFreeSpaceQuery(&LumoSystem::freeSpace);
    RecordingImpl::setStopAnswerWaitForTest(AVIRecordingThread::kStopLimitMs);
    m_service->prepareRecording();
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(files, QList<QString>(aviFiles()));
}

void TestRecordingImpl::writeErrorOnAFullDisk()
{
    QTemporaryDir small;
    const PrivateMount disk = PrivateMount::smallDisk(small.path(), 6 * 1024 * 1024);
    if (!disk.isMounted())
        return;
    m_folder = small.path();
    set("savePath", m_folder + "/");
    // Uncompressed 640 × 480 frames fill the disk within a few frames; the floors are passed (the query says
    // there is room), so the writes themselves fail.
    set("recording/videoQuality", 0);
    MessageBoxScript boxes;
    makeService(std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID"}));
    QSignalSpy stopped(m_service, &RecordingIntf::recordStopped);
    QCOMPARE(m_service->startRecording(), 0);
    QTRY_COMPARE(stopped.size(), 1);
    const QList<QString> files = stopped.first().at(1).value<QList<QString>>();
    QCOMPARE(stopped.first().at(0).toInt(), -4000);
    // No uncompressed retry was poured onto the failing disk.
    QCOMPARE(QList<QString>(aviFiles()), files);
    QCOMPARE(files.size(), 1);
    QVERIFY(videoFrames(files.first()) > 0);
    QCOMPARE(m_service->actionStatus(), 1u);
    m_service->release();
    m_service = nullptr;
}

void TestRecordingImpl::levelMonitor()
{
    makeService();
    QSignalSpy levels(m_service, &RecordingIntf::audioLevelReported);
    QCOMPARE(m_service->startAudioMonitor(), 0);
    QCOMPARE(m_meterMicrophone->startedDevice(), QByteArray("usb-mic"));
    QVERIFY(m_meterMicrophone->push(10000, 640));
    QTRY_VERIFY(!levels.isEmpty() && levels.last().at(0).toUInt() == 66u);
    m_service->stopAudioMonitor();
    QVERIFY(!m_meterMicrophone->push(10000, 640));
    levels.clear();
    QTest::qWait(100);
    QVERIFY(levels.isEmpty());
}

void TestRecordingImpl::noMicrophone()
{
    // None chosen, none there.
    set("recording/audioSource", QString());
    m_inputs.clear();
    makeService();
    MessageBoxScript boxes;
    QSignalSpy levels(m_service, &RecordingIntf::audioLevelReported);
    QCOMPARE(m_service->startAudioMonitor(), -2001);
    // The recording goes on without sound.
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames());
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    QVERIFY(AviProbe(files.first()).stream("audio").isEmpty());
    QVERIFY(boxes.shown().isEmpty());
    QTest::qWait(100);
    QVERIFY(levels.isEmpty());
}

void TestRecordingImpl::aGivenUpMicrophoneIsToldOnceStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("never opens") << "never opens";
    QTest::newRow("gone before the start") << "gone before";
    QTest::newRow("goes while recording") << "goes";
}

void TestRecordingImpl::aGivenUpMicrophoneIsToldOnceStopped()
{
    // The chosen microphone gives no sound (it never opens, is not there, or goes): the recording goes on
    // with a silent sound track, and the user hears of it when the recording has stopped, not in a box over
    // the recording that would hold its controls.
    QFETCH(QString, how);
    if (how == QLatin1String("never opens")) {
        m_microphone->available = false;
        m_microphone->stalls = true;
    } else if (how == QLatin1String("gone before")) {
        m_inputs.removeLast();
    }
    makeService();
    MessageBoxScript boxes;
    QCOMPARE(m_service->startRecording(), 0);
    if (how == QLatin1String("goes")) {
        // Its sound reaches the recording until it goes.
        QVERIFY(waitForFrames(10));
        QVERIFY(m_microphone->push(10000));
        m_microphone->lost = true;
    }
    // A second of recording: some twenty of the service's status polls.
    QVERIFY(waitForFrames(m_grabber->grabs + 25));
    QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
    QList<QString> files;
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(boxes.shown().size(), 1);
    // Told after the stop, the box speaks of the recording that was made, not of one that goes on.
    QCOMPARE(boxes.shown().first().text, QStringLiteral("The microphone stopped giving sound during the recording."));
    QVERIFY2(
        boxes.shown().first().informativeText.startsWith(QStringLiteral("The recording was kept: from the moment")),
        qPrintable(boxes.shown().first().informativeText));
    // Another microphone was never opened in its place.
    QCOMPARE(m_microphone->startedDevice(),
             how == QLatin1String("gone before") ? AudioSource::kAbsentInput : QByteArray("usb-mic"));
    const AviProbe probe(files.first());
    QVERIFY(!probe.stream("audio").isEmpty());
    const QByteArray sound = probe.audioSamples();
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qsizetype heard = std::count(samples, samples + sound.size() / 2, qint16(10000));
    QCOMPARE(heard == 0, how != QLatin1String("goes"));
    QCOMPARE(std::count(samples, samples + sound.size() / 2, qint16(0)) + heard, sound.size() / 2);
    // As long as the picture.
    const qint64 soundMs = sound.size() / 4 * 1000 / 8000;
    const qint64 videoMs = AviProbe::contents(files.first()).videoSlots * 40;
    QVERIFY2(qAbs(soundMs - videoMs) <= 80,
             qPrintable(QStringLiteral("sound %1 ms, video %2 ms").arg(soundMs).arg(videoMs)));
    // Said once per recording.
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames(m_grabber->grabs + 5));
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(boxes.shown().size(), 2);
}

void TestRecordingImpl::theStartDoesNotWaitForTheMeter()
{
    // The meter's microphone does not answer its open, as one already recording in large blocks does not
    // until its next block. The recording's time runs from the start call, and the window counts it from the
    // call's return: a start held by the meter made every recording that much longer than the time shown.
    makeService();
    // Held by the meter, the call lasts the meter's whole wait every time; on its own it costs a few
    // milliseconds, but a machine busy building beside the suite may hold one call that long as well: a call
    // over the wait is measured once more, and only two in a row fail.
    constexpr int kAttempts = 2;
    qint64 callMs = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        QSemaphore answer;
        m_meterMicrophone->onStart = [&answer] { answer.tryAcquire(1, 10000); };
        const auto answered = qScopeGuard([&answer] { answer.release(); });
        m_service->prepareRecording();
        QElapsedTimer call;
        call.start();
        QCOMPARE(m_service->startRecording(), 0);
        callMs = call.elapsed();
        answer.release();
        QVERIFY(waitForFrames(m_grabber->grabs + 3));
        QList<QString> files;
        QCOMPARE(m_service->stopRecording(&files), 0);
        QCOMPARE(files.size(), 1);
        if (callMs < WinAudioLevelReporter::kOpenAnswerMs)
            return;
        qInfo("the start took %lld ms on attempt %d", callMs, attempt);
    }
    QFAIL(qPrintable(QStringLiteral("the start waited for the meter: %1 ms").arg(callMs)));
}

void TestRecordingImpl::sourcePoll()
{
    makeService();
    QSignalSpy sources(m_service, &RecordingIntf::audioSourcesChanged);
    QTRY_COMPARE_WITH_TIMEOUT(sources.size(), 1, 2000);
    QCOMPARE(sources.first().at(0).value<QList<QString>>(), (QList<QString>{"Null source", "USB Microphone"}));
    m_inputs.append(AudioInput{"cam", "Camera Microphone"});
    QTRY_COMPARE_WITH_TIMEOUT(sources.size(), 2, 1000);
    QCOMPARE(sources.last().at(0).value<QList<QString>>().last(), QStringLiteral("Camera Microphone"));
    QCOMPARE(m_service->audioSources().size(), 3);
    QCOMPARE(m_service->getOldAudioSources().size(), 3);
}

void TestRecordingImpl::startUpRepairsOnlyOldOwnRecordings()
{
    const QString own = TestMedia::writeUnfinishedAvi(m_folder, "Quillo-2012-09-28_14-05-09.avi", 1.0);
    QVERIFY(!own.isEmpty());
    const QString continuation = m_folder + "/Quillo-2012-09-28_14-05-09_2.avi";
    const QString foreign = m_folder + "/holiday.avi";
    const QString fresh = m_folder + "/Quillo-2030-01-01_00-00-00.avi";
    for (const QString &copy : {continuation, foreign, fresh})
        QVERIFY(QFile::copy(own, copy));
    QVERIFY(writtenEarlier(own) && writtenEarlier(continuation));
    // A file written after the service started may be a recording running now.
    QFile future(fresh);
    QVERIFY(future.open(QIODevice::ReadWrite));
    QVERIFY(future.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    future.close();
    // A file named like a recording that is not an AVI at all is someone else's: it is never rewritten.
    const QString playlist = m_folder + "/Quillo-2012-09-28_15-00-00.avi";
    const QByteArray playlistText = "#EXTM3U\n/etc/hostname\n";
    {
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(playlistText);
    }
    QVERIFY(!unfinished(playlist));
    MessageBoxScript boxes;
    makeService();
    QVERIFY(m_service->startUpRepair().isValid());
    QTRY_VERIFY_WITH_TIMEOUT(!unfinished(own) && !unfinished(continuation), 10000);
    QVERIFY(unfinished(foreign));
    QVERIFY(unfinished(fresh));
    m_service->startUpRepair().waitForFinished();
    QFile file(playlist);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), playlistText);
    QCOMPARE(m_service->startUpRepair().result().repaired, (QStringList{own, continuation}));
}

void TestRecordingImpl::theUserIsToldWhichRecordingsWereRepaired_data()
{
    QTest::addColumn<bool>("recordingMeanwhile");
    QTest::newRow("at start") << false;
    // A box then would hold the recording's controls and be recorded itself: it waits for the stop.
    QTest::newRow("after the recording running when the repair ended") << true;
}

void TestRecordingImpl::theUserIsToldWhichRecordingsWereRepaired()
{
    QFETCH(bool, recordingMeanwhile);
    const QString first = TestMedia::writeUnfinishedAvi(m_folder, "Quillo-2012-09-28_14-05-09.avi", 1.0);
    const QString second = TestMedia::writeUnfinishedAvi(m_folder, "Quillo-2012-09-29_08-00-00.avi", 1.0);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // Killed with its first chunk half written: nothing plays, but something was written.
    const QString cutShort = m_folder + "/Quillo-2012-09-29_09-00-00.avi";
    {
        QFile whole(second);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray content = whole.readAll();
        TestMedia::writeFile(cutShort, content.left(content.indexOf("movi") + 4 + 8 + 16));
    }
    // Killed in its count-down: the file holds nothing at all.
    const QString countDown = TestMedia::writeFile(m_folder + "/Quillo-2012-09-29_10-00-00.avi", {});
    for (const QString &file : {first, second, cutShort, countDown})
        QVERIFY(writtenEarlier(file));
    // The repair waits for the test, so that it ends while the recording runs.
    auto blocker = std::make_shared<QSemaphore>();
    RecordingImpl::repairPool()->start([blocker] { blocker->acquire(); });
    const auto unblock = qScopeGuard([blocker] { blocker->release(); });
    MessageBoxScript boxes;
    makeService();
    if (recordingMeanwhile) {
        QCOMPARE(m_service->startRecording(), 0);
        QVERIFY(waitForFrames());
    }
    blocker->release();
    QTRY_VERIFY_WITH_TIMEOUT(m_service->startUpRepair().isFinished(), 10000);
    QCoreApplication::processEvents();
    if (recordingMeanwhile) {
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
        QList<QString> files;
        QCOMPARE(m_service->stopRecording(&files), 0);
    }
    QTRY_COMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().icon, QMessageBox::Information);
    const QString told = boxes.shown().first().text + boxes.shown().first().informativeText;
    for (const QString &file : {first, second, AviRepair::setAsideName(cutShort)})
        QVERIFY2(told.contains(QDir::toNativeSeparators(file)), qPrintable(told));
    QVERIFY(!unfinished(first));
    QVERIFY(!unfinished(second));
    QVERIFY(QFileInfo::exists(AviRepair::setAsideName(cutShort)));
    // What held nothing is gone, with nothing to tell.
    QVERIFY(!QFileInfo::exists(countDown) && !QFileInfo::exists(AviRepair::setAsideName(countDown)));
    QVERIFY2(!told.contains(QFileInfo(countDown).fileName()), qPrintable(told));
    // Told once.
    QList<QString> files;
    QCOMPARE(m_service->startRecording(), 0);
    QVERIFY(waitForFrames(m_grabber->grabs + 3));
    QCOMPARE(m_service->stopRecording(&files), 0);
    QCOMPARE(boxes.shown().size(), 1);
}

// The repair runs beside a shared pool kept busy by snapshot writes, folder readings or picture decoding.
void TestRecordingImpl::repairIsNotHeldBackByTheSharedPool()
{
    const QString recording = TestMedia::writeUnfinishedAvi(m_folder, "Quillo-2012-09-28_14-05-09.avi", 1.0);
    QVERIFY(!recording.isEmpty() && writtenEarlier(recording));
    auto blocker = std::make_shared<QSemaphore>();
    QThreadPool *shared = QThreadPool::globalInstance();
    const int threads = shared->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        shared->start([blocker] { blocker->acquire(); });
    const auto unblock = qScopeGuard([&] { blocker->release(threads); });
    MessageBoxScript boxes;
    makeService();
    QTRY_VERIFY_WITH_TIMEOUT(m_service->startUpRepair().isFinished(), 10000);
    QCOMPARE(m_service->startUpRepair().result().repaired, QStringList{recording});
    QVERIFY(!unfinished(recording));
}

// The media folder on a share that stalls at the start: the service is made at once, the look at the folder
// waiting on the repair's thread, and the repair goes on once the share answers.
void TestRecordingImpl::aMediaFolderOnAStalledShareHoldsNoStart()
{
    const QString recording = TestMedia::writeUnfinishedAvi(m_folder, "Quillo-2012-09-28_14-05-09.avi", 1.0);
    QVERIFY(!recording.isEmpty() && writtenEarlier(recording));
    const auto release = qScopeGuard([this] { UserFolders::release(m_folder); });
    UserFolders::hold(m_folder, FileCallGuard::Every);
    MessageBoxScript boxes;
    makeService();
    QTRY_VERIFY(UserFolders::waiting(m_folder) > 0);
    QVERIFY(!m_service->startUpRepair().isFinished());
    UserFolders::release(m_folder);
    QTRY_VERIFY_WITH_TIMEOUT(m_service->startUpRepair().isFinished(), 10000);
    QCOMPARE(m_service->startUpRepair().result().repaired, QStringList{recording});
}

// Quitting cancels the start-up repair instead of waiting for it; a repair cut short leaves the files as
// they were.
void TestRecordingImpl::quittingCancelsTheStartUpRepair()
{
    QStringList recordings;
    for (int i = 0; i < 3; ++i) {
        recordings.append(TestMedia::writeUnfinishedAvi(m_folder,
                                                        QStringLiteral("Quillo-2012-09-28_14-05-1%1.avi").arg(i), 1.0));
        QVERIFY(!recordings.last().isEmpty());
    }
    QList<QByteArray> before;
    for (const QString &recording : std::as_const(recordings)) {
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before.append(file.readAll());
    }
    // The repair's thread is busy, so the repair has not begun when the application quits. The semaphore is
    // shared so that it outlives the blocking task.
    auto blocker = std::make_shared<QSemaphore>();
    RecordingImpl::repairPool()->start([blocker] { blocker->acquire(); });
    makeService();
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    blocker->release();
    // Waited for without taking the repair over: a wait for the result would run a repair not yet begun on this
    // thread, in the user's folder.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->startUpRepair().isFinished(), 10000);
    QVERIFY(m_service->startUpRepair().result().repaired.isEmpty());
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        QFile file(recordings.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before.at(i));
    }
}

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestRecordingImpl)
#include "tst_RecordingImpl.moc"
