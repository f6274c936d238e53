#include "ImageWidget.h"

#include "DecodeBudget.h"
#include "JpegLayout.h"
#include "MediaFileStore.h"
#include "MessageBoxes.h"
#include "PaletteImage.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
#include <QScreen>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// "No Media" is drawn at 40 points on a 640-pixel-wide pane and grows with the pane.
constexpr int kNoMediaPointsPer640 = 40;
constexpr int kNoMediaReferenceWidth = 640;
// Without a screen (never on a desktop) pictures are decoded for a full-HD one.
const QSize kFallbackScreen(1920, 1080);
// The pane's decodes run on a pool of their own: one waiting for its share of the decode budget holds a
// thread meanwhile, which the global pool's other work (folder readings, snapshot writes) must not lack. Two:
// the picture shown now, and the one before it giving its turn up.
constexpr int kDecodeThreads = 2;

QThreadPool &decodePool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(kDecodeThreads);
        // As the application object goes: no decode still waiting starts, and none runs on while the process
        // tears down the image readers.
        qAddPostRoutine([] {
            DecodeBudget::close();
            decodePool().waitForDone();
        });
        return made;
    }();
    return *pool;
}

bool rotatesQuarter(const QImageReader &reader)
{
    return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

// A picture needing more than the decode limit at its full size (the size the readers that cannot scale
// while reading allocate).
bool exceedsDecodeLimit(const QImageReader &reader, QSize raw)
{
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = qint64(raw.width()) * raw.height() * std::max<qint64>(bitsPerPixel, 8) / 8;
    return bytes > DecodeBudget::kTotalBytes;
}

// The picture at no more than bounds (in its shown orientation), never enlarged; a null image when the
// data does not hold it, with tooLarge set when it failed for its size. A palette picture comes in 32-bit
// pixels, which the widget's smoothed scaling keeps in their colours. Waits for its share of the decode
// budget; a decode no longer wanted gives its turn up and returns nothing.
void decode(QPromise<ImageWidget::Decoded> &promise, const QString &path, QSize bounds)
{
    ImageWidget::Decoded decoded;
    if (promise.isCanceled())
        return;
    // Only a regular file: opening a named pipe would hold this worker until some process writes to it.
    if (!QFileInfo(path).isFile()) {
        promise.addResult(decoded);
        return;
    }
    // A JPEG's decoder believes its header: one whose data breaks off, or could not fill the size claimed,
    // would be shown with grey where the data is missing, and a progressive one keeps the coefficients of its
    // full size besides the picture it returns, which may take as much as the picture.
    qint64 working = 0;
    switch (JpegLayout::judge(path, DecodeBudget::kTotalBytes, &working)) {
    case JpegLayout::Verdict::Cut:
        promise.addResult(decoded);
        return;
    case JpegLayout::Verdict::TooLarge:
        decoded.tooLarge = true;
        promise.addResult(decoded);
        return;
    case JpegLayout::Verdict::Decodable:
        break;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize raw = reader.canRead() ? reader.size() : QSize();
    if (!raw.isValid()) {
        promise.addResult(decoded);
        return;
    }
    const bool palette = PaletteImage::isPalette(reader);
    QSize fitted;
    {
        const bool quarter = rotatesQuarter(reader);
        const QSize shown = quarter ? raw.transposed() : raw;
        decoded.shownSize = shown;
        if (shown.width() > bounds.width() || shown.height() > bounds.height()) {
            // A line of pixels keeps one across.
            fitted = shown.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            if (!palette)
                reader.setScaledSize(quarter ? fitted.transposed() : fitted);
        }
    }
    const DecodeBudget::Share share = DecodeBudget::take(
        DecodeBudget::costOf(reader, reader.scaledSize().isValid() ? reader.scaledSize() : fitted, working),
        [&promise] { return promise.isCanceled(); });
    if (!share.isGranted())
        return;
    decoded.image = reader.read();
    decoded.tooLarge = decoded.image.isNull() && raw.isValid() && exceedsDecodeLimit(reader, raw);
    if (palette && !decoded.image.isNull()) {
        decoded.image = decoded.image.convertToFormat(decoded.image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                      : QImage::Format_RGB32);
        if (fitted.isValid())
            decoded.image = decoded.image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Four bytes a pixel for a picture read in one bit may be more than there is.
        decoded.tooLarge = decoded.image.isNull();
    }
    promise.addResult(decoded);
}

} // namespace

ImageWidget::ImageWidget(QWidget *parent)
    : QWidget(parent)
{
    // Qt's limit is one for the whole process; it is raised here, on the GUI thread, before this widget's
    // first decode starts, and never lowered.
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < DecodeBudget::kLimitMb)
        QImageReader::setAllocationLimit(DecodeBudget::kLimitMb);
}

