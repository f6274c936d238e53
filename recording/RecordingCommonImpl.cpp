#include "RecordingCommonImpl.h"

#include "LumoSystem.h"
#include "MessageBoxes.h"
#include "PathWorkers.h"
#include "RecordingLog.h"
#include "SettingImpl.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QWidget>

namespace {

int folderAnswerWaitMs = RecordingCommonImpl::kFolderAnswerWaitMs;

} // namespace

QRecursiveMutex &RecordingCommonImpl::recordingMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

RecordingCommonImpl::RecordingCommonImpl(QObject *parent)
    : RecordingIntf(parent)
    , freeSpace(&LumoSystem::freeSpace)
{
    connect(this, &RecordingCommonImpl::emitRecordStoppedOnMain, this, &RecordingCommonImpl::emitRecordStopped);
    connect(this, &RecordingCommonImpl::emitRecordStoppedWithErrorOnMain, this,
            &RecordingCommonImpl::emitRecordStoppedWithError);
    connect(this, &RecordingCommonImpl::emitRecordInterruptedOnMain, this, &RecordingCommonImpl::emitRecordInterrupted);
}

RecordingCommonImpl::~RecordingCommonImpl() = default;

void RecordingCommonImpl::setFolderAnswerWaitForTest(int ms)
{
    folderAnswerWaitMs = ms;
}

void RecordingCommonImpl::setFreeSpaceQuery(FreeSpaceQuery query)
{
    freeSpace = std::move(query);
}

QMessageBox::StandardButton RecordingCommonImpl::warningBox(const QString &text, const QString &informativeText,
                                                            QMessageBox::StandardButtons buttons,
                                                            QMessageBox::StandardButton defaultButton)
{
    // A box of the service's own, kept off whatever window happens to be active.
    MessageBoxes::Request request;
    request.fromService = true;
    request.title = tr("Warning");
    request.icon = QMessageBox::Warning;
    request.text = text;
    request.informativeText = informativeText;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return MessageBoxes::exec(request);
}

void RecordingCommonImpl::release()
{
    if (releaseReference(recordingMutex()))
        delete this;
}

void RecordingCommonImpl::addRef()
{
    addReference(recordingMutex());
}

void RecordingCommonImpl::setStatus(uint newStatus)
{
    status = newStatus;
    emit actionStatusChanged(status);
}

void RecordingCommonImpl::enterIdle()
{
    recording = false;
    paused = false;
    if (recordingHoldsMonitor) {
        recordingHoldsMonitor = false;
        stopAudioMonitor();
    }
    setStatus(RECORDING_STATUS_IDLE);
}

void RecordingCommonImpl::enterFinishing()
{
    enterIdle();
    finishing = true;
    setStatus(RECORDING_STATUS_FINISHING);
}

void RecordingCommonImpl::finishedStopping(const QList<QString> &files, bool whole)
{
    QMutexLocker locker(&recordingMutex());
    if (!finishing)
        return;
    // A finish given up at the end leaves its capture writing: nothing may start beside it.
    if (whole) {
        finishing = false;
        setStatus(RECORDING_STATUS_IDLE);
    }
    emit recordingFinished(files, whole);
}

RecordingCommonImpl::FolderAnswer RecordingCommonImpl::lookAtFolder(const QString &chosen,
                                                                    const FreeSpaceQuery &freeSpace)
{
    FolderAnswer answer;
    const QString folder = SettingImpl::savePathFor(chosen);
    answer.folder = folder;
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        recordingLog(LogSystem::LOG_NOTICE, "RecordingCommonImpl::startRecording() - Dir %s can't not be created",
                     qUtf8Printable(folder));
    answer.exists = QDir(folder).exists();
    if (!answer.exists)
        return answer;
    answer.writable = QFileInfo(folder).isWritable();
    if (answer.writable)
        answer.freeBytes = freeSpace(folder);
    return answer;
}

void RecordingCommonImpl::askFolder(const QString &chosen)
{
    if (folderLook.isValid() && lookedFolder == chosen)
        return;
    lookedFolder = chosen;
    folderAsked.start();
    folderAnswered = std::make_shared<QSemaphore>();
    folderLook = PathWorkers::run(
        chosen,
        [](const QString &chosen, const FreeSpaceQuery &freeSpace, const std::shared_ptr<QSemaphore> &done) {
            const FolderAnswer answer = lookAtFolder(chosen, freeSpace);
            done->release();
            return answer;
        },
        chosen, freeSpace, folderAnswered);
}

void RecordingCommonImpl::forgetFolderLook()
{
    // A look still waiting for a thread of its stalled share is not run at all.
    folderLook.cancel();
    folderLook = {};
    folderAnswered.reset();
    lookedFolder.clear();
}

