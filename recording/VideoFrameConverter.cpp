#include "VideoFrameConverter.h"

#include <QVideoFrame>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <utility>

namespace {

struct SourceLayout
{
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // YV12 is YUV420P with its colour planes the other way round.
    bool swapChroma = false;
};

SourceLayout layoutOf(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        return {AV_PIX_FMT_YUV420P, false};
    case QVideoFrameFormat::Format_YV12:
        return {AV_PIX_FMT_YUV420P, true};
    case QVideoFrameFormat::Format_YUV422P:
        return {AV_PIX_FMT_YUV422P, false};
    case QVideoFrameFormat::Format_NV12:
        return {AV_PIX_FMT_NV12, false};
    case QVideoFrameFormat::Format_NV21:
        return {AV_PIX_FMT_NV21, false};
    case QVideoFrameFormat::Format_UYVY:
        return {AV_PIX_FMT_UYVY422, false};
    case QVideoFrameFormat::Format_YUYV:
        return {AV_PIX_FMT_YUYV422, false};
    // The opaque RGB layouts, named by their bytes as FFmpeg's are.
    case QVideoFrameFormat::Format_XRGB8888:
        return {AV_PIX_FMT_0RGB, false};
    case QVideoFrameFormat::Format_XBGR8888:
        return {AV_PIX_FMT_0BGR, false};
    case QVideoFrameFormat::Format_RGBX8888:
        return {AV_PIX_FMT_RGB0, false};
    case QVideoFrameFormat::Format_BGRX8888:
        return {AV_PIX_FMT_BGR0, false};
    default:
        return {};
    }
}

// Frames whose bytes are already QImage's RGB32 (blue first on this little-endian machine, the fourth
// byte unused).
bool isRgb32(QVideoFrameFormat::PixelFormat format)
{
    return format == QVideoFrameFormat::Format_BGRX8888;
}

// The YUV to RGB factors in 16.16 fixed point, and the offset and scale of Y.
struct YuvMatrix
{
    int yOffset, yScale, rv, gu, gv, bu;
};

YuvMatrix matrixFor(const QVideoFrameFormat &format)
{
    const bool bt709 = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709;
    if (format.colorRange() == QVideoFrameFormat::ColorRange_Full)
        return bt709 ? YuvMatrix{0, 65536, 103206, 12276, 30679, 121609}
                     : YuvMatrix{0, 65536, 91881, 22554, 46802, 116130};
    return bt709 ? YuvMatrix{16, 76309, 117489, 13975, 34925, 138438}
                 : YuvMatrix{16, 76309, 104597, 25675, 53279, 132201};
}

uchar clampByte(int value)
{
    return uchar(qBound(0, value >> 16, 255));
}

// Qt's packed AYUV (alpha, Y, U, V bytes, the layout the player hands 4:4:4 video in), which swscale has no
// name for, into an opaque picture of target's size: only the pixels the picture shows are read, so a frame
// far larger than the screen costs the screen's pixels and no full-size copy.
QImage fromAyuv(const uchar *bits, int bytesPerLine, const QSize &size, const QSize &target,
                const QVideoFrameFormat &format)
{
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const YuvMatrix m = matrixFor(format);
    for (int y = 0; y < target.height(); ++y) {
        const uchar *row = bits + qsizetype(qint64(y) * size.height() / target.height()) * bytesPerLine;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const uchar *pixel = row + qsizetype(qint64(x) * size.width() / target.width()) * 4;
            const int luma = (pixel[1] - m.yOffset) * m.yScale;
            const int u = pixel[2] - 128;
            const int v = pixel[3] - 128;
            out[x] = qRgb(clampByte(luma + m.rv * v), clampByte(luma - m.gu * u - m.gv * v),
                          clampByte(luma + m.bu * u));
        }
    }
    return image;
}

} // namespace

VideoFrameConverter::VideoFrameConverter() = default;

VideoFrameConverter::~VideoFrameConverter()
{
    sws_freeContext(m_context);
}

QImage VideoFrameConverter::convert(const QVideoFrame &input, const QSize &bound)
{
    QVideoFrame frame(input);
    const QVideoFrameFormat format = frame.surfaceFormat();
    const SourceLayout layout = layoutOf(format.pixelFormat());
    const QSize size = frame.size();
    const bool fits = bound.isEmpty() || (size.width() <= bound.width() && size.height() <= bound.height());
    const QSize target = fits ? size : size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (format.pixelFormat() == QVideoFrameFormat::Format_AYUV && frame.map(QVideoFrame::ReadOnly)) {
        QImage image = fromAyuv(frame.bits(0), frame.bytesPerLine(0), size, target, format);
        frame.unmap();
        return image;
    }
    if (layout.format == AV_PIX_FMT_NONE) {
        QImage image = frame.toImage();
        if (image.size() != target && !image.isNull())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // RGB32 is what the raster painter draws fastest.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
            image.convertTo(QImage::Format_RGB32);
        return image;
    }
    if (!frame.map(QVideoFrame::ReadOnly))
        return QImage();
    QImage image;
    if (isRgb32(format.pixelFormat()) && target == size) {
        image = QImage(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0), QImage::Format_RGB32).copy();
        frame.unmap();
        return image;
    }
    const uint8_t *planes[4] = {};
    int lineSizes[4] = {};
    for (int i = 0; i < frame.planeCount() && i < 4; ++i) {
        planes[i] = frame.bits(i);
        lineSizes[i] = frame.bytesPerLine(i);
    }
    if (layout.swapChroma) {
        std::swap(planes[1], planes[2]);
        std::swap(lineSizes[1], lineSizes[2]);
    }
    // Same size in and out: swscale takes its unscaled conversion, for which the filter does not matter. Scaled
    // down, bilinear reads every source pixel it covers, as the painter's smooth scaling would have.
    m_context = sws_getCachedContext(m_context, size.width(), size.height(), layout.format, target.width(),
                                     target.height(), AV_PIX_FMT_BGRA, target == size ? SWS_POINT : SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (m_context) {
        // The matrix and range the stream states; without one, the standard-definition matrix, as players do.
        const int *matrix = sws_getCoefficients(format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709
                                                    ? SWS_CS_ITU709
                                                    : SWS_CS_DEFAULT);
        const int fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full ? 1 : 0;
        sws_setColorspaceDetails(m_context, matrix, fullRange, matrix, 1, 0, 1 << 16, 1 << 16);
        image = QImage(target, QImage::Format_RGB32);
        uint8_t *targets[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int targetLineSizes[4] = {int(image.bytesPerLine()), 0, 0, 0};
        // The lines written are the picture's, which are the frame's only when it keeps its size.
        if (sws_scale(m_context, planes, lineSizes, 0, size.height(), targets, targetLineSizes) != target.height())
            image = QImage();
    }
    frame.unmap();
    return image;
}
