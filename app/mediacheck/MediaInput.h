#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <atomic>

struct AVFormatContext;
struct AVIOContext;

// Opens a user's media file for libavformat the one safe way: regular files only (a named pipe or a device
// would block for good), the file protocol only (a name such as "http:x" stays a file name), no file
// opened from inside another (a playlist or reference file cannot make the demuxer read other files or
// addresses), a probe of the first bytes only, and every read ended by a deadline or a cancel flag. Closes
// what it opened when it goes.
class MediaInput
{
public:
    struct Options
    {
        // How long the reads of the opening may take, from the file's open on (and, through setDeadline, what
        // follows); -1 for no limit.
        int deadlineMs = -1;
        // Ends every read once it holds true; may be null.
        const std::atomic_bool *cancel = nullptr;
        // An AVI is read without its index (the header holds the length; the index costs 100 times more).
        bool aviHeaderOnly = false;
        // The container to use instead of probing for one ("avi"); empty: probed.
        QByteArray container;
    };

    MediaInput(const QString &path, const Options &options);
    // Caps the blocks FFmpeg allocates, for the whole process: a demuxer allocates what a header field asks
    // for before it reads the data that should fill it, so a file of a few hundred bytes could take gigabytes.
    // A request past the cap fails as if memory had run out, and the reader takes the file as damaged. Every
    // reader of files the program did not just write calls it before its first open; the constructor does.
    static void limitAllocations();
    ~MediaInput();
    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;

    // The opened container; null when the file could not be opened.
    AVFormatContext *format() const { return m_format; }
    // avformat_find_stream_info, whose decoders refuse a picture past the largest the program plays
    // (VideoFrameCheck) before they allocate it: a file whose second stream is 9000 x 9000 is read for its
    // streams' parameters without a picture of that size being made. False when it failed.
    bool findStreamInfo();
    // A new limit for the reads that follow the opening; -1 for none.
    void setDeadline(int deadlineMs);
    // Whether a read was or would now be ended by the deadline or the cancel flag.
    bool interrupted() const;

private:
    static int interruptCallback(void *opaque);

    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    QDeadlineTimer m_deadline;
    const std::atomic_bool *m_cancel = nullptr;
};
