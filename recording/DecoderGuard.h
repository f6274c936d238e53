#pragma once

#include <QSize>

// Bounds what the media framework's video decoders take while a video plays. The framework's decoders run in
// the window's process, where no cap of the program's reaches their pictures: a decoder allocates its pictures
// at the size the stream asks for now, not the one its file's header gave, and as many at once as it has
// threads (an 8K H.264 file took 4 GB on eight processors; an H.264 stream of 64 x 48 that switches to
// 9000 x 9000 after a second took the process past a 4 GB address space, which ended it).
//
// So every video decoder the framework makes gets:
// - its threads bounded by the size of the pictures it decodes (pictures past 4K decode on one thread, each
//   thread holding pictures of its own);
// - its pictures past 4K bounded in number while they are held after it (kLargePicturesInFlight): the
//   decoder waits for one to go before it gives out another, where its pool would otherwise make more for
//   as long as the queues, the sink and the frame grabber behind it hold theirs;
// - its stream followed packet by packet before the decoder sees them (PictureSizeWatch, the codec's parser,
//   which decodes nothing), and the pictures it produces checked as it announces them: a picture past the
//   largest the program plays (VideoFrameCheck) stops the decoder's input and fails the playback with an
//   error of the framework's own, which the player reports like any other failed file.
//
// Seen with Qt Multimedia 6.4.2 on its GStreamer backend and GStreamer 1.22.0 with gst-libav 1.22.0 and
// FFmpeg 5.1; tst_DecoderGuard measures the memory a growing and an 8K video take with it.
class DecoderGuard
{
public:
    // The largest picture whose decoder keeps the threads it chooses for itself: 4K UHD.
    static constexpr qint64 kManyThreadsPixels = qint64(3840) * 2160;

    // Once per process, after the player's media framework is loaded (a player exists) and before it makes
    // the decoders to guard. Does nothing when the backend beneath is not GStreamer.
    static void install();
    // How many pictures past 4K a decoder may have out at once: the player's current one, the one the frame
    // grabber converts and one on its way through the pipeline's queues, so that the decoder is held back only
    // when those after it fall behind. Each 8K picture of 4:2:0 colour is 50 MB; without the bound the queues
    // and their threads held up to seven.
    static constexpr int kLargePicturesInFlight = 3;
    // How long a decoder waits at most for one of them to go: one on its way goes in a frame's time, even a
    // loaded machine's; one some holder keeps longer costs memory rather than the playback, which the media
    // service would take for a stalled file after 5 s without progress.
    static constexpr int kInFlightWaitMostMs = 3000;
    // How many of such pictures the decoder may have out at once; 0 leaves it unbounded.
    static int picturesInFlight(const QSize &picture);
    // How many threads a decoder of such pictures may use; 0 leaves it the decoder's own choice.
    static int threadsFor(const QSize &picture);
};
