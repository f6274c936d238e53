#include "AVIRecordingThread.h"
#include "AudioInputs.h"
#include "AviProbe.h"
#include "MessageBoxScript.h"
#include "MicrophoneAudioSource.h"
#include "RecordingFakes.h"
#include "RecordingImpl.h"
#include "SettingImpl.h"
#include "StampedSound.h"
#include "SteadyRecordingClock.h"
#include "TestEnvironment.h"
#include "ToneMeter.h"
#include "WinAVIRecordingImpl.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kSourceName = QStringLiteral("quillo_test_pipe");
// A source that hands over its sound in blocks of two seconds.
const QString kSineSource = QStringLiteral("quillo_test_sine");
const QString kSineDescription = QStringLiteral("QuilloTestBlockMicrophone");
// A source whose first sound comes long after it was opened, as a microphone resuming from suspend does:
// the monitor of a sink fed by a tone, seen through a remapping source.
const QString kLateSink = QStringLiteral("quillo_test_late_sink");
const QString kLateSource = QStringLiteral("quillo_test_late");
const QString kLateDescription = QStringLiteral("QuilloTestLateMicrophone");
const QString kDescription = QStringLiteral("QuilloTestMicrophone");
// A silent microphone: a source that delivers silence at its own pace.
const QString kNullSource = QStringLiteral("quillo_test_null");
const QString kNullDescription = QStringLiteral("QuilloTestNullMicrophone");
// A source that hands over its sound in blocks of two seconds, each block naming the moment of its every
// sample frame (StampedSound), fed by the test as it records.
const QString kBlockSource = QStringLiteral("quillo_test_blocks");
const QString kBlockDescription = QStringLiteral("QuilloTestStampedBlocks");
constexpr int kBlockMs = 2000;
// A microphone that opens but delivers nothing: a pipe source nobody writes to.
const QString kDeadSource = QStringLiteral("quillo_test_dead");
const QString kDeadDescription = QStringLiteral("QuilloTestDeadMicrophone");
// Three microphones, each a tone of its own: the user's choice is the middle one, the sound server's default
// another, which is where the server moves a recording whose source goes.
constexpr int kLowTone = 300;
constexpr int kChosenTone = 440;
constexpr int kDefaultTone = 660;
// The count-down's length, as the window's strips count it.
constexpr int kCountDownMs = 3000;
// The known signal: a constant sample on both channels, level 66 on the meter.
constexpr qint16 kSample = 10000;
// The recording's sound: 8 kHz stereo 16-bit.
constexpr qint64 kBytesPerSecond = 32000;

QByteArray pactl(const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    *ok = process.waitForFinished(10000) && process.exitCode() == 0;
    return process.readAllStandardOutput().trimmed();
}

// How often the user was told that the microphone gives no sound.
qsizetype microphoneWarnings(const MessageBoxScript &boxes)
{
    return boxes.count(QStringLiteral("The microphone stopped giving sound during the recording."));
}

// The real microphone, noting the clock time at which capture has started and when it first handed over
// the known signal.
class TimedMicrophone : public AudioSource
{
public:
    explicit TimedMicrophone(std::shared_ptr<RecordingClock> clock)
        : m_clock(std::move(clock))
    {
    }
    bool start(const QByteArray &device, qint64 blockBytes, RecordingClock *clock, BlockHandler handler) override
    {
        const bool started = m_microphone.start(
            device, blockBytes, clock,
            [this, handler = std::move(handler)](const char *data, qint64 bytes, quint32 capturedMs) {
                handler(data, bytes, capturedMs);
                const auto *samples = reinterpret_cast<const qint16 *>(data);
                if (signalHandedOverAt == 0 && std::find(samples, samples + bytes / 2, kSample) != samples + bytes / 2)
                    signalHandedOverAt = m_clock->nowMs();
            });
        startedAt = m_clock->nowMs();
        return started;
    }
    void stop() override { m_microphone.stop(); }
    bool stalled() const override { return m_microphone.stalled(); }

    std::atomic<quint32> startedAt{0};
    std::atomic<quint32> signalHandedOverAt{0};

private:
    std::shared_ptr<RecordingClock> m_clock;
    MicrophoneAudioSource m_microphone;
};

// What one recording of the signal's step showed: no failure when the step lay where it was fed; else
// what was wrong, and whether the machine spoiled the measurement rather than the recording failing it.
struct StepVerdict
{
    QString failure;
    bool spoiled = false;
};

} // namespace

// A real recording through the service: the screen of the X server, and a sound server's microphone fed
// with a known signal at its own pace.
class TestRecordingPulse : public QObject
{
    Q_OBJECT

private:
    StepVerdict recordSignalStep(const QByteArray &device, int attempt);

