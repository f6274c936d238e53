#include "MicrophoneAudioSource.h"

#include "AudioCaptureHold.h"
#include "AudioCaptureStamper.h"
#include "PulseMixerBackend.h"
#include "RecordingClock.h"
#include "RecordingLog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>

namespace {

// The recording's sound: 8 kHz stereo 16-bit, as the AVI files declare it.
constexpr int kSampleRate = 8000;
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;
constexpr qint64 kBytesPerSecond = kSampleRate * kFrameBytes;
// The server hands sound over in pieces this long (20 ms), a usual microphone's pace: what a kill can lose
// of sound already captured stays that short, and the level meter follows the sound closely.
constexpr quint32 kFragmentBytes = quint32(kBytesPerSecond / 50);
// The capture's own limit for its open, the connection and the stream together, each of which a local
// server answers within milliseconds: below the owner's MicrophoneAudioSource::kOpenLimitMs, so that the
// thread never stays waiting in the sound client after a give-up.
constexpr int kServerOpenMs = 2000;
// At the stop, how long to wait for sound captured before it that the source has not handed over yet: a
// source delivering 2 s blocks holds up to that much; a usual microphone has it within tens of ms.
constexpr qint64 kDrainLimitMs = 2500;
// Sound this close to the stop counts as all of it: the capture latency of a usual microphone.
constexpr qint32 kDrainSlackMs = 20;
// Sound held back (AudioCaptureHold) is handed over once nothing more has come with it for this long. A
// source delivering large blocks may hand one over in pieces a few milliseconds apart; a block waiting longer
// for company would only be lost with a killed program.
constexpr int kPollMs = 20;
// With no sound held the thread waits at most this long at a time; sound, a notice of the server and a
// request to close each wake it at once. A thread held up while it waits cannot tell that from sound coming
// late, so the wait is kept well below the dating's AudioCaptureStamper::kBreakMs: a block read late by a
// starved thread then never passes for a break of its source.
constexpr int kIdleWaitMs = 100;
// How long a read waits for the server's account of what it captured: a local server answers within a
// millisecond, a loaded machine's within tens. Sound read without it is dated by its arrival.
constexpr int kAccountMs = 250;

// The test's stand-in for a starved machine, run before each wait for sound.
std::function<void()> &waitHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

class MicrophoneAudioSource::Capture
{
public:
    Capture(qint64 blockBytes, RecordingClock *clock, BlockHandler handler, std::shared_ptr<std::atomic<bool>> lost)
        : m_hold(kBytesPerSecond)
        , m_blockBytes(blockBytes)
        , m_clock(clock)
        , m_stamper(kSampleRate, kFrameBytes)
        , m_handler(std::move(handler))
        , m_lost(std::move(lost))
    {
        m_sinceStart.start();
    }

    // The microphone thread's whole life: opens the input, reads it until asked to close, closes it.
    void run(const QByteArray &device);
    // Asks the thread to close, handing over what it still holds up to stopMs; any thread may ask.
    void askClose(quint32 stopMs)
    {
        QMutexLocker locker(&m_wakeMutex);
        m_stopMs = stopMs;
        m_closeAsked = true;
        if (m_server)
            m_server->wakeUp();
    }
    // From then on no block is handed over; returns once no handler call runs any more.
    void silence()
    {
        QMutexLocker locker(&m_handlerMutex);
        m_silenced = true;
    }

    QSemaphore opened;
    std::atomic<bool> openedWell{false};
    // Set by open when the microphone is given up as a silent one: gone, held suspended by the server, or no
    // server at all.
    std::atomic<bool> givenUp{false};
    QSemaphore closed;

private:
    bool open(const QByteArray &device);
    void close(quint32 stopMs);
    // Reads what has arrived; hands it over when the hold lets it go, or at once with handOver.
    void read(bool handOver = false);
    // Why the input no longer gives the chosen microphone's sound, or null while it does.
    const char *endOfInput();
    // Stops and drops the input and what was read of it.
    void closeInput();
    // The tick at which the sound read so far ended, by the server's account, else the tick of now.
    quint32 capturedUntilMs();

