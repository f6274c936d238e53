#pragma once

#include "AudioGrabCallback.h"
#include "AudioSource.h"
#include "RecordingClock.h"
#include "WinVolumeController.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// Measures the chosen microphone for the level meter, apart from any recording: start picks the device,
// run captures (8 kHz, 16-bit) on a thread of the capture's own, stop pauses the capture, level reads the
// latest value, which falls to nothing when no sound arrives.
class WinAudioLevelReporter
{
public:
    using Inputs = std::function<QList<AudioInput>()>;

    // Buffers this long (20 ms) keep the value fresh for a reader polling every 30 ms.
    static constexpr qint64 kBufferBytes = 640;
    // How long run waits for the microphone to open: a usual one opens within tens of ms; one slower (or
    // never opening) goes on opening off the caller's thread, the GUI's.
    static constexpr int kOpenAnswerMs = 200;

    // Empty arguments take the system's audio inputs, the microphone capture and the system's clock.
    explicit WinAudioLevelReporter(Inputs inputs = {}, std::unique_ptr<AudioSource> source = {},
                                   std::shared_ptr<RecordingClock> clock = {});
    ~WinAudioLevelReporter();

    // Picks the input of that stored name as the recording does (WinVolumeController::inputId); false when
    // it is not present.
    bool start(const QString &audioSourceName);
    // Starts the capture; false when the microphone's open fails within answerMs. An open still under way
    // then goes on off the caller's thread and counts as running.
    bool run(int answerMs = kOpenAnswerMs);
    bool stop();
    quint16 level() const;

private:
    // Waits for an open still under way (it ends within the source's own limit).
    void finishOpen();

    Inputs m_inputs;
    std::unique_ptr<QThread> m_opener;
    std::unique_ptr<AudioSource> m_source;
    std::shared_ptr<RecordingClock> m_clock;
    std::unique_ptr<AudioGrabCallback> m_callback;
    QByteArray m_device;
    bool m_running = false;
    QMutex m_mutex;
};
