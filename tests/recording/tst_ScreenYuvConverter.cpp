#include "ScreenYuvConverter.h"
#include "TestEnvironment.h"
#include "YuvFrames.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cmath>
#include <memory>
#include <vector>

namespace {

using YuvFrames::FramePtr;
using YuvFrames::largestDifference;

// The desktop with what makes a conversion go wrong where it goes wrong besides: lines of small text, and
// noise where every pixel differs from its neighbours.
QImage screen(QSize size)
{
    QImage image = YuvFrames::desktop(size);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    for (int y = 20; y < size.height(); y += 90)
        painter.drawText(10, y, QStringLiteral("Slide 12: cells, tissues and the membrane around them"));
    painter.end();
    QRandomGenerator noise(12);
    for (int y = size.height() / 2; y < size.height() * 3 / 4; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = size.width() / 2; x < size.width(); ++x)
            line[x] = noise.generate() | 0xff000000u;
    }
    return image;
}

// The frame a conversion in exact arithmetic gives: each pixel the mean of the screen area it covers, in
// doubles, then the BT.601 studio-range matrix, the chroma of a 2x2 block from its four pixels' mean.
FramePtr exactConversion(const QImage &picture, QSize size)
{
    const int sourceWidth = picture.width();
    const int sourceHeight = picture.height();
    // The shares each output takes of each input along one direction.
    auto shares = [](int source, int target) {
        std::vector<std::vector<std::pair<int, double>>> result(static_cast<size_t>(target));
        const double ratio = double(source) / target;
        for (int i = 0; i < target; ++i) {
            const double from = i * ratio;
            const double to = (i + 1) * ratio;
            for (int j = int(std::floor(from)); j < source && j < to; ++j) {
                const double overlap = std::min<double>(to, j + 1) - std::max<double>(from, j);
                if (overlap > 0)
                    result[size_t(i)].push_back({j, overlap / ratio});
            }
        }
        return result;
    };
    const auto rows = shares(sourceHeight, size.height());
    const auto columns = shares(sourceWidth, size.width());
    // B, G, R of each shrunk pixel.
    std::vector<double> down(size_t(sourceWidth) * 3);
    std::vector<double> shrunk(size_t(size.width()) * size.height() * 3);
    for (int y = 0; y < size.height(); ++y) {
        std::fill(down.begin(), down.end(), 0.0);
        for (const auto &[row, share] : rows[size_t(y)]) {
            const uchar *line = picture.constScanLine(row);
            for (int x = 0; x < sourceWidth * 3; ++x)
                down[size_t(x)] += share * line[x / 3 * 4 + x % 3];
        }
        for (int x = 0; x < size.width(); ++x) {
            for (const auto &[column, share] : columns[size_t(x)]) {
                for (int c = 0; c < 3; ++c)
                    shrunk[(size_t(y) * size.width() + x) * 3 + c] += share * down[size_t(column) * 3 + c];
            }
        }
    }
    FramePtr frame = YuvFrames::make(size);
    auto pixel = [&](int x, int y, int c) { return shrunk[(size_t(y) * size.width() + x) * 3 + c]; };
    auto clamp = [](double value) { return uint8_t(std::lround(std::clamp(value, 0.0, 255.0))); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            frame->data[0][y * frame->linesize[0] + x] =
                clamp(16 + (0.299 * pixel(x, y, 2) + 0.587 * pixel(x, y, 1) + 0.114 * pixel(x, y, 0)) * 219 / 255);
        }
    }
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            double mean[3] = {};
            for (int c = 0; c < 3; ++c)
                mean[c] = (pixel(2 * x, 2 * y, c) + pixel(2 * x + 1, 2 * y, c) + pixel(2 * x, 2 * y + 1, c)
                           + pixel(2 * x + 1, 2 * y + 1, c))
                          / 4;
            frame->data[1][y * frame->linesize[1] + x] =
                clamp(128 + (-0.168736 * mean[2] - 0.331264 * mean[1] + 0.5 * mean[0]) * 224 / 255);
            frame->data[2][y * frame->linesize[2] + x] =
                clamp(128 + (0.5 * mean[2] - 0.418688 * mean[1] - 0.081312 * mean[0]) * 224 / 255);
        }
    }
    return frame;
}

bool canShrink()
{
    ScreenYuvConverter converter;
    return converter.prepare(QSize(64, 64), QSize(32, 32));
}

} // namespace

class TestScreenYuvConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shrunkFrameIsTheExactAreaMean_data();
    void shrunkFrameIsTheExactAreaMean();
    void wideVectorsConvertAsTheBaselineDoes_data();
    void wideVectorsConvertAsTheBaselineDoes();
    void sizesItCannotTakeAreRefused_data();
    void sizesItCannotTakeAreRefused();
};

