#include "AudioCaptureHold.h"

#include <cmath>

AudioCaptureHold::AudioCaptureHold(qint64 bytesPerSecond)
    : m_bytesPerSecond(bytesPerSecond)
{
}

double AudioCaptureHold::lengthMs(qint64 bytes) const
{
    return double(bytes) * 1000.0 / double(m_bytesPerSecond);
}

bool AudioCaptureHold::arrive(qint64 bytes, qint64 nowMs)
{
    if (bytes > 0) {
        if (m_heldBytes == 0)
            m_heldSinceMs = nowMs;
        m_heldBytes += bytes;
        m_lastArrivalMs = nowMs;
    }
    m_inStep = m_counting && std::abs(m_reachedMs + lengthMs(m_heldBytes) - double(nowMs)) <= double(kOnTimeMs);
    // A read that brought nothing shows that no more comes with the sound held.
    return bytes == 0 || m_inStep || nowMs - m_heldSinceMs >= kSettleMs;
}

void AudioCaptureHold::handedOn(qint64 bytes)
{
    // Sound handed on for any other reason is dated by its last piece, as the dating's first sound of a
    // count is: the count goes on from there.
    m_reachedMs = m_inStep ? qMin(m_reachedMs + lengthMs(bytes), double(m_lastArrivalMs)) : double(m_lastArrivalMs);
    m_counting = true;
    m_heldBytes = qMax(m_heldBytes - bytes, qint64(0));
    m_heldSinceMs = m_lastArrivalMs;
}
