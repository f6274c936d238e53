#include "MediaThumbnailCreator.h"

#include "BrowserLog.h"
#include "DecodeBudget.h"
#include "JpegReader.h"
#include "MediaFileStore.h"
#include "PaletteImage.h"
#include "ThumbnailImage.h"

#include <QImageReader>

MediaThumbnailCreator::MediaThumbnailCreator(MediaFileStore *store, QObject *parent)
    : QThread(parent)
    , m_store(store)
{
}

MediaThumbnailCreator::~MediaThumbnailCreator()
{
    // Its owner waits before deleting it; this only keeps a careless owner from destroying a running thread.
    wait();
}

QImage MediaThumbnailCreator::makeThumbnail(const QString &path)
{
    // Waits for its turn beside the other decodes; a worker withdrawn meanwhile (its tile gone) gives it up.
    QThread *worker = QThread::currentThread();
    const auto abandoned = [worker] { return worker->isInterruptionRequested(); };
    // A JPEG that breaks off would be scaled from grey it was filled with, or decoded at a size its data
    // cannot fill: its reader judges that as it decodes. A progressive one keeps the coefficients of its full
    // size, which may take as much as the picture it returns.
    JpegReader jpeg(path, qint64(QImageReader::allocationLimit()) * 1024 * 1024);
    if (jpeg.isJpeg()) {
        // Only a reduction is decoded at size: an enlargement would be smoothed by the reader, while
        // thumbnails are scaled without smoothing.
        const QSize target = ThumbnailImage::fittedSize(jpeg.size());
        if (target.isValid() && target.width() < jpeg.size().width())
            jpeg.setScaledSize(target);
        if (jpeg.verdict() != JpegReader::Verdict::Decodable)
            return QImage();
        const DecodeBudget::Share share = DecodeBudget::take(DecodeBudget::costOf(jpeg), abandoned);
        return share.isGranted() ? ThumbnailImage::fitted(jpeg.read()) : QImage();
    }
    QImageReader reader(path);
    const QSize full = reader.size();
    const QSize target = ThumbnailImage::fittedSize(full);
    // As for a JPEG; a palette picture is read at full size and scaled here instead.
    if (target.isValid() && target.width() < full.width() && reader.supportsOption(QImageIOHandler::ScaledSize)
        && !PaletteImage::isPalette(reader))
        reader.setScaledSize(target);
    const DecodeBudget::Share share = DecodeBudget::take(DecodeBudget::costOf(reader, reader.scaledSize()), abandoned);
    return share.isGranted() ? ThumbnailImage::fitted(reader.read()) : QImage();
}

void MediaThumbnailCreator::run()
{
    if (m_imagePath.isEmpty()) {
        Q_EMIT createThumbnailFromImageFailed(QString());
        return;
    }
    const QString thumbnail = m_store->thumbnailPath(m_imagePath);
    // Taken before the image is read: a rewrite while it is read leaves a stamp that no longer matches.
    const QString stamp = ThumbnailImage::stampOf(m_imagePath);
    QImage stored;
    if (ThumbnailImage::isCurrent(thumbnail, m_imagePath))
        stored.load(thumbnail);
    // The stamp read with the picture tells what the times alone cannot: a size that differs by millions.
    const QString storedStamp = stored.text(QString::fromLatin1(ThumbnailImage::kStampKey));
    if (!stored.isNull() && (storedStamp.isEmpty() || storedStamp == stamp)) {
        // One of an older version carries no stamp: it shows the file as it is now.
        stored.setText(QString::fromLatin1(ThumbnailImage::kStampKey), stamp);
        // A cached picture larger than a thumbnail (left by an older version) is cut down once, for good.
        if (stored.width() > ThumbnailImage::kSide || stored.height() > ThumbnailImage::kSide) {
            stored = ThumbnailImage::fitted(stored);
            if (!ThumbnailImage::save(stored, thumbnail, stamp))
                browserLog(LogSystem::LOG_WARNING, "MediaThumbnailCreator - cannot write %s",
                           qUtf8Printable(thumbnail));
        }
        Q_EMIT thumbnailCreated(thumbnail);
        Q_EMIT thumbnailReady(thumbnail, stored);
        return;
    }
    QImage image = makeThumbnail(m_imagePath);
    if (image.isNull()) {
        Q_EMIT createThumbnailFromImageFailed(stamp);
        return;
    }
    image.setText(QString::fromLatin1(ThumbnailImage::kStampKey), stamp);
    if (!ThumbnailImage::save(image, thumbnail, stamp))
        browserLog(LogSystem::LOG_WARNING, "MediaThumbnailCreator - cannot write %s", qUtf8Printable(thumbnail));
    Q_EMIT thumbnailCreated(thumbnail);
    Q_EMIT thumbnailReady(thumbnail, image);
}
