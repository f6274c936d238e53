#include "AllocatorPolicy.h"
#include "AppLog.h"
#include "AutoSerialFileLogger.h"
#include "BoundedEnd.h"
#include "EndSignals.h"
#include "LogSystem.h"
#include "MessageBoxes.h"
#include "MyApp.h"
#include "Quillo.h"
#include "StartupHelpers.h"
#include "StartupProbe.h"
#include "UploadAccess.h"
#include "UploadImpl.h"

#include <QApplication>
#include <QFont>
#include <QTranslator>

#include <memory>

namespace {

const QString kApplicationName = QStringLiteral("Quillo");
const QString kFontFamily = QStringLiteral("Calibri");
const QString kAlreadyRunning = QStringLiteral("Quillo is already running!");
const QString kActivateMessage = QStringLiteral("Is app exist?");
constexpr int kActivateTimeoutMs = 5000;
// What is left of the end once the window's state is saved: the application object's post routines and the
// statics, whose waits for the thumbnail workers (10 s), the index's writer (5 s) and the camera's streams (3 s)
// normally end long before; a recording's finish was waited for before the event loop ended. Past this, the
// threads still waited for are stuck (a listing a stalled share holds) and the process ends without them.
constexpr int kTeardownLimitMs = 15000;
// The shared pool's jobs at the end (a folder's reading, a picture's decoding, a snapshot's write) end well
// within this; longer, a listing a stalled share holds keeps one.
constexpr int kSharedPoolWaitMs = 5000;

// Window placement, stay-on-top windows and screen grabs need X11: on a Wayland desktop the program runs
// through XWayland, falling back to Wayland where no X server is available.
void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
            || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

// A logout, a shutdown, `kill` or Ctrl+C ends the program as its window's close does, without a question
// that nobody would be there to answer; a dialog or box open at that moment ends with the event loop.
void endOnSignals(EndSignals *endSignals, Quillo *window)
{
    QObject::connect(endSignals, &EndSignals::endRequested, window,
                     [window] { window->endWithoutQuestions([] { QCoreApplication::exit(0); }); });
}

} // namespace

int main(int argc, char *argv[])
{
    StartupProbe::markStart();
    // Before any thread: the program runs all day, and with the allocator's defaults the large pictures it
    // handles (stills, frames, grabs) leave their freed memory held by the process, growing it without end.
    AllocatorPolicy::apply();
    preferX11();
    MyApp app(argc, argv);
    BoundedEnd::boundSharedPoolWait(kSharedPoolWaitMs);

    if (app.isRunning()) {
        if (!StartupProbe::answerAlreadyRunningBox(kAlreadyRunning)) {
            MessageBoxes::Request box;
            box.text = kAlreadyRunning;
            MessageBoxes::exec(box);
        }
        app.sendMessage(kActivateMessage, kActivateTimeoutMs);
        return 0;
    }

    LogSystem::installQtMessageHandler();
    QCoreApplication::setApplicationName(kApplicationName);
    QFont font = QApplication::font();
    font.setFamily(kFontFamily);
    QApplication::setFont(font);

    QTranslator translator;
    loadLanguage(&translator);
    StartupProbe::reportTranslation(translator);

    LogSystem *log = LogSystem::getSysLogSystem();
    const QString logFolder = logFilesLocation();
    const int logDays = logFilesExpiryDays();
    log->setLogger(new AutoSerialFileLogger(QStringLiteral("%1/%2").arg(logFolder,
                                                                        QString::fromLatin1(kLogFileNamePattern))));
    log->setLogLevel(logLevelSetting());
    log->enableAllLog();
    // The folder's work on the log's thread: it lies in the user's documents, maybe on a share that stalls.
    log->startLog([logFolder, logDays] {
        makeLogFolder(logFolder);
        removeExpiredLogs(logFolder, logDays);
    });
    appLog(LogSystem::LOG_NOTICE, "main - Quillo %s started", QUILLO_VERSION);

    // The areas below the upload library reach the service only through this binding; the service itself
    // (and with it the scheduled uploads) starts on the first request, while the window is being built.
    UploadAccess::setProvider([] { return static_cast<UploadIntf *>(UploadImpl::getInstance()); });

    auto window = std::make_unique<Quillo>(nullptr);
    app.setActivationWindow(window.get(), true);
    StartupProbe::watch(window.get());
    EndSignals endSignals;
    endOnSignals(&endSignals, window.get());

    const int result = app.exec();
    // The window, its panels and services go now, writing their settings: the program's own state is then
    // safe, and a new start may take the place before the threads still running here have ended.
    window.reset();
    app.releaseInstance();
    appLog(LogSystem::LOG_NOTICE, "main - Quillo stopped with %d", result);
    log->stopLog();
    BoundedEnd::arm(kTeardownLimitMs, result);
    return result;
}
