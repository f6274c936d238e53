#include "MediaFileProbe.h"

#include "MediaInput.h"
#include "VideoFrameCheck.h"
#include "VideoLength.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Playback waits for the probe: a file that takes longer than this to show its streams (a stalled network
// share, a damaged file the demuxer searches through) is treated as unplayable rather than left loading.
constexpr int kProbeDeadlineMs = 2000;

} // namespace

MediaFileProbe::Result MediaFileProbe::probe(const QString &path)
{
    Result result;
    MediaInput::Options options;
    options.deadlineMs = kProbeDeadlineMs;
    MediaInput file(path, options);
    AVFormatContext *input = file.format();
    if (!input || !file.findStreamInfo())
        return result;

    // The player is given only files that pass: its pictures are allocated by the size claimed, outside any
    // cap of the program's.
    const int video = VideoFrameCheck::playableStream(input);
    if (video < 0)
        return result;
    const AVCodecParameters *parameters = input->streams[video]->codecpar;

    result.playable = true;
    result.frameSize = QSize(parameters->width, parameters->height);
    result.hasAudio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    result.durationMs = VideoLength::fromHeaders(input, video);
    return result;
}
