#pragma once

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

    // For the best video stream of an opened container (true when it has none): false when its picture passes
    // 8K, or when it is uncompressed and its first picture's data cannot fill the picture claimed. A
    // compressed stream is judged by its size alone. Of uncompressed video without an index it reads packets up to
    // the stream's first picture (at most that picture and the packets before it), so nothing else may be
    // read from format afterwards.
    static bool fits(AVFormatContext *format);
};
