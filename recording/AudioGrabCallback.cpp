/*
 * Scans each captured buffer for its loudest 16-bit sample and stores that sample's meter level
 * with the buffer's arrival tick; level() reads both, relaxed atomics letting the capture thread
 * write while any thread reads.
 */
#include "AudioGrabCallback.h"

#include "RecordingClock.h"

#include <cmath>
#include <cstring>

AudioGrabCallback::AudioGrabCallback(RecordingClock *clock)
    : m_clock(clock)
{
}

quint16 AudioGrabCallback::levelOfSample(qint16 sample)
{
    if (sample <= 0)
        return 0;
    // Samples up to 100 give 0; full scale 32767 gives about 50.3 dB, times 100/60 is 83.8,
    // truncated to 83.
    const double decibels = 20.0 * std::log10(double(sample)) - 40.0;
    if (decibels < 0)
        return 0;
    return quint16(decibels * 100.0 / 60.0);
}

void AudioGrabCallback::bufferCB(const char *data, qint64 bytes)
{
    const qint64 count = bytes / 2;
    if (count == 0)
        return;
    int loudest = 0;
    for (qint64 index = 0; index < count; ++index) {
        // Copying each sample keeps a block at an odd address readable.
        qint16 sample = 0;
        std::memcpy(&sample, data + index * 2, sizeof sample);
        loudest = qMax(loudest, qAbs(int(sample)));
    }
    m_arrivedAt.store(m_clock->nowMs(), std::memory_order_relaxed);
    // A sample of -32768 has magnitude 32768, which would not fit qint16, so it is capped first.
    m_level.store(levelOfSample(qint16(qMin(loudest, 32767))), std::memory_order_relaxed);
}

quint16 AudioGrabCallback::level() const
{
    if (m_clock->nowMs() - m_arrivedAt.load(std::memory_order_relaxed) > kFallAfterMs)
        return 0;
    return m_level.load(std::memory_order_relaxed);
}
