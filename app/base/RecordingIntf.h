#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The recording service: the screen and the microphone into AVI files. Operations return 0 (or more) on
// success and a negative status code on failure. Obtain it with RecordingImpl::getInstance and give it
// back with release().
class RecordingIntf : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~RecordingIntf() override = default;

    // Bits of actionStatus() and actionStatusChanged(): 1 when idle, 6 while running, 10 while paused, 16 while
    // a stopped recording's files are still being written.
    enum RecordingActionStatus : uint {
        // No recording runs: one may start.
        RECORDING_STATUS_IDLE = 1,
        // A recording runs or is paused: it may stop.
        RECORDING_STATUS_RECORDING = 2,
        // It may pause.
        RECORDING_STATUS_RUNNING = 4,
        // It may resume.
        RECORDING_STATUS_PAUSED = 8,
        // A stopped recording's files are still being written to a folder that answers late, or a given-up
        // count-down's capture still removes its file there; nothing may start until recordingFinished.
        RECORDING_STATUS_FINISHING = 16,
    };
    // What stopRecording and confirmExitWhileRecording answer when the recording has stopped and its files
    // are still being written: they come with recordingFinished.
    static constexpr int RECORDING_FINISHING = 1;

    virtual void release() = 0;
    virtual int startRecording() = 0;
    // Readies a recording while the count-down runs (the file, the encoder, the microphone), so that the
    // recorded time starts with startRecording; a cancelled count-down gives it up with
    // cancelPreparedRecording, which leaves the status at RECORDING_STATUS_FINISHING while the capture still
    // ends in a folder that answers late. A preparation that fails is left to startRecording to report.
    virtual void prepareRecording() {}
    virtual void cancelPreparedRecording() {}
    // files receives the paths written, in order; empty with RECORDING_FINISHING, when recordingFinished
    // brings them.
    virtual int stopRecording(QList<QString> *files) = 0;
    virtual int pauseRecording() = 0;
    virtual int resumeRecording() = 0;
    // The live mute of a running recording (its sound is then written as silence).
    virtual bool getMute() = 0;
    virtual int setMute(bool mute) = 0;
    // The configured microphone's volume in percent.
    virtual uint getVolume() = 0;
    virtual int setVolume(uint percent) = 0;
    // The level monitor is counted: each successful start needs one stop.
    virtual int startAudioMonitor() = 0;
    virtual void stopAudioMonitor() = 0;
    virtual int confirmExitWhileRecording(QList<QString> *files) = 0;
    // The microphones as the user tells them apart, and the sound server's name of each, in the same order:
    // the name is what a choice stores. The names belong to the list last given by audioSources() or
    // audioSourcesChanged.
    virtual QList<QString> audioSources() = 0;
    virtual QList<QString> audioSourceNames() = 0;
    // RecordingActionStatus bits.
    virtual uint actionStatus() = 0;
    // The program ends once the stopped recording's files are finished: the service waits for them while
    // their writing moves, and past a long stretch in which the folder takes nothing gives them up
    // (recordingFinished, not whole), says in the log what they lack and tells the next start.
    virtual void finishBeforeEnd() {}

Q_SIGNALS:
    void audioSourcesChanged(QList<QString> sources);
    void audioLevelReported(uint level);
    // A recording ended without being asked to: its status code and the files written.
    void recordStopped(int code, QList<QString> files);
    // A stop that answered RECORDING_FINISHING has its files: whole, or given up at the program's end with
    // what reached the folder. A given-up count-down's capture that ended late brings none.
    void recordingFinished(QList<QString> files, bool whole);
    void actionStatusChanged(uint status);
};
