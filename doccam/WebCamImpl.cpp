/*
 * Keeps one shared webcam service that tracks the cameras the device manager reports and streams
 * the chosen camera into a main preview widget and, on demand, a second auxiliary preview. Arrival
 * and removal events fill a list of retained cameras. Showing, hiding and opening then start or
 * close one stream per view, and a busy device is retried by a single-shot timer for that view.
 * When both views show the same camera and the main view is shown, only the main view holds a
 * stream and mirrors its frames into the auxiliary view. Every entry point and callback takes one
 * recursive mutex, so methods that lock can call each other.
 */
#include "WebCamImpl.h"

#include "CameraCodes.h"
#include "CameraImage.h"
#include "CameraWidget.h"
#include "DocCamIdsSetting.h"
#include "DocCamManager.h"
#include "DocCamStream.h"
#include "LumoDocCam.h"
#include "SettingImpl.h"
#include "WebCamLog.h"

#include <QMutexLocker>
#include <QRecursiveMutex>

namespace {

// Recursive because locked methods call other locking ones, such as showWebCam into openWebCam or
// webCamArrived into getWebCamList.
QRecursiveMutex serviceMutex;

// A camera held by another program is usually given back within seconds; asking every 2 s finds it soon
// without keeping the device busy with open attempts.
constexpr int kDefaultRetryMs = 2000;
// Read only by the constructor, so setRetryInterval affects the timers of services built after the
// call, not those of a service that already exists.
int retryMs = kDefaultRetryMs;

// The last chosen camera is stored as vendor ID and product ID, both masked to 16 bits, plus its
// location. openWebCam writes these keys and findLastWebCam matches against them.
const QString kVendorKey = QStringLiteral("webCam/LastWebCamVID");
const QString kProductKey = QStringLiteral("webCam/LastWebCamPID");
const QString kLocationKey = QStringLiteral("webCam/LastWebCamLocationID");

} // namespace

WebCamImpl *WebCamImpl::getInstance(QWidget *parent)
{
    // parent is handed to the main view's constructor, not to the service itself.
    return acquire(serviceMutex, [parent] { return new WebCamImpl(parent); });
}

void WebCamImpl::setRetryInterval(int milliseconds)
{
    QMutexLocker lock(&serviceMutex);
    retryMs = milliseconds;
}

void WebCamImpl::release()
{
    // The object deletes itself only when releaseReference, taken under the same mutex as acquire,
    // returns true.
    if (releaseReference(serviceMutex))
        delete this;
}

WebCamImpl::WebCamImpl(QWidget *parent)
    : m_settings(SettingImpl::getInstance())
    , m_mainView(new CameraWidget(this, parent))
{
    m_mainView->setInitializing(false);
    m_mainView->setStatusText(tr("Camera not connected"));
    // The view is its stream's frame sink: when its parent deletes it, the stream must go with it. The view
    // is half destroyed by then and is dropped before anything else could call into it.
    connect(m_mainView, &QObject::destroyed, this, [this] {
        QMutexLocker lock(&serviceMutex);
        m_mainView = nullptr;
        m_mainViewShown = false;
        // With the view gone, closing the main stream stops frames going to a dead sink. An
        // auxiliary view that it mirrored is given its own stream here.
        stopFeedingThePreview();
    });
    m_manager = DocCamManager::getDocCamManager(DocCamIdsSetting::managerOptions());
    m_manager->retain();
    m_manager->addEventListener(this);
    m_mainRetryTimer.setSingleShot(true);
    // Both timers are single-shot: startStream arms one after a busy start, and each retry either
    // succeeds or, through startStream, arms it again.
    m_mainRetryTimer.setInterval(retryMs);
    connect(&m_mainRetryTimer, &QTimer::timeout, this, &WebCamImpl::retryWebCamSelection);
    m_auxRetryTimer.setSingleShot(true);
    m_auxRetryTimer.setInterval(retryMs);
    connect(&m_auxRetryTimer, &QTimer::timeout, this, &WebCamImpl::retryAuxCamSelection);
}

WebCamImpl::~WebCamImpl()
{
    // Unsubscribing first keeps arrival and removal callbacks from touching the lists while they
    // are torn down.
    m_manager->removeEventListener(this);
    if (m_mainStream) {
        m_mainStream->release();
        m_mainStream = nullptr;
    }
    closeAuxWebCam();
    for (LumoDocCam *camera : std::as_const(m_webCams))
        camera->release();
    m_webCams.clear();
    // Deleting the view fires its destroyed handler, which finds the main stream already closed
    // and no auxiliary view left to reopen.
    delete m_mainView.data();
    m_manager->release();
    m_settings->release();
}

