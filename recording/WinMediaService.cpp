#include "WinMediaService.h"

#include "FrameGrabCallback.h"
#include "VideoLog.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cmath>

namespace {
// How often the position is reported while playing: the control bar's jog slider follows it.
constexpr int kEventPollMs = 100;
// A damaged file may leave the player neither ending nor failing; a healthy file shows its first frame well
// within a second, and 5 s is long enough for a slow disk or a busy machine not to be taken for a stall.
constexpr int kStallTimeoutMs = 5000;
constexpr long kSilentVolume = -10000;
constexpr long kFullVolume = 0;

int lookWaitMs = WinMediaService::kLookWaitMs;
int stallTimeoutMs = kStallTimeoutMs;
} // namespace

WinMediaService::WinMediaService(QObject *parent)
    : QObject(parent)
    , m_stallTimeoutMs(stallTimeoutMs)
{
    connect(&m_eventTimer, &QTimer::timeout, this, &WinMediaService::checkEvent);
}

WinMediaService::~WinMediaService()
{
    releaseMedia();
}

int WinMediaService::mediaTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
        return TYPE_AVI;
    if (name.endsWith(QLatin1String(".wmv"), Qt::CaseInsensitive))
        return TYPE_WMV;
    return TYPE_NONE;
}

WinMediaService::MEDIA_STATUS WinMediaService::statusFromPlayer(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia:
        return STATUS_NO_MEDIA;
    case QMediaPlayer::LoadingMedia:
        return STATUS_LOADING;
    case QMediaPlayer::LoadedMedia:
        return STATUS_LOADED;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        return STATUS_BUFFERING;
    case QMediaPlayer::EndOfMedia:
        return STATUS_END_OF_MEDIA;
    case QMediaPlayer::InvalidMedia:
        return STATUS_INVALID;
    }
    return STATUS_INVALID;
}

WinMediaService::MEDIA_STATE WinMediaService::stateFromPlayer(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return STATE_PLAYING;
    case QMediaPlayer::PausedState:
        return STATE_PAUSED;
    case QMediaPlayer::StoppedState:
        return STATE_STOPPED;
    }
    return STATE_STOPPED;
}

float WinMediaService::gainFromVolume(long volume)
{
    if (volume <= kSilentVolume)
        return 0.0f;
    return float(std::pow(10.0, double(qMin(volume, kFullVolume)) / 2000.0));
}

bool WinMediaService::setMedia(const QString &path)
{
    // The name alone: the file itself is looked at on the player's thread.
    const int type = mediaTypeOf(path.section(QLatin1Char('/'), -1));
    if (path.isEmpty() || type == TYPE_NONE)
        return false;
    // The sound devices' list is made on this thread, so that it belongs to it; it takes milliseconds.
    const QAudioDevice audio = QMediaDevices::defaultAudioOutput();
    auto relay = std::make_shared<PlayerHost::FrameRelay>();
    auto opening = std::make_shared<PlayerHost::Opening>();
    PlayerHost *host = PlayerHost::open(path, audio, relay, opening);
    const bool answered = opening->answered.tryAcquire(1, lookWaitMs);
    if (answered && !opening->isFile) {
        QMetaObject::invokeMethod(host, &PlayerHost::finish, Qt::QueuedConnection);
        return false;
    }

    releaseMedia();
    m_type = type;
    m_path = path;
    Q_EMIT mediaChanged(path);
    m_status = STATUS_LOADING;
    Q_EMIT mediaStatusChanged(m_status);
    adopt(host, std::move(relay), std::move(opening));
    if (!answered) {
        videoLog(LogSystem::LOG_WARNING, "WinMediaService::setMedia - %s is slow to answer; loaded when it does",
                 qUtf8Printable(path));
        return true;
    }
    takeOpening();
    return m_status != STATUS_INVALID;
}

