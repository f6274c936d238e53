/*
 * Meters a microphone's level. start finds the input matching a name and makes a fresh callback.
 * run opens the source on a thread of its own and waits up to answerMs for its answer. stop and
 * the destructor wait for that thread, then stop the source. One mutex serialises these calls;
 * level reads the callback without it and shows 0 once the source has stalled.
 */
#include "WinAudioLevelReporter.h"

#include "MicrophoneAudioSource.h"
#include "RecordingLog.h"
#include "SteadyRecordingClock.h"

#include <QSemaphore>

#include <atomic>

// Any input list, source or clock not given falls back to the system inputs, a
// MicrophoneAudioSource and a SteadyRecordingClock.
WinAudioLevelReporter::WinAudioLevelReporter(Inputs inputs, std::unique_ptr<AudioSource> source,
                                             std::shared_ptr<RecordingClock> clock)
    : m_inputs(inputs ? std::move(inputs) : Inputs(&WinVolumeController::systemInputs))
    , m_source(source ? std::move(source) : std::make_unique<MicrophoneAudioSource>())
    , m_clock(clock ? std::move(clock) : std::make_shared<SteadyRecordingClock>())
{
}

WinAudioLevelReporter::~WinAudioLevelReporter()
{
    QMutexLocker locker(&m_mutex);
    finishOpen();
    m_source->stop();
}

// Joins the thread still opening the source, so a stop or a new open never runs beside it; this
// blocks for as long as source->start takes.
void WinAudioLevelReporter::finishOpen()
{
    if (!m_opener)
        return;
    m_opener->wait();
    m_opener.reset();
}

bool WinAudioLevelReporter::start(const QString &audioSourceName)
{
    QMutexLocker locker(&m_mutex);
    finishOpen();
    m_source->stop();
    m_running = false;
    // A name that matches no input leaves the previous callback in place, and run could still use
    // it with the old device.
    const QByteArray device = WinVolumeController::inputId(audioSourceName, m_inputs());
    if (device.isEmpty()) {
        recordingLog(LogSystem::LOG_NOTICE, "WinAudioLevelReporter::start - no audio input matches %s",
                     qUtf8Printable(audioSourceName));
        return false;
    }
    m_device = device;
    m_callback = std::make_unique<AudioGrabCallback>(m_clock.get());
    return true;
}

bool WinAudioLevelReporter::run(int answerMs)
{
    QMutexLocker locker(&m_mutex);
    if (!m_callback)
        return false;
    if (m_running)
        return true;
    finishOpen();
    AudioGrabCallback *callback = m_callback.get();
    auto answered = std::make_shared<QSemaphore>();
    auto opened = std::make_shared<std::atomic<bool>>(false);
    m_opener.reset(QThread::create([source = m_source.get(), device = m_device, callback, answered, opened] {
        // The meter shows the latest level, whenever it was captured: the blocks need no time.
        *opened = source->start(device, kBufferBytes, nullptr, [callback](const char *data, qint64 bytes, quint32) {
            callback->bufferCB(data, bytes);
        });
        if (!*opened)
            recordingLog(LogSystem::LOG_WARNING, "WinAudioLevelReporter::run - the microphone cannot be opened");
        answered->release();
    }));
    m_opener->start();
    // Only a failure reported within answerMs fails the call. With answerMs 500 and an open that
    // takes 2 s, run returns true and m_running stays true, whatever the open later answers.
    if (answered->tryAcquire(1, answerMs) && !*opened) {
        finishOpen();
        return false;
    }
    m_running = true;
    return true;
}

bool WinAudioLevelReporter::stop()
{
    QMutexLocker locker(&m_mutex);
    if (!m_callback)
        return false;
    finishOpen();
    m_source->stop();
    m_running = false;
    return true;
}

quint16 WinAudioLevelReporter::level() const
{
    // A microphone whose input ended (it went, was suspended, or the sound server went) gives nothing from
    // then on: its last sound does not hold the level for the callback's fall time after the end.
    if (!m_callback || m_source->stalled())
        return 0;
    return m_callback->level();
}
