#pragma once

#include "ThumbnailerProtocol.h"

#include <functional>

// One video's thumbnail, as the thumbnailer program makes it: the video's stamp taken before it is read, an
// answer without reading it when the thumbnail already shows it, else its picture (VideoFrameGrab) written
// as the thumbnail with that stamp (ThumbnailImage), and its length.
class ThumbnailJob
{
public:
    // stamped, when given, runs right after the video's stamp was taken: tests change the file there.
    static ThumbnailerProtocol::Answer run(const ThumbnailerProtocol::Request &request,
                                           const std::function<void()> &stamped = {});
};
