#pragma once

#include <QImage>
#include <QString>

// Finds the picture a video's thumbnail shows and decodes it with FFmpeg, reading no more of the file than
// that picture needs: the picture at 3 s into the video, or its first picture when the video is no longer
// than that or cannot be sought; when a seek goes past the last picture (sound that runs on after it), the
// last picture before the seek point, or else the first. The decoder runs on this thread alone and refuses
// a picture past the largest the program plays before it allocates it, and every packet it is given is
// followed by its codec's parser first (PictureSizeWatch), so the memory a video takes is bounded by
// the largest picture played, not by what its headers or packets claim.
class VideoFrameGrab
{
public:
    // Where the picture is taken: past the black or title frames a recording often starts with.
    static constexpr qint64 kGrabAtMs = 3000;
    // How long the reading and decoding may take before the latest picture decoded is taken: a stream whose
    // key pictures lie far apart (tens of seconds of 8K) would otherwise have its whole first part decoded.
    static constexpr int kDecodeBudgetMs = 5000;

    enum class Outcome {
        // Picture holds the picture.
        Picture,
        // A video the program plays, in which no picture could be decoded.
        NoPicture,
        // Not a video the program plays: no video stream, no decoder, a picture past the largest played
        // (claimed, announced or decoded), or its uncompressed data cannot fill the picture it claims.
        Refused,
    };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        // The picture at its own size, in 32-bit RGB.
        QImage picture;
        // The video's length in milliseconds; -1 when unknown.
        qint64 lengthMs = -1;
    };

    // With scanLength, a video whose headers do not give its length has it read from the whole file.
    static Result grab(const QString &path, bool scanLength);
};
