#include "AudioCaptureStamper.h"
#include "AviProbe.h"
#include "RecordingFakes.h"
#include "StampedPicture.h"
#include "StampedSound.h"
#include "TestEnvironment.h"
#include "WinAVIRecordingImpl.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Drives the writer on a manual clock with a fake screen and microphone.
class TestWinAVIRecordingImpl : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<FakeGrabber> m_grabber;
    std::shared_ptr<FakeAudioSource> m_audio;
    std::unique_ptr<WinAVIRecordingImpl> m_writer;

    void makeWriter(std::shared_ptr<VideoEncoderFactory> factory = nullptr)
    {
        m_clock = std::make_shared<ManualClock>();
        m_grabber = std::make_shared<FakeGrabber>(QSize(160, 90));
        m_audio = std::make_shared<FakeAudioSource>();
        m_writer = std::make_unique<WinAVIRecordingImpl>();
        m_writer->setBackends({m_clock, m_grabber, m_audio, factory});
    }
    QString start(const QString &name, const QByteArray &audioDevice = FakeAudioSource::kDevice)
    {
        const QString file = m_dir.filePath(name);
        m_writer->setFileName(file);
        if (!m_writer->initialize(0, 160, 90, audioDevice))
            return QString();
        return file;
    }
    // Records for ms of clock time: one frame and 40 ms of sound per slot.
    void record(int ms, qint16 sample = 1000)
    {
        for (int t = 0; t < ms; t += 40) {
            m_writer->writeFrame(QString());
            m_clock->advance(40);
            if (t % 128 < 40)
                m_audio->push(sample);
        }
    }

private Q_SLOTS:
    void init() { makeWriter(); }
    void cleanup() { m_writer.reset(); }
    void pauseLeavesNoGap();
    void splitsOnRecordedTime_data();
    void splitsOnRecordedTime();
    void splitExactlyAtFourteenAndAHalfMinutes();
    void theNextFileAfterASplitSkipsNoSlot();
    void soundStreamPresence_data();
    void soundStreamPresence();
    void muteWritesSilenceOfTheSameLength();
    void lostSoundIsReplacedBySilence();
    void lateSoundLeavesNoSilence_data();
    void lateSoundLeavesNoSilence();
    void soundAheadOfTheClockIsCut();
    void soundLandsAtItsCaptureTime_data();
    void soundLandsAtItsCaptureTime();
    void soundKeepsItsOffsetFromThePictureAcrossAPause_data();
    void soundKeepsItsOffsetFromThePictureAcrossAPause();
    void missingXvidFallsBackToUncompressed();
    void failedNextSegmentEndsWriting();
    void failedRenameKeepsTheRealName();
    void aFrameGrabbedWhileAPauseArrivesIsNotWritten();
};

void TestWinAVIRecordingImpl::pauseLeavesNoGap()
{
    const QString file = start("pause.avi");
    QVERIFY(!file.isEmpty());
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
        m_audio->push(100);
    }
    QVERIFY(m_writer->togglePause());
    m_clock->advance(10000);
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_NOTHING_WRITTEN));
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_audio->push(5000)); // dropped: the recording is paused
    QVERIFY(!m_writer->togglePause());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    QVERIFY(m_writer->finalize());

    const AviProbe probe(file);
    QList<qint64> written;
    const QList<AviProbe::Packet> packets = probe.packets("video");
    for (const AviProbe::Packet &packet : packets)
        written.append(packet.pts);
    QCOMPARE(written, (QList<qint64>{1, 2, 3, 4, 5, 6}));
    QVERIFY(!probe.audioSamples().contains(QByteArray("\x88\x13", 2))); // no sample of value 5000
}

