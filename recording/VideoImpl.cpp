/*
 * Drives one player service and one video widget for a single video file at a time. attachVideo is
 * the entry point: it stops any playback, clears the widget, makes a fresh WinMediaService through
 * replaceMediaService, connects its signals to this object's slots and routes its decoded frames
 * to the widget's grab callback. The control methods (start, pause, resume, stop, moveTo) each
 * check the path, the media status and the play state in turn and answer with a VIDEO_ code. Every
 * status or state change is re-emitted as the actionStatus mask. A failure the player reports
 * after attachVideo has returned is handled later through a queued abortPlayback call, tagged with
 * the attach counter.
 */
#include "VideoImpl.h"

#include "FrameGrabCallback.h"
#include "MessageBoxes.h"
#include "VideoLog.h"
#include "VideoWidget.h"

#include <QApplication>

VideoImpl *VideoImpl::create(QWidget *videoParent)
{
    return new VideoImpl(videoParent);
}

// The service made here has no signals connected; they are connected only to the service
// replaceMediaService makes on each attach.
VideoImpl::VideoImpl(QWidget *videoParent)
    : m_media(std::make_unique<WinMediaService>())
    , m_widget(new VideoWidget(videoParent))
{
    videoLog(LogSystem::LOG_INFO, "VideoImpl::VideoImpl()");
    // Frames must stop reaching the widget's frame callback before it goes, whoever deletes it.
    connect(m_widget, &QObject::destroyed, this, [this] {
        if (m_media)
            m_media->setGrabberCallback(nullptr);
    });
}

VideoImpl::~VideoImpl()
{
    videoLog(LogSystem::LOG_INFO, "VideoImpl::~VideoImpl()");
    // Disconnecting first keeps the service's signals from reaching slots of an object being
    // destroyed; clearing the callback before the reset stops frames going to the widget while the
    // player shuts down.
    if (m_media) {
        m_media->disconnect(this);
        m_media->setGrabberCallback(nullptr);
    }
    m_media.reset();
    if (m_widget) {
        // Disconnecting first keeps the destroyed handler from running on this half-destroyed
        // object when the widget is deleted.
        m_widget->disconnect(this);
        delete m_widget;
    }
}

QWidget *VideoImpl::videoWidget()
{
    return m_widget;
}

void VideoImpl::showVideo()
{
    if (m_widget)
        m_widget->setVisible(true);
}

void VideoImpl::hideVideo()
{
    if (m_widget)
        m_widget->setVisible(false);
}

void VideoImpl::replaceMediaService()
{
    if (m_media)
        m_media->disconnect(this);
    m_media = std::make_unique<WinMediaService>();
    connect(m_media.get(), &WinMediaService::positionChanged, this, &VideoImpl::positionChanged);
    connect(m_media.get(), &WinMediaService::mediaStateChanged, this, &VideoImpl::stateChanged);
    connect(m_media.get(), &WinMediaService::mediaStatusChanged, this, &VideoImpl::mediaStatusChanged);
    // A length found only after the attach (an unfinished recording) changes what can be sought.
    connect(m_media.get(), &WinMediaService::durationChanged, this,
            [this] { Q_EMIT actionStatusChanged(actionStatus()); });
}

