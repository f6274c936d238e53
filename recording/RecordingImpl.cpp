#include "RecordingImpl.h"

#include "AVIRecordingThread.h"
#include "AviRepair.h"
#include "MessageBoxes.h"
#include "RecordingLog.h"
#include "SettingImpl.h"
#include "WinAVIRecordingCtrl.h"
#include "WinAudioLevelReporter.h"
#include "WriteBehindFile.h"

#include <QDateTime>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// How often the service looks after its capture and its microphones, from the GUI thread.
constexpr int kLevelMs = 30;        // the level meter's refresh, fast enough for a moving bar
constexpr int kStatusMs = 50;       // noticing a capture that ended by itself
constexpr int kAudioSourceMs = 500; // noticing a microphone plugged in or out
constexpr int kFrameMs = 10;        // the uncompressed retry's disk check, well inside a 40 ms frame

// The codec of the retry after a capture ended by itself: uncompressed frames need no encoder.
const QString kUncompressedCodec = QStringLiteral("DIB ");

// While the end waits for a finish, the log says this often how much is still to be written, so that a
// reader of the log sees the end move.
constexpr int kEndLogEveryMs = 10000;

// The recordings an earlier run had to end unfinished: "file<TAB>bytes it lacks", told at the next start.
const QString kCutAtEndKey = QStringLiteral("recording/cutAtEnd");

int stopAnswerMs = RecordingImpl::kStopAnswerMs;
int endNoProgressMs = RecordingImpl::kEndNoProgressMs;

// One thread: the repairs of one service after another never compete for the disk among themselves.
struct RepairPool : QThreadPool
{
    RepairPool() { setMaxThreadCount(1); }
};

} // namespace

RecordingImpl *RecordingImpl::getInstance()
{
    return static_cast<RecordingImpl *>(acquire(recordingMutex(), [] { return new RecordingImpl; }));
}

RecordingImpl::RecordingImpl(std::unique_ptr<WinAVIRecordingCtrl> givenCtrl,
                             std::unique_ptr<WinAudioLevelReporter> givenLevelReporter)
    : settings(SettingImpl::getInstance())
    , ctrl(givenCtrl ? std::move(givenCtrl) : std::make_unique<WinAVIRecordingCtrl>())
    , levelReporter(givenLevelReporter ? std::move(givenLevelReporter) : std::make_unique<WinAudioLevelReporter>())
{
    levelTimer.setInterval(kLevelMs);
    statusTimer.setInterval(kStatusMs);
    audioSourceTimer.setInterval(kAudioSourceMs);
    frameTimer.setInterval(kFrameMs);
    connect(&levelTimer, &QTimer::timeout, this, &RecordingImpl::reportAudioLevel);
    connect(&statusTimer, &QTimer::timeout, this, &RecordingImpl::checkRecordingStatus);
    connect(&audioSourceTimer, &QTimer::timeout, this, &RecordingImpl::checkAudioSource);
    connect(&frameTimer, &QTimer::timeout, this, &RecordingImpl::addFrame);
    audioSourceTimer.start();

    // Recordings cut short by a crash are made whole off the GUI thread; only files last written before
    // now are touched, so a recording started meanwhile is left alone.
    // Quitting waits for the repair's thread: the repair is cancelled then, and a repair cut short leaves the
    // original as it was.
    // The media folder is looked at (and the default taken for a missing one) on the repair's thread.
    const QString chosen = settings->chosenSavePath();
    cutAtEnd = settings->value(kCutAtEndKey).toStringList();
    if (!cutAtEnd.isEmpty())
        settings->setValue(kCutAtEndKey, QVariant());
    const QDateTime now = QDateTime::currentDateTime();
    const std::shared_ptr<std::atomic<bool>> cancelled = repairCancelled;
    repair = QtConcurrent::run(repairPool(), [chosen, now, cancelled] {
        RepairOutcome outcome;
        AviRepair::repairRecordings(
            SettingImpl::savePathFor(chosen), now, [cancelled] { return cancelled->load(); }, &outcome.repaired,
            &outcome.setAside);
        return outcome;
    });
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RecordingImpl::cancelRepair);
    connect(&repairWatch, &QFutureWatcherBase::finished, this, [this] {
        untold = repair.result();
        tellRepairs();
    });
    repairWatch.setFuture(repair);
    // A recording's end, or the window's stop of it, is when a repair found meanwhile is told.
    connect(this, &RecordingIntf::actionStatusChanged, this, [this](uint newStatus) {
        if (newStatus == RECORDING_STATUS_IDLE)
            tellRepairs();
    });
}