void TestWinAVIRecordingImpl::splitsOnRecordedTime_data()
{
    QTest::addColumn<int>("minutesRecorded");
    QTest::addColumn<int>("minutesPaused");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("10 min keeps one name") << 10 << 0 << QStringList{""};
    QTest::newRow("30 min gives three files") << 30 << 0 << QStringList{"_1", "_2", "_3"};
    QTest::newRow("pauses do not count") << 14 << 20 << QStringList{""};
    QTest::newRow("pauses between splits") << 20 << 20 << QStringList{"_1", "_2"};
}

void TestWinAVIRecordingImpl::splitsOnRecordedTime()
{
    QFETCH(int, minutesRecorded);
    QFETCH(int, minutesPaused);
    QFETCH(QStringList, suffixes);
    const QString file = start(QStringLiteral("Quillo-split%1-%2.avi").arg(minutesRecorded).arg(minutesPaused));
    QVERIFY(!file.isEmpty());
    // A frame every 10 s of recorded time; the pause sits in the middle of the recording.
    const int steps = minutesRecorded * 6;
    for (int step = 0; step <= steps; ++step) {
        if (step == steps / 2 && minutesPaused > 0) {
            QVERIFY(m_writer->togglePause());
            m_clock->advance(quint32(minutesPaused) * 60000);
            QVERIFY(!m_writer->togglePause());
        }
        QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
        if (step < steps)
            m_clock->advance(10000 - 40);
    }
    QVERIFY(m_writer->finalize());
    QStringList expected;
    const QFileInfo first(file);
    for (const QString &suffix : suffixes)
        expected.append(first.dir().filePath(first.completeBaseName() + suffix + ".avi"));
    QCOMPARE(m_writer->recordedFiles(), expected);
    for (const QString &name : expected) {
        const AviProbe probe(name);
        QVERIFY2(probe.readable(), qPrintable(name));
        // Each file starts its own grid: frame 1 at 40 ms.
        QCOMPARE(probe.packets("video").first().pts, qint64(1));
    }
    QVERIFY(!QFileInfo::exists(file) || suffixes == QStringList{""});
}

void TestWinAVIRecordingImpl::splitExactlyAtFourteenAndAHalfMinutes()
{
    QVERIFY(!start("edge.avi").isEmpty());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN)); // clock now at 40 ms
    m_clock->advance(WinAVIRecordingImpl::kSegmentMs - 1 - 40);
    m_writer->writeFrame(QString());
    QCOMPARE(m_writer->recordedFiles().size(), 1);
    m_clock->advance(1);
    m_writer->writeFrame(QString());
    QCOMPARE(m_writer->recordedFiles().size(), 2);
    QVERIFY(m_writer->recordedFiles().last().endsWith("edge_2.avi"));
    m_writer->finalize();
}

void TestWinAVIRecordingImpl::theNextFileAfterASplitSkipsNoSlot()
{
    // Every new encoder takes 400 ms to open and 300 ms more for its first frames.
    auto encoders = std::make_shared<SlowStartEncoderFactory>(m_clock, 400, 300);
    m_writer->setBackends({m_clock, m_grabber, m_audio, encoders});
    QVERIFY(!start("split-start.avi", QByteArray()).isEmpty());
    m_writer->prepareVideo(QString());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    m_clock->advance(WinAVIRecordingImpl::kSegmentMs - 1000);
    // The capture loop's own steps, over the split and more than a second beyond it.
    for (int frame = 0; frame < 80; ++frame) {
        QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
        m_writer->sleepUntilNextSlot();
    }
    QVERIFY(m_writer->finalize());
    QCOMPARE(m_writer->recordedFiles().size(), 2);
    QCOMPARE(encoders->created.load(), 2);
    QCOMPARE(encoders->warmedUp.load(), 2);
    QSet<qint64> pictures;
    const QList<AviProbe::Packet> packets = AviProbe(m_writer->recordedFiles().last()).packets("video");
    for (const AviProbe::Packet &packet : packets) {
        if (packet.size > 0)
            pictures.insert(packet.pts);
    }
    for (qint64 slot = 1; slot < 25; ++slot)
        QVERIFY2(pictures.contains(slot), qPrintable(QStringLiteral("slot %1 has no picture").arg(slot)));
}

