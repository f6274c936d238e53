/*
 * A reference-counted capture service that saves screen grabs, document-camera stills or live
 * frames, and timed series of camera frames to the user's save folder. Every instance copies the
 * environment current at its construction, which holds the camera service, the screen grabber, the
 * disk checks, the sound player and the timer scale. Each capture goes to CaptureWriter through
 * PathWorkers, and its answer comes back into a lambda on this object that logs the result, warns
 * the user or plays the sound and emits the matching announce signal. m_status carries the action
 * bits and is published through actionStatusChanged. A time-lapse series runs from
 * startTimeLapseCapture through timer ticks in timeLapseShot and answers in shotWritten, with one
 * shot in flight at a time, and m_series tags each answer so that one from an earlier series
 * cannot move the current one.
 */
#include "CaptureImpl.h"

#include "BusyDialog.h"
#include "CaptureSound.h"
#include "CaptureWriter.h"
#include "LumoVisionIntf.h"
#include "MessageBoxes.h"
#include "ModuleLog.h"
#include "PathWorkers.h"
#include "SettingImpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRecursiveMutex>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QUrl>

#include <climits>

namespace {

ModuleLog captureLog("quillo/capture");

// Recursive because locked paths call others that lock again: startTimeLapseCapture and the folder
// check's answer both call timeLapseShot while they hold it.
QRecursiveMutex serviceMutex;

// Built from CaptureEnvironment::system() on first use; setEnvironment replaces it, and only
// instances constructed afterwards copy the new value.
CaptureEnvironment &nextEnvironment()
{
    static CaptureEnvironment environment = CaptureEnvironment::system();
    return environment;
}

// A series folder is watched this often, so that its removal ends the series before the next shot.
constexpr int kCheckDirMs = 200;
// QTimer takes an int of milliseconds: longer intervals cannot be timed.
constexpr uint kMaxIntervalSeconds = uint(INT_MAX / 1000);
// The result dialog's button stays small next to its text.
constexpr int kOkButtonMaxWidth = 60;

// A tool window with only a close button, kept on top only when the active window is, so that it
// does not open behind an always-on-top window.
Qt::WindowFlags serviceWindowFlags()
{
    Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    const QWidget *active = QApplication::activeWindow();
    if (active && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

CaptureIntf *CaptureImpl::getInstance()
{
    // The factory runs inside acquire under serviceMutex, which is the same lock that release and
    // setEnvironment take.
    return acquire(serviceMutex, [] { return new CaptureImpl; });
}

void CaptureImpl::setEnvironment(const CaptureEnvironment &environment)
{
    QMutexLocker lock(&serviceMutex);
    nextEnvironment() = environment;
}

void CaptureImpl::release()
{
    // Deletes itself only when releaseReference(serviceMutex) returns true.
    if (releaseReference(serviceMutex))
        delete this;
}

// m_environment is copied first because m_docCam and every later hook come from it.
CaptureImpl::CaptureImpl()
    : m_environment(nextEnvironment())
{
    m_sound = std::make_unique<CaptureSound>(QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                                             + QStringLiteral("/quilloCaptureSound.wav"));
    m_settings = SettingImpl::getInstance();
    m_docCam = m_environment.cameraService();
    // A camera that is already connected at construction makes DOC_CAM and TIME_LAPSE available
    // from the start.
    if (m_docCam->isDocCamConnected())
        m_status |= DOC_CAM | TIME_LAPSE;
    connect(m_docCam, &LumoVisionIntf::docCamConnected, this, &CaptureImpl::docCamConnected);
    connect(m_docCam, &LumoVisionIntf::docCamDisconnected, this, &CaptureImpl::docCamDisconnected);
    connect(m_docCam, &LumoVisionIntf::hqImageCaptured, this, &CaptureImpl::hqImageCaptured);
    connect(m_docCam, &LumoVisionIntf::hqImageCaptureAborted, this, &CaptureImpl::hqImageCaptureAborted);
    connect(m_docCam, &LumoVisionIntf::freezeStatusChanged, this, &CaptureImpl::docCamFreezeChanged);
    connect(&m_timeLapseTimer, &QTimer::timeout, this, &CaptureImpl::timeLapseShot);
    m_checkDirTimer.setInterval(kCheckDirMs);
    connect(&m_checkDirTimer, &QTimer::timeout, this, &CaptureImpl::checkDirExist);
}

// Stops the timers and cuts the camera and timer connections before releasing the services, so
// that no slot runs against a service that has been released.
CaptureImpl::~CaptureImpl()
{
    m_sound.reset();
    stopTimers();
    disconnect(m_docCam, nullptr, this, nullptr);
    disconnect(&m_timeLapseTimer, nullptr, this, nullptr);
    m_docCam->release();
    m_settings->release();
}

QString CaptureImpl::soundPath() const
{
    return m_sound->path();
}

uint CaptureImpl::actionStatus()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return m_status;
}

// Emits even when the value does not change; callers that must not emit twice, such as
// setTimeLapseParameters, test the bit first.
void CaptureImpl::setStatus(uint status)
{
    m_status = status;
    Q_EMIT actionStatusChanged(status);
}

uint CaptureImpl::idleStatus() const
{
    return m_docCam->isDocCamConnected() ? kReady : kNoCamera;
}

void CaptureImpl::stopTimers()
{
    m_checkDirTimer.stop();
    m_timeLapseTimer.stop();
}

// An environment hook, when one is set, replaces the built-in player and gets the sound file's
// path.
void CaptureImpl::playSound()
{
    if (m_environment.playSound)
        m_environment.playSound(m_sound->path());
    else
        m_sound->play();
}

QString CaptureImpl::timeStamp()
{
    // Gives seconds at most, with fields joined by dashes and an underscore so that the result can
    // sit in a file name.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// Adds the environment's disk checks to the request. m_writing counts writes still in flight and
// goes down before done runs, and confirmExit reads it to warn about a picture that is still being
// saved.
void CaptureImpl::write(CaptureWriter::Request request, std::function<void(const CaptureWriter::Outcome &)> done)
{
    request.freeSpace = m_environment.freeSpace;
    request.isWritable = m_environment.isWritable;
    ++m_writing;
    PathWorkers::answerTo(this, CaptureWriter::write(std::move(request)),
                          [this, done = std::move(done)](const CaptureWriter::Outcome &outcome) {
                              --m_writing;
                              done(outcome);
                          });
}

// announce is a pointer to a signal, so this one helper serves screen grabs, stills and live
// snapshots.
void CaptureImpl::writeCapture(const QImage &image, const char *what, void (CaptureIntf::*announce)(QString))
{
    CaptureWriter::Request request;
    request.image = image;
    request.folder = m_settings->chosenSavePath();
    request.fallback = SettingImpl::defaultMediaFolder();
    request.baseName = QStringLiteral("Quillo-") + timeStamp();
    // Kept aside because request is moved into write.
    const QString chosen = request.folder;
    write(std::move(request), [this, what, announce, chosen](const CaptureWriter::Outcome &outcome) {
        // A NoFolder outcome tells nothing about the chosen folder, so only the other outcomes
        // report to the settings whether it was missing.
        if (outcome.failure != CaptureWriter::NoFolder)
            m_settings->savePathLooked(chosen, outcome.folderMissing);
        // An empty path means the save failed: the failure is logged and shown, and nothing is
        // announced.
        if (outcome.path.isEmpty()) {
            captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl - %s not saved in %s", what,
                       qUtf8Printable(outcome.folder));
            tellNotSaved(outcome);
            return;
        }
        captureLog(LogSystem::LOG_DEBUG, "CaptureImpl - %s saved: %s", what, qUtf8Printable(outcome.path));
        playSound();
        Q_EMIT(this->*announce)(outcome.path);
    });
}

void CaptureImpl::tellNotSaved(const CaptureWriter::Outcome &outcome)
{
    MessageBoxes::Request box;
    box.fromService = true;
    box.icon = QMessageBox::Warning;
    box.title = tr("Warning");
    box.buttons = QMessageBox::Ok;
    // Every failure other than NotWritable and NoSpace, NoFolder among them, gets the generic
    // text.
    switch (outcome.failure) {
    case CaptureWriter::NotWritable:
        box.text = tr("Permission Denied! You do not have access to the directory.");
        box.informativeText =
            tr("You do not have permission to write to %1.").arg(QDir::toNativeSeparators(outcome.folder));
        break;
    case CaptureWriter::NoSpace:
        box.text = tr("Not enough disk space!");
        box.informativeText = tr("Captured image cannot be saved.");
        box.defaultButton = QMessageBox::Ok;
        break;
    default:
        box.text = tr("Can't save image to destination folder.");
        box.informativeText = tr("Captured image cannot be saved.");
        break;
    }
    MessageBoxes::exec(box);
}

// The canvas is the union of all screen geometries. For example, screens at (-1920,0) and (0,0),
// both 1920x1080, give a 3840x1080 canvas, and translating by -topLeft puts the left screen at x
// 0; the black fill shows where the screens leave gaps.
QImage CaptureImpl::grabDesktop(const std::function<QPixmap(QScreen *)> &grabScreen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QRect desktop;
    for (const QScreen *screen : screens)
        desktop |= screen->geometry();
    // Without screens there is nothing to grab, so the result is a null image.
    if (desktop.isEmpty())
        return QImage();
    QImage image(desktop.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QScreen *screen : screens) {
        const QPixmap picture = grabScreen(screen);
        if (picture.isNull()) {
            captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::grabDesktop() - Screen %s cannot be grabbed",
                       qUtf8Printable(screen->name()));
            // One screen that cannot be grabbed voids the whole desktop image.
            return QImage();
        }
        const QRect place = screen->geometry().translated(-desktop.topLeft());
        painter.drawPixmap(place, picture);
    }
    return image;
}

// Returns -2000 for a null path, -2001 while a series runs and -1 when nothing was grabbed. 0 only
// means the write has started: *path is cleared, and the saved file's path arrives later through
// fullScreenImageCaptured.
int CaptureImpl::captureScreen(QString *path)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!path)
        return -2000;
    if (m_isTimeLapseCapturing) {
        captureLog(LogSystem::LOG_NOTICE, "CaptureImpl::captureScreen() - Time Lapse");
        return -2001;
    }
    path->clear();
    const QImage desktop = grabDesktop(m_environment.grabScreen);
    if (desktop.isNull()) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::captureScreen() - Nothing to save");
        return -1;
    }
    writeCapture(desktop, "screen grab", &CaptureIntf::fullScreenImageCaptured);
    return 0;
}