RecordingImpl::~RecordingImpl()
{
    cancelRepair();
    settings->release();
}

void RecordingImpl::cancelRepair()
{
    *repairCancelled = true;
}

QFuture<RecordingImpl::RepairOutcome> RecordingImpl::startUpRepair() const
{
    return repair;
}

QThreadPool *RecordingImpl::repairPool()
{
    // Lives until the process ends, as the shared pool does, so that a service going away never waits for
    // its repair to notice the cancel.
    static RepairPool pool;
    return &pool;
}

void RecordingImpl::setStopAnswerWaitForTest(int ms)
{
    stopAnswerMs = ms;
}

void RecordingImpl::setEndNoProgressForTest(int ms)
{
    endNoProgressMs = ms;
}

int RecordingImpl::widthForQuality(int quality)
{
    switch (quality) {
    case 0:
        return 640;
    case 1:
        return 800;
    case 2:
        return 1024;
    default:
        return 0;
    }
}

bool RecordingImpl::getMute()
{
    checkCaller();
    return ctrl->getMute();
}

int RecordingImpl::setMute(bool mute)
{
    checkCaller();
    ctrl->setMute(mute);
    return 0;
}

uint RecordingImpl::getVolume()
{
    checkCaller();
    return ctrl->getVolume();
}

int RecordingImpl::setVolume(uint percent)
{
    checkCaller();
    ctrl->setVolume(percent);
    return 0;
}

QList<QString> RecordingImpl::audioSources()
{
    checkCaller();
    return ctrl->audioSourceList();
}

QList<QString> RecordingImpl::audioSourceNames()
{
    checkCaller();
    return ctrl->cachedAudioSourceNames();
}

QList<QString> RecordingImpl::getOldAudioSources()
{
    return ctrl->cachedAudioSources();
}

int RecordingImpl::recordingWidth()
{
    const int quality = settings->getVideoQuality();
    settings->setVideoQuality(quality);
    return widthForQuality(quality);
}

QString RecordingImpl::recordingSource()
{
    // A muted setting records no sound stream at all.
    return settings->getMute() ? QString() : settings->getAudioSource();
}

bool RecordingImpl::doPrepareRecording()
{
    return !uncompressedRetry && ctrl->prepareRecording(recordingWidth(), 0, recordingSource());
}

int RecordingImpl::doCancelPreparedRecording()
{
    // Waited for as briefly as a stop: a capture whose folder answers late (its file still being made, or being
    // removed) ends on its own thread, and the status poll follows it.
    if (!ctrl->stopRecordingWithin(stopAnswerMs, nullptr)) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl::doCancelPreparedRecording() - the readied recording "
                                            "ends once its folder answers");
        finishPending = true;
        finishingCancel = true;
        statusTimer.start();
        return RECORDING_STOPPED_FINISHING;
    }
    tellRepairs();
    return RECORDING_OK;
}

int RecordingImpl::doStartRecording()
{
    const int width = recordingWidth();
    const QString source = recordingSource();
    bool started;
    if (uncompressedRetry) {
        // The retry's start answers true even when its first frame failed; the capture then records
        // nothing, so that counts as a failed start.
        started = ctrl->startRecording(kUncompressedCodec, width, 0, source)
                  && ctrl->errorCode() == RECORDING_THREAD_NO_ERROR;
    } else {
        started = ctrl->startRecording(width, 0, source);
    }
    if (!started) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl::doStartRecording() - start recording error");
        return RECORDING_PLATFORM_FAILED;
    }
    recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doStartRecording()");
    if (!uncompressedRetry)
        microphoneReported = false;
    statusTimer.start();
    frameTimer.start();
    return RECORDING_OK;
}

void RecordingImpl::addFrame()
{
    if (!uncompressedRetry) {
        frameTimer.stop();
        return;
    }
    ctrl->addFrame();
}

