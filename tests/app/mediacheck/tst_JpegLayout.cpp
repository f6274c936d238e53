#include "JpegLayout.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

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
};

QByteArray libraryJpeg(QSize size, const Encoding &how)
{
    QImage picture(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, x * y));
    if (how.grey)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = how.grey ? 1 : 3;
    info.in_color_space = how.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (!how.grey) {
        info.comp_info[0].h_samp_factor = how.across;
        info.comp_info[0].v_samp_factor = how.down;
    }
    info.restart_interval = how.restartUnits;
    info.restart_in_rows = how.restartRows;
    if (how.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

} // namespace

class TestJpegLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<JpegLayout::Verdict>("verdict");
        const QByteArray photo = TestMedia::noiseJpeg(QSize(800, 600), false);
        const QByteArray progressive = TestMedia::noiseJpeg(QSize(800, 600), true);
        QTest::newRow("whole") << photo << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("whole, progressive") << progressive << kLimit << JpegLayout::Verdict::Decodable;
        // Bytes between a restart interval's last unit and its marker are passed over, as the decoder does.
        const QByteArray restarts = libraryJpeg(QSize(64, 48), {1, 1, false, false, 1});
        const qsizetype restart = restarts.indexOf("\xFF\xD0");
        QTest::newRow("with bytes before a restart marker")
            << restarts.left(restart) + QByteArray(300, '\x55') + restarts.mid(restart) << kLimit
            << JpegLayout::Verdict::Decodable;
        // As motion-JPEG frames are: the decoder takes the standard's tables.
        QTest::newRow("without tables of its own") << withoutTables(photo) << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("without tables of its own, cut")
            << withoutTables(photo).left(photo.size() / 2) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("whole, with data after its end")
            << photo + QByteArray(5000, '\xFF') << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("with a thumbnail of its own")
            << withEmbeddedThumbnail(photo) << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("whole, without its end marker") << photo.chopped(2) << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("whole, progressive, without its end marker")
            << progressive.chopped(2) << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x') << kLimit
                                    << JpegLayout::Verdict::Decodable;

        QTest::newRow("cut in its data") << photo.left(photo.size() / 2) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("cut in its headers") << photo.left(100) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("cut in a later scan")
            << progressive.left(progressive.size() * 3 / 4) << kLimit << JpegLayout::Verdict::Cut;
        // The thumbnail's end marker is not the picture's.
        const QByteArray withThumbnail = withEmbeddedThumbnail(photo);
        QTest::newRow("with a thumbnail of its own, cut")
            << withThumbnail.left(withThumbnail.size() - 2000) << kLimit << JpegLayout::Verdict::Cut;
        // 16.9 kB claiming 65000 x 65000: decoded into 256 MiB of grey, or 12 GB written progressive.
        const QSize giant(65000, 65000);
        QTest::newRow("claiming 65000 x 65000, cut")
            << TestMedia::claimingSize(photo, giant).left(16900) << kLimit << JpegLayout::Verdict::Cut;
        // Without a limit, as with one its decoder would keep 12 GB.
        QTest::newRow("claiming 65000 x 65000, progressive, cut")
            << TestMedia::claimingSize(progressive, giant).left(16900) << qint64(0) << JpegLayout::Verdict::Cut;
        QTest::newRow("claiming 65000 x 65000 with its end marker")
            << TestMedia::claimingSize(photo, giant) << kLimit << JpegLayout::Verdict::Cut;
        // Data for a quarter of what the header claims, ending as a whole picture does: grey below it.
        QTest::newRow("claiming twice its size with its end marker")
            << TestMedia::claimingSize(photo, QSize(1600, 1200)) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("progressive, claiming twice its size with its end marker")
            << TestMedia::claimingSize(progressive, QSize(1600, 1200)) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("claiming a row of blocks more")
            << TestMedia::claimingSize(photo, QSize(800, 616)) << kLimit << JpegLayout::Verdict::Cut;

        // 17000 x 17000 grey, progressive: 578 MB of coefficients, judged so before its data is read.
        const QByteArray large = TestMedia::claimingSize(
            TestMedia::withFirstScanPadded(TestMedia::noiseJpeg(QSize(64, 64), true, true), 600000),
            QSize(17000, 17000));
        QTest::newRow("progressive, its coefficients past the limit")
            << large << kLimit << JpegLayout::Verdict::TooLarge;
        // Without a limit its data is read: zeros that fill no picture of that size.
        QTest::newRow("progressive, without a limit") << large << qint64(0) << JpegLayout::Verdict::Cut;
        // Read in one scan, a picture as large keeps no coefficients.
        QTest::newRow("one scan, as large")
            << TestMedia::flatJpeg(QSize(17000, 17000)) << kLimit << JpegLayout::Verdict::Decodable;
    }

    void verdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(JpegLayout::Verdict, verdict);
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"), bytes);
        QCOMPARE(JpegLayout::judge(path, limit), verdict);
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
        const QString path = TestEnvironment::home() + QStringLiteral("/picture.jpg");
        const auto judged = [&path](const QByteArray &content) {
            TestMedia::writeFile(path, content);
            return JpegLayout::judge(path, kLimit);
        };
        QCOMPARE(judged(bytes), JpegLayout::Verdict::Decodable);
        QCOMPARE(judged(bytes.chopped(2)), JpegLayout::Verdict::Decodable);
        QCOMPARE(judged(bytes.left(bytes.size() * 2 / 3)), JpegLayout::Verdict::Cut);
        QCOMPARE(judged(bytes.left(bytes.size() * 2 / 3) + "\xFF\xD9"), JpegLayout::Verdict::Cut);
        QCOMPARE(judged(TestMedia::claimingSize(bytes, QSize(333, 300))), JpegLayout::Verdict::Cut);
    }

    // What a decoder keeps besides its picture, which the decode budget counts.
    void workingMemoryIsToldForWholePictures()
    {
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"),
                                                  TestMedia::noiseJpeg(QSize(800, 600), true));
        qint64 keeps = -1;
        QCOMPARE(JpegLayout::judge(path, kLimit, &keeps), JpegLayout::Verdict::Decodable);
        // 100 x 75 blocks of brightness and two of 50 x 38 (rounded up to whole units) of colour.
        QCOMPARE(keeps, (100 * 76 + 2 * 50 * 38) * 128);
        TestMedia::writeFile(path, TestMedia::noiseJpeg(QSize(800, 600), false));
        QCOMPARE(JpegLayout::judge(path, kLimit, &keeps), JpegLayout::Verdict::Decodable);
        QCOMPARE(keeps, 0);
    }

    void aFileThatCannotBeReadIsLeftToItsReader()
    {
        QCOMPARE(JpegLayout::judge(TestEnvironment::home() + QStringLiteral("/missing.jpg"), kLimit),
                 JpegLayout::Verdict::Decodable);
    }
};

QUILLO_TEST_MAIN(TestJpegLayout)
#include "tst_JpegLayout.moc"
