/*
 * Inspects a recorded AVI file in two ways. contents() walks the file's RIFF chunks directly to
 * count video chunks, pictures, audio bytes and RIFF lists, and to tell whether an idx1 index is
 * whole. An AviProbe object runs ffprobe once at construction to learn the streams, and readable()
 * and failure() report how that went. Each later getter starts a new ffprobe or ffmpeg process and
 * returns empty results when the tool prints nothing usable.
 */
#include "AviProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

namespace {

// The size a list header keeps while its list is still being written.
constexpr quint32 kOpenSize = 0xFFFFFFFF;

// One chunk's four-byte id and the byte range of its data in the file.
struct ChunkHeader
{
    QByteArray id;
    qint64 dataStart = 0;
    qint64 dataEnd = 0; // past the file's end when the chunk was cut short
};

// The 8-byte header holds the id in bytes 0 to 3 and a little-endian size in bytes 4 to 7. A
// header at offset 100 with size 20 gives data from 108 to 128. A size of kOpenSize makes the data
// run to limit. The read fails when the header would cross limit or cannot be read whole.
bool readHeader(QFile &file, qint64 offset, qint64 limit, ChunkHeader *header)
{
    if (offset + 8 > limit || !file.seek(offset))
        return false;
    const QByteArray bytes = file.read(8);
    if (bytes.size() < 8)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 4);
    header->id = bytes.left(4);
    header->dataStart = offset + 8;
    header->dataEnd = size == kOpenSize ? limit : header->dataStart + qint64(size);
    return true;
}

// Walks the chunks of a "movi" list between start and end.
void countMovi(QFile &file, qint64 start, qint64 end, AviProbe::Contents *contents)
{
    const qint64 fileSize = file.size();
    ChunkHeader chunk;
    // Chunk data is padded to an even length, so a chunk whose data ends at 131 is followed by a
    // header at 132.
    for (qint64 offset = start; readHeader(file, offset, end, &chunk); offset = chunk.dataEnd + (chunk.dataEnd & 1)) {
        // A chunk reaching past the file's end was cut short, so neither it nor anything after it
        // is counted.
        if (chunk.dataEnd > fileSize)
            return;
        const qint64 size = chunk.dataEnd - chunk.dataStart;
        // A zero-length video chunk marks a skipped slot, so it counts as a slot but not as a
        // frame.
        if (chunk.id == "00dc" || chunk.id == "00db") {
            ++contents->videoSlots;
            if (size > 0)
                ++contents->videoFrames;
        } else if (chunk.id == "01wb") {
            contents->audioBytes += size;
        }
    }
}

} // namespace

AviProbe::Contents AviProbe::contents(const QString &fileName)
{
    Contents contents;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    const qint64 fileSize = file.size();
    ChunkHeader riff;
    // A file may hold several RIFF lists in a row; the walk ends at the first header that cannot
    // be read or is not RIFF.
    for (qint64 offset = 0; readHeader(file, offset, fileSize, &riff) && riff.id == "RIFF";
         offset = riff.dataEnd + (riff.dataEnd & 1)) {
        ++contents.riffLists;
        // A size that claims more than the file holds is cut back to the file's end.
        const qint64 riffEnd = qMin(riff.dataEnd, fileSize);
        ChunkHeader chunk;
        // The list type (AVI or AVIX) comes first, then the lists.
        for (qint64 inner = riff.dataStart + 4; readHeader(file, inner, riffEnd, &chunk);
             inner = chunk.dataEnd + (chunk.dataEnd & 1)) {
            // A LIST begins with its own four-byte type; only "movi" lists are walked, starting
            // just after that type.
            if (chunk.id == "LIST" && file.seek(chunk.dataStart) && file.read(4) == "movi")
                countMovi(file, chunk.dataStart + 4, qMin(chunk.dataEnd, fileSize), &contents);
            else if (chunk.id == "idx1" && chunk.dataEnd <= fileSize)
                contents.indexed = true;
        }
    }
    return contents;
}