int RecordingImpl::stopController(QStringList *files)
{
    statusTimer.stop();
    if (AVIRecordingThread::saveFolderSetting().isEmpty()) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl::doStopRecording() - stop recording error");
        return RECORDING_PLATFORM_FAILED;
    }
    // The window waits only briefly: a folder that answers late is waited for by the capture thread, and the
    // status poll hands the files on once it is done. A capture that ended by itself has finished its files
    // already, and only its thread's return is waited for.
    const bool finished =
        ctrl->stopRecordingWithin(ctrl->isRecording() ? stopAnswerMs : AVIRecordingThread::kStopLimitMs, files);
    if (uncompressedRetry)
        frameTimer.stop();
    uncompressedRetry = false;
    if (!finished) {
        recordingLog(LogSystem::LOG_NOTICE,
                     "RecordingImpl::doStopRecording() - stopped, its files are still being "
                     "written (%lld bytes wait for the folder)",
                     WriteBehindFile::pendingInProcess());
        finishPending = true;
        statusTimer.start();
        return RECORDING_STOPPED_FINISHING;
    }
    recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doStopRecording()");
    return RECORDING_OK;
}

int RecordingImpl::doStopRecording(QList<QString> *files)
{
    QStringList written;
    const int result = stopController(&written);
    if (result == RECORDING_STOPPED_FINISHING)
        return result;
    if (result == RECORDING_OK || !written.isEmpty()) {
        // After a retry the recording is both attempts' files.
        if (files)
            *files = earlierFiles + written;
        earlierFiles.clear();
    }
    reportMicrophoneGivenUp();
    reportLoss();
    return result;
}

void RecordingImpl::finishBeforeEnd()
{
    if (!finishPending || endWaits)
        return;
    endWaits = true;
    endWrittenBytes = WriteBehindFile::writtenInProcess();
    endSinceProgress.start();
    endSinceLog.start();
    recordingLog(LogSystem::LOG_NOTICE,
                 "RecordingImpl - Quillo ends once the stopped recording is finished: %lld "
                 "bytes of %s still wait for the folder",
                 WriteBehindFile::pendingInProcess(), qUtf8Printable(ctrl->recordedFiles().join(QStringLiteral(", "))));
}

void RecordingImpl::followFinish()
{
    if (ctrl->isRecording()) {
        if (!endWaits)
            return;
        const qint64 written = WriteBehindFile::writtenInProcess();
        if (written != endWrittenBytes) {
            endWrittenBytes = written;
            endSinceProgress.restart();
        }
        if (endSinceLog.hasExpired(kEndLogEveryMs)) {
            endSinceLog.restart();
            recordingLog(LogSystem::LOG_NOTICE,
                         "RecordingImpl - the end waits for the recording's finish: %lld bytes "
                         "still to be written",
                         WriteBehindFile::pendingInProcess());
        }
        if (endSinceProgress.hasExpired(endNoProgressMs))
            giveUpFinish();
        return;
    }
    statusTimer.stop();
    finishPending = false;
    endWaits = false;
    if (std::exchange(finishingCancel, false)) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl - the given-up count-down's capture has ended");
        finishedStopping({}, true);
        return;
    }
    const QStringList files = earlierFiles + ctrl->recordedFiles();
    earlierFiles.clear();
    recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl - the stopped recording is finished: %s",
                 qUtf8Printable(files.join(QStringLiteral(", "))));
    finishedStopping(files, true);
    reportMicrophoneGivenUp();
    reportLoss();
}

void RecordingImpl::giveUpFinish()
{
    statusTimer.stop();
    endWaits = false;
    if (finishingCancel) {
        // Its file holds nothing: the next start's repair removes what the folder still has of it.
        recordingLog(LogSystem::LOG_CRITICAL,
                     "RecordingImpl - the folder answered nothing for %d s: Quillo ends with the given-up "
                     "count-down's capture still ending",
                     endNoProgressMs / 1000);
        ctrl->giveUpFinish();
        finishedStopping({}, false);
        return;
    }
    const QStringList files = earlierFiles + ctrl->recordedFiles();
    const qint64 lacking = WriteBehindFile::pendingInProcess();
    // The files are left as far as the folder took them; the next start repairs what reached it and tells the
    // user what it lacks.
    recordingLog(LogSystem::LOG_CRITICAL,
                 "RecordingImpl - the folder took nothing for %d s: Quillo ends without "
                 "finishing %s; %lld bytes of it never reached the folder and are lost, "
                 "the next start repairs the rest",
                 endNoProgressMs / 1000, qUtf8Printable(files.join(QStringLiteral(", "))), lacking);
    QStringList notes = settings->value(kCutAtEndKey).toStringList();
    if (!files.isEmpty())
        notes << files.last() + QLatin1Char('\t') + QString::number(lacking);
    settings->setValue(kCutAtEndKey, notes);
    ctrl->giveUpFinish();
    finishedStopping(files, false);
}

