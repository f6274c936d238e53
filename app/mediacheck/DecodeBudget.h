#pragma once

#include <QSize>
#include <QtGlobal>

#include <functional>

class JpegReader;
class QImageReader;

// The memory the process's picture decodes may take together. Each decode is within Qt's allocation limit on
// its own, but the thumbnails decode three at a time and the media pane beside them: four large progressive
// JPEGs took 1.35 GB side by side where one takes 526 MB. A decode takes its share of this budget before it
// starts, on its worker thread, and waits there for its turn when the decodes under way leave too little;
// the turns go in the order asked, so a large picture is not passed over for ever by small ones. A decode
// that costs more than the whole budget waits until no other runs and then runs alone.
class DecodeBudget
{
public:
    // Qt's allocation limit for one decoded picture, raised once for the process (the TIFF and BMP readers
    // decode at full size: an A4 page scanned at 600 dpi is 139 MB as 32-bit pixels), and the budget the
    // decodes share: one decode of the largest picture accepted, or several small ones; beside the program
    // it still fits a classroom computer with 4 GB.
    static constexpr int kLimitMb = 512;
    static constexpr qint64 kTotalBytes = qint64(kLimitMb) * 1024 * 1024;

    // A decode's share, given back when it goes.
    class Share
    {
    public:
        Share() = default;
        Share(Share &&other) noexcept;
        Share &operator=(Share &&other) noexcept;
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;
        ~Share();

        // False when the wait was given up (abandoned, or the application ending): the decode does not run.
        bool isGranted() const { return m_granted; }

    private:
        friend class DecodeBudget;
        void release();

        qint64 m_bytes = 0;
        bool m_granted = false;
    };

    // Waits on the calling (worker) thread until bytes are free, then takes them. abandoned is asked a few
    // times a second while it waits: true gives the turn up.
    static Share take(qint64 bytes, const std::function<bool()> &abandoned = {});

    // What decoding reader's picture takes at its peak: the picture at its full size, as Qt's readers of the
    // formats other than JPEG decode it whatever size is asked, and the picture at scaledSize.
    static qint64 costOf(QImageReader &reader, QSize scaledSize);
    // The same for a JPEG: the decoder's working memory (a progressive picture's coefficients), the picture as
    // the library decodes it (the M/8 of its size that covers the size asked) and the picture at the size
    // asked where that differs.
    static qint64 costOf(const JpegReader &reader);

    // As the application ends: waits under way give up and later ones are refused, so that no decode starts
    // while the process tears down the image readers.
    static void close();

    // What the shares taken now hold together, and how many decodes wait for theirs.
    static qint64 inUse();
    static int waiting();
    // Test seam: another total for the process (0 restores kTotalBytes).
    static void setTotal(qint64 bytes);
};
