#pragma once

#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>

// The thumbnails of the media library, of images and videos alike: at most 60 x 60 pixels with the long
// side 60 (a smaller picture is enlarged), aspect ratio kept, 32-bit RGB without alpha, stored as PNG. Each
// PNG carries the stamp of the file it was made from (its modification time and size as they were before it
// was read), and its own modification time holds that time to the millisecond with the size's last six
// digits as the nanoseconds below it, so that a file another program rewrote, in place or by a rename over
// it, with another time or only another size, is told from the one the thumbnail shows by two looks at the
// files' times and sizes.
class ThumbnailImage
{
public:
    static constexpr int kSide = 60;
    // The PNG text key of the stamp.
    static constexpr const char *kStampKey = "Source";

    // The size a picture of this size is shown at; at least 1 x 1.
    static QSize fittedSize(const QSize &size);
    // The picture scaled to fittedSize without smoothing, converted to RGB32; null for a null picture.
    static QImage fitted(const QImage &image);
    // The file's modification time to the millisecond and its size; empty for a file that is not there.
    static QString stampOf(const QString &source);
    // The same from what the info has read, which it reads when it has not.
    static QString stampOf(const QFileInfo &source);
    // Writes the PNG with the stamp under a temporary name and renames it into place, so that a crash or a
    // full disk never leaves a torn file at path that would later pass for a thumbnail. False when nothing
    // was written.
    static bool save(const QImage &image, const QString &path, const QString &stamp);
    // Whether the thumbnail at path shows the source as it is now: its modification time marks the source's
    // time and size, or else its stamp is the source's (one made before the time marked the size is then
    // given the mark). A thumbnail without a stamp (made by an older version) counts while it is not older
    // than the source, and is then given the mark. Reads at most the PNG's header.
    static bool isCurrent(const QString &path, const QString &source);

private:
    // Gives the thumbnail the modification time that marks the stamp; false for a stamp that holds none.
    static bool mark(const QString &path, int fd, const QString &stamp);
};
