#include "DialogWatchdog.h"
#include "ImageWidget.h"
#include "MediaFileStore.h"
#include "MessageBoxScript.h"
#include "PeakMemory.h"
#include "PictureColour.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

// Left half red, right half blue, so that a stretched drawing shows where each half went.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    return image;
}

QString writeImage(const QString &dir, const QString &name, QSize size)
{
    const QString path = dir + QLatin1Char('/') + name;
    return halves(size).save(path) ? path : QString();
}

// A worksheet as a teacher would photograph it, for the picture a person looks at.
QString writeWorksheet(const QString &dir)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont title(QStringLiteral("DejaVu Sans"), 60, QFont::Bold);
    painter.setFont(title);
    painter.setPen(QColor(30, 60, 120));
    painter.drawText(QRect(0, 60, 1600, 120), Qt::AlignCenter, QStringLiteral("The water cycle"));
    painter.setPen(QPen(QColor(120, 160, 220), 3));
    for (int y = 260; y < 1150; y += 70)
        painter.drawLine(120, y, 1480, y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 200, 40));
    painter.drawEllipse(QPoint(1300, 420), 110, 110);
    painter.setBrush(QColor(60, 130, 220));
    painter.drawRect(120, 900, 1360, 250);
    painter.end();
    const QString path = dir + QStringLiteral("/worksheet.jpg");
    return image.save(path) ? path : QString();
}

