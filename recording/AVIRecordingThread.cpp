#include "AVIRecordingThread.h"

#include "AviRepair.h"
#include "DestinationWatch.h"
#include "LumoSystem.h"
#include "MessageBoxes.h"
#include "RecordingLog.h"
#include "SettingImpl.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>

namespace {

// The first frame is tried this often in a row before the start counts as failed: the first set-up may
// fail once (and the file is then created anew) and a grab may come back empty.
constexpr int kFirstFrameAttempts = 11;

// The capture objects of the process, for the finish at exit. The mutex needs no constructor, so that it
// works at any point of the process's end; only the constructions and destructions of the objects (on the
// GUI thread) and the thread that calls exit() take it, never a capture thread.
QBasicMutex capturesMutex;
QSet<AVIRecordingThread *> captures;

} // namespace

void AVIRecordingThread::finishCapturesAtExit()
{
    const QMutexLocker locker(&capturesMutex);
    for (AVIRecordingThread *capture : std::as_const(captures)) {
        // A capture thread that ends the process itself cannot wait for its own finish.
        if (!capture->isRunning() || capture == QThread::currentThread())
            continue;
        if (capture->stuckInItsFolder()) {
            // Nothing is recorded yet, and a share that stalls may not answer before the process must end.
            recordingLog(LogSystem::LOG_WARNING, "AVIRecordingThread - the process ends while a capture's file "
                                                 "is still being made: it is not waited for");
            capture->requestStop();
            continue;
        }
        recordingLog(LogSystem::LOG_WARNING, "AVIRecordingThread - the process ends during a recording or its "
                                             "count-down: its files are seen to first");
        capture->requestStopAndWait();
    }
}

void AVIRecordingThread::registerExitHandlerOnce()
{
    // exit() runs its functions in the reverse order of their registration, static destructors among them:
    // the finish runs before the teardown of every static made before the registration.
    static const bool registered = [] {
        const bool done = std::atexit(&AVIRecordingThread::finishCapturesAtExit) == 0;
        if (!done)
            recordingLog(LogSystem::LOG_WARNING, "AVIRecordingThread - no finish at exit could be registered");
        return done;
    }();
    Q_UNUSED(registered)
}

QSharedPointer<AVIRecordingThread> AVIRecordingThread::getInstance()
{
    // At the process's end a capture still held by its stalled folder is left to the end of the process:
    // destroying it would wait for the folder.
    static QSharedPointer<AVIRecordingThread> instance(new AVIRecordingThread, [](AVIRecordingThread *capture) {
        if (!capture->stuckInItsFolder())
            delete capture;
    });
    return instance;
}

bool AVIRecordingThread::stuckInItsFolder() const
{
    return isRunning() && m_opened.available() == 0;
}

AVIRecordingThread::AVIRecordingThread(QObject *parent)
    : QThread(parent)
    , m_freeSpace(&LumoSystem::freeSpace)
{
    const QMutexLocker locker(&capturesMutex);
    captures.insert(this);
}

AVIRecordingThread::~AVIRecordingThread()
{
    {
        const QMutexLocker locker(&capturesMutex);
        captures.remove(this);
    }
    // Deleting a running thread would end the process: here, at its end, the wait is the capture's own.
    if (!requestStopAndWait())
        wait();
}

void AVIRecordingThread::setBackends(const RecordingBackends &backends)
{
    m_writer.setBackends(backends);
}

void AVIRecordingThread::setFreeSpaceQuery(FreeSpaceQuery query)
{
    m_freeSpace = std::move(query);
}

QString AVIRecordingThread::saveFolderSetting()
{
    SettingImpl *settings = SettingImpl::getInstance();
    QString folder = settings->chosenSavePath();
    if (folder.isEmpty()) {
        settings->setSavePath(QDir::homePath() + QStringLiteral("/Quillo/"));
        folder = settings->chosenSavePath();
    }
    settings->release();
    return folder;
}