void TestWinAVIRecordingImpl::soundStreamPresence_data()
{
    QTest::addColumn<QByteArray>("audioDevice");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<int>("streams");
    QTest::newRow("a microphone") << FakeAudioSource::kDevice << true << 2;
    QTest::newRow("no sound asked for") << QByteArray() << true << 1;
    QTest::newRow("no microphone here") << FakeAudioSource::kDevice << false << 1;
}

void TestWinAVIRecordingImpl::soundStreamPresence()
{
    QFETCH(QByteArray, audioDevice);
    QFETCH(bool, microphone);
    QFETCH(int, streams);
    m_audio->available = microphone;
    const QString file = start(QStringLiteral("sound%1%2.avi").arg(QString::fromUtf8(audioDevice)).arg(microphone),
                               audioDevice);
    record(2000);
    QVERIFY(m_writer->finalize());
    const AviProbe probe(file);
    QCOMPARE(probe.streams().size(), streams);
    QCOMPARE(probe.streams().first().value("codec_type").toString(), QStringLiteral("video"));
    QVERIFY(probe.stream("video").value("nb_read_frames").toString().toInt() >= 49);
}

void TestWinAVIRecordingImpl::muteWritesSilenceOfTheSameLength()
{
    const QString file = start("mute.avi");
    record(1280, 3000);
    m_writer->setMute(true);
    record(1280, 3000);
    QVERIFY(m_writer->finalize());
    const QByteArray samples = AviProbe(file).audioSamples();
    // 2.56 s of sound: the first half holds the signal, the muted half zeros.
    QVERIFY(qAbs(samples.size() - 2560 * 32) <= 4096);
    const QByteArray firstHalf = samples.left(1280 * 32 - 4096);
    const QByteArray secondHalf = samples.mid(1280 * 32 + 4096);
    QVERIFY(!firstHalf.contains(QByteArray(4, '\0')));
    QCOMPARE(secondHalf, QByteArray(secondHalf.size(), '\0'));
}

void TestWinAVIRecordingImpl::lostSoundIsReplacedBySilence()
{
    const QString file = start("lost.avi");
    record(1280, 2000);
    // One second of the microphone's sound never arrives.
    for (int t = 0; t < 1000; t += 40) {
        m_writer->writeFrame(QString());
        m_clock->advance(40);
    }
    record(1280, 2000);
    QVERIFY(m_writer->finalize());
    const QByteArray samples = AviProbe(file).audioSamples();
    // The sound lasts as long as the picture: 3.56 s within one block.
    QVERIFY2(qAbs(samples.size() - 3560 * 32) <= 4096, qPrintable(QString::number(samples.size())));
    // The sound after the gap sits at its own time (from 2.28 s on), not right after the first part.
    const qsizetype resumed = samples.indexOf(QByteArray("\xd0\x07", 2), 1280 * 32 + 8192);
    QVERIFY2(qAbs(resumed - 2280 * 32) <= 4096, qPrintable(QString::number(resumed)));
}

void TestWinAVIRecordingImpl::lateSoundLeavesNoSilence_data()
{
    // The microphone captures blocks of blockMs; every fifth reaches the program lateMs late, the blocks
    // captured meanwhile right after it, as a busy machine holds the reading up.
    QTest::addColumn<int>("blockMs");
    QTest::addColumn<int>("lateMs");
    QTest::newRow("small blocks, 125 ms late") << 128 << 125;
    QTest::newRow("small blocks, 400 ms late") << 128 << 400;
    QTest::newRow("two-second blocks, 250 ms late") << 2000 << 250;
}