// The dialog's own event loop lets hqImageCaptured or hqImageCaptureAborted close it with done(1).
// m_capturingDialog points to it only while exec runs, and deleteLater defers its deletion until
// control is back in the event loop.
void CaptureImpl::runCapturingDialog()
{
    auto *dialog = new BusyDialog(BusyDialog::parentFor(m_docCam->cameraWidget()), tr("Capturing..."));
    m_capturingDialog = dialog;
    dialog->exec();
    m_capturingDialog = nullptr;
    dialog->deleteLater();
}

// Asks for a high-quality still first, and falls back to the live frame when the request fails, is
// aborted, brings an empty picture or the dialog is dismissed. Returns -2000 for a null path,
// -1000 without a camera or frame and -2001 during a series.
int CaptureImpl::captureVision(QString *path)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!path)
        return -2000;
    if (!m_docCam->isDocCamConnected()) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::captureVision() - No doc cam");
        return -1000;
    }
    if (m_isTimeLapseCapturing)
        return -2001;

    // Set before asking: the still may come before the request returns.
    m_hqOutstanding = true;
    m_hqArrived = false;
    if (m_docCam->requestHQImage() < 0) {
        m_hqOutstanding = false;
    } else {
        const uint previous = m_status;
        // A status of 0 withdraws the actions while the still is awaited; afterwards the previous
        // bits come back, or kNoCamera if the camera went away.
        setStatus(0);
        // The still may already have come during requestHQImage, which cleared m_hqOutstanding; in
        // that case no dialog opens.
        if (m_hqOutstanding)
            runCapturingDialog();
        // Closed without a still (the dialog dismissed): a still that comes later is saved and announced
        // on its own.
        m_hqOutstanding = false;
        setStatus(m_docCam->isDocCamConnected() ? previous : kNoCamera);
        // The still is on its way to the disk, and announced there even when the camera went away meanwhile.
        if (std::exchange(m_hqArrived, false))
            return 0;
    }
    if (!m_docCam->isDocCamConnected())
        return -1000;

    captureLog(LogSystem::LOG_NOTICE, "CaptureImpl::captureVision() - Can't do hq capture");
    QImage frame;
    m_docCam->grabCurrentFrame(&frame);
    if (frame.isNull()) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::captureVision() - No image");
        return -1000;
    }
    writeCapture(frame, "snapshot", &CaptureIntf::docCamImageCaptured);
    return 0;
}