QString writeBytes(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A plain white picture of the given size in the format; a TIFF is written compressed, so that a page scanned
// at 600 dpi costs the disk little.
QString writeBlank(const QString &dir, const QString &name, QSize size, const QByteArray &format)
{
    const QString path = dir + QLatin1Char('/') + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImageWriter writer(path, format);
    if (format == "tiff")
        writer.setCompression(1);
    return writer.write(image) ? path : QString();
}

// The header of a 24-bit BMP of the given size, with only a few bytes of its data.
QString writeBmpHeader(const QString &dir, const QString &name, QSize size)
{
    constexpr int kHeaders = 14 + 40;
    QByteArray bytes(kHeaders, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(kHeaders + 100, bytes.data() + 2);
    qToLittleEndian<quint32>(kHeaders, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(size.width(), bytes.data() + 18);
    qToLittleEndian<qint32>(size.height(), bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return writeBytes(dir, name, bytes + QByteArray(100, '\x7f'));
}

// The halves picture as a JPEG whose Exif segment tells how the camera was held (1 to 8).
QByteArray turnedJpeg(QSize size, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    halves(size).save(&buffer, "jpg");
    // One directory of one entry: the orientation, a short.
    QByteArray exif("\xFF\xE1\0\0Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\0\0\0\0\0\0\0\0", 36);
    exif[28] = char(orientation);
    qToBigEndian<quint16>(quint16(exif.size() - 2), exif.data() + 2);
    return jpeg.left(2) + exif + jpeg.mid(2);
}

QString showing()
{
    return MediaFileStore::getInstance()->showingImage();
}

} // namespace

class TestImageWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // The pictures are the user's: the GUI thread opens none of them.
    void initTestCase() { UserFolders::mark(m_dir.path()); }
    void init() { MediaFileStore::getInstance()->setShowingImage(QString()); }
    void cleanup() { UserFolders::releaseAll(); }

    // A picture opened from a share whose opens and looks stall: the pane takes it at once, black while it is
    // read, and shows it once the share answers (the window waited for the share's header read before).
    void aPictureOnAStalledShareHoldsNothing()
    {
        QTemporaryDir share(m_dir.path() + QStringLiteral("/share-XXXXXX"));
        QVERIFY(share.isValid());
        const QString path = writeImage(share.path(), QStringLiteral("board.png"), QSize(400, 300));
        QVERIFY(!path.isEmpty());
        UserFolders::hold(share.path(), FileCallGuard::Open | FileCallGuard::Stat);
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(widget.hasImage());
        QTRY_VERIFY(UserFolders::waiting(share.path()) >= 1);
        QVERIFY(!widget.isDecoded());
        QCOMPARE(widget.sizeFor(300, 200), QSize(300, 200));
        UserFolders::release(share.path());
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        QCOMPARE(widget.sizeFor(800, 300), QSize(400, 300));
    }

    void sizeFitsThePicturesShape_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no picture takes the area") << QSize() << QSize(333, 290) << QSize(333, 290);
        QTest::newRow("wide area") << QSize(400, 300) << QSize(800, 300) << QSize(400, 300);
        QTest::newRow("tall area") << QSize(400, 300) << QSize(200, 400) << QSize(200, 150);
        QTest::newRow("enlarged to fill") << QSize(40, 30) << QSize(800, 900) << QSize(800, 600);
        QTest::newRow("a line keeps a pixel") << QSize(100000, 1) << QSize(800, 600) << QSize(800, 1);
    }

    void sizeFitsThePicturesShape()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, area);
        QFETCH(QSize, expected);
        ImageWidget widget;
        QSignalSpy sized(&widget, &ImageWidget::imageSized);
        if (picture.isValid()) {
            QCOMPARE(widget.setImage(writeImage(m_dir.path(), QStringLiteral("shape.png"), picture)), 1);
            // Its header is read off the GUI thread.
            QVERIFY(sized.wait(QUILLO_TRY_MS));
        }
        QCOMPARE(widget.sizeFor(area.width(), area.height()), expected);
    }

    // A picture larger than the screen is decoded at the screen's size, its shape kept; a small one as it is.
    void decodesAtMostTheScreensSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("larger than the screen") << QSize(6000, 2000);
        QTest::newRow("smaller than the screen") << QSize(120, 90);
    }

    void decodesAtMostTheScreensSize()
    {
        QFETCH(QSize, picture);
        const QString path = writeImage(m_dir.path(), QStringLiteral("large.jpg"), picture);
        QVERIFY(!path.isEmpty());
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(path), 1);
        QCOMPARE(showing(), path);
        QVERIFY(widget.hasImage());
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QSize expected = picture.width() > screen.width() || picture.height() > screen.height()
                                   ? picture.scaled(screen, Qt::KeepAspectRatio)
                                   : picture;
        QCOMPARE(widget.decodedSize(), expected);
    }

    // A photo is shown the way up its camera recorded, at the screen's size when larger: the red left half
    // of the stored picture ends where the turn takes it.
    void aJpegIsShownTheWayUpItsFileTells_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPointF>("red");
        QTest::newRow("as stored") << QSize(400, 200) << 1 << QSize(400, 200) << QPointF(0.25, 0.5);
        QTest::newRow("mirrored") << QSize(400, 200) << 2 << QSize(400, 200) << QPointF(0.75, 0.5);
        QTest::newRow("upside down") << QSize(400, 200) << 3 << QSize(400, 200) << QPointF(0.75, 0.5);
        QTest::newRow("turned right") << QSize(400, 200) << 6 << QSize(200, 400) << QPointF(0.5, 0.25);
        QTest::newRow("turned left") << QSize(400, 200) << 8 << QSize(200, 400) << QPointF(0.5, 0.75);
        QTest::newRow("turned right, larger than the screen")
            << QSize(2000, 1000) << 6 << QSize(1000, 2000) << QPointF(0.5, 0.25);
    }

    void aJpegIsShownTheWayUpItsFileTells()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QPointF, red);
        const QString path = writeBytes(m_dir.path(), QStringLiteral("turned.jpg"), turnedJpeg(stored, orientation));
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        QVERIFY(boxes.shown().isEmpty());
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QSize fitted = shown.width() > screen.width() || shown.height() > screen.height()
                                 ? shown.scaled(screen, Qt::KeepAspectRatio)
                                 : shown;
        QCOMPARE(widget.decodedSize(), fitted);
        widget.resize(fitted);
        const QImage picture = widget.grab().toImage();
        const QPoint redAt(int(red.x() * fitted.width()), int(red.y() * fitted.height()));
        const QPoint blueAt(fitted.width() - 1 - redAt.x(), fitted.height() - 1 - redAt.y());
        QVERIFY2(PictureColour::isRed(picture.pixelColor(redAt)), qPrintable(picture.pixelColor(redAt).name()));
        QVERIFY2(PictureColour::isBlue(picture.pixelColor(blueAt)), qPrintable(picture.pixelColor(blueAt).name()));
    }

    // Pictures whole as other viewers show them: a line of pixels (fitted to the screen, a pixel across at
    // least), a JPEG whole but for its end marker.
    void wholePicturesAreShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const auto png = [](QSize size) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            halves(size).save(&buffer, "png");
            return bytes;
        };
        QTest::newRow("a line of 100000") << QStringLiteral("line.png") << png(QSize(100000, 1)) << QSize(100000, 1);
        QTest::newRow("a column of 100000")
            << QStringLiteral("column.png") << png(QSize(1, 100000)) << QSize(1, 100000);
        const QSize photo(800, 600);
        QTest::newRow("JPEG without its end marker")
            << QStringLiteral("unended.jpg") << TestMedia::noiseJpeg(photo, false).chopped(2) << photo;
        QTest::newRow("progressive JPEG without its end marker")
            << QStringLiteral("unended.jpg") << TestMedia::noiseJpeg(photo, true).chopped(2) << photo;
    }

    void wholePicturesAreShown()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QString path = writeBytes(m_dir.path(), name, bytes);
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        QCOMPARE(widget.setImage(path), 1);
        QTRY_VERIFY(!decoded.isEmpty() || !failed.isEmpty());
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QSize expected = size.width() > screen.width() || size.height() > screen.height()
                                   ? size.scaled(screen, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                                   : size;
        QCOMPARE(widget.decodedSize(), expected);
        QCOMPARE(showing(), path);
    }

    // Pictures made of palette entries, as scanned worksheets often are: shown in their own colours, whether
    // larger than the screen or shown in a small pane. The reader's scaled decode and a smoothed reduction
    // both squeezed a palette picture back into a palette of their own: plain black or a dither for 1-bit.
    void palettePicturesShowTheirColours_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("pane");
        QTest::newRow("1-bit, larger than the screen") << QImage::Format_Mono << QSize(1600, 1200) << QSize(400, 300);
        QTest::newRow("1-bit, in a small pane") << QImage::Format_Mono << QSize(780, 585) << QSize(100, 75);
        QTest::newRow("8-bit, larger than the screen")
            << QImage::Format_Indexed8 << QSize(1600, 1200) << QSize(400, 300);
    }
    void palettePicturesShowTheirColours()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QSize, picture);
        QFETCH(QSize, pane);
        const QRgb blue = qRgb(0x33, 0x66, 0xcc);
        const QRgb orange = qRgb(0xcc, 0x66, 0x33);
        QImage page(picture, format);
        page.setColorTable({blue, orange});
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, x < page.width() / 2 ? 0 : 1);
        }
        const QString path = m_dir.filePath(QStringLiteral("page-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(page.save(path));
        MessageBoxScript boxes;
        ImageWidget widget;
        widget.resize(pane);
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        QVERIFY(boxes.shown().isEmpty());
        const QImage shown = widget.grab().toImage();
        QCOMPARE(shown.pixel(pane.width() / 4, pane.height() / 2), blue);
        QCOMPARE(shown.pixel(pane.width() * 3 / 4, pane.height() / 2), orange);
    }

    // What cannot be shown is refused at once with "Invalid format.", and the media store no longer counts it
    // as the image shown, so that the media library lets the user rename or delete it.
    void refusesWhatIsNoImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .png") << QStringLiteral(".png") << QByteArray("no picture in here\n");
        QTest::newRow("empty file") << QStringLiteral("empty.jpg") << QByteArray();
        QTest::newRow("missing file") << QStringLiteral("missing.bmp") << QByteArray("-");
    }

    void refusesWhatIsNoImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString path = writeBytes(m_dir.path(), name, bytes);
        QVERIFY(!path.isEmpty());
        if (bytes == "-")
            QVERIFY(QFile::remove(path));
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        // Read off the GUI thread, and refused once read.
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(failed.wait(QUILLO_TRY_MS));
        QCOMPARE(boxes.lastText(), QStringLiteral("Invalid format."));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().parent, nullptr);
        QVERIFY(showing().isEmpty());
        QVERIFY(!widget.hasImage());
        QCOMPARE(widget.sizeFor(300, 200), QSize(300, 200));
    }

    // A file whose header is sound but whose data breaks off is found out by the decode: the same message, an
    // empty widget and no record.
    void brokenDataIsReportedAfterTheDecode()
    {
        const QString path = writeBytes(m_dir.path(), QStringLiteral("cut.png"), TestMedia::cutPng(QSize(800, 600)));
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(failed.wait(QUILLO_TRY_MS));
        QCOMPARE(failed.first().first().toString(), path);
        QCOMPARE(boxes.lastText(), QStringLiteral("Invalid format."));
        QVERIFY(showing().isEmpty());
        QVERIFY(!widget.hasImage());
    }

    // A JPEG's decoder believes its header and fills what its data lacks with grey: a picture that cannot be
    // read whole says so as a cut PNG does, without being decoded at a size its data cannot fill; one whose
    // decoder would keep more than a decode may take is too large.
    void picturesThatCannotBeReadWholeSaySo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        const QString invalid = QStringLiteral("Invalid format.");
        const QByteArray photo = TestMedia::noiseJpeg(QSize(800, 600), false);
        const QByteArray progressive = TestMedia::noiseJpeg(QSize(800, 600), true);
        QTest::newRow("photo cut in half") << photo.left(photo.size() / 2) << invalid;
        QTest::newRow("claiming 65000 x 65000, 16.9 kB")
            << TestMedia::claimingSize(photo, QSize(65000, 65000)).left(16900) << invalid;
        QTest::newRow("progressive, cut") << progressive.left(progressive.size() * 3 / 4) << invalid;
        // Whole as far as it goes, its end marker included: data for a quarter of the size its header claims.
        QTest::newRow("claiming twice its size") << TestMedia::claimingSize(photo, QSize(1600, 1200)) << invalid;
        QTest::newRow("progressive, claiming twice its size")
            << TestMedia::claimingSize(progressive, QSize(1600, 1200)) << invalid;
        // 17000 x 17000 grey, progressive, with data enough for its first scan: 578 MB of coefficients.
        QTest::newRow("progressive, 17000 x 17000") << TestMedia::claimingSize(
            TestMedia::withFirstScanPadded(TestMedia::noiseJpeg(QSize(64, 64), true, true), 600000),
            QSize(17000, 17000)) << QStringLiteral("The picture is too large to show.");
    }

    void picturesThatCannotBeReadWholeSaySo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        const QString path = writeBytes(m_dir.path(), QStringLiteral("picture.jpg"), bytes);
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        const qint64 before = PeakMemory::residentKiB();
        PeakMemory::restart();
        QCOMPARE(widget.setImage(path), 1);
        QTRY_VERIFY(!decoded.isEmpty() || !failed.isEmpty());
        // Nothing of the size claimed: the widget's own pictures and the file's bytes are a few megabytes.
        const qint64 tookMiB = (PeakMemory::peakKiB() - before) / 1024;
        QVERIFY2(tookMiB < 64, qPrintable(QStringLiteral("the decode took %1 MiB").arg(tookMiB)));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.lastText(), said);
        QVERIFY(!widget.hasImage());
        QVERIFY(showing().isEmpty());
    }

    // A named pipe is no picture: refused at once, never opened (an open waits for a writer for good). Should
    // it be opened, a writer comes after a second, so that the test fails rather than hangs.
    void refusesANamedPipeAtOnce()
    {
        const QString path = m_dir.path() + QStringLiteral("/pipe.png");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        std::thread rescue([path] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        MessageBoxScript boxes;
        DialogWatchdog watchdog;
        ImageWidget widget;
        QElapsedTimer clock;
        clock.start();
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        const int result = widget.setImage(path);
        QVERIFY(failed.wait(QUILLO_TRY_MS));
        const qint64 elapsed = clock.elapsed();
        rescue.join();
        QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
        QCOMPARE(result, 1);
        QCOMPARE(boxes.lastText(), QStringLiteral("Invalid format."));
        QVERIFY(!widget.hasImage());
        QVERIFY(showing().isEmpty());
    }

    // Pictures whose readers decode at full size whatever size is asked: shown at the screen's size up to the
    // decode's memory limit; past it the user hears that the picture is too large, not that it is invalid.
    void largePicturesAreShownOrSaidTooLarge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("shown");
        QTest::newRow("A4 page at 600 dpi, TIFF")
            << QStringLiteral("page.tif") << QSize(4960, 7016) << QByteArray("tiff") << true;
        QTest::newRow("6000x6000 BMP") << QStringLiteral("square.bmp") << QSize(6000, 6000) << QByteArray("bmp")
                                       << true;
        QTest::newRow("small TIFF") << QStringLiteral("small.tif") << QSize(640, 480) << QByteArray("tiff") << true;
        QTest::newRow("12000x12000 BMP") << QStringLiteral("huge.bmp") << QSize(12000, 12000) << QByteArray() << false;
    }

    void largePicturesAreShownOrSaidTooLarge()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(bool, shown);
        const QString path = format.isEmpty() ? writeBmpHeader(m_dir.path(), name, size)
                                              : writeBlank(m_dir.path(), name, size, format);
        QVERIFY(!path.isEmpty());
        const auto removeFile = qScopeGuard([&path] { QFile::remove(path); });
        // A full-size decode of 140 MB takes about a second; the limits only catch a hang on a loaded machine.
        constexpr int kDecodeDeadlineMs = 60000;
        MessageBoxScript boxes;
        DialogWatchdog watchdog(kDecodeDeadlineMs);
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QSignalSpy failed(&widget, &ImageWidget::decodeFailed);
        QCOMPARE(widget.setImage(path), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!decoded.isEmpty() || !failed.isEmpty(), kDecodeDeadlineMs);
        if (shown) {
            QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
            const QSize screen = QGuiApplication::primaryScreen()->size();
            QCOMPARE(widget.decodedSize(), size.width() > screen.width() || size.height() > screen.height()
                                               ? size.scaled(screen, Qt::KeepAspectRatio)
                                               : size);
            QCOMPARE(showing(), path);
        } else {
            QCOMPARE(boxes.shown().size(), 1);
            QCOMPARE(boxes.lastText(), QStringLiteral("The picture is too large to show."));
            QVERIFY(!widget.hasImage());
            QVERIFY(showing().isEmpty());
        }
    }

    // A decode that ends after the widget moved on never shows its picture.
    void aDecodeOvertakenIsDropped()
    {
        const QString first = writeImage(m_dir.path(), QStringLiteral("first.png"), QSize(3000, 1000));
        const QString second = writeImage(m_dir.path(), QStringLiteral("second.png"), QSize(90, 120));
        ImageWidget widget;
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(first), 1);
        QCOMPARE(widget.setImage(second), 1);
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        QTest::qWait(100);
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(widget.decodedSize(), QSize(90, 120));
        QCOMPARE(showing(), second);

        QCOMPARE(widget.setImage(first), 1);
        widget.clear();
        QTest::qWait(300);
        QCOMPARE(decoded.size(), 1);
        QVERIFY(!widget.hasImage());
        QVERIFY(widget.path().isEmpty());
        QVERIFY(showing().isEmpty());
    }

    void noMediaTextGrowsWithTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("points");
        QTest::newRow("1280 wide") << 1280 << 80;
        QTest::newRow("640 wide") << 640 << 40;
        QTest::newRow("200 wide") << 200 << 12;
        QTest::newRow("too narrow for text") << 10 << 0;
    }

    void noMediaTextGrowsWithTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, points);
        QCOMPARE(ImageWidget::noMediaPointSize(width), points);
        // However narrow, the placeholder paints (a zero point size would be refused by QFont).
        ImageWidget widget;
        widget.resize(width, 100);
        QVERIFY(!widget.grab().isNull());
    }

    void paintsThePictureStretchedOrTheNoMediaPlaceholder()
    {
        ImageWidget widget;
        widget.resize(640, 360);
        const QImage empty = widget.grab().toImage();
        QCOMPARE(empty.pixelColor(2, 0), QColor(255, 255, 255));
        QVERIFY(qAbs(empty.pixelColor(2, 359).red() - 204) <= 1);
        // The text is drawn in the middle, in a grey darker than the gradient around it.
        bool textDrawn = false;
        for (int x = 200; x < 440 && !textDrawn; ++x)
            textDrawn = empty.pixelColor(x, 180).red() < 195;
        QVERIFY(textDrawn);
        QVERIFY(!Screenshot::save(&widget, QStringLiteral("no-media")).isEmpty());

        const QString path = writeImage(m_dir.path(), QStringLiteral("board.png"), QSize(400, 300));
        QSignalSpy decoded(&widget, &ImageWidget::imageDecoded);
        QCOMPARE(widget.setImage(path), 1);
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        // Stretched over the whole widget, whatever its shape.
        widget.resize(200, 50);
        const QImage shown = widget.grab().toImage();
        QCOMPARE(shown.pixelColor(5, 45), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(194, 4), QColor(Qt::blue));

        QCOMPARE(widget.setImage(writeWorksheet(m_dir.path())), 1);
        QVERIFY(decoded.wait(QUILLO_TRY_MS));
        widget.resize(widget.sizeFor(640, 360));
        QVERIFY(!Screenshot::save(&widget, QStringLiteral("image")).isEmpty());
    }
};

QUILLO_TEST_MAIN(TestImageWidget)
#include "tst_ImageWidget.moc"
