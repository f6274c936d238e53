#include "TestEnvironment.h"

#include "TestTimeScale.h"

#include "PrivateMount.h"
#include "UserFolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests write names that are bytes rather than text (a Latin-1 "caf\xe9.jpg"), which QDir cannot name back to
// remove, so the folder outlived every such test; the root goes by its bytes instead.
struct RemoveRoot
{
    void operator()(QTemporaryDir *dir) const
    {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir->path()).toStdString(), ignored);
        delete dir;
    }
};

std::unique_ptr<QTemporaryDir, RemoveRoot> &rootDir()
{
    static std::unique_ptr<QTemporaryDir, RemoveRoot> dir;
    return dir;
}

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

UrlCatcher *catcher()
{
    static UrlCatcher instance;
    return &instance;
}

void setFolderVariable(const char *name, const QString &path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    if (permissions)
        QFile::setPermissions(path, permissions);
    qputenv(name, QFile::encodeName(path));
}

// Removes the test's folders once the test process has gone, however it went: a program ended by QtTest's
// watchdog (an abort) or by CTest's time limit (a kill) runs none of its own clean-up, and left every file it
// made in the machine's temporary folder. A process of its own outside the test's process tree and session, so
// that CTest, which ends a timed-out test's children with it, leaves it be; it learns the folder through a pipe
// and takes the pipe's end as the test's end. Forked before anything could have started a thread, and before a
// private mount namespace, so that it sees the host's folders.
class FolderReaper
{
public:
    void start()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            // The intermediate process goes at once, so that the reaper is no child of the test.
            if (fork() == 0)
                reap(ends[0]);
            _exit(0);
        }
        close(ends[0]);
        if (child < 0) {
            close(ends[1]);
            return;
        }
        waitpid(child, nullptr, 0);
        // Kept open, and closed on exec: only the test's own end closes it, not a program it starts.
        m_writeEnd = ends[1];
    }

    void watch(const QByteArray &folder)
    {
        if (m_writeEnd < 0)
            return;
        for (qsizetype written = 0; written < folder.size();) {
            const ssize_t wrote = write(m_writeEnd, folder.constData() + written, size_t(folder.size() - written));
            if (wrote <= 0)
                return;
            written += wrote;
        }
    }

private:
    static constexpr int kPipeEnd = STDERR_FILENO + 1;

    [[noreturn]] static void reap(int readEnd)
    {
        setsid();
        // Nothing of the test's may be held open: CTest waits for the test's output pipes to close.
        const int pipeEnd = fcntl(readEnd, F_DUPFD, STDERR_FILENO + 1);
        const int quiet = open("/dev/null", O_RDWR);
        for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(quiet, descriptor);
        dup2(pipeEnd, kPipeEnd);
        closefrom(kPipeEnd + 1);
        std::string folder;
        char buffer[256];
        ssize_t got;
        while ((got = read(kPipeEnd, buffer, sizeof buffer)) != 0) {
            if (got > 0)
                folder.append(buffer, size_t(got));
            else if (errno != EINTR)
                break;
        }
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        _exit(0);
    }

    int m_writeEnd = -1;
};

FolderReaper folderReaper;

pid_t privateServer = 0;

void stopPrivateServer()
{
    if (privateServer > 0) {
        kill(privateServer, SIGTERM);
        waitpid(privateServer, nullptr, 0);
        privateServer = 0;
    }
}

// Starts Xvfb on a display it picks itself and returns that display's name; empty when it cannot start.
QByteArray startPrivateServer()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QByteArray();
    QStringList arguments{QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(pipeEnds[1]),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    arguments += QProcess::splitCommand(QString::fromLocal8Bit(qgetenv("QUILLO_TEST_XVFB_ARGS")));
    std::vector<QByteArray> storage;
    for (const QString &argument : std::as_const(arguments))
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The server goes with the test, also when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeEnds[0]);
        // The server's own messages would only clutter the test's output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    privateServer = child;
    close(pipeEnds[1]);
    QByteArray number;
    if (child > 0) {
        std::atexit(stopPrivateServer);
        // A loaded machine may take a few seconds to bring the server up.
        pollfd wait{pipeEnds[0], POLLIN, 0};
        char buffer[16];
        while (!number.endsWith('\n') && poll(&wait, 1, 20000) > 0) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
    }
    close(pipeEnds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        stopPrivateServer();
        return QByteArray();
    }
    return ':' + number;
}

