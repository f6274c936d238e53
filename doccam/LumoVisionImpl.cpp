/*
 * Serves one document camera to the rest of the program as a reference-counted, process-wide
 * service. All its state is guarded by one recursive mutex, which it also hands to the connection
 * object that opens and closes cameras. The public calls lock that mutex, reach the open camera or
 * its stream through the connection, and return the camera's result or a negative code when there
 * is none. The camera's listener callbacks update cached values, emit a change signal only when a
 * value really differs, and keep the action-status bit mask current. A still is asked for with
 * requestHQImage and ends in exactly one of three ways: it arrives, it times out, or the camera
 * closes. A contrast change that starts tuning runs a modal busy dialog until the camera reports
 * that tuning has ended.
 */
#include "LumoVisionImpl.h"

#include "BusyDialog.h"

#include "CameraCodes.h"
#include "CameraParameters.h"
#include "CaptureImpl.h"
#include "DocCamStream.h"
#include "LumoDocCam.h"
#include "LumoVisionConnection.h"
#include "MinaroHQImageGrabber.h"
#include "MinaroParametersListener.h"
#include "ModuleLog.h"
#include "OsHelpers.h"

#include <QDialog>

namespace {

ModuleLog lumoVisionLog("quillo/lumoVision");

// Locked by creation, release, the public calls and most callbacks, and shared with the
// connection. It is recursive so that a thread already holding it, as triggerCaptureVision does
// while calling into the capture service, can take it again through any method here.
QRecursiveMutex serviceMutex;
using Locker = QMutexLocker<QRecursiveMutex>;
// Read only by the constructor, for the still timeout and the connection's retry interval, so
// setTimings affects only services created afterwards.
LumoVisionImpl::Timings timings;

// Negative results of the public calls. Callers tell success by a result >= 0, and stepSetting
// uses the same test to decide that the camera accepted a value.
constexpr int kNoCamera = -1000;
constexpr int kNotSupported = -2000;
constexpr int kOutOfRange = -2002;
constexpr int kFrozen = -2004;
constexpr int kReconnectFailed = -2005;
// Abort codes of hqImageCaptureAborted.
constexpr int kStillTimedOut = -1;
constexpr int kStillCameraClosed = -1000;

// Upper bound for setBrightness and setContrast. A larger value is refused with kOutOfRange before
// the stream is asked.
constexpr uint kMaximumLevel = 100;

// The mode-offer bits that capabilitiesLimited removes from the action status.
constexpr uint kModeBitsMask = LumoVisionIntf::ENHANCE_MODE_OFFERED | LumoVisionIntf::WIDE_ANGLE_MODE_OFFERED
                               | LumoVisionIntf::MICROSCOPE_MODE_OFFERED | LumoVisionIntf::INFINITE_MODE_OFFERED
                               | LumoVisionIntf::MACRO_MODE_OFFERED;

// Observed from construction to destruction; notificationReceived passes them on to the
// connection.
const QString kInUseNotification = QStringLiteral("LMDocCamInUseNotification");
const QString kNoDocCamNotification = QStringLiteral("LMNoDoCamNotification");

// rotate() steps the angle modulo a full turn, e.g. 270 + 90 wraps to 0.
constexpr int kRotationStep = 90;
constexpr int kFullTurn = 360;

// The camera's colour-effect code as the interface numbers it; -1 for a code it does not know.
int effectFromCode(int code)
{
    // A result of -1 makes readParameters keep the previous effect, while colorEffectValueChanged
    // raises it to at least EFFECT_NORMAL.
    switch (code) {
    case CameraParameters::ColorEffectNone:
        return LumoVisionIntf::EFFECT_NORMAL;
    case CameraParameters::ColorEffectBlackWhite:
        return LumoVisionIntf::EFFECT_BLACK_WHITE;
    case CameraParameters::ColorEffectNegative:
        return LumoVisionIntf::EFFECT_NEGATIVE;
    default:
        return -1;
    }
}

} // namespace

LumoVisionIntf *LumoVisionImpl::getInstance(QWidget *parent)
{
    // The factory builds the service with parent; each reference taken here is given back through
    // release().
    return acquire(serviceMutex, [parent] { return new LumoVisionImpl(parent); });
}

