#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// Reads a JPEG file with the JPEG library through a source and an error manager of its own, which judge in
// the decode's own pass whether the file's data fills the picture its header claims. The library believes
// the header: data that breaks off, or ends (end marker and all) before the last block of that size, is
// filled with grey without a word, so a 17 kB file claiming 65000 x 65000 pixels would be decoded, at the
// eighth it scales to, into 256 MiB of grey. Here the library's own warnings tell where its data ran out:
// its entropy decoder warns when it needs bits past a marker (the real end marker, or the one the source
// puts where the file ends), and the source knows when it is asked for bytes past the end outside a scan's
// data. The decode stops at the first of these, having touched only what the data filled. A file whose
// scans are whole is a picture even without its end marker. A progressive picture keeps every coefficient of
// its full size while it is read, whatever size it is read at (12 GB for that header): it is judged too
// large from its header, before the library allocates them. The pictures are the ones Qt's JPEG reader
// gives (same library, same scaling to M/8 and smoothed reduction to the size asked, same colours for
// greyscale, YCbCr, RGB and Adobe's CMYK and YCCK), without the metadata it attaches (texts, colour
// profile, density) that nothing here draws. Reads the file: for a worker thread.
class JpegReader
{
public:
    enum class Verdict {
        // Nothing speaks against the picture (yet): a file that is no JPEG is left to other readers.
        Decodable,
        // Its data cannot fill the size its header claims: a scan breaks off or ends before its last block,
        // the file ends inside a segment, or a component never gets its first coefficients. Also a file the
        // library refuses.
        Cut,
        // Its decoder would keep more than the limit allowed, or the picture asked would take more.
        TooLarge,
    };

    // Reads the file's headers. limitBytes: what the decoder may keep besides the picture it returns, and what
    // that picture may take.
    JpegReader(const QString &path, qint64 limitBytes);
    ~JpegReader();
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    // The file starts as a JPEG does; the rest of this reader means nothing for another file.
    bool isJpeg() const;
    // The picture's size as its header claims it, as stored (without its orientation); invalid when the
    // headers could not be read.
    QSize size() const;
    // QImage::Format_Grayscale8 or Format_RGB32; Format_Invalid for what the library cannot give as either.
    QImage::Format imageFormat() const;
    // What the decoder keeps besides the picture: every coefficient of the full size for a picture read in
    // several scans (128 bytes per 8 x 8 block), nothing for one read in one.
    qint64 workingMemory() const;

    // The size read() gives, in the stored orientation; invalid (the default) for the full size.
    void setScaledSize(QSize size);
    QSize scaledSize() const;
    // The size the library decodes at before the picture is reduced to the scaled size: the smallest M/8 of
    // the full size (M from 1 to 8) that covers it.
    QSize decodedSize() const;

    // The picture; null when it cannot be read, verdict() telling why. Reads once.
    QImage read();
    Verdict verdict() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