void TestWinAVIRecordingImpl::lateSoundLeavesNoSilence()
{
    QFETCH(int, blockMs);
    QFETCH(int, lateMs);
    constexpr int kRecordMs = 20000;
    const QString file = start("late.avi");
    const quint32 origin = m_clock->nowMs();
    int delivered = 0;
    int lastDue = 0;
    const auto dueOf = [&](int block) { return qMax((block + 1) * blockMs + (block % 5 == 4 ? lateMs : 0), lastDue); };
    for (int now = 0; now < kRecordMs; now += 40) {
        m_writer->writeFrame(QString());
        m_clock->advance(40);
        while (int(m_clock->nowMs() - origin) >= dueOf(delivered)) {
            lastDue = dueOf(delivered);
            QVERIFY(m_audio->push(2000, qint64(blockMs) * 32));
            ++delivered;
        }
    }
    QVERIFY(m_writer->finalize());
    // Every sample the microphone sent is in the file, one after the other: not one sample of silence
    // between the first and the last.
    const QByteArray samples = AviProbe(file).audioSamples();
    const QByteArray silence(4, '\0');
    qsizetype first = 0;
    while (samples.mid(first, 4) == silence)
        first += 4;
    qsizetype end = samples.size();
    while (end > first && samples.mid(end - 4, 4) == silence)
        end -= 4;
    const QByteArray sound = samples.mid(first, end - first);
    const qsizetype silent = sound.indexOf(silence);
    QVERIFY2(silent < 0, qPrintable(QStringLiteral("silence at %1 ms").arg((first + silent) / 32)));
    // Drift taken up leaves out a sample frame here and there, no more.
    QVERIFY2(qAbs(sound.size() / 32 - delivered * blockMs) <= delivered * blockMs / 100,
             qPrintable(QStringLiteral("%1 ms of the %2 ms sent").arg(sound.size() / 32).arg(delivered * blockMs)));
}

void TestWinAVIRecordingImpl::soundAheadOfTheClockIsCut()
{
    const QString file = start("ahead.avi");
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    // Four seconds of sound within 40 ms of clock time: it follows on only as far as a delay of the reading
    // could explain, and what lies beyond is cut.
    for (int i = 0; i < 32; ++i)
        m_audio->push(700);
    QVERIFY(m_writer->finalize());
    QVERIFY(AviProbe(file).audioSamples().size() <= (40 + AudioCaptureStamper::kBreakMs) * 32 + 4096);
}

void TestWinAVIRecordingImpl::soundLandsAtItsCaptureTime_data()
{
    // Times in ms from the start call. The device captures from soundFrom on, hands its sound over in
    // blocks once each is complete, and captures nothing from gapFrom for gapMs; the user pauses from
    // pauseFrom for pauseMs; the stop comes at stopAt.
    QTest::addColumn<int>("openMs");
    QTest::addColumn<int>("soundFrom");
    QTest::addColumn<int>("blockMs");
    QTest::addColumn<int>("gapFrom");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("pauseFrom");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("stopAt");
    QTest::newRow("ready device, small blocks") << 0 << 0 << 10 << 0 << 0 << 0 << 0 << 3000;
    QTest::newRow("slow open, sound from the start") << 1500 << 0 << 128 << 0 << 0 << 0 << 0 << 3000;
    QTest::newRow("quick open, first sound late") << 20 << 1400 << 128 << 0 << 0 << 0 << 0 << 3000;
    QTest::newRow("slow open, first sound later") << 2000 << 4000 << 40 << 0 << 0 << 0 << 0 << 6000;
    QTest::newRow("two-second blocks") << 100 << 0 << 2000 << 0 << 0 << 0 << 0 << 8100;
    QTest::newRow("two-second blocks, stopped inside one") << 100 << 0 << 2000 << 0 << 0 << 0 << 0 << 3000;
    QTest::newRow("one second without sound") << 0 << 0 << 128 << 1000 << 1000 << 0 << 0 << 4000;
    QTest::newRow("pause inside a large block") << 0 << 0 << 2000 << 0 << 0 << 2500 << 1000 << 7000;
    QTest::newRow("pause, small blocks, slow open") << 800 << 0 << 64 << 0 << 0 << 1500 << 700 << 4000;
}