    QTemporaryDir m_dir;
    QString m_fifo;
    QByteArrayList m_modules; // unloaded last to first
    QThread *m_feeder = nullptr;
    std::atomic<bool> m_feeding{false};
    // What the feeder is asked to send; what it sends, which is noted after the clock time at which that
    // first went into the pipe and the time the feeder's pace gave it (-1, never asked for, until its first
    // write).
    std::shared_ptr<SteadyRecordingClock> m_clock = std::make_shared<SteadyRecordingClock>();
    std::atomic<qint16> m_sample{kSample};
    std::atomic<int> m_sent{-1};
    std::atomic<quint32> m_changedAt{0};
    std::atomic<quint32> m_changeDueAt{0};

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void recordsScreenAndSignal();
    void signalLandsAtItsMoment();
    void awkwardMicrophonesKeepTheirTime_data();
    void awkwardMicrophonesKeepTheirTime();
    void theCountDownIsRecorded_data();
    void theCountDownIsRecorded();
    void aDeadMicrophoneNeverHoldsTheStop();
    void aBlockIsHandedOverAsItArrives();
    void blocksReadLateAreSoundOnTime();
    void theChosenMicrophoneOrSilence_data();
    void theChosenMicrophoneOrSilence();
};

void TestRecordingPulse::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUILLO_TEST_PULSE") || qEnvironmentVariableIsEmpty("QUILLO_TEST_PULSE_SERVER"))
        QSKIP("needs the sound server of the test script");
    // The test's own runtime folder hides the server; its address is given instead.
    qputenv("PULSE_SERVER", qgetenv("QUILLO_TEST_PULSE_SERVER"));
    // The files are taken from the stop: it waits for them however long the microphone's close takes.
    RecordingImpl::setStopAnswerWaitForTest(AVIRecordingThread::kStopLimitMs);
    m_fifo = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quillo-test-mic.fifo";
    bool ok = false;
    m_modules.append(pactl({"load-module", "module-pipe-source", "source_name=" + kSourceName, "file=" + m_fifo,
                            "format=s16le", "rate=8000", "channels=2",
                            "source_properties=device.description=" + kDescription},
                           &ok));
    QVERIFY2(ok, "cannot load a pipe source");
    // The server reads the pipe only while someone records from it; a listener that never stops keeps it
    // drained, as a real microphone holds no sound from before a recording opens it.
    m_modules.append(pactl({"load-module", "module-loopback", "source=" + kSourceName, "source_dont_move=true"}, &ok));
    QVERIFY2(ok, "cannot load a loopback");
    m_modules.append(pactl({"load-module", "module-sine-source", "source_name=" + kSineSource, "rate=8000",
                            "frequency=440", "source_properties=device.description=" + kSineDescription},
                           &ok));
    QVERIFY2(ok, "cannot load a sine source");
    m_modules.append(pactl({"load-module", "module-null-sink", "sink_name=" + kLateSink, "rate=8000"}, &ok));
    QVERIFY2(ok, "cannot load a sink for the late source");
    m_modules.append(pactl({"load-module", "module-sine", "sink=" + kLateSink, "frequency=440"}, &ok));
    QVERIFY2(ok, "cannot feed the sink of the late source");
    m_modules.append(pactl({"load-module", "module-remap-source", "master=" + kLateSink + ".monitor",
                            "source_name=" + kLateSource, "source_properties=device.description=" + kLateDescription},
                           &ok));
    QVERIFY2(ok, "cannot load the late source");
    m_modules.append(pactl({"load-module", "module-null-source", "source_name=" + kNullSource, "rate=8000",
                            "description=" + kNullDescription},
                           &ok));
    QVERIFY2(ok, "cannot load a null source");
    m_modules.append(pactl({"load-module", "module-pipe-source", "source_name=" + kDeadSource,
                            "file=" + qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quillo-test-dead.fifo",
                            "format=s16le", "rate=8000", "channels=2",
                            "source_properties=device.description=" + kDeadDescription},
                           &ok));
    QVERIFY2(ok, "cannot load a pipe source without a writer");
    m_modules.append(pactl({"load-module", "module-pipe-source", "source_name=" + kBlockSource,
                            "file=" + qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quillo-test-blocks.fifo",
                            "format=s16le", "rate=8000", "channels=2",
                            "source_properties=device.description=" + kBlockDescription},
                           &ok));
    QVERIFY2(ok, "cannot load a pipe source for blocks");
    m_feeding = true;
    m_feeder = QThread::create([this] {
        const int fd = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY);
        if (fd < 0)
            return;
        // 20 ms of stereo 16-bit sound at 8 kHz, written every 20 ms: the pace of a real microphone.
        QByteArray block(160 * 4, '\0');
        auto *samples = reinterpret_cast<qint16 *>(block.data());
        int sending = -1;
        const quint32 startedMs = m_clock->nowMs();
        qint64 sent = 0;
        while (m_feeding) {
            // The block's place in the source's sound is where the feeder's pace puts it: a feeder held up
            // by a loaded machine writes it late, and the sound server hands it on right behind the blocks
            // before it, as a microphone's sound follows on whenever the program reads it.
            const quint32 dueMs = startedMs + quint32(sent);
            const qint16 wanted = m_sample;
            const bool change = wanted != sending;
            if (change) {
                std::fill(samples, samples + 320, wanted);
                sending = wanted;
            }
            if (::write(fd, block.constData(), size_t(block.size())) < 0)
                break;
            if (change) {
                m_changeDueAt = dueMs;
                m_changedAt = m_clock->nowMs();
                m_sent = wanted;
            }
            sent += 20;
            const qint64 ahead = sent - qint64(m_clock->nowMs() - startedMs);
            if (ahead > 0)
                QThread::msleep(ulong(ahead));
        }
        ::close(fd);
    });
    m_feeder->start();
    QTRY_VERIFY_WITH_TIMEOUT(!AudioInputs::idOf(kDescription).isEmpty(), 10000);
}

