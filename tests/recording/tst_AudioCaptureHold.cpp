#include "AudioCaptureHold.h"

#include <QtTest>

namespace {

// One read of 8 kHz stereo 16-bit sound: what it brought (0: nothing) at a tick, and how much sound the
// hold is expected to let go at it (0: none).
struct Read
{
    int pieceMs = 0;
    int atMs = 0;
    int goesMs = 0;
};

constexpr qint64 kBytesPerMs = 32;

// A microphone handing over 20 ms every 20 ms from tick 20: its first sound is held until it has been
// arriving for the settle time, as it might be a block's head, and goes whole.
QList<Read> firstSoundOfAMicrophone()
{
    return {{20, 20, 0}, {20, 40, 0}, {20, 60, 0}, {20, 80, 0}, {20, 100, 0}, {20, 120, 120}};
}

} // namespace

Q_DECLARE_METATYPE(QList<Read>)

// Sound that keeps the microphone's pace is handed on at once, and a large block's pieces are held until
// the block is whole.
class TestAudioCaptureHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soundGoesAtOnceWhileInStep_data();
    void soundGoesAtOnceWhileInStep();
};

void TestAudioCaptureHold::soundGoesAtOnceWhileInStep_data()
{
    QTest::addColumn<QList<Read>>("reads");
    // Each piece reaches up to its read, give or take the reads' jitter.
    QTest::newRow("steady microphone") << firstSoundOfAMicrophone() + QList<Read>{{20, 143, 20}, {20, 158, 20},
                                                                                  {20, 181, 20}, {20, 200, 20},
                                                                                  {20, 224, 20}, {20, 239, 20}};
    // The first read brings the start of what the server had gathered before the stream began, the rest
    // comes a few milliseconds later: handed on whole, then the pieces at the microphone's pace at once.
    QTest::newRow("first piece of a count, its block's rest behind it")
        << QList<Read>{{20, 1000, 0}, {480, 1004, 0}, {0, 1024, 500}, {20, 1026, 20}, {20, 1046, 20}, {20, 1066, 20}};
    // Two seconds at a time in pieces 3 ms apart: each block goes once its last piece has come, whole.
    QTest::newRow("two-second blocks in pieces")
        << QList<Read>{{500, 2000, 0}, {500, 2003, 0}, {500, 2006, 0}, {500, 2009, 0},    {0, 2029, 2000},
                       {500, 4000, 0}, {500, 4003, 0}, {500, 4006, 0}, {500, 4009, 2000}, {0, 4029, 0},
                       {500, 6000, 0}, {500, 6003, 0}, {500, 6006, 0}, {500, 6009, 2000}, {0, 6029, 0}};
    // Nothing for two seconds: what comes after may be a block's head, and is held like the first sound.
    QTest::newRow("source pauses and resumes")
        << firstSoundOfAMicrophone() + QList<Read>{{20, 140, 20}, {20, 160, 20}, {0, 660, 0},     {0, 1160, 0},
                                                   {0, 1660, 0},  {20, 2180, 0}, {20, 2200, 0},   {20, 2220, 0},
                                                   {20, 2240, 0}, {20, 2260, 0}, {20, 2280, 120}, {20, 2300, 20},
                                                   {20, 2320, 20}};
    // The reader wakes late, once the sound server too: each read brings what piled up meanwhile.
    QTest::newRow("late reads on a loaded machine")
        << firstSoundOfAMicrophone() + QList<Read>{{60, 180, 60}, {40, 220, 40},   {50, 270, 50}, {20, 330, 20},
                                                   {60, 350, 60}, {150, 500, 150}, {40, 540, 40}};
    // 200 ms within 20: sound arriving faster than real time waits until nothing more comes with it.
    QTest::newRow("sound faster than real time")
        << firstSoundOfAMicrophone()
               + QList<Read>{{20, 140, 20}, {200, 160, 0}, {0, 180, 200}, {20, 200, 20}, {20, 220, 20}};
}

void TestAudioCaptureHold::soundGoesAtOnceWhileInStep()
{
    QFETCH(QList<Read>, reads);
    AudioCaptureHold hold(kBytesPerMs * 1000);
    qint64 held = 0;
    QList<int> gone;
    QList<int> expected;
    for (const Read &read : std::as_const(reads)) {
        const qint64 bytes = read.pieceMs * kBytesPerMs;
        held += bytes;
        expected.append(read.goesMs);
        if (hold.arrive(bytes, read.atMs) && held > 0) {
            gone.append(int(held / kBytesPerMs));
            hold.handedOn(held);
            held = 0;
        } else {
            gone.append(0);
        }
    }
    QCOMPARE(gone, expected);
}

QTEST_APPLESS_MAIN(TestAudioCaptureHold)
#include "tst_AudioCaptureHold.moc"
