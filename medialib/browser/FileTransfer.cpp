#include "FileTransfer.h"

#include "BrowserLog.h"
#include "MediaFileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <cmath>

namespace {

enum State { Running = 0, Stopped = 1, Committing = 2 };

// A view runs one transfer at a time, but one whose dialog was closed while a share held it keeps its thread
// until the share answers: a share that stalls for good costs a handful of threads, not one per try.
constexpr int kMostThreads = 4;

// The folder a transfer writes into: the target, else the folder holding it; empty when neither exists.
QString destinationFolder(const QString &target)
{
    const QFileInfo info(target);
    if (info.isDir())
        return info.absoluteFilePath();
    const QFileInfo holder(info.absolutePath());
    return holder.isDir() ? holder.absoluteFilePath() : QString();
}

} // namespace

FileTransfer::Place FileTransfer::place(const QString &source, const QString &target, Mode mode)
{
    Place place;
    const QFileInfo sourceInfo(source);
    place.sourceIsFile = sourceInfo.isFile();
    const QString folderPath = place.sourceIsFile ? destinationFolder(target) : QString();
    if (folderPath.isEmpty())
        return place;
    const QDir folder(folderPath);
    QString destination = folder.filePath(sourceInfo.fileName());
    if (mode == Copy) {
        for (int n = 0; destination == source || QFileInfo::exists(destination); ++n)
            destination = folder.filePath(
                QCoreApplication::translate("MediaViewOperations", "Copy%1-%2").arg(n).arg(sourceInfo.fileName()));
    }
    place.destination = destination;
    place.sameFile = MediaFileStore::isSameFile(destination, source);
    const QFileInfo destinationInfo(destination);
    place.destinationExists = destinationInfo.exists();
    place.destinationWritable = destinationInfo.isWritable();
    return place;
}

qint64 FileTransfer::chunkSizeFor(qint64 size)
{
    return qBound<qint64>(1, qint64(std::ceil(double(size) / 100.0)), kMaxChunkBytes);
}

FileTransfer::Outcome FileTransfer::run(const QString &source, const QString &destination, Mode mode,
                                        const std::shared_ptr<Progress> &progress)
{
    Outcome outcome;
    QFile sourceFile(source);
    if (!sourceFile.open(QIODevice::ReadOnly)) {
        outcome.result = Result::OpenFailed;
        outcome.error = sourceFile.errorString();
        return outcome;
    }
    if (MediaFileStore::isSameFile(source, destination)) {
        outcome.result = Result::SameFile;
        return outcome;
    }
    const qint64 size = sourceFile.size();
    outcome.chunkSize = chunkSizeFor(size);
    progress->size = size;
    // Left uncommitted (a failure, a stop), the temporary copy goes with it.
    QSaveFile destinationFile(destination);
    const auto failed = [&outcome](const QString &error) {
        outcome.result = Result::Failed;
        outcome.error = error;
        return outcome;
    };
    if (!destinationFile.open(QIODevice::WriteOnly))
        return failed(destinationFile.errorString());
    QByteArray chunk(outcome.chunkSize, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (progress->state == Stopped) {
            outcome.result = Result::Stopped;
            return outcome;
        }
        const qint64 read = sourceFile.read(chunk.data(), outcome.chunkSize);
        if (read < 0)
            return failed(sourceFile.errorString());
        if (read == 0)
            break;
        if (destinationFile.write(chunk.constData(), read) != read)
            return failed(destinationFile.errorString());
        copied += read;
        progress->copied = copied;
    }
    int running = Running;
    if (!progress->state.compare_exchange_strong(running, Committing)) {
        outcome.result = Result::Stopped;
        return outcome;
    }
    // The copy must be whole and on disk under its real name before a move may remove the source.
    // QSaveFile::commit does not report every failed flush, so flush first.
    if (!destinationFile.flush() || destinationFile.size() != copied)
        return failed(destinationFile.errorString());
    if (!destinationFile.commit())
        return failed(destinationFile.errorString());
    if (mode == Move && !sourceFile.remove())
        browserLog(LogSystem::LOG_WARNING, "FileTransfer - copied but cannot remove %s: %s", qUtf8Printable(source),
                   qUtf8Printable(sourceFile.errorString()));
    outcome.result = Result::Done;
    return outcome;
}

bool FileTransfer::stop(Progress &progress)
{
    int running = Running;
    return progress.state.compare_exchange_strong(running, Stopped) || running == Stopped;
}

QThreadPool *FileTransfer::threads()
{
    // Never deleted: its destructor would wait for a transfer a stalled share holds.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(kMostThreads);
        return threads;
    }();
    return pool;
}
