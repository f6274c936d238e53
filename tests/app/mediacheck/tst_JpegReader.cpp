#include "JpegReader.h"
#include "PeakMemory.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// What the picture widget lets a decoder keep.
constexpr qint64 kLimit = qint64(512) << 20;

// A whole JPEG with an Exif segment after its start that holds a small JPEG of its own, end marker included.
QByteArray withEmbeddedThumbnail(const QByteArray &jpeg)
{
    const QByteArray thumbnail = TestMedia::noiseJpeg(QSize(32, 24), false);
    QByteArray segment = QByteArray("\xFF\xE1\0\0Exif\0\0", 10) + thumbnail;
    qToBigEndian<quint16>(quint16(segment.size() - 2), segment.data() + 2);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A JPEG of the standard tables (Qt's, not optimised) without its DHT segments.
QByteArray withoutTables(QByteArray jpeg)
{
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg.at(at + 1)) != 0xDA;) {
        const qsizetype length = 2 + ((uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3)));
        if (uchar(jpeg.at(at + 1)) == 0xC4)
            jpeg.remove(at, length);
        else
            at += length;
    }
    return jpeg;
}

// How a test picture is written by the JPEG library itself, in the ways other programs write theirs.
struct Encoding
{
    // The brightness's samples for each pair of colour samples across and down: 1 x 1 is 4:4:4, 2 x 2 4:2:0.
    int across = 2;
    int down = 2;
    bool grey = false;
    bool progressive = false;
    // A restart marker after this many units, or rows of units; 0 for none.
    int restartUnits = 0;
    int restartRows = 0;
    bool arithmetic = false;
    // Each component in a scan of its own, one after the other.
    bool scanPerComponent = false;
    // Four components as Adobe's programs write them: CMYK, or YCCK; JCS_UNKNOWN for the picture's colours.
    J_COLOR_SPACE stored = JCS_UNKNOWN;
};

// The picture's colours as the printer's inks, one byte each.
QByteArray inksOf(const QImage &picture)
{
    QByteArray inks;
    inks.reserve(picture.width() * picture.height() * 4);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y).toCmyk();
            inks.append(char(colour.cyan())).append(char(colour.magenta())).append(char(colour.yellow()));
            inks.append(char(colour.black()));
        }
    }
    return inks;
}

QByteArray libraryJpeg(QSize size, const Encoding &how)
{
    QImage picture(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, x * y));
    if (how.grey)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const bool inks = how.stored != JCS_UNKNOWN;
    const QByteArray inkBytes = inks ? inksOf(picture) : QByteArray();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = how.grey ? 1 : inks ? 4 : 3;
    info.in_color_space = how.grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (inks)
        jpeg_set_colorspace(&info, how.stored);
    if (!how.grey) {
        info.comp_info[0].h_samp_factor = how.across;
        info.comp_info[0].v_samp_factor = how.down;
    }
    info.restart_interval = how.restartUnits;
    info.restart_in_rows = how.restartRows;
    info.arith_code = how.arithmetic;
    if (how.progressive)
        jpeg_simple_progression(&info);
    std::array<jpeg_scan_info, MAX_COMPONENTS> scans{};
    if (how.scanPerComponent) {
        for (int c = 0; c < info.num_components; ++c)
            scans[size_t(c)] = {1, {c}, 0, DCTSIZE2 - 1, 0, 0};
        info.scan_info = scans.data();
        info.num_scans = info.num_components;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int line = int(info.next_scanline);
        JSAMPROW row = inks ? reinterpret_cast<JSAMPROW>(const_cast<char *>(inkBytes.constData()))
                                  + qsizetype(line) * size.width() * 4
                            : const_cast<JSAMPROW>(picture.constScanLine(line));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// Where each segment of a JPEG starts (the position of its marker), scans' data passed over.
QList<qsizetype> segmentsOf(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xFF) {
        starts.append(at);
        const int code = uchar(jpeg.at(at + 1));
        at += 2 + ((uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3)));
        if (code != 0xDA)
            continue;
        // A scan's data runs to the first marker that is neither a stuffed byte nor a restart.
        for (; at + 1 < jpeg.size(); ++at) {
            const int next = uchar(jpeg.at(at + 1));
            if (uchar(jpeg.at(at)) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7))
                break;
        }
    }
    return starts;
}

// The place of the segment after the first scan's data.
qsizetype afterFirstScan(const QByteArray &jpeg)
{
    const QList<qsizetype> starts = segmentsOf(jpeg);
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        if (uchar(jpeg.at(starts.at(i) + 1)) == 0xDA)
            return starts.at(i + 1);
    }
    return -1;
}