QWidget *WebCamImpl::webCamWidget()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return m_mainView;
}

void WebCamImpl::showWebCam()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_mainView)
        return;
    m_mainView->show();
    if (m_mainViewShown)
        return;
    m_mainViewShown = true;
    // Only the first show after a hide opens a camera: the last one used, another camera of the
    // same model, or index 0.
    openWebCam(findLastWebCam());
}

void WebCamImpl::hideWebCam()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_mainView)
        return;
    m_mainView->hide();
    m_mainViewShown = false;
    m_mainView->oneFrameFetched(nullptr, CameraImage());
    stopFeedingThePreview();
}

void WebCamImpl::stopFeedingThePreview()
{
    // An auxiliary preview fed by the main view would freeze with it: it gets a stream of its own.
    const bool auxMirrored = m_auxView && m_auxCam && m_auxCam == m_mainCam && !m_auxStream;
    // The mirror test above must run before this call, because closeWebCamStream clears m_mainCam.
    // Reopening then starts a separate stream, since openAuxWebCam mirrors only a camera equal to
    // m_mainCam in a shown main view.
    closeWebCamStream();
    if (auxMirrored)
        openAuxWebCam(int(m_webCams.indexOf(m_auxCam)));
}

QSize WebCamImpl::sizeFor(LumoDocCam *camera, const QSize &area)
{
    if (!camera)
        return area;
    const DocCamFormat format = camera->format();
    if (format.width <= 0 || format.height <= 0)
        return area;
    // Fits the camera's frame inside the area at its aspect ratio: 1920x1080 into 800x600 gives
    // 800x450. No camera, or a format without a size, returns the area unchanged.
    return QSize(format.width, format.height).scaled(area, Qt::KeepAspectRatio);
}

QSize WebCamImpl::webCamWidgetSizeFor(const QSize &area)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return sizeFor(m_mainCam, area);
}

QSize WebCamImpl::auxWebCamWidgetSizeFor(const QSize &area)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return sizeFor(m_auxCam, area);
}

void WebCamImpl::resizeWebCamWidget(const QSize &size)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (m_mainView)
        m_mainView->resize(size);
}

void WebCamImpl::resizeAuxWebCamWidget(const QSize &size)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (m_auxView)
        m_auxView->resize(size);
}

int WebCamImpl::webCamCount()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return int(m_webCams.size());
}

QList<QString> WebCamImpl::getWebCamList()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    QList<QString> names;
    QMap<QString, int> numbers;
    for (LumoDocCam *camera : std::as_const(m_webCams)) {
        const QString name = camera->name();
        // Names that occur more than once are numbered in list order, so two cameras called Cam
        // become "Cam #1" and "Cam #2". Positions in the result match indices into m_webCams.
        if (m_nameCounts.value(name) <= 1)
            names.append(name);
        else
            names.append(QStringLiteral("%1 #%2").arg(name).arg(++numbers[name]));
    }
    return names;
}

int WebCamImpl::currentWebCamIndex()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return m_mainCam ? int(m_webCams.indexOf(m_mainCam)) : -1;
}

int WebCamImpl::currentAuxWebCamIndex()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    return m_auxCam ? int(m_webCams.indexOf(m_auxCam)) : -1;
}

int WebCamImpl::findLastWebCam()
{
    // With nothing stored, both IDs default to 0.
    const uint vendor = m_settings->value(kVendorKey, 0).toUInt();
    const uint product = m_settings->value(kProductKey, 0).toUInt();
    const QString location = m_settings->value(kLocationKey, QString()).toString();
    int firstMatch = -1;
    for (int i = 0; i < m_webCams.size(); ++i) {
        LumoDocCam *camera = m_webCams[i];
        if ((camera->vendorId() & 0xFFFF) != vendor || (camera->productId() & 0xFFFF) != product)
            continue;
        // The same model at the same location wins at once. Otherwise the first camera of the same
        // model is kept as a fallback.
        if (camera->locationId() == location)
            return i;
        if (firstMatch < 0)
            firstMatch = i;
    }
    // With no match this falls back to index 0, which openWebCam rejects with -1001 when the list
    // is empty.
    return firstMatch < 0 ? 0 : firstMatch;
}

