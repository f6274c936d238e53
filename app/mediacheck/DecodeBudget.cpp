#include "DecodeBudget.h"

#include "JpegReader.h"

#include <QDeadlineTimer>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>

namespace {

// How often a waiting decode asks whether it is still wanted: a picture the user has passed over gives its
// turn up within this, while the wait itself costs nothing.
constexpr int kAbandonCheckMs = 100;
// What a pixel of a picture takes where the reader does not say (32-bit colour).
constexpr qint64 kDefaultPixelBytes = 4;

struct State
{
    QMutex mutex;
    QWaitCondition changed;
    qint64 total = DecodeBudget::kTotalBytes;
    qint64 inUse = 0;
    // Turns are served in the order they were asked: the next one to go, and the next one to hand out.
    quint64 serving = 0;
    quint64 nextTicket = 0;
    // Tickets given up while others ahead of them still waited: passed over when their turn comes.
    QList<quint64> givenUp;
    int waiting = 0;
    bool closed = false;
};

// Never destroyed: a worker may still wait in it, or give its share back, after main has returned.
State &state()
{
    static State *const s = new State;
    return *s;
}

// Moves the turn past tickets given up; under the mutex.
void passGivenUp(State &s)
{
    while (s.givenUp.removeOne(s.serving))
        ++s.serving;
}

qint64 pixelBytes(QSize size, qint64 bytesPerPixel)
{
    return size.isValid() ? qint64(size.width()) * size.height() * bytesPerPixel : 0;
}

// The working memory, the picture decoded in format (at least 32 bits a pixel: a reader may convert its rows
// into those) and, when there is one, the picture scaled from it.
qint64 pictureCost(qint64 workingMemory, QSize decoded, QImage::Format format, QSize scaled)
{
    const qint64 bytesPerPixel = format == QImage::Format_Invalid
                                     ? kDefaultPixelBytes
                                     : std::max<qint64>(QImage::toPixelFormat(format).bitsPerPixel(), 8) / 8;
    return std::max<qint64>(workingMemory, 0) + pixelBytes(decoded, std::max(bytesPerPixel, kDefaultPixelBytes))
           + pixelBytes(scaled, kDefaultPixelBytes);
}

} // namespace

DecodeBudget::Share::Share(Share &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, 0))
    , m_granted(std::exchange(other.m_granted, false))
{
}

DecodeBudget::Share &DecodeBudget::Share::operator=(Share &&other) noexcept
{
    if (this != &other) {
        release();
        m_bytes = std::exchange(other.m_bytes, 0);
        m_granted = std::exchange(other.m_granted, false);
    }
    return *this;
}

DecodeBudget::Share::~Share()
{
    release();
}

void DecodeBudget::Share::release()
{
    if (!m_granted)
        return;
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.inUse -= m_bytes;
    m_bytes = 0;
    m_granted = false;
    s.changed.wakeAll();
}

DecodeBudget::Share DecodeBudget::take(qint64 bytes, const std::function<bool()> &abandoned)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    Share share;
    if (s.closed)
        return share;
    const quint64 ticket = s.nextTicket++;
    for (;;) {
        // One that costs more than the whole runs once nothing else does, and holds the whole meanwhile.
        const qint64 cost = std::clamp<qint64>(bytes, 0, s.total);
        if (s.closed)
            break;
        if (ticket == s.serving && s.inUse + cost <= s.total) {
            s.inUse += cost;
            ++s.serving;
            passGivenUp(s);
            // The next in line may fit beside this one.
            s.changed.wakeAll();
            share.m_bytes = cost;
            share.m_granted = true;
            return share;
        }
        if (abandoned && abandoned())
            break;
        ++s.waiting;
        s.changed.wait(&s.mutex, abandoned ? QDeadlineTimer(kAbandonCheckMs) : QDeadlineTimer(QDeadlineTimer::Forever));
        --s.waiting;
    }
    if (ticket == s.serving) {
        ++s.serving;
        passGivenUp(s);
    } else {
        s.givenUp.append(ticket);
    }
    s.changed.wakeAll();
    return share;
}

qint64 DecodeBudget::costOf(QImageReader &reader, QSize scaledSize)
{
    const QSize full = reader.size();
    const bool scaled = scaledSize.isValid() && scaledSize != full;
    return pictureCost(0, full, reader.imageFormat(), scaled ? scaledSize : QSize());
}

qint64 DecodeBudget::costOf(const JpegReader &reader)
{
    const QSize decoded = reader.decodedSize();
    const QSize scaled = reader.scaledSize();
    return pictureCost(reader.workingMemory(), decoded, reader.imageFormat(),
                       scaled.isValid() && scaled != decoded ? scaled : QSize());
}

void DecodeBudget::close()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.closed = true;
    s.changed.wakeAll();
}

qint64 DecodeBudget::inUse()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    return s.inUse;
}

int DecodeBudget::waiting()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    return s.waiting;
}

void DecodeBudget::setTotal(qint64 bytes)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.total = bytes > 0 ? bytes : kTotalBytes;
    s.changed.wakeAll();
}
