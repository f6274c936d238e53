#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

// Writes small video files for tests with the ffmpeg command, so no binary media is kept in the tree.
// Video is a moving test pattern at 25 frames per second, audio a 440 Hz tone. On failure (ffmpeg missing
// or refusing) the current test is failed with the reason and an empty path comes back:
//     const QString avi = TestMedia::writeAvi(dir.path(), "clip.avi", 2.0);
//     QVERIFY(!avi.isEmpty());
class TestMedia
{
public:
    // A file of the given bytes at path, its folders made first; a test that cannot write its fixture stops.
    static QString writeFile(const QString &path, const QByteArray &content);
    // The same at a path given as the bytes the system takes, for a name that is no text (not valid UTF-8),
    // which no QString names; its folder must exist. Whether anything stands at such a path.
    static void writeFileAt(const QByteArray &path, const QByteArray &content);
    static bool existsAt(const QByteArray &path);
    // Runs the ffmpeg command quietly, overwriting, with the arguments, which end with the target it writes; the
    // target, or empty with the test failed.
    static QString runFfmpeg(const QStringList &arguments, const QString &target);
    // MPEG-4 video tagged XVID, with 16-bit PCM audio.
    static QString writeAvi(const QString &dir, const QString &name, double seconds, QSize size = {320, 240},
                            bool withAudio = true);
    // MPEG-4 video tagged XVID of one colour, 320 x 240, without sound: a thumbnail's colour tells the video.
    static QString writePlainAvi(const QString &dir, const QString &name, double seconds, const QColor &colour);
    // WMV2 video with WMA2 audio in an ASF container.
    static QString writeWmv(const QString &dir, const QString &name, double seconds, QSize size = {320, 240},
                            bool withAudio = true);
    // One frame of the moving test pattern as a JPEG of ffmpeg's own encoder, in the pixel format given
    // (yuvj420p, yuvj444p, gray...).
    static QString writeFfmpegJpeg(const QString &dir, const QString &name, QSize size, const QString &pixelFormat);
    // The bytes of a PNG whose header is sound and whose data breaks off after its first third: readers take
    // it for a picture until they decode it.
    static QByteArray cutPng(QSize size);
    // The bytes of a JPEG of noise (so that its data is long enough to cut anywhere), in colour or grey, written
    // progressive or in one scan.
    static QByteArray noiseJpeg(QSize size, bool progressive, bool grey = false);
    // A JPEG's bytes with its frame header claiming another size, which a decoder believes.
    static QByteArray claimingSize(QByteArray jpeg, QSize claimed);
    // The bytes of a mid-grey JPEG in one scan, its data made to fill the size given however large it is: six
    // bits a block, 3.4 MB for 17000 x 17000.
    static QByteArray flatJpeg(QSize size);
    // A JPEG's bytes with zero bytes added to its first scan's data: enough of them make a claimed size seem
    // filled.
    static QByteArray withFirstScanPadded(QByteArray jpeg, int count);
    // H.264 pictures of a flat colour in an MP4 (or Matroska, by container "matroska") file, whatever its name:
    // frames of size at 25 a second in the pixel format given (yuv420p, yuv444p).
    static QString writeH264(const QString &dir, const QString &name, QSize size, int frames,
                             const QString &pixelFormat = QStringLiteral("yuv420p"),
                             const QString &container = QStringLiteral("mp4"));
    // H.264 that grows: the moving pattern at small for its first second, then a picture of large each second
    // for largePictures seconds, its header giving the small size alone, as two ffmpeg streams joined end to end
    // and put in an MP4 (or Matroska) file whatever its name.
    static QString writeGrowingH264(const QString &dir, const QString &name, QSize small, QSize large,
                                    int largePictures, const QString &container = QStringLiteral("mp4"));
    // A Matroska file, whatever its name, with two H.264 video streams: a second of small, and a picture of
    // large.
    static QString writeTwoStreamH264(const QString &dir, const QString &name, QSize small, QSize large);
    // The videos of large pictures that players and thumbnails are tried with, by the name a test gives the file:
    // GrowingMp4.avi and GrowingMkv.avi (64 x 48 for a second, then three pictures of 9000 x 9000, in an MP4 and
    // a Matroska file), TwoStreams.avi (a second stream of one 9000 x 9000 picture), Flat444.avi and Flat420.avi
    // (three 8K pictures of 4:4:4 and of 4:2:0 colour). Any other name fails the test.
    static QString writeLargePictureVideo(const QString &dir, const QString &name);
    // An AVI (with sound) as a recorder leaves it when it never closed the file: no index at the end and
    // frame counts of 0 in the headers.
    static QString writeUnfinishedAvi(const QString &dir, const QString &name, double seconds, QSize size = {320, 240});
};