int RecordingImpl::doPauseRecording()
{
    if (!ctrl->togglePause()) {
        recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doPauseRecording() - pause recording error");
        return RECORDING_PLATFORM_FAILED;
    }
    recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doPauseRecording()");
    return 1;
}

int RecordingImpl::doResumeRecording()
{
    if (ctrl->togglePause()) {
        recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doResumeRecording() - resume recording error");
        return RECORDING_PLATFORM_FAILED;
    }
    recordingLog(LogSystem::LOG_INFO, "RecordingImpl::doResumeRecording()");
    return 1;
}

void RecordingImpl::reportMicrophoneGivenUp()
{
    if (microphoneReported || !ctrl->microphoneGivenUp())
        return;
    microphoneReported = true;
    recordingLog(LogSystem::LOG_WARNING, "RecordingImpl - the microphone gave no sound during the recording, it "
                                         "was recorded without it");
    warningBox(tr("The microphone stopped giving sound during the recording."),
               tr("The recording was kept: from the moment the microphone stopped (or from its start, if it gave no "
                  "sound at all) it is silent. Check that the microphone is connected and chosen in the settings "
                  "before the next recording."));
}

void RecordingImpl::reportLoss()
{
    const quint32 lostMs = ctrl->lostMs();
    if (lostMs == 0)
        return;
    recordingLog(LogSystem::LOG_WARNING, "RecordingImpl - the folder was too slow to take %u ms of the recording",
                 lostMs);
    const int seconds = int((lostMs + 999) / 1000);
    warningBox(tr("The recording's folder was too slow to take all of it."),
               tr("About %n second(s) of the recording could not be kept: its picture stands still there, and its "
                  "sound is silent. Record to a folder on this computer, or on a faster drive, to keep everything.",
                  nullptr, seconds));
}

void RecordingImpl::tellRepairs()
{
    if ((untold.repaired.isEmpty() && untold.setAside.isEmpty() && cutAtEnd.isEmpty()) || *repairCancelled
        || ctrl->isRecording() || (actionStatus() & (RECORDING_STATUS_RECORDING | RECORDING_STATUS_FINISHING))
        || !repair.isFinished())
        return;
    const RepairOutcome told = std::exchange(untold, {});
    const QStringList cut = std::exchange(cutAtEnd, {});
    const auto listed = [](const QStringList &files) {
        QStringList paths;
        for (const QString &file : files)
            paths << QDir::toNativeSeparators(file);
        return paths.join(QLatin1Char('\n'));
    };
    // One box for both: the first headline is its text, the files and any further headline its details.
    QStringList details;
    QString headline;
    if (!told.repaired.isEmpty()) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl - repaired at start: %s",
                     qUtf8Printable(told.repaired.join(QStringLiteral(", "))));
        headline = told.repaired.size() == 1
                       ? tr("A recording cut short when Quillo last ended was repaired and plays again:")
                       : tr("Recordings cut short when Quillo last ended were repaired and play again:");
        details << listed(told.repaired);
    }
    if (!told.setAside.isEmpty()) {
        recordingLog(LogSystem::LOG_NOTICE, "RecordingImpl - set aside at start: %s",
                     qUtf8Printable(told.setAside.join(QStringLiteral(", "))));
        const QString setAside =
            told.setAside.size() == 1
                ? tr("A recording cut short when Quillo last ended held nothing that plays; it was kept as:")
                : tr("Recordings cut short when Quillo last ended held nothing that plays; they were kept as:");
        if (headline.isEmpty())
            headline = setAside;
        else
            details << QLatin1Char('\n') + setAside;
        details << listed(told.setAside);
    }
    if (!cut.isEmpty()) {
        // The earlier run's log says the same; this is the user's first chance to hear of it.
        QStringList lacking;
        for (const QString &note : cut) {
            const QStringList parts = note.split(QLatin1Char('\t'));
            const double megabytes = parts.value(1).toLongLong() / (1024.0 * 1024.0);
            lacking << tr("%1 (%2 MB of its end never reached the folder)")
                           .arg(QDir::toNativeSeparators(parts.value(0)))
                           .arg(megabytes, 0, 'f', 1);
        }
        const QString cutText = tr("Quillo had to end before its recording's folder had taken all of it; what "
                                   "reached the folder plays, the rest is lost:");
        if (headline.isEmpty())
            headline = cutText;
        else
            details << QLatin1Char('\n') + cutText;
        details << lacking.join(QLatin1Char('\n'));
    }
    MessageBoxes::Request box;
    box.fromService = true;
    box.icon = QMessageBox::Information;
    box.text = headline;
    box.informativeText = details.join(QLatin1Char('\n'));
    MessageBoxes::exec(box);
}

