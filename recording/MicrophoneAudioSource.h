#pragma once

#include "AudioSource.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// The microphone as a record stream of the sound server, read on a thread of its own that waits for the
// server's sound and notices; what arrives is handed over at once, in blocks of at most the asked length,
// each dated by its capture. The GUI thread takes no part in it, and nothing else touches the thread's
// connection, so the server going away (stopped, crashed, restarted) ends the stream on that thread like a
// microphone that went. Neither the start nor the stop waits on the sound server without a deadline: a
// capture whose open or close does not end in time is left to end on its own thread, and hands over
// nothing more. The server may not move the stream to another microphone: once the chosen one goes, is
// suspended, or the server goes, nothing more of it is handed over and the source counts as stalled.
class MicrophoneAudioSource : public AudioSource
{
public:
    MicrophoneAudioSource();
    ~MicrophoneAudioSource() override;

    bool start(const QByteArray &device, qint64 blockBytes, RecordingClock *clock, BlockHandler handler) override;
    void stop() override;
    void stopNow() override;
    // Any thread may ask, also while another starts the source.
    bool stalled() const override { return m_stalled || *m_lost.load(); }

    // How long the start waits for the input to open: above the capture's own limit for its open, which a
    // local server answers within milliseconds; an input that takes longer is given up and the recording has
    // no sound stream.
    static constexpr int kOpenLimitMs = 2500;
    // How long the stop waits for the capture to end: the wait for sound still on its way (2.5 s) and a
    // second for the sound server to close the input.
    static constexpr int kCloseLimitMs = 3500;

    // Tests: runs hook on each microphone thread before its every wait for sound, as the stand-in of a
    // machine that starves the thread; empty for none. Set while no microphone runs.
    static void setWaitHook(std::function<void()> hook);

private:
    // One capture's state, used by its microphone thread alone but for the requests to close.
    class Capture;

    // Asks the capture to close, handing over what it still holds up to stopMs, and waits for it within
    // kCloseLimitMs.
    void close(quint32 stopMs);

    // Gives up a capture that did not open in time: it closes and ends on its own thread.
    void abandon();
    // Leaves the running capture to end on its own thread, handing over nothing more; it is deleted once
    // that thread has ended.
    void leave();
    // Deletes the left captures whose threads have ended.
    void reap();

    QThread *m_thread = nullptr;
    Capture *m_capture = nullptr;
    RecordingClock *m_clock = nullptr;
    std::atomic<bool> m_stalled{false};
    // Set on the microphone thread once the open input went or was suspended; a fresh one per start, shared
    // with its capture, which a stop may leave to end on its own. The level meter reads it from the GUI
    // thread while its opener starts the source.
    std::atomic<std::shared_ptr<std::atomic<bool>>> m_lost{std::make_shared<std::atomic<bool>>(false)};
    struct Abandoned
    {
        QThread *thread;
        Capture *capture;
    };
    QList<Abandoned> m_abandoned;
};