QString AVIRecordingThread::outputFileName(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    if (!QDir(folder).exists())
        QDir::root().mkpath(folder);
    // A recording started in the same second as the one before it (the uncompressed retry) must not
    // overwrite that one's file: it takes the next free second.
    QDateTime time = QDateTime::currentDateTime();
    QString name;
    do {
        name = folder + QStringLiteral("Quillo-") + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
               + QStringLiteral(".avi");
        time = time.addSecs(1);
    } while (QFileInfo::exists(name));
    return name;
}

bool AVIRecordingThread::freeSpaceEnough()
{
    const qint64 free = m_freeSpace(QDir::cleanPath(m_folder));
    return free >= kMinFreeBytes;
}

bool AVIRecordingThread::openOutput()
{
    // Before the first frame, so that the window's frame pump, which reads it, comes only after.
    m_folder = SettingImpl::savePathFor(m_folder);
    const QString file = outputFileName(m_folder);
    {
        QMutexLocker locker(&m_causeMutex);
        m_outputFile = file;
    }
    bool opened = false;
    if (!freeSpaceEnough()) {
        endCapture(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH, tr("Not enough disk space for recording."));
    } else {
        m_writer.setFileName(file);
        opened = m_writer.openFirstFile();
        if (!opened)
            endCapture(RECORDING_THREAD_INITIALIZE_FAILED,
                       tr("The recording's file could not be made in %1.").arg(QDir::toNativeSeparators(m_folder)));
    }
    m_openFailed = !opened;
    m_opened.release();
    return opened;
}

bool AVIRecordingThread::openDidNotFail(bool quiet)
{
    if (!m_opened.tryAcquire(1, kOpenAnswerMs)) {
        recordingLog(LogSystem::LOG_WARNING,
                     "AVIRecordingThread - the file is not open after %d ms: the folder "
                     "is slow, the recording starts once it opens",
                     kOpenAnswerMs);
        return true;
    }
    // Taken for this look only: a later look (the start after a count-down) takes the same outcome.
    m_opened.release();
    if (!m_openFailed)
        return true;
    if (!quiet)
        MessageBoxes::warning(nullptr, tr("Warning"), failureCause());
    return false;
}

AVIRecordingThread::StartOutcome AVIRecordingThread::beginCapture(bool timerMode, bool quiet, const QString &codec,
                                                                  WId window, int width, int height,
                                                                  const QByteArray &audioDevice)
{
    m_running = false;
    if (isRunning()) {
        m_running = true;
        m_errorCode = RECORDING_THREAD_ALREADY_RECORDING;
        return StartOutcome::AlreadyRunning;
    }
    const QString reason = m_writer.unavailableReason();
    if (!reason.isEmpty()) {
        // Recording a screen that cannot be read would only give black frames.
        if (!quiet)
            MessageBoxes::warning(nullptr, tr("Warning"), reason);
        m_errorCode = RECORDING_THREAD_INITIALIZE_FAILED;
        return StartOutcome::Failed;
    }
    if (!m_writer.setUp(window, width, height, audioDevice)) {
        m_errorCode = RECORDING_THREAD_INITIALIZE_FAILED;
        return StartOutcome::Failed;
    }
    // The file is named and opened by the capture thread (openOutput): the folder may be a share that stalls.
    m_folder = saveFolderSetting();
    {
        QMutexLocker cause(&m_causeMutex);
        m_outputFile.clear();
    }
    m_opened.acquire(m_opened.available());
    m_openFailed = false;
    m_running = true;
    m_errorCode = RECORDING_THREAD_NO_ERROR;
    {
        QMutexLocker cause(&m_causeMutex);
        m_failureCause.clear();
    }
    m_timerMode = timerMode;
    m_firstCodec = codec;
    m_firstFrameWritten = false;
    m_stopRequested = false;
    m_go.acquire(m_go.available());
    // A capture that outlived its start's wait released it late.
    m_firstFrameDone.acquire(m_firstFrameDone.available());
    m_started = false;
    start(QThread::TimeCriticalPriority);
    return StartOutcome::Started;
}

