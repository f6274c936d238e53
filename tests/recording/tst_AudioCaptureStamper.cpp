#include "AudioCaptureStamper.h"

#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

// Pieces of 8 kHz stereo 16-bit sound (8 sample frames a millisecond) arriving at given ticks.
class TestAudioCaptureStamper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stampsFollowTheCount_data();
    void stampsFollowTheCount();
    void driftIsTakenUpGradually_data();
    void driftIsTakenUpGradually();
};

namespace {

constexpr int kRate = 8000;
constexpr int kFrameBytes = 4;

QByteArray sound(qint64 frames)
{
    QByteArray piece(int(frames * kFrameBytes), Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(piece.data());
    for (qint64 i = 0; i < frames * 2; ++i)
        samples[i] = qint16(i / 2);
    return piece;
}

} // namespace

void TestAudioCaptureStamper::stampsFollowTheCount_data()
{
    QTest::addColumn<QList<int>>("pieceMs");
    QTest::addColumn<QList<int>>("arrivedMs");
    QTest::addColumn<QList<int>>("stamps");
    // How long the reader was kept from looking before each read; none where not given.
    QTest::addColumn<QList<int>>("unseenMs");
    // Arrival jitter does not move the sound: it follows on.
    QTest::newRow("steady with jitter") << QList<int>{20, 20, 20, 20} << QList<int>{1020, 1065, 1061, 1080}
                                        << QList<int>{1000, 1020, 1040, 1060} << QList<int>{};
    // A busy machine held the reading up for 125 ms and then handed over what had piled up meanwhile: the
    // late piece is sound that was there all along, not a pause of the source.
    QTest::newRow("read held up by a busy machine")
        << QList<int>{20, 20, 20, 120, 20} << QList<int>{1020, 1040, 1185, 1190, 1200}
        << QList<int>{1000, 1020, 1040, 1060, 1180} << QList<int>{};
    QTest::newRow("late piece before its backlog")
        << QList<int>{20, 20, 300} << QList<int>{1020, 1340, 1345} << QList<int>{1000, 1020, 1040} << QList<int>{};
    // Large blocks are dated back by their whole length, and one a quarter of a second late still follows on.
    QTest::newRow("two-second blocks, one late")
        << QList<int>{2000, 2000, 2000} << QList<int>{3000, 5250, 7000} << QList<int>{1000, 3000, 5000} << QList<int>{};
    // A block's head handed over alone, its rest a moment later: the count began on the head as if it ended
    // when it arrived, and moves back by what the rest proves, so that the blocks after it are in step.
    QTest::newRow("a block's head handed over alone")
        << QList<int>{1560, 440, 2000} << QList<int>{3000, 3005, 5000} << QList<int>{1440, 2565, 3005} << QList<int>{};
    // The first piece delivered late, the next ones promptly: each moves the young count back to them.
    QTest::newRow("first piece delivered late")
        << QList<int>{20, 20, 20} << QList<int>{1100, 1100, 1120} << QList<int>{1080, 1080, 1100} << QList<int>{};
    // The stream's first block is one of the past, handed over late at its connection: the source's next
    // block, two seconds of sound only a second and a half later, moves the count back to it.
    QTest::newRow("first block handed over late at the connection")
        << QList<int>{2000, 2000, 2000} << QList<int>{3508, 5010, 7010} << QList<int>{1508, 3010, 5010} << QList<int>{};
    // A count that has run for a while is not moved by a head handed over alone: the head follows on.
    QTest::newRow("a block's head handed over alone later on")
        << QList<int>{2000, 2000, 1560, 440} << QList<int>{3000, 5000, 7000, 7005} << QList<int>{1000, 3000, 5000, 6560}
        << QList<int>{};
    // Nothing delivered for two seconds: the next sound starts where it was captured, not straight after.
    QTest::newRow("source stopped") << QList<int>{128, 128, 128} << QList<int>{1128, 3256, 3384}
                                    << QList<int>{1000, 3128, 3256} << QList<int>{};
    // 300 ms lost on the way: every piece stays that late, and after a second the count moves on by it.
    QTest::newRow("sound lost on its way")
        << QList<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}
        << QList<int>{1100, 1200, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600}
        << QList<int>{1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2500} << QList<int>{};
    // A source handing over far more than the time that passed cannot be counted on.
    QTest::newRow("far ahead of the clock")
        << QList<int>{100, 700} << QList<int>{1100, 1200} << QList<int>{1000, 500} << QList<int>{};
    // The reader starved for 1.2 s past its wait read the third block 700 ms after it came: the block is sound
    // captured on time, no break of the source.
    QTest::newRow("a block read late by a starved reader")
        << QList<int>{2000, 2000, 2000, 2000} << QList<int>{3000, 5000, 7700, 9000}
        << QList<int>{1000, 3000, 5000, 7000} << QList<int>{0, 0, 1200, 0};
    // A source stopped for two seconds is still a break when the reader was kept away for part of it.
    QTest::newRow("source stopped while the reader was kept away")
        << QList<int>{128, 128, 128} << QList<int>{1128, 3256, 3384} << QList<int>{1000, 3128, 3256}
        << QList<int>{0, 300, 0};
}

