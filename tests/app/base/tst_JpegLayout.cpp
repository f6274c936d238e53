/*
 * Checks JpegLayout::judge, which takes a file path and a byte limit and gives one of three
 * verdicts: decodable, cut short or too large. Each row's bytes are built from generated JPEGs,
 * written to a file under the test home and judged there. Bytes that are not a JPEG, and a file
 * that cannot be opened, come back decodable, left to whatever reads them. A limit of 0 lifts the
 * size check.
 */
#include "JpegLayout.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QtEndian>

namespace {

// What the picture widget lets a decoder keep.
constexpr qint64 kLimit = qint64(512) << 20;

// A whole JPEG with an Exif segment after its start that holds a small JPEG of its own, end marker included.
QByteArray withEmbeddedThumbnail(const QByteArray &jpeg)
{
    const QByteArray thumbnail = TestMedia::noiseJpeg(QSize(32, 24), false);
    // The length field at offset 2 is written big-endian and counts every byte of the segment
    // after its first two, so for a thumbnail of n bytes it holds n + 8.
    QByteArray segment = QByteArray("\xFF\xE1\0\0Exif\0\0", 10) + thumbnail;
    qToBigEndian<quint16>(quint16(segment.size() - 2), segment.data() + 2);
    // The segment goes right after the file's first two bytes, ahead of the rest of the picture.
    return jpeg.left(2) + segment + jpeg.mid(2);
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
        QTest::newRow("whole, with data after its end")
            << photo + QByteArray(5000, '\xFF') << kLimit << JpegLayout::Verdict::Decodable;
        QTest::newRow("with a thumbnail of its own")
            << withEmbeddedThumbnail(photo) << kLimit << JpegLayout::Verdict::Decodable;
        // Bytes that do not begin as a JPEG are left to their decoder rather than judged.
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x') << kLimit
                                    << JpegLayout::Verdict::Decodable;

        QTest::newRow("cut in its data") << photo.left(photo.size() / 2) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("cut in its headers") << photo.left(100) << kLimit << JpegLayout::Verdict::Cut;
        // Three quarters of the progressive file ends inside one of its later scans.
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
        QTest::newRow("claiming 65000 x 65000, progressive, cut")
            << TestMedia::claimingSize(progressive, giant).left(16900) << kLimit << JpegLayout::Verdict::Cut;
        QTest::newRow("claiming 65000 x 65000 with its end marker")
            << TestMedia::claimingSize(photo, giant) << kLimit << JpegLayout::Verdict::Cut;

        // 17000 x 17000 grey, progressive: 578 MB of coefficients, its first scan long enough for its blocks.
        const QByteArray large = TestMedia::claimingSize(
            TestMedia::withFirstScanPadded(TestMedia::noiseJpeg(QSize(64, 64), true, true), 600000),
            QSize(17000, 17000));
        // 578 MB of coefficients is past kLimit, which is 512 MiB or 536,870,912 bytes, so the
        // verdict is too large; with a limit of 0 the same file is decodable.
        QTest::newRow("progressive, its coefficients past the limit")
            << large << kLimit << JpegLayout::Verdict::TooLarge;
        QTest::newRow("progressive, without a limit") << large << qint64(0) << JpegLayout::Verdict::Decodable;
        // Read in one scan, the same picture keeps no coefficients.
        const QByteArray oneScan = TestMedia::claimingSize(
            TestMedia::withFirstScanPadded(TestMedia::noiseJpeg(QSize(64, 64), false, true), 600000),
            QSize(17000, 17000));
        QTest::newRow("one scan, as large") << oneScan << kLimit << JpegLayout::Verdict::Decodable;
    }

    void verdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(JpegLayout::Verdict, verdict);
        const QString path = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/picture.jpg"), bytes);
        // judge works from a file path, so each row is written out first.
        QCOMPARE(JpegLayout::judge(path, limit), verdict);
    }

    void aFileThatCannotBeReadIsLeftToItsReader()
    {
        QCOMPARE(JpegLayout::judge(TestEnvironment::home() + QStringLiteral("/missing.jpg"), kLimit),
                 JpegLayout::Verdict::Decodable);
    }
};

QUILLO_TEST_MAIN(TestJpegLayout)
#include "tst_JpegLayout.moc"