void LumoVisionImpl::setTimings(const Timings &newTimings)
{
    timings = newTimings;
}

LumoVisionImpl::LumoVisionImpl(QWidget *parent)
{
    addNotificationObserver(this, kInUseNotification, nullptr);
    addNotificationObserver(this, kNoDocCamNotification, nullptr);

    // One timeout per requested still, which hqTimeOut turns into an abort.
    m_hqTimer.setSingleShot(true);
    m_hqTimer.setInterval(timings.hqTimeoutMs);
    connect(&m_hqTimer, &QTimer::timeout, this, &LumoVisionImpl::hqTimeOut);

    // The view's delegate is this service, which receives firstFrameArrived and requestNextFrame
    // from it.
    m_cameraWidget = new CameraWidget(this, parent);
    m_cameraWidget->setDelegate(this);
    // The view is the stream's frame sink: without it the stream must go. The view is half destroyed when
    // this runs (its members are gone while the guard may still point at it): it is dropped first so that
    // closing the camera never calls into it.
    connect(m_cameraWidget, &QObject::destroyed, this, [this] {
        Locker locker(&serviceMutex);
        m_cameraWidget = nullptr;
        m_connection->viewDestroyed();
    });

    m_hqGrabber = new MinaroHQImageGrabber(this);
    m_parametersListener = new MinaroParametersListener(this);

    // The connection works under the same mutex, so its opening and closing are serialized with
    // the calls here. It feeds frames into the view.
    m_connection = std::make_unique<LumoVisionConnection>(&serviceMutex, m_cameraWidget, timings.selectRetryMs);
    connect(m_connection.get(), &LumoVisionConnection::opened, this, &LumoVisionImpl::cameraOpened);
    connect(m_connection.get(), &LumoVisionConnection::closing, this, &LumoVisionImpl::cameraClosing);
    // With no camera nothing can be offered, so listeners are told that the status is empty.
    connect(m_connection.get(), &LumoVisionConnection::closed, this, [this] {
        m_actionStatus = 0;
        emit actionStatusChanged(0);
    });
    connect(m_connection.get(), &LumoVisionConnection::disconnected, this, &LumoVisionIntf::docCamDisconnected);
}

LumoVisionImpl::~LumoVisionImpl()
{
    removeNotificationObserver(this, kInUseNotification, nullptr);
    removeNotificationObserver(this, kNoDocCamNotification, nullptr);
    // Disconnected first so that neither a late still timeout nor the view's destroyed handler,
    // which calls m_connection, runs on a service being torn down. Deleting the view below would
    // otherwise reach a connection that has already been reset.
    m_hqTimer.disconnect(this);
    if (m_cameraWidget)
        m_cameraWidget->disconnect(this);
    // Closed first while the connection is still reachable: whoever hears the closing may ask the service.
    m_connection->release();
    m_connection.reset();
    // Deleted only after the connection is released, so that cameraClosing can still unregister
    // them from the camera.
    delete m_hqGrabber;
    delete m_parametersListener;
    delete m_cameraWidget;
}

void LumoVisionImpl::release()
{
    // Deletes the service once the last reference has been given back.
    if (releaseReference(serviceMutex))
        delete this;
}

QWidget *LumoVisionImpl::cameraWidget()
{
    // May return null once the view has been destroyed.
    checkCaller();
    Locker locker(&serviceMutex);
    return m_cameraWidget;
}

void LumoVisionImpl::showCameraWidget()
{
    checkCaller();
    Locker locker(&serviceMutex);
    if (m_cameraWidget)
        m_cameraWidget->show();
}

void LumoVisionImpl::hideCameraWidget()
{
    checkCaller();
    Locker locker(&serviceMutex);
    if (m_cameraWidget)
        m_cameraWidget->hide();
}

