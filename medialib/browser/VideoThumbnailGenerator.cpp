#include "VideoThumbnailGenerator.h"

#include "BrowserLog.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "ThumbnailerProtocol.h"
#include "WinAVIRecordingImpl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSet>

#include <sys/resource.h>

namespace {

constexpr const char *kProgramName = "quillo-thumbnailer";
// How long a killed thumbnailer is waited for: it ends within a millisecond or two; one held in the kernel
// longer is left to end when it can.
constexpr int kKillWaitMs = 100;
// How long the program's end waits for the thumbnailers left to end so: a busy machine may take a few hundred
// milliseconds to take a killed process apart.
constexpr int kExitWaitMs = 2000;

// The thumbnailers killed that had not ended within kKillWaitMs, each deleted when it ends; the GUI thread's.
QSet<QProcess *> &endingPrograms()
{
    static QSet<QProcess *> programs;
    return programs;
}

// At the application object's end, which runs no event loop to hear the last of them end.
void deleteEndedPrograms()
{
    const QDeadlineTimer deadline(kExitWaitMs);
    for (QProcess *program : std::exchange(endingPrograms(), {})) {
        if (program->waitForFinished(int(deadline.remainingTime())))
            delete program;
    }
}

QString &chosenProgram()
{
    static QString path;
    return path;
}

qint64 storedDuration(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    const qint64 duration = record->duration();
    record->release();
    return duration;
}

// Stores the length unless the information file already holds one, or over the one it holds (that of the
// video the file replaced); 1 ms marks a video that was read (or given up) without its length ever becoming
// known.
void storeDuration(const QString &path, qint64 ms, bool replace)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    auto *record = new MediaImpl(path);
    store->readInfo(record);
    if (record->duration() == 0 || replace) {
        record->setDuration(ms > 0 ? ms : 1);
        store->writeInfo(record);
    }
    record->release();
}

// Run in the program's process between its fork and its start: no allocation, no lock. The address sanitizer's
// program reserves terabytes of address space for its shadow as it starts, which no bound of a real program's
// size leaves room for: there its memory is bounded by the sanitizer's own checks.
void boundAddressSpace()
{
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const auto wanted = rlim_t(VideoThumbnailGenerator::kAddressSpaceBytes);
    // A bound of the window's own that is lower already holds.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted)
        limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

} // namespace

VideoThumbnailGenerator::VideoThumbnailGenerator(QObject *parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kGiveUpMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { giveUp("its time is over"); });
}

VideoThumbnailGenerator::~VideoThumbnailGenerator()
{
    m_deadline.stop();
    endProgram();
    closeCurrent(false, -1, false);
}

QString VideoThumbnailGenerator::program()
{
    if (!chosenProgram().isEmpty())
        return chosenProgram();
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QLatin1Char('/') + QLatin1String(kProgramName);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(QUILLO_HELPERS_FROM_BIN) + QLatin1Char('/')
                           + QLatin1String(kProgramName));
}

void VideoThumbnailGenerator::setProgram(const QString &path)
{
    chosenProgram() = path;
}

void VideoThumbnailGenerator::setGiveUpAfter(int ms)
{
    m_deadline.setInterval(ms);
}

void VideoThumbnailGenerator::createThumbnails(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_queue = paths;
    m_queue.removeDuplicates();
    if (!m_current.isEmpty()) {
        if (m_queue.contains(m_current)) {
            m_queue.removeAll(m_current);
            return;
        }
        // No longer asked for: the program working on it goes with it.
        endProgram();
        closeCurrent(false, -1, false);
    }
    processNextVideo();
}

bool VideoThumbnailGenerator::processNextVideo()
{
    // A call queued when the last video finished finds the next one started already by a new list.
    if (!m_current.isEmpty())
        return false;
    while (!m_queue.isEmpty()) {
        const QString path = m_queue.takeFirst();
        // A recording still being written has no picture to show yet; it is taken once its folder changes
        // after the recording.
        if (WinAVIRecordingImpl::isBeingWritten(path))
            continue;
        MediaFileStore *store = MediaFileStore::getInstance();
        m_current = path;
        m_wantsLength = storedDuration(path) == 0;
        store->setThumbnailingVideo(path);
        if (!m_program)
            startProgram();
        ThumbnailerProtocol::Request request;
        request.video = path;
        request.thumbnail = store->thumbnailPath(path);
        request.wantsLength = m_wantsLength;
        m_program->write(ThumbnailerProtocol::encode(request) + '\n');
        m_deadline.start();
        return true;
    }
    return false;
}