void TestAudioCaptureStamper::stampsFollowTheCount()
{
    QFETCH(QList<int>, pieceMs);
    QFETCH(QList<int>, arrivedMs);
    QFETCH(QList<int>, stamps);
    QFETCH(QList<int>, unseenMs);
    AudioCaptureStamper stamper(kRate, kFrameBytes);
    QList<int> got;
    for (qsizetype i = 0; i < pieceMs.size(); ++i) {
        quint32 first = 0;
        const QByteArray piece = sound(pieceMs.at(i) * 8);
        const quint32 unseen = quint32(unseenMs.value(i));
        QCOMPARE(stamper.take(piece, quint32(arrivedMs.at(i)), &first, unseen), piece);
        got.append(int(first));
    }
    QCOMPARE(got, stamps);
    stamper.reset();
    quint32 first = 0;
    stamper.take(sound(80), 9000, &first);
    QCOMPARE(first, 8990u);
}

void TestAudioCaptureStamper::driftIsTakenUpGradually_data()
{
    // A microphone capturing 20 ms pieces by its own clock, running fast or slow against the machine's by
    // parts per million; each piece reaches the program some time after its capture.
    QTest::addColumn<int>("ppm");
    QTest::addColumn<int>("jitterMs");
    QTest::addColumn<int>("minutes");
    QTest::newRow("slow microphone") << -500 << 5 << 15;
    QTest::newRow("fast microphone") << 500 << 5 << 15;
    QTest::newRow("busy machine") << 0 << 150 << 15;
    QTest::newRow("slow microphone on a busy machine") << -300 << 150 << 15;
}

void TestAudioCaptureStamper::driftIsTakenUpGradually()
{
    QFETCH(int, ppm);
    QFETCH(int, jitterMs);
    QFETCH(int, minutes);
    constexpr qint64 kPieceFrames = 160;
    // Sound stays within one picture slot of its capture.
    constexpr double kSlotMs = 40;
    AudioCaptureStamper stamper(kRate, kFrameBytes);
    QRandomGenerator random(7);
    const double pieceMs = 20.0 / (1.0 + ppm / 1e6);
    const qint64 pieces = qint64(minutes) * 60000 / 20;
    double arrived = 0;
    qint64 recordedEnd = -1;
    qint64 recordedFrames = 0;
    double offsetAtEnd = 0;
    // One piece for all and the messages made only for a failure: fifteen minutes are 45,000 pieces, and the
    // sanitized tree unwinds the stack at every allocation.
    const QByteArray piece = sound(kPieceFrames);
    for (qint64 i = 0; i < pieces; ++i) {
        const double capturedEnd = 1000 + (i + 1) * pieceMs;
        const double delay = i == 0 ? 0 : random.bounded(jitterMs + 1);
        arrived = qMax(arrived, capturedEnd + delay);
        quint32 first = 0;
        const QByteArray taken = stamper.take(piece, quint32(std::ceil(arrived)), &first);
        const qint64 frames = taken.size() / kFrameBytes;
        // Taken up a sample frame here and there, never a jump...
        if (qAbs(frames - kPieceFrames) > kPieceFrames / AudioCaptureStamper::kFramesPerStep + 1)
            QFAIL(qPrintable(QStringLiteral("piece %1 holds %2 frames").arg(i).arg(frames)));
        // ...and each piece follows on from the one before: no gap to fill with silence, no overlap to cut.
        if (recordedEnd >= 0 && qAbs(qint64(first) * 8 - recordedEnd) > 8) {
            QFAIL(qPrintable(QStringLiteral("piece %1 at %2 ms, the sound before ends at %3 ms")
                                 .arg(i)
                                 .arg(first)
                                 .arg(recordedEnd / 8.0)));
        }
        if (recordedEnd < 0)
            recordedEnd = qint64(first) * 8;
        recordedEnd += frames;
        recordedFrames += frames;
        offsetAtEnd = recordedEnd / 8.0 - capturedEnd;
        if (i * 20 > 60000 && qAbs(offsetAtEnd) > kSlotMs)
            QFAIL(qPrintable(QStringLiteral("%1 ms from its capture after %2 s").arg(offsetAtEnd).arg(i / 50)));
    }
    QVERIFY2(qAbs(offsetAtEnd) <= 2 * AudioCaptureStamper::kInStepMs,
             qPrintable(QStringLiteral("%1 ms from its capture at the end").arg(offsetAtEnd)));
}

QTEST_APPLESS_MAIN(TestAudioCaptureStamper)
#include "tst_AudioCaptureStamper.moc"
