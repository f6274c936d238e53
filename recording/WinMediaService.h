#pragma once

#include "PlayerHost.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

class FrameGrabCallback;

// Plays one .avi or .wmv file: frames go to a FrameGrabCallback, sound to the default audio output. Its
// states and statuses keep their own fixed numbers, which the playback service compares; the player
// underneath numbers them differently, so they are mapped here.
//
// The file is looked at and played on a thread of its own (PlayerHost), never on the caller's: whether it can
// be played, its length and its frame size are read from the file there, and setMedia waits a short while
// for that answer (kLookWaitMs), so a local file is answered at once. A file slower than that (a network
// share that stalls) is set with status 2 and answered later: status 3, or 8 when it cannot be played. The
// player confirms asynchronously too, and a late failure still arrives as status 8.
class WinMediaService : public QObject
{
    Q_OBJECT

public:
    enum MEDIA_STATE {
        STATE_STOPPED = 0,
        STATE_PAUSED = 1,
        STATE_PLAYING = 2,
    };
    Q_ENUM(MEDIA_STATE)

    // 4 and 6 are never used.
    enum MEDIA_STATUS {
        STATUS_NO_MEDIA = 1,
        STATUS_LOADING = 2,
        STATUS_LOADED = 3,
        STATUS_BUFFERING = 5,
        STATUS_END_OF_MEDIA = 7,
        STATUS_INVALID = 8,
    };
    Q_ENUM(MEDIA_STATUS)

    enum MEDIA_TYPE {
        TYPE_NONE = 0,
        TYPE_AVI = 1,
        TYPE_WMV = 2,
    };

    // How long setMedia waits for the look at the file: a local file answers in a few milliseconds, and the
    // window is not held longer than it is when it enters a folder (MediaLibraryPanel::kEnterWaitMs).
    static constexpr int kLookWaitMs = 150;
    // For tests that take the answer as given at once on a machine busy with other work; -1 restores the wait
    // above.
    static void setLookWaitForTest(int ms);
    // The stall timeout of the services made afterwards, for tests whose players may wait seconds for the
    // processor on a machine busy with other work; -1 restores the usual one.
    static void setStallTimeoutForTest(int ms);

    explicit WinMediaService(QObject *parent = nullptr);
    ~WinMediaService() override;

    // False, with the current media untouched, for another suffix or a file the look found missing; false
    // with status 8 for a file that cannot be played. On true the media is stopped at position 0 with status
    // 3, or is still being looked at (status 2), answered later with status 3 or 8. A file whose header does
    // not give its length (a recording cut off before its index was written) has it read from its chunks on a
    // worker, and the length comes with durationChanged.
    bool setMedia(const QString &path);
    bool play();
    bool pause();
    // Keeps the media loaded and rewinds it: status 3, then 7 once rewound.
    bool stop();
    // A seek asked for before the player can seek is carried out as soon as it can.
    bool setPosition(qint64 ms);
    qint64 position() const;
    // 0 until the length is known; for a recording that was never closed it follows shortly after setMedia.
    qint64 duration() const;
    // Hundredths of a decibel: -10000 silent to 0 full. False when the media has no sound.
    bool setVolume(long volume);
    long getVolume() const;
    bool setGrabberCallback(FrameGrabCallback *callback);
    // How long playing may go on with neither a new frame nor a moving position before the media is given
    // up on: failed when no frame was ever shown, ended otherwise. Paused time does not count, nor the time the
    // file takes to answer the look at it.
    void setStallTimeout(int ms);
    void releaseMedia();

    MEDIA_STATUS mediaStatus() const;
    MEDIA_STATE mediaState() const;
    int mediaType() const;
    bool isSeekable() const;
    QString mediaPath() const;
    int videoWidth() const;
    int videoHeight() const;

    // The player of the media, on its own thread; null while there is none. For tests, which call it only
    // through queued calls.
    QMediaPlayer *playerForTest() const;
    // TYPE_AVI or TYPE_WMV by the name's suffix, in any case; TYPE_NONE otherwise.
    static int mediaTypeOf(const QString &name);
    static MEDIA_STATUS statusFromPlayer(QMediaPlayer::MediaStatus status);
    static MEDIA_STATE stateFromPlayer(QMediaPlayer::PlaybackState state);
    // The linear gain of the audio output for a volume in hundredths of a decibel.
    static float gainFromVolume(long volume);

Q_SIGNALS:
    void mediaChanged(const QString &path);
    void mediaStateChanged(WinMediaService::MEDIA_STATE state);
    void mediaStatusChanged(WinMediaService::MEDIA_STATUS status);
    void positionChanged(qint64 ms);
    void volumeChanged(long volume);
    // The length became known after setMedia returned.
    void durationChanged(qint64 ms);

public Q_SLOTS:
    void checkEvent();

private:
    void closeMedia();
    void adopt(PlayerHost *host, std::shared_ptr<PlayerHost::FrameRelay> relay,
               std::shared_ptr<PlayerHost::Opening> opening);
    // The look at the file has answered: the media is loaded or failed.
    void takeOpening();
    void setKnownDuration(qint64 ms);
    void onPlayerStatusChanged(QMediaPlayer::MediaStatus status);
    void onPlayerStateChanged(QMediaPlayer::PlaybackState state);
    void onPlayerPosition(qint64 ms, quint64 generation);
    void fail(const QString &reason);
    void setState(MEDIA_STATE state);
    void checkStall();

    QTimer m_eventTimer;
    // Never deleted here: finish() ends its thread, which deletes it.
    PlayerHost *m_host = nullptr;
    std::shared_ptr<PlayerHost::FrameRelay> m_relay;
    std::shared_ptr<PlayerHost::Opening> m_opening;
    bool m_opened = false;
    QMediaPlayer::MediaStatus m_playerStatus = QMediaPlayer::NoMedia;
    qint64 m_positionMs = 0;
    // Counts the seeks asked for, so that a position the player reported before the latest is not taken.
    quint64 m_seekGeneration = 0;
    QString m_path;
    int m_type = TYPE_NONE;
    MEDIA_STATUS m_status = STATUS_NO_MEDIA;
    MEDIA_STATE m_state = STATE_STOPPED;
    QSize m_frameSize;
    bool m_seekable = false;
    bool m_hasAudio = false;
    long m_volume = 0;
    qint64 m_durationMs = -1;
    int m_stallTimeoutMs;
    // Playing time since the last new frame or position, measured tick by tick so that pauses are left out.
    QElapsedTimer m_sinceTick;
    qint64 m_stalledMs = 0;
    qint64 m_lastPosition = -1;
    quint64 m_lastFrameCount = 0;
};