// CTest's limit for a program stretches with the machine's load (tests/limits), and QtTest's own watchdog, set a
// little under that limit, alike, so that QtTest still speaks first and names the function that ran over.
// QtTest reads it once, when the test run starts.
void stretchFunctionLimit()
{
    bool ok = false;
    const qint64 limitMs = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &ok);
    if (ok && TestTimeScale::machine() > 1)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(limitMs * TestTimeScale::machine()));
}

} // namespace

bool TestEnvironment::prepare(Display display, Mounts mounts)
{
    // First, while nothing else could have started a thread.
    folderReaper.start();
    stretchFunctionLimit();
    if (mounts == Mounts::Private)
        PrivateMount::enterNamespace();
    rootDir().reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillo-test-XXXXXX")));
    if (!rootDir()->isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        std::exit(1);
    }
    folderReaper.watch(QFile::encodeName(rootDir()->path()));
    const QString base = rootDir()->path();
    setFolderVariable("HOME", base + QStringLiteral("/home"));
    setFolderVariable("XDG_DATA_HOME", base + QStringLiteral("/home/.local/share"));
    setFolderVariable("XDG_CONFIG_HOME", base + QStringLiteral("/home/.config"));
    setFolderVariable("XDG_CACHE_HOME", base + QStringLiteral("/home/.cache"));
    setFolderVariable("XDG_RUNTIME_DIR", base + QStringLiteral("/run"),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setFolderVariable("TMPDIR", base + QStringLiteral("/tmp"));
    // A session bus address that refuses at once, in place of the user's bus or none. Without an address the
    // bus library looks for a bus by forking a helper, and Qt's menu bar waits for its answer on the GUI
    // thread: in a sanitized program the child may block for good in the sanitizer's allocator, held by
    // another thread at the fork, before it runs the helper, and the start hangs (twice in about 130 loaded
    // starts). A user's own bus would show the tests' tray icons on their desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + base + QStringLiteral("/run/no-bus")));
    UserFolders::markMediaFolder();

    if (display == Display::PrivateXServer) {
        const QByteArray x = startPrivateServer();
        if (x.isEmpty()) {
            std::printf("SKIP: no X server of its own could be started (is Xvfb installed?)\n");
            return false;
        }
        qputenv("QUILLO_TEST_DISPLAY", x);
        display = Display::XServer;
    }
    if (display == Display::XServer) {
        const QByteArray x = qgetenv("QUILLO_TEST_DISPLAY");
        if (x.isEmpty()) {
            std::printf("SKIP: no X server (QUILLO_TEST_DISPLAY is unset; scripts/test.sh starts one)\n");
            return false;
        }
        qputenv("DISPLAY", x);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return true;
}

QString TestEnvironment::root()
{
    return rootDir() ? rootDir()->path() : QString();
}

QString TestEnvironment::home()
{
    return QDir::homePath();
}

void TestEnvironment::catchOpenedUrls()
{
    for (const char *scheme : {"http", "https", "file", "mailto", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), catcher(), "open");
}

QList<QUrl> TestEnvironment::openedUrls()
{
    return catcher()->urls;
}

void TestEnvironment::clearOpenedUrls()
{
    catcher()->urls.clear();
}

QString TestEnvironment::inputPath(const char *variable)
{
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty())
        qFatal("%s is not set: run the test through ctest, which sets it", variable);
    return path;
}

#include "TestEnvironment.moc"
