/*
 * Produces media fixtures for tests. Videos are encoded by the ffmpeg command from its lavfi test
 * sources, damaged variants come from rewriting file bytes, and JPEG and PNG byte arrays are built
 * in memory with Qt's image writers and then edited segment by segment. Every ffmpeg call goes
 * through runFfmpeg, which records a failure on the current QtTest function and returns an empty
 * path, so each multi-step writer stops at the first empty result. JPEG edits find markers with
 * jpegSegment and patch header fields in place. writeFile and writeFileAt end the whole process on
 * failure instead of failing the function.
 */
#include "TestMedia.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Test fixtures encode in well under a second, but the benchmark's one-hour file takes about 15 s; five
// minutes leaves room for a loaded machine without hanging a broken run for ever.
constexpr int kFfmpegTimeoutMs = 5 * 60 * 1000;

// The MPEG-4 Part 2 encoder, with the XVID four-character tag written into the AVI's stream
// header.
const QStringList kXvid{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                        QStringLiteral("XVID")};

// QTest::qFail only records the failure and returns, which is why every caller returns an empty
// value right after; the file and line reported are always those of this helper, not the caller's.
void fail(const QString &message)
{
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// The moving test pattern, or a picture of one colour when colour is valid.
QString encode(const QString &dir, const QString &name, double seconds, QSize size, bool withAudio,
               const QStringList &videoCodec, const QStringList &audioCodec, const QColor &colour = QColor())
{
    // Three decimals: 0.04 becomes "0.040" and 2.5 becomes "2.500".
    const QString length = QString::number(seconds, 'f', 3);
    const QString target = QDir(dir).absoluteFilePath(name);
    // A valid colour gives a flat picture named like "#ff0000" through QColor::name(); otherwise
    // the moving testsrc2 pattern is used, at 25 pictures a second in both cases.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     colour.isValid() ? QStringLiteral("color=c=%1:s=%2x%3:r=25:d=%4")
                                            .arg(colour.name())
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(length)
                                      : QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(length)};
    // The second input is a 440 Hz sine of the same length; audio codec arguments are added only
    // with it, so callers without audio may pass an empty list.
    if (withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length);
    args << videoCodec;
    if (withAudio)
        args << audioCodec;
    // The output path comes last, where ffmpeg expects it.
    args << target;
    return TestMedia::runFfmpeg(args, target);
}

// Sets the 32-bit field at offset (from the chunk's data) of every chunk with this four-character code.
// Where the segment of the first marker of a JPEG that matches stands (its 0xFF), or -1; the segments before it
// are passed by their lengths.
qsizetype jpegSegment(const QByteArray &jpeg, const std::function<bool(int code)> &matches)
{
    // Starts just past the two-byte start-of-image marker, and needs four bytes in hand for the
    // marker and its length field.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xFF) {
        const int code = uchar(jpeg.at(at + 1));
        if (matches(code))
            return at;
        // The length counts its own two bytes but not the marker's; for example, a segment at 2
        // with length 16 puts the next one at 20.
        at += 2 + ((uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3)));
    }
    // The walk also stops, failing, at the first byte that is not 0xFF, for example once it steps
    // into entropy-coded scan data.
    fail(QStringLiteral("TestMedia: no such segment in the JPEG"));
    return -1;
}

void zeroField(QByteArray &data, const QByteArray &fourcc, int offset)
{
    // Every occurrence of the four bytes is patched, even one inside frame data; the field lies 8
    // bytes past the code, after the code and the chunk's size.
    for (qsizetype at = data.indexOf(fourcc); at >= 0; at = data.indexOf(fourcc, at + 4)) {
        // Writes only when all four bytes of the field lie inside the data.
        if (at + 8 + offset + 4 <= data.size())
            qToLittleEndian<quint32>(0, data.data() + at + 8 + offset);
    }
}

} // namespace