// Fits the camera's picture into area, with the sides swapped for a quarter turn. For example,
// 1920x1080 rotated by 90 becomes 1080x1920 and fits an 800x600 area as about 337x600. With no
// camera, or with a zero-sized format, area is returned unchanged.
QSize LumoVisionImpl::cameraWidgetSizeFor(const QSize &area)
{
    checkCaller();
    Locker locker(&serviceMutex);
    LumoDocCam *camera = m_connection->camera();
    if (!camera)
        return area;
    const DocCamFormat format = camera->format();
    QSize picture(format.width, format.height);
    if (m_rotation == 90 || m_rotation == 270)
        picture.transpose();
    if (picture.width() <= 0 || picture.height() <= 0)
        return area;
    return picture.scaled(area, Qt::KeepAspectRatio);
}

void LumoVisionImpl::resizeCameraWidget(const QSize &size)
{
    checkCaller();
    Locker locker(&serviceMutex);
    if (m_cameraWidget)
        m_cameraWidget->resize(size);
}

bool LumoVisionImpl::isDocCamConnected()
{
    checkCaller();
    Locker locker(&serviceMutex);
    // A camera only counts as connected once the view holds a frame; between opening and the first
    // frame this is false.
    return m_connection->camera() && m_cameraWidget && !m_cameraWidget->frame().getQImage().isNull();
}

QString LumoVisionImpl::docCamName()
{
    checkCaller();
    Locker locker(&serviceMutex);
    LumoDocCam *camera = m_connection->camera();
    return camera ? camera->name() : QString();
}

// Shared path of the one-step operations: the stream's own result, or kNoCamera when no stream is
// open.
int LumoVisionImpl::callStream(int (DocCamStream::*operation)())
{
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    return stream ? (stream->*operation)() : kNoCamera;
}

// Returns the value cached from the camera's reports, but only while a camera is open.
int LumoVisionImpl::cachedValue(int value)
{
    Locker locker(&serviceMutex);
    return m_connection->camera() ? value : kNoCamera;
}

int LumoVisionImpl::autoFocus()
{
    checkCaller();
    return callStream(&DocCamStream::autoFocus);
}
int LumoVisionImpl::zoomIn()
{
    checkCaller();
    return callStream(&DocCamStream::zoomIn);
}
int LumoVisionImpl::zoomOut()
{
    checkCaller();
    return callStream(&DocCamStream::zoomOut);
}
int LumoVisionImpl::zoomReset()
{
    checkCaller();
    return callStream(&DocCamStream::zoomReset);
}

// The next value is computed from setting->base(reported) rather than from the reported value
// alone. It is recorded with accepted() only when the stream returns a non-negative result, and
// the value callbacks mark the camera's echo with reported().
template<typename T>
int LumoVisionImpl::stepSetting(RequestedSetting<T> *setting, T reported, T (*next)(T), int (DocCamStream::*set)(T))
{
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    if (!stream)
        return kNoCamera;
    const T value = next(setting->base(reported));
    const int result = (stream->*set)(value);
    if (result >= 0)
        setting->accepted(value);
    return result;
}

int LumoVisionImpl::toggleFreeze()
{
    checkCaller();
    return stepSetting<bool>(
        &m_askedFreeze, m_frozen, [](bool frozen) { return !frozen; }, &DocCamStream::setFreeze);
}

int LumoVisionImpl::rotate()
{
    checkCaller();
    return stepSetting<uint>(
        &m_askedRotation, m_rotation, [](uint degrees) { return (degrees + kRotationStep) % kFullTurn; },
        &DocCamStream::setRotation);
}

int LumoVisionImpl::toggleMirror()
{
    checkCaller();
    return stepSetting<bool>(
        &m_askedMirror, m_mirror, [](bool mirrored) { return !mirrored; }, &DocCamStream::setMirror);
}

int LumoVisionImpl::brightness()
{
    checkCaller();
    return cachedValue(int(m_brightness));
}

// The camera check comes first, so 150 with no camera gives kNoCamera rather than kOutOfRange.
int LumoVisionImpl::setBrightness(uint value)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    if (!stream)
        return kNoCamera;
    if (value > kMaximumLevel)
        return kOutOfRange;
    return stream->setBrightness(value);
}

