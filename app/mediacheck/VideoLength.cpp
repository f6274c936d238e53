#include "VideoLength.h"

#include "MediaInput.h"

#include <QtGlobal>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMilliseconds{1, 1000};

// A header's count of ticks in a time base it chooses can claim more milliseconds than 64 bits hold, which the
// rescale answers with INT64_MIN: such a length is no length at all.
qint64 toMilliseconds(int64_t ticks, AVRational base)
{
    const int64_t ms = av_rescale_q(ticks, base, kMilliseconds);
    return ms >= 0 ? ms : -1;
}

} // namespace

qint64 VideoLength::fromHeaders(const AVFormatContext *format, int videoStream)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0
        && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        return toMilliseconds(format->duration, AV_TIME_BASE_Q);
    if (videoStream < 0 || videoStream >= int(format->nb_streams))
        return -1;
    const AVStream *stream = format->streams[videoStream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return toMilliseconds(stream->duration, stream->time_base);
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
        // A packet's end past what 64 bits count is as meaningless as its header's length would be.
        int64_t last = 0;
        if (start != AV_NOPTS_VALUE && !qAddOverflow<int64_t>(start, qMax<int64_t>(packet->duration, 0), &last))
            end = qMax<qint64>(end, toMilliseconds(last, stream->time_base));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (cancel && cancel->load())
        return -1;
    return end;
}