int VideoImpl::attachVideo(const QString &path)
{
    // Nothing loaded has nothing to stop.
    if (!m_path.isEmpty() && m_media && m_media->mediaStatus() != WinMediaService::STATUS_NO_MEDIA
        && m_media->mediaState() != WinMediaService::STATE_STOPPED)
        stop();
    // Without this the last picture of the previous file would stay on screen until the new file
    // delivers a frame.
    if (m_widget)
        m_widget->clearFrame();
    m_attached = false;
    m_warned = false;
    // Each attach gets a new number, so a queued abortPlayback raised for an earlier file sees a
    // different value and does nothing.
    ++m_attaches;

    videoLog(LogSystem::LOG_INFO, "VideoImpl::attachVideo() - path : %s", qUtf8Printable(path));
    m_path = path;
    // The old service is disconnected before it is replaced, so a late signal from it cannot
    // change this object's state.
    replaceMediaService();

    if (!m_media->setMedia(path)) {
        const QString message = tr("The video file is invaild");
        // m_attached is still false here, so the status emitted is 0 and every action shows as
        // unavailable.
        if (path.isEmpty()) {
            Q_EMIT actionStatusChanged(actionStatus());
            return VIDEO_NOT_FOUND;
        }
        // The look at the file found none; a file it could not play has the media failed instead.
        if (m_media->mediaStatus() != WinMediaService::STATUS_INVALID
            && WinMediaService::mediaTypeOf(path) != WinMediaService::TYPE_NONE) {
            videoLog(LogSystem::LOG_ERROR, "VideoImpl::attachVideo() - file does not exist!!");
            return VIDEO_NOT_FOUND;
        }
        videoLog(LogSystem::LOG_CRITICAL, "VideoImpl::attachVideo() - %s", qUtf8Printable(message));
    }

    // Reached also when setMedia failed on a file it could not play; the widget is wired anyway
    // and the unplayable status below turns the result into VIDEO_REFUSED.
    if (m_widget) {
        m_media->setGrabberCallback(m_widget->grabCallback());
        m_widget->setVideoSize(m_media->videoWidth(), m_media->videoHeight());
    }
    m_attached = true;

    // A file answered at once has its status now; one answered later, and a failure the player finds later,
    // are taken when they come.
    const WinMediaService::MEDIA_STATUS status = m_media->mediaStatus();
    const bool unplayable = status == WinMediaService::STATUS_INVALID || status == WinMediaService::STATUS_NO_MEDIA;
    if (unplayable)
        warnInvalid();

    Q_EMIT actionStatusChanged(actionStatus());
    return unplayable ? VIDEO_REFUSED : VIDEO_OK;
}

void VideoImpl::warnInvalid()
{
    // m_warned is reset on each attach, so the user sees at most one warning per file, whichever
    // of attachVideo or abortPlayback comes first.
    if (m_warned)
        return;
    m_warned = true;
    const QString text = tr("This video file is invaild");
    MessageBoxes::warning(QApplication::activeWindow(), tr("Can't Play Video!"), text);
    videoLog(LogSystem::LOG_CRITICAL, "VideoImpl::attachVideo() - %s", qUtf8Printable(text));
}

void VideoImpl::abortPlayback(quint64 attach)
{
    // Another file attached meanwhile is not this one.
    if (m_warned || attach != m_attaches)
        return;
    warnInvalid();
    Q_EMIT aborted();
}

QString VideoImpl::videoPath()
{
    return m_path;
}

QSize VideoImpl::videoSize(const QSize &area)
{
    const QSize stored = m_widget ? m_widget->videoSize() : QSize();
    // Before the player knows the picture size the whole area is used; otherwise the size is
    // fitted inside it, for example 1920x1080 in 800x800 gives 800x450.
    if (stored.width() < 1 || stored.height() < 1)
        return area;
    return stored.scaled(area, Qt::KeepAspectRatio);
}

void VideoImpl::resizeVideo(const QSize &size)
{
    if (m_widget)
        m_widget->resize(size);
}

int VideoImpl::getTotalVideoLengthInSeconds()
{
    if (m_path.isEmpty() || !m_media)
        return VIDEO_NO_PATH;
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA)
        return VIDEO_REFUSED;
    // The duration is in milliseconds and truncated to whole seconds, so 61500 gives 61.
    return int(m_media->duration() / 1000.0);
}

int VideoImpl::setProgressReportPeriod(int ms)
{
    // Only logs the period; progress reports follow the player's positionChanged signal instead.
    videoLog(LogSystem::LOG_WARNING, "VideoImpl::setProgressReportPeriod() - Report period : %d", ms);
    return VIDEO_OK;
}