void TestWinAVIRecordingImpl::soundLandsAtItsCaptureTime()
{
    QFETCH(int, openMs);
    QFETCH(int, soundFrom);
    QFETCH(int, blockMs);
    QFETCH(int, gapFrom);
    QFETCH(int, gapMs);
    QFETCH(int, pauseFrom);
    QFETCH(int, pauseMs);
    QFETCH(int, stopAt);
    constexpr int kStepMs = 10;
    // Every sample frame names the millisecond it was captured in (left channel) beside a marker (right),
    // so the file shows where each piece of sound landed.
    const quint32 origin = m_clock->nowMs();
    int nextBlock = soundFrom;
    QList<int> delivered;
    auto deliverCaptured = [&] {
        const int now = int(m_clock->nowMs() - origin);
        while (nextBlock + blockMs <= now) {
            if (gapMs > 0 && nextBlock + blockMs > gapFrom && nextBlock < gapFrom + gapMs) {
                nextBlock = qMax(nextBlock + blockMs, gapFrom + gapMs);
                continue;
            }
            m_audio->pushAt(StampedSound::block(nextBlock, blockMs), origin + quint32(nextBlock));
            for (int ms = nextBlock; ms < nextBlock + blockMs; ++ms)
                delivered.append(ms);
            nextBlock += blockMs;
        }
    };
    m_audio->onStart = [&] {
        for (int t = 0; t < openMs; t += kStepMs) {
            m_clock->advance(kStepMs);
            deliverCaptured();
        }
    };
    const QString file = start(QStringLiteral("timing.avi"));
    QVERIFY(!file.isEmpty());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    quint32 lastFrame = m_clock->nowMs();
    while (int(m_clock->nowMs() - origin) < stopAt) {
        m_clock->advance(kStepMs);
        const int now = int(m_clock->nowMs() - origin);
        deliverCaptured();
        if (pauseMs > 0 && (now == pauseFrom || now == pauseFrom + pauseMs))
            m_writer->togglePause();
        if (m_clock->nowMs() - lastFrame >= 40) {
            m_writer->writeFrame(QString());
            lastFrame = m_clock->nowMs();
        }
    }
    QVERIFY(m_writer->finalize());

    auto recordedAt = [&](int captured) -> int {
        if (pauseMs > 0 && captured >= pauseFrom + pauseMs)
            return captured - pauseMs;
        if (pauseMs > 0 && captured >= pauseFrom)
            return -1;
        return captured;
    };
    const int recordedMs = stopAt - pauseMs;
    const QByteArray samples = AviProbe(file).audioSamples();
    const qint64 frames = samples.size() / 4;
    QVERIFY2(qAbs(frames / 8 - recordedMs) <= 40, qPrintable(QStringLiteral("sound lasts %1 ms").arg(frames / 8)));
    const qint64 videoMs = AviProbe::contents(file).videoSlots * 40;
    QVERIFY2(qAbs(videoMs - recordedMs) <= 40, qPrintable(QStringLiteral("video lasts %1 ms").arg(videoMs)));
    // Each piece of sound sits within 40 ms of its moment, and every delivered millisecond is there.
    QSet<int> found;
    const QList<StampedSound::Place> places = StampedSound::places(samples);
    for (const StampedSound::Place &place : places) {
        const int expected = recordedAt(place.capturedMs);
        QVERIFY2(expected >= 0,
                 qPrintable(QStringLiteral("sound captured at %1 ms, in a pause").arg(place.capturedMs)));
        QVERIFY2(qAbs(place.fileMs - expected) <= 40,
                 qPrintable(
                     QStringLiteral("sound captured at %1 ms lies at %2 ms").arg(place.capturedMs).arg(place.fileMs)));
        found.insert(place.capturedMs);
    }
    for (const int captured : std::as_const(delivered)) {
        if (recordedAt(captured) < 0 || captured >= stopAt)
            continue;
        QVERIFY2(found.contains(captured), qPrintable(QStringLiteral("sound of %1 ms is missing").arg(captured)));
    }
}

