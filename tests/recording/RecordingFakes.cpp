/*
 * Test doubles for recording. A grabber produces a differently coloured picture on each grab. An
 * audio source hands over blocks that the test pushes by hand. Three encoder factories wrap
 * VideoEncoderFactory: one leaves out listed codecs, one fails after a set number of frames, and
 * one charges time to a ManualClock. Hooks run inside the faked calls, so a test can act at
 * exactly that point.
 */
#include "RecordingFakes.h"

#include "StampedPicture.h"
#include "VideoEncoder.h"

#include <QColor>

QImage FakeGrabber::grab()
{
    if (onGrab)
        onGrab();
    // Once grabs reaches loseAfter, the screen stays lost until selectScreen(). With loseAfter 2,
    // two pictures come back and the third grab fails.
    if (loseAfter >= 0 && grabs >= loseAfter)
        lost = true;
    if (fail || lost)
        return QImage();
    // Failed grabs do not advance the counter, so each picture gets the next hue: 0, then 37, and
    // the eleventh gets 370 mod 360 = 10.
    const int n = grabs++;
    QImage picture(m_size, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
    if (stampClock)
        StampedPicture::paint(&picture, stampClock->nowMs());
    return picture;
}

bool FakeAudioSource::start(const QByteArray &device, qint64 blockBytes, RecordingClock *clock, BlockHandler handler)
{
    Q_UNUSED(blockBytes)
    {
        QMutexLocker locker(&m_mutex);
        // The device is recorded before any failure check, so startedDevice() shows even a start
        // that failed.
        m_startedDevice = device;
    }
    // As the real source gives up an input no longer listed.
    if (device == kAbsentInput)
        lost = true;
    if (!available || lost)
        return false;
    {
        QMutexLocker locker(&m_mutex);
        m_handler = std::move(handler);
        m_clock = clock;
        // With the stamper reset, the first block after a start is dated from the clock rather
        // than following on from the last capture.
        m_stamper.reset();
    }
    if (onStart)
        onStart();
    return true;
}

QByteArray FakeAudioSource::startedDevice()
{
    QMutexLocker locker(&m_mutex);
    return m_startedDevice;
}

void FakeAudioSource::stop()
{
    // The hooks run only while capture is running, meaning a handler is set.
    if (onStop && m_handler)
        onStop();
    if (onDrain && m_handler)
        onDrain();
    QMutexLocker locker(&m_mutex);
    m_handler = nullptr;
}

void FakeAudioSource::stopNow()
{
    if (onStop && m_handler)
        onStop();
    QMutexLocker locker(&m_mutex);
    m_handler = nullptr;
}

bool FakeAudioSource::push(qint16 sample, qint64 bytes)
{
    QByteArray block(int(bytes), '\0');
    auto *samples = reinterpret_cast<qint16 *>(block.data());
    for (qsizetype i = 0; i < block.size() / 2; ++i)
        samples[i] = sample;
    // Without a clock, which means no successful start, the block is dated 0.
    if (!m_clock)
        return pushAt(block, 0);
    quint32 first = 0;
    // The stamper dates the block from the clock's tick and puts its start in first.
    const QByteArray dated = m_stamper.take(block, m_clock->nowMs(), &first);
    return pushAt(dated, first);
}

bool FakeAudioSource::pushAt(const QByteArray &block, quint32 capturedMs)
{
    QMutexLocker locker(&m_mutex);
    // The handler runs under the mutex, so a stop on another thread waits until delivery has
    // finished.
    if (!m_handler || lost)
        return false;
    m_handler(block.constData(), block.size(), capturedMs);
    return true;
}

std::unique_ptr<VideoEncoder> LimitedEncoderFactory::create(const QByteArray &fourcc, int width, int height)
{
    if (m_missing.contains(fourcc))
        return nullptr;
    return VideoEncoderFactory::create(fourcc, width, height);
}

namespace {

class FailingEncoder : public VideoEncoder
{
public:
    FailingEncoder(std::unique_ptr<VideoEncoder> encoder, int failAfter)
        : m_encoder(std::move(encoder))
        , m_left(failAfter)
    {
    }
    void describe(AVCodecParameters *parameters) const override { m_encoder->describe(parameters); }
    void addMuxerOptions(AVDictionary **options) const override { m_encoder->addMuxerOptions(options); }
    bool encode(const QImage &picture, bool forceKey, AVPacket *packet) override
    {
        // The decrement happens after the test: with failAfter 3, frames 0 to 2 reach the real
        // encoder and every later one fails without reaching it.
        return m_left-- > 0 && m_encoder->encode(picture, forceKey, packet);
    }

private:
    std::unique_ptr<VideoEncoder> m_encoder;
    int m_left;
};

} // namespace

std::unique_ptr<VideoEncoder> FailingEncoderFactory::create(const QByteArray &fourcc, int width, int height)
{
    std::unique_ptr<VideoEncoder> encoder = VideoEncoderFactory::create(fourcc, width, height);
    if (!encoder)
        return nullptr;
    return std::make_unique<FailingEncoder>(std::move(encoder), m_failAfter);
}

namespace {

class SlowStartEncoder : public VideoEncoder
{
public:
    SlowStartEncoder(std::unique_ptr<VideoEncoder> encoder, ManualClock *clock, quint32 firstFramesMs,
                     std::atomic<int> *warmedUp)
        : m_encoder(std::move(encoder))
        , m_clock(clock)
        , m_firstFramesMs(firstFramesMs)
        , m_warmedUp(warmedUp)
    {
    }
    void describe(AVCodecParameters *parameters) const override { m_encoder->describe(parameters); }
    void addMuxerOptions(AVDictionary **options) const override { m_encoder->addMuxerOptions(options); }
    bool encode(const QImage &picture, bool forceKey, AVPacket *packet) override
    {
        payFirstFrames();
        return m_encoder->encode(picture, forceKey, packet);
    }
    bool warmUp(const QImage &sample) override
    {
        payFirstFrames();
        ++*m_warmedUp;
        return m_encoder->warmUp(sample);
    }

private:
    void payFirstFrames()
    {
        // firstFramesMs is charged once per encoder, by whichever of warmUp or encode comes first.
        if (!m_paid)
            m_clock->advance(m_firstFramesMs);
        m_paid = true;
    }

    std::unique_ptr<VideoEncoder> m_encoder;
    ManualClock *m_clock;
    quint32 m_firstFramesMs;
    std::atomic<int> *m_warmedUp;
    bool m_paid = false;
};

} // namespace

std::unique_ptr<VideoEncoder> SlowStartEncoderFactory::create(const QByteArray &fourcc, int width, int height)
{
    std::unique_ptr<VideoEncoder> encoder = VideoEncoderFactory::create(fourcc, width, height);
    if (!encoder)
        return nullptr;
    // The gate is passed before counting and advancing the clock, so created and the clock reflect
    // only openings the test has released.
    if (openGate)
        openGate->acquire();
    ++created;
    m_clock->advance(m_openMs);
    return std::make_unique<SlowStartEncoder>(std::move(encoder), m_clock.get(), m_firstFramesMs, &warmedUp);
}
