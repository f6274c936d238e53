#pragma once

#include "RecordingBackends.h"
#include "WinAVIRecordingImpl.h"

#include <QMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>

// Result of the last start, stop or recording of the capture thread.
enum RecordingThreadError {
    RECORDING_THREAD_NO_ERROR = 0,
    RECORDING_THREAD_ALREADY_RECORDING = 1,
    RECORDING_THREAD_NOT_RECORDING = 2,
    RECORDING_THREAD_INITIALIZE_FAILED = 3,
    RECORDING_THREAD_ADD_FRAME_FAILED = 4,
    // The free space fell below the floor, or the files could take no more frames: the recording ended.
    RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH = 5,
    RECORDING_THREAD_VIDEO_CODEC_FAILED = 6,
    // The screen being recorded went away (a projector unplugged) or could no longer be read.
    RECORDING_THREAD_SCREEN_LOST = 7,
    // The files could take no more frames for another reason than a full disk.
    RECORDING_THREAD_WRITER_FAILED = 8,
    // The file being written was removed (with its folder, or its disk) or replaced under its name.
    RECORDING_THREAD_DESTINATION_GONE = 9,
};

// Runs one screen recording at a time on a thread of its own: chooses the output file, refuses a nearly
// full disk, grabs and writes a frame per 40 ms slot, ends the recording when the disk fills, the writer
// fails or the file being written is removed, and finalizes the files. The "timer mode" start (the
// uncompressed retry) records on the same thread; there addFrame only reports whether the recording still
// runs, and whether the capture found its disk full.
class AVIRecordingThread : public QThread
{
    Q_OBJECT

public:
    using FreeSpaceQuery = std::function<qint64(const QString &folder)>;

    // Below this many free bytes in the output folder nothing is recorded: 10 MiB leaves room to finish
    // the file's index.
    static constexpr qint64 kMinFreeBytes = 10485760;

    static QSharedPointer<AVIRecordingThread> getInstance();

    explicit AVIRecordingThread(QObject *parent = nullptr);
    ~AVIRecordingThread() override;

    // Replaces the writer's clock, screen, microphone or encoders (between recordings).
    void setBackends(const RecordingBackends &backends);
    // Replaces the free-space query (between recordings).
    void setFreeSpaceQuery(FreeSpaceQuery query);

    // Opens the file, warms the encoder, maps the screen and opens the microphone while the count-down
    // runs; the recording's time starts with the startRecording that follows, or the preparation is
    // ended by stopRecording. Quiet: a preparation that cannot begin leaves its boxes to the start.
    // audioDevice: the microphone's id, empty for a recording without sound.
    bool prepareRecording(WId window, int width, int height, const QByteArray &audioDevice);
    // Starts the prepared recording, or else prepares and starts one.
    bool startRecording(WId window, int width, int height, const QByteArray &audioDevice);
    bool startRecording(const QString &codec, WId window, int width, int height, const QByteArray &audioDevice);
    bool stopRecording();
    // Asks the capture of either mode to end and waits up to waitMs for its files. True when they are
    // finished (or nothing ran); false while the capture still finishes them on its own thread, on a folder
    // that answers late: isRecording() stays true until they are.
    bool stopWithin(int waitMs);
    bool addFrame();
    bool togglePause();
    bool isRecording();
    QStringList recordedFiles() const;
    QString outputFile() const;
    int errorCode() const { return m_errorCode; }
    // Why the capture ended by itself (the screen lost, the writer's error); empty otherwise.
    QString failureCause() const;
    void setMute(bool mute);
    bool getMute() const;
    void stopAudioCapture();
    // Whether the microphone of the running recording was given up (see WinAVIRecordingImpl).
    bool microphoneGivenUp() const { return m_writer.microphoneGivenUp(); }
    // The recorded time the folder was too slow to take (see WinAVIRecordingImpl::lostMs).
    quint32 lostMs() const { return m_writer.lostMs(); }
    // How long a stop waits for the capture thread: the microphone's close (3.5 s at most), an open still
    // under way (2.5 s at most) and the file's index, with room to spare. A thread that takes longer
    // finishes its files on its own.
    static constexpr int kStopLimitMs = 8000;
    // How long the timer-mode start waits for the capture thread's first frame: the microphone's open
    // (2.5 s at most), the screen's and the encoder's preparation and the first grabs, with room for a
    // loaded machine. A grab or an encoder that hangs fails the start instead of freezing the window.
    static constexpr int kFirstFrameLimitMs = 5000;
    // How often the capture looks whether its file is still there: a removed one is noticed well within a
    // second, with room for a slow pass and the status poll, and a look (two file status queries) costs
    // microseconds.
    static constexpr int kDestinationCheckMs = 250;

