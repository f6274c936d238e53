#pragma once

#include "MixerBackend.h"

#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_stream;

// Volumes and states of the sound server's sinks and sources through one client connection, each request
// answered before the call returns (a local round trip; a server that does not answer in time counts as gone).
class PulseMixerBackend : public MixerBackend
{
public:
    PulseMixerBackend();
    ~PulseMixerBackend() override;

    // False when no server answers.
    bool connect();
    bool volume(Device kind, const QByteArray &name, quint32 *value) override;
    bool setVolume(Device kind, const QByteArray &name, quint32 value) override;
    // Whether the server keeps the source suspended although a recording opens it (the user suspended it,
    // or another cause a new recording does not lift): an audio input opened there never receives sound.
    // False when the source resumes, is not known, or the server does not answer.
    bool sourceHeldSuspended(const QByteArray &name);

    // What became of a watched source since the watch began.
    enum class SourceFate { Present, Suspended, Gone };
    // Watches the source through a stream of its own that the server may not move: when the source goes,
    // the server ends that stream where it moves every other one to its default source, so its end tells
    // that whatever a movable input of the source receives from then on is another microphone's sound.
    // False when the stream cannot be set up (the source already gone, no answer in time).
    bool watchSource(const QByteArray &name);
    // Takes in the server's notices that have arrived, without waiting, and tells the watched source's fate;
    // Gone when none is watched. Called after reading the movable input: a notice the server sent before
    // the sound of another source has arrived by then.
    SourceFate watchedSource();

    // The server's volume scale (0 to its nominal 0x10000) against ours (0 to 65535), rounded so that a
    // value set reads back unchanged.
    static quint32 toServerVolume(quint32 value);
    static quint32 fromServerVolume(quint32 serverVolume);

private:
    bool ready();
    // Runs the client's loop until done answers true; false on a time-out or a broken connection.
    bool runUntil(const std::function<bool()> &done);
    bool finish(pa_operation *operation, const bool &done);
    // A corked record stream on the source (flags besides), ready; null when it cannot be set up in time.
    pa_stream *openCorkedRecord(const QByteArray &name, int flags);
    void disconnect();

    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_watch = nullptr;
};
