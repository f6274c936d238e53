// quillo-thumbnailer: makes the thumbnails of the media library's videos for the window, one video per line
// of its standard input (ThumbnailerProtocol), answering each on its standard output. The window runs it with
// a bound on its address space and a deadline for each video, so a video whose decoding takes too much memory
// or time costs its own thumbnail and this process, never the window.
#include "MediaInput.h"
#include "ThumbnailJob.h"

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    MediaInput::limitAllocations();
    std::string line;
    while (std::getline(std::cin, line)) {
        ThumbnailerProtocol::Request request;
        ThumbnailerProtocol::Answer answer;
        if (ThumbnailerProtocol::decode(QByteArray::fromStdString(line), &request))
            answer = ThumbnailJob::run(request);
        const QByteArray out = ThumbnailerProtocol::encode(answer) + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}
