#include "PeakMemory.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "ThumbnailImage.h"
#include "ThumbnailJob.h"
#include "ThumbnailerProtocol.h"

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using Protocol = ThumbnailerProtocol;

namespace {

// What reading a growing video's first second and the header of its large picture may add to the peak: the
// small pictures and FFmpeg's own tables, 20 MB here. Decoded, the large picture took 3 x 121 MB.
constexpr qint64 kGrowingPeakKiB = 64 * 1024;

} // namespace

// What the thumbnailer program does with one video, in this process: the lines it and the window exchange,
// and the thumbnail, length and answer of one video.
class TestThumbnailer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Any name a file can have crosses in one line.
    void requestsCarryAnyPath_data()
    {
        QTest::addColumn<QString>("video");
        QTest::newRow("plain") << QStringLiteral("/home/teacher/Videos/Lesson 1.avi");
        QTest::newRow("line end and tab") << QStringLiteral("/media/a\nb\tc.avi");
        QTest::newRow("percent and spaces") << QStringLiteral("/tmp/100% done  .wmv");
        QTest::newRow("not Latin") << QStringLiteral("/home/учитель/Видео/урок.avi");
    }
    void requestsCarryAnyPath()
    {
        QFETCH(QString, video);
        Protocol::Request sent;
        sent.video = video;
        sent.thumbnail = video + QStringLiteral(".png");
        sent.wantsLength = true;
        const QByteArray line = Protocol::encode(sent);
        QVERIFY(!line.contains('\n'));
        Protocol::Request received;
        QVERIFY(Protocol::decode(line + '\n', &received));
        QCOMPARE(received.video, sent.video);
        QCOMPARE(received.thumbnail, sent.thumbnail);
        QCOMPARE(received.wantsLength, true);
    }

    void answersAreReadBackOrRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("length");
        QTest::newRow("made") << QByteArray("made 4000 1 0\n") << true << int(Protocol::Kind::Made) << qint64(4000);
        QTest::newRow("refused") << QByteArray("refused -1 0 0") << true << int(Protocol::Kind::Refused) << qint64(-1);
        QTest::newRow("unknown kind") << QByteArray("great 1 0 0") << false << 0 << qint64(0);
        QTest::newRow("a field short") << QByteArray("made 4000 1") << false << 0 << qint64(0);
        QTest::newRow("flag not 0 or 1") << QByteArray("made 4000 2 0") << false << 0 << qint64(0);
        QTest::newRow("length not a number") << QByteArray("made x 0 0") << false << 0 << qint64(0);
    }
    void answersAreReadBackOrRefused()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QFETCH(int, kind);
        QFETCH(qint64, length);
        Protocol::Answer answer;
        QCOMPARE(Protocol::decode(line, &answer), read);
        if (!read)
            return;
        QCOMPARE(int(answer.kind), kind);
        QCOMPARE(answer.lengthMs, length);
        QCOMPARE(Protocol::encode(answer) + '\n', line.endsWith('\n') ? line : line + '\n');
    }

    // Another program puts a longer video in the place of one being read ("mv"): the thumbnail is of what was
    // read, and the answer says the file changed, so that the window keeps no length of the old file for it.
    void aVideoReplacedWhileReadIsToldChanged()
    {
        const QString video = TestMedia::writeAvi(m_dir.path(), QStringLiteral("Replaced.avi"), 1);
        const QString longer = TestMedia::writeAvi(m_dir.path(), QStringLiteral("Longer.avi"), 4);
        QVERIFY(!video.isEmpty() && !longer.isEmpty());
        Protocol::Request request;
        request.video = video;
        request.thumbnail = m_dir.filePath(QStringLiteral("Replaced.png"));
        request.wantsLength = true;
        const Protocol::Answer answer = ThumbnailJob::run(request, [&] {
            QCOMPARE(std::rename(QFile::encodeName(longer).constData(), QFile::encodeName(video).constData()), 0);
        });
        QCOMPARE(int(answer.kind), int(Protocol::Kind::Made));
        QVERIFY(answer.changed);
        QVERIFY(!ThumbnailImage::isCurrent(request.thumbnail, video));

        // Read again, it is the file as it is now.
        const Protocol::Answer again = ThumbnailJob::run(request);
        QCOMPARE(int(again.kind), int(Protocol::Kind::Made));
        QVERIFY(!again.changed);
        QVERIFY(qAbs(again.lengthMs - 4000) <= 100);
        QCOMPARE(int(ThumbnailJob::run(request).kind), int(Protocol::Kind::Current));
    }

    // A video the program does not play is refused by what its packets and pictures say, not only by its
    // header: a picture that grows past 8K, a second stream past it, a picture whose decoded bytes pass
    // what the player is given. An 8K video of 4:2:0 colour is read, and its thumbnail made. The growing
    // picture is refused before a decoder makes it: a 9000 x 9000 picture alone is 121 MB.
    void picturesPastTheLargestAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("grows to 9000 x 9000 in an MP4 file") << "GrowingMp4.avi" << int(Protocol::Kind::Refused);
        QTest::newRow("grows to 9000 x 9000 in a Matroska file") << "GrowingMkv.avi" << int(Protocol::Kind::Refused);
        QTest::newRow("a second stream of 9000 x 9000") << "TwoStreams.avi" << int(Protocol::Kind::Refused);
        QTest::newRow("8K 4:4:4") << "Flat444.avi" << int(Protocol::Kind::Refused);
        QTest::newRow("8K 4:2:0") << "Flat420.avi" << int(Protocol::Kind::Made);
    }
    void picturesPastTheLargestAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const QString video = TestMedia::writeLargePictureVideo(m_dir.path(), name);
        QVERIFY(!video.isEmpty());
        Protocol::Request request;
        request.video = video;
        request.thumbnail = m_dir.filePath(name + QStringLiteral(".png"));
        request.wantsLength = true;
        PeakMemory::restart();
        const qint64 before = PeakMemory::residentKiB();
        const Protocol::Answer answer = ThumbnailJob::run(request);
        const qint64 added = PeakMemory::peakKiB() - before;
        QCOMPARE(int(answer.kind), kind);
        if (name.startsWith(QLatin1String("Growing")))
            QVERIFY2(added < kGrowingPeakKiB, qPrintable(QStringLiteral("%1 KiB more").arg(added)));
        if (answer.kind == Protocol::Kind::Made)
            QCOMPARE(QImage(request.thumbnail).size(), QSize(60, 33));
        else
            QVERIFY(!QFileInfo::exists(request.thumbnail));
    }
};

QUILLO_TEST_MAIN(TestThumbnailer)
#include "tst_Thumbnailer.moc"
