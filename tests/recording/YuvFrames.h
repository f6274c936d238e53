#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

struct AVFrame;

// YUV 4:2:0 frames for the tests of the screen's conversion: made, measured and compared.
namespace YuvFrames {

struct Deleter
{
    void operator()(AVFrame *frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, Deleter>;

// A desktop-like picture (32-bit, B, G, R, X in memory): a gradient, sharp-edged blocks and text, so that a
// shifted row, a swapped channel or a wrong stride shows as a large difference.
QImage desktop(QSize size);
// A frame of that size with buffers of its own; null when there is no memory for them.
FramePtr make(QSize size);
// Samples across and down one plane.
QSize planeSize(const AVFrame *frame, int plane);
// The largest difference of any sample of the three planes of two frames of one size, and in *where (when
// given) the plane and the place of the first sample that differs by that much.
int largestDifference(const AVFrame *a, const AVFrame *b, QString *where = nullptr);

} // namespace YuvFrames
