#pragma once

#include <QByteArray>
#include <QString>

// What the window's video thumbnails (VideoThumbnailGenerator) and the program that makes them
// (quillo-thumbnailer) say to each other, one line each way per video: the window asks for one video at a
// time on the program's standard input, and the program answers on its standard output once it is done with
// it. Paths are percent-encoded, so that any byte a name holds crosses intact.
class ThumbnailerProtocol
{
public:
    struct Request
    {
        QString video;
        // Where the thumbnail goes (the media store's thumbnail path of the video).
        QString thumbnail;
        // The window stores no length for the video yet: one its headers do not give is read from the whole
        // file.
        bool wantsLength = false;
    };
    enum class Kind {
        // The thumbnail shows the video as it is: nothing was read.
        Current,
        // No such file.
        Gone,
        // The thumbnail was written.
        Made,
        // A video the program plays, with no picture that could be decoded.
        NoPicture,
        // Not a video the program plays (VideoFrameGrab::Outcome::Refused).
        Refused,
    };
    struct Answer
    {
        Kind kind = Kind::Refused;
        qint64 lengthMs = -1;
        // A thumbnail was there, made from another file in the video's place: the length stored is that
        // file's.
        bool replaced = false;
        // The video changed while it was read: what was read is not the file's any more.
        bool changed = false;
    };

    // Each without its line end; decode takes a line with or without it and is false for one it cannot read.
    static QByteArray encode(const Request &request);
    static bool decode(const QByteArray &line, Request *request);
    static QByteArray encode(const Answer &answer);
    static bool decode(const QByteArray &line, Answer *answer);
};
