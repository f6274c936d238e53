#include "WinAVIRecordingCtrl.h"

#include "AVIRecordingThread.h"
#include "AudioSource.h"
#include "RecordingLog.h"
#include "UsbDeviceMonitor.h"
#include "WinVolumeController.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Attempts to find a device's full name among the descriptions before its short name is used.
constexpr int kLongNameAttempts = 20;

struct CameraModel
{
    const char *modelText;
    QList<const char *> usbIds;
};

// Document cameras whose microphone goes away with them: a short model name in the microphone's name,
// and the cameras' USB ids.
const QList<CameraModel> &cameraModels()
{
    static const QList<CameraModel> models = {{"Q40", {"6d1b"}}, {"Q30", {"c3e7", "9b52"}}};
    return models;
}

QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
}

} // namespace

WinAVIRecordingCtrl::WinAVIRecordingCtrl(QObject *parent)
    : WinAVIRecordingCtrl(AVIRecordingThread::getInstance(), nullptr, parent)
{
    m_sharedVolume = WinVolumeController::instance();
    m_volume = m_sharedVolume.get();
}

WinAVIRecordingCtrl::WinAVIRecordingCtrl(QSharedPointer<AVIRecordingThread> thread, WinVolumeController *volume,
                                         QObject *parent)
    : QObject(parent)
    , m_thread(std::move(thread))
    , m_volume(volume)
{
}

WinAVIRecordingCtrl::~WinAVIRecordingCtrl()
{
    // A finish given up waits for a folder that takes nothing: the process's end bounds it, not this wait.
    if (m_finishGivenUp) {
        removeNotification();
        return;
    }
    QString name;
    stopRecording(name);
}

int WinAVIRecordingCtrl::heightForWidth(const QSize &desktop, int width, bool even)
{
    if (desktop.width() <= 0)
        return 0;
    int height = qAbs(desktop.height()) * width / qAbs(desktop.width());
    if (even && height % 2 != 0)
        ++height;
    return height;
}

QByteArray WinAVIRecordingCtrl::captureTerms(bool even, int width, int *height, const QString &audioSource)
{
    if (width != 0 && *height == 0)
        *height = heightForWidth(desktopSize(), width, even);
    const QList<AudioInput> inputs = m_volume->inputs();
    const QByteArray device = WinVolumeController::inputId(audioSource, inputs);
    // The camera that carries the microphone is told by the microphone's description, whatever the choice
    // stores.
    m_audioSource = audioSource;
    for (const AudioInput &input : inputs) {
        if (input.id == device)
            m_audioSource = input.description;
    }
    if (!device.isEmpty() || audioSource.isEmpty())
        return device;
    // Recording without a word, or with another microphone, would both surprise the user who chose this one.
    recordingLog(LogSystem::LOG_NOTICE,
                 "WinAVIRecordingCtrl::startRecording - %s is not present, recording its silence and telling so",
                 qUtf8Printable(audioSource));
    return AudioSource::kAbsentInput;
}

void WinAVIRecordingCtrl::watchDevices()
{
    if (m_notification)
        return;
    m_notification = new UsbDeviceMonitor(this);
    connect(m_notification, &UsbDeviceMonitor::deviceArrived, this, &WinAVIRecordingCtrl::deviceChanged);
    connect(m_notification, &UsbDeviceMonitor::deviceRemoved, this, &WinAVIRecordingCtrl::deviceChanged);
}

bool WinAVIRecordingCtrl::prepareRecording(int width, int height, const QString &audioSource)
{
    const QByteArray device = captureTerms(true, width, &height, audioSource);
    // The window is always the primary screen here.
    return m_thread->prepareRecording(0, width, height, device);
}

bool WinAVIRecordingCtrl::startCommon(const QString &codec, bool timerMode, int width, int height,
                                      const QString &audioSource)
{
    const QByteArray device = captureTerms(!timerMode, width, &height, audioSource);
    // The window is always the primary screen here.
    const bool started = timerMode ? m_thread->startRecording(codec, 0, width, height, device)
                                   : m_thread->startRecording(0, width, height, device);
    watchDevices();
    // The thread-mode start answers false only when it could not begin (a nearly full disk, a file that
    // could not be made): a capture that began and then failed at once, before this answer, is reported by
    // the status poll like any later failure. The timer-mode start's thread keeps running after a failure.
    return timerMode ? m_thread->isRecording() : started;
}

bool WinAVIRecordingCtrl::startRecording(int width, int height, const QString &audioSource)
{
    return startCommon(QString(), false, width, height, audioSource);
}

bool WinAVIRecordingCtrl::startRecording(const QString &codec, int width, int height, const QString &audioSource)
{
    return startCommon(codec, true, width, height, audioSource);
}

bool WinAVIRecordingCtrl::removeNotification()
{
    delete m_notification;
    m_notification = nullptr;
    return true;
}

bool WinAVIRecordingCtrl::stopRecording(QString &fileName)
{
    m_thread->stopRecording();
    fileName = m_thread->outputFile();
    return removeNotification();
}