QByteArray AviProbe::run(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to 120 s. ok needs a normal exit with code 0, and standard output is returned
    // either way.
    process.waitForFinished(120000);
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

AviProbe::AviProbe(const QString &fileName)
    : m_fileName(fileName)
{
    // A judge that could not start or was killed from outside (a machine out of memory ends its largest
    // newcomer) says nothing of the file, and is asked once more; one that the file itself crashes crashes again.
    constexpr int kAttempts = 2;
    QProcess process;
    bool ended = false;
    // A second attempt runs only when ffprobe failed to start or did not exit normally; any normal
    // exit ends the loop, even with a non-zero code.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        process.start(QStringLiteral("ffprobe"),
                      {"-v", "error", "-count_frames", "-show_streams", "-of", "json", fileName});
        ended = process.waitForFinished(120000);
        if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit)
            break;
    }
    const QJsonArray streams =
        QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue &value : streams)
        m_streams.append(value.toObject());
    const bool ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Readable needs ffprobe to have finished with a normal exit, code 0 and at least one stream
    // listed.
    m_readable = ok && !m_streams.isEmpty();
    if (!m_readable) {
        // Puts ffprobe's state, exit code, stream count, file size and error output into one
        // message that failure() returns.
        m_failure = QStringLiteral("ffprobe: %1, exit %2, %3 streams, %4 bytes in the file; %5")
                        .arg(ended && process.exitStatus() == QProcess::NormalExit ? QStringLiteral("ended")
                                                                                   : process.errorString())
                        .arg(process.exitCode())
                        .arg(m_streams.size())
                        .arg(QFileInfo(fileName).size())
                        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed())
                        .toLocal8Bit();
    }
}

QJsonObject AviProbe::stream(const QString &type) const
{
    for (const QJsonObject &object : m_streams) {
        if (object.value("codec_type").toString() == type)
            return object;
    }
    return QJsonObject();
}

QList<AviProbe::Packet> AviProbe::packets(const QString &type) const
{
    // Any type other than "audio" selects the first video stream.
    const QString selector = type == QLatin1String("audio") ? QStringLiteral("a:0") : QStringLiteral("v:0");
    const QByteArray json = run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", selector, "-show_packets",
                                                            "-of", "json", m_fileName});
    QList<Packet> result;
    const QJsonArray packets = QJsonDocument::fromJson(json).object().value("packets").toArray();
    for (const QJsonValue &value : packets) {
        const QJsonObject object = value.toObject();
        Packet packet;
        packet.pts = object.value("pts").toInteger();
        // A packet is key when ffprobe's flags string starts with 'K'; the size comes as a JSON
        // string and is parsed into a number.
        packet.key = object.value("flags").toString().startsWith('K');
        packet.size = object.value("size").toString().toLongLong();
        result.append(packet);
    }
    return result;
}

QByteArray AviProbe::audioSamples() const
{
    return run(QStringLiteral("ffmpeg"),
               {"-v", "error", "-i", m_fileName, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
}

QByteArray AviProbe::decodingErrors() const
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", m_fileName, "-f", "null", "-"});
    process.waitForFinished(120000);
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return errors.isEmpty() ? QByteArrayLiteral("ffmpeg failed without a word") : errors;
    return errors;
}

QList<QImage> AviProbe::videoFrames() const
{
    const QJsonObject video = stream(QStringLiteral("video"));
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    // Bytes in one RGB24 frame, 3 per pixel: 320 by 180 gives 172800.
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    QList<QImage> frames;
    // Without a usable width and height, the result is empty and ffmpeg is not run.
    if (frameBytes <= 0)
        return frames;
    const QByteArray all = run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", m_fileName, "-map", "0:v:0", "-fps_mode",
                                                          "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // Only whole frames are cut from the output, and a partial one at the end is dropped. copy()
    // is needed because each QImage points into all, which is freed on return.
    for (qsizetype at = 0; at + frameBytes <= all.size(); at += frameBytes)
        frames.append(QImage(reinterpret_cast<const uchar *>(all.constData() + at), width, height, width * 3,
                             QImage::Format_RGB888)
                          .copy());
    return frames;
}

QByteArray AviProbe::firstFrameRgb() const
{
    return run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", m_fileName, "-map", "0:v:0", "-frames:v", "1", "-f",
                                          "rawvideo", "-pix_fmt", "rgb24", "-"});
}
