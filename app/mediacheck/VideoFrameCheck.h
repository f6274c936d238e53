#pragma once

#include <QtGlobal>

struct AVFormatContext;

// Judges a video's picture before the media framework is given the file. The framework's demuxers and
// converters allocate whole pictures of the size a header claims, several at once and beyond FFmpeg's
// allocation cap: a 460 kB uncompressed AVI claiming 10000 x 10000 took 1.7 GB as it lay in the media folder.
// A video that fails this check is damaged to every reader of videos: no length, no thumbnail, no playback.
class VideoFrameCheck
{
public:
    // The largest picture the program plays, either way up: an 8K screen, the largest the recording writes
    // and the one FFmpeg's allocation cap (app/mediacheck/MediaInput) is sized for.
    static constexpr int kLargestLongSide = 7680;
    static constexpr int kLargestShortSide = 4320;
    // The pixels of that picture: the count a decoder checks its pictures against before it allocates them.
    static constexpr qint64 kLargestPixels = qint64(kLargestLongSide) * kLargestShortSide;
    // The most bytes a compressed stream's picture may take as its decoder delivers it: 8K at 16 bits a pixel,
    // which 4:2:0 and 4:2:2 video (as phones and cameras record 8K) stay within. The media framework hands the
    // player 4:4:4, RGB and deeper colour as 32 bits or more a pixel and holds several such pictures besides the
    // decoder's own: an 8K QuickTime RLE file played in 1.1 GB, an 8K 4:2:0 H.264 one in 530 MB.
    static constexpr qint64 kLargestPictureBytes = kLargestPixels * 2;

    // Whether a picture of this size, either way up, is one the program plays.
    static bool withinLargest(qint64 width, qint64 height);
    // For an opened container (true when it has no video): false when the picture of any of its video streams
    // passes 8K (the media framework decodes every video stream of a file, the ones it does not show too) or,
    // once its decoder's picture format is known (the streams' information read), kLargestPictureBytes, or
    // when its best video stream is uncompressed and its first picture's data cannot fill the picture claimed.
    // A compressed stream is judged by its size alone. Of uncompressed video without an index it reads packets
    // up to the stream's first picture (at most that picture and the packets before it), so nothing else may
    // be read from format afterwards.
    static bool fits(AVFormatContext *format);
    // The container's best video stream when the program plays it: FFmpeg has a decoder for it, it claims a
    // picture of some size, and the container fits (whose reading it does); -1 otherwise.
    static int playableStream(AVFormatContext *format);
};