bool AVIRecordingThread::prepareRecording(WId window, int width, int height, const QByteArray &audioDevice)
{
    QMutexLocker locker(&m_mutex);
    if (m_prepared || isRunning())
        return false;
    m_prepared = beginCapture(false, true, QString(), window, width, height, audioDevice) == StartOutcome::Started;
    // The display going during the count-down ends the process by exit() with the prepared file still empty.
    if (m_prepared)
        registerExitHandlerOnce();
    return m_prepared;
}

bool AVIRecordingThread::startRecording(WId window, int width, int height, const QByteArray &audioDevice)
{
    QMutexLocker locker(&m_mutex);
    if (m_prepared) {
        // A prepared capture that ended by itself meanwhile reports it through the status poll; one whose
        // file could not be made was never a recording.
        m_prepared = false;
        if (!openDidNotFail(false))
            return false;
        m_writer.markStart();
        m_started = true;
        m_go.release();
        return true;
    }
    const StartOutcome outcome = beginCapture(false, false, QString(), window, width, height, audioDevice);
    if (outcome == StartOutcome::Failed)
        return false;
    if (outcome == StartOutcome::Started) {
        m_started = true;
        m_go.release();
        if (!openDidNotFail(false)) {
            // Ends at once without a file: a start right after this one finds it gone.
            wait(QDeadlineTimer(kOpenAnswerMs));
            return false;
        }
    }
    return true;
}

bool AVIRecordingThread::startRecording(const QString &codec, WId window, int width, int height,
                                        const QByteArray &audioDevice)
{
    StartOutcome outcome;
    {
        QMutexLocker locker(&m_mutex);
        outcome = beginCapture(true, false, codec, window, width, height, audioDevice);
    }
    if (outcome != StartOutcome::Started)
        return outcome == StartOutcome::AlreadyRunning;
    m_started = true;
    m_go.release();
    // The frames are grabbed and encoded on the capture thread; the caller only learns how the first went.
    if (!m_firstFrameDone.tryAcquire(1, kFirstFrameLimitMs)) {
        recordingLog(LogSystem::LOG_ERROR, "AVIRecordingThread::startRecording - no first frame within %d ms",
                     kFirstFrameLimitMs);
        m_errorCode = RECORDING_THREAD_ADD_FRAME_FAILED;
        return false;
    }
    if (m_firstFrameWritten)
        return true;
    if (m_openFailed) {
        MessageBoxes::warning(nullptr, tr("Warning"), failureCause());
        return false;
    }
    m_errorCode = RECORDING_THREAD_ADD_FRAME_FAILED;
    return false;
}