// m_hqArrived is set only for a requested still, so captureVision can tell its own still from a
// late one, which is still saved and announced. A null picture leaves m_hqArrived false, and
// captureVision then falls back to the live frame. The emitted idle status does not change
// m_status, which captureVision restores afterwards.
void CaptureImpl::hqImageCaptured(const QImage &image)
{
    const bool requested = m_hqOutstanding;
    m_hqOutstanding = false;
    // A still without a picture leaves a request to the live frame.
    if (!image.isNull()) {
        m_hqArrived = requested;
        writeCapture(image, "still", &CaptureIntf::docCamImageCaptured);
    }
    if (m_capturingDialog && m_capturingDialog->isVisible()) {
        m_capturingDialog->done(1);
        Q_EMIT actionStatusChanged(idleStatus());
    }
}

// m_hqArrived stays false, so the waiting captureVision falls back to the live frame.
void CaptureImpl::hqImageCaptureAborted(int code)
{
    m_hqOutstanding = false;
    if (m_capturingDialog && m_capturingDialog->isVisible()) {
        m_capturingDialog->done(1);
        Q_EMIT actionStatusChanged(idleStatus());
    }
    captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::hqImageCaptureAborted() - error code %d", code);
}

void CaptureImpl::docCamConnected(const QString &)
{
    QMutexLocker lock(&serviceMutex);
    // A running series keeps its controls, or the user could no longer stop it.
    if (m_isTimeLapseCapturing)
        return;
    // Adds kReady to the existing bits instead of replacing them.
    setStatus(m_status | kReady);
}

