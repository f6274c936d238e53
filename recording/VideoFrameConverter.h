#pragma once

#include <QImage>
#include <QSize>

class QVideoFrame;
struct SwsContext;

// Turns decoded video frames into pictures for painting, at their own size or scaled down to fit a bound (the
// screen they are shown on: an 8K frame is 132 MB as a picture, a full-HD screen shows 8 MB of it). The YUV
// layouts decoders deliver and the opaque 32-bit RGB ones go through swscale's vectorised conversion (and
// scaling) straight into the picture; 32-bit RGB frames at their own size are copied; anything else takes the
// player library's own conversion and is scaled after. Used by one thread at a time.
class VideoFrameConverter
{
public:
    VideoFrameConverter();
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter &) = delete;
    VideoFrameConverter &operator=(const VideoFrameConverter &) = delete;

    // Format_RGB32 (Format_ARGB32_Premultiplied for frames with transparency); null when the frame cannot
    // be read. A frame larger than bound, either way, is scaled down to fit it, its aspect ratio kept; an
    // empty bound leaves every frame at its size.
    QImage convert(const QVideoFrame &frame, const QSize &bound = QSize());

private:
    SwsContext *m_context = nullptr;
};
