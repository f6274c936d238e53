#pragma once

#include <QSize>

struct AVCodecContext;
struct AVCodecParserContext;

// Follows the picture size a compressed video stream announces, packet by packet, before a decoder sees the
// packet. A stream may change its size anywhere (an H.264 stream of 64 x 48 whose next sequence header says
// 9000 x 9000); a decoder then allocates its pictures at the new size, several at once, whatever the
// container's header said. FFmpeg's parser of the codec reads each packet's headers without decoding it and
// reports the size they give, so a packet that would take the decoder past the largest picture the program
// plays (VideoFrameCheck) is seen before it is decoded. Codecs without such a parser are not followed: for them
// only what the decoder reports after its work says the size.
class PictureSizeWatch
{
public:
    // codecId is an AVCodecID. The extradata (the container's codec set-up, such as an H.264 stream's
    // parameter sets) is copied; it may be null.
    PictureSizeWatch(int codecId, const unsigned char *extradata, int extradataSize);
    ~PictureSizeWatch();
    PictureSizeWatch(const PictureSizeWatch &) = delete;
    PictureSizeWatch &operator=(const PictureSizeWatch &) = delete;

    // Whether the codec's packets are followed at all.
    bool follows() const { return m_parser != nullptr; }
    // Reads one whole packet. False from the first packet whose picture passes the largest the program plays
    // on; such a packet must not reach a decoder.
    bool feed(const unsigned char *data, int size);
    bool passedLargest() const { return m_passed; }
    // The size the last packet's headers gave; empty before any did.
    QSize lastSize() const { return m_size; }

private:
    AVCodecParserContext *m_parser = nullptr;
    AVCodecContext *m_context = nullptr;
    QSize m_size;
    bool m_passed = false;
};