void TestWinAVIRecordingImpl::soundKeepsItsOffsetFromThePictureAcrossAPause_data()
{
    // The pause comes this far into a slot; with the frame thread held up, no picture was written in it or
    // in the slots before it, this many.
    QTest::addColumn<int>("intoSlotMs");
    QTest::addColumn<int>("slotsBehind");
    QTest::newRow("pause inside a slot") << 30 << 0;
    QTest::newRow("pause with the frame thread behind") << 20 << 1;
}

// Every picture names the tick it was grabbed at and every sample frame the millisecond it was captured in,
// so the file shows for each picture where the sound of its moment lies. A pause must not move one against
// the other: whatever the sound's offset from its picture was before it, it is after it.
void TestWinAVIRecordingImpl::soundKeepsItsOffsetFromThePictureAcrossAPause()
{
    QFETCH(int, intoSlotMs);
    QFETCH(int, slotsBehind);
    constexpr int kRecordMs = 1000;
    constexpr int kPauseMs = 3000;
    constexpr int kSoundBlockMs = 10;
    m_grabber->stampClock = m_clock.get();
    const QString file = start(QStringLiteral("pauseOffset.avi"));
    QVERIFY(!file.isEmpty());
    const quint32 origin = m_clock->nowMs();
    int soundUntil = 0;
    auto deliverSound = [&] {
        for (; soundUntil + kSoundBlockMs <= int(m_clock->nowMs() - origin); soundUntil += kSoundBlockMs)
            m_audio->pushAt(StampedSound::block(soundUntil, kSoundBlockMs), origin + quint32(soundUntil));
    };
    auto recordFor = [&](int ms) {
        const quint32 until = m_clock->nowMs() + quint32(ms);
        while (qint32(m_clock->nowMs() - until) < 0) {
            m_writer->writeFrame(QString());
            deliverSound();
            m_writer->sleepUntilNextSlot();
            deliverSound();
        }
    };
    recordFor(kRecordMs);
    // The picture of the pause's slot, unless the frame thread is held up; then the user's pause, sound
    // going on through both.
    if (slotsBehind == 0)
        m_writer->writeFrame(QString());
    for (int ms = 0; ms < slotsBehind * 40 + intoSlotMs; ms += kSoundBlockMs) {
        m_clock->advance(kSoundBlockMs);
        deliverSound();
    }
    const quint32 pausedAt = m_clock->nowMs();
    QVERIFY(m_writer->togglePause());
    for (int ms = 0; ms < kPauseMs; ms += kSoundBlockMs) {
        m_clock->advance(kSoundBlockMs);
        deliverSound();
    }
    const quint32 resumedAt = m_clock->nowMs();
    QVERIFY(!m_writer->togglePause());
    recordFor(kRecordMs);
    QVERIFY(m_writer->finalize());

    const AviProbe probe(file);
    QHash<int, qint64> soundAt;
    const QList<StampedSound::Place> places = StampedSound::places(probe.audioSamples());
    for (const StampedSound::Place &place : places)
        soundAt.insert(place.capturedMs, place.fileMs);
    const QList<AviProbe::Packet> packets = probe.packets("video");
    const QList<QImage> pictures = probe.videoFrames();
    QCOMPARE(pictures.size(), packets.size());
    QList<qint64> before;
    QList<qint64> after;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        bool ok = false;
        const quint32 grabbed = StampedPicture::tick(pictures.at(i), &ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("the picture of slot %1 names no tick").arg(packets.at(i).pts)));
        const int capturedMs = int(grabbed - origin);
        if (!soundAt.contains(capturedMs))
            continue;
        const qint64 offset = soundAt.value(capturedMs) - packets.at(i).pts * 40;
        if (qint32(grabbed - pausedAt) < 0)
            before.append(offset);
        else if (qint32(grabbed - resumedAt) >= 0)
            after.append(offset);
    }
    QVERIFY(before.size() >= 20);
    QVERIFY(after.size() >= 20);
    auto median = [](QList<qint64> offsets) {
        std::sort(offsets.begin(), offsets.end());
        return offsets.at(offsets.size() / 2);
    };
    QVERIFY2(qAbs(median(after) - median(before)) <= 10,
             qPrintable(QStringLiteral("the sound lies %1 ms after its picture before the pause, %2 ms after it")
                            .arg(median(before))
                            .arg(median(after))));
}