void CaptureImpl::docCamFreezeChanged(bool frozen)
{
    if (m_isTimeLapseCapturing)
        return;
    // A frozen camera is shown as having no camera, unless a series is running.
    setStatus(frozen ? kNoCamera : kReady);
}

// ----- time-lapse series -----

bool CaptureImpl::parametersValid() const
{
    // The interval must be non-zero and no longer than the total. The interval is capped so that
    // interval*1000 fits QTimer's int, and the quotient is kept below UINT_MAX so that the +1 in
    // startTimeLapseCapture cannot wrap.
    return m_interval != 0 && m_totalTime >= m_interval && m_interval <= kMaxIntervalSeconds
           && m_totalTime / m_interval < UINT_MAX;
}

int CaptureImpl::toggleTimeLapseSetup()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_docCam->isDocCamConnected())
        return -1000;
    if (m_isTimeLapseCapturing)
        return -2001;
    // Switches between the setup state and the idle state, depending on whether
    // TIME_LAPSE_EDITORS_SHOWN is set.
    setStatus((m_status & TIME_LAPSE_EDITORS_SHOWN) ? idleStatus() : kSetup);
    return 0;
}

int CaptureImpl::getTimeLapseParameters(uint *totalTime, uint *interval)
{
    checkCaller();
    // Reads without the lock or a camera check, and hands back the stored values even when they
    // are invalid.
    if (!totalTime || !interval)
        return -2000;
    *totalTime = m_totalTime;
    *interval = m_interval;
    return 0;
}