// A JPEG with a segment put between its first scan and the segment after it.
QByteArray withSegmentAfterFirstScan(const QByteArray &jpeg, const QByteArray &segment)
{
    const qsizetype at = afterFirstScan(jpeg);
    return jpeg.left(at) + segment + jpeg.mid(at);
}

// A whole JPEG with an application segment after its start (as a camera's maker notes are).
QByteArray withMakerNotes(const QByteArray &jpeg)
{
    QByteArray segment = QByteArray("\xFF\xE9\0\0", 4) + QByteArray(20000, 'n');
    qToBigEndian<quint16>(quint16(segment.size() - 2), segment.data() + 2);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

struct Reading
{
    JpegReader::Verdict verdict = JpegReader::Verdict::Decodable;
    bool picture = false;
};

// The file read as a tile reads it, near a thumbnail's size.
Reading readFile(const QString &path, qint64 limit)
{
    JpegReader reader(path, limit);
    reader.setScaledSize(QSize(64, 48));
    const QImage picture = reader.read();
    return {reader.verdict(), !picture.isNull()};
}

Reading readBytes(const QByteArray &bytes, qint64 limit = kLimit)
{
    return readFile(TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"), bytes), limit);
}

} // namespace

class TestJpegReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<JpegReader::Verdict>("verdict");
        const QByteArray photo = TestMedia::noiseJpeg(QSize(800, 600), false);
        const QByteArray progressive = TestMedia::noiseJpeg(QSize(800, 600), true);
        QTest::newRow("whole") << photo << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("whole, progressive") << progressive << kLimit << JpegReader::Verdict::Decodable;
        // Bytes between a restart interval's last unit and its marker are passed over, as the decoder does.
        const QByteArray restarts = libraryJpeg(QSize(64, 48), {1, 1, false, false, 1});
        const qsizetype restart = restarts.indexOf("\xFF\xD0");
        QTest::newRow("with bytes before a restart marker")
            << restarts.left(restart) + QByteArray(300, '\x55') + restarts.mid(restart) << kLimit
            << JpegReader::Verdict::Decodable;
        // As motion-JPEG frames are: the decoder takes the standard's tables.
        QTest::newRow("without tables of its own") << withoutTables(photo) << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("without tables of its own, cut")
            << withoutTables(photo).left(photo.size() / 2) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("whole, with data after its end")
            << photo + QByteArray(5000, '\xFF') << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("with a thumbnail of its own")
            << withEmbeddedThumbnail(photo) << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("whole, without its end marker") << photo.chopped(2) << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("whole, progressive, without its end marker")
            << progressive.chopped(2) << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x') << kLimit
                                    << JpegReader::Verdict::Decodable;

        QTest::newRow("cut in its data") << photo.left(photo.size() / 2) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("cut in its headers") << photo.left(100) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("cut in a later scan")
            << progressive.left(progressive.size() * 3 / 4) << kLimit << JpegReader::Verdict::Cut;
        // The thumbnail's end marker is not the picture's.
        const QByteArray withThumbnail = withEmbeddedThumbnail(photo);
        QTest::newRow("with a thumbnail of its own, cut")
            << withThumbnail.left(withThumbnail.size() - 2000) << kLimit << JpegReader::Verdict::Cut;
        // The end of the file where the decoder looks for a marker: a picture lacking only its later scans,
        // or only its end marker, is one. Inside a segment it is cut, whether the segment is read or passed
        // over.
        const qsizetype secondScan = afterFirstScan(progressive);
        QTest::newRow("progressive, ending after its first scan")
            << progressive.left(secondScan) << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("progressive, cut in the segment after its first scan")
            << progressive.left(secondScan + 3) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("progressive, cut in the marker after its first scan")
            << progressive.left(secondScan + 1) << kLimit << JpegReader::Verdict::Decodable;
        // A segment between scans that the file ends inside: passed over (a comment), or read (a restart
        // interval, whose two bytes the end marker put at the end of the file would fill).
        QByteArray comment = QByteArray("\xFF\xFE\0\0", 4) + QByteArray(1000, 'c');
        qToBigEndian<quint16>(quint16(comment.size() - 2), comment.data() + 2);
        QTest::newRow("progressive, cut in a comment after its first scan")
            << withSegmentAfterFirstScan(progressive, comment).left(secondScan + 500) << kLimit
            << JpegReader::Verdict::Cut;
        QTest::newRow("progressive, cut in a restart interval's segment after its first scan")
            << withSegmentAfterFirstScan(progressive, QByteArray("\xFF\xDD\0\x04\0\x10", 6)).left(secondScan + 4)
            << kLimit << JpegReader::Verdict::Cut;
        const QByteArray withNotes = withMakerNotes(photo);
        QTest::newRow("with notes of its own") << withNotes << kLimit << JpegReader::Verdict::Decodable;
        QTest::newRow("cut in its notes") << withNotes.left(10000) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("cut at the end of its notes") << withNotes.left(20006) << kLimit << JpegReader::Verdict::Cut;
        // 16.9 kB claiming 65000 x 65000: decoded into 256 MiB of grey, or 12 GB written progressive.
        const QSize giant(65000, 65000);
        QTest::newRow("claiming 65000 x 65000, cut")
            << TestMedia::claimingSize(photo, giant).left(16900) << kLimit << JpegReader::Verdict::Cut;
        // Its decoder would keep 12 GB: too large before its data is read.
        QTest::newRow("claiming 65000 x 65000, progressive, cut")
            << TestMedia::claimingSize(progressive, giant).left(16900) << kLimit << JpegReader::Verdict::TooLarge;
        QTest::newRow("claiming 6000 x 6000, progressive, cut")
            << TestMedia::claimingSize(progressive, QSize(6000, 6000)).left(16900) << kLimit
            << JpegReader::Verdict::Cut;
        QTest::newRow("claiming 65000 x 65000 with its end marker")
            << TestMedia::claimingSize(photo, giant) << kLimit << JpegReader::Verdict::Cut;
        // Data for a quarter of what the header claims, ending as a whole picture does: grey below it.
        QTest::newRow("claiming twice its size with its end marker")
            << TestMedia::claimingSize(photo, QSize(1600, 1200)) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("progressive, claiming twice its size with its end marker")
            << TestMedia::claimingSize(progressive, QSize(1600, 1200)) << kLimit << JpegReader::Verdict::Cut;
        QTest::newRow("claiming a row of blocks more")
            << TestMedia::claimingSize(photo, QSize(800, 616)) << kLimit << JpegReader::Verdict::Cut;

        // 17000 x 17000 grey, progressive: 578 MB of coefficients, judged so before its data is read.
        const QByteArray grey = TestMedia::noiseJpeg(QSize(64, 64), true, true);
        QTest::newRow("progressive, its coefficients past the limit")
            << TestMedia::claimingSize(TestMedia::withFirstScanPadded(grey, 600000), QSize(17000, 17000)) << kLimit
            << JpegReader::Verdict::TooLarge;
        // Within the limit its data is read: zeros that fill no picture of that size.
        QTest::newRow("progressive, its first scan padded with zeros")
            << TestMedia::claimingSize(TestMedia::withFirstScanPadded(grey, 20000), QSize(4000, 4000)) << kLimit
            << JpegReader::Verdict::Cut;
        // Read in one scan, a picture as large keeps no coefficients.
        QTest::newRow("one scan, as large")
            << TestMedia::flatJpeg(QSize(17000, 17000)) << kLimit << JpegReader::Verdict::Decodable;
        // The picture it decodes to counts against the limit as well: 17000 x 17000 grey at the eighth is
        // 4.4 MiB.
        QTest::newRow("one scan, its picture past a small limit")
            << TestMedia::flatJpeg(QSize(17000, 17000)) << (qint64(4) << 20) << JpegReader::Verdict::TooLarge;
    }

    // The reader's verdict, a picture exactly with a whole one, and never memory for what the data does not
    // fill.
    void verdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(JpegReader::Verdict, verdict);
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"), bytes);
        const qint64 before = PeakMemory::residentKiB();
        PeakMemory::restart();
        const Reading reading = readFile(path, limit);
        const qint64 tookMiB = (PeakMemory::peakKiB() - before) / 1024;
        QCOMPARE(reading.verdict, verdict);
        QCOMPARE(reading.picture, verdict == JpegReader::Verdict::Decodable && bytes.startsWith("\xFF\xD8"));
        QVERIFY2(tookMiB < 64, qPrintable(QStringLiteral("the reading took %1 MiB").arg(tookMiB)));
    }

    // What other programs write is whole however it is laid out, also without its end marker; cut in its data,
    // or claiming more rows than it holds, it is not.
    void picturesAsEncodersWriteThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QSize odd(333, 250);
        const struct
        {
            const char *name;
            Encoding how;
        } encodings[] = {
            {"4:2:0", {}},
            {"4:4:4", {1, 1}},
            {"4:2:2", {2, 1}},
            {"4:4:0", {1, 2}},
            {"grey", {1, 1, true}},
            {"4:2:0, progressive", {2, 2, false, true}},
            {"4:4:4, progressive", {1, 1, false, true}},
            {"grey, progressive", {1, 1, true, true}},
            {"4:2:0, a restart marker each unit", {2, 2, false, false, 1}},
            {"4:4:4, a restart marker each 5 units", {1, 1, false, false, 5}},
            {"grey, a restart marker each row", {1, 1, true, false, 0, 1}},
            {"4:2:0, progressive, a restart marker each 3 units", {2, 2, false, true, 3}},
            {"4:2:0, a scan for each component", {2, 2, false, false, 0, 0, false, true}},
            {"CMYK", {1, 1, false, false, 0, 0, false, false, JCS_CMYK}},
            {"YCCK", {2, 2, false, false, 0, 0, false, false, JCS_YCCK}},
        };
        for (const auto &encoding : encodings)
            QTest::newRow(encoding.name) << libraryJpeg(odd, encoding.how);
        QTest::newRow("Qt, one scan") << TestMedia::noiseJpeg(odd, false);
        QTest::newRow("Qt, progressive") << TestMedia::noiseJpeg(odd, true);
        QTest::newRow("Qt, grey, progressive") << TestMedia::noiseJpeg(odd, true, true);
        for (const QString &format : {QStringLiteral("yuvj420p"), QStringLiteral("yuvj422p"),
                                      QStringLiteral("yuvj444p"), QStringLiteral("gray")}) {
            const QString path = TestMedia::writeFfmpegJpeg(TestEnvironment::home(), format + QStringLiteral(".jpg"),
                                                            odd, format);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(QStringLiteral("ffmpeg, ") + format)) << file.readAll();
        }
    }

    void picturesAsEncodersWriteThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(bytes.endsWith("\xFF\xD9"));
        QCOMPARE(readBytes(bytes).verdict, JpegReader::Verdict::Decodable);
        QCOMPARE(readBytes(bytes.chopped(2)).verdict, JpegReader::Verdict::Decodable);
        QCOMPARE(readBytes(bytes.left(bytes.size() * 2 / 3)).verdict, JpegReader::Verdict::Cut);
        QCOMPARE(readBytes(bytes.left(bytes.size() * 2 / 3) + "\xFF\xD9").verdict, JpegReader::Verdict::Cut);
        QCOMPARE(readBytes(TestMedia::claimingSize(bytes, QSize(333, 300))).verdict, JpegReader::Verdict::Cut);
    }

    // A component whose scan never comes gets no colour from the data: the picture cannot be whole. A file
    // ending at a restart marker lacks the intervals after it.
    void dataMissingBetweenScansAndIntervals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<JpegReader::Verdict>("verdict");
        const QByteArray separate = libraryJpeg(QSize(333, 250), {2, 2, false, false, 0, 0, false, true});
        QTest::newRow("ending after its first component's scan")
            << separate.left(afterFirstScan(separate)) << JpegReader::Verdict::Cut;
        QTest::newRow("a scan for each component, without its end marker")
            << separate.chopped(2) << JpegReader::Verdict::Decodable;
        const QByteArray restarts = libraryJpeg(QSize(333, 250), {2, 2, false, false, 4});
        const qsizetype marker = restarts.indexOf("\xFF\xD3", restarts.indexOf("\xFF\xDA"));
        QTest::newRow("ending at a restart marker") << restarts.left(marker + 2) << JpegReader::Verdict::Cut;
        QTest::newRow("ending before a restart marker") << restarts.left(marker) << JpegReader::Verdict::Cut;
    }

    void dataMissingBetweenScansAndIntervals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(JpegReader::Verdict, verdict);
        QCOMPARE(readBytes(bytes).verdict, verdict);
    }

    // Arithmetic coding fills what its data lacks with zeros without a word: only a file that ends with its
    // end marker is taken for whole, and one claiming more than the limit holds at full size is too large
    // however little data it has (65000 x 65000 from a few kilobytes would take seconds to decode).
    void arithmeticCodingIsJudgedByItsEndAndItsSize()
    {
        const QByteArray bytes = libraryJpeg(QSize(333, 250), {2, 2, false, false, 0, 0, true});
        QCOMPARE(readBytes(bytes).verdict, JpegReader::Verdict::Decodable);
        QCOMPARE(readBytes(bytes.chopped(2)).verdict, JpegReader::Verdict::Cut);
        QCOMPARE(readBytes(bytes.left(bytes.size() / 2)).verdict, JpegReader::Verdict::Cut);
        QCOMPARE(readBytes(TestMedia::claimingSize(bytes, QSize(65000, 65000))).verdict, JpegReader::Verdict::TooLarge);
        // 5000 x 5000 in 32-bit pixels is 95 MiB: within the limit it is decoded, what its data lacks filled as
        // its decoder fills it.
        QCOMPARE(readBytes(TestMedia::claimingSize(bytes, QSize(5000, 5000))).verdict, JpegReader::Verdict::Decodable);
    }

    // The pictures are Qt's reader's, pixel for pixel, at the size asked: scaled while decoded by M/8, then
    // reduced with smoothing, in the colours of each layout.
    void picturesAreTheToolkitReadersOwn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("scaled");
        const QSize size(640, 480);
        const struct
        {
            const char *name;
            QByteArray bytes;
        } files[] = {
            {"4:2:0", libraryJpeg(size, {})},
            {"4:4:4", libraryJpeg(size, {1, 1})},
            {"4:2:2", libraryJpeg(size, {2, 1})},
            {"grey", libraryJpeg(size, {1, 1, true})},
            {"progressive", libraryJpeg(size, {2, 2, false, true})},
            {"grey, progressive", libraryJpeg(size, {1, 1, true, true})},
            {"restart markers", libraryJpeg(size, {2, 2, false, false, 7})},
            {"CMYK", libraryJpeg(size, {1, 1, false, false, 0, 0, false, false, JCS_CMYK})},
            {"YCCK", libraryJpeg(size, {2, 2, false, false, 0, 0, false, false, JCS_YCCK})},
            {"Qt's", TestMedia::noiseJpeg(size, false)},
        };
        const struct
        {
            const char *name;
            QSize size;
        } sizes[] = {
            {"whole", QSize()},
            {"a thumbnail", QSize(60, 45)},
            {"an exact half", QSize(320, 240)},
            {"between eighths", QSize(250, 188)},
            {"a line", QSize(640, 1)},
        };
        for (const auto &file : files) {
            for (const auto &scaled : sizes)
                QTest::addRow("%s, %s", file.name, scaled.name) << file.bytes << scaled.size;
        }
    }

    void picturesAreTheToolkitReadersOwn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, scaled);
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"), bytes);
        QImageReader toolkit(path);
        toolkit.setScaledSize(scaled);
        const QImage expected = toolkit.read();
        QVERIFY(!expected.isNull());
        JpegReader reader(path, kLimit);
        reader.setScaledSize(scaled);
        const QImage picture = reader.read();
        QCOMPARE(reader.verdict(), JpegReader::Verdict::Decodable);
        QCOMPARE(picture.format(), expected.format());
        QCOMPARE(picture.size(), expected.size());
        QVERIFY(picture == expected);
    }

    // What a decoder keeps besides its picture, which the decode budget counts; and what it decodes at.
    void workingMemoryAndDecodedSize()
    {
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"),
                                                  TestMedia::noiseJpeg(QSize(800, 600), true));
        JpegReader progressive(path, kLimit);
        // 100 x 75 blocks of brightness and two of 50 x 38 (rounded up to whole units) of colour.
        QCOMPARE(progressive.workingMemory(), (100 * 76 + 2 * 50 * 38) * 128);
        QCOMPARE(progressive.decodedSize(), QSize(800, 600));
        // The smallest eighths that cover the size asked: three for 300 x 225, one for a thumbnail.
        progressive.setScaledSize(QSize(300, 225));
        QCOMPARE(progressive.decodedSize(), QSize(300, 225));
        progressive.setScaledSize(QSize(60, 45));
        QCOMPARE(progressive.decodedSize(), QSize(100, 75));
        TestMedia::writeFile(path, TestMedia::noiseJpeg(QSize(800, 600), false));
        QCOMPARE(JpegReader(path, kLimit).workingMemory(), 0);
    }

    void aFileThatCannotBeReadIsLeftToOtherReaders()
    {
        JpegReader missing(TestEnvironment::home() + QStringLiteral("/missing.jpg"), kLimit);
        QVERIFY(!missing.isJpeg());
        QCOMPARE(missing.verdict(), JpegReader::Verdict::Decodable);
    }
};

QUILLO_TEST_MAIN(TestJpegReader)
#include "tst_JpegReader.moc"