    // How long a start waits for the capture thread to have opened its file: a local disk answers within
    // milliseconds, and the window must not wait longer than a folder entry does. A file opened later (a
    // share that stalls) is recorded into once it opens, and a failure is told by the status poll.
    static constexpr int kOpenAnswerMs = 150;

    // The save folder as chosen; an empty setting becomes "<home>/Quillo/" first. Looks at no file: the
    // capture thread puts the default folder in place of a missing one (SettingImpl::savePathFor).
    static QString saveFolderSetting();
    // "<folder>Quillo-<yyyy-MM-dd_HH-mm-ss>.avi" at the first free second, the folder created when missing;
    // empty for an empty folder. Touches the disk: never on the GUI thread.
    static QString outputFileName(const QString &folder);

protected:
    void run() override;

private:
    // The process is ending by exit() with captures still running, as Qt's own X connection ends it when
    // the display goes: each is asked to end and waited for (kStopLimitMs at most), so that its files are
    // finished before the statics they need (the sound client's among them) are torn down; a prepared capture
    // whose count-down had not ended removes its empty file, as a cancel does. Registered with atexit once.
    static void finishCapturesAtExit();
    // Registers finishCapturesAtExit with atexit, once per process: when a capture is prepared, and at a
    // recording's first frame for a capture started without a count-down.
    static void registerExitHandlerOnce();
    // Capture thread, first of all: names and opens the first file in m_folder; false (with the code and
    // cause set) when there is no room or the file cannot be made.
    bool openOutput();
    // Waits up to kOpenAnswerMs for openOutput's outcome; a failure is told in a box unless quiet.
    // False only when the open failed.
    bool openDidNotFail(bool quiet);
    // Running, its file still being named or made (the folder stalls).
    bool stuckInItsFolder() const;
    enum class StartOutcome { AlreadyRunning, Failed, Started };
    // Sets up the writer and starts the thread; called with m_mutex held.
    StartOutcome beginCapture(bool timerMode, bool quiet, const QString &codec, WId window, int width, int height,
                              const QByteArray &audioDevice);
    bool freeSpaceEnough();
    // Makes playable the files whose ending a full disk kept out.
    void finishAfterFullDisk();
    // Ends the capture loop with a code and its cause, logged.
    void endCapture(int code, const QString &cause);
    // Asks the capture to end.
    void requestStop();
    // Asks the capture to end and waits for it up to kStopLimitMs; false when it is still running.
    bool requestStopAndWait();

    QMutex m_mutex;
    std::atomic<int> m_errorCode{RECORDING_THREAD_NO_ERROR};
    std::atomic<bool> m_stopRequested{false};
    // Read by the window's status poll without the lock, so that the poll never waits for a capture's finish.
    std::atomic<bool> m_running{false};
    // The folder the capture thread makes its file in, set by the start; the file's name, set by that thread
    // (under m_causeMutex).
    QString m_folder;
    QString m_outputFile;
    // openOutput's outcome, released once per capture: whether it failed.
    QSemaphore m_opened;
    std::atomic<bool> m_openFailed{false};
    mutable QMutex m_causeMutex;
    QString m_failureCause;
    WinAVIRecordingImpl m_writer;
    FreeSpaceQuery m_freeSpace;
    // Timer mode: the codec of the first frame, and the start waiting for the first frame's outcome.
    QString m_firstCodec;
    bool m_timerMode = false;
    std::atomic<bool> m_firstFrameWritten{false};
    QSemaphore m_firstFrameDone;
    // Released by the start (or a stop) once the capture is prepared; a prepared capture waits for it.
    QSemaphore m_go;
    bool m_prepared = false;
    // Whether the start came: a capture released by a stop alone was cancelled.
    std::atomic<bool> m_started{false};
};
