#include "MediaFileProbe.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "PeakMemory.h"
#include "PictureColour.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"
#include "VideoFrameGrab.h"
#include "VideoThumbnailGenerator.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A red picture for the first switchAt seconds, then blue: a thumbnail's colour tells which part of the
// video it came from. With a 440 Hz tone as sound.
QString writeTwoColourVideo(const QString &dir, const QString &name, double seconds, double switchAt,
                            const QStringList &codecs)
{
    const QString target = QDir(dir).absoluteFilePath(name);
    const QString pictures = QStringLiteral("color=c=red:s=320x240:r=25:d=%1[a];color=c=blue:s=320x240:r=25:d=%2[b];"
                                            "[a][b]concat=n=2:v=1:a=0[out0]")
                                 .arg(switchAt)
                                 .arg(seconds - switchAt);
    return TestMedia::runFfmpeg(
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), pictures, QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)}
            + codecs + QStringList{QStringLiteral("-shortest"), target},
        target);
}

// A video of exactly frames frames at 25 per second, as a short recording can be, red for its first half
// second, then blue; with soundSeconds of a tone when not 0. An AVI (XVID, PCM sound) or, by its name, a WMV.
QString writeRedThenBlue(const QString &dir, const QString &name, int frames, double soundSeconds)
{
    const QString target = QDir(dir).absoluteFilePath(name);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=red:s=320x240:r=25:d=0.5[a];color=c=blue:s=320x240:r=25:d=10[b];"
                                         "[a][b]concat=n=2:v=1:a=0[out0]")};
    if (soundSeconds > 0)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(soundSeconds);
    arguments << QStringLiteral("-frames:v") << QString::number(frames) << QStringLiteral("-c:v");
    if (name.endsWith(QLatin1String(".wmv")))
        arguments << QStringLiteral("wmv2") << QStringLiteral("-c:a") << QStringLiteral("wmav2") << target;
    else
        arguments << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("XVID") << target;
    return TestMedia::runFfmpeg(arguments, target);
}

const QStringList kAviCodecs{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"),
                             QStringLiteral("XVID"), QStringLiteral("-c:a"),  QStringLiteral("pcm_s16le")};
const QStringList kWmvCodecs{QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-c:a"),
                             QStringLiteral("wmav2")};

// A copy of an AVI whose pictures are noise to the decoder: the file opens, the sound is fine, no frame
// ever comes.
QString garble(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    const qsizetype movi = data.indexOf("movi");
    const qsizetype index = data.indexOf("idx1");
    for (qsizetype at = movi + 4; at + 8 <= index;) {
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
        if (data.mid(at + 2, 2) == "dc")
            data.replace(at + 8, size, QByteArray(size, '\x55'));
        at += 8 + size + (size & 1);
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return {};
    return target;
}

// A thumbnailer that answers every request with the line given, or passes it to the real one, except that it
// hangs for good on a video whose name holds "Stalled", as one whose file a stalled share holds does: as one
// process, which its end ends (a child left behind would keep the test's output open).
QString writeProgram(const QString &dir, const QString &answer)
{
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("thumbnailer.sh"));
    const QString pass = answer.isEmpty()
                             ? QStringLiteral("printf '%s\\n' \"$line\" | '%1'").arg(VideoThumbnailGenerator::program())
                             : QStringLiteral("echo '%1'").arg(answer);
    const QString script = QStringLiteral("#!/bin/sh\nwhile IFS= read -r line; do\n  case \"$line\" in\n"
                                          "    *Stalled*) exec sleep 600 ;;\n    *) %1 ;;\n  esac\ndone\n")
                               .arg(pass);
    if (TestMedia::writeFile(path, script.toUtf8()).isEmpty()
        || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return path;
}

// What the window's process may add to its peak while a video's thumbnail is made: the thumbnailer's pipe
// and the thumbnail read back, 2 MB here.
constexpr qint64 kWindowPeakKiB = 32 * 1024;

qint64 storedDuration(const QString &path)
{
    auto *record = new MediaImpl(path);
    MediaFileStore::getInstance()->readInfo(record);
    const qint64 duration = record->duration();
    record->release();
    return duration;
}

// The video's length as the program's own reader finds it, read as the test's own look.
qint64 lengthOf(const QString &video)
{
    const UserFolders::TestsOwn own;
    return MediaFileProbe::probe(video).durationMs;
}

} // namespace

