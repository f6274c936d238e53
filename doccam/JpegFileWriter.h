#pragma once

#include <QImage>
#include <QString>

// Writes pictures as JPEG files without ever replacing an existing file and without leaving a half-written
// file under a final name: the picture is encoded into a hidden temporary file in the target folder, which
// is then renamed to the first free name of "<base>.jpg", "<base>-1.jpg", "<base>-2.jpg", ... Blocking: for
// threads other than the GUI's (CaptureWriter).
class JpegFileWriter
{
public:
    // Quality 90 keeps text on documents sharp at about a tenth of the raw size.
    static constexpr int kQuality = 90;

    // The path of the written file, or an empty string when it could not be written.
    static QString write(const QImage &image, const QString &folder, const QString &baseName);
};