int LumoVisionImpl::increaseBrightness()
{
    checkCaller();
    return callStream(&DocCamStream::increaseBrightness);
}
int LumoVisionImpl::decreaseBrightness()
{
    checkCaller();
    return callStream(&DocCamStream::decreaseBrightness);
}
int LumoVisionImpl::contrast()
{
    checkCaller();
    return cachedValue(int(m_contrast));
}

int LumoVisionImpl::setContrast(uint value)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    if (!stream)
        return kNoCamera;
    if (value > kMaximumLevel)
        return kOutOfRange;
    const int result = stream->setContrast(value);
    lumoVisionLog(LogSystem::LOG_DEBUG, "LumoVisionImpl::setContrast : %d, return : %d", int(value), result);
    // The dialog runs a nested event loop, so this call returns only after tuning ends or the
    // camera closes.
    if (result == CameraCodes::TuningInProgress)
        runTuningDialog();
    return result;
}

int LumoVisionImpl::increaseContrast()
{
    checkCaller();
    return callStream(&DocCamStream::increaseContrast);
}
int LumoVisionImpl::decreaseContrast()
{
    checkCaller();
    return callStream(&DocCamStream::decreaseContrast);
}
int LumoVisionImpl::exposure()
{
    checkCaller();
    return cachedValue(m_exposure);
}
int LumoVisionImpl::isAutoExposure()
{
    checkCaller();
    return cachedValue(m_autoExposure ? 1 : 0);
}

int LumoVisionImpl::setAutoExposure(bool automatic)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    return stream ? stream->setAutoExposure(automatic) : kNoCamera;
}

int LumoVisionImpl::increaseExposure()
{
    checkCaller();
    return callStream(&DocCamStream::increaseExposure);
}
int LumoVisionImpl::decreaseExposure()
{
    checkCaller();
    return callStream(&DocCamStream::decreaseExposure);
}
int LumoVisionImpl::focusFar()
{
    checkCaller();
    return callStream(&DocCamStream::focusFar);
}
int LumoVisionImpl::focusNear()
{
    checkCaller();
    return callStream(&DocCamStream::focusNear);
}
int LumoVisionImpl::colorEffect()
{
    checkCaller();
    return cachedValue(m_colorEffect);
}

int LumoVisionImpl::setColorEffect(int effect)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    if (!stream)
        return kNoCamera;
    // An effect outside the three known ones is refused with kOutOfRange without touching the
    // stream.
    switch (effect) {
    case EFFECT_NORMAL:
        return stream->setColorEffect(CameraParameters::ColorEffectNone);
    case EFFECT_BLACK_WHITE:
        return stream->setColorEffect(CameraParameters::ColorEffectBlackWhite);
    case EFFECT_NEGATIVE:
        return stream->setColorEffect(CameraParameters::ColorEffectNegative);
    default:
        return kOutOfRange;
    }
}

int LumoVisionImpl::isAutoWhiteBalance()
{
    checkCaller();
    return cachedValue(m_autoWhiteBalance ? 1 : 0);
}

int LumoVisionImpl::setAutoWhiteBalance(bool automatic)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    return stream ? stream->setAutoWhiteBalance(automatic) : kNoCamera;
}

int LumoVisionImpl::increaseRed()
{
    checkCaller();
    return callStream(&DocCamStream::increaseRed);
}
int LumoVisionImpl::decreaseRed()
{
    checkCaller();
    return callStream(&DocCamStream::decreaseRed);
}
int LumoVisionImpl::increaseBlue()
{
    checkCaller();
    return callStream(&DocCamStream::increaseBlue);
}
int LumoVisionImpl::decreaseBlue()
{
    checkCaller();
    return callStream(&DocCamStream::decreaseBlue);
}
int LumoVisionImpl::isAutoImage()
{
    checkCaller();
    return cachedValue(m_autoImage ? 1 : 0);
}

int LumoVisionImpl::setAutoImage(bool automatic)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    return stream ? stream->setAutoImage(automatic) : kNoCamera;
}

int LumoVisionImpl::docCamMode()
{
    checkCaller();
    return cachedValue(m_mode);
}