void RecordingImpl::checkRecordingStatus()
{
    if (finishPending) {
        followFinish();
        return;
    }
    if (ctrl->isRecording())
        return;
    const int code = ctrl->errorCode();
    statusTimer.stop();
    static const char *const endTexts[] = {
        "no error",
        nullptr,
        nullptr,
        "initialize recording failed",
        "Add frame failed",
        "Free space is not enough",
        "Use XVID codec failed",
        "Screen lost",
        "Writer failed",
        "Destination removed",
    };
    if (code >= 0 && code < int(std::size(endTexts)) && endTexts[code])
        recordingLog(LogSystem::LOG_INFO, "RecordingImpl::checkRecordingStatus() - %s", endTexts[code]);

    if (code == RECORDING_THREAD_SCREEN_LOST || code == RECORDING_THREAD_WRITER_FAILED
        || code == RECORDING_THREAD_INITIALIZE_FAILED) {
        // Uncompressed frames would fail the same way (a file that could not be made, in a folder slow to
        // answer, among them): the recording ends with what was written.
        forceStopRecordingInterrupted(ctrl->failureCause());
        return;
    }

    if (code == RECORDING_THREAD_DESTINATION_GONE) {
        // Whatever stands under the files' names now is not this recording; a retry would only record into
        // a folder the user has just removed.
        forceStopRecording(true);
        return;
    }
    if (code == RECORDING_THREAD_FREE_SPACE_NOT_ENOUGH || uncompressedRetry) {
        forceStopRecording();
        return;
    }
    if (code == RECORDING_THREAD_VIDEO_CODEC_FAILED) {
        // The capture removed its empty file itself, on its own thread.
        forceStopRecordingWithError(RECORDING_CODEC_FAILED,
                                    tr("Use XVID codec failed. Please contact customer service"));
        return;
    }
    // Only the first attempt stops here: the recording goes on in the retry.
    QStringList written;
    stopController(&written);
    earlierFiles = written;
    uncompressedRetry = true;
    if (doStartRecording() < 0) {
        // Nothing records any more: the recording ends here, with the files of the first attempt.
        recordingLog(LogSystem::LOG_CRITICAL, "RecordingImpl::checkRecordingStatus() - the uncompressed retry "
                                              "did not start");
        forceStopRecording();
    }
}

void RecordingImpl::checkAudioSource()
{
    audioSourceTimer.stop();
    const qint64 count = ctrl->audioDeviceCount();
    if (count != lastAudioDeviceCount) {
        lastAudioDeviceCount = count;
        ctrl->audioSourceList();
        emit audioSourcesChanged(ctrl->cachedAudioSources());
    }
    audioSourceTimer.start();
}

int RecordingImpl::doStartAudioMonitor()
{
    if (audioSources().isEmpty())
        return RECORDING_AUDIO_MONITOR_FAILED;
    // A recording that has just started does not wait for the meter: its time runs from the start call, and
    // the window counts it from the call's return. A microphone already recording may hand a second input its
    // first sound only with its next block, seconds later; the level then shows from there.
    const int answerMs = ctrl->isRecording() ? 0 : WinAudioLevelReporter::kOpenAnswerMs;
    // The meter shows the configured microphone even when recordings are set to have no sound.
    if (!levelReporter->start(settings->getAudioSource()) || !levelReporter->run(answerMs))
        return RECORDING_AUDIO_MONITOR_FAILED;
    levelTimer.start();
    return RECORDING_OK;
}

void RecordingImpl::reportAudioLevel()
{
    emit audioLevelReported(uint(levelReporter->level()));
}

void RecordingImpl::doStopAudioMonitor()
{
    levelTimer.stop();
    levelReporter->stop();
}