void WinMediaService::adopt(PlayerHost *host, std::shared_ptr<PlayerHost::FrameRelay> relay,
                            std::shared_ptr<PlayerHost::Opening> opening)
{
    m_host = host;
    m_relay = std::move(relay);
    m_opening = std::move(opening);
    m_opened = false;
    // Each report names its host: one still queued from a host let go of says nothing of the present one.
    const auto fromHost = [this, host](auto method) {
        return [this, host, method](auto... arguments) {
            if (m_host == host)
                (this->*method)(arguments...);
        };
    };
    connect(host, &PlayerHost::opened, this, fromHost(&WinMediaService::takeOpening));
    connect(host, &PlayerHost::statusChanged, this, fromHost(&WinMediaService::onPlayerStatusChanged));
    connect(host, &PlayerHost::stateChanged, this, fromHost(&WinMediaService::onPlayerStateChanged));
    connect(host, &PlayerHost::positionChanged, this, fromHost(&WinMediaService::onPlayerPosition));
    connect(host, &PlayerHost::failed, this, fromHost(&WinMediaService::fail));
    connect(host, &PlayerHost::lengthScanned, this, fromHost(&WinMediaService::setKnownDuration));
    // The player's own length counts where the file's header gave none.
    connect(host, &PlayerHost::durationChanged, this, fromHost(&WinMediaService::setKnownDuration));
}

void WinMediaService::takeOpening()
{
    if (m_opened || !m_opening)
        return;
    m_opened = true;
    const MediaFileProbe::Result &probe = m_opening->probe;
    if (!m_opening->isFile || !probe.playable) {
        videoLog(LogSystem::LOG_ERROR, "WinMediaService::setMedia - cannot play %s", qUtf8Printable(m_path));
        fail(QStringLiteral("not a playable video"));
        return;
    }
    m_frameSize = probe.frameSize;
    m_hasAudio = probe.hasAudio;
    if (m_durationMs <= 0)
        m_durationMs = probe.durationMs;
    // Asked to play before the answer came: it plays from the start, and may be sought.
    if (m_status != STATUS_LOADING) {
        m_seekable = true;
        return;
    }
    m_status = STATUS_LOADED;
    Q_EMIT mediaStatusChanged(m_status);
    setPosition(0);
}

void WinMediaService::setKnownDuration(qint64 ms)
{
    if (ms <= 0 || m_durationMs > 0)
        return;
    m_durationMs = ms;
    Q_EMIT durationChanged(ms);
}

void WinMediaService::onPlayerStatusChanged(QMediaPlayer::MediaStatus status)
{
    m_playerStatus = status;
    const MEDIA_STATUS mapped = statusFromPlayer(status);
    if (mapped == STATUS_INVALID)
        fail(QStringLiteral("the player found the file invalid"));
    else if (mapped == STATUS_END_OF_MEDIA && m_state != STATE_STOPPED)
        stop();
}

void WinMediaService::onPlayerStateChanged(QMediaPlayer::PlaybackState state)
{
    // The player may report that it stopped at the end before it reports the end itself.
    if (stateFromPlayer(state) == STATE_STOPPED && m_state != STATE_STOPPED
        && m_playerStatus == QMediaPlayer::EndOfMedia)
        stop();
}

void WinMediaService::onPlayerPosition(qint64 ms, quint64 generation)
{
    if (generation == m_seekGeneration)
        m_positionMs = ms;
}

void WinMediaService::fail(const QString &reason)
{
    if (m_status == STATUS_INVALID || m_status == STATUS_NO_MEDIA)
        return;
    videoLog(LogSystem::LOG_ERROR, "WinMediaService::fail - %s: %s", qUtf8Printable(m_path), qUtf8Printable(reason));
    m_eventTimer.stop();
    if (m_host)
        QMetaObject::invokeMethod(m_host, &PlayerHost::pause, Qt::QueuedConnection);
    m_status = STATUS_INVALID;
    const bool wasRunning = m_state != STATE_STOPPED;
    setState(STATE_STOPPED);
    Q_EMIT mediaStatusChanged(m_status);
    if (wasRunning)
        Q_EMIT mediaStateChanged(m_state);
}

