#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QProcess;

// Makes the 60 x 60 thumbnails of video files, one video at a time, through the thumbnailer program
// (quillo-thumbnailer), which this runs beside the window: the first picture from 3 s in (or from the start
// when the video is no longer than that or cannot be sought there; see VideoFrameGrab) is saved as its
// thumbnail, and its length is stored in its information file when none is stored yet, or when the video
// replaced the one its thumbnail was made from. While a video is worked on the store knows it as busy, so it
// is not removed or renamed under it.
//
// The window's thread makes no call on the videos' files: the program looks at each (whether its thumbnail
// already shows it, which takes two looks at the files' times) and reads it. It runs with a bound on its
// address space (kAddressSpaceBytes) and each video with a deadline (kGiveUpMs): a video whose decoding would
// take more ends that program, and one whose file stalls on a share is given up and the program ended; either
// costs that video's thumbnail, and the next video gets a new program.
class VideoThumbnailGenerator : public QObject
{
    Q_OBJECT

public:
    // How long one video may take before it is given up: the program starts in tens of milliseconds and a
    // healthy video gives its picture well within a second after that (VideoFrameGrab stops decoding after
    // its own 5 s); a recording that was never closed may need a few seconds more for its length to be read
    // from the whole file.
    static constexpr int kGiveUpMs = 10000;
    // The address space the program may take. An 8K video, the largest played, decodes on one thread in under
    // 700 MB of it (its picture, the few it refers to and the 32-bit picture the thumbnail is scaled from,
    // beside the program's libraries); a video whose pictures would need more ends the program, not the
    // window, whatever the window's own bound.
    static constexpr qint64 kAddressSpaceBytes = qint64(1536) << 20;

    explicit VideoThumbnailGenerator(QObject *parent = nullptr);
    ~VideoThumbnailGenerator() override;

    // Replaces the queue with the paths (an empty list changes nothing) and starts the first, unless a video is
    // in progress. A video in progress that is no longer asked for is given up. Videos whose thumbnail shows
    // them as they are, or that are gone, are passed over by the program without a reading.
    void createThumbnails(const QStringList &paths);

    QStringList queuedVideos() const { return m_queue; }
    // The video in progress, empty when idle.
    QString currentVideo() const { return m_current; }

    // The thumbnailer program's path: beside the running program, as in the build tree and for tests, or
    // where the install puts it. Tests may run another.
    static QString program();
    static void setProgram(const QString &path);
    // For tests: a deadline other than kGiveUpMs for each video from now on.
    void setGiveUpAfter(int ms);

Q_SIGNALS:
    // Once for each video finished, with or without a thumbnail; not for one whose thumbnail was already
    // current, that is gone, or that is not a video the program plays.
    void createThumbnailComplete(const QString &video);

public Q_SLOTS:
    // Starts the next queued video; false when none is queued, or when a video is in progress.
    bool processNextVideo();

private:
    void startProgram();
    // Ends the program (it has let go of the video in progress, or has stalled on it), waiting kKillWaitMs at most
    // for it to go.
    void endProgram();
    void readAnswers();
    // run names the program that ended (m_programRuns as it was started).
    void onProgramEnded(quint64 run);
    void giveUp(const char *why);
    // Ends the video in progress: the store's busy path cleared, the length stored when the video is done and
    // none was stored, or it replaced the one its thumbnail was made from; done announces it.
    void closeCurrent(bool done, qint64 lengthMs, bool replaced);

    QProcess *m_program = nullptr;
    // Counts the programs started.
    quint64 m_programRuns = 0;
    QTimer m_deadline;
    QStringList m_queue;
    QString m_current;
    // The information file of the video in progress holds no length.
    bool m_wantsLength = false;
};