class TestVideoThumbnailGenerator : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    MediaFileStore *m_store = nullptr;
    QString m_avi, m_wmv, m_short, m_unfinished, m_garbled, m_junk;

    QStringList fixtures() const { return {m_avi, m_wmv, m_short, m_unfinished, m_garbled, m_junk}; }
    QString thumbnail(const QString &video) const { return m_store->thumbnailPath(video); }

private Q_SLOTS:
    void initTestCase()
    {
        // The sound server of the test run, when there is one: a player would send the sound there.
        if (qEnvironmentVariableIsSet("QUILLO_TEST_PULSE_SERVER"))
            qputenv("PULSE_SERVER", qgetenv("QUILLO_TEST_PULSE_SERVER"));
        QVERIFY(m_dir.isValid());
        UserFolders::mark(m_dir.path());
        m_store = MediaFileStore::getInstance();
        m_store->makeCacheFolder(m_dir.path());
        m_avi = writeTwoColourVideo(m_dir.path(), QStringLiteral("Lesson.avi"), 4, 2.5, kAviCodecs);
        m_wmv = writeTwoColourVideo(m_dir.path(), QStringLiteral("Lesson.wmv"), 4, 2.5, kWmvCodecs);
        m_short = writeTwoColourVideo(m_dir.path(), QStringLiteral("Short.avi"), 2, 1, kAviCodecs);
        m_unfinished = TestMedia::writeUnfinishedAvi(m_dir.path(), QStringLiteral("Unclosed.avi"), 3.5);
        QVERIFY(!m_avi.isEmpty() && !m_wmv.isEmpty() && !m_short.isEmpty() && !m_unfinished.isEmpty());
        m_garbled = garble(m_avi, m_dir.filePath(QStringLiteral("Garbled.avi")));
        QVERIFY(!m_garbled.isEmpty());
        m_junk = m_dir.filePath(QStringLiteral("Junk.avi"));
        QFile junk(m_junk);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(20000, '\x17'));
    }

    void cleanup()
    {
        for (const QString &video : fixtures()) {
            QFile::remove(thumbnail(video));
            QFile::remove(m_store->infoFilePath(video));
        }
        QCOMPARE(m_store->thumbnailingVideo(), QString());
    }

    void frameFromThreeSecondsInWithoutSound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("avi") << "avi";
        QTest::newRow("wmv") << "wmv";
    }
    void frameFromThreeSecondsInWithoutSound()
    {
        QFETCH(QString, kind);
        const QString video = kind == QLatin1String("avi") ? m_avi : m_wmv;
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({video});
        QCOMPARE(generator.currentVideo(), video);
        QCOMPARE(m_store->thumbnailingVideo(), video);

        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QCOMPARE(m_store->thumbnailingVideo(), QString());
        QCOMPARE(generator.currentVideo(), QString());
        const QImage made(thumbnail(video));
        QCOMPARE(made.size(), QSize(60, 45));
        // Red until 2.5 s: a frame shown before the seek took effect was not taken.
        const QColor centre = PictureColour::centreOf(thumbnail(video));
        QVERIFY2(PictureColour::isBlue(centre), qPrintable(centre.name()));
        const qint64 length = lengthOf(video);
        QVERIFY(length > 3900);
        QCOMPARE(storedDuration(video), length);
    }

    void shortVideoIsTakenFromItsFirstFrames()
    {
        // Two seconds long, it cannot be sought to 3 s: red for its first second, then blue.
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_short});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        const QColor centre = PictureColour::centreOf(thumbnail(m_short));
        QVERIFY2(PictureColour::isRed(centre), qPrintable(centre.name()));
    }

    // Lengths around the grab point, to the frame: a video that ends right where the frame is wanted, or
    // one frame before or after it, is still taken from a frame it has. Red for its first half second, then
    // blue: a video longer than the grab point gives a blue frame from near it, a shorter one a red frame
    // from its start. Sound that runs on past the last picture makes the file longer than the grab point: the
    // seek succeeds, no picture follows it, and the one shown before it (either colour) is taken.
    void everyLengthAroundTheGrabPointGetsAFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("soundSeconds");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("blue");
        QTest::newRow("1 s") << "1.avi" << 25 << 0.0 << true << false;
        QTest::newRow("2.96 s") << "2.96.avi" << 74 << 0.0 << true << false;
        QTest::newRow("3.00 s") << "3.00.avi" << 75 << 0.0 << true << false;
        QTest::newRow("3.04 s") << "3.04.avi" << 76 << 0.0 << false << true;
        QTest::newRow("6 s") << "6.avi" << 150 << 0.0 << false << true;
        QTest::newRow("2.96 s, sound to 3.5 s") << "sound.wmv" << 74 << 3.5 << true << true;
    }
    void everyLengthAroundTheGrabPointGetsAFrame()
    {
        QFETCH(QString, name);
        QFETCH(int, frames);
        QFETCH(double, soundSeconds);
        QFETCH(bool, red);
        QFETCH(bool, blue);
        const QString video = writeRedThenBlue(m_dir.path(), name, frames, soundSeconds);
        QVERIFY(!video.isEmpty());
        const qint64 length = lengthOf(video);
        if (soundSeconds > 0)
            QVERIFY2(length > VideoFrameGrab::kGrabAtMs, qPrintable(QString::number(length)));
        else
            QCOMPARE(length, frames * 40);
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({video});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        const QImage made(thumbnail(video));
        QCOMPARE(made.size(), QSize(60, 45));
        const QColor centre = PictureColour::centreOf(thumbnail(video));
        QVERIFY2((red && PictureColour::isRed(centre)) || (blue && PictureColour::isBlue(centre)),
                 qPrintable(centre.name()));
        QFile::remove(thumbnail(video));
        QFile::remove(m_store->infoFilePath(video));
        QFile::remove(video);
    }

    void neverClosedRecordingGetsItsRealLength()
    {
        // Its length is not in the file's headers; it becomes known while the video plays (read from the
        // whole file), and that, not a made-up 1 ms, is what is stored.
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_unfinished});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QCOMPARE(QImage(thumbnail(m_unfinished)).size(), QSize(60, 45));
        const qint64 stored = storedDuration(m_unfinished);
        QVERIFY2(qAbs(stored - 3500) <= 100, qPrintable(QString::number(stored)));
    }

    void storedLengthIsKept()
    {
        auto *record = new MediaImpl(m_avi);
        record->setDuration(123456);
        m_store->writeInfo(record);
        record->release();
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_avi});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QCOMPARE(storedDuration(m_avi), 123456);
    }

    void videosWithAThumbnailOrGoneAreNotPlayed()
    {
        QImage cached(6, 6, QImage::Format_RGB32);
        cached.fill(Qt::green);
        QVERIFY(cached.save(thumbnail(m_avi)));
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_avi, m_dir.filePath(QStringLiteral("Gone.avi")), m_avi});
        QCOMPARE(generator.queuedVideos().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(generator.currentVideo().isEmpty() && generator.queuedVideos().isEmpty(), 10000);
        QCOMPARE(m_store->thumbnailingVideo(), QString());
        QCOMPARE(complete.size(), 0);
        QCOMPARE(QImage(thumbnail(m_avi)).size(), QSize(6, 6));
        QVERIFY(!QFileInfo::exists(m_store->infoFilePath(m_avi)));
    }

    // Another program rewrites a video in place, or copies another over it keeping the old file's time
    // ("cp -p"): its thumbnail is made again from the new video, and the length stored is the new video's,
    // while one of a video left as it is keeps its thumbnail unplayed.
    void aRewrittenVideoIsPlayedAgain_data()
    {
        QTest::addColumn<bool>("keepsTime");
        QTest::newRow("in place") << false;
        QTest::newRow("the old time kept") << true;
    }
    void aRewrittenVideoIsPlayedAgain()
    {
        QFETCH(bool, keepsTime);
        const QString video = writeRedThenBlue(m_dir.path(), QStringLiteral("Rewritten.avi"), 25, 0);
        QVERIFY(!video.isEmpty());
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({video});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QVERIFY(PictureColour::isRed(PictureColour::centreOf(thumbnail(video))));
        // A second long.
        QVERIFY2(storedDuration(video) < 2000, qPrintable(QString::number(storedDuration(video))));
        generator.createThumbnails({video});
        QTRY_VERIFY_WITH_TIMEOUT(generator.currentVideo().isEmpty(), 10000);
        QCOMPARE(complete.size(), 1);

        struct stat old
        {};
        QCOMPARE(::stat(QFile::encodeName(video).constData(), &old), 0);
        QFile source(m_avi);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile target(video);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(target.write(source.readAll()) > 0);
        target.close();
        if (keepsTime) {
            const timespec times[2] = {old.st_atim, old.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(video).constData(), times, 0), 0);
        }
        generator.createThumbnails({video});
        QCOMPARE(generator.currentVideo(), video);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 15000);
        // Blue from 2.5 s: taken near 3 s, as the new video's length allows.
        const QColor centre = PictureColour::centreOf(thumbnail(video));
        QVERIFY2(PictureColour::isBlue(centre), qPrintable(centre.name()));
        const qint64 length = lengthOf(m_avi);
        QVERIFY2(qAbs(storedDuration(video) - length) <= 100, qPrintable(QString::number(storedDuration(video))));
        QFile::remove(thumbnail(video));
        QFile::remove(m_store->infoFilePath(video));
        QFile::remove(video);
    }

    void undecodableAndFramelessVideosAreGotOver()
    {
        // Junk is refused and skipped without a word; the garbled video opens but never gives a frame, and ends
        // without a thumbnail; the video after them is still made.
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_junk, m_garbled, m_avi});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 2 * VideoThumbnailGenerator::kGiveUpMs + 5000);
        QCOMPARE(complete.at(0).at(0).toString(), m_garbled);
        QVERIFY(!QFileInfo::exists(thumbnail(m_junk)));
        QVERIFY(!QFileInfo::exists(thumbnail(m_garbled)));
        QVERIFY(QFileInfo::exists(thumbnail(m_avi)));
        QCOMPARE(generator.currentVideo(), QString());
        // Nothing goes on once the work is done.
        QTest::qWait(300);
        QCOMPARE(complete.size(), 2);
    }

    // Pictures that grow past 8K after the first second, a second video stream past it, or an 8K picture of
    // more bytes than the player is given: the thumbnailer refuses each, as the player does, and the window's
    // process does not read them at all. An 8K video of 4:2:0 colour gets its thumbnail, made outside it
    // too: decoded in the window by the media framework, it took it past 1.5 GB.
    void hostilePicturesCostTheWindowNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::newRow("grows to 9000 x 9000 in an MP4 file") << "GrowingMp4.avi" << false;
        QTest::newRow("grows to 9000 x 9000 in a Matroska file") << "GrowingMkv.avi" << false;
        QTest::newRow("a second stream of 9000 x 9000") << "TwoStreams.avi" << false;
        QTest::newRow("8K 4:4:4") << "Flat444.avi" << false;
        QTest::newRow("8K 4:2:0") << "Flat420.avi" << true;
    }
    void hostilePicturesCostTheWindowNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, made);
        const QString video = TestMedia::writeLargePictureVideo(m_dir.path(), name);
        QVERIFY(!video.isEmpty());

        PeakMemory::restart();
        const qint64 before = PeakMemory::residentKiB();
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({video});
        QTRY_VERIFY_WITH_TIMEOUT(generator.currentVideo().isEmpty(), 15000);
        const qint64 added = PeakMemory::peakKiB() - before;
        QVERIFY2(added < kWindowPeakKiB, qPrintable(QStringLiteral("%1 KiB more").arg(added)));
        QCOMPARE(complete.size(), made ? 1 : 0);
        QCOMPARE(QFileInfo::exists(thumbnail(video)), made);
        QCOMPARE(QFileInfo::exists(m_store->infoFilePath(video)), made);
        QFile::remove(thumbnail(video));
        QFile::remove(m_store->infoFilePath(video));
    }

    // A video whose file stalls holds its thumbnailer until its deadline, which ends that thumbnailer: the
    // video is given up, and the next one is made by a new thumbnailer.
    void aStalledVideoCostsOnlyItsOwnThumbnail()
    {
        const QString stalled = QDir(m_dir.path()).absoluteFilePath(QStringLiteral("Stalled.avi"));
        QVERIFY(QFile::copy(m_short, stalled));
        const QString program = writeProgram(m_dir.path(), QString());
        QVERIFY(!program.isEmpty());
        VideoThumbnailGenerator::setProgram(program);
        const auto restore = qScopeGuard([] { VideoThumbnailGenerator::setProgram(QString()); });
        VideoThumbnailGenerator generator;
        generator.setGiveUpAfter(1000);
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({stalled, m_avi});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 15000);
        QCOMPARE(complete.at(0).at(0).toString(), stalled);
        QVERIFY(!QFileInfo::exists(thumbnail(stalled)));
        // Given up without a length: marked as such, so that the list measures it itself.
        QCOMPARE(storedDuration(stalled), 1);
        QVERIFY(QFileInfo::exists(thumbnail(m_avi)));
        QVERIFY(storedDuration(m_avi) > 3900);
        QFile::remove(thumbnail(stalled));
        QFile::remove(m_store->infoFilePath(stalled));
    }

    // The thumbnailer says the video changed while it was read: the length it read is another file's and is
    // not stored, so that the list measures the new one.
    void aVideoThatChangedWhileReadGetsNoLength()
    {
        const QString program = writeProgram(m_dir.path(), QStringLiteral("made 4000 0 1"));
        QVERIFY(!program.isEmpty());
        VideoThumbnailGenerator::setProgram(program);
        const auto restore = qScopeGuard([] { VideoThumbnailGenerator::setProgram(QString()); });
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_short});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QCOMPARE(storedDuration(m_short), 0);
    }

    void emptyListLeavesTheWorkAsItIs()
    {
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_avi, m_wmv});
        generator.createThumbnails({});
        QCOMPARE(generator.currentVideo(), m_avi);
        QCOMPARE(generator.queuedVideos(), QStringList{m_wmv});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 2, 30000);
        QVERIFY(QFileInfo::exists(thumbnail(m_avi)) && QFileInfo::exists(thumbnail(m_wmv)));
    }

    void newListReplacesTheQueue()
    {
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_avi, m_wmv});
        // The video in progress is still wanted: it goes on, and only the rest of the new list follows.
        generator.createThumbnails({m_short, m_avi});
        QCOMPARE(generator.currentVideo(), m_avi);
        QCOMPARE(generator.queuedVideos(), QStringList{m_short});
        // No longer wanted: it is dropped for the new list's first video.
        generator.createThumbnails({m_wmv});
        QCOMPARE(generator.currentVideo(), m_wmv);
        QCOMPARE(m_store->thumbnailingVideo(), m_wmv);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QVERIFY(QFileInfo::exists(thumbnail(m_wmv)));
        QVERIFY(!QFileInfo::exists(thumbnail(m_avi)));
        QVERIFY(!QFileInfo::exists(thumbnail(m_short)));
    }

    void destroyedGeneratorLeavesNothingBusy()
    {
        auto generator = std::make_unique<VideoThumbnailGenerator>();
        generator->createThumbnails({m_unfinished});
        QCOMPARE(m_store->thumbnailingVideo(), m_unfinished);
        generator.reset();
        QCOMPARE(m_store->thumbnailingVideo(), QString());
        // Its length was not found yet; nothing made up is stored in its place.
        QCOMPARE(storedDuration(m_unfinished), 0);
    }
};

QUILLO_TEST_MAIN(TestVideoThumbnailGenerator)
#include "tst_VideoThumbnailGenerator.moc"