ImageWidget::~ImageWidget() = default;

int ImageWidget::noMediaPointSize(int width)
{
    return std::max(0, kNoMediaPointsPer640 * width / kNoMediaReferenceWidth);
}

QSize ImageWidget::sizeFor(int w, int h) const
{
    // No picture, or one whose shape is still being read: the whole area.
    if (!m_sourceSize.isValid())
        return QSize(w, h);
    const QSize fitted = m_sourceSize.scaled(w, h, Qt::KeepAspectRatio);
    // A line of pixels keeps one across, as it is decoded.
    return w > 0 && h > 0 ? fitted.expandedTo(QSize(1, 1)) : fitted;
}

int ImageWidget::setImage(const QString &path)
{
    dropImage();
    m_path = path;
    MediaFileStore *store = MediaFileStore::getInstance();
    store->setShowingImage(path);

    if (path.isEmpty()) {
        store->setShowingImage(QString());
        update();
        return -1;
    }
    auto *watcher = new QFutureWatcher<Decoded>(this);
    m_decoding = watcher;
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher] { decodeFinished(watcher); });
    watcher->setFuture(QtConcurrent::run(&decodePool(), decode, path, screenPixels()));
    update();
    return 1;
}

void ImageWidget::clear()
{
    dropImage();
    m_path.clear();
    MediaFileStore::getInstance()->setShowingImage(QString());
    update();
}

void ImageWidget::decodeFinished(QFutureWatcher<Decoded> *watcher)
{
    watcher->deleteLater();
    if (watcher != m_decoding)
        return;
    m_decoding = nullptr;
    // A decode that gave its turn up (the application ending) has nothing to show.
    if (watcher->future().resultCount() == 0)
        return;
    const Decoded decoded = watcher->result();
    if (decoded.shownSize.isValid()) {
        m_sourceSize = decoded.shownSize;
        emit imageSized();
    }
    if (decoded.image.isNull()) {
        const QString path = m_path;
        dropImage();
        if (MediaFileStore::getInstance()->showingImage() == path)
            MediaFileStore::getInstance()->setShowingImage(QString());
        update();
        if (decoded.tooLarge)
            showTooLarge();
        else
            showInvalidFormat();
        emit decodeFailed(path);
        return;
    }
    m_image = decoded.image;
    update();
    emit imageDecoded();
}

void ImageWidget::dropImage()
{
    // A decode still waiting for its turn gives it up.
    if (m_decoding)
        m_decoding->cancel();
    m_decoding = nullptr;
    m_sourceSize = QSize();
    m_image = QImage();
    m_cache = QPixmap();
}

QSize ImageWidget::screenPixels() const
{
    const QScreen *shownOn = screen();
    if (!shownOn)
        return kFallbackScreen;
    return shownOn->size() * shownOn->devicePixelRatio();
}

void ImageWidget::showInvalidFormat()
{
    MessageBoxes::Request box;
    box.text = tr("Invalid format.");
    MessageBoxes::exec(box);
}

void ImageWidget::showTooLarge()
{
    MessageBoxes::Request box;
    box.text = tr("The picture is too large to show.");
    MessageBoxes::exec(box);
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = rect();
    if (hasImage()) {
        if (m_image.isNull()) {
            // Still decoding: the window's own black, as where no pane covers it.
            painter.fillRect(area, Qt::black);
            return;
        }
        const QSize pixels = size() * devicePixelRatio();
        if (m_cache.size() != pixels) {
            m_cache = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_cache.setDevicePixelRatio(devicePixelRatio());
        }
        painter.drawPixmap(area.topLeft(), m_cache);
        return;
    }

    QLinearGradient gradient(width() / 2, 0, width() / 2, height());
    gradient.setColorAt(0, QColor::fromRgbF(1.0, 1.0, 1.0));
    gradient.setColorAt(1, QColor::fromRgbF(0.8, 0.8, 0.8));
    painter.fillRect(area, gradient);
    const int points = noMediaPointSize(width());
    if (points <= 0)
        return;
    QFont font(QStringLiteral("Calibri"));
    font.setPointSize(points);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.75, 0.75, 0.75));
    painter.drawText(area, Qt::AlignCenter, tr("No Media"));
}
