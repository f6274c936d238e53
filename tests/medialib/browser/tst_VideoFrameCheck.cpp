#include "FrameGrabCallback.h"
#include "MediaFileProbe.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MessageBoxScript.h"
#include "OsHelpers.h"
#include "PeakMemory.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "VideoImpl.h"
#include "VideoThumbnailGenerator.h"
#include "WinMediaService.h"

#include <QImage>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// What reading a refused video may add to the process's peak: FFmpeg's first use, the headers and one small
// picture, 4 MiB here. Given to the media framework, a claim of 10000 x 10000 added 800 MB to this test's
// process, and one of 3000 x 3000 70 MB.
constexpr qint64 kRefusedPeakKiB = 32 * 1024;

// The moving test pattern at 25 frames a second in the given codec arguments.
QString writePattern(const QString &target, QSize size, double seconds, const QStringList &codec)
{
    return TestMedia::runFfmpeg(
        QStringList{
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(size.width()).arg(size.height()).arg(seconds)}
            + codec + QStringList{target},
        target);
}

const QStringList kRawBgr{QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("bgr24")};
// A QuickTime file whatever its name ends with.
const QStringList kRawQuickTime{QStringLiteral("-c:v"),  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("rgb24"), QStringLiteral("-f"),       QStringLiteral("mov")};
const QStringList kXvid{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                        QStringLiteral("XVID"), QStringLiteral("-q:v"),  QStringLiteral("10")};

// The position of a chunk's or box's data: just past its four-letter name, the first one from `from` on.
qsizetype dataOf(const QByteArray &file, const char *name, qsizetype from = 0)
{
    const qsizetype at = file.indexOf(name, from);
    return at < 0 ? -1 : at + 4;
}

// An uncompressed AVI claiming another picture size where readers look for one: the main header (its
// buffer size and picture), the video stream's header (its buffer size and frame) and its format (the
// picture and its bytes). The data chunks stay as they are.
QByteArray claimingAviPicture(QByteArray file, QSize claimed)
{
    const quint32 bytes = quint32(claimed.width()) * quint32(claimed.height()) * 3;
    const qsizetype main = dataOf(file, "avih") + 4;
    qToLittleEndian<quint32>(bytes, file.data() + main + 28);
    qToLittleEndian<quint32>(quint32(claimed.width()), file.data() + main + 32);
    qToLittleEndian<quint32>(quint32(claimed.height()), file.data() + main + 36);
    const qsizetype stream = dataOf(file, "strh") + 4;
    qToLittleEndian<quint32>(bytes, file.data() + stream + 36);
    qToLittleEndian<quint16>(quint16(qMin(claimed.width(), 32767)), file.data() + stream + 52);
    qToLittleEndian<quint16>(quint16(qMin(claimed.height(), 32767)), file.data() + stream + 54);
    const qsizetype format = dataOf(file, "strf") + 4;
    qToLittleEndian<quint32>(quint32(claimed.width()), file.data() + format + 4);
    qToLittleEndian<quint32>(quint32(claimed.height()), file.data() + format + 8);
    qToLittleEndian<quint32>(bytes, file.data() + format + 20);
    return file;
}