QString TestMedia::runFfmpeg(const QStringList &arguments, const QString &target)
{
    // The command is looked up on PATH at each call.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        fail(QStringLiteral("TestMedia: the ffmpeg command is not installed; it generates the media fixtures "
                            "(install the Debian package ffmpeg)"));
        return {};
    }
    QProcess process;
    // The flag -v error limits stderr to errors, which become the failure text; -nostdin keeps
    // ffmpeg off the test's input; -y overwrites an existing target.
    process.start(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                      QStringLiteral("-y")}
                              + arguments);
    // Success needs a normal exit with code 0 within the timeout and a regular file at the target;
    // kill covers the timeout case.
    if (!process.waitForFinished(kFfmpegTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0 || !QFileInfo(target).isFile()) {
        process.kill();
        fail(QStringLiteral("TestMedia: ffmpeg could not write %1: %2")
                 .arg(target, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
        return {};
    }
    return target;
}

QString TestMedia::writeAvi(const QString &dir, const QString &name, double seconds, QSize size, bool withAudio)
{
    // Xvid video, with 16-bit little-endian PCM audio when audio is asked for.
    return encode(dir, name, seconds, size, withAudio, kXvid, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
}

QString TestMedia::writeH264(const QString &dir, const QString &name, QSize size, int frames,
                             const QString &pixelFormat, const QString &container)
{
    const QString target = QDir(dir).absoluteFilePath(name);
    // A flat teal picture whose length is set by a frame count, not by a duration, and whose pixel
    // format is forced by the format filter, for example yuv444p.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=teal:size=%1x%2:rate=25,format=%3")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(pixelFormat),
                      QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-f"), container, target},
                     target);
}

QString TestMedia::writeGrowingH264(const QString &dir, const QString &name, QSize small, QSize large,
                                    int largePictures, const QString &container)
{
    // The intermediate files lie next to the target and are named after it, for example
    // "GrowingMp4.avi.small.h264"; they are left in the folder.
    const QString smallStream = QDir(dir).absoluteFilePath(name + QStringLiteral(".small.h264"));
    const QString largeStream = QDir(dir).absoluteFilePath(name + QStringLiteral(".large.h264"));
    const QString joined = QDir(dir).absoluteFilePath(name + QStringLiteral(".h264"));
    const QString timed = QDir(dir).absoluteFilePath(name + QStringLiteral(".timed.mp4"));
    const QString target = QDir(dir).absoluteFilePath(name);
    // One second of testsrc at 25 pictures a second gives exactly 25 small pictures, the count the
    // timestamp expression of the next step assumes.
    if (runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=%1x%2:rate=25:duration=1").arg(small.width()).arg(small.height()),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("h264"), smallStream},
                  smallStream)
            .isEmpty()
        || runFfmpeg(
               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("color=c=blue:size=%1x%2:rate=1,format=yuv420p").arg(large.width()).arg(large.height()),
                QStringLiteral("-frames:v"), QString::number(largePictures), QStringLiteral("-c:v"),
                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-f"),
                QStringLiteral("h264"), largeStream},
               largeStream)
               .isEmpty())
        return {};
    QFile first(smallStream);
    QFile second(largeStream);
    // Two raw H.264 streams joined end to end make one stream whose picture size changes at its
    // 26th picture.
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)
        || writeFile(joined, first.readAll() + second.readAll()).isEmpty())
        return {};
    // The raw stream has no times: the 25 small pictures take 40 ms each (512 of the track's 12800 a second),
    // each large one a second.
    if (runFfmpeg({QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-i"), joined,
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-bsf:v"),
                   QStringLiteral("setts=ts=if(lt(N\\,25)\\,N*512\\,25*512+(N-25)*12800):duration=0"),
                   QStringLiteral("-video_track_timescale"), QStringLiteral("12800"), QStringLiteral("-f"),
                   QStringLiteral("mp4"), timed},
                  timed)
            .isEmpty())
        return {};
    // The timed MP4 is copied into the chosen container without re-encoding; with 3 large pictures
    // the timestamps run 0, 512, …, 12288 for the small ones, then 12800, 25600 and 38400.
    return runFfmpeg({QStringLiteral("-i"), timed, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                      container, target},
                     target);
}