void TestRecordingPulse::cleanupTestCase()
{
    if (m_feeder) {
        m_feeding = false;
        m_feeder->wait(5000);
        delete m_feeder;
    }
    for (auto module = m_modules.crbegin(); module != m_modules.crend(); ++module) {
        bool ok = false;
        pactl({"unload-module", QString::fromLatin1(*module)}, &ok);
    }
}

void TestRecordingPulse::recordsScreenAndSignal()
{
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(m_dir.path() + "/");
    settings->setAudioSource(kDescription);
    settings->setVideoQuality(0);
    settings->setMute(false);
    settings->release();

    RecordingIntf *service = RecordingImpl::getInstance();
    QVERIFY(service->audioSources().contains(kDescription));
    QSignalSpy levels(service, &RecordingIntf::audioLevelReported);
    QCOMPARE(service->startRecording(), 0);
    QTest::qWait(2500);
    QList<QString> files;
    QCOMPARE(service->stopRecording(&files), 0);
    QVERIFY(!levels.isEmpty());
    QVERIFY(std::any_of(levels.begin(), levels.end(), [](const QList<QVariant> &l) { return l.at(0).toUInt() == 66; }));

    QCOMPARE(files.size(), 1);
    const AviProbe probe(files.first());
    // Pictures reached the file; how many of the slots they fill is the recording benchmark's measure.
    const int pictures = probe.stream("video").value("nb_read_frames").toString().toInt();
    QVERIFY2(pictures >= 10, qPrintable(QString::number(pictures)));
    QCOMPARE(probe.stream("video").value("width").toInt(), 640);
    const QByteArray sound = probe.audioSamples();
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qsizetype count = sound.size() / 2;
    // At least a second of the known signal reached the file.
    QVERIFY2(std::count(samples, samples + count, kSample) >= 16000, qPrintable(QString::number(count)));

    // The microphone's volume on the sound server: 50 % is stored as half scale and reads back as 49 %.
    service->getVolume();
    QCOMPARE(service->setVolume(50), 0);
    QCOMPARE(service->getVolume(), 49u);
    bool ok = false;
    const QByteArray volume = pactl({"get-source-volume", kSourceName}, &ok);
    QVERIFY2(ok && volume.contains("32767"), volume.constData());
    QCOMPARE(service->setVolume(100), 0);
    QCOMPARE(service->getVolume(), 100u);
    service->release();
}

void TestRecordingPulse::signalLandsAtItsMoment()
{
    // Silence, then the known signal from a moment noted by the feeder: in the file the signal must begin
    // at that moment's place in the sound, counted from the recording's start.
    const QByteArray device = AudioInputs::idOf(kDescription);
    QVERIFY(!device.isEmpty());
    // A measurement in real time, which a machine loaded well past a shared one's usual load can spoil
    // (the microphone's open given up, the sound server holding the sound back for seconds): such a
    // measurement is taken once more, and the second decides. A signal found in the wrong place is never
    // measured again: the faults that move it, by less than a block, would then get a second chance.
    StepVerdict verdict = recordSignalStep(device, 1);
    if (verdict.spoiled) {
        qInfo("the first measurement was spoiled (%s); measuring once more", qPrintable(verdict.failure));
        verdict = recordSignalStep(device, 2);
    }
    QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
}

