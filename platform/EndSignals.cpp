#include "EndSignals.h"

#include "OsalLog.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read and written by the handler, so lock-free atomics (async-signal-safe) and set before it is installed.
std::atomic<int> writeEnd{-1};
// The first signal that came, 0 while none has.
std::atomic<int> firstSignal{0};

void onEndSignal(int signo)
{
    const int savedErrno = errno;
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signo) && none == signo) {
        // Asked again while the orderly end is under way: ended at once, by the signal itself.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        errno = savedErrno;
        return;
    }
    const unsigned char number = static_cast<unsigned char>(signo);
    // A full pipe already holds a wake-up for the event loop: nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &number, 1);
    errno = savedErrno;
}

} // namespace

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        osalLog(LogSystem::LOG_ERROR, "EndSignals - no pipe (%s): the end signals end the program at once",
                strerror(errno));
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    firstSignal = 0;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = &onEndSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on, so that no part of the program sees a stray EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signo : kEndSignals)
        ::sigaction(signo, &action, nullptr);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    for (const int signo : kEndSignals)
        ::signal(signo, SIG_DFL);
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void EndSignals::readPipe()
{
    unsigned char numbers[16];
    while (::read(m_pipe[0], numbers, sizeof numbers) > 0) {}
    if (m_reported)
        return;
    m_reported = true;
    const int signo = firstSignal.load();
    osalLog(LogSystem::LOG_NOTICE, "EndSignals - signal %d asks the program to end", signo);
    emit endRequested(signo);
}
