#pragma once

#include <QByteArray>

#include <functional>

class RecordingClock;

// The microphone: 8 kHz, 16-bit, stereo PCM delivered in blocks on a thread of the source's own.
class AudioSource
{
public:
    // Receives one block and the tick at which its first sample was captured (on the clock given to
    // start(); 0 without one); called on the source's thread, never after stop() has returned.
    using BlockHandler = std::function<void(const char *data, qint64 bytes, quint32 capturedMs)>;

    // The id that stands for a chosen input not present when the recording was readied. No input has it
    // (the sound server's names hold no spaces or brackets), so the start gives it up as an input gone after
    // the choice: the recording keeps its sound stream, silent, and the user is told.
    static inline const QByteArray kAbsentInput = QByteArrayLiteral("(absent input)");

    virtual ~AudioSource() = default;

    // Starts capture from the input of that id (the sound server's source name), looked up when it opens:
    // the input chosen is opened or none, however the list of inputs changed since the choice. clock stamps
    // the blocks and must outlive the capture; it may be null when their time does not matter. False when the
    // input cannot be opened; then no block is delivered.
    virtual bool start(const QByteArray &device, qint64 blockBytes, RecordingClock *clock, BlockHandler handler) = 0;
    // Stops capture; returns only when no block handler runs any more. Sound already captured is handed
    // over before it returns.
    virtual void stop() = 0;
    // Stops capture as stop() does, handing over what has reached the program, but without waiting for sound
    // captured before the stop that the input has yet to deliver (a source delivering large blocks holds up
    // to seconds of it): for a recording that can take no more sound.
    virtual void stopNow() { stop(); }
    // Whether the input of the last start was given up as a silent one: it did not open in time (a source
    // nobody feeds, a stalled or suspended microphone), was gone by then (unplugged, unloaded), or went or
    // was suspended since it opened, after which nothing more of it is handed over. Any thread may ask.
    virtual bool stalled() const { return false; }
};
