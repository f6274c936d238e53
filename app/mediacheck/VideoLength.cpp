#include "VideoLength.h"

#include "MediaInput.h"

#include <QtGlobal>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMilliseconds{1, 1000};

} // namespace

qint64 VideoLength::fromHeaders(const AVFormatContext *format, int videoStream)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0
        && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        return av_rescale_q(format->duration, AV_TIME_BASE_Q, kMilliseconds);
    if (videoStream < 0 || videoStream >= int(format->nb_streams))
        return -1;
    const AVStream *stream = format->streams[videoStream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, kMilliseconds);
    return -1;
}

qint64 VideoLength::scan(const QString &path, const std::atomic_bool *cancel)
{
    // Opening the file is bounded like any look at it; a share that stalls there gives no length.
    constexpr int kOpenDeadlineMs = 2000;
    MediaInput::Options options;
    options.deadlineMs = kOpenDeadlineMs;
    options.cancel = cancel;
    MediaInput file(path, options);
    AVFormatContext *input = file.format();
    if (!input)
        return -1;
    // Reading every byte of a long recording takes its time; from here on only cancelling ends it.
    file.setDeadline(-1);
    qint64 end = -1;
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(input, packet) >= 0) {
        const AVStream *stream = input->streams[packet->stream_index];
        const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (start != AV_NOPTS_VALUE)
            end = qMax<qint64>(end, av_rescale_q(start + packet->duration, stream->time_base, kMilliseconds));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (cancel && cancel->load())
        return -1;
    return end;
}