int LumoVisionImpl::setDocCamMode(int mode)
{
    checkCaller();
    Locker locker(&serviceMutex);
    DocCamStream *stream = m_connection->stream();
    if (!stream)
        return kNoCamera;
    switch (mode) {
    case MODE_NORMAL:
        return stream->setMode(CameraParameters::ModeNormal);
    case MODE_ENHANCE:
        return stream->setMode(CameraParameters::ModeEnhance);
    // Wide angle is a separate camera setting rather than a mode value. The camera reports it
    // through wideAngleValueChanged, and updateMode lets it take precedence over the mode bits.
    case MODE_WIDE_ANGLE:
        return stream->setWideAngle(true);
    case MODE_MICROSCOPE:
        return stream->setMode(CameraParameters::ModeMicroscope);
    case MODE_INFINITE:
        return stream->setMode(CameraParameters::ModeInfinite);
    case MODE_MACRO:
        return stream->setMode(CameraParameters::ModeMacro);
    default:
        return kNoCamera;
    }
}

uint LumoVisionImpl::actionStatus()
{
    checkCaller();
    Locker locker(&serviceMutex);
    return m_actionStatus;
}

int LumoVisionImpl::grabCurrentFrame(QImage *image)
{
    checkCaller();
    Locker locker(&serviceMutex);
    LumoDocCam *camera = m_connection->camera();
    return camera ? camera->copyCurrentFrame(image, 0) : kNoCamera;
}

// Checks run in order: no camera, no still support, frozen picture, then an existing request. A
// second request while a still is pending returns 0 without asking again, so one still and one
// timeout serve both. The timer starts only after the camera has accepted the request.
int LumoVisionImpl::requestHQImage()
{
    checkCaller();
    Locker locker(&serviceMutex);
    LumoDocCam *camera = m_connection->camera();
    if (!camera)
        return kNoCamera;
    if (!camera->supportsHQImage())
        return kNotSupported;
    if (m_frozen)
        return kFrozen;
    if (m_hqPending)
        return 0;
    const int result = camera->requestHQImage();
    if (result < 0)
        return result;
    m_hqPending = true;
    m_hqTimer.start();
    return 0;
}

void LumoVisionImpl::reservedOperation()
{
    checkCaller();
    Locker locker(&serviceMutex);
}

int LumoVisionImpl::releaseDocCam()
{
    checkCaller();
    Locker locker(&serviceMutex);
    // Refused when the connection knows no camera at all.
    if (!m_connection->hasCameras())
        return kNoCamera;
    m_connection->release();
    return 0;
}

int LumoVisionImpl::reconnectDocCam()
{
    checkCaller();
    Locker locker(&serviceMutex);
    if (!m_connection->hasCameras())
        return kNoCamera;
    return m_connection->reconnect() ? 0 : kReconnectFailed;
}

void LumoVisionImpl::docCamArrived(LumoDocCam *camera)
{
    m_connection->docCamArrived(camera);
}

void LumoVisionImpl::docCamRemoved(LumoDocCam *camera)
{
    m_connection->docCamRemoved(camera);
}

void LumoVisionImpl::hqImageArrived(const QImage &image)
{
    Locker locker(&serviceMutex);
    // A picture is handed on even when nobody is waiting for it, including one arriving after a
    // timeout. A null image ends a pending request as a capture without a picture.
    if (!image.isNull() || m_hqPending) {
        m_hqPending = false;
        m_hqTimer.stop();
        emit hqImageCaptured(image);
        return;
    }
    // A still nobody asked for, without a picture: the camera's own capture button. Taken as a snapshot.
    QTimer::singleShot(1, this, &LumoVisionImpl::triggerCaptureVision);
}

// Ends a pending request only; a still that arrives later is still emitted by hqImageArrived.
void LumoVisionImpl::hqTimeOut()
{
    Locker locker(&serviceMutex);
    if (!m_hqPending)
        return;
    m_hqPending = false;
    emit hqImageCaptureAborted(kStillTimedOut);
}