// Records the step from silence to the known signal and judges where it landed.
StepVerdict TestRecordingPulse::recordSignalStep(const QByteArray &device, int attempt)
{
    m_sample = 0;
    if (!QTest::qWaitFor([&] { return m_sent == 0 && m_clock->nowMs() - m_changedAt > 500; }, 10000))
        return {QStringLiteral("the feeder sends no silence"), true};

    auto microphone = std::make_shared<TimedMicrophone>(m_clock);
    WinAVIRecordingImpl writer;
    writer.setBackends({m_clock, std::make_shared<FakeGrabber>(QSize(320, 180)), microphone, nullptr});
    const QString file = m_dir.filePath(QStringLiteral("timing%1.avi").arg(attempt));
    writer.setFileName(file);
    if (!writer.initialize(0, 320, 180, device))
        return {QStringLiteral("the file cannot be created")};
    std::atomic<bool> recording{true};
    std::atomic<quint32> firstFrameDone{0};
    std::atomic<quint32> firstFrameCalled{0};
    QThread *frames = QThread::create([&] {
        firstFrameCalled = m_clock->nowMs();
        while (recording) {
            writer.writeFrame(QString());
            if (firstFrameDone == 0)
                firstFrameDone = m_clock->nowMs();
            writer.sleepUntilNextSlot();
        }
    });
    const auto stopFrames = [&] {
        recording = false;
        frames->wait();
    };
    const auto cleanUp = qScopeGuard([&] {
        stopFrames();
        delete frames;
    });
    frames->start();
    if (!QTest::qWaitFor([&] { return firstFrameDone != 0; }, 10000))
        return {QStringLiteral("no frame is written")};
    QTest::qWait(1000);
    m_sample = kSample;
    // The stop waits for the microphone to hand the signal over, however long a loaded machine takes to
    // bring it from the feeder through the sound server: a stop at a fixed time after it was fed can come
    // before it and leave it out.
    const bool handedOver = QTest::qWaitFor(
        [&] { return writer.microphoneGivenUp() || (m_sent == kSample && microphone->signalHandedOverAt != 0); },
        10000);
    stopFrames();
    if (!writer.finalize())
        return {QStringLiteral("the recording cannot be finished")};
    if (writer.microphoneGivenUp())
        return {QStringLiteral("the microphone was given up"), true};
    if (!handedOver)
        return {QStringLiteral("the microphone does not hand the signal over"), true};

    // The recording's clock starts when the first frame is asked for, before the microphone opens.
    const qint64 earliestStart = firstFrameCalled;
    const qint64 latestStart = microphone->startedAt;
    if (earliestStart > latestStart)
        return {QStringLiteral("the microphone opened before the recording started")};
    const QByteArray sound = AviProbe(file).audioSamples();
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 count = sound.size() / 2;
    const qint64 stepAt = std::find(samples, samples + count, kSample) - samples;
    if (stepAt == count)
        return {QStringLiteral("the signal is not in the file (%1 ms of sound)").arg(count / 16)};
    if (std::count(samples, samples + stepAt, qint16(0)) != stepAt)
        return {QStringLiteral("noise before the signal")};
    const qint64 stepByte = stepAt * 2;
    // The signal's moment lies between the time its block was due and the time it went into the pipe: the
    // same moment, unless the feeder was held up.
    const qint64 earliestByte = (qint64(m_changeDueAt) - latestStart) * kBytesPerSecond / 1000;
    const qint64 latestByte = (qint64(m_changedAt) - earliestStart) * kBytesPerSecond / 1000;
    // Within one block by a wide margin: half a block, so a block lost or doubled at the start fails.
    // What may legitimately lie between the moment and its place (the server reading the pipe in 20 ms
    // pieces and handing them on) stays far below that; the set-up's own time is in the expected range.
    constexpr qint64 kTolerance = WinAVIRecordingImpl::kAudioBlockBytes / 2;
    const QString found = QStringLiteral("signal at byte %1, expected %2..%3 (microphone open after %4 ms, "
                                         "signal fed %6 ms after it was due and handed over %5 ms after "
                                         "it was fed)")
                              .arg(stepByte)
                              .arg(earliestByte)
                              .arg(latestByte)
                              .arg(latestStart - earliestStart)
                              .arg(qint32(microphone->signalHandedOverAt - m_changedAt))
                              .arg(qint32(m_changedAt - m_changeDueAt));
    qInfo("%s", qPrintable(found));
    if (stepByte < earliestByte - kTolerance || stepByte > latestByte + kTolerance)
        return {found};
    return {};
}

void TestRecordingPulse::awkwardMicrophonesKeepTheirTime_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("recordMs");
    QTest::newRow("two-second blocks") << kSineDescription << 3000;
    QTest::newRow("first sound late") << kLateDescription << 3000;
}