void WinMediaService::setState(MEDIA_STATE state)
{
    m_state = state;
    if (m_relay)
        m_relay->forward = state != STATE_STOPPED;
}

bool WinMediaService::play()
{
    if (!m_host || m_status == STATUS_INVALID)
        return false;
    QMetaObject::invokeMethod(m_host, &PlayerHost::play, Qt::QueuedConnection);
    m_sinceTick.start();
    m_status = STATUS_BUFFERING;
    setState(STATE_PLAYING);
    Q_EMIT mediaStatusChanged(m_status);
    Q_EMIT mediaStateChanged(m_state);
    m_eventTimer.start(kEventPollMs);
    return true;
}

bool WinMediaService::pause()
{
    if (!m_host || m_status == STATUS_INVALID)
        return false;
    QMetaObject::invokeMethod(m_host, &PlayerHost::pause, Qt::QueuedConnection);
    setState(STATE_PAUSED);
    Q_EMIT mediaStateChanged(m_state);
    return true;
}

bool WinMediaService::stop()
{
    if (!m_host || m_status == STATUS_INVALID)
        return false;
    // Pausing keeps the pipeline loaded; the player's own stop would tear it down at a cost of about
    // 300 ms and lose the ability to seek.
    QMetaObject::invokeMethod(m_host, &PlayerHost::pause, Qt::QueuedConnection);
    setState(STATE_STOPPED);
    m_stalledMs = 0;
    m_status = STATUS_LOADED;
    Q_EMIT mediaStatusChanged(m_status);
    Q_EMIT mediaStateChanged(m_state);
    if (setPosition(0)) {
        m_status = STATUS_END_OF_MEDIA;
        Q_EMIT mediaStatusChanged(m_status);
        Q_EMIT positionChanged(0);
    }
    return true;
}

bool WinMediaService::setPosition(qint64 ms)
{
    if (!m_host || ms < 0 || ms > duration())
        return false;
    m_positionMs = ms;
    QMetaObject::invokeMethod(m_host, "seek", Qt::QueuedConnection, Q_ARG(qint64, ms),
                              Q_ARG(quint64, ++m_seekGeneration));
    m_seekable = true;
    Q_EMIT positionChanged(ms);
    return true;
}

qint64 WinMediaService::position() const
{
    return m_host ? m_positionMs : 0;
}

qint64 WinMediaService::duration() const
{
    return qMax<qint64>(0, m_durationMs);
}

bool WinMediaService::setVolume(long volume)
{
    // While the file is still being looked at, whether it has sound is not known yet: the volume is kept.
    if (!m_host || (m_opened && !m_hasAudio))
        return false;
    m_volume = qBound(kSilentVolume, volume, kFullVolume);
    QMetaObject::invokeMethod(m_host, "setGain", Qt::QueuedConnection, Q_ARG(float, gainFromVolume(m_volume)));
    Q_EMIT volumeChanged(volume);
    return true;
}

long WinMediaService::getVolume() const
{
    return m_host && m_hasAudio ? m_volume : 0;
}

bool WinMediaService::setGrabberCallback(FrameGrabCallback *callback)
{
    // Without media there is nothing to take frames from.
    if (!m_relay)
        return false;
    QMutexLocker locker(&m_relay->mutex);
    if (m_relay->callback && m_relay->callback != callback)
        m_relay->callback->setDetach({});
    m_relay->callback = callback;
    // Frames come on the player's threads: a callback deleted while set must stop them before it goes.
    if (callback)
        callback->setDetach([relay = std::weak_ptr(m_relay), callback] {
            if (const auto held = relay.lock()) {
                QMutexLocker heldLocker(&held->mutex);
                if (held->callback == callback)
                    held->callback = nullptr;
            }
        });
    return m_host != nullptr;
}