    // The connection and stream, the thread's alone; the connection is published for wake-ups once open.
    std::unique_ptr<PulseMixerBackend> m_server;
    pa_stream *m_stream = nullptr;
    QMutex m_wakeMutex;
    std::atomic<bool> m_closeAsked{false};
    std::atomic<quint32> m_stopMs{0};
    // Sound read but not yet handed over, and bytes short of one whole sample frame.
    QByteArray m_pending;
    // When it goes, on the tick of m_sinceStart; when its last piece was captured by the server's account, on
    // the recording's clock.
    AudioCaptureHold m_hold;
    QElapsedTimer m_sinceStart;
    quint32 m_capturedMs = 0;
    // When the last read ended and how long the wait after it was asked to last, on the recording's clock;
    // how long past that wait the thread was kept from reading the sound last read.
    quint32 m_lookedMs = 0;
    int m_waitMs = 0;
    quint32 m_unseenMs = 0;
    qint64 m_blockBytes = 0;
    RecordingClock *m_clock = nullptr;
    AudioCaptureStamper m_stamper;
    // The tick up to which sound has been handed over.
    quint32 m_capturedUntil = 0;
    bool m_anyCaptured = false;
    QMutex m_handlerMutex;
    bool m_silenced = false;
    BlockHandler m_handler;
    // The flag the owner reads once the input went.
    std::shared_ptr<std::atomic<bool>> m_lost;
};

void MicrophoneAudioSource::Capture::run(const QByteArray &device)
{
    openedWell = open(device);
    if (m_clock)
        m_lookedMs = m_clock->nowMs();
    opened.release();
    while (openedWell && !m_closeAsked) {
        if (waitHook())
            waitHook()();
        m_waitMs = m_pending.isEmpty() ? kIdleWaitMs : kPollMs;
        m_server->waitForEvents(m_waitMs);
        read();
    }
    close(m_stopMs);
    closed.release();
}

bool MicrophoneAudioSource::Capture::open(const QByteArray &device)
{
    const QDeadlineTimer deadline(kServerOpenMs);
    auto server = std::make_unique<PulseMixerBackend>();
    if (!server->connect(int(deadline.remainingTime()))) {
        recordingLog(LogSystem::LOG_WARNING, "MicrophoneAudioSource::start - no sound server answers, %s given up",
                     device.constData());
        givenUp = true;
        return false;
    }
    // The stream names the input itself: another one in its place would record the wrong room, or another
    // program's sound.
    pa_stream *stream = server->openRecord(device, kFragmentBytes, int(qMax<qint64>(deadline.remainingTime(), 1)));
    if (!stream) {
        recordingLog(LogSystem::LOG_WARNING, "MicrophoneAudioSource::start - cannot open %s, given up",
                     device.constData());
        givenUp = true;
        return false;
    }
    // A source suspended only for being idle resumes for the stream; one still suspended now is held so (the
    // user suspended it) and would never give sound.
    if (pa_stream_is_suspended(stream) == 1) {
        recordingLog(LogSystem::LOG_WARNING, "MicrophoneAudioSource::start - %s is suspended, given up",
                     device.constData());
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        givenUp = true;
        return false;
    }
    m_stream = stream;
    QMutexLocker locker(&m_wakeMutex);
    m_server = std::move(server);
    return true;
}

const char *MicrophoneAudioSource::Capture::endOfInput()
{
    if (!m_server->connected())
        return "the sound server went";
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return "the microphone went";
    if (pa_stream_is_suspended(m_stream) == 1)
        return "the microphone was suspended";
    return nullptr;
}

void MicrophoneAudioSource::Capture::read(bool handOver)
{
    if (!m_stream)
        return;
    qint64 arrived = 0;
    for (;;) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (no data) is sound the server could not keep; the dating's count takes up the gap.
        if (data) {
            m_pending.append(static_cast<const char *>(data), qsizetype(bytes));
            arrived += qint64(bytes);
        }
        pa_stream_drop(m_stream);
    }
    // The stream was never moved, so what it gave before it ended is the chosen microphone's: it is handed
    // over, and nothing after it.
    const char *ended = endOfInput();
    if (arrived > 0 && m_clock) {
        // Past the wait it asked for, the thread was kept from looking: the sound may have come meanwhile.
        m_unseenMs = quint32(qMax<qint64>(qint64(m_clock->nowMs() - m_lookedMs) - m_waitMs, 0));
        m_capturedMs = capturedUntilMs();
    }
    const bool goes = m_hold.arrive(arrived, m_sinceStart.elapsed());
    const qint64 whole = m_pending.size() / kFrameBytes * kFrameBytes;
    if (whole > 0 && (ended || handOver || goes)) {
        m_hold.handedOn(whole);
        quint32 first = 0;
        const QByteArray sound = m_clock ? m_stamper.take(m_pending.left(whole), m_capturedMs, &first, m_unseenMs)
                                         : m_pending.left(whole);
        m_pending.remove(0, whole);
        {
            QMutexLocker locker(&m_handlerMutex);
            for (qint64 offset = 0; !m_silenced && offset < sound.size(); offset += m_blockBytes) {
                const quint32 stamp = m_clock ? first + quint32(offset * 1000 / kBytesPerSecond) : 0;
                m_handler(sound.constData() + offset, qMin(m_blockBytes, sound.size() - offset), stamp);
            }
        }
        m_capturedUntil = first + quint32(sound.size() * 1000 / kBytesPerSecond);
        m_anyCaptured = true;
    }
    if (ended) {
        recordingLog(LogSystem::LOG_WARNING, "MicrophoneAudioSource - %s, nothing more of the microphone is taken",
                     ended);
        *m_lost = true;
        closeInput();
    }
    if (m_clock)
        m_lookedMs = m_clock->nowMs();
}

