/*
 * Runs a pulseaudio process whose XDG_RUNTIME_DIR is a temporary folder of its own. Its socket
 * therefore sits at the fixed path that address() names, and that path stays the same across
 * restarts. start() launches the server and polls it with pactl until it answers. end() sends a
 * signal and waits, and the destructor kills any server still running.
 */
#include "PrivateSoundServer.h"

#include "AudioInputs.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

// A loaded machine takes a few hundred milliseconds to start a server; far more means it will not.
constexpr int kStartLimitMs = 10000;

} // namespace

PrivateSoundServer::~PrivateSoundServer()
{
    // SIGKILL keeps the server from outliving the object, whose temporary folder is removed with
    // it.
    end(SIGKILL);
}

bool PrivateSoundServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + m_folder.path() + QStringLiteral("/pulse/native");
}

bool PrivateSoundServer::start()
{
    // Refuses when the temporary folder could not be made or this object's server is still
    // running.
    if (!m_folder.isValid() || m_process.state() != QProcess::NotRunning)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Stays up without clients and cannot be asked to exit by one; loads no configuration of the machine's.
    m_process.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                     QStringLiteral("module-null-sink sink_name=quillo_test_output")});
    if (!m_process.waitForStarted(kStartLimitMs))
        return false;
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // A running process is not enough: only an answer through the socket shows that clients
        // can connect. It is polled every 50 ms until the 10 s deadline or until the process
        // exits.
        if (AudioInputs::pactl({QStringLiteral("--server"), address(), QStringLiteral("info")}))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool PrivateSoundServer::end(int signal)
{
    // A server that is not running counts as ended.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_process.processId()), signal);
    return m_process.waitForFinished(kStartLimitMs);
}
