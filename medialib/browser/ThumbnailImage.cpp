#include "ThumbnailImage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// The file's modification time to the nanosecond, read without QFileInfo: it gives it as local time, whose
// conversion took most of a look at a video's thumbnail on the GUI thread.
bool modificationTime(const QString &path, timespec *time)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *time = status.st_mtim;
    return true;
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

QString ThumbnailImage::stampOf(const QFileInfo &source)
{
    if (!source.exists())
        return QString();
    return QStringLiteral("%1 %2").arg(source.lastModified().toMSecsSinceEpoch()).arg(source.size());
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
    // The file's time on the thumbnail: what isCurrent compares first. Set after the last write, which
    // would set it again; a source changed since the stamp was taken has another time by now, and its
    // thumbnail is then made again.
    const QDateTime modified = modifiedOf(stamp);
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    return file.commit();
}

bool ThumbnailImage::isCurrent(const QString &path, const QString &source)
{
    timespec thumbnailTime{};
    timespec fileTime{};
    if (!modificationTime(path, &thumbnailTime) || !modificationTime(source, &fileTime))
        return false;
    // Two looks at the files' times answer for most: a folder of thousands of videos is looked over on the
    // GUI thread, where reading each PNG's header cost ten times as much. The thumbnail holds the file's time
    // to the millisecond.
    constexpr long kNanosecondsPerMs = 1000000;
    if (thumbnailTime.tv_sec == fileTime.tv_sec
        && thumbnailTime.tv_nsec / kNanosecondsPerMs == fileTime.tv_nsec / kNanosecondsPerMs)
        return true;
    const QFileInfo thumbnail(path);
    const QFileInfo file(source);
    const QString stamp = QImageReader(path).text(QString::fromLatin1(kStampKey));
    if (!stamp.isEmpty())
        return stamp == stampOf(file);
    if (thumbnail.lastModified() < file.lastModified())
        return false;
    // One of an older version, made after the file's last change: given the file's time, it is answered by
    // the times alone from now on.
    QFile adopted(path);
    if (adopted.open(QIODevice::ReadOnly))
        adopted.setFileTime(file.lastModified(), QFileDevice::FileModificationTime);
    return true;
}

QDateTime ThumbnailImage::modifiedOf(const QString &stamp)
{
    bool ok = false;
    const qint64 ms = stamp.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}