int CaptureImpl::setTimeLapseParameters(uint totalTime, uint interval)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_docCam->isDocCamConnected())
        return -1000;
    if (m_isTimeLapseCapturing)
        return -2001;
    // Invalid values are stored too; only the TIME_LAPSE_PARAMETERS_VALID bit tells callers
    // whether the values are usable, and it is emitted only when it changes.
    m_totalTime = totalTime;
    m_interval = interval;
    const bool valid = parametersValid();
    const bool marked = m_status & TIME_LAPSE_PARAMETERS_VALID;
    if (valid && !marked)
        setStatus(m_status | TIME_LAPSE_PARAMETERS_VALID);
    else if (!valid && marked)
        setStatus(m_status & ~uint(TIME_LAPSE_PARAMETERS_VALID));
    return 0;
}

int CaptureImpl::startTimeLapseCapture()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_docCam->isDocCamConnected())
        return -1000;
    if (m_isTimeLapseCapturing) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::startTimeLapseCapture() - Time lapse capturing");
        return -2001;
    }
    if (!parametersValid()) {
        captureLog(LogSystem::LOG_CRITICAL,
                   "CaptureImpl::startTimeLapseCapture() - Invalid parameters time : %u, "
                   "interval : %u",
                   m_totalTime, m_interval);
        return -2000;
    }
    // The series' folder is made by its first shot's write, on the save folder's threads.
    m_timeLapseDir.clear();
    m_seriesName = QStringLiteral("Quillo-Time-Lapse_") + timeStamp();

    // One shot at the start and one per interval: a total of 60 with an interval of 10 gives
    // 60/10+1 = 7 shots.
    m_shotCount = m_totalTime / m_interval + 1;
    m_shotIndex = 0;
    m_capturedFiles.clear();
    m_shotDeferred = false;
    // A new tag per series; answers that carry an older tag are not counted toward this series.
    ++m_series;
    m_timeLapseTimer.setSingleShot(false);
    // The interval is turned into milliseconds by the environment's msPerSecond.
    m_timeLapseTimer.start(int(m_interval * uint(m_environment.msPerSecond)));
    m_isTimeLapseCapturing = true;
    setStatus(kSeriesRunning);
    // The first shot is taken at once, and it can end the series on the spot (no frame), so the
    // folder check starts only if the series still runs.
    timeLapseShot();
    if (m_isTimeLapseCapturing)
        m_checkDirTimer.start();
    return 0;
}

void CaptureImpl::timeLapseShot()
{
    QMutexLocker lock(&serviceMutex);
    if (!m_isTimeLapseCapturing)
        return;
    // Ticks that come while a write is in flight collapse into one deferred shot, which
    // shotWritten takes later.
    if (m_shotInProgress) {
        m_shotDeferred = true;
        return;
    }
    // A tick after the last shot's answer ends the series.
    if (m_shotIndex >= m_shotCount) {
        finishTimeLapse();
        return;
    }
    QImage frame;
    m_docCam->grabCurrentFrame(&frame);
    if (frame.isNull()) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::timeLapseShot() - No image");
        failTimeLapse(false);
        return;
    }
    CaptureWriter::Request request;
    request.image = frame;
    request.baseName = QString::number(m_shotIndex + 1);
    // Only the first shot names a new folder inside the save path, and its answer fixes
    // m_timeLapseDir for the rest of the series.
    if (m_timeLapseDir.isEmpty()) {
        request.folder = m_settings->chosenSavePath();
        request.fallback = SettingImpl::defaultMediaFolder();
        request.newFolder = m_seriesName;
    } else {
        // A series' folder that went ends the series: it is not made again.
        request.folder = m_timeLapseDir;
    }
    m_shotInProgress = true;
    write(std::move(request),
          [this, series = m_series](const CaptureWriter::Outcome &outcome) { shotWritten(series, outcome); });
}