void LumoVisionImpl::triggerCaptureVision()
{
    Locker locker(&serviceMutex);
    // Takes one reference to the capture service for a single snapshot and gives it back at once;
    // the path is not used.
    CaptureIntf *capture = CaptureImpl::getInstance();
    QString path;
    capture->captureVision(&path);
    capture->release();
}

// Connection is announced with the first frame, not at opening, which agrees with
// isDocCamConnected.
void LumoVisionImpl::firstFrameArrived(CameraWidget *)
{
    LumoDocCam *camera = m_connection->camera();
    if (camera)
        emit docCamConnected(camera->name());
}

void LumoVisionImpl::requestNextFrame(CameraWidget *)
{
    DocCamStream *stream = m_connection->stream();
    if (stream)
        stream->requestNextFrame();
}

void LumoVisionImpl::notificationReceived(const QString &name)
{
    if (name == kInUseNotification)
        m_connection->noteInUse();
    else if (name == kNoDocCamNotification)
        m_connection->noteNotConnected();
}

void LumoVisionImpl::cameraOpened(LumoDocCam *camera)
{
    // The grabber and listener are registered before the parameters are read, so reports from this
    // camera reach the callbacks.
    camera->addHQImageGrabber(m_hqGrabber);
    camera->addParametersListener(m_parametersListener);
    m_capabilitiesLimitedHandled = false;
    // Echoes still on their way from a camera closed before belong to no request of this one.
    m_askedRotation.reset();
    m_askedMirror.reset();
    m_askedFreeze.reset();
    // Read before the status is built, because statusSettings depends on the exposure,
    // white-balance and effect values read here.
    readParameters();
    buildActionStatus();
}

void LumoVisionImpl::cameraClosing(LumoDocCam *camera)
{
    // Unregistered in reverse order of cameraOpened; after this no still or value report from this
    // camera arrives.
    camera->removeParametersListener(m_parametersListener);
    camera->removeHQImageGrabber(m_hqGrabber);
    // The end of tuning can no longer arrive: the dialog goes with the camera.
    if (m_tuningDialog)
        m_tuningDialog->reject();
    // A still can no longer come, so the waiting capture is released with an abort.
    if (m_hqPending) {
        m_hqPending = false;
        m_hqTimer.stop();
        emit hqImageCaptureAborted(kStillCameraClosed);
    }
}

// Called only from cameraOpened, where a camera is open. All values are announced, even unchanged
// ones, since they belong to a new camera.
void LumoVisionImpl::readParameters()
{
    LumoDocCam *camera = m_connection->camera();
    camera->getBrightness(&m_brightness);
    camera->getContrast(&m_contrast);
    camera->getZoomRatio(&m_zoomRatio);
    camera->getRotation(&m_rotation);
    camera->getMirror(&m_mirror);
    camera->getFreeze(&m_frozen);
    camera->getAutoWhiteBalance(&m_autoWhiteBalance);
    camera->getAutoExposure(&m_autoExposure);
    camera->getExposure(&m_exposure);
    camera->getAutoImage(&m_autoImage);
    int code = CameraParameters::ColorEffectNone;
    camera->getColorEffect(&code);
    if (const int effect = effectFromCode(code); effect >= 0)
        m_colorEffect = effect;
    camera->getMode(&m_modeBits);
    camera->getWideAngle(&m_wideAngle);
    updateMode();

    emit brightnessChanged(int(m_brightness));
    emit contrastChanged(int(m_contrast));
    emit zoomRatioChanged(m_zoomRatio);
    emit rotationChanged(m_rotation);
    emit autoWhiteBalanceChanged(m_autoWhiteBalance);
    emit autoExposureChanged(m_autoExposure);
    emit exposureChanged(m_exposure);
    emit autoImageChanged(m_autoImage);
    emit colorEffectChanged(m_colorEffect);
    emit docCamModeChanged(m_mode);
    emit freezeStatusChanged(m_frozen);
}

LumoVisionStatus::Settings LumoVisionImpl::statusSettings() const
{
    LumoVisionStatus::Settings settings;
    settings.autoExposure = m_autoExposure;
    settings.autoWhiteBalance = m_autoWhiteBalance;
    settings.blackWhite = m_colorEffect == EFFECT_BLACK_WHITE;
    return settings;
}

