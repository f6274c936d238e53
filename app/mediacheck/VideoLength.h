#pragma once

#include <QString>

#include <atomic>

struct AVFormatContext;

// A video's length as a player learns it, in milliseconds.
class VideoLength
{
public:
    // From the container and the stream of the opened file (streams' information read): -1 when they do not
    // say. A length guessed from the bit rate is no length: an unfinished recording would get a made-up one.
    static qint64 fromHeaders(const AVFormatContext *format, int videoStream);
    // The end of the last packet, found by reading the whole file; -1 when it cannot be read or when cancel
    // became true. Meant for a worker: it reads every byte.
    static qint64 scan(const QString &path, const std::atomic_bool *cancel = nullptr);
};