// A QuickTime file claiming another picture size in its track header (16.16 fixed point) and its sample
// description; the samples stay as they are.
QByteArray claimingQuickTimePicture(QByteArray file, QSize claimed)
{
    // Past the samples, whose bytes could spell a name by chance.
    const qsizetype movie = dataOf(file, "moov");
    const qsizetype track = dataOf(file, "tkhd", movie);
    qToBigEndian<quint32>(quint32(claimed.width()) << 16, file.data() + track + 76);
    qToBigEndian<quint32>(quint32(claimed.height()) << 16, file.data() + track + 80);
    const qsizetype sample = dataOf(file, "raw ", movie);
    qToBigEndian<quint16>(quint16(claimed.width()), file.data() + sample + 24);
    qToBigEndian<quint16>(quint16(claimed.height()), file.data() + sample + 26);
    return file;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every reader of videos (the list's length, the thumbnail, playback) takes a video whose picture passes 8K,
// or whose uncompressed data cannot fill the picture it claims, as damaged before the media framework
// allocates a picture for it; videos of sound pictures, up to 4K and uncompressed, still get all three.
class TestVideoFrameCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    MediaFileStore *m_store = nullptr;
    QWidget m_parent;
    QString m_rawAvi, m_rawQuickTime;

    QString fixture(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixtures have no sound: nothing reaches a sound device.
        QVERIFY(m_dir.isValid());
        m_store = MediaFileStore::getInstance();
        m_store->makeCacheFolder(m_dir.path());
        // 64 x 48 in 24-bit pixels: 9,216 bytes a picture. Four seconds are taken from 3 s in, two from the start.
        m_rawAvi = writePattern(fixture(QStringLiteral("Raw.avi")), QSize(64, 48), 4, kRawBgr);
        m_rawQuickTime = writePattern(fixture(QStringLiteral("RawQuickTime.avi")), QSize(64, 48), 2, kRawQuickTime);
        QVERIFY(!m_rawAvi.isEmpty() && !m_rawQuickTime.isEmpty());
        QVERIFY(!writePattern(fixture(QStringLiteral("FullHd.avi")), QSize(1920, 1080), 1, kXvid).isEmpty());
        QVERIFY(!writePattern(fixture(QStringLiteral("Uhd.avi")), QSize(3840, 2160), 1, kXvid).isEmpty());
        // The files here answer at once and play: a machine busy with other work must not turn that into a late
        // answer or a stall.
        WinMediaService::setLookWaitForTest(30000);
        WinMediaService::setStallTimeoutForTest(60000);
    }

    void cleanup() { QCOMPARE(m_store->thumbnailingVideo(), QString()); }

    // Each lying file through each reader: the list's length, the thumbnail (of a four-second AVI from 3 s in, of
    // a two-second QuickTime file from its first frames) and playback. Each reader's peak is measured after it
    // has had its time, so that without the check the framework's pictures show in it.
    void claimedPictureItsDataCannotFillOrPast8kIsDamaged_data()
    {
        QTest::addColumn<bool>("quickTime");
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<QString>("reader");
        const struct
        {
            const char *name;
            bool quickTime;
            QSize claimed;
        } files[] = {
            {"AVI, 10000 x 10000", false, {10000, 10000}},
            {"AVI, 3000 x 3000", false, {3000, 3000}},
            {"AVI, 8K", false, {7680, 4320}},
            {"AVI, 65 x 48", false, {65, 48}},
            {"QuickTime named .avi, 10000 x 10000", true, {10000, 10000}},
            {"QuickTime named .avi, 3000 x 3000", true, {3000, 3000}},
            {"QuickTime named .avi, 48 x 65", true, {48, 65}},
        };
        for (const auto &file : files) {
            for (const char *reader : {"length", "thumbnail", "playback"})
                QTest::addRow("%s: %s", file.name, reader) << file.quickTime << file.claimed << QString(reader);
        }
    }
    void claimedPictureItsDataCannotFillOrPast8kIsDamaged()
    {
        QFETCH(bool, quickTime);
        QFETCH(QSize, claimed);
        QFETCH(QString, reader);
        const QByteArray original = contentOf(quickTime ? m_rawQuickTime : m_rawAvi);
        QVERIFY(!original.isEmpty());
        const QString video = fixture(
            QStringLiteral("Lying%1x%2%3.avi").arg(claimed.width()).arg(claimed.height()).arg(quickTime ? "qt" : ""));
        QVERIFY(!TestMedia::writeFile(video, quickTime ? claimingQuickTimePicture(original, claimed)
                                                       : claimingAviPicture(original, claimed))
                     .isEmpty());

        PeakMemory::restart();
        const qint64 before = PeakMemory::residentKiB();
        qint64 length = -1;
        bool thumbnailMade = false;
        bool infoWritten = false;
        int attached = 0;
        int started = 0;
        bool playerMade = false;
        MessageBoxScript boxes;
        if (reader == QLatin1String("length")) {
            length = mediaDuration(video);
        } else if (reader == QLatin1String("thumbnail")) {
            VideoThumbnailGenerator generator;
            generator.createThumbnails({video});
            QTRY_VERIFY_WITH_TIMEOUT(generator.currentVideo().isEmpty(), 15000);
            thumbnailMade = QFileInfo::exists(m_store->thumbnailPath(video));
            // A length is stored only in the information file.
            infoWritten = QFileInfo::exists(m_store->infoFilePath(video));
        } else {
            VideoImpl player(&m_parent);
            attached = player.attachVideo(video);
            started = player.start();
            // A player that was made is given the time to show its first pictures.
            if (started >= 0)
                QTest::qWait(1500);
            playerMade = player.mediaService()->findChild<QMediaPlayer *>() != nullptr;
        }
        const qint64 added = PeakMemory::peakKiB() - before;
        QVERIFY2(before < 0 || added < kRefusedPeakKiB, qPrintable(QStringLiteral("%1 KiB more").arg(added)));

        if (reader == QLatin1String("length")) {
            QCOMPARE(length, 0);
            QVERIFY(!MediaFileProbe::probe(video).playable);
        } else if (reader == QLatin1String("thumbnail")) {
            QVERIFY(!thumbnailMade);
            QVERIFY(!infoWritten);
        } else {
            QCOMPARE(attached, int(VideoImpl::VIDEO_REFUSED));
            QVERIFY(started < 0);
            QVERIFY(!playerMade);
            QCOMPARE(boxes.shown().size(), 1);
            QCOMPARE(boxes.shown().first().title, QStringLiteral("Can't Play Video!"));
        }
    }

    void soundPicturesAreStillRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1080p") << "FullHd.avi" << QSize(1920, 1080);
        QTest::newRow("4K") << "Uhd.avi" << QSize(3840, 2160);
        QTest::newRow("uncompressed AVI") << "Raw.avi" << QSize(64, 48);
        QTest::newRow("uncompressed QuickTime named .avi") << "RawQuickTime.avi" << QSize(64, 48);
    }
    void soundPicturesAreStillRead()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString video = fixture(name);
        QVERIFY(mediaDuration(video) > 0);
        const MediaFileProbe::Result probe = MediaFileProbe::probe(video);
        QVERIFY(probe.playable);
        QCOMPARE(probe.frameSize, size);

        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({video});
        QCOMPARE(generator.currentVideo(), video);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QVERIFY(!QImage(m_store->thumbnailPath(video)).isNull());
        QVERIFY(QFileInfo::exists(m_store->infoFilePath(video)));

        MessageBoxScript boxes;
        VideoImpl player(&m_parent);
        QCOMPARE(player.attachVideo(video), int(VideoImpl::VIDEO_OK));
        FrameGrabCallback frames;
        frames.setFpsHint(0);
        QVERIFY(player.mediaService()->setGrabberCallback(&frames));
        QCOMPARE(player.start(), int(VideoImpl::VIDEO_OK));
        QTRY_VERIFY_WITH_TIMEOUT(frames.hasFrame(), 10000);
        QCOMPARE(frames.frame().size(), size);
        QCOMPARE(boxes.shown().size(), 0);
        player.mediaService()->setGrabberCallback(nullptr);
    }
};

QUILLO_TEST_MAIN(TestVideoFrameCheck)
#include "tst_VideoFrameCheck.moc"
