#include "ThumbnailImage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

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
    return file.commit();
}

bool ThumbnailImage::isCurrent(const QString &path, const QString &source)
{
    const QFileInfo thumbnail(path);
    const QFileInfo file(source);
    if (!thumbnail.exists() || !file.exists())
        return false;
    const QString stamp = QImageReader(path).text(QString::fromLatin1(kStampKey));
    if (!stamp.isEmpty())
        return stamp == stampOf(file);
    return thumbnail.lastModified() >= file.lastModified();
}
