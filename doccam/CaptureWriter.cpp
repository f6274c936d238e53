#include "CaptureWriter.h"

#include "JpegFileWriter.h"
#include "PathWorkers.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

QFuture<CaptureWriter::Outcome> CaptureWriter::write(Request request)
{
    // One capture after another, in the order taken, so that two of the same second never race for one name.
    QThreadPool *writer = PathWorkers::inOrderFor(request.folder);
    return QtConcurrent::run(writer, [request = std::move(request)] { return writeNow(request); });
}

CaptureWriter::Outcome CaptureWriter::writeNow(const Request &request)
{
    Outcome outcome;
    QString folder = request.folder;
    if (!request.fallback.isEmpty() && !QDir(folder).exists()) {
        outcome.folderMissing = true;
        folder = request.fallback;
        QDir().mkpath(folder);
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    outcome.folder = folder;
    if (!QDir(folder).exists()) {
        outcome.failure = NoFolder;
        return outcome;
    }
    if (!request.newFolder.isEmpty()) {
        // A folder of that name already there (a series started within the same second) is never reused.
        const QString base = folder + request.newFolder;
        QString made = base;
        for (int suffix = 1; !QDir().mkdir(made); ++suffix) {
            if (!QFileInfo::exists(made)) {
                outcome.failure = NoFolder;
                return outcome;
            }
            made = QStringLiteral("%1-%2").arg(base).arg(suffix);
        }
        folder = made + QLatin1Char('/');
        outcome.folder = folder;
    }
    if (!request.isWritable(folder))
        outcome.failure = NotWritable;
    else if (request.freeSpace(folder) <= kMinFreeBytes)
        outcome.failure = NoSpace;
    else if ((outcome.path = JpegFileWriter::write(request.image, folder, request.baseName)).isEmpty())
        outcome.failure = NotWritten;
    return outcome;
}