QString TestMedia::writeTwoStreamH264(const QString &dir, const QString &name, QSize small, QSize large)
{
    // Two separate files: 25 small pictures, and a single large one.
    const QString first = writeH264(dir, name + QStringLiteral(".first.mp4"), small, 25);
    const QString second = writeH264(dir, name + QStringLiteral(".second.mp4"), large, 1);
    const QString target = QDir(dir).absoluteFilePath(name);
    if (first.isEmpty() || second.isEmpty())
        return {};
    // The two -map arguments keep every stream of both inputs, so the Matroska file holds two
    // video streams of different sizes, copied unchanged.
    return runFfmpeg({QStringLiteral("-i"), first, QStringLiteral("-i"), second, QStringLiteral("-map"),
                      QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
                      QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("matroska"), target},
                     target);
}

QString TestMedia::writeLargePictureVideo(const QString &dir, const QString &name)
{
    // The name alone picks the fixture; its .avi ending sets no container, which each writer's -f
    // argument chooses.
    const QSize small(64, 48);
    const QSize grown(9000, 9000);
    const QSize eightK(7680, 4320);
    if (name == QLatin1String("GrowingMp4.avi"))
        return writeGrowingH264(dir, name, small, grown, 3);
    if (name == QLatin1String("GrowingMkv.avi"))
        return writeGrowingH264(dir, name, small, grown, 3, QStringLiteral("matroska"));
    if (name == QLatin1String("TwoStreams.avi"))
        return writeTwoStreamH264(dir, name, small, grown);
    if (name == QLatin1String("Flat444.avi"))
        return writeH264(dir, name, eightK, 3, QStringLiteral("yuv444p"));
    if (name == QLatin1String("Flat420.avi"))
        return writeH264(dir, name, eightK, 3, QStringLiteral("yuv420p"));
    // An unknown name fails the test function and gives an empty path.
    fail(QStringLiteral("no large-picture video is named %1").arg(name));
    return {};
}

QString TestMedia::writeFfmpegJpeg(const QString &dir, const QString &name, QSize size, const QString &pixelFormat)
{
    // 0.04 s at 25 pictures a second is one picture, and -frames:v 1 keeps exactly one; there is
    // no audio, so the audio arguments are empty.
    return encode(dir, name, 0.04, size, false,
                  {QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                   QStringLiteral("-pix_fmt"), pixelFormat},
                  {});
}

QString TestMedia::writePlainAvi(const QString &dir, const QString &name, double seconds, const QColor &colour)
{
    // Always 320×240 and silent: a flat picture when the colour is valid, the moving pattern
    // otherwise.
    return encode(dir, name, seconds, {320, 240}, false, kXvid, {}, colour);
}

QString TestMedia::writeWmv(const QString &dir, const QString &name, double seconds, QSize size, bool withAudio)
{
    return encode(dir, name, seconds, size, withAudio, {QStringLiteral("-c:v"), QStringLiteral("wmv2")},
                  {QStringLiteral("-c:a"), QStringLiteral("wmav2")});
}

QString TestMedia::writeUnfinishedAvi(const QString &dir, const QString &name, double seconds, QSize size)
{
    // Always with audio, so the file carries two streams whose headers are zeroed below.
    const QString path = writeAvi(dir, name, seconds, size, true);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadWrite))
        return {};
    QByteArray data = file.readAll();
    // Truncating at the last occurrence drops that chunk and every byte after it.
    const qsizetype index = data.lastIndexOf("idx1");
    if (index < 0) {
        fail(QStringLiteral("TestMedia: %1 has no index to remove").arg(path));
        return {};
    }
    // The RIFF and LIST size fields are not touched, so they still count the removed bytes.
    data.truncate(index);
    // avih: flags (with "has index") at 12, total frames at 16; strh: length at 32; dmlh: total frames.
    zeroField(data, "avih", 12);
    zeroField(data, "avih", 16);
    zeroField(data, "strh", 32);
    zeroField(data, "dmlh", 0);
    // Rewritten in place through the same handle: emptied first, then written from the start.
    file.resize(0);
    file.seek(0);
    file.write(data);
    return path;
}

QString TestMedia::writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are made first; a failure ends the whole test process through qFatal rather
    // than failing one function.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestMedia::writeFileAt(const QByteArray &path, const QByteArray &content)
{
    // Takes the path as raw bytes, so a name that is not valid text in the local encoding can
    // still be created, with mode 0644.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure, like a failed open.
    const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    // The path is printed in hex because its bytes need not be printable.
    if (!written)
        qFatal("cannot write %s", path.toHex().constData());
}