void RecordingCommonImpl::prepareRecording()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (recording || prepared || finishing)
        return;
    // The folder is looked at while the overlay counts: the start then finds its answer waiting.
    SettingImpl *settings = SettingImpl::getInstance();
    askFolder(settings->chosenSavePath());
    settings->release();
    prepared = doPrepareRecording();
}

void RecordingCommonImpl::cancelPreparedRecording()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    forgetFolderLook();
    if (recording || !prepared)
        return;
    prepared = false;
    // A readied capture still ending holds the screen, the microphone and its file's name as a stopped
    // recording's finish does: nothing starts until it has ended.
    if (doCancelPreparedRecording() == RECORDING_STOPPED_FINISHING) {
        finishing = true;
        setStatus(RECORDING_STATUS_FINISHING);
    }
}

int RecordingCommonImpl::startRecording()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    // The capture is one: a recording whose files are still being written holds it.
    if (recording || finishing)
        return RECORDING_ALREADY_RECORDING;
    // A start refused before the engine takes over gives up what the count-down readied.
    auto cancelPrepared = qScopeGuard([this] { cancelPreparedRecording(); });
    // The folder as chosen: whether it is there is the look's to find out.
    SettingImpl *settings = SettingImpl::getInstance();
    const QString chosen = settings->chosenSavePath();
    settings->release();
    // Without a count-down the look is asked only now.
    askFolder(chosen);
    // One look per start: the next start looks again, the folder may have changed meanwhile.
    QFuture<FolderAnswer> look = std::exchange(folderLook, {});
    const std::shared_ptr<QSemaphore> answered = std::exchange(folderAnswered, {});
    lookedFolder.clear();
    const int waitMs = int(qMax<qint64>(0, folderAnswerWaitMs - folderAsked.elapsed()));
    if (!look.isFinished() && !answered->tryAcquire(1, waitMs)) {
        look.cancel();
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::startRecording - %s does not answer",
                     qUtf8Printable(chosen));
        warningBox(tr("The recording folder does not answer."),
                   tr("Cannot start recording in %1.").arg(QDir::toNativeSeparators(chosen)));
        return RECORDING_FOLDER_NOT_ANSWERING;
    }
    const FolderAnswer answer = look.result();
    const QString &folder = answer.folder;
    if (!answer.exists)
        return RECORDING_NO_SPACE;
    if (!answer.writable) {
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::startRecording - Permission Denied");
        warningBox(tr("Permission Denied! You do not have access to the directory."),
                   tr("You do not have permission to write to %1.").arg(QDir::toNativeSeparators(folder)));
        return RECORDING_FOLDER_NOT_WRITABLE;
    }
    if (answer.freeBytes <= kStartFreeBytesFloor) {
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::startRecording - Not enough disk space!");
        warningBox(tr("Not enough disk space!"), tr("Cannot start recording!"));
        return RECORDING_NO_SPACE;
    }
    cancelPrepared.dismiss();
    prepared = false;
    const int result = doStartRecording();
    if (result < 0)
        return result;
    recording = true;
    paused = false;
    // Without a microphone the recording still runs; it then holds no monitor user to give back.
    recordingHoldsMonitor = startAudioMonitor() >= 0;
    setStatus(RECORDING_STATUS_RECORDING | RECORDING_STATUS_RUNNING);
    return RECORDING_OK;
}

int RecordingCommonImpl::stopRecording(QList<QString> *files)
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (!recording)
        return RECORDING_NOT_RECORDING;
    const int result = doStopRecording(files);
    if (result < 0)
        return result;
    if (result == RECORDING_STOPPED_FINISHING) {
        enterFinishing();
        return RECORDING_STOPPED_FINISHING;
    }
    enterIdle();
    return RECORDING_OK;
}

int RecordingCommonImpl::pauseRecording()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (!recording)
        return RECORDING_NOT_RECORDING;
    if (paused)
        return RECORDING_ALREADY_PAUSED;
    const int result = doPauseRecording();
    if (result < 0)
        return result;
    paused = true;
    setStatus(RECORDING_STATUS_RECORDING | RECORDING_STATUS_PAUSED);
    return RECORDING_OK;
}

int RecordingCommonImpl::resumeRecording()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (!recording)
        return RECORDING_NOT_RECORDING;
    if (!paused)
        return RECORDING_NOT_PAUSED;
    const int result = doResumeRecording();
    if (result < 0)
        return result;
    paused = false;
    setStatus(RECORDING_STATUS_RECORDING | RECORDING_STATUS_RUNNING);
    return RECORDING_OK;
}