int VideoImpl::start()
{
    if (m_path.isEmpty()) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::start() - file does not exist!!");
        return VIDEO_NO_PATH;
    }
    // After releaseVideo the service is gone but the path remains, so starting attaches the same
    // file again; pause, resume, stop and moveTo answer VIDEO_NO_PATH in that case.
    if (!m_media)
        attachVideo(m_path);
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::start() - Video not available");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaState() != WinMediaService::STATE_STOPPED) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::start() - Video not in stopped state");
        return VIDEO_WRONG_STATE;
    }
    videoLog(LogSystem::LOG_INFO, "VideoImpl::start() - Video Starting...");
    return m_media->play() ? VIDEO_OK : VIDEO_REFUSED;
}

int VideoImpl::pause()
{
    if (m_path.isEmpty() || !m_media) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::pause() - file does not exist!!");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::pause() - Video not available");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaState() != WinMediaService::STATE_PLAYING) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::pause() - Video not in playing state");
        return VIDEO_WRONG_STATE;
    }
    videoLog(LogSystem::LOG_INFO, "VideoImpl::pause() - Video Pausing...");
    return m_media->pause() ? VIDEO_OK : VIDEO_REFUSED;
}

int VideoImpl::resume()
{
    if (m_path.isEmpty() || !m_media) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::resume() - file does not exist!!");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::resume() - Video not available");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaState() != WinMediaService::STATE_PAUSED) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::resume() - Video not in paused state");
        return VIDEO_WRONG_STATE;
    }
    videoLog(LogSystem::LOG_INFO, "VideoImpl::resume() - Video Resuming...");
    return m_media->play() ? VIDEO_OK : VIDEO_REFUSED;
}

int VideoImpl::stop()
{
    if (m_path.isEmpty() || !m_media) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::stop() - file does not exist!!");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::stop() - Video not available");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaState() == WinMediaService::STATE_STOPPED) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::stop() - Video not in playing or paused state");
        return VIDEO_WRONG_STATE;
    }
    videoLog(LogSystem::LOG_INFO, "VideoImpl::stop() - Video Stopping...");
    m_media->stop();
    return VIDEO_OK;
}

int VideoImpl::moveTo(int seconds)
{
    if (m_path.isEmpty() || !m_media) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::moveTo() - file does not exist!!");
        return VIDEO_NO_PATH;
    }
    if (m_media->mediaStatus() == WinMediaService::STATUS_NO_MEDIA) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::moveTo() - Video is not available");
        return VIDEO_REFUSED;
    }
    if (!m_media->isSeekable()) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::moveTo() - Video is not seekable");
        return VIDEO_NOT_SEEKABLE;
    }
    // Compared as an unsigned number, so a negative target is out of range too.
    const quint32 targetMs = quint32(qint64(seconds) * 1000);
    const qint64 duration = m_media->duration();
    // For example seconds = -1 gives -1000, which becomes 4294966296 as an unsigned value and
    // fails against any duration; seconds = 90 against a 60000 ms file is also out of range. A
    // negative duration means the length is not known yet.
    if (duration < 0 || targetMs > quint64(duration)) {
        videoLog(LogSystem::LOG_ERROR, "VideoImpl::moveTo() - Position is out of limit : %d", seconds);
        return VIDEO_OUT_OF_RANGE;
    }
    videoLog(LogSystem::LOG_INFO, "VideoImpl::moveTo() - Move position to %d", seconds);
    m_media->setPosition(targetMs);
    return VIDEO_OK;
}

int VideoImpl::getVolume()
{
    // Maps the player's range -10000..0 onto 0..100, the inverse of setVolume: -2500 reads as 75.
    return m_media ? int((m_media->getVolume() + 10000) / 100) : 0;
}

int VideoImpl::setVolume(uint percent)
{
    if (percent > 100) {
        videoLog(LogSystem::LOG_CRITICAL, "VideoImpl::setVolume() - Volume is greater than 100");
        return VIDEO_VOLUME_TOO_HIGH;
    }
    if (m_media)
        m_media->setVolume(long(percent) * 100 - 10000);
    return VIDEO_OK;
}

