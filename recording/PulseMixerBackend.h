#pragma once

#include "MixerBackend.h"

#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_stream;

// Volumes of the sound server's sinks and sources, its capture devices, and record streams, through one
// client connection whose loop only its owner's thread runs: each request is answered before the call
// returns (a local round trip; a server that does not answer in time counts as gone). A connection the
// server ended (the server stopped, crashed or restarted) is noticed at the next call, which connects again.
class PulseMixerBackend : public MixerBackend
{
public:
    // How long a request waits for its answer: a local server answers within a millisecond; a quarter second
    // keeps a hung one from freezing the window that asks.
    static constexpr int kAnswerMs = 250;

    PulseMixerBackend();
    ~PulseMixerBackend() override;

    // A fresh connection; false when no server answers within answerMs.
    bool connect(int answerMs = kAnswerMs);
    bool volume(Device kind, const QByteArray &name, quint32 *value) override;
    bool setVolume(Device kind, const QByteArray &name, quint32 value) override;
    // Asked again of the server only after it told of a change to its sources or the connection was made
    // anew; while connected, a server that does not answer in time leaves the list last known.
    QList<AudioInput> inputs() override;

    // A record stream of the source in the recording's format (8 kHz stereo, 16-bit), delivering
    // fragmentBytes at a time, on the connection made before. The server may not move it: when the source
    // goes, the server ends it where it would move any other stream to its default source. Null when it is
    // not ready within limitMs (the source not known, no answer). The caller owns it, and disconnects and
    // unrefs it before this object goes.
    pa_stream *openRecord(const QByteArray &name, quint32 fragmentBytes, int limitMs);
    // The server's own account of a record stream: how much sound, in microseconds, its source has captured
    // by now that the program has not yet read (in the source, the server's queue, on its way and in the
    // stream's own buffer). Asked of the server and answered within limitMs; false without an answer.
    bool unreadSound(pa_stream *stream, int limitMs, qint64 *usec);
    // Waits up to ms for sound, a notice or wakeUp(), then takes in everything that has arrived.
    void waitForEvents(int ms);
    // Ends a waitForEvents under way; the one call another thread may make, while this object lives.
    void wakeUp();
    // Takes in what has arrived, without waiting, and tells whether the connection still stands.
    bool connected();

    // Tests: runs hook each time the list of sources has been asked for, its answer still on its way; empty
    // for none. Set while no list is asked for.
    static void setListHook(std::function<void()> hook);

    // The server's volume scale (0 to its nominal 0x10000) against ours (0 to 65535), rounded so that a
    // value set reads back unchanged.
    static quint32 toServerVolume(quint32 value);
    static quint32 fromServerVolume(quint32 serverVolume);

private:
    // Runs the client's loop until done answers true; false on a time-out or a broken connection.
    bool runUntil(const std::function<bool()> &done, int ms = kAnswerMs);
    bool finish(pa_operation *operation, const bool &done);
    void takeNotices();
    // Connected, or connected anew.
    bool reachable();
    void disconnect();

    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QList<AudioInput> m_inputs;
    bool m_inputsKnown = false;
    // How many changes to its sources the server has told of on this connection.
    quint64 m_sourceChanges = 0;
    bool m_subscribed = false;
    // The server's absence is logged once, not at every request while it is away.
    bool m_absenceLogged = false;
};