void VideoThumbnailGenerator::startProgram()
{
    m_program = new QProcess(this);
    m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program->setChildProcessModifier(&boundAddressSpace);
    connect(m_program, &QProcess::readyReadStandardOutput, this, &VideoThumbnailGenerator::readAnswers);
    // Queued: a program that cannot start says so from inside start(). Each names its program: news of one
    // ended before says nothing of the present one.
    connect(
        m_program, &QProcess::finished, this, [this, run = ++m_programRuns] { onProgramEnded(run); },
        Qt::QueuedConnection);
    connect(
        m_program, &QProcess::errorOccurred, this,
        [this, run = m_programRuns](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                onProgramEnded(run);
        },
        Qt::QueuedConnection);
    m_program->start(program(), {}, QIODevice::ReadWrite);
}

void VideoThumbnailGenerator::endProgram()
{
    QProcess *ended = std::exchange(m_program, nullptr);
    if (!ended)
        return;
    ended->disconnect(this);
    if (ended->state() != QProcess::NotRunning) {
        ended->kill();
        // Killed, a program ends at once, from inside a read that a share holds too (the kernel's waits for a
        // file end on a kill). One that does not is not waited for: it deletes itself when it ends, and without
        // a parent nothing deletes it (and with that waits for it) before.
        if (!ended->waitForFinished(kKillWaitMs)) {
            static const bool deletedAtExit = [] {
                qAddPostRoutine(&deleteEndedPrograms);
                return true;
            }();
            Q_UNUSED(deletedAtExit);
            ended->setParent(nullptr);
            endingPrograms().insert(ended);
            connect(ended, &QProcess::finished, ended, [ended] {
                endingPrograms().remove(ended);
                ended->deleteLater();
            });
            return;
        }
    }
    delete ended;
}

void VideoThumbnailGenerator::readAnswers()
{
    while (m_program && m_program->canReadLine()) {
        ThumbnailerProtocol::Answer answer;
        if (!ThumbnailerProtocol::decode(m_program->readLine(), &answer) || m_current.isEmpty())
            continue;
        switch (answer.kind) {
        case ThumbnailerProtocol::Kind::Current:
        case ThumbnailerProtocol::Kind::Gone:
            closeCurrent(false, -1, false);
            break;
        case ThumbnailerProtocol::Kind::Refused:
            browserLog(LogSystem::LOG_WARNING, "VideoThumbnailGenerator - cannot play %s", qUtf8Printable(m_current));
            closeCurrent(false, -1, false);
            break;
        case ThumbnailerProtocol::Kind::Made:
        case ThumbnailerProtocol::Kind::NoPicture:
            // Another program replaced the video while it was read: the length is the old file's, and the list,
            // which has forgotten the length it knew when it saw the file change, measures the new one when it
            // shows it.
            if (answer.changed)
                m_wantsLength = false;
            closeCurrent(true, answer.lengthMs, answer.replaced && !answer.changed);
            return;
        }
    }
}

void VideoThumbnailGenerator::onProgramEnded(quint64 run)
{
    if (!m_program || run != m_programRuns)
        return;
    endProgram();
    if (!m_current.isEmpty())
        giveUp("the thumbnailer ended");
}

void VideoThumbnailGenerator::giveUp(const char *why)
{
    if (m_current.isEmpty())
        return;
    browserLog(LogSystem::LOG_WARNING, "VideoThumbnailGenerator - gave up on %s: %s", qUtf8Printable(m_current), why);
    // The program may be inside the video still; the next video gets a new one.
    endProgram();
    closeCurrent(true, -1, false);
}

void VideoThumbnailGenerator::closeCurrent(bool done, qint64 lengthMs, bool replaced)
{
    if (m_current.isEmpty())
        return;
    const QString path = std::exchange(m_current, QString());
    m_deadline.stop();
    if (done && (m_wantsLength || replaced))
        storeDuration(path, lengthMs, replaced);
    MediaFileStore *store = MediaFileStore::getInstance();
    if (store->thumbnailingVideo() == path)
        store->setThumbnailingVideo(QString());
    // A receiver may delete this generator (the thumbnail view replaces it when it reloads).
    const QPointer<VideoThumbnailGenerator> alive(this);
    if (done)
        Q_EMIT createThumbnailComplete(path);
    if (alive && !m_queue.isEmpty())
        QTimer::singleShot(0, this, &VideoThumbnailGenerator::processNextVideo);
}
