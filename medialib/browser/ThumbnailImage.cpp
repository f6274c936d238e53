#include "ThumbnailImage.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kMsPerSecond = 1000;
constexpr long kNanosecondsPerMs = 1000000;

// Read without QFileInfo: it gives the time as local time, whose conversion took most of a look at a video's
// thumbnail on the GUI thread.
bool statusOf(const QString &path, struct stat *status)
{
    return ::stat(QFile::encodeName(path).constData(), status) == 0;
}

qint64 modifiedMs(const struct stat &status)
{
    return qint64(status.st_mtim.tv_sec) * kMsPerSecond + status.st_mtim.tv_nsec / kNanosecondsPerMs;
}

QString stampText(qint64 modifiedMs, qint64 size)
{
    return QStringLiteral("%1 %2").arg(modifiedMs).arg(size);
}

QString stampFrom(const struct stat &status)
{
    return stampText(modifiedMs(status), qint64(status.st_size));
}

// The thumbnail's modification time for a file of this time and size: the time to the millisecond, and the
// size's last six digits as the nanoseconds below it.
timespec markOf(qint64 ms, qint64 size)
{
    // Whole seconds rounded down, so that a time before 1970 keeps a millisecond part of 0 to 999.
    const qint64 seconds = ms >= 0 ? ms / kMsPerSecond : -((-ms + kMsPerSecond - 1) / kMsPerSecond);
    return {time_t(seconds), long(ms - seconds * kMsPerSecond) * kNanosecondsPerMs + long(size % kNanosecondsPerMs)};
}

// The time and size a stamp holds; false for an empty or broken one.
bool parseStamp(const QString &stamp, qint64 *ms, qint64 *size)
{
    bool timeOk = false;
    bool sizeOk = false;
    *ms = stamp.section(QLatin1Char(' '), 0, 0).toLongLong(&timeOk);
    *size = stamp.section(QLatin1Char(' '), 1, 1).toLongLong(&sizeOk);
    return timeOk && sizeOk && *size >= 0;
}

} // namespace

QSize ThumbnailImage::fittedSize(const QSize &size)
{
    if (size.isEmpty())
        return QSize();
    const QSize fitted = size.scaled(kSide, kSide, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

QImage ThumbnailImage::fitted(const QImage &image)
{
    if (image.isNull())
        return QImage();
    const QSize target = fittedSize(image.size());
    QImage scaled = image.size() == target ? image
                                           : image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled.convertToFormat(QImage::Format_RGB32);
}

QString ThumbnailImage::stampOf(const QString &source)
{
    struct stat status
    {};
    return statusOf(source, &status) ? stampFrom(status) : QString();
}

QString ThumbnailImage::stampOf(const QFileInfo &source)
{
    if (!source.exists())
        return QString();
    return stampText(source.lastModified().toMSecsSinceEpoch(), source.size());
}

bool ThumbnailImage::save(const QImage &image, const QString &path, const QString &stamp)
{
    if (image.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    writer.setText(QString::fromLatin1(kStampKey), stamp);
    // Written data sits in the file's buffer, and commit() in Qt 6.4 does not notice when flushing that
    // buffer fails (a full disk): it would rename the torn file into place. Flushing first shows the failure.
    if (!writer.write(image) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    // The mark isCurrent compares first. Set after the last write, which would set the time again; a source
    // changed since the stamp was taken has another time or size by now, and its thumbnail is then made again.
    mark(path, file.handle(), stamp);
    return file.commit();
}

bool ThumbnailImage::mark(const QString &path, int fd, const QString &stamp)
{
    qint64 ms = 0;
    qint64 size = 0;
    if (!parseStamp(stamp, &ms, &size))
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, markOf(ms, size)};
    if (fd >= 0)
        return ::futimens(fd, times) == 0;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool ThumbnailImage::isCurrent(const QString &path, const QString &source)
{
    struct stat thumbnail
    {};
    struct stat file
    {};
    if (!statusOf(path, &thumbnail) || !statusOf(source, &file))
        return false;
    // Two looks at the files answer for most: a folder of thousands of videos is looked over on the GUI
    // thread, where reading each PNG's header cost ten times as much.
    const timespec expected = markOf(modifiedMs(file), qint64(file.st_size));
    if (thumbnail.st_mtim.tv_sec == expected.tv_sec && thumbnail.st_mtim.tv_nsec == expected.tv_nsec)
        return true;
    const QString now = stampFrom(file);
    const QString stamp = QImageReader(path).text(QString::fromLatin1(kStampKey));
    if (!stamp.isEmpty() && stamp != now)
        return false;
    // One of an older version without a stamp counts unless the file changed after it was made.
    if (stamp.isEmpty() && modifiedMs(thumbnail) < modifiedMs(file))
        return false;
    // It shows the file as it is: from now on the times alone answer for it.
    mark(path, -1, now);
    return true;
}
