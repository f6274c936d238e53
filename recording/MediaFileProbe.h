#pragma once

#include <QSize>
#include <QString>

// Answers from the file itself what the player only learns asynchronously: whether it can be played, its
// length and its picture size. It reads the file: not for the window's thread. A length the header does not
// give is read from the whole file by VideoLength::scan.
class MediaFileProbe
{
public:
    struct Result
    {
        // A video stream exists, a decoder for it is installed and its picture passes VideoFrameCheck.
        bool playable = false;
        // -1 when the file does not say (a recording that was never closed has no index and a length of 0).
        qint64 durationMs = -1;
        QSize frameSize;
        bool hasAudio = false;
    };

    static Result probe(const QString &path);
};
