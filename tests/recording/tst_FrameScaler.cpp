#include "FrameScaler.h"
#include "TestEnvironment.h"
#include "YuvFrames.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

using YuvFrames::FramePtr;
using YuvFrames::largestDifference;
using YuvFrames::planeSize;

AVPixelFormat avFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
        return AV_PIX_FMT_BGR0;
    case QImage::Format_RGBX8888:
        return AV_PIX_FMT_RGB0;
    case QImage::Format_BGR888:
        return AV_PIX_FMT_BGR24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The scaler's own conversion: one single-threaded scaler with the same filter, the source frame handed over
// without a buffer of its own. A picture converted without scaling is to stay within a step of it.
FramePtr referenceConversion(const QImage &picture, QSize size)
{
    const AVPixelFormat source = avFormatOf(picture.format());
    SwsContext *context = sws_getContext(picture.width(), picture.height(), source, size.width(), size.height(),
                                         AV_PIX_FMT_YUV420P, FrameScaler::filterFlags(), nullptr, nullptr, nullptr);
    if (!context)
        return nullptr;
    FramePtr input(av_frame_alloc());
    input->format = source;
    input->width = picture.width();
    input->height = picture.height();
    input->data[0] = const_cast<uint8_t *>(picture.constBits());
    input->linesize[0] = int(picture.bytesPerLine());
    FramePtr output = YuvFrames::make(size);
    const int result = sws_scale_frame(context, output.get(), input.get());
    sws_freeContext(context);
    return result >= 0 ? std::move(output) : nullptr;
}

int sampleAt(const AVFrame *frame, int plane, int x, int y)
{
    return frame->data[plane][qsizetype(y) * frame->linesize[plane] + x];
}

// One-pixel stripes of two colours, across the picture (columns) or down it (rows): the finest detail a
// screen shows, as in the strokes of small text.
QImage stripes(QSize size, QColor first, QColor second, Qt::Orientation orientation)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (orientation == Qt::Horizontal ? x : y) % 2 == 0 ? first.rgb() : second.rgb();
    }
    return image;
}

// The farthest any sample of one plane lies from a value.
int farthestFrom(const AVFrame *frame, int plane, int value)
{
    const QSize size = planeSize(frame, plane);
    int farthest = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            farthest = qMax(farthest, qAbs(sampleAt(frame, plane, x, y) - value));
    }
    return farthest;
}

} // namespace

class TestFrameScaler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameMatchesSingleThreadedConversion_data();
    void frameMatchesSingleThreadedConversion();
    void plainColoursGiveStudioRangeSamples_data();
    void plainColoursGiveStudioRangeSamples();
    void fineDetailIsAveragedNotDropped_data();
    void fineDetailIsAveragedNotDropped();
    void pictureIsLetGoAfterEachFrame();
};

void TestFrameScaler::frameMatchesSingleThreadedConversion_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("threads");
    QTest::newRow("full HD to 1024x576") << QSize(1920, 1080) << QImage::Format_RGB32 << QSize(1024, 576) << 1;
    QTest::newRow("full HD to 1024x576 in slices")
        << QSize(1920, 1080) << QImage::Format_RGB32 << QSize(1024, 576) << 4;
    QTest::newRow("full HD unscaled") << QSize(1920, 1080) << QImage::Format_RGB32 << QSize(1920, 1080) << 1;
    // 1366 = 85 steps of sixteen columns and six more, converted one by one.
    QTest::newRow("unscaled, columns past the last vector step")
        << QSize(1366, 768) << QImage::Format_RGB32 << QSize(1366, 768) << 1;
    QTest::newRow("unscaled, odd size") << QSize(641, 479) << QImage::Format_RGB32 << QSize(641, 479) << 1;
    QTest::newRow("padded rows") << QSize(642, 479) << QImage::Format_BGR888 << QSize(320, 240) << 1;
    QTest::newRow("red first in memory") << QSize(800, 600) << QImage::Format_RGBX8888 << QSize(640, 360) << 1;
}

void TestFrameScaler::frameMatchesSingleThreadedConversion()
{
    QFETCH(QSize, source);
    QFETCH(QImage::Format, format);
    QFETCH(QSize, target);
    QFETCH(int, threads);
    const QImage picture = YuvFrames::desktop(source).convertToFormat(format);
    FramePtr expected = referenceConversion(picture, target);
    QVERIFY(expected);
    FrameScaler scaler(target.width(), target.height(), AV_PIX_FMT_YUV420P, threads);
    FramePtr frame = YuvFrames::make(target);
    // Twice: the second frame goes through the context kept from the first.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(scaler.scale(picture, frame.get()));
        // The slices are filtered as the whole frame is; one step of rounding is the scaler's own leeway.
        QVERIFY2(largestDifference(frame.get(), expected.get()) <= 1,
                 qPrintable(QStringLiteral("round %1: largest difference %2")
                                .arg(round)
                                .arg(largestDifference(frame.get(), expected.get()))));
    }
}