void AVIRecordingThread::run()
{
    // The stop flag was cleared by the start: clearing it here would lose a stop asked right after it.
    const bool timerMode = m_timerMode;
    const QString firstCodec = timerMode ? m_firstCodec : QString();
    if (!openOutput()) {
        m_writer.finalize();
        if (timerMode) {
            m_firstFrameWritten = false;
            m_firstFrameDone.release();
        } else {
            m_running = false;
        }
        return;
    }
    // The encoder is opened and its first frames' costs paid here, before the first grab starts the recorded
    // time, so that the first second gets a picture in every slot. The start has returned already: the
    // window keeps answering meanwhile.
    m_writer.prepareVideo(firstCodec);
    // A prepared capture waits here for the count-down's end; a stop releases it too.
    m_go.acquire();
    const bool cancelled = !m_started;
    int result = WinAVIRecordingImpl::FRAME_NOTHING_WRITTEN;
    for (int attempt = 0; !cancelled && attempt < kFirstFrameAttempts; ++attempt) {
        result = m_writer.writeFrame(firstCodec);
        // Timer mode goes on after a failed set-up too: its later frames set up XviD with its fall-back.
        if (result == WinAVIRecordingImpl::FRAME_WRITTEN
            || (timerMode && result == WinAVIRecordingImpl::FRAME_SETUP_FAILED))
            break;
    }
    const bool started = result == WinAVIRecordingImpl::FRAME_WRITTEN
                         || (timerMode && result == WinAVIRecordingImpl::FRAME_SETUP_FAILED);
    // Registered once the first frame is written (the microphone open by then, and with it the sound client's
    // statics made), the finish at exit runs before their teardown.
    if (started)
        registerExitHandlerOnce();
    if (timerMode) {
        m_firstFrameWritten = started;
        m_firstFrameDone.release();
    }
    if (!started && !cancelled) {
        m_stopRequested = true;
        if (!timerMode)
            m_errorCode = result == WinAVIRecordingImpl::FRAME_SETUP_FAILED ? RECORDING_THREAD_VIDEO_CODEC_FAILED
                                                                            : RECORDING_THREAD_ADD_FRAME_FAILED;
        recordingLog(LogSystem::LOG_ERROR, "AVIRecordingThread::run - first frame failed (%d)", result);
    }
    // The free-space query cannot see a removed folder: it answers for the nearest folder still there.
    QDeadlineTimer nextDestinationCheck(0);
    while (!m_stopRequested) {
        if (!freeSpaceEnough()) {
            m_writer.markDiskFull();
            endCapture(RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH, tr("The free space fell below the floor."));
            break;
        }
        if (nextDestinationCheck.hasExpired()) {
            nextDestinationCheck.setRemainingTime(kDestinationCheckMs);
            const QStringList files = m_writer.recordedFiles();
            struct stat written;
            if (!files.isEmpty() && m_writer.writtenFileStatus(&written)
                && !DestinationWatch::stillThere(files.last(), written)) {
                endCapture(RECORDING_THREAD_DESTINATION_GONE, tr("The file being recorded was removed."));
                break;
            }
        }
        const int written = m_writer.writeFrame(QString());
        if (written == WinAVIRecordingImpl::FRAME_SCREEN_LOST) {
            endCapture(RECORDING_THREAD_SCREEN_LOST, m_writer.failureCause());
            break;
        }
        if (written == WinAVIRecordingImpl::FRAME_WRITER_FAILED) {
            // Going on would keep the recording "running" while nothing reaches the file.
            endCapture(m_writer.failedForSpace() ? RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH
                                                 : RECORDING_THREAD_WRITER_FAILED,
                       m_writer.failureCause());
            break;
        }
        if (m_stopRequested)
            break;
        m_writer.sleepUntilNextSlot();
    }
    // The finish takes no lock the GUI thread takes: the window's status poll keeps answering "running"
    // while it lasts, and only its end lets the window hand the files on. Nothing else touches the writer
    // meanwhile: a start is refused while the thread runs, and a stop only waits for it.
    m_writer.finalize();
    if (cancelled || m_errorCode == RECORDING_THREAD_VIDEO_CODEC_FAILED) {
        // A count-down cancelled before its end, or a codec that could not be set up, recorded nothing: no
        // empty file is left for the library.
        for (const QString &file : m_writer.recordedFiles())
            QFile::remove(file);
    } else {
        finishAfterFullDisk();
    }
    // A timer-mode start that failed stays "running" until its caller stops it.
    if (started || !timerMode || m_stopRequested)
        m_running = false;
}

void AVIRecordingThread::finishAfterFullDisk()
{
    // A file whose disk filled up (by this recording, or by another program, before or after the free-space
    // floor was noticed) may lack its ending: it is made playable now, not at the next start, so that the
    // library plays it at once. The repair's copy needs room; without, the file is finished where it lies.
    for (const QString &file : m_writer.recordedFiles()) {
        if (!AviRepair::isUnfinished(file))
            continue;
        const QFileInfo info(file);
        const bool roomForACopy = m_freeSpace(info.absolutePath()) > info.size() + kMinFreeBytes;
        if (!(roomForACopy && AviRepair::repair(file)))
            AviRepair::finishInPlace(file);
    }
}

