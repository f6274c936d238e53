#include "AudioCaptureStamper.h"

#include <cmath>
#include <utility>

AudioCaptureStamper::AudioCaptureStamper(int framesPerSecond, int frameBytes)
    : m_framesPerSecond(framesPerSecond)
    , m_frameBytes(frameBytes)
{
}

void AudioCaptureStamper::reset()
{
    m_counting = false;
    m_recent.clear();
    m_lateRun = false;
    m_allowance = 0;
}

double AudioCaptureStamper::endOfCountMs(qint64 frames) const
{
    return double(frames) * 1000.0 / m_framesPerSecond;
}

void AudioCaptureStamper::startCount(quint32 firstMs, quint32 arrivedMs)
{
    reset();
    m_counting = true;
    m_anchorMs = firstMs;
    m_frames = 0;
    m_countSinceMs = arrivedMs;
}

QByteArray AudioCaptureStamper::take(const QByteArray &sound, quint32 arrivedMs, quint32 *firstMs, quint32 unseenMs)
{
    const qint64 frames = sound.size() / m_frameBytes;
    if (frames == 0) {
        *firstMs = m_counting ? m_anchorMs + quint32(std::lround(endOfCountMs(m_frames))) : arrivedMs;
        return QByteArray();
    }
    const quint32 byArrival = arrivedMs - quint32(std::lround(endOfCountMs(frames)));
    double late = 0;
    if (m_counting) {
        late = double(qint32(arrivedMs - m_anchorMs)) - endOfCountMs(m_frames + frames);
        // A young count that sound proves late starts anew from that sound, as after a break.
        const bool youngAndLate = late < -kInStepMs && qint32(arrivedMs - m_countSinceMs) < kYoungMs;
        if (late < -kBreakMs || late - unseenMs > kBreakMs || youngAndLate)
            startCount(byArrival, arrivedMs);
    } else {
        startCount(byArrival, arrivedMs);
    }
    // The first piece of a count is where the count starts.
    if (m_frames == 0)
        late = 0;

    // Only lateness the reader's own absence does not explain shows sound lost on its way.
    const double lateSeen = late - unseenMs;
    if (lateSeen > kLostMs) {
        if (!m_lateRun) {
            m_lateRun = true;
            m_lateSinceMs = arrivedMs;
            m_lateRunMs = lateSeen;
        }
        m_lateRunMs = qMin(m_lateRunMs, lateSeen);
        if (qint32(arrivedMs - m_lateSinceMs) >= kConfirmMs) {
            // The count moves on by what every piece of the run lacked: the sound from here on is dated
            // where it was captured, and the writer leaves the time nothing was delivered for silent.
            const quint32 shift = quint32(std::lround(m_lateRunMs));
            const quint32 anchorMs = m_anchorMs + shift;
            const qint64 framesSoFar = m_frames;
            startCount(anchorMs, arrivedMs);
            m_frames = framesSoFar;
            late -= shift;
        }
    } else {
        m_lateRun = false;
    }

    m_recent.append({arrivedMs, late});
    while (qint32(arrivedMs - m_recent.first().arrivedMs) > kWindowMs)
        m_recent.removeFirst();
    const qint64 change = takeUp(frames, arrivedMs);

    *firstMs = m_anchorMs + quint32(std::lround(endOfCountMs(m_frames)));
    m_frames += frames + change;
    return change == 0 ? sound : adjusted(sound, frames, change);
}

qint64 AudioCaptureStamper::takeUp(qint64 frames, quint32 arrivedMs)
{
    m_allowance = qMin(m_allowance + double(frames) / kFramesPerStep, double(frames) / kFramesPerStep + 1);
    double earliest = m_recent.first().lateMs;
    for (const Arrival &arrival : std::as_const(m_recent))
        earliest = qMin(earliest, arrival.lateMs);
    // Sound arriving before the count says it was captured proves the count late at once; the count being
    // early shows only when no prompt read came for a whole window.
    const bool countEarly = earliest > kInStepMs && qint32(arrivedMs - m_countSinceMs) >= kWindowMs;
    const bool countLate = earliest < -kInStepMs;
    if (!countEarly && !countLate)
        return 0;
    const qint64 needed = std::llround(std::abs(earliest) * m_framesPerSecond / 1000.0);
    const qint64 step = qMin(needed, qint64(m_allowance));
    if (step == 0)
        return 0;
    m_allowance -= double(step);
    const qint64 change = countEarly ? step : -step;
    // Every arrival compared with from now on meets the count as it now runs.
    const double movedMs = endOfCountMs(change);
    for (Arrival &arrival : m_recent)
        arrival.lateMs -= movedMs;
    m_lateRunMs -= movedMs;
    return change;
}

QByteArray AudioCaptureStamper::adjusted(const QByteArray &sound, qint64 frames, qint64 change) const
{
    // The frames changed are spread over the piece, one at a place.
    const qint64 count = std::abs(change);
    QByteArray out;
    out.reserve(int((frames + change) * m_frameBytes));
    qint64 from = 0;
    for (qint64 i = 1; i <= count; ++i) {
        const qint64 at = qMin(frames - 1, i * frames / (count + 1));
        out.append(sound.constData() + from * m_frameBytes, int((at - from) * m_frameBytes));
        if (change > 0)
            out.append(sound.constData() + at * m_frameBytes, m_frameBytes)
                .append(sound.constData() + at * m_frameBytes, m_frameBytes);
        from = at + 1;
    }
    out.append(sound.constData() + from * m_frameBytes, int((frames - from) * m_frameBytes));
    return out;
}
