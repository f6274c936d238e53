#include "VideoFrameGrab.h"

#include "MediaInput.h"
#include "PictureSizeWatch.h"
#include "VideoFrameCheck.h"
#include "VideoLength.h"

#include <QElapsedTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

// Opening the file and reading its streams' parameters: a share that stalls longer gives no thumbnail.
constexpr int kOpenDeadlineMs = 2000;
constexpr AVRational kMilliseconds{1, 1000};

struct FreeContext
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FreeFrame
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct FreePacket
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

QImage toImage(const AVFrame *frame)
{
    SwsContext *scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                        frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler)
        return QImage();
    // BGRA in memory is Qt's RGB32 on this little-endian machine; the fourth byte is not shown.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (!image.isNull()) {
        uint8_t *targets[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int targetLines[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, targets, targetLines) != frame->height)
            image = QImage();
    }
    sws_freeContext(scaler);
    return image;
}

// One pass of reading and decoding from where the file was sought to.
class Pass
{
public:
    enum class End { Found, Ended, Refused, OutOfTime };

    Pass(AVFormatContext *format, int stream, AVCodecContext *decoder, PictureSizeWatch *watch)
        : m_format(format)
        , m_stream(format->streams[stream])
        , m_decoder(decoder)
        , m_watch(watch)
        , m_frame(av_frame_alloc())
        , m_packet(av_packet_alloc())
    {
    }

    // Decodes until a picture starting at fromMs or later is held (Found), the stream ends, a picture past
    // the largest is met, or the time is over; the latest picture decoded is held in each case.
    End run(qint64 fromMs, const QElapsedTimer &clock)
    {
        if (!m_frame || !m_packet)
            return End::Ended;
        bool flushed = false;
        for (;;) {
            if (clock.elapsed() > VideoFrameGrab::kDecodeBudgetMs)
                return End::OutOfTime;
            if (!flushed) {
                const int read = av_read_frame(m_format, m_packet.get());
                if (read < 0) {
                    flushed = true;
                    avcodec_send_packet(m_decoder, nullptr);
                } else if (m_packet->stream_index != m_stream->index) {
                    av_packet_unref(m_packet.get());
                    continue;
                } else {
                    const bool fits = m_watch->feed(m_packet->data, m_packet->size);
                    if (fits)
                        avcodec_send_packet(m_decoder, m_packet.get());
                    av_packet_unref(m_packet.get());
                    if (!fits)
                        return End::Refused;
                }
            }
            for (;;) {
                const int received = avcodec_receive_frame(m_decoder, m_frame.get());
                if (received == AVERROR_EOF)
                    return End::Ended;
                if (received < 0)
                    break;
                if (!VideoFrameCheck::withinLargest(m_frame->width, m_frame->height))
                    return End::Refused;
                av_frame_unref(m_held.get());
                av_frame_move_ref(m_held.get(), m_frame.get());
                if (startMs(m_held.get()) >= fromMs)
                    return End::Found;
            }
            // A picture the decoder refused for its size leaves it at that size.
            if (!VideoFrameCheck::withinLargest(m_decoder->width, m_decoder->height))
                return End::Refused;
        }
    }

    const AVFrame *held() const { return m_held->data[0] ? m_held.get() : nullptr; }

private:
    qint64 startMs(const AVFrame *frame) const
    {
        int64_t start = frame->best_effort_timestamp;
        if (start == AV_NOPTS_VALUE)
            return 0;
        if (m_stream->start_time != AV_NOPTS_VALUE)
            start -= m_stream->start_time;
        return av_rescale_q(start, m_stream->time_base, kMilliseconds);
    }

    AVFormatContext *m_format;
    AVStream *m_stream;
    AVCodecContext *m_decoder;
    PictureSizeWatch *m_watch;
    std::unique_ptr<AVFrame, FreeFrame> m_frame;
    std::unique_ptr<AVFrame, FreeFrame> m_held{av_frame_alloc()};
    std::unique_ptr<AVPacket, FreePacket> m_packet;
};

bool seekTo(AVFormatContext *format, const AVStream *stream, qint64 ms)
{
    int64_t target = av_rescale_q(ms, kMilliseconds, stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        target += stream->start_time;
    return av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0;
}

} // namespace

VideoFrameGrab::Result VideoFrameGrab::grab(const QString &path, bool scanLength)
{
    QElapsedTimer clock;
    clock.start();
    Result result;
    MediaInput::Options options;
    options.deadlineMs = kOpenDeadlineMs;
    MediaInput input(path, options);
    AVFormatContext *format = input.format();
    if (!format || !input.findStreamInfo())
        return result;
    const int video = VideoFrameCheck::playableStream(format);
    if (video < 0)
        return result;
    const AVCodecParameters *parameters = format->streams[video]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, FreeContext> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return result;
    // One thread holds the pictures of one thread; a picture past the largest played is refused before it is
    // allocated.
    decoder->thread_count = 1;
    decoder->max_pixels = VideoFrameCheck::kLargestPixels;
    decoder->pkt_timebase = format->streams[video]->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return result;
    PictureSizeWatch watch(parameters->codec_id, parameters->extradata, parameters->extradata_size);
    result.lengthMs = VideoLength::fromHeaders(format, video);
    // The reads from here on stop with the decoding's own time.
    input.setDeadline(kDecodeBudgetMs);

    const AVStream *stream = format->streams[video];
    // A video no longer than the grab point, or whose length is not known (a recording that was never
    // closed), is taken from its first picture: a seek to its very end is followed by none.
    const bool sought = result.lengthMs > kGrabAtMs && seekTo(format, stream, kGrabAtMs);
    Pass pass(format, video, decoder.get(), &watch);
    Pass::End end = Pass::End::Ended;
    if (sought || seekTo(format, stream, 0))
        end = pass.run(sought ? kGrabAtMs : 0, clock);
    if (end == Pass::End::Refused)
        return Result{};
    const AVFrame *picture = pass.held();
    if (!picture && sought) {
        // The seek went past the last picture: the video is read once more from its start.
        avcodec_flush_buffers(decoder.get());
        Pass again(format, video, decoder.get(), &watch);
        if (seekTo(format, stream, 0) && again.run(0, clock) == Pass::End::Refused)
            return Result{};
        if (again.held())
            result.picture = toImage(again.held());
    } else if (picture) {
        result.picture = toImage(picture);
    }
    result.outcome = result.picture.isNull() ? Outcome::NoPicture : Outcome::Picture;
    if (result.lengthMs <= 0 && scanLength)
        result.lengthMs = VideoLength::scan(path);
    return result;
}