void AVIRecordingThread::endCapture(int code, const QString &cause)
{
    recordingLog(LogSystem::LOG_ERROR, "AVIRecordingThread::run - the capture ends (%d): %s", code,
                 qUtf8Printable(cause));
    {
        QMutexLocker locker(&m_causeMutex);
        m_failureCause = cause;
    }
    m_errorCode = code;
}

QString AVIRecordingThread::failureCause() const
{
    QMutexLocker locker(&m_causeMutex);
    return m_failureCause;
}

void AVIRecordingThread::requestStop()
{
    if (isRunning() && !m_stopRequested)
        m_writer.markEnd();
    m_stopRequested = true;
    m_go.release();
}

bool AVIRecordingThread::requestStopAndWait()
{
    requestStop();
    if (wait(QDeadlineTimer(kStopLimitMs)))
        return true;
    recordingLog(LogSystem::LOG_ERROR,
                 "AVIRecordingThread - the capture did not end within %d ms, it finishes on its own", kStopLimitMs);
    return false;
}

bool AVIRecordingThread::stopRecording()
{
    {
        QMutexLocker locker(&m_mutex);
        m_prepared = false;
    }
    if (!isRunning()) {
        m_errorCode = RECORDING_THREAD_NOT_RECORDING;
        return true;
    }
    if (stuckInItsFolder()) {
        // Its file is still being made in a folder that stalls: it ends by itself once the folder answers (a
        // cancelled count-down's file removed), without the window waiting for the folder.
        recordingLog(LogSystem::LOG_WARNING, "AVIRecordingThread::stopRecording - the file is not open yet, the "
                                             "capture ends once its folder answers");
        requestStop();
    } else {
        requestStopAndWait();
    }
    m_errorCode = RECORDING_THREAD_NO_ERROR;
    return true;
}

bool AVIRecordingThread::stopWithin(int waitMs)
{
    {
        QMutexLocker locker(&m_mutex);
        m_prepared = false;
    }
    if (!isRunning()) {
        // A timer-mode start whose first frame failed left its flag up for the stop.
        m_running = false;
        m_errorCode = RECORDING_THREAD_NOT_RECORDING;
        return true;
    }
    requestStop();
    if (!wait(QDeadlineTimer(waitMs)))
        return false;
    m_running = false;
    m_errorCode = RECORDING_THREAD_NO_ERROR;
    return true;
}

bool AVIRecordingThread::addFrame()
{
    // The capture looks at its folder's room before every frame on its own thread and ends itself when the
    // floor is reached: the frame pump only learns what it found, so that the window never waits for a share's
    // answer. Until the files are finished the recording counts as running; the status poll then reports the
    // full disk.
    if (m_errorCode == RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH) {
        if (!isRunning())
            m_running = false;
        return false;
    }
    return isRunning();
}

bool AVIRecordingThread::togglePause()
{
    m_errorCode = RECORDING_THREAD_NO_ERROR;
    return m_writer.togglePause();
}

bool AVIRecordingThread::isRecording()
{
    return m_running;
}

QStringList AVIRecordingThread::recordedFiles() const
{
    return m_writer.recordedFiles();
}

QString AVIRecordingThread::outputFile() const
{
    QMutexLocker locker(&m_causeMutex);
    return m_outputFile;
}

void AVIRecordingThread::setMute(bool mute)
{
    m_writer.setMute(mute);
}

bool AVIRecordingThread::getMute() const
{
    return m_writer.getMute();
}

void AVIRecordingThread::stopAudioCapture()
{
    m_writer.setAudioRunning(false);
}