int RecordingCommonImpl::startAudioMonitor()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (audioMonitorUsers == 0) {
        const int result = doStartAudioMonitor();
        if (result < 0)
            return result;
    }
    ++audioMonitorUsers;
    return RECORDING_OK;
}

void RecordingCommonImpl::stopAudioMonitor()
{
    checkCaller();
    QMutexLocker locker(&recordingMutex());
    if (audioMonitorUsers <= 0)
        return;
    if (--audioMonitorUsers == 0)
        doStopAudioMonitor();
}

int RecordingCommonImpl::confirmExitWhileRecording(QList<QString> *files)
{
    checkCaller();
    if (!recording)
        return RECORDING_OK;
    const QMessageBox::StandardButton answer = warningBox(tr("Do you really want to exit Quillo?"),
                                                          tr("Recording in progress"),
                                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return RECORDING_EXIT_REFUSED;
    const int result = doStopRecording(files);
    QMutexLocker locker(&recordingMutex());
    if (result == RECORDING_STOPPED_FINISHING) {
        enterFinishing();
        return RECORDING_STOPPED_FINISHING;
    }
    enterIdle();
    if (result < 0) {
        if (files)
            files->clear();
        return RECORDING_EXIT_STOP_FAILED;
    }
    return RECORDING_OK;
}

uint RecordingCommonImpl::actionStatus()
{
    checkCaller();
    return status;
}

void RecordingCommonImpl::forceStopRecording(bool destinationRemoved)
{
    QMutexLocker locker(&recordingMutex());
    QList<QString> files;
    if (stopRecording(&files) < 0 && recording) {
        // The capture has ended whatever the stop answered; showing it as running would leave the user
        // with a recording that can neither record nor be stopped.
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::forceStopRecording - the stop failed");
        enterIdle();
    }
    if (destinationRemoved)
        files.clear();
    emit emitRecordStoppedOnMain(files);
}

void RecordingCommonImpl::forceStopRecordingWithError(int code, const QString &text)
{
    QMutexLocker locker(&recordingMutex());
    QList<QString> files;
    if (stopRecording(&files) < 0 && recording) {
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::forceStopRecordingWithError - the stop failed");
        enterIdle();
    }
    emit emitRecordStoppedWithErrorOnMain(code, text, files);
}

void RecordingCommonImpl::forceStopRecordingInterrupted(const QString &cause)
{
    QMutexLocker locker(&recordingMutex());
    if (!recording)
        return;
    QList<QString> files;
    if (stopRecording(&files) < 0 && recording) {
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingCommonImpl::forceStopRecordingInterrupted - the stop failed");
        enterIdle();
    }
    emit emitRecordInterruptedOnMain(cause, files);
}

void RecordingCommonImpl::emitRecordInterrupted(QString cause, QList<QString> files)
{
    QMutexLocker locker(&recordingMutex());
    warningBox(tr("Recording interrupted."), cause);
    emit recordStopped(RECORDING_NO_SPACE, files);
}

void RecordingCommonImpl::emitRecordStopped(QList<QString> files)
{
    // Whether the file is still there is the folder's to answer, on its own threads: a share that stalls
    // delays the box, never the window.
    if (files.isEmpty()) {
        tellStopped(files, false);
        return;
    }
    const QString first = files.first();
    PathWorkers::runFor(
        this, first, [first] { return QFileInfo(first).isFile(); },
        [this, files](bool stillThere) { tellStopped(files, stillThere); });
}

void RecordingCommonImpl::tellStopped(const QList<QString> &files, bool stillThere)
{
    QMutexLocker locker(&recordingMutex());
    warningBox(stillThere ? tr("Not enough disk space!") : tr("Destination disk removed!"),
               tr("Recording interrupted."));
    if (stillThere)
        emit recordStopped(RECORDING_NO_SPACE, files);
    else
        emit recordStopped(RECORDING_DESTINATION_REMOVED, QList<QString>());
}

void RecordingCommonImpl::emitRecordStoppedWithError(int code, QString text, QList<QString> files)
{
    // What was written before the error is the user's: the window offers it for saving. A file the engine
    // named but never wrote, or that holds nothing, is no recording to offer. The sizes are the folder's to
    // answer, on its own threads.
    const auto tell = [this, code, text](const QList<QString> &kept) {
        warningBox(tr("Recording interrupted."), text);
        emit recordStopped(code, kept);
    };
    if (files.isEmpty()) {
        tell(files);
        return;
    }
    PathWorkers::runFor(
        this, files.first(),
        [files] {
            QList<QString> kept;
            for (const QString &file : files) {
                if (QFileInfo(file).size() > 0)
                    kept << file;
            }
            return kept;
        },
        tell);
}