uint VideoImpl::actionStatus()
{
    // Whether the file is still there is the player's to find: a look at it here could hold the window.
    if (!m_attached || !m_media)
        return 0;
    const WinMediaService::MEDIA_STATUS status = m_media->mediaStatus();
    if (status == WinMediaService::STATUS_NO_MEDIA || status == WinMediaService::STATUS_INVALID)
        return 0;
    // Each state adds its own bits; a paused, seekable file gives ACTION_PLAYABLE | ACTION_PAUSED
    // | ACTION_NOT_STOPPED | ACTION_SEEKABLE, and seeking is never offered while stopped.
    uint mask = ACTION_PLAYABLE;
    switch (m_media->mediaState()) {
    case WinMediaService::STATE_STOPPED:
        mask |= ACTION_STOPPED;
        break;
    case WinMediaService::STATE_PLAYING:
        mask |= ACTION_PLAYING | ACTION_NOT_STOPPED;
        break;
    case WinMediaService::STATE_PAUSED:
        mask |= ACTION_PAUSED | ACTION_NOT_STOPPED;
        break;
    }
    if (m_media->isSeekable() && m_media->mediaState() != WinMediaService::STATE_STOPPED)
        mask |= ACTION_SEEKABLE;
    return mask;
}

void VideoImpl::dropFpsForLoadBalance(int fps)
{
    videoLog(LogSystem::LOG_WARNING, "VideoWidget::dropFpsForLoadBalance() - fps : %d", fps);
    // The widget uses the rate as a hint; playback itself is not changed here.
    if (m_widget)
        m_widget->setFpsHint(fps);
}

WinMediaService *VideoImpl::mediaService() const
{
    return m_media.get();
}

void VideoImpl::positionChanged(qint64 ms)
{
    // Truncates to whole seconds, so 2999 ms reports 2.
    Q_EMIT progressUpdated(uint(ms / 1000.0));
}

void VideoImpl::stateChanged(WinMediaService::MEDIA_STATE state)
{
    videoLog(LogSystem::LOG_INFO, "VideoImpl::stateChanged() - State : %d", int(state));
    Q_EMIT actionStatusChanged(actionStatus());
}

void VideoImpl::mediaStatusChanged(WinMediaService::MEDIA_STATUS status)
{
    videoLog(LogSystem::LOG_INFO, "VideoImpl::mediaStatusChanged() - status : %d", int(status));
    switch (status) {
    // This case and buffering return early and emit no action status.
    case WinMediaService::STATUS_END_OF_MEDIA:
        videoLog(LogSystem::LOG_INFO, "VideoImpl::mediaStatusChanged() - Video Ended");
        if (m_widget)
            m_widget->clearFrame();
        Q_EMIT ended();
        return;
    case WinMediaService::STATUS_BUFFERING:
        return;
    case WinMediaService::STATUS_INVALID:
        // The player found the file unplayable after the attach had already returned. Warn from the event
        // loop, not from inside the player's signal.
        if (m_attached && !m_warned)
            QMetaObject::invokeMethod(
                this, [this, attach = m_attaches] { abortPlayback(attach); }, Qt::QueuedConnection);
        break;
    case WinMediaService::STATUS_LOADED:
        // A file slow to answer has its picture's size only now.
        if (m_widget && m_media)
            m_widget->setVideoSize(m_media->videoWidth(), m_media->videoHeight());
        break;
    default:
        break;
    }
    Q_EMIT actionStatusChanged(actionStatus());
}

void VideoImpl::playbackRateChanged(qreal rate)
{
    videoLog(LogSystem::LOG_INFO, "VideoImpl::playbackRateChanged() - rate : %d", int(rate));
    Q_EMIT actionStatusChanged(actionStatus());
}

void VideoImpl::releaseVideo()
{
    if (!m_media)
        return;
    // Stops and destroys the player but keeps the path and the widget; start can bring the file
    // back.
    m_media->stop();
    m_media->disconnect(this);
    m_media.reset();
}
