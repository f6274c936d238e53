#include "SettingImpl.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The settings service built with assertions, as a debug build has them (see CMakeLists.txt): a call from a
// worker thread stops the program where it is made, and the GUI thread's calls pass.
class TestServiceCallerCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callerIsChecked_data();
    void callerIsChecked();
};

namespace {

// Exit codes of the child.
constexpr int kReturned = 0;
constexpr int kCheckFired = 3;

using Scenario = std::function<void()>;

void onWorker(const std::function<void()> &call)
{
    std::unique_ptr<QThread> worker(QThread::create(call));
    worker->start();
    worker->wait();
}

void exitWhenTheCheckFires(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("GUI thread")))
        _exit(kCheckFired);
}

// How a child process that runs the scenario ends: its exit code, or -1 when it ended otherwise.
int runInChild(const Scenario &scenario)
{
    const pid_t child = fork();
    if (child == 0) {
        qInstallMessageHandler(exitWhenTheCheckFires);
        scenario();
        _exit(kReturned);
    }
    if (child < 0)
        return -1;
    // A child that hangs (a lock held by a thread that the fork left behind) is ended after a while.
    QDeadlineTimer deadline(20000);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        QThread::msleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

void TestServiceCallerCheck::callerIsChecked_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("all on the GUI thread") << Scenario([] {
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setMute(true);
        settings->addRef()->release();
        settings->release();
    }) << kReturned;
    QTest::newRow("instance taken by a worker")
        << Scenario([] { onWorker([] { SettingImpl::getInstance(); }); }) << kCheckFired;
    QTest::newRow("operation called by a worker") << Scenario([] {
        SettingImpl *settings = SettingImpl::getInstance();
        onWorker([settings] { settings->getMute(); });
    }) << kCheckFired;
    QTest::newRow("reference given back by a worker") << Scenario([] {
        SettingImpl *settings = SettingImpl::getInstance();
        onWorker([settings] { settings->release(); });
    }) << kCheckFired;
}

void TestServiceCallerCheck::callerIsChecked()
{
    QFETCH(Scenario, scenario);
    QFETCH(int, exitCode);
    QCOMPARE(runInChild(scenario), exitCode);
}

QUILLO_TEST_MAIN(TestServiceCallerCheck)
#include "tst_ServiceCallerCheck.moc"