void TestWinAVIRecordingImpl::missingXvidFallsBackToUncompressed()
{
    makeWriter(std::make_shared<LimitedEncoderFactory>(QByteArrayList{"XVID"}));
    const QString file = start("dib.avi", QByteArray());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    QVERIFY(m_writer->finalize());
    const AviProbe probe(file);
    QCOMPARE(probe.stream("video").value("codec_name").toString(), QStringLiteral("rawvideo"));
    QCOMPARE(probe.stream("video").value("nb_read_frames").toString().toInt(), 2);
}

void TestWinAVIRecordingImpl::failedNextSegmentEndsWriting()
{
    const QString file = start("blocked.avi");
    // A folder where the next file should go keeps it from being created.
    QVERIFY(QDir().mkpath(m_dir.filePath("blocked_2.avi")));
    record(400);
    m_clock->advance(WinAVIRecordingImpl::kSegmentMs);
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITER_FAILED));
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITER_FAILED));
    QVERIFY(m_writer->finalize());
    QCOMPARE(m_writer->recordedFiles(), QStringList{file});
    const AviProbe probe(file);
    QVERIFY2(probe.readable(), probe.failure());
    QCOMPARE(probe.stream("video").value("nb_read_frames").toString().toInt(), 10);
}

void TestWinAVIRecordingImpl::failedRenameKeepsTheRealName()
{
    const QString file = start("rename.avi", QByteArray());
    QVERIFY(QDir().mkpath(m_dir.filePath("rename_1.avi/occupied")));
    record(200);
    m_clock->advance(WinAVIRecordingImpl::kSegmentMs);
    record(200);
    QVERIFY(m_writer->finalize());
    const QStringList files = m_writer->recordedFiles();
    QCOMPARE(files, (QStringList{file, m_dir.filePath("rename_2.avi")}));
    for (const QString &name : files)
        QVERIFY(AviProbe(name).readable());
}

// The pause comes from the GUI thread while the frame thread grabs: that picture belongs to no slot of the
// recording and is dropped, and the recording goes on after the resume without a gap.
void TestWinAVIRecordingImpl::aFrameGrabbedWhileAPauseArrivesIsNotWritten()
{
    const QString file = start("pauseDuringGrab.avi");
    QVERIFY(!file.isEmpty());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    bool pauseInGrab = true;
    m_grabber->onGrab = [&] {
        if (std::exchange(pauseInGrab, false))
            QVERIFY(m_writer->togglePause());
    };
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_NOTHING_WRITTEN));
    QVERIFY(m_writer->isPaused());
    m_clock->advance(5000);
    QVERIFY(!m_writer->togglePause());
    QCOMPARE(m_writer->writeFrame(QString()), int(WinAVIRecordingImpl::FRAME_WRITTEN));
    QVERIFY(m_writer->finalize());

    QList<qint64> written;
    const QList<AviProbe::Packet> packets = AviProbe(file).packets("video");
    for (const AviProbe::Packet &packet : packets)
        written.append(packet.pts);
    QCOMPARE(written, (QList<qint64>{1, 2, 3, 4}));
}

QUILLO_TEST_MAIN(TestWinAVIRecordingImpl)
#include "tst_WinAVIRecordingImpl.moc"
