#include "VideoFrameCheck.h"

#include <QtGlobal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// How many packets (or index entries) are looked through for an uncompressed stream's first picture: a
// muxer puts at most a second or so of sound ahead of it (25 packets in the recording's own files). Past them
// the file's size alone stands for its data.
constexpr int kPacketsLooked = 256;

// The video codecs whose packets are the pictures themselves, as the media framework reads them too.
bool isUncompressed(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_RAWVIDEO:
    case AV_CODEC_ID_V210:
    case AV_CODEC_ID_V210X:
    case AV_CODEC_ID_V308:
    case AV_CODEC_ID_V408:
    case AV_CODEC_ID_V410:
    case AV_CODEC_ID_Y41P:
    case AV_CODEC_ID_AYUV:
    case AV_CODEC_ID_YUV4:
    case AV_CODEC_ID_R210:
    case AV_CODEC_ID_R10K:
    case AV_CODEC_ID_BITPACKED:
        return true;
    default:
        return false;
    }
}

// The fewest bytes an uncompressed picture of the claimed size takes: its pixel format's bits when the
// container names one, else the bits per pixel it states, and at least one bit a pixel (a claim of none must
// not pass for a small picture).
qint64 smallestPictureBytes(const AVCodecParameters *parameters)
{
    int bits = 0;
    if (const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(parameters->format)))
        bits = av_get_bits_per_pixel(format);
    if (bits <= 0)
        bits = parameters->bits_per_coded_sample;
    return qAbs(qint64(parameters->width)) * qAbs(qint64(parameters->height)) * qMax(bits, 1) / 8;
}

// The size of the stream's first picture that holds any data (an empty packet repeats the picture before
// it): from the index when the container has one (a QuickTime file always, an AVI read with its index),
// which the media framework reads the pictures by too, else from the packets; 0 when the file ends before
// one, -1 when none came within the packets looked through.
qint64 firstPictureBytes(AVFormatContext *format, int stream)
{
    AVStream *video = format->streams[stream];
    const int entries = qMin(avformat_index_get_entries_count(video), kPacketsLooked);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(video, i);
        if (entry && entry->size > 0)
            return entry->size;
    }
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return 0;
    qint64 size = -1;
    for (int looked = 0; looked < kPacketsLooked && size < 0; ++looked) {
        if (av_read_frame(format, packet) < 0) {
            size = 0;
            break;
        }
        if (packet->stream_index == stream && packet->size > 0)
            size = packet->size;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return size;
}

} // namespace

bool VideoFrameCheck::withinLargest(qint64 width, qint64 height)
{
    const qint64 longSide = qMax(qAbs(width), qAbs(height));
    const qint64 shortSide = qMin(qAbs(width), qAbs(height));
    return longSide <= kLargestLongSide && shortSide <= kLargestShortSide;
}

bool VideoFrameCheck::fits(AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *stream = format->streams[i]->codecpar;
        if (stream->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (!withinLargest(stream->width, stream->height))
            return false;
        // Uncompressed pictures reach the player as they lie in the file, without a decoder's copies.
        if (stream->format >= 0 && !isUncompressed(stream->codec_id)
            && av_image_get_buffer_size(AVPixelFormat(stream->format), stream->width, stream->height, 1)
                   > kLargestPictureBytes)
            return false;
    }
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return true;
    const AVCodecParameters *parameters = format->streams[video]->codecpar;
    if (!isUncompressed(parameters->codec_id))
        return true;
    const qint64 picture = smallestPictureBytes(parameters);
    const qint64 fileSize = format->pb ? avio_size(format->pb) : -1;
    if (fileSize >= 0 && fileSize < picture)
        return false;
    const qint64 first = firstPictureBytes(format, video);
    return first < 0 || first >= picture;
}

int VideoFrameCheck::playableStream(AVFormatContext *format)
{
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return -1;
    const AVCodecParameters *parameters = format->streams[video]->codecpar;
    if (!avcodec_find_decoder(parameters->codec_id) || parameters->width <= 0 || parameters->height <= 0)
        return -1;
    return fits(format) ? video : -1;
}