void WebCamImpl::startStream(LumoDocCam *camera, CameraWidget *view, DocCamStream **stream, QTimer *retryTimer)
{
    // The stream comes back through the out-pointer. A negative result and a null stream both
    // count as failure and leave *stream null.
    const int opened = camera->openStream(0, camera->format(), view, stream, nullptr);
    if (opened < 0 || !*stream) {
        webCamLog(LogSystem::LOG_ERROR, "WebCamImpl::startStream - open of %s failed: %d",
                  qUtf8Printable(camera->name()), opened);
        *stream = nullptr;
        return;
    }
    const int started = (*stream)->start();
    if (started < 0) {
        webCamLog(LogSystem::LOG_ERROR, "WebCamImpl::startStream - start of %s failed: %#x",
                  qUtf8Printable(camera->name()), uint(started));
        // Only a busy device arms the retry timer. Any other start failure leaves the view without
        // a stream until the next open.
        if (started == CameraCodes::DeviceBusy) {
            view->setStatusText(tr("Camera in use"));
            retryTimer->start();
        }
        (*stream)->release();
        *stream = nullptr;
        return;
    }
    (*stream)->activate();
    // Reached only after open, start and activate have succeeded. Every open call clears this mark
    // before trying again.
    view->setInitializing(true);
}

int WebCamImpl::openWebCam(int index)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_mainView)
        return -1;
    m_mainView->setInitializing(false);
    m_mainRetryTimer.stop();
    if (m_webCams.isEmpty())
        m_mainView->setStatusText(tr("Camera not connected"));
    if (index < 0 || index >= m_webCams.size())
        return -1001;

    LumoDocCam *camera = m_webCams[index];
    // The choice is stored before the early return below, so reselecting the current camera, or
    // choosing one while the view is hidden, still updates the stored camera.
    m_settings->setValue(kVendorKey, int(camera->vendorId() & 0xFFFF));
    m_settings->setValue(kProductKey, int(camera->productId() & 0xFFFF));
    m_settings->setValue(kLocationKey, camera->locationId());
    if (camera == m_mainCam && m_mainStream)
        return 0;

    // An auxiliary view that the main view fed with another camera must not go on showing the new one.
    LumoDocCam *mirroredElsewhere =
        (m_auxView && m_auxCam && m_auxCam == m_mainCam && !m_auxStream && m_auxCam != camera) ? m_auxCam : nullptr;
    // mirroredElsewhere is computed before this close, which clears m_mainCam. It marks an
    // auxiliary view that was showing the old main camera through the main view.
    closeWebCamStream();
    m_mainCam = camera;
    bool reopenAux = false;
    // If the auxiliary view already has the new camera, its stream is dropped. Once the main
    // stream starts, the auxiliary view is reopened and mirrors the main view instead of opening
    // the device twice.
    if (camera == m_auxCam) {
        closeAuxWebCamStream();
        reopenAux = true;
    }
    if (mirroredElsewhere) {
        m_mainView->setMirrorWidget(nullptr);
        // m_mainCam now holds the new camera, so this call opens a separate stream for the old
        // one.
        openAuxWebCam(int(m_webCams.indexOf(mirroredElsewhere)));
    }
    // While the view is hidden only m_mainCam is set; showWebCam opens a stream later.
    if (!m_mainViewShown)
        return 0;

    startStream(camera, m_mainView, &m_mainStream, &m_mainRetryTimer);
    if (reopenAux)
        openAuxWebCam(index);
    return 0;
}

QWidget *WebCamImpl::auxWebCamWidget(QWidget *parent)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    if (!m_auxView) {
        m_auxView = new CameraWidget(this, parent);
        // Its parent (a dialog) may delete it before closeAuxWebCam: its own stream then goes with it.
        connect(m_auxView, &QObject::destroyed, this, [this] {
            // Runs while the widget is being destroyed: it releases the auxiliary stream and
            // clears m_auxCam under the service lock.
            QMutexLocker destroyedLock(&serviceMutex);
            closeAuxWebCamStream();
        });
        openAuxWebCam(findLastWebCam());
        m_auxView->show();
    }
    return m_auxView;
}

void WebCamImpl::closeAuxWebCam()
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    m_auxRetryTimer.stop();
    if (m_mainView)
        m_mainView->setMirrorWidget(nullptr);
    if (m_auxStream) {
        m_auxStream->release();
        m_auxStream = nullptr;
    }
    if (m_auxView) {
        // Disconnecting first keeps the destroyed handler from running during the deferred delete.
        // Unparenting keeps the dialog from deleting the widget itself.
        m_auxView->disconnect(this);
        m_auxView->setParent(nullptr);
        m_auxView->deleteLater();
    }
    m_auxCam = nullptr;
    m_auxView = nullptr;
}