void TestRecordingPulse::awkwardMicrophonesKeepTheirTime()
{
    QFETCH(QString, description);
    QFETCH(int, recordMs);
    const QByteArray device = AudioInputs::idOf(description);
    QVERIFY(!device.isEmpty());

    WinAVIRecordingImpl writer;
    writer.setBackends({m_clock, std::make_shared<FakeGrabber>(QSize(320, 180)),
                        std::make_shared<MicrophoneAudioSource>(), nullptr});
    const QString file = m_dir.filePath(QStringLiteral("awkward-%1.avi").arg(QString::fromUtf8(device)));
    writer.setFileName(file);
    QVERIFY(writer.initialize(0, 320, 180, device));
    // The frame thread starts and stops the recording, as the capture thread does.
    std::atomic<bool> recording{true};
    std::atomic<quint32> startCalled{0};
    std::atomic<quint32> stopCalled{0};
    std::atomic<quint32> lastFrameCalled{0};
    std::atomic<quint32> lastFrameReturned{0};
    std::atomic<bool> finalized{false};
    QThread *frames = QThread::create([&] {
        startCalled = m_clock->nowMs();
        while (recording) {
            lastFrameCalled = m_clock->nowMs();
            writer.writeFrame(QString());
            lastFrameReturned = m_clock->nowMs();
            writer.sleepUntilNextSlot();
        }
        stopCalled = m_clock->nowMs();
        finalized = writer.finalize();
    });
    const auto cleanUp = qScopeGuard([&] {
        recording = false;
        frames->wait();
        delete frames;
    });
    frames->start();
    QTRY_VERIFY(startCalled != 0);
    while (m_clock->nowMs() - startCalled < quint32(recordMs))
        QThread::msleep(5);
    recording = false;
    QVERIFY(frames->wait(10000));
    QVERIFY(finalized);
    const qint64 recordedMs = stopCalled - startCalled;

    const QByteArray sound = AviProbe(file).audioSamples();
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 frameCount = sound.size() / 4;
    const qint64 soundMs = frameCount * 1000 / 8000;
    const qint64 videoMs = AviProbe::contents(file).videoSlots * 40;
    // Sound is a sample frame louder than the quietest a tone passes through between its crossings; the
    // longest quiet run after the first 200 ms is a gap in the sound.
    constexpr int kQuiet = 300;
    qint64 heard = 0;
    qint64 firstHeard = -1;
    qint64 longestQuiet = 0;
    qint64 quiet = 0;
    for (qint64 frame = 0; frame < frameCount; ++frame) {
        const bool loud = qAbs(samples[2 * frame]) > kQuiet || qAbs(samples[2 * frame + 1]) > kQuiet;
        if (loud) {
            ++heard;
            if (firstHeard < 0)
                firstHeard = frame;
            quiet = 0;
        } else if (frame >= 1600 && firstHeard >= 0) {
            longestQuiet = qMax(longestQuiet, ++quiet);
        }
    }
    const qint64 lastFrameMs = lastFrameCalled - startCalled;
    const qint64 lastFrameEndMs = lastFrameReturned - startCalled;
    qInfo("%s: recorded %lld ms, the last frame at %lld..%lld ms; video %lld ms, sound %lld ms; tone heard from "
          "%lld ms, in all %lld ms; longest quiet run after it %lld ms",
          qPrintable(description), recordedMs, lastFrameMs, lastFrameEndMs, videoMs, soundMs, firstHeard / 8, heard / 8,
          longestQuiet / 8);
    QVERIFY2(qAbs(soundMs - recordedMs) <= 40, "the sound does not last the recorded time");
    // The video ends with the slot of its last frame (after the file's empty first slot): up to two slots past
    // that frame's moment, which lies between its call and its return (a loaded machine may hold the frame
    // thread in between). The stop is noted only after the frame thread's next wake, which a loaded machine
    // delays and an early wake brings forward, so the video is judged by the last frame, with a slot of slack
    // on either side.
    QVERIFY2(videoMs >= lastFrameMs - 40 && videoMs <= lastFrameEndMs + 3 * 40,
             "the video does not last the recorded time");
    QVERIFY2(firstHeard >= 0, "no sound in the file");
    QVERIFY2(longestQuiet <= 1600, "the sound has a gap");
    if (description == kSineDescription)
        QVERIFY2(firstHeard <= 1600, "the tone is missing from the start");
}

void TestRecordingPulse::theCountDownIsRecorded_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("silent") << kNullDescription;
    QTest::newRow("first sound late") << kLateDescription;
    QTest::newRow("two-second blocks") << kSineDescription;
}

void TestRecordingPulse::theCountDownIsRecorded()
{
    // The encoder, the screen and the microphone are made ready during the count-down: the file lasts from
    // the start to the stop, whatever the microphone.
    QFETCH(QString, description);
    const QByteArray device = AudioInputs::idOf(description);
    QVERIFY(!device.isEmpty());
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(m_dir.filePath(QStringLiteral("countdown-%1").arg(QString::fromUtf8(device))) + "/");
    settings->release();
    AVIRecordingThread thread;
    thread.setBackends({m_clock, std::make_shared<FakeGrabber>(QSize(1280, 720)),
                        std::make_shared<MicrophoneAudioSource>(), nullptr});
    QVERIFY(thread.prepareRecording(0, 1280, 720, device));
    QThread::msleep(3000);
    const quint32 startAt = m_clock->nowMs();
    QVERIFY(thread.startRecording(0, 1280, 720, device));
    QThread::msleep(3000);
    const quint32 stopAt = m_clock->nowMs();
    QVERIFY(thread.stopRecording());
    const qint64 recordedMs = stopAt - startAt;

    const QString file = thread.recordedFiles().value(0);
    const qint64 videoMs = AviProbe::contents(file).videoSlots * 40;
    const qint64 soundMs = AviProbe(file).audioSamples().size() / 4 * 1000 / 8000;
    qInfo("%s: recorded %lld ms; video %lld ms, sound %lld ms", qPrintable(description), recordedMs, videoMs, soundMs);
    // One slot on a quiet machine; on a loaded one the stop reaches the microphone's thread a few slots after
    // the test read its clock. The fault this catches, a start that loses its first fraction of a second to
    // the preparation, is several times more.
    constexpr qint64 kToleranceMs = 120;
    QVERIFY2(qAbs(videoMs - recordedMs) <= kToleranceMs, "the video does not last from the start to the stop");
    QVERIFY2(qAbs(soundMs - recordedMs) <= kToleranceMs, "the sound does not last from the start to the stop");
}

