#include "ThumbnailJob.h"

#include "ThumbnailImage.h"
#include "VideoFrameGrab.h"

#include <QFileInfo>

using Protocol = ThumbnailerProtocol;

Protocol::Answer ThumbnailJob::run(const Protocol::Request &request, const std::function<void()> &stamped)
{
    Protocol::Answer answer;
    // Taken before the video is read: a rewrite while it is read leaves a stamp that no longer matches.
    const QString stamp = ThumbnailImage::stampOf(request.video);
    if (stamp.isEmpty() || !QFileInfo(request.video).isFile()) {
        answer.kind = Protocol::Kind::Gone;
        return answer;
    }
    if (stamped)
        stamped();
    if (ThumbnailImage::isCurrent(request.thumbnail, request.video)) {
        answer.kind = Protocol::Kind::Current;
        return answer;
    }
    // A thumbnail made before from another file: another program replaced the video.
    answer.replaced = QFileInfo::exists(request.thumbnail);
    const VideoFrameGrab::Result grabbed = VideoFrameGrab::grab(request.video, request.wantsLength || answer.replaced);
    answer.lengthMs = grabbed.lengthMs;
    switch (grabbed.outcome) {
    case VideoFrameGrab::Outcome::Refused:
        answer.kind = Protocol::Kind::Refused;
        return answer;
    case VideoFrameGrab::Outcome::NoPicture:
        answer.kind = Protocol::Kind::NoPicture;
        break;
    case VideoFrameGrab::Outcome::Picture:
        answer.kind = ThumbnailImage::save(ThumbnailImage::fitted(grabbed.picture), request.thumbnail, stamp)
                          ? Protocol::Kind::Made
                          : Protocol::Kind::NoPicture;
        break;
    }
    answer.changed = ThumbnailImage::stampOf(request.video) != stamp;
    return answer;
}