void LumoVisionImpl::deriveWhiteBalanceBits()
{
    LumoDocCam *camera = m_connection->camera();
    const bool offered = camera && camera->canSetWhiteBalance() && camera->canAdjustColorGains();
    m_actionStatus = LumoVisionStatus::withWhiteBalance(m_actionStatus, camera != nullptr, offered, statusSettings());
}

void LumoVisionImpl::buildActionStatus()
{
    // Rebuilt from scratch from what the camera offers and the current settings, dropping any
    // earlier change such as capabilitiesLimited's.
    m_actionStatus = LumoVisionStatus::mask(LumoVisionStatus::offersOf(m_connection->camera()), statusSettings());
    emitActionStatus();
}

void LumoVisionImpl::emitActionStatus()
{
    // While frozen, listeners see FREEZE alone. m_actionStatus is kept, so unfreezing shows the
    // full set again.
    emit actionStatusChanged(m_frozen ? uint(FREEZE) : m_actionStatus);
}

void LumoVisionImpl::updateMode()
{
    // Wide angle wins. Otherwise the mode bits must match exactly one mode (e.g. ModeMacro gives
    // MODE_MACRO); anything else gives MODE_NORMAL. A signal is emitted only when the result
    // changes.
    int mode = MODE_NORMAL;
    if (m_wideAngle) {
        mode = MODE_WIDE_ANGLE;
    } else {
        switch (m_modeBits) {
        case CameraParameters::ModeEnhance:
            mode = MODE_ENHANCE;
            break;
        case CameraParameters::ModeMicroscope:
            mode = MODE_MICROSCOPE;
            break;
        case CameraParameters::ModeMacro:
            mode = MODE_MACRO;
            break;
        case CameraParameters::ModeInfinite:
            mode = MODE_INFINITE;
            break;
        default:
            break;
        }
    }
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit docCamModeChanged(m_mode);
}

void LumoVisionImpl::brightnessValueChanged(uint value)
{
    Locker locker(&serviceMutex);
    if (value == m_brightness)
        return;
    m_brightness = value;
    emit brightnessChanged(int(value));
}

void LumoVisionImpl::contrastValueChanged(uint value)
{
    Locker locker(&serviceMutex);
    if (value == m_contrast)
        return;
    m_contrast = value;
    // While tuning runs the value settles; the dialog's end announces the final one.
    if (!m_tuningDialog)
        emit contrastChanged(int(value));
}

void LumoVisionImpl::zoomRatioValueChanged(double ratio)
{
    Locker locker(&serviceMutex);
    // Compared fuzzily so that floating-point noise in repeated reports is not announced as a zoom
    // change.
    if (qFuzzyCompare(ratio, m_zoomRatio))
        return;
    m_zoomRatio = ratio;
    emit zoomRatioChanged(ratio);
    lumoVisionLog(LogSystem::LOG_DEBUG, "LumoVisionImpl::zoomRatioValueChanged - DocCam zoom to %f", ratio);
}

void LumoVisionImpl::rotationChanged(uint degrees)
{
    Locker locker(&serviceMutex);
    // Marked before the comparison, so an echo equal to the cached angle still settles the request
    // made by rotate().
    m_askedRotation.reported();
    if (degrees == m_rotation)
        return;
    m_rotation = degrees;
    emit LumoVisionIntf::rotationChanged(degrees);
    lumoVisionLog(LogSystem::LOG_DEBUG, "LumoVisionImpl::rotationChanged - DocCam rotate to %u degree", degrees);
}

void LumoVisionImpl::mirrorValueChanged(bool mirrored)
{
    Locker locker(&serviceMutex);
    m_askedMirror.reported();
    if (mirrored == m_mirror)
        return;
    m_mirror = mirrored;
    emit mirrorChanged(mirrored);
}

void LumoVisionImpl::freezeValueChanged(bool frozen)
{
    Locker locker(&serviceMutex);
    m_askedFreeze.reported();
    if (frozen == m_frozen)
        return;
    m_frozen = frozen;
    emitActionStatus();
    emit freezeStatusChanged(frozen);
}

