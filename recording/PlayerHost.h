#pragma once

#include "MediaFileProbe.h"

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class FrameGrabCallback;
class QAudioOutput;
class QVideoFrame;
class QVideoSink;

// The media framework's player of one file, on a thread of its own. The framework opens, looks at, seeks in and
// closes the file on the thread that drives its player (its file source opens the file while the player is set
// up, and again at each change of state), and the look that decides whether the file may be played at all
// reads it too; on the window's thread a network share that stalls would freeze the window for each of these.
// Here a stalled file holds only this thread: the service that made the host (WinMediaService) sends it its
// commands and takes its reports as queued calls, and never waits for it past a short look at the answer.
//
// finish() drops the player and ends the thread, which deletes the host; a thread the file holds ends whenever
// the file answers. The program's end waits for the ones still ending, within a bound (waitForAll).
class PlayerHost : public QObject
{
    Q_OBJECT

public:
    // Where the player's frames go. Shared with the service, which lets go of its callback while the host may
    // still deliver: frames come on the framework's threads.
    struct FrameRelay
    {
        QMutex mutex;
        FrameGrabCallback *callback = nullptr;
        // A stopped player still hands over the frame it rewound to; the screen stays black until playing.
        std::atomic_bool forward{false};
        std::atomic<quint64> frames{0};
    };
    // The look at the file, written before `answered` is released and before opened() is emitted.
    struct Opening
    {
        QSemaphore answered;
        bool isFile = false;
        MediaFileProbe::Result probe;
    };

    // A host on a thread of its own that looks at path and, when the look finds it playable, makes the player,
    // with its sound going to audio (none for a null device or a file without sound).
    static PlayerHost *open(const QString &path, const QAudioDevice &audio, std::shared_ptr<FrameRelay> relay,
                            std::shared_ptr<Opening> opening);
    // For the program's end: waits at most ms for every host's thread to have ended; false when one has not.
    static bool waitForAll(int ms);

    ~PlayerHost() override;

public Q_SLOTS:
    void play();
    void pause();
    // A seek asked for before the player can seek is carried out as soon as it can. Positions reported from
    // then on carry generation.
    void seek(qint64 ms, quint64 generation);
    void setGain(float gain);
    // Drops the player and ends the thread; the host goes with it.
    void finish();

Q_SIGNALS:
    // The look at the file answered (Opening).
    void opened();
    void statusChanged(QMediaPlayer::MediaStatus status);
    void stateChanged(QMediaPlayer::PlaybackState state);
    void durationChanged(qint64 ms);
    // The length of a file whose header gives none, read from its chunks.
    void lengthScanned(qint64 ms);
    // While playing, and at once after each seek; generation is the one of the last seek carried out.
    void positionChanged(qint64 ms, quint64 generation);
    void failed(const QString &reason);

private:
    PlayerHost(const QString &path, const QAudioDevice &audio, std::shared_ptr<FrameRelay> relay,
               std::shared_ptr<Opening> opening);
    void start();
    void createPlayer();
    void startLengthScan();
    void forwardFrame(const QVideoFrame &frame);
    void onSeekableChanged(bool seekable);
    void seekPlayer(qint64 ms);
    void reportPosition();

    const QString m_path;
    const QAudioDevice m_audioDevice;
    const std::shared_ptr<FrameRelay> m_relay;
    const std::shared_ptr<Opening> m_opening;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QAudioOutput *m_audio = nullptr;
    float m_gain = 1.0f;
    qint64 m_pendingSeekMs = -1;
    quint64 m_generation = 0;
    QTimer m_positionTimer;
    // Set to stop a length scan still reading when the host goes.
    std::shared_ptr<std::atomic_bool> m_cancelScan = std::make_shared<std::atomic_bool>(false);
};