int WebCamImpl::openAuxWebCam(int index)
{
    checkCaller();
    QMutexLocker lock(&serviceMutex);
    m_auxRetryTimer.stop();
    if (!m_auxView)
        return -1;
    m_auxView->setInitializing(false);
    if (m_webCams.isEmpty())
        m_auxView->setStatusText(tr("Camera not connected"));
    if (index < 0 || index >= m_webCams.size())
        return -1001;

    LumoDocCam *camera = m_webCams[index];
    if (camera == m_auxCam && m_auxStream)
        return 0;
    closeAuxWebCamStream();
    m_auxCam = camera;
    // A camera already streaming into a shown main view is not opened twice. The main view copies
    // its frames to the auxiliary view, which holds no stream.
    if (camera == m_mainCam && m_mainViewShown) {
        m_mainView->setMirrorWidget(m_auxView);
        return 0;
    }
    if (m_mainView)
        m_mainView->setMirrorWidget(nullptr);
    startStream(camera, m_auxView, &m_auxStream, &m_auxRetryTimer);
    return 0;
}

void WebCamImpl::closeWebCamStream()
{
    if (m_mainStream) {
        m_mainStream->release();
        m_mainStream = nullptr;
    }
    // The camera is cleared along with the stream, so callers that need it again, such as the
    // retry handlers, must take its index first.
    m_mainCam = nullptr;
    m_mainRetryTimer.stop();
}

void WebCamImpl::closeAuxWebCamStream()
{
    if (m_auxStream) {
        m_auxStream->release();
        m_auxStream = nullptr;
    }
    m_auxCam = nullptr;
    m_auxRetryTimer.stop();
}

void WebCamImpl::retryWebCamSelection()
{
    QMutexLocker lock(&serviceMutex);
    // A camera removed while the timer ran has no index left, so the retry is dropped.
    const int index = m_mainCam ? int(m_webCams.indexOf(m_mainCam)) : -1;
    if (index < 0)
        return;
    closeWebCamStream();
    if (m_mainViewShown)
        openWebCam(index);
}

void WebCamImpl::retryAuxCamSelection()
{
    QMutexLocker lock(&serviceMutex);
    const int index = m_auxCam ? int(m_webCams.indexOf(m_auxCam)) : -1;
    if (index < 0)
        return;
    closeAuxWebCamStream();
    openAuxWebCam(index);
}

void WebCamImpl::requestNextFrame(CameraWidget *widget)
{
    QMutexLocker lock(&serviceMutex);
    // Requests are routed by widget. A mirrored auxiliary view has no stream, so its requests do
    // nothing.
    if (m_mainStream && widget == m_mainView)
        m_mainStream->requestNextFrame();
    if (m_auxStream && widget == m_auxView)
        m_auxStream->requestNextFrame();
}

void WebCamImpl::docCamArrived(LumoDocCam *)
{
}

void WebCamImpl::docCamRemoved(LumoDocCam *)
{
}

void WebCamImpl::webCamArrived(LumoDocCam *camera)
{
    QMutexLocker lock(&serviceMutex);
    // A repeated arrival is ignored, so each listed camera holds exactly one retain, released in
    // webCamRemoved or in the destructor.
    if (m_webCams.contains(camera))
        return;
    camera->retain();
    m_webCams.append(camera);
    ++m_nameCounts[camera->name()];
    // Only the first camera opens itself, in each view that is waiting; later arrivals only update
    // the list.
    if (m_webCams.size() == 1) {
        if (m_mainViewShown)
            openWebCam(0);
        if (m_auxView)
            openAuxWebCam(0);
    }
    Q_EMIT webCamListChanged(getWebCamList());
}

void WebCamImpl::webCamRemoved(LumoDocCam *camera)
{
    QMutexLocker lock(&serviceMutex);
    // A camera this service never counted is neither uncounted nor released.
    if (!m_webCams.removeOne(camera))
        return;
    // The name is read before the release at the end. That release also keeps the pointer valid
    // for the comparisons and signals below.
    const QString name = camera->name();
    if (--m_nameCounts[name] <= 0)
        m_nameCounts.remove(name);

    if (m_webCams.isEmpty()) {
        if (m_mainView)
            m_mainView->setStatusText(tr("Camera not connected"));
        if (m_auxView)
            m_auxView->setStatusText(tr("Camera not connected"));
    }
    // The main view is handled before the auxiliary one, so an auxiliary replacement that picks
    // the same camera can mirror the reopened main view. The replacement comes from
    // findLastWebCam, and openWebCam then stores it as the last camera.
    if (camera == m_mainCam) {
        closeWebCamStream();
        Q_EMIT currentWebCamDisconnected();
        if (!m_webCams.isEmpty() && m_mainViewShown)
            openWebCam(findLastWebCam());
    }
    if (camera == m_auxCam) {
        closeAuxWebCamStream();
        Q_EMIT currentAuxWebCamDisconnected();
        if (!m_webCams.isEmpty())
            openAuxWebCam(findLastWebCam());
    }
    Q_EMIT webCamListChanged(getWebCamList());
    camera->release();
}