bool TestMedia::existsAt(const QByteArray &path)
{
    struct stat status
    {};
    // lstat looks at a link itself, so a dangling symbolic link counts as existing.
    return ::lstat(path.constData(), &status) == 0;
}

QByteArray TestMedia::cutPng(QSize size)
{
    // Noise, so that the compressed data is long enough to be cut in the middle of the picture.
    QImage noise(size, QImage::Format_RGB32);
    // A fixed formula, so every call with the same size gives the same bytes.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, x * y));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!noise.save(&buffer, "PNG"))
        fail(QStringLiteral("TestMedia: could not encode a PNG"));
    // Keeps the first third of the encoded file, for example 10000 of 30000 bytes, with no end
    // chunk.
    return png.left(png.size() / 3);
}

QByteArray TestMedia::noiseJpeg(QSize size, bool progressive, bool grey)
{
    QImage noise(size, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, x * y));
    // An 8-bit single-channel image makes the JPEG a one-component file.
    if (grey)
        noise = noise.convertToFormat(QImage::Format_Grayscale8);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Chooses progressive or baseline scans for the same picture.
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(noise))
        fail(QStringLiteral("TestMedia: could not encode a JPEG: %1").arg(writer.errorString()));
    return jpeg;
}

QByteArray TestMedia::claimingSize(QByteArray jpeg, QSize claimed)
{
    // The frame headers of the JPEG standard: markers C0 to CF, leaving out C4 (Huffman tables),
    // C8 (reserved) and CC (arithmetic conditioning).
    const qsizetype frame = jpegSegment(jpeg, [](int code) {
        return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    });
    if (frame < 0)
        return jpeg;
    // After the marker, its length and the sample precision: the height, then the width.
    qToBigEndian<quint16>(quint16(claimed.height()), jpeg.data() + frame + 5);
    // Each claim is cast to 16 bits, so a figure above 65535 wraps: 70000 is written as 4464.
    qToBigEndian<quint16>(quint16(claimed.width()), jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray TestMedia::flatJpeg(QSize size)
{
    // An 8×8 image supplies the headers and tables; its scan data is then replaced by blocks for
    // the requested size.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The standard tables (not optimised): a block of mid-grey is a difference of 0 in its mean ("00") and the
    // end of its block ("1010"), so four blocks are the three bytes 28 A2 8A.
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(grey))
        fail(QStringLiteral("TestMedia: could not encode a JPEG: %1").arg(writer.errorString()));
    const qsizetype scan = jpegSegment(jpeg, [](int code) { return code == 0xDA; });
    if (scan < 0)
        return jpeg;
    // The first byte of entropy-coded data, just past the scan header.
    const qsizetype data = scan + 2 + ((uchar(jpeg.at(scan + 2)) << 8) | uchar(jpeg.at(scan + 3)));
    // Blocks are counted by rounding up to 8: 100×50 gives 13 × 7 = 91 blocks, (91 + 3) / 4 = 23
    // repeats, 69 bytes.
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    // claimingSize then rewrites the frame header, so a decoder expects as many blocks as were
    // written.
    QByteArray bytes = jpeg.left(data);
    // Room for the repeated triples and the two-byte end marker.
    bytes.reserve(data + (blocks + 3) / 4 * 3 + 2);
    for (qint64 four = 0; four < (blocks + 3) / 4; ++four)
        bytes.append("\x28\xA2\x8A", 3);
    // The end-of-image marker closes the synthetic scan.
    bytes.append("\xFF\xD9", 2);
    return claimingSize(bytes, size);
}

QByteArray TestMedia::withFirstScanPadded(QByteArray jpeg, int count)
{
    // Only the first scan is padded; any later scans of a progressive file keep their bytes.
    const qsizetype scan = jpegSegment(jpeg, [](int code) { return code == 0xDA; });
    if (scan < 0)
        return jpeg;
    const qsizetype data = scan + 2 + ((uchar(jpeg.at(scan + 2)) << 8) | uchar(jpeg.at(scan + 3)));
    // The zero bytes go right after the scan header, in front of its first data byte; count 3
    // shifts the rest of the file by three bytes.
    return jpeg.insert(data, QByteArray(count, '\0'));
}
