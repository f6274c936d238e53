#pragma once

#include "RecordingCommonImpl.h"
#include "WinAVIRecordingCtrl.h"
#include "WinAudioLevelReporter.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class QThreadPool;
class SettingIntf;

// The recording service: records through the AVI engine's controller, measures the microphone for the
// level monitor, polls the microphone list and the capture's state from the GUI thread, and decides what
// happens when a capture ends by itself (one uncompressed retry, then a forced stop).
class RecordingImpl : public RecordingCommonImpl
{
    Q_OBJECT

public:
    // The process's service; each call is one reference, given back with release().
    static RecordingImpl *getInstance();

    // Empty arguments take the process's engine and the system's microphone.
    explicit RecordingImpl(std::unique_ptr<WinAVIRecordingCtrl> ctrl = {},
                           std::unique_ptr<WinAudioLevelReporter> levelReporter = {});
    ~RecordingImpl() override;

    bool getMute() override;
    int setMute(bool mute) override;
    uint getVolume() override;
    int setVolume(uint percent) override;
    QList<QString> audioSources() override;
    QList<QString> audioSourceNames() override;

    int doStartRecording() override;
    bool doPrepareRecording() override;
    int doCancelPreparedRecording() override;
    int doStopRecording(QList<QString> *files) override;
    int doPauseRecording() override;
    int doResumeRecording() override;
    int doStartAudioMonitor() override;
    void doStopAudioMonitor() override;
    void finishBeforeEnd() override;

    // How long a stop waits for the recording's files before it answers RECORDING_FINISHING, and a given-up
    // count-down for its capture's end: on a disk that answers, the finish (the microphone's close, the index,
    // the empty file's removal) is mostly done by then and the files are handed on at once; a click is still
    // answered well within 200 ms, and the window's repaint with it.
    static constexpr int kStopAnswerMs = 100;
    // How long the program's end waits for a finish whose folder takes not one byte: past the minute a
    // network share's client waits for its server before it fails a request, and within the 90 s a desktop's
    // logout or shutdown gives a program before it kills it.
    static constexpr int kEndNoProgressMs = 80000;
    // Replaces kStopAnswerMs for the services of this process (tests that take the files from the stop on a
    // machine too busy to finish them within it).
    static void setStopAnswerWaitForTest(int ms);
    // Replaces kEndNoProgressMs likewise (tests of the end's give-up).
    static void setEndNoProgressForTest(int ms);

    // The recording width for a "recording/videoQuality" value; 0 records at the screen's own size.
    static int widthForQuality(int quality);

    // What the start-up repair did: the recordings it made whole, and the new paths of those it set aside for
    // holding nothing it could recover.
    struct RepairOutcome
    {
        QStringList repaired;
        QStringList setAside;
    };
    // The repair of unfinished recordings started with the service; cancelled when the application quits.
    // The user is told of every file it repaired or set aside once it has ended and nothing records.
    QFuture<RepairOutcome> startUpRepair() const;
    void cancelRepair();
    // The repair's pool, apart from the shared one: a repair of several gigabytes would otherwise hold back
    // the snapshot writes, folder readings and picture decoding that share the machine's few threads.
    static QThreadPool *repairPool();

public Q_SLOTS:
    void checkAudioSource();
    void reportAudioLevel();
    void checkRecordingStatus();
    void addFrame();
    QList<QString> getOldAudioSources();

private:
    int stopController(QStringList *files);
    // The recording's width and microphone from the settings.
    int recordingWidth();
    QString recordingSource();
    // Tells the user once per recording, after it has stopped, that its microphone was given up: a box
    // shown while recording would hold the recording's controls and be recorded itself.
    void reportMicrophoneGivenUp();
    // Tells the user how much of the recording its folder was too slow to take, once it has stopped.
    void reportLoss();
    // The stopped recording's files are being finished, or a given-up count-down's capture is ending: hands
    // the files on once they are, and at the program's end gives them up when the folder takes nothing for
    // kEndNoProgressMs.
    void followFinish();
    void giveUpFinish();
    // Tells the user which recordings the start-up repair made whole or set aside, once nothing records or
    // counts down: a box shown then would hold the recording's controls and be recorded itself.
    void tellRepairs();

    SettingIntf *settings;
    std::unique_ptr<WinAVIRecordingCtrl> ctrl;
    std::unique_ptr<WinAudioLevelReporter> levelReporter;
    QTimer levelTimer;
    QTimer statusTimer;
    QTimer audioSourceTimer;
    QTimer frameTimer;
    qint64 lastAudioDeviceCount = 0;
    bool uncompressedRetry = false;
    bool microphoneReported = false;
    // Files of the attempt before the uncompressed retry; they belong to the same recording.
    QStringList earlierFiles;
    std::shared_ptr<std::atomic<bool>> repairCancelled = std::make_shared<std::atomic<bool>>(false);
    QFuture<RepairOutcome> repair;
    QFutureWatcher<RepairOutcome> repairWatch;
    // What the repair did that the user has not been told of yet.
    RepairOutcome untold;
    // Recordings an earlier run had to end before they were finished, with what they lacked.
    QStringList cutAtEnd;
    // A stop answered before the files were finished, and whether the program's end waits for them.
    bool finishPending = false;
    // What is being finished is a given-up count-down's capture: its empty file is removed, nothing handed on.
    bool finishingCancel = false;
    bool endWaits = false;
    qint64 endWrittenBytes = 0;
    QElapsedTimer endSinceProgress;
    QElapsedTimer endSinceLog;
};