bool WinAVIRecordingCtrl::stopRecordingWithin(int waitMs, QStringList *files)
{
    const bool finished = m_thread->stopWithin(waitMs);
    if (finished && files)
        *files = m_thread->recordedFiles();
    removeNotification();
    return finished;
}

QStringList WinAVIRecordingCtrl::recordedFiles() const
{
    return m_thread->recordedFiles();
}

quint32 WinAVIRecordingCtrl::lostMs() const
{
    return m_thread->lostMs();
}

bool WinAVIRecordingCtrl::togglePause()
{
    return m_thread->togglePause();
}

bool WinAVIRecordingCtrl::isRecording()
{
    return m_thread->isRecording();
}

bool WinAVIRecordingCtrl::addFrame()
{
    return isRecording() && m_thread->addFrame();
}

int WinAVIRecordingCtrl::errorCode()
{
    return m_thread->errorCode();
}

QString WinAVIRecordingCtrl::failureCause()
{
    return m_thread->failureCause();
}

bool WinAVIRecordingCtrl::microphoneGivenUp()
{
    return m_thread->microphoneGivenUp();
}

void WinAVIRecordingCtrl::setMute(bool mute)
{
    m_thread->setMute(mute);
}

bool WinAVIRecordingCtrl::getMute()
{
    return m_thread->getMute();
}

void WinAVIRecordingCtrl::setVolume(uint percent)
{
    m_volume->setVolume(uint(quint64(percent) * 65535 / 100), WinVolumeController::SOURCE);
}

uint WinAVIRecordingCtrl::getVolume()
{
    return m_volume->getVolume(WinVolumeController::SOURCE) * 100 / 65535;
}

int WinAVIRecordingCtrl::audioDeviceCount()
{
    return m_volume->deviceCount();
}

QStringList WinAVIRecordingCtrl::audioSourceList()
{
    const QList<AudioInput> inputs = m_volume->inputs();
    if (inputs.size() == m_cachedSources.size())
        return m_cachedSources;
    QStringList longNames = m_volume->deviceLongNames();
    bool reopened = false;
    QStringList fresh;
    QList<QByteArray> ids;
    for (const AudioInput &input : inputs) {
        // Each device its own full name, as its product name is shared by the devices that begin alike.
        QString name = input.description.left(WinVolumeController::kProductNameLength);
        for (int attempt = 0; attempt < kLongNameAttempts; ++attempt) {
            if (longNames.contains(input.description)) {
                name = input.description;
                break;
            }
            if (!reopened) {
                m_volume->reopenMixers();
                reopened = true;
            }
            longNames = m_volume->deviceLongNames();
        }
        fresh.append(name);
        ids.append(input.id);
    }
    // Two microphones of one name (two of a kind plugged in, two sources given one description) are told
    // apart by the sound server's own names, which stay theirs while they are plugged in.
    QStringList labels = fresh;
    for (qsizetype index = 0; index < fresh.size(); ++index) {
        if (fresh.count(fresh.at(index)) > 1)
            labels[index] = QStringLiteral("%1 (%2)").arg(fresh.at(index), QString::fromUtf8(ids.at(index)));
    }
    if (sourceListsDiffer(m_cachedSources, labels) || ids != m_cachedIds) {
        m_cachedSources = labels;
        m_cachedIds = ids;
    }
    return m_cachedSources;
}

bool WinAVIRecordingCtrl::sourceListsDiffer(const QStringList &cached, const QStringList &fresh)
{
    auto containedInAny = [](const QString &text, const QStringList &longer) {
        return std::any_of(longer.begin(), longer.end(), [&text](const QString &l) { return l.contains(text); });
    };
    for (const QString &old : cached) {
        if (!std::any_of(fresh.begin(), fresh.end(), [&old](const QString &n) { return old.contains(n); }))
            return true;
    }
    for (const QString &entry : fresh) {
        if (!containedInAny(entry, cached))
            return true;
    }
    return false;
}

QByteArray WinAVIRecordingCtrl::audioSourceId(const QString &name)
{
    return WinVolumeController::inputId(name, m_volume->inputs());
}

QStringList WinAVIRecordingCtrl::cachedAudioSources() const
{
    return m_cachedSources;
}

QStringList WinAVIRecordingCtrl::cachedAudioSourceNames() const
{
    QStringList names;
    for (const QByteArray &id : m_cachedIds)
        names.append(QString::fromUtf8(id));
    return names;
}

bool WinAVIRecordingCtrl::matchesCameraMicrophone(const QString &source, const QString &path)
{
    for (const CameraModel &model : cameraModels()) {
        if (!source.contains(QLatin1String(model.modelText), Qt::CaseInsensitive))
            continue;
        for (const char *id : model.usbIds) {
            if (path.contains(QLatin1String(id), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

void WinAVIRecordingCtrl::deviceChanged(const QString &path)
{
    if (!matchesCameraMicrophone(m_audioSource, path))
        return;
    recordingLog(LogSystem::LOG_NOTICE,
                 "WinAVIRecordingCtrl::deviceChanged - the camera with the microphone %s "
                 "came or went, recording goes on without sound",
                 qUtf8Printable(m_audioSource));
    m_thread->stopAudioCapture();
}