void WinMediaService::setStallTimeout(int ms)
{
    m_stallTimeoutMs = ms;
}

void WinMediaService::setLookWaitForTest(int ms)
{
    lookWaitMs = ms < 0 ? kLookWaitMs : ms;
}

void WinMediaService::setStallTimeoutForTest(int ms)
{
    stallTimeoutMs = ms < 0 ? kStallTimeoutMs : ms;
}

void WinMediaService::releaseMedia()
{
    m_eventTimer.stop();
    closeMedia();
}

void WinMediaService::closeMedia()
{
    if (m_relay) {
        QMutexLocker locker(&m_relay->mutex);
        m_relay->callback = nullptr;
        m_relay->forward = false;
    }
    m_relay.reset();
    m_opening.reset();
    m_opened = false;
    if (m_host) {
        m_host->disconnect(this);
        // The host's thread tears the player down; one its file holds goes whenever the file answers.
        QMetaObject::invokeMethod(std::exchange(m_host, nullptr), &PlayerHost::finish, Qt::QueuedConnection);
    }
    m_path.clear();
    m_type = TYPE_NONE;
    m_status = STATUS_NO_MEDIA;
    setState(STATE_STOPPED);
    Q_EMIT mediaChanged(m_path);
    Q_EMIT mediaStateChanged(m_state);
    Q_EMIT mediaStatusChanged(m_status);
    m_frameSize = QSize();
    m_seekable = false;
    m_hasAudio = false;
    m_durationMs = -1;
    m_playerStatus = QMediaPlayer::NoMedia;
    m_positionMs = 0;
    m_stalledMs = 0;
    m_lastPosition = -1;
    m_lastFrameCount = 0;
}

void WinMediaService::checkEvent()
{
    if (!m_host) {
        m_eventTimer.stop();
        return;
    }
    if (m_state == STATE_PLAYING) {
        Q_EMIT positionChanged(position());
        checkStall();
    }
}

void WinMediaService::checkStall()
{
    const qint64 now = position();
    const quint64 frames = m_relay ? m_relay->frames.load() : 0;
    const qint64 sinceTick = m_sinceTick.restart();
    // A file still being looked at (a share slow to answer) has no player yet to make progress: its time counts
    // from its answer.
    if (!m_opened)
        return;
    if (now != m_lastPosition || frames != m_lastFrameCount) {
        m_lastPosition = now;
        m_lastFrameCount = frames;
        m_stalledMs = 0;
        return;
    }
    m_stalledMs += sinceTick;
    if (m_stalledMs < m_stallTimeoutMs)
        return;
    if (frames == 0) {
        fail(QStringLiteral("no picture and no progress for %1 ms").arg(m_stalledMs));
        return;
    }
    videoLog(LogSystem::LOG_WARNING, "WinMediaService::checkStall - %s stopped moving, taken as its end",
             qUtf8Printable(m_path));
    stop();
}

WinMediaService::MEDIA_STATUS WinMediaService::mediaStatus() const
{
    return m_status;
}

WinMediaService::MEDIA_STATE WinMediaService::mediaState() const
{
    return m_state;
}

int WinMediaService::mediaType() const
{
    return m_type;
}

bool WinMediaService::isSeekable() const
{
    return m_seekable;
}

QString WinMediaService::mediaPath() const
{
    return m_path;
}

int WinMediaService::videoWidth() const
{
    return m_frameSize.width();
}

int WinMediaService::videoHeight() const
{
    return m_frameSize.height();
}

QMediaPlayer *WinMediaService::playerForTest() const
{
    QMediaPlayer *player = nullptr;
    if (m_host)
        QMetaObject::invokeMethod(
            m_host, [host = m_host] { return host->findChild<QMediaPlayer *>(); }, Qt::BlockingQueuedConnection,
            &player);
    return player;
}