void LumoVisionImpl::autoWhiteBalanceValueChanged(bool automatic)
{
    Locker locker(&serviceMutex);
    if (automatic == m_autoWhiteBalance)
        return;
    m_autoWhiteBalance = automatic;
    emit autoWhiteBalanceChanged(automatic);
    deriveWhiteBalanceBits();
    emitActionStatus();
}

void LumoVisionImpl::autoExposureValueChanged(bool automatic)
{
    Locker locker(&serviceMutex);
    if (automatic == m_autoExposure)
        return;
    m_autoExposure = automatic;
    emit autoExposureChanged(automatic);
    // The manual-exposure bit simply follows the automatic setting.
    if (automatic)
        m_actionStatus &= ~uint(MANUAL_EXPOSURE);
    else
        m_actionStatus |= MANUAL_EXPOSURE;
    emitActionStatus();
}

void LumoVisionImpl::exposureValueChanged(int value)
{
    Locker locker(&serviceMutex);
    if (value == m_exposure)
        return;
    m_exposure = value;
    emit exposureChanged(value);
}

void LumoVisionImpl::autoImageValueChanged(bool automatic)
{
    Locker locker(&serviceMutex);
    if (automatic == m_autoImage)
        return;
    m_autoImage = automatic;
    emit autoImageChanged(automatic);
}

void LumoVisionImpl::colorEffectValueChanged(int code)
{
    Locker locker(&serviceMutex);
    // Raising the result to EFFECT_NORMAL makes a code this service does not know count as the
    // normal effect.
    const int effect = qMax(effectFromCode(code), int(EFFECT_NORMAL));
    if (effect == m_colorEffect)
        return;
    m_colorEffect = effect;
    emit colorEffectChanged(effect);
    deriveWhiteBalanceBits();
    emitActionStatus();
}

void LumoVisionImpl::modeValueChanged(uint modeBits)
{
    Locker locker(&serviceMutex);
    m_modeBits = modeBits;
    updateMode();
}

void LumoVisionImpl::wideAngleValueChanged(bool wide)
{
    Locker locker(&serviceMutex);
    m_wideAngle = wide;
    updateMode();
}

void LumoVisionImpl::buttonEventReceived(uint button)
{
    // The camera's own rotate button.
    if (button == 1)
        rotate();
}

void LumoVisionImpl::capabilitiesLimited(LumoDocCam *camera)
{
    // Handled once per opened camera (cameraOpened clears the flag), and only for the camera
    // currently open.
    if (m_capabilitiesLimitedHandled || !m_connection->camera() || camera != m_connection->camera())
        return;
    m_capabilitiesLimitedHandled = true;
    m_actionStatus &= ~kModeBitsMask;
    emitActionStatus();
}

void LumoVisionImpl::parameterTuningProcessStarted(LumoDocCam *)
{
    Locker locker(&serviceMutex);
}

void LumoVisionImpl::parameterTuningProcessEnded(LumoDocCam *camera)
{
    Locker locker(&serviceMutex);
    // Only the open camera's end of tuning closes the dialog, and only while one is running.
    if (!m_tuningDialog || camera != m_connection->camera())
        return;
    m_tuningDialog->done(QDialog::Accepted);
    lumoVisionLog(LogSystem::LOG_WARNING, "LumoVisionImpl::parameterTuningProcessEnded");
}

void LumoVisionImpl::runTuningDialog()
{
    auto *dialog = new BusyDialog(BusyDialog::parentFor(m_cameraWidget), tr("Parameter tuning..."));
    // Set so that contrastValueChanged stays silent during tuning and so that cameraClosing and
    // parameterTuningProcessEnded can end the dialog.
    m_tuningDialog = dialog;

    // The parent may go while the dialog runs (the view with the camera, the active window on its own).
    const QPointer<QDialog> guard(dialog);
    dialog->exec();
    if (guard)
        guard->deleteLater();
    // Cleared before the final value is announced, so that later contrast reports are emitted
    // again.
    m_tuningDialog = nullptr;
    emit contrastChanged(int(m_contrast));
}