void CaptureImpl::shotWritten(uint series, const CaptureWriter::Outcome &outcome)
{
    QMutexLocker lock(&serviceMutex);
    m_shotInProgress = false;
    // A stale answer still announces its file. When a newer series is running, the shot it
    // deferred because this write was in flight is taken now.
    if (series != m_series || !m_isTimeLapseCapturing) {
        // The series ended while the shot was being written: the file is announced all the same.
        if (!outcome.path.isEmpty())
            Q_EMIT oneTimeLapseImageCaptured(outcome.path);
        if (m_isTimeLapseCapturing && std::exchange(m_shotDeferred, false))
            QTimer::singleShot(0, this, &CaptureImpl::timeLapseShot);
        return;
    }
    // The first successful or failed answer of the series fixes where the rest of its shots go.
    if (m_timeLapseDir.isEmpty())
        m_timeLapseDir = outcome.folder;
    if (outcome.path.isEmpty()) {
        // Only the disk failures get a warning box; NoFolder ends the series as a lost folder, and
        // any other failure ends it without a box.
        if (outcome.failure == CaptureWriter::NotWritable || outcome.failure == CaptureWriter::NoSpace) {
            stopTimers();
            tellNotSaved(outcome);
        }
        failTimeLapse(outcome.failure == CaptureWriter::NoFolder);
        return;
    }
    m_capturedFiles.append(outcome.path);
    Q_EMIT oneTimeLapseImageCaptured(outcome.path);
    ++m_shotIndex;
    Q_EMIT timeLapseCaptureProgressUpdated(m_shotIndex, m_shotCount);
    if (m_shotIndex >= m_shotCount) {
        finishTimeLapse();
        return;
    }
    // The deferred shot is taken through a zero timer, so it runs after this answer has returned
    // and released the lock.
    if (std::exchange(m_shotDeferred, false))
        QTimer::singleShot(0, this, &CaptureImpl::timeLapseShot);
}

// When the folder is gone, the files went with it, so none are counted or passed on. The signal's
// code is -1.
void CaptureImpl::failTimeLapse(bool folderGone)
{
    stopTimers();
    setStatus(idleStatus());
    m_isTimeLapseCapturing = false;
    const QString title = tr("Time Lapse Capture Interrupted");
    if (folderGone)
        m_capturedFiles.clear();
    if (m_capturedFiles.isEmpty())
        showCaptureResult(title, 0, tr("Can't save image to destination folder."));
    else
        showCaptureResult(title, int(m_capturedFiles.size()), m_timeLapseDir);
    Q_EMIT timeLapseImageCaptureAborted(m_capturedFiles, -1);
}

void CaptureImpl::finishTimeLapse()
{
    stopTimers();
    m_isTimeLapseCapturing = false;
    m_shotIndex = 0;
    m_shotCount = 0;
    setStatus(idleStatus());
    showCaptureResult(tr("Time Lapse Capture Completed"), int(m_capturedFiles.size()), m_timeLapseDir);
    Q_EMIT timeLapseImageCaptureCompleted(m_capturedFiles);
}

// Returns -2002 when no series runs; the files taken so far are reported with code 1000. A write
// still in flight answers afterwards into the stale branch of shotWritten, because capturing is
// already off.
int CaptureImpl::stopTimeLapseCapture()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_isTimeLapseCapturing) {
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::stopTimeLapseCapture() - Not capturing");
        return -2002;
    }
    stopTimers();
    m_isTimeLapseCapturing = false;
    setStatus(idleStatus());
    const QList<QString> files = std::exchange(m_capturedFiles, {});
    m_shotIndex = 0;
    m_shotCount = 0;
    showCaptureResult(tr("Time Lapse Capture Interrupted"), int(files.size()), m_timeLapseDir);
    Q_EMIT timeLapseImageCaptureAborted(files, 1000);
    return 0;
}

