#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Dates captured sound that reaches the program in pieces of any length, by the stream's own sample count:
// the first piece is taken as ending when it arrives, and every later one follows on from the sound before
// it, however late it reaches the program. A busy machine delays the reading, never the capture, so a late
// piece is sound that was there all along and must not open a gap. Only a real break starts a new count:
// a piece so far from the count that no delay explains it, or sound that keeps arriving later than the
// count for a while (the source stopped delivering, or the sound server dropped sound it could not hand
// over). The microphone's clock and the machine's drift apart slowly; the count is kept in step with the
// arrivals by leaving out or repeating a single sample frame now and then, never by a jump. Only a young
// count starts anew when proved late: its first piece may have been read late, or been a block's head handed over
// alone, and no delay explains sound that arrives before the count says it was captured.
class AudioCaptureStamper
{
public:
    AudioCaptureStamper(int framesPerSecond, int frameBytes);

    // Dates sound (whole sample frames) that arrived at arrivedMs: returns it as it is to be recorded, with
    // the few sample frames that take up drift left out or repeated, and sets *firstMs to the tick of its
    // first sample frame. unseenMs is how long the reader was kept from looking before it read the sound (a
    // starved thread, a stopped process): the sound may have been there that much earlier, so its lateness
    // counts towards a break only beyond that.
    QByteArray take(const QByteArray &sound, quint32 arrivedMs, quint32 *firstMs, quint32 unseenMs = 0);
    // Forgets the count: the next piece starts a new one.
    void reset();

    // A piece that ends this far from where the count puts its end starts a new count at once. Four times
    // the longest delivery delay seen on a busy machine (125 ms at a load of 4 on 8 threads), and below
    // the shortest pause of a source worth telling apart from a delay.
    static constexpr qint32 kBreakMs = 500;
    // Sound that arrives later than the count by more than this in every piece for kConfirmMs lost that
    // much on its way (a source stopped for a moment, a sound server that dropped sound): the count moves
    // on by it. A delayed read is caught up within a few reads, so its lateness does not last.
    static constexpr qint32 kLostMs = 200;
    static constexpr qint32 kConfirmMs = 1000;
    // How far the count may stray from the earliest arrivals before it is brought back: a quarter of a
    // picture slot, so that sound stays within one slot of its picture.
    static constexpr qint32 kInStepMs = 10;
    // For this long after its first piece, a count that sound proves late starts anew from that sound. The
    // proof is the next sound: a block's rest, within a loaded machine's delays of its head, or a source's
    // next block, which a source delivering 2 s blocks hands over up to 2 s after the first (that one a block
    // of the past, handed over at the stream's connection); and a loaded machine's delays on top. A
    // microphone opens with the recording's 3 s count-down, so what the new start leaves to overlap, and the
    // writer cuts, is as a rule sound of the count-down; later the same proof only starts the slow take-up,
    // as a jump would then be heard.
    static constexpr qint32 kYoungMs = 2500;
    // The arrivals the count is compared with: the earliest of them shows the count's true offset, as
    // the delay of a busy machine only ever makes sound later. Long enough to hold some prompt reads on a
    // loaded machine (over 3 s, reads each late by up to 150 ms left the count 40 ms off); a usual
    // microphone's drift moves the offset by about a millisecond in that time.
    static constexpr qint32 kWindowMs = 10000;
    // At most one sample frame in this many is left out or repeated: 10 ms a second, inaudible on speech,
    // and a hundred times the drift of a usual microphone's clock.
    static constexpr int kFramesPerStep = 100;

private:
    struct Arrival
    {
        quint32 arrivedMs = 0;
        // How much later the piece arrived than the count puts its end.
        double lateMs = 0;
    };

    double endOfCountMs(qint64 frames) const;
    void startCount(quint32 firstMs, quint32 arrivedMs);
    // Frames to repeat (positive) or leave out (negative) in a piece of frames, from the earliest recent
    // arrival.
    qint64 takeUp(qint64 frames, quint32 arrivedMs);
    QByteArray adjusted(const QByteArray &sound, qint64 frames, qint64 change) const;

    int m_framesPerSecond;
    int m_frameBytes;
    bool m_counting = false;
    // The tick of the count's first sample frame, and the frames recorded since.
    quint32 m_anchorMs = 0;
    qint64 m_frames = 0;
    quint32 m_countSinceMs = 0;
    QList<Arrival> m_recent;
    // A run of pieces each later than kLostMs: when it began and its smallest lateness.
    bool m_lateRun = false;
    quint32 m_lateSinceMs = 0;
    double m_lateRunMs = 0;
    // Frames that may still be left out or repeated, earned at one in kFramesPerStep.
    double m_allowance = 0;
};
