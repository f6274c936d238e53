#pragma once

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QStringList>

#include <memory>

class AVIRecordingThread;
class UsbDeviceMonitor;
class WinVolumeController;

// The AVI engine as the recording service sees it: turns a recording size and a microphone name into the
// capture thread's terms, forwards pause, mute, volume and frame requests, lists the microphones under
// their full names, and stops the sound when the document camera that carries the chosen microphone is
// plugged in or out while recording.
class WinAVIRecordingCtrl : public QObject
{
    Q_OBJECT

public:
    // The process's capture thread and volume controller.
    explicit WinAVIRecordingCtrl(QObject *parent = nullptr);
    WinAVIRecordingCtrl(QSharedPointer<AVIRecordingThread> thread, WinVolumeController *volume,
                        QObject *parent = nullptr);
    // Stops a running capture and waits for its files.
    ~WinAVIRecordingCtrl() override;

    // Records on the capture thread. A width with a height of 0 takes the height from the screen's
    // aspect, made even.
    bool startRecording(int width, int height, const QString &audioSource);
    // Readies a recording of these terms during the count-down; the next startRecording starts it, a
    // stopRecording gives it up.
    bool prepareRecording(int width, int height, const QString &audioSource);
    // The same with the first frame in codec ("DIB " uncompressed); the height is kept as computed.
    bool startRecording(const QString &codec, int width, int height, const QString &audioSource);
    bool stopRecording(QString &fileName);
    // Asks the recording of either mode to end and waits up to waitMs for its files: true with them in files,
    // false while the capture still finishes them (isRecording() until it has; recordedFiles() then).
    bool stopRecordingWithin(int waitMs, QStringList *files);
    QStringList recordedFiles() const;
    // The recorded time the folder was too slow to take.
    quint32 lostMs() const;
    // The program ends without the running finish, whose folder takes nothing: the destructor does not wait
    // for it.
    void giveUpFinish() { m_finishGivenUp = true; }

    bool togglePause();
    bool isRecording();
    bool addFrame();
    int errorCode();
    // Why the capture ended by itself; empty otherwise.
    QString failureCause();
    // Whether the running recording's microphone was given up.
    bool microphoneGivenUp();
    void setMute(bool mute);
    bool getMute();
    void setVolume(uint percent);
    uint getVolume();
    int audioDeviceCount();
    // The microphones in device order under their full names, two of one name each followed by its sound
    // server's name; rebuilt only when the number of devices differs from the list held.
    QStringList audioSourceList();
    // The id of the named microphone among the devices now present (WinVolumeController::inputId), which the
    // recording opens whatever devices come or go before it does; empty when it is not present, and the
    // recording then gives that microphone up (AudioSource::kAbsentInput).
    QByteArray audioSourceId(const QString &name);
    QStringList cachedAudioSources() const;
    // The sound server's name of each microphone of the list held, in its order: what a choice stores.
    QStringList cachedAudioSourceNames() const;

    // Height of a recording width wide on a desktop of that size.
    static int heightForWidth(const QSize &desktop, int width, bool even);
    // Whether the device at path is the document camera that carries the microphone named source.
    static bool matchesCameraMicrophone(const QString &source, const QString &path);
    // Whether two source lists name different devices (an entry of one contained in no entry of the other).
    static bool sourceListsDiffer(const QStringList &cached, const QStringList &fresh);

public Q_SLOTS:
    // A device arrived or left.
    void deviceChanged(const QString &path);

private:
    bool startCommon(const QString &codec, bool timerMode, int width, int height, const QString &audioSource);
    // The capture thread's terms for a recording size and a microphone name.
    QByteArray captureTerms(bool even, int width, int *height, const QString &audioSource);
    void watchDevices();
    bool removeNotification();

    QSharedPointer<AVIRecordingThread> m_thread;
    WinVolumeController *m_volume;
    // The process's controller, held when none was given: it ends with its last user, before the
    // application object.
    std::shared_ptr<WinVolumeController> m_sharedVolume;
    QString m_audioSource;
    QStringList m_cachedSources;
    QList<QByteArray> m_cachedIds;
    UsbDeviceMonitor *m_notification = nullptr;
    bool m_finishGivenUp = false;
};
