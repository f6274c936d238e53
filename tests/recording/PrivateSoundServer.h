#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A sound server of the test's own, in a runtime folder of its own, which the test ends (as a crash, a user's
// kill or an update would) and starts again at the same address. It has an output of its own, so that a
// source may be fed or drained there. The test points every sound client at it through PULSE_SERVER
// (address()) before any connects.
class PrivateSoundServer
{
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether a sound server can be started on this machine at all.
    static bool available();
    // Starts the server and waits until it answers; false when it does not within 10 s.
    bool start();
    // Ends it with that signal (SIGKILL, SIGTERM) and waits until it has gone.
    bool end(int signal);
    // The address clients reach it at, the same after a new start.
    QString address() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
