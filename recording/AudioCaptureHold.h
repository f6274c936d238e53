#pragma once

#include <QtGlobal>

// Decides when captured sound that has reached the program is handed on. A microphone delivers short
// pieces at its own pace: each goes at once, so that a killed program loses no sound that had already
// arrived. A source delivering large blocks may hand one over in pieces a few milliseconds apart, and the
// dating (AudioCaptureStamper) takes the first sound of a count as ending when it arrives: the first piece of
// a block handed on alone would seem to end a block's length too late, and the whole count with it. So sound
// goes at once only while it is in step with the sound handed on before: its end, counted on from that
// sound, within kOnTimeMs of its arrival. Other sound is held while more keeps arriving with it, for at most
// kSettleMs: the first sound of all, which has nothing to be in step with, a block's head, which lies a
// block's length behind, sound after a pause of the source, and sound arriving faster than real time (the
// rest of a block).
class AudioCaptureHold
{
public:
    explicit AudioCaptureHold(qint64 bytesPerSecond);

    // Notes a read that brought bytes of sound (none too) at nowMs, a monotonic millisecond tick; returns
    // whether the sound held, this read's included, goes now.
    bool arrive(qint64 bytes, qint64 nowMs);
    // The sound held was handed on, bytes of it (what is left is short of a whole sample frame).
    void handedOn(qint64 bytes);

    // Sound is held at most this long while more keeps arriving with it: a block's pieces come within a few
    // milliseconds, on a loaded machine some tens, and a held block's sound is what a kill can lose beyond the
    // sound not yet delivered. The level meter still follows the sound ten times a second.
    static constexpr qint64 kSettleMs = 100;
    // Sound whose end lies this close to its arrival, either way, came at the microphone's pace: the 20 ms
    // piece the sound server is still filling at a read, and the server's and the reader's wake-ups late by
    // up to 40 ms on a loaded machine. A block's head lies most of a block behind and is held. Well below the
    // dating's AudioCaptureStamper::kLostMs, so that sound handed on at once never moves or breaks the count.
    static constexpr qint64 kOnTimeMs = 60;

private:
    double lengthMs(qint64 bytes) const;

    qint64 m_bytesPerSecond;
    qint64 m_heldBytes = 0;
    // When the sound held began arriving, and when its last piece came.
    qint64 m_heldSinceMs = 0;
    qint64 m_lastArrivalMs = 0;
    // Whether any sound was handed on, and the tick where that sound ends as the arrivals show it: counted
    // on piece by piece, never past the latest arrival, which no sound can end after.
    bool m_counting = false;
    double m_reachedMs = 0;
    // Whether the sound held was in step at the last read.
    bool m_inStep = false;
};
