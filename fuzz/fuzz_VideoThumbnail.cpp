// Any file the thumbnailer program reads as a video, with a picture that may change its size anywhere: every
// packet of every video stream goes through the parser watch the player's decoders are guarded with, and the
// thumbnail's picture is found and decoded as the program does it. The watch stops a stream for good at its
// first picture past 8K and passes nothing larger; the picture decoded is within 8K.
#include "FuzzSupport.h"

#include "MediaInput.h"
#include "PictureSizeWatch.h"
#include "VideoFrameCheck.h"
#include "VideoFrameGrab.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

void watchEveryPacket(const QString &path)
{
    MediaInput input(path, MediaInput::Options{});
    AVFormatContext *format = input.format();
    if (!format)
        return;
    std::vector<std::unique_ptr<PictureSizeWatch>> watches(format->nb_streams);
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(format, packet) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        const AVCodecParameters *stream = index < format->nb_streams ? format->streams[index]->codecpar : nullptr;
        // A demuxer may add streams as it reads.
        if (index >= watches.size())
            watches.resize(index + 1);
        if (stream && stream->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (!watches[index])
                watches[index] = std::make_unique<PictureSizeWatch>(stream->codec_id, stream->extradata,
                                                                    stream->extradata_size);
            PictureSizeWatch &watch = *watches[index];
            const bool passedBefore = watch.passedLargest();
            const bool fits = watch.feed(packet->data, packet->size);
            FUZZ_CHECK(!passedBefore || !fits, "a stream stopped past 8K let a packet through again");
            FUZZ_CHECK(fits == !watch.passedLargest(), "the watch's answer and its state differ");
            FUZZ_CHECK(!fits || VideoFrameCheck::withinLargest(watch.lastSize().width(), watch.lastSize().height()),
                       "a picture of %dx%d passed", watch.lastSize().width(), watch.lastSize().height());
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // libavformat's complaints about broken input would drown libFuzzer's own report.
    av_log_set_level(AV_LOG_QUIET);
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("clip.avi"), FuzzSupport::bytesOf(data, size));

    watchEveryPacket(path);

    const VideoFrameGrab::Result grabbed = VideoFrameGrab::grab(path, true);
    FUZZ_CHECK(grabbed.lengthMs >= -1, "the length answered is %lld", grabbed.lengthMs);
    FUZZ_CHECK((grabbed.outcome == VideoFrameGrab::Outcome::Picture) == !grabbed.picture.isNull(),
               "the outcome %d and the picture disagree", int(grabbed.outcome));
    FUZZ_CHECK(grabbed.picture.isNull()
                   || VideoFrameCheck::withinLargest(grabbed.picture.width(), grabbed.picture.height()),
               "a picture of %dx%d was decoded", grabbed.picture.width(), grabbed.picture.height());
    return 0;
}