void TestFrameScaler::plainColoursGiveStudioRangeSamples_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    // BT.601, studio range.
    QTest::newRow("white") << QColor(Qt::white) << 235 << 128 << 128;
    QTest::newRow("black") << QColor(Qt::black) << 16 << 128 << 128;
    QTest::newRow("red") << QColor(255, 0, 0) << 81 << 90 << 240;
    QTest::newRow("blue") << QColor(0, 0, 255) << 41 << 240 << 110;
}

void TestFrameScaler::plainColoursGiveStudioRangeSamples()
{
    QFETCH(QColor, colour);
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(colour);
    FrameScaler scaler(1024, 576, AV_PIX_FMT_YUV420P, 1);
    FramePtr frame = YuvFrames::make(QSize(1024, 576));
    QVERIFY(scaler.scale(picture, frame.get()));
    for (const QPoint &at : {QPoint(0, 0), QPoint(511, 287), QPoint(1023, 575)}) {
        QVERIFY(qAbs(sampleAt(frame.get(), 0, at.x(), at.y()) - y) <= 1);
        QVERIFY(qAbs(sampleAt(frame.get(), 1, at.x() / 2, at.y() / 2) - u) <= 1);
        QVERIFY(qAbs(sampleAt(frame.get(), 2, at.x() / 2, at.y() / 2) - v) <= 1);
    }
}

void TestFrameScaler::fineDetailIsAveragedNotDropped_data()
{
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("plane");
    QTest::addColumn<int>("mean");
    QTest::addColumn<int>("leeway");
    // A filter that picks source pixels, or weighs the lines under a pixel unevenly, turns them into bands
    // of light and dark (the bilinear filter's lay up to 28 from the mean). Each pixel of 1024x576 covers
    // 1.875 lines, so its share of white lies between 7/15 and 8/15: 118 to 133 around the mean of black
    // (16) and white (235).
    QTest::newRow("lines shrunk, luma") << QSize(1024, 576) << QColor(Qt::white) << QColor(Qt::black)
                                        << int(Qt::Horizontal) << 0 << 126 << 8;
    // Chroma is kept for every 2x2 block: picking one pixel of each pair would give red's or blue's alone
    // (U 90 or 240, V 240 or 110).
    QTest::newRow("colour columns, U") << QSize(1920, 1080) << QColor(255, 0, 0) << QColor(0, 0, 255)
                                       << int(Qt::Horizontal) << 1 << 165 << 2;
    QTest::newRow("colour columns, V") << QSize(1920, 1080) << QColor(255, 0, 0) << QColor(0, 0, 255)
                                       << int(Qt::Horizontal) << 2 << 175 << 2;
    QTest::newRow("colour rows, U") << QSize(1920, 1080) << QColor(255, 0, 0) << QColor(0, 0, 255) << int(Qt::Vertical)
                                    << 1 << 165 << 2;
    QTest::newRow("colour rows, shrunk, V")
        << QSize(1024, 576) << QColor(255, 0, 0) << QColor(0, 0, 255) << int(Qt::Vertical) << 2 << 175 << 6;
}

void TestFrameScaler::fineDetailIsAveragedNotDropped()
{
    QFETCH(QSize, target);
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    QFETCH(int, orientation);
    QFETCH(int, plane);
    QFETCH(int, mean);
    QFETCH(int, leeway);
    const QImage picture = stripes(QSize(1920, 1080), first, second, Qt::Orientation(orientation));
    FrameScaler scaler(target.width(), target.height(), AV_PIX_FMT_YUV420P, 1);
    FramePtr frame = YuvFrames::make(target);
    QVERIFY(scaler.scale(picture, frame.get()));
    const int farthest = farthestFrom(frame.get(), plane, mean);
    QVERIFY2(farthest <= leeway, qPrintable(QStringLiteral("a sample lies %1 from %2").arg(farthest).arg(mean)));
}

void TestFrameScaler::pictureIsLetGoAfterEachFrame()
{
    // The grabber's pictures live in a few shared-memory segments, reused once nobody holds them: a
    // conversion that kept its picture would push every later grab onto the slow path.
    const QImage pattern = YuvFrames::desktop(QSize(1280, 720));
    int released = 0;
    FrameScaler scaler(640, 360, AV_PIX_FMT_YUV420P, 1);
    FramePtr frame = YuvFrames::make(QSize(640, 360));
    FramePtr expected = referenceConversion(pattern, QSize(640, 360));
    for (int round = 1; round <= 3; ++round) {
        {
            const QImage picture(
                const_cast<uchar *>(pattern.constBits()), pattern.width(), pattern.height(), pattern.bytesPerLine(),
                pattern.format(), [](void *count) { ++*static_cast<int *>(count); }, &released);
            QVERIFY(scaler.scale(picture, frame.get()));
        }
        QCOMPARE(released, round);
        QVERIFY(largestDifference(frame.get(), expected.get()) <= 1);
    }
}

QUILLO_TEST_MAIN(TestFrameScaler)
#include "tst_FrameScaler.moc"
