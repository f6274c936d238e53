#pragma once

#include <QtGlobal>

#include <atomic>

class RecordingClock;

// Turns captured microphone buffers (signed 16-bit PCM) into the level meter's value. Buffers arrive on
// the capture thread; the level is read from any thread.
class AudioGrabCallback
{
public:
    // How long the level holds after the last sound arrived before it falls to nothing: well above the
    // usual pause between a microphone's deliveries, which the capture's settling (up to 100 ms) and a
    // loaded machine stretch, so that the bar does not flicker; short enough that a microphone that stops
    // delivering (suspended, unplugged) shows within half a second.
    static constexpr quint32 kFallAfterMs = 500;

    // clock dates each buffer's arrival; it must outlive the callback.
    explicit AudioGrabCallback(RecordingClock *clock);

    // The meter's value for one sample: 20·log10(sample) − 40 dB scaled by 100/60, 0 for quiet or
    // negative samples; full scale gives 83.
    static quint16 levelOfSample(qint16 sample);
    // The buffer's loudest sample, of either sign and either channel, sets the level, so a steady tone
    // reads steadily whichever part of its wave a buffer ends in; an empty buffer leaves the level as it was.
    void bufferCB(const char *data, qint64 bytes);
    // The last buffer's level, or 0 once no sound has arrived for kFallAfterMs.
    quint16 level() const;

private:
    RecordingClock *m_clock;
    std::atomic<quint16> m_level{0};
    std::atomic<quint32> m_arrivedAt{0};
};
