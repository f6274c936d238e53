#include "PlayerHost.h"

#include "AllocatorPolicy.h"
#include "BoundedEnd.h"
#include "DecoderGuard.h"
#include "FrameGrabCallback.h"
#include "PathWorkers.h"
#include "PlaybackSoundPacing.h"
#include "VideoLength.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWaitCondition>

#include <utility>

namespace {

// How often the position is reported while playing: the control bar's jog slider follows it.
constexpr int kPositionReportMs = 100;
// How long the program's end waits for the players still closing: a player tears its pipeline down in tens of
// milliseconds; one whose file stalls on a share is left past this.
constexpr int kEndWaitMs = 3000;

// The hosts whose threads run, for the program's end. Each thread takes itself out as it ends.
QMutex hostsMutex;
QWaitCondition hostsEnded;
QSet<PlayerHost *> liveHosts;
int runningThreads = 0;

void finishAtExit()
{
    {
        QMutexLocker locker(&hostsMutex);
        for (PlayerHost *host : std::as_const(liveHosts))
            QMetaObject::invokeMethod(host, &PlayerHost::finish, Qt::QueuedConnection);
    }
    // Torn down after this, the framework's statics would go from under a player still closing.
    if (!PlayerHost::waitForAll(kEndWaitMs)) {
        BoundedEnd::abandon("a video player its file holds");
        PlayerHost::waitForAll(-1);
    }
}

} // namespace

PlayerHost *PlayerHost::open(const QString &path, const QAudioDevice &audio, std::shared_ptr<FrameRelay> relay,
                             std::shared_ptr<Opening> opening)
{
    static const bool endHandled = [] {
        qAddPostRoutine(&finishAtExit);
        return true;
    }();
    Q_UNUSED(endHandled);
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("video player"));
    auto *host = new PlayerHost(path, audio, std::move(relay), std::move(opening));
    host->moveToThread(thread);
    connect(thread, &QThread::finished, host, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Direct: counted by the ending thread itself, so that the program's end, which runs no event loop, sees it.
    connect(thread, &QThread::finished, [] {
        QMutexLocker locker(&hostsMutex);
        --runningThreads;
        hostsEnded.wakeAll();
    });
    {
        QMutexLocker locker(&hostsMutex);
        ++runningThreads;
        liveHosts.insert(host);
    }
    thread->start();
    QMetaObject::invokeMethod(host, &PlayerHost::start, Qt::QueuedConnection);
    return host;
}

bool PlayerHost::waitForAll(int ms)
{
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    QMutexLocker locker(&hostsMutex);
    while (runningThreads > 0) {
        if (!hostsEnded.wait(&hostsMutex, deadline))
            return runningThreads == 0;
    }
    return true;
}

PlayerHost::PlayerHost(const QString &path, const QAudioDevice &audio, std::shared_ptr<FrameRelay> relay,
                       std::shared_ptr<Opening> opening)
    : m_path(path)
    , m_audioDevice(audio)
    , m_relay(std::move(relay))
    , m_opening(std::move(opening))
    , m_positionTimer(this)
{
    m_positionTimer.setInterval(kPositionReportMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &PlayerHost::reportPosition);
}

PlayerHost::~PlayerHost()
{
    QMutexLocker locker(&hostsMutex);
    liveHosts.remove(this);
}

void PlayerHost::start()
{
    Opening &opening = *m_opening;
    opening.isFile = QFileInfo(m_path).isFile();
    if (opening.isFile)
        opening.probe = MediaFileProbe::probe(m_path);
    opening.answered.release();
    Q_EMIT opened();
    if (!opening.probe.playable)
        return;
    createPlayer();
    if (opening.probe.durationMs <= 0)
        startLengthScan();
}

void PlayerHost::createPlayer()
{
    m_player = new QMediaPlayer(this);
    // Once the framework is loaded, which the first player does, and before its elements are made: the sound
    // output's sink is set up as the framework adds it, and so are the decoders.
    PlaybackSoundPacing::install();
    DecoderGuard::install();
    m_sink = new QVideoSink(m_player);
    m_player->setVideoSink(m_sink);
    // Without an output device the sound is left out rather than letting the player fail on it.
    if (m_opening->probe.hasAudio && !m_audioDevice.isNull()) {
        m_audio = new QAudioOutput(m_audioDevice, m_player);
        m_audio->setVolume(m_gain);
        m_player->setAudioOutput(m_audio);
    }
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PlayerHost::forwardFrame, Qt::DirectConnection);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &PlayerHost::statusChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &PlayerHost::stateChanged);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &PlayerHost::onSeekableChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PlayerHost::durationChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            Q_EMIT failed(text);
    });
    m_player->setSource(QUrl::fromLocalFile(m_path));
}

void PlayerHost::startLengthScan()
{
    // On the threads of the file's mount, which nothing waits for: a scan a stalled share holds is left there.
    PathWorkers::runFor(
        this, m_path, [path = m_path, cancel = m_cancelScan] { return VideoLength::scan(path, cancel.get()); },
        [this](qint64 length) {
            if (length > 0)
                Q_EMIT lengthScanned(length);
        });
}

void PlayerHost::forwardFrame(const QVideoFrame &frame)
{
    FrameRelay &relay = *m_relay;
    if (!relay.forward.load())
        return;
    ++relay.frames;
    QMutexLocker locker(&relay.mutex);
    if (relay.callback)
        relay.callback->presentFrame(frame);
}

void PlayerHost::play()
{
    if (!m_player)
        return;
    m_player->play();
    m_positionTimer.start();
}

void PlayerHost::pause()
{
    if (!m_player)
        return;
    m_player->pause();
    m_positionTimer.stop();
}

void PlayerHost::seek(qint64 ms, quint64 generation)
{
    m_generation = generation;
    if (m_player && m_player->isSeekable()) {
        m_pendingSeekMs = -1;
        seekPlayer(ms);
    } else {
        m_pendingSeekMs = ms;
    }
    Q_EMIT positionChanged(ms, m_generation);
}

void PlayerHost::onSeekableChanged(bool seekable)
{
    if (seekable && m_pendingSeekMs >= 0)
        seekPlayer(std::exchange(m_pendingSeekMs, -1));
}

void PlayerHost::seekPlayer(qint64 ms)
{
    // The length read from the file may exceed the player's own by a few milliseconds; a seek past the
    // player's end is an error to it.
    const qint64 playerEnd = m_player->duration();
    m_player->setPosition(playerEnd > 0 ? qMin(ms, playerEnd) : ms);
}

void PlayerHost::reportPosition()
{
    if (m_player)
        Q_EMIT positionChanged(m_pendingSeekMs >= 0 ? m_pendingSeekMs : m_player->position(), m_generation);
}

void PlayerHost::setGain(float gain)
{
    m_gain = gain;
    if (m_audio)
        m_audio->setVolume(gain);
}

void PlayerHost::finish()
{
    m_cancelScan->store(true);
    m_positionTimer.stop();
    if (m_player) {
        m_relay->forward = false;
        m_sink->disconnect(this);
        m_player->disconnect(this);
        // Deleting a paused player tears the pipeline down in a few milliseconds; the player's stop, and an
        // empty source too, cost about 300 ms.
        m_player->pause();
        delete std::exchange(m_player, nullptr);
        m_sink = nullptr;
        m_audio = nullptr;
        // A closed video leaves the allocator holding what its decoder and player freed (tens of megabytes for
        // 1080p), which it would keep for good.
        AllocatorPolicy::giveBackFreed();
    }
    thread()->quit();
}