void TestScreenYuvConverter::shrunkFrameIsTheExactAreaMean_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    // 1.875 inputs an output: two or three rows and columns with every kind of share.
    QTest::newRow("full HD to 1024x576") << QSize(1920, 1080) << QSize(1024, 576);
    // Rows of 1366 pixels end between two steps of the vector code; 450 output rows.
    QTest::newRow("1366x768 to 800x450") << QSize(1366, 768) << QSize(800, 450);
    // Halved exactly: every share a half, no input split between two outputs.
    QTest::newRow("halved") << QSize(1280, 1024) << QSize(640, 512);
    // A sixth: seven inputs for some outputs, two steps of four across.
    QTest::newRow("4K to 640x360") << QSize(3840, 2160) << QSize(640, 360);
    // Outputs past the last step of four, columns past the last step of 32.
    QTest::newRow("odd ratios") << QSize(1922, 1082) << QSize(1030, 578);
    // Nearly the whole of an input in one output: the largest weights.
    QTest::newRow("barely shrunk") << QSize(1920, 1080) << QSize(1918, 1078);
}

void TestScreenYuvConverter::shrunkFrameIsTheExactAreaMean()
{
    if (!canShrink())
        QSKIP("this processor has no AVX2: pictures are shrunk by the scaler");
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    const QImage picture = screen(source);
    ScreenYuvConverter converter;
    QVERIFY(converter.prepare(source, target));
    FramePtr frame = YuvFrames::make(target);
    converter.convert(picture, frame.get());
    FramePtr expected = exactConversion(picture, target);
    QString where;
    const int largest = largestDifference(frame.get(), expected.get(), &where);
    // The fixed-point coefficients and the rounding of the sums leave a step at most.
    QVERIFY2(largest <= 1, qPrintable(QStringLiteral("%1 off %2").arg(largest).arg(where)));
}

void TestScreenYuvConverter::wideVectorsConvertAsTheBaselineDoes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addRow("full HD") << QSize(1920, 1080);
    // 42 steps of 32 columns, then one of sixteen and six single columns.
    QTest::addRow("columns past the last step") << QSize(1366, 768);
}

void TestScreenYuvConverter::wideVectorsConvertAsTheBaselineDoes()
{
    if (!canShrink())
        QSKIP("this processor has no AVX2: both convert alike");
    QFETCH(QSize, size);
    const QImage picture = screen(size);
    FramePtr frames[2] = {YuvFrames::make(size), YuvFrames::make(size)};
    int index = 0;
    for (auto instructions : {ScreenYuvConverter::Instructions::Best, ScreenYuvConverter::Instructions::Baseline}) {
        ScreenYuvConverter converter(instructions);
        QVERIFY(converter.prepare(size, size));
        converter.convert(picture, frames[index++].get());
    }
    QString where;
    const int largest = largestDifference(frames[0].get(), frames[1].get(), &where);
    QVERIFY2(largest == 0, qPrintable(QStringLiteral("%1 off %2").arg(largest).arg(where)));
}

void TestScreenYuvConverter::sizesItCannotTakeAreRefused_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("shrinking");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same size") << QSize(1920, 1080) << QSize(1920, 1080) << false << true;
    QTest::newRow("odd picture") << QSize(641, 479) << QSize(641, 479) << false << false;
    QTest::newRow("odd frame") << QSize(1920, 1080) << QSize(1023, 576) << true << false;
    QTest::newRow("enlarged") << QSize(800, 600) << QSize(1024, 768) << true << false;
    QTest::newRow("shrunk across only") << QSize(1920, 1080) << QSize(1024, 1080) << true << false;
    QTest::newRow("a sixth") << QSize(1920, 1080) << QSize(320, 180) << true << true;
    // Nine inputs an output and more.
    QTest::newRow("a ninth") << QSize(1920, 1080) << QSize(212, 120) << true << false;
}

void TestScreenYuvConverter::sizesItCannotTakeAreRefused()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(bool, shrinking);
    QFETCH(bool, taken);
    if (shrinking && !canShrink())
        QSKIP("this processor has no AVX2: pictures are shrunk by the scaler");
    ScreenYuvConverter converter;
    QCOMPARE(converter.prepare(source, target), taken);
    // A refusal forgets the sizes taken before.
    if (!taken) {
        QVERIFY(converter.prepare(QSize(64, 64), QSize(64, 64)));
        QVERIFY(!converter.prepare(source, target));
    }
}

QUILLO_TEST_MAIN(TestScreenYuvConverter)
#include "tst_ScreenYuvConverter.moc"