// Reports kNoCamera in any case; a running series ends with code -1000 and keeps the files taken
// so far.
void CaptureImpl::docCamDisconnected()
{
    QMutexLocker lock(&serviceMutex);
    stopTimers();
    setStatus(kNoCamera);
    if (!m_isTimeLapseCapturing)
        return;
    m_isTimeLapseCapturing = false;
    m_shotIndex = 0;
    m_shotCount = 0;
    showCaptureResult(tr("Time Lapse Capture Interrupted"), int(m_capturedFiles.size()), m_timeLapseDir);
    Q_EMIT timeLapseImageCaptureAborted(m_capturedFiles, -1000);
}

// The existence check runs on the folder's worker threads, and its answer checks the series again.
// A missing folder triggers a shot at once, whose write into that folder ends the series.
void CaptureImpl::checkDirExist()
{
    QMutexLocker lock(&serviceMutex);
    // A shot being written notices a missing folder itself; one look at a time, on the folder's threads.
    if (!m_isTimeLapseCapturing || m_shotInProgress || m_timeLapseDir.isEmpty() || m_lookingAtSeriesFolder)
        return;
    m_lookingAtSeriesFolder = true;
    const QString folder = m_timeLapseDir;
    PathWorkers::runFor(
        this, folder, [folder] { return QDir(folder).exists(); },
        [this, series = m_series](bool exists) {
            QMutexLocker answerLock(&serviceMutex);
            m_lookingAtSeriesFolder = false;
            if (exists || series != m_series || !m_isTimeLapseCapturing || m_shotInProgress)
                return;
            captureLog(LogSystem::LOG_WARNING, "CaptureImpl::checkDirExist - Time lapse capture dir removed!");
            timeLapseShot();
        });
}

// Returns 0 when nothing is running or being written, and -3000 when the user declines. On Yes the
// series stops without a result dialog or signal.
int CaptureImpl::confirmExit()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    // A capture still waiting for its folder (a share that stalls) is lost when the program ends now.
    if (!m_isTimeLapseCapturing && m_writing == 0)
        return 0;
    MessageBoxes::Request box;
    box.fromService = true;
    box.icon = QMessageBox::Warning;
    box.title = tr("Warning");
    box.text = tr("Do you really want to exit Quillo?");
    box.informativeText = m_isTimeLapseCapturing ? tr("Time Lapse Capture is on going!")
                                                 : tr("A captured picture is still being saved.");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = QMessageBox::No;
    // Anything but Yes (No, or the box closed) keeps the application running.
    if (MessageBoxes::exec(box) != QMessageBox::Yes)
        return -3000;
    stopTimers();
    m_isTimeLapseCapturing = false;
    setStatus(idleStatus());
    return 0;
}

// A modal dialog under a throwaway parent widget. With a count above 0 the text links the folder
// by its file URL, with the wording for one image or many; otherwise the third argument is shown
// as escaped plain text.
void CaptureImpl::showCaptureResult(const QString &title, int count, const QString &folderOrText)
{
    QWidget parent;
    QDialog dialog(&parent, serviceWindowFlags());
    dialog.setWindowTitle(QString());
    auto *layout = new QGridLayout(&dialog);
    QString text = QStringLiteral("<B>%1</B><br><br>").arg(title.toHtmlEscaped());
    if (count > 0) {
        const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(QUrl::fromLocalFile(folderOrText).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                      QDir::toNativeSeparators(folderOrText).toHtmlEscaped());
        text += (count == 1 ? tr("%1 image has been captured in %2") : tr("%1 images have been captured in %2"))
                    .arg(count)
                    .arg(link);
    } else {
        text += folderOrText.toHtmlEscaped();
    }
    auto *label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("resultText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setText(text);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addItem(new QSpacerItem(1, 1), 1, 0);
    auto *ok = new QPushButton(tr("OK"), &dialog);
    ok->setMaximumWidth(kOkButtonMaxWidth);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok, 1, 1);
    dialog.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog.adjustSize();
    // The dialog is fixed at the size adjustSize chose, so it cannot be resized.
    dialog.setFixedSize(dialog.size());
    dialog.exec();
}
