/*
 * Reads test variables from the environment and, when they are set, adds hooks to folder reads and
 * recording writes, prints startup timings on stdout and drives the main window. markStart starts
 * the shared timer s_sinceStart that every report measures from, and installs the stall hooks.
 * watch then attaches what the mode asks for: a frame-paint watch, a deferred Record click with a
 * status poll, and an event filter on the native window that reports its first exposure and may
 * quit.
 */
#include "StartupProbe.h"

#include "CameraFramePaintWatch.h"
#include "FolderEntries.h"
#include "RecordingImpl.h"
#include "WriteBehindFile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cstdio>

namespace {

// How often the record probe looks whether the recording runs: well within one picture slot.
constexpr int kRecordingPollMs = 20;
// A stalled reading sleeps in steps this long, for good.
constexpr unsigned long kStallStepS = 3600;
// A stalled write looks this often whether its stall has ended.
constexpr unsigned long kWriteStallStepMs = 50;

// Set before any thread reads a folder, and only read after.
QString &stalledFolder()
{
    static QString folder;
    return folder;
}

int stallReading(const QString &folder)
{
    static std::atomic<int> readings{0};
    // The count is shared by all threads but only grows for the stalled folder, since || stops at
    // a mismatch: that folder's first reading sees 0 and passes, and every later one sleeps
    // forever.
    if (QDir::cleanPath(folder) != stalledFolder() || readings++ == 0)
        return 0;
    for (;;)
        QThread::sleep(kStallStepS);
}

} // namespace

QElapsedTimer StartupProbe::s_sinceStart;

void StartupProbe::markStart()
{
    s_sinceStart.start();
    // The write hook does not depend on a stalled folder, so it is installed before the early
    // return below.
    stallWrites();
    const QString stalled = qEnvironmentVariable("QUILLO_STALLED_FOLDER");
    if (stalled.isEmpty())
        return;
    // Cleaned as stallReading cleans its argument, so a spelling with a trailing slash still
    // matches.
    stalledFolder() = QDir::cleanPath(stalled);
    FolderEntries::setReadHook(&stallReading);
}

void StartupProbe::stallWrites()
{
    const QString flag = qEnvironmentVariable("QUILLO_STALLED_WRITES");
    if (flag.isEmpty())
        return;
    WriteBehindFile::setWriteHook([flag](const QString &) {
        // Returns 0 only once the flag file is gone, checking every 50 ms.
        while (QFileInfo::exists(flag))
            QThread::msleep(kWriteStallStepMs);
        return 0;
    });
}

bool StartupProbe::answerAlreadyRunningBox(const QString &text)
{
    if (qEnvironmentVariableIntValue("QUILLO_ANSWER_MESSAGE_BOXES") != 1)
        return false;
    std::printf("message box: %s\n", qPrintable(text));
    std::fflush(stdout);
    return true;
}

bool StartupProbe::enabled()
{
    const QByteArray mode = qgetenv("QUILLO_STARTUP_PROBE");
    // Any other value, empty included, turns every probe off.
    return mode == "report" || mode == "quit" || mode == "frame" || mode == "record";
}

void StartupProbe::reportTranslation(const QTranslator &translator)
{
    if (!enabled())
        return;
    std::printf("translation: %s\n", translator.filePath().isEmpty() ? "none" : qPrintable(translator.filePath()));
    std::fflush(stdout);
}

void StartupProbe::watch(QWidget *window)
{
    if (!enabled())
        return;
    const QByteArray mode = qgetenv("QUILLO_STARTUP_PROBE");
    if (mode == "frame") {
        auto *watch = new CameraFramePaintWatch(window);
        connect(watch, &CameraFramePaintWatch::framePainted, qApp, [] {
            report("camera frame painted");
            QCoreApplication::quit();
        });
    }
    // Queued, so the click comes after watch and the current event processing have finished.
    if (mode == "record")
        QTimer::singleShot(0, window, [window] { record(window); });
    // Forces the native window to exist, so that windowHandle below is not null.
    window->winId();
    window->windowHandle()->installEventFilter(new StartupProbe(mode == "quit", window));
}

void StartupProbe::record(QWidget *window)
{
    auto *button = window->findChild<QAbstractButton *>(QStringLiteral("recordBtn"));
    if (!button) {
        std::printf("no Record button\n");
        std::fflush(stdout);
        return;
    }
    button->click();
    // The click has begun the count-down and readied the recording.
    report("count-down");
    // The count-down runs first; the recording's status tells when it is over.
    auto *poll = new QTimer(window);
    connect(poll, &QTimer::timeout, window, [poll] {
        RecordingImpl *recording = RecordingImpl::getInstance();
        // Each tick takes the singleton and releases it again, keeping its count balanced.
        const bool running = recording->actionStatus() & RecordingIntf::RECORDING_STATUS_RECORDING;
        recording->release();
        if (!running)
            return;
        // The timer goes at the first tick that sees the recording, so "recording" prints once.
        poll->deleteLater();
        report("recording");
    });
    poll->start(kRecordingPollMs);
}

StartupProbe::StartupProbe(bool quit, QObject *parent)
    : QObject(parent)
    , m_quit(quit)
{
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
        report("window shown");
        // Removed after the first real exposure, so "window shown" prints once; an Expose whose
        // window is not exposed is skipped.
        watched->removeEventFilter(this);
        // Queued, so the event in progress is finished before the quit.
        if (m_quit)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    // The event is always passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

void StartupProbe::report(const char *what)
{
    // Milliseconds since markStart; the flush makes each line reach a reading pipe at once.
    std::printf("%s after %lld ms\n", what, static_cast<long long>(s_sinceStart.elapsed()));
    std::fflush(stdout);
}
