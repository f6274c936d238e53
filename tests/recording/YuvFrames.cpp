/*
 * Builds the pieces the YUV 4:2:0 conversion tests use: an RGB test picture, frames owning their
 * buffers and freed through FramePtr's deleter, and a sample-by-sample comparison of all three
 * planes.
 */
#include "YuvFrames.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <QPainter>
#include <QtGlobal>

namespace YuvFrames {

void Deleter::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}

QImage desktop(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 40, 160));
    gradient.setColorAt(1, QColor(230, 200, 30));
    painter.fillRect(image.rect(), gradient);
    // Twelve blocks in hues 30 degrees apart, stepped 37 rows down modulo the height, give sharp
    // edges in every plane.
    for (int i = 0; i < 12; ++i)
        painter.fillRect(QRect(i * size.width() / 13, (i * 37) % size.height(), size.width() / 20, size.height() / 9),
                         QColor::fromHsv(i * 30, 255, 255));
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 18));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Slide 12: cells and tissues"));
    return image;
}

FramePtr make(QSize size)
{
    FramePtr frame(av_frame_alloc());
    // Each failure frees the partly made frame through the deleter and returns null.
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

QSize planeSize(const AVFrame *frame, int plane)
{
    // Chroma planes are half size rounded up: a 5x3 picture has 3x2 chroma samples.
    return plane == 0 ? QSize(frame->width, frame->height) : QSize((frame->width + 1) / 2, (frame->height + 1) / 2);
}

int largestDifference(const AVFrame *a, const AVFrame *b, QString *where)
{
    int largest = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const QSize size = planeSize(a, plane);
        for (int y = 0; y < size.height(); ++y) {
            // Rows are found by each frame's own linesize, which may hold padding past the width;
            // the size comes from a alone.
            const uint8_t *rowA = a->data[plane] + qsizetype(y) * a->linesize[plane];
            const uint8_t *rowB = b->data[plane] + qsizetype(y) * b->linesize[plane];
            for (int x = 0; x < size.width(); ++x) {
                const int difference = qAbs(int(rowA[x]) - int(rowB[x]));
                // Strictly greater, so *where keeps the first place the largest difference is
                // reached.
                if (difference > largest) {
                    largest = difference;
                    if (where)
                        *where = QStringLiteral("plane %1 at %2,%3").arg(plane).arg(x).arg(y);
                }
            }
        }
    }
    return largest;
}

} // namespace YuvFrames
