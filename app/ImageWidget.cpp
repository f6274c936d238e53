#include "ImageWidget.h"

#include "DecodeBudget.h"
#include "JpegReader.h"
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
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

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

// The size a picture of shown pixels is decoded at to fit bounds; invalid when it fits as it is.
QSize fittedSize(QSize shown, QSize bounds)
{
    if (!shown.isValid() || (shown.width() <= bounds.width() && shown.height() <= bounds.height()))
        return QSize();
    // A line of pixels keeps one across.
    return shown.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// A size turned a quarter, or not.
QSize turned(QSize size, bool quarter)
{
    return quarter ? size.transposed() : size;
}

// A picture in its stored orientation turned as its file tells, as Qt's reader turns the pictures it reads.
QImage oriented(const QImage &image, QImageIOHandler::Transformations turn)
{
    if (image.isNull() || turn == QImageIOHandler::TransformationNone)
        return image;
    const QImage mirrored = image.mirrored(turn.testFlag(QImageIOHandler::TransformationMirror),
                                           turn.testFlag(QImageIOHandler::TransformationFlip));
    return turn.testFlag(QImageIOHandler::TransformationRotate90) ? mirrored.transformed(QTransform().rotate(90))
                                                                  : mirrored;
}

// A JPEG through its own reader, which tells from the decode whether its data holds the picture: a null image
// when it does not, with tooLarge set when the decoder would keep more than a decode may take. Nothing when
// the decode gave its turn up.
std::optional<ImageWidget::Decoded> decodeJpeg(QPromise<ImageWidget::Decoded> &promise, JpegReader &jpeg,
                                               QImageIOHandler::Transformations turn, QSize bounds)
{
    ImageWidget::Decoded decoded;
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    jpeg.setScaledSize(turned(fittedSize(turned(jpeg.size(), quarter), bounds), quarter));
    if (jpeg.verdict() == JpegReader::Verdict::Decodable) {
        const DecodeBudget::Share share = DecodeBudget::take(DecodeBudget::costOf(jpeg),
                                                             [&promise] { return promise.isCanceled(); });
        if (!share.isGranted())
            return std::nullopt;
        decoded.image = oriented(jpeg.read(), turn);
    }
    decoded.tooLarge = jpeg.verdict() == JpegReader::Verdict::TooLarge;
    return decoded;
}

// The picture at no more than bounds (in its shown orientation), never enlarged, with its shape as shown; a null
// image when the data does not hold it, with tooLarge set when it failed for its size. A palette picture comes
// in 32-bit pixels, which the widget's smoothed scaling keeps in their colours. Waits for its share of the decode
// budget; a decode no longer wanted gives its turn up and returns nothing.
void decode(QPromise<ImageWidget::Decoded> &promise, const QString &path, QSize bounds)
{
    if (promise.isCanceled())
        return;
    ImageWidget::Decoded decoded;
    // Only a regular file: opening a named pipe would hold this worker until some process writes to it.
    if (!QFileInfo(path).isFile()) {
        promise.addResult(decoded);
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize raw = reader.canRead() ? reader.size() : QSize();
    if (!raw.isValid()) {
        promise.addResult(decoded);
        return;
    }
    const bool quarter = rotatesQuarter(reader);
    JpegReader jpeg(path, DecodeBudget::kTotalBytes);
    if (jpeg.isJpeg()) {
        std::optional<ImageWidget::Decoded> judged = decodeJpeg(promise, jpeg, reader.transformation(), bounds);
        if (!judged)
            return;
        // A picture its data does not hold has no shape to show.
        if (!judged->image.isNull())
            judged->shownSize = turned(raw, quarter);
        promise.addResult(*judged);
        return;
    }
    decoded.shownSize = turned(raw, quarter);
    const bool palette = PaletteImage::isPalette(reader);
    const QSize fitted = fittedSize(turned(raw, quarter), bounds);
    if (fitted.isValid() && !palette)
        reader.setScaledSize(turned(fitted, quarter));
    const DecodeBudget::Share share = DecodeBudget::take(DecodeBudget::costOf(reader, fitted),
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