quint32 MicrophoneAudioSource::Capture::capturedUntilMs()
{
    // The server's account dates the sound read: a read that a starved thread got round to late brings
    // sound captured long before, on time, not sound that came late.
    qint64 unreadUs = 0;
    const bool accounted = m_server->unreadSound(m_stream, kAccountMs, &unreadUs);
    const quint32 nowMs = m_clock->nowMs();
    return accounted ? nowMs - quint32(unreadUs / 1000) : nowMs;
}

void MicrophoneAudioSource::Capture::closeInput()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_pending.clear();
}

void MicrophoneAudioSource::Capture::close(quint32 stopMs)
{
    // What the device captured up to the stop still belongs to the recording, also when the source hands
    // it over only with its next block. It is taken as it is read at other times, each block whole: the
    // first piece of a block handed over alone would seem to arrive a block's length late.
    if (m_clock && m_anyCaptured) {
        QElapsedTimer waited;
        waited.start();
        read();
        while (m_stream && qint32(stopMs - m_capturedUntil) > kDrainSlackMs && waited.elapsed() < kDrainLimitMs) {
            m_waitMs = kPollMs;
            m_server->waitForEvents(kPollMs);
            read();
        }
    }
    read(true);
    closeInput();
    std::unique_ptr<PulseMixerBackend> server;
    {
        QMutexLocker locker(&m_wakeMutex);
        server = std::move(m_server);
    }
}

MicrophoneAudioSource::MicrophoneAudioSource() = default;

void MicrophoneAudioSource::setWaitHook(std::function<void()> hook)
{
    waitHook() = std::move(hook);
}

MicrophoneAudioSource::~MicrophoneAudioSource()
{
    stop();
    reap();
    // A capture still closing when the program ends is left to the end of the process: deleting its thread
    // while it runs would end the process at once.
}

bool MicrophoneAudioSource::start(const QByteArray &device, qint64 blockBytes, RecordingClock *clock,
                                  BlockHandler handler)
{
    stop();
    reap();
    m_clock = clock;
    m_stalled = false;
    blockBytes = qMax(blockBytes / kFrameBytes, qint64(1)) * kFrameBytes;
    auto lost = std::make_shared<std::atomic<bool>>(false);
    m_lost = lost;
    m_capture = new Capture(blockBytes, clock, std::move(handler), std::move(lost));
    Capture *capture = m_capture;
    m_thread = QThread::create([capture, device] { capture->run(device); });
    m_thread->setObjectName(QStringLiteral("microphone"));
    m_thread->start(QThread::HighPriority);
    if (!capture->opened.tryAcquire(1, kOpenLimitMs)) {
        // A source that never finishes opening (a hung sound server) would otherwise hold the recording
        // without limit.
        recordingLog(LogSystem::LOG_WARNING,
                     "MicrophoneAudioSource::start - the microphone did not open within %d ms, given up", kOpenLimitMs);
        abandon();
        m_stalled = true;
        return false;
    }
    if (!capture->openedWell) {
        const bool givenUp = capture->givenUp;
        stop();
        m_stalled = givenUp;
        return false;
    }
    return true;
}

void MicrophoneAudioSource::stop()
{
    // The stop tick is taken here: sound captured up to it is still handed over.
    close(m_clock ? m_clock->nowMs() : 0);
}

void MicrophoneAudioSource::stopNow()
{
    // Tick 0: sound the input has yet to deliver is not waited for.
    close(0);
}

void MicrophoneAudioSource::close(quint32 stopMs)
{
    if (!m_thread)
        return;
    m_capture->askClose(stopMs);
    const QDeadlineTimer deadline(kCloseLimitMs);
    if (m_capture->closed.tryAcquire(1, int(deadline.remainingTime())) && m_thread->wait(deadline)) {
        delete m_capture;
        m_capture = nullptr;
        delete m_thread;
        m_thread = nullptr;
        return;
    }
    recordingLog(LogSystem::LOG_WARNING,
                 "MicrophoneAudioSource::stop - the microphone did not close within %d ms, left to close on its own",
                 kCloseLimitMs);
    leave();
}

void MicrophoneAudioSource::abandon()
{
    m_capture->askClose(0);
    leave();
}

void MicrophoneAudioSource::leave()
{
    m_capture->silence();
    m_abandoned.append({m_thread, m_capture});
    m_thread = nullptr;
    m_capture = nullptr;
}

void MicrophoneAudioSource::reap()
{
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if (!it->thread->isFinished()) {
            ++it;
            continue;
        }
        delete it->capture;
        delete it->thread;
        it = m_abandoned.erase(it);
    }
}