void TestRecordingPulse::aDeadMicrophoneNeverHoldsTheStop()
{
    // Through the service as the window drives it: the count-down, the start, a while, the stop.
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(m_dir.filePath(QStringLiteral("dead")) + "/");
    settings->setAudioSource(kDeadDescription);
    settings->setVideoQuality(0);
    settings->setMute(false);
    settings->release();
    MessageBoxScript boxes;
    RecordingIntf *service = RecordingImpl::getInstance();
    const auto release = qScopeGuard([service] { service->release(); });
    QVERIFY(service->audioSources().contains(kDeadDescription));
    service->prepareRecording();
    QTest::qWait(3000);
    // The recorded time starts inside the start call and ends inside the stop call, each of which a loaded
    // machine can make take a good part of a second: the video's length is judged against both bounds.
    QElapsedTimer recorded;
    recorded.start();
    QCOMPARE(service->startRecording(), 0);
    const qint64 startedMs = recorded.elapsed();
    // Past the bound after which a microphone that delivered nothing is given up.
    QTest::qWait(int(WinAVIRecordingImpl::kSilentMicrophoneMs) + 1000);
    const qint64 stopAskedMs = recorded.elapsed();
    QElapsedTimer stopping;
    stopping.start();
    QList<QString> files;
    QCOMPARE(service->stopRecording(&files), 0);
    const qint64 stopMs = stopping.elapsed();
    qInfo("the stop took %lld ms", stopMs);
    QVERIFY2(stopMs < AVIRecordingThread::kStopLimitMs, qPrintable(QString::number(stopMs)));

    // The user was told once.
    QCOMPARE(microphoneWarnings(boxes), 1);
    // The picture was recorded from the start, and the file plays.
    QCOMPARE(files.size(), 1);
    const AviProbe probe(files.first());
    QVERIFY2(probe.readable(), probe.failure());
    const qint64 videoMs = AviProbe::contents(files.first()).videoSlots * 40;
    const qint64 shortestMs = stopAskedMs - startedMs;
    const qint64 longestMs = stopAskedMs + stopMs;
    const QByteArray lengths =
        QStringLiteral("recorded %1..%2 ms, video %3 ms").arg(shortestMs).arg(longestMs).arg(videoMs).toUtf8();
    qInfo("%s", lengths.constData());
    // The slot grid rounds either end by up to a slot.
    QVERIFY2(videoMs >= shortestMs - 80 && videoMs <= longestMs + 80, lengths.constData());
    QVERIFY(probe.stream("video").value("nb_read_frames").toString().toInt() > 25);
}

void TestRecordingPulse::aBlockIsHandedOverAsItArrives()
{
    // The sine source hands a newly opened input its first two-second block at once (within about 60 ms),
    // and the next ones every two seconds. Each must be handed over as it arrives, not when the input next
    // signals at the period of its two-second fragments: a block waiting for that was lost with a killed
    // program and dated as late as it had waited.
    const QByteArray device = AudioInputs::idOf(kSineDescription);
    QVERIFY(!device.isEmpty());
    MicrophoneAudioSource microphone;
    std::atomic<quint32> firstBlockAt{0};
    QVERIFY(microphone.start(device, WinAVIRecordingImpl::kAudioBlockBytes, m_clock.get(),
                             [&](const char *, qint64, quint32) {
                                 quint32 none = 0;
                                 firstBlockAt.compare_exchange_strong(none, m_clock->nowMs());
                             }));
    const quint32 openedAt = m_clock->nowMs();
    // Well above the source's own delay and a loaded machine's, well below the fragment's period.
    constexpr quint32 kHandOverMs = 700;
    QTest::qWait(int(kHandOverMs) + 2000);
    microphone.stop();
    QVERIFY2(firstBlockAt != 0, "no sound handed over");
    const quint32 waited = firstBlockAt - openedAt;
    qInfo("the first block was handed over %u ms after the open", waited);
    QVERIFY2(waited <= kHandOverMs, qPrintable(QString::number(waited)));
}

void TestRecordingPulse::blocksReadLateAreSoundOnTime()
{
    // A source handing over two-second blocks, each the sound of the two seconds before it, and a microphone
    // thread starved twice so that the next block is read 700 ms after it came, as a loaded machine does.
    // The block is sound captured on time: the file holds no silence the source did not send, and every
    // piece of sound lies where the picture of its moment does.
    const QByteArray device = AudioInputs::idOf(kBlockDescription);
    QVERIFY(!device.isEmpty());
    // Never held up by a server that stopped reading: a block that does not fit ends the feed.
    const int fd =
        ::open(QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quillo-test-blocks.fifo").constData(),
               O_WRONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    const auto closeFeed = qScopeGuard([fd] { ::close(fd); });

    // The blocks written and when; the feeder's worst delay behind its own schedule.
    std::atomic<int> blocksWritten{0};
    std::atomic<quint32> lastBlockAt{0};
    std::atomic<qint32> feederLateMs{0};
    // After the second and the fourth block the thread is held until 700 ms after the next one came. Set
    // before the microphone opens, and taken away after it closed.
    constexpr quint32 kReadLateMs = 700;
    std::atomic<int> starvedAfter{0};
    MicrophoneAudioSource::setWaitHook([&] {
        const int block = blocksWritten;
        if ((block == 2 || block == 4) && starvedAfter < block) {
            starvedAfter = block;
            m_clock->sleepUntil(lastBlockAt + quint32(kBlockMs) + kReadLateMs);
        }
    });
    const auto unhook = qScopeGuard([] { MicrophoneAudioSource::setWaitHook({}); });
    WinAVIRecordingImpl writer;
    writer.setBackends({m_clock, std::make_shared<FakeGrabber>(QSize(320, 180)),
                        std::make_shared<MicrophoneAudioSource>(), nullptr});
    const QString file = m_dir.filePath(QStringLiteral("late-blocks.avi"));
    writer.setFileName(file);
    QVERIFY(writer.initialize(0, 320, 180, device));
    writer.prepareVideo(QString());

    std::atomic<bool> feeding{true};
    const quint32 origin = m_clock->nowMs();
    QThread *feeder = QThread::create([&] {
        for (int block = 1; feeding; ++block) {
            const quint32 due = origin + quint32(block * kBlockMs);
            m_clock->sleepUntil(due);
            const QByteArray sound = StampedSound::block((block - 1) * kBlockMs, kBlockMs);
            if (::write(fd, sound.constData(), size_t(sound.size())) != sound.size())
                break;
            feederLateMs = qMax<qint32>(feederLateMs, qint32(m_clock->nowMs() - due));
            lastBlockAt = m_clock->nowMs();
            blocksWritten = block;
        }
    });
    std::atomic<bool> recording{true};
    QThread *frames = QThread::create([&] {
        while (recording) {
            writer.writeFrame(QString());
            writer.sleepUntilNextSlot();
        }
    });
    const auto cleanUp = qScopeGuard([&] {
        recording = false;
        frames->wait();
        delete frames;
        feeding = false;
        feeder->wait();
        delete feeder;
    });
    const quint32 startMs = m_clock->nowMs();
    writer.markStart();
    frames->start();
    feeder->start();
    // Up to the sixth block, the one after the second starved read.
    QVERIFY(QTest::qWaitFor([&] { return blocksWritten >= 6; }, 20000));
    QTest::qWait(300);
    recording = false;
    frames->wait();
    QVERIFY(writer.finalize());
    feeding = false;
    QVERIFY2(!writer.microphoneGivenUp(), "the microphone was given up");
    QCOMPARE(int(starvedAfter), 4);

    const QList<StampedSound::Place> places = StampedSound::places(AviProbe(file).audioSamples());
    QVERIFY2(!places.isEmpty(), "no stamped sound in the file");
    // Silence between two pieces of the source's sound, and the sound's farthest lie from the recorded time of
    // its capture, where the picture of that moment lies too.
    qint64 longestGapMs = 0;
    qint64 farthestMs = 0;
    for (qsizetype i = 1; i < places.size(); ++i) {
        longestGapMs = qMax(longestGapMs, places.at(i).fileMs - places.at(i - 1).fileMs - 1);
        const qint64 offsetMs = places.at(i).fileMs - qint32(origin + quint32(places.at(i).capturedMs) - startMs);
        if (qAbs(offsetMs) > qAbs(farthestMs))
            farthestMs = offsetMs;
    }
    const int lastCaptured = places.last().capturedMs;
    qInfo("sound captured from %d to %d ms of the feed; longest silence inside it %lld ms; the sound lies %+lld ms "
          "from its moment at the farthest; the feeder was up to %d ms late",
          places.first().capturedMs, lastCaptured, longestGapMs, farthestMs, int(feederLateMs));
    QVERIFY2(lastCaptured >= 5 * kBlockMs, "the blocks read late are missing");
    QVERIFY2(longestGapMs <= 20, "the sound has silence the source did not send");
    // A block is dated by its arrival at the sound server, which a late feeder moves on.
    QVERIFY2(qAbs(farthestMs) <= 50 + feederLateMs, "the sound is out of step with its picture");
}

void TestRecordingPulse::theChosenMicrophoneOrSilence_data()
{
    // What becomes of the chosen microphone, and when, counted from the count-down's start (negative:
    // before it).
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("atMs");
    QTest::newRow("gone before Record") << "unload" << -1;
    QTest::newRow("gone 0.3 s into the count-down") << "unload" << 300;
    QTest::newRow("gone 1 s into the count-down") << "unload" << 1000;
    QTest::newRow("gone 2.5 s into the count-down") << "unload" << 2500;
    QTest::newRow("gone 4 s into the recording") << "unload" << kCountDownMs + 4000;
    QTest::newRow("suspended 4 s into the recording") << "suspend" << kCountDownMs + 4000;
}

void TestRecordingPulse::theChosenMicrophoneOrSilence()
{
    // The file never holds the sound of a microphone the user did not choose: from the moment the chosen
    // one goes its sound track is silence, and the user is told once the recording has stopped.
    QFETCH(QString, what);
    QFETCH(int, atMs);
    bool ok = false;
    const QByteArray defaultSource = pactl({"get-default-source"}, &ok);
    QVERIFY(ok);
    QByteArrayList modules;
    const auto restore = qScopeGuard([&] {
        for (const QByteArray &module : std::as_const(modules))
            pactl({"unload-module", QString::fromLatin1(module)}, &ok);
        pactl({"set-default-source", QString::fromLatin1(defaultSource)}, &ok);
    });
    const auto sourceName = [](int tone) { return QStringLiteral("quillo_test_tone%1").arg(tone); };
    const auto description = [](int tone) { return QStringLiteral("QuilloTestTone%1").arg(tone); };
    for (const int tone : {kLowTone, kChosenTone, kDefaultTone}) {
        modules.append(pactl({"load-module", "module-sine-source", "source_name=" + sourceName(tone), "rate=8000",
                              "frequency=" + QString::number(tone),
                              "source_properties=device.description=" + description(tone)},
                             &ok));
        QVERIFY2(ok, "cannot load a sine source");
    }
    pactl({"set-default-source", sourceName(kDefaultTone)}, &ok);
    QVERIFY2(ok, "cannot set the default source");
    QTRY_VERIFY_WITH_TIMEOUT(!AudioInputs::idOf(description(kDefaultTone)).isEmpty(), 10000);
    const QByteArray chosenModule = modules.at(1);
    const auto happen = [&] {
        if (what == QLatin1String("suspend")) {
            pactl({"suspend-source", sourceName(kChosenTone), "1"}, &ok);
            return ok;
        }
        pactl({"unload-module", QString::fromLatin1(chosenModule)}, &ok);
        modules.removeAll(chosenModule);
        return ok;
    };

    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(m_dir.filePath(QStringLiteral("chosen-%1-%2").arg(what).arg(atMs)) + "/");
    settings->setAudioSource(description(kChosenTone));
    settings->setVideoQuality(0);
    settings->setMute(false);
    settings->release();
    if (atMs < 0) {
        QVERIFY(happen());
        QTRY_VERIFY_WITH_TIMEOUT(AudioInputs::idOf(description(kChosenTone)).isEmpty(), 10000);
    }
    MessageBoxScript boxes;
    RecordingIntf *service = RecordingImpl::getInstance();
    const auto release = qScopeGuard([service] { service->release(); });
    QElapsedTimer sinceCountDown;
    sinceCountDown.start();
    const auto waitUntil = [&sinceCountDown](qint64 ms) {
        const qint64 left = ms - sinceCountDown.elapsed();
        if (left > 0)
            QTest::qWait(int(left));
    };
    service->prepareRecording();
    if (atMs >= 0 && atMs < kCountDownMs) {
        waitUntil(atMs);
        QVERIFY(happen());
    }
    waitUntil(kCountDownMs);
    const qint64 startedAt = sinceCountDown.elapsed();
    QCOMPARE(service->startRecording(), 0);
    qint64 happenedInFileMs = 0;
    if (atMs >= kCountDownMs) {
        waitUntil(atMs);
        happenedInFileMs = sinceCountDown.elapsed() - startedAt;
        QVERIFY(happen());
    }
    // Long enough after it for any sound of another microphone to reach the file.
    waitUntil(qMax(atMs, kCountDownMs) + 3000);
    const qint64 recordedMs = sinceCountDown.elapsed() - startedAt;
    QList<QString> files;
    QCOMPARE(service->stopRecording(&files), 0);

    QCOMPARE(files.size(), 1);
    const AviProbe probe(files.first());
    QVERIFY2(probe.readable(), probe.failure());
    QVERIFY2(!probe.stream("audio").isEmpty(), "the recording has no sound track");
    const QByteArray sound = probe.audioSamples();
    const qint64 soundMs = sound.size() / 4 * 1000 / 8000;
    const QList<int> tones = ToneMeter::tones(sound, {kLowTone, kChosenTone, kDefaultTone});
    QString heard;
    for (const int tone : tones)
        heard += tone == 0 ? QLatin1Char('.') : QString::number(tone).at(0);
    qInfo("recorded %lld ms, sound %lld ms, the chosen one %s at %lld ms in the file; heard (100 ms each, 3/4/6 "
          "for the tones): %s",
          recordedMs, soundMs, qPrintable(what), happenedInFileMs, qPrintable(heard));
    // The picture went on, and the sound with it.
    QVERIFY2(soundMs >= recordedMs - 500, "the sound track does not last the recording");
    QVERIFY2(!tones.contains(kLowTone) && !tones.contains(kDefaultTone), "another microphone's sound is in the file");
    // Once it went, nothing of the chosen one either: its sound ends no later than a block after the moment.
    const qsizetype after = qsizetype((happenedInFileMs + 2500) / ToneMeter::kPieceMs);
    QVERIFY2(!tones.mid(after).contains(kChosenTone), "the chosen microphone is heard after it went");
    // Before it went, it was recorded.
    if (atMs >= kCountDownMs)
        QVERIFY2(tones.mid(0, qsizetype(happenedInFileMs / ToneMeter::kPieceMs)).contains(kChosenTone),
                 "the chosen microphone was not recorded before it went");
    // The user was told, once.
    QCOMPARE(microphoneWarnings(boxes), 1);
}

QUILLO_TEST_MAIN_X11(TestRecordingPulse)
#include "tst_RecordingPulse.moc"
