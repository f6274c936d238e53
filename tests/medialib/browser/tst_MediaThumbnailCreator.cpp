/*
 * Tests MediaThumbnailCreator by running it on pictures written into one temporary media folder
 * and checking the thumbnail the store keeps for each, and the signals the creator sends. Most
 * tests go through runCreator, which hands a creator to the thread manager as a tile does and
 * collects its thumbnailCreated and createThumbnailFromImageFailed signals. The tests check the
 * thumbnail's size, format and colours, the reuse of a thumbnail already on disk, a new thumbnail
 * after a picture is rewritten, failure on unreadable input, and that nothing is written without a
 * cache folder or left half-written on a full disk. Every test shares the folder and the store
 * singleton, whose cache folder for the media root initTestCase makes once.
 */
#include "MediaFileStore.h"
#include "MediaThumbnailCreator.h"
#include "PictureColour.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "ThreadManager.h"
#include "ThumbnailImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one run of a creator reported: the paths sent with thumbnailCreated, and how many times
// createThumbnailFromImageFailed was sent.
struct Outcome
{
    QStringList reported;
    int failures = 0;
};

// Runs one creator through the thread manager, as a tile does.
Outcome runCreator(const QString &imagePath)
{
    // The creator lives on this stack frame, so it is waited for and taken back from the manager
    // before the function returns.
    MediaThumbnailCreator creator(MediaFileStore::getInstance());
    creator.setImagePath(imagePath);
    QSignalSpy created(&creator, &MediaThumbnailCreator::thumbnailCreated);
    QSignalSpy failed(&creator, &MediaThumbnailCreator::createThumbnailFromImageFailed);
    // qWaitFor runs the event loop while it waits, so signals queued from the creator's thread
    // reach the spies; after ten seconds qFail records a failure and the helper still goes on to
    // remove and report.
    ThreadManager::getInstance()->addThread(&creator);
    if (!QTest::qWaitFor([&] { return creator.isFinished(); }, 10000))
        QTest::qFail("the creator did not run", __FILE__, __LINE__);
    ThreadManager::getInstance()->removeThread(&creator);
    Outcome outcome;
    // Each emission's first argument is the thumbnail path the creator reported.
    for (const QList<QVariant> &signal : std::as_const(created))
        outcome.reported.append(signal.at(0).toString());
    outcome.failures = int(failed.size());
    return outcome;
}

// A picture of random pixels, each made opaque by setting its top byte; such a picture compresses
// badly, so its thumbnail takes some kilobytes.
QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = QRandomGenerator::global()->generate() | 0xff000000u;
    }
    return image;
}

// SHA-1 of a file's bytes, used to tell whether a thumbnail was written again; a file that cannot
// be opened gives an empty array, so two missing files compare equal.
QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

} // namespace

class TestMediaThumbnailCreator : public QObject
{
    Q_OBJECT

private:
    // Shared by all test functions; file names such as rewritten.jpg recur across data rows, so a
    // test clears what an earlier row left.
    QTemporaryDir m_media;
    MediaFileStore *m_store = nullptr;

    QString mediaFile(const QString &name) const { return m_media.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_store = MediaFileStore::getInstance();
        // Only the media root gets a cache folder here, which missingCacheFolderWritesNothing
        // relies on for its own subfolder.
        m_store->makeCacheFolder(m_media.path());
    }

    // Each row is fitted into 60 x 60 keeping its proportions: 1000 x 500 gives 60 x 30, 30 x 20
    // is enlarged threefold... twice to 60 x 40, 1080 x 1920 gives 33.75 and so 33 x 60, and 2000
    // x 10 would give 0.3 rows but keeps one.
    void thumbnailSizes_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("thumbnailSize");
        QTest::newRow("wide") << QSize(1000, 500) << "png" << QSize(60, 30);
        QTest::newRow("tall") << QSize(500, 1000) << "png" << QSize(30, 60);
        QTest::newRow("small, enlarged") << QSize(30, 20) << "png" << QSize(60, 40);
        QTest::newRow("exact") << QSize(60, 60) << "bmp" << QSize(60, 60);
        QTest::newRow("a sliver keeps a pixel") << QSize(2000, 10) << "png" << QSize(60, 1);
        QTest::newRow("a line of 100000") << QSize(100000, 1) << "png" << QSize(60, 1);
        QTest::newRow("a column of 100000") << QSize(1, 100000) << "png" << QSize(1, 60);
        // Large photos are decoded straight at about the thumbnail's size.
        QTest::newRow("photo") << QSize(4000, 3000) << "jpg" << QSize(60, 45);
        QTest::newRow("portrait photo") << QSize(1080, 1920) << "jpg" << QSize(33, 60);
    }
    void thumbnailSizes()
    {
        QFETCH(QSize, imageSize);
        QFETCH(QString, format);
        QFETCH(QSize, thumbnailSize);
        const QString image =
            mediaFile(QStringLiteral("%1x%2.%3").arg(imageSize.width()).arg(imageSize.height()).arg(format));
        QImage picture(imageSize, QImage::Format_RGB32);
        // A single colour, so the thumbnail's middle must stay near red 200 and low green, with
        // room for JPEG's loss.
        picture.fill(QColor(200, 40, 40));
        QVERIFY(picture.save(image));

        const Outcome outcome = runCreator(image);
        const QString thumbnail = m_store->thumbnailPath(image);
        QCOMPARE(outcome.reported, QStringList{thumbnail});
        QCOMPARE(outcome.failures, 0);
        const QImage made(thumbnail);
        QCOMPARE(made.size(), thumbnailSize);
        // The thumbnail is RGB32 whatever the picture's format was.
        QCOMPARE(made.format(), QImage::Format_RGB32);
        const QColor middle = made.pixelColor(made.width() / 2, made.height() / 2);
        QVERIFY2(qAbs(middle.red() - 200) < 8 && middle.green() < 50, qPrintable(middle.name()));
    }

    // Pictures made of palette entries, as scanned worksheets often are: 1-bit ones of one colour and of two,
    // an 8-bit one. The thumbnail shows their colours and nothing else, where the reader's own scaled decode
    // gave a black-and-white dither of a 1-bit picture.
    void palettePicturesKeepTheirColours_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QList<QRgb>>("colours");
        QTest::addColumn<int>("bitDepth");
        const QRgb blue = qRgb(0x33, 0x66, 0xcc);
        const QRgb orange = qRgb(0xcc, 0x66, 0x33);
        QTest::newRow("1-bit, one colour") << QImage::Format_Mono << QList<QRgb>{blue, blue} << 1;
        QTest::newRow("1-bit, two colours") << QImage::Format_Mono << QList<QRgb>{blue, orange} << 1;
        QTest::newRow("8-bit") << QImage::Format_Indexed8 << QList<QRgb>{blue, orange} << 8;
    }
    void palettePicturesKeepTheirColours()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QList<QRgb>, colours);
        QFETCH(int, bitDepth);
        // A page with the first colour on its left half and the second on its right.
        QImage picture(800, 600, format);
        picture.setColorTable(colours);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, x < picture.width() / 2 ? 0 : 1);
        }
        const QString image = mediaFile(QStringLiteral("page-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(picture.save(image));
        QFile stored(image);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // In a PNG the IHDR data follows 16 bytes of signature, length and type, with width and
        // height taking eight more, so bytes 24 and 25 are bit depth and colour type; this proves
        // the saved file really is a palette picture of that depth.
        const QByteArray header = stored.read(26);
        QCOMPARE(int(quint8(header.at(24))), bitDepth);
        // PNG's colour type of a palette picture.
        QCOMPARE(int(quint8(header.at(25))), 3);

        QCOMPARE(runCreator(image).failures, 0);
        const QImage made(m_store->thumbnailPath(image));
        // 800 x 600 fits to 60 x 45, and the halves' split at column 400 of 800 falls exactly on
        // column 30 of 60, so every pixel must be one of the two palette colours exactly.
        QCOMPARE(made.size(), QSize(60, 45));
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                const QRgb expected = colours.at(x < made.width() / 2 ? 0 : 1);
                QVERIFY2(made.pixel(x, y) == expected, qPrintable(QStringLiteral("%1,%2: %3 instead of %4")
                                                                      .arg(x)
                                                                      .arg(y)
                                                                      .arg(made.pixel(x, y), 8, 16)
                                                                      .arg(expected, 8, 16)));
            }
        }
    }

    void transparencyBecomesOpaque()
    {
        const QString image = mediaFile(QStringLiteral("clear.png"));
        // A fully transparent picture; its thumbnail is 60 x 40 and carries no alpha channel.
        QImage picture(120, 80, QImage::Format_ARGB32);
        picture.fill(QColor(0, 0, 255, 0));
        QVERIFY(picture.save(image));
        QCOMPARE(runCreator(image).failures, 0);
        const QImage made(m_store->thumbnailPath(image));
        QCOMPARE(made.size(), QSize(60, 40));
        QVERIFY(!made.hasAlphaChannel());
    }

    // The cached 7 x 7 thumbnail is no size the creator would make, and its digest taken before
    // the run must match after it, so it was neither made again nor rewritten.
    void existingThumbnailIsReportedUnopened()
    {
        // The image is not even readable: only the cached file can have answered.
        const QString image = mediaFile(QStringLiteral("changed.jpg"));
        QFile broken(image);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture any more");
        broken.close();
        const QString thumbnail = m_store->thumbnailPath(image);
        QImage cached(7, 7, QImage::Format_RGB32);
        cached.fill(Qt::green);
        QVERIFY(cached.save(thumbnail));
        const QByteArray before = digest(thumbnail);

        const Outcome outcome = runCreator(image);
        QCOMPARE(outcome.reported, QStringList{thumbnail});
        QCOMPARE(digest(thumbnail), before);
    }

    // Another program rewrites a picture: in place (as "cat new.jpg > p.jpg" does) within the same second
    // as the thumbnail, with the same size or another, or by renaming a file over it, even one last changed
    // before the thumbnail was made, or keeping the old file's time ("touch -r", "cp -p"), so that only its
    // size tells it from the old. The thumbnail is made again from the new picture, also by a maker of a later
    // run; one of a picture left as it is is not written again.
    void aRewrittenPictureIsMadeAgain_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QSize>("newSize");
        QTest::addColumn<int>("newAgeSeconds");
        QTest::addColumn<bool>("keepsTime");
        QTest::newRow("in place, same size") << true << QSize(400, 300) << 0 << false;
        QTest::newRow("in place, other size") << true << QSize(800, 600) << 0 << false;
        QTest::newRow("renamed over") << false << QSize(400, 300) << 0 << false;
        QTest::newRow("renamed over by an older file") << false << QSize(400, 300) << 3600 << false;
        QTest::newRow("in place, the old time kept") << true << QSize(800, 600) << 0 << true;
        QTest::newRow("renamed over by a copy with the old time") << false << QSize(800, 600) << 0 << true;
    }
    void aRewrittenPictureIsMadeAgain()
    {
        QFETCH(bool, inPlace);
        QFETCH(QSize, newSize);
        QFETCH(int, newAgeSeconds);
        QFETCH(bool, keepsTime);
        const QString image = mediaFile(QStringLiteral("rewritten.jpg"));
        const QString thumbnail = m_store->thumbnailPath(image);
        // Clears the thumbnail left by an earlier data row, which uses the same picture name.
        QFile::remove(thumbnail);
        QImage red(400, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(image));
        QCOMPARE(runCreator(image).failures, 0);
        QVERIFY(PictureColour::isRed(PictureColour::centreOf(thumbnail)));
        const QByteArray made = digest(thumbnail);
        // A second run on the unchanged picture must leave the thumbnail's bytes as they were.
        runCreator(image);
        QCOMPARE(digest(thumbnail), made);
        // The old picture's times, kept for the rows that give the new file the same times.
        struct stat old
        {};
        QCOMPARE(::stat(QFile::encodeName(image).constData(), &old), 0);

        QImage blue(newSize, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "jpg"));
        // In place writes over the picture itself; otherwise the new picture goes to new.jpg and
        // is renamed over the old one afterwards.
        const QString writtenAt = inPlace ? image : mediaFile(QStringLiteral("new.jpg"));
        QFile file(writtenAt);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        QVERIFY(file.flush());
        // In the older-file row the new file's modification time is set an hour back, before the
        // thumbnail was made.
        if (newAgeSeconds > 0) {
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-newAgeSeconds),
                                     QFileDevice::FileModificationTime));
        }
        file.close();
        if (keepsTime) {
            // Sets both access and modification time to the old picture's, as touch -r and cp -p
            // do.
            const timespec times[2] = {old.st_atim, old.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(writtenAt).constData(), times, 0), 0);
        }
        if (!inPlace)
            QCOMPARE(::rename(QFile::encodeName(writtenAt).constData(), QFile::encodeName(image).constData()), 0);

        QCOMPARE(runCreator(image).failures, 0);
        const QColor centre = PictureColour::centreOf(thumbnail);
        QVERIFY2(PictureColour::isBlue(centre), qPrintable(centre.name()));
        // The thumbnail's size must be ThumbnailImage::fittedSize of the new picture's size.
        QCOMPARE(QImage(thumbnail).size(), ThumbnailImage::fittedSize(newSize));
    }

    void unreadableImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // An empty path writes no file, and the check for a thumbnail file is skipped for it.
        QTest::newRow("empty path") << QString() << QByteArray();
        QTest::newRow("not an image") << "notes.jpg" << QByteArray("Lesson notes, not a picture");
        QTest::newRow("empty file") << "empty.png" << QByteArray();
        // "-" means the file is never written, so the path names nothing on disk.
        QTest::newRow("missing file") << "gone.png" << QByteArray("-");
        // Its decoder would fill what is missing with grey, at the eighth of the size claimed (256 MiB).
        const QByteArray photo = TestMedia::noiseJpeg(QSize(800, 600), false);
        QTest::newRow("photo cut in half") << "cut.jpg" << photo.left(photo.size() / 2);
        QTest::newRow("claiming 65000 x 65000, 16.9 kB")
            << "giant.jpg" << TestMedia::claimingSize(photo, QSize(65000, 65000)).left(16900);
        // Whole as far as it goes, its end marker included: data for a quarter of the size its header claims.
        QTest::newRow("claiming twice its size") << "claiming.jpg" << TestMedia::claimingSize(photo, QSize(1600, 1200));
    }
    void unreadableImages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QString image;
        // The QFile closes when it leaves this scope, before the creator reads the file.
        if (!name.isEmpty()) {
            image = mediaFile(name);
            if (content != "-") {
                QFile file(image);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
        }
        const Outcome outcome = runCreator(image);
        // Each unreadable input must give one failure signal, no created report and no thumbnail
        // file.
        QCOMPARE(outcome.failures, 1);
        QVERIFY(outcome.reported.isEmpty());
        if (!image.isEmpty())
            QVERIFY(!QFileInfo::exists(m_store->thumbnailPath(image)));
    }

    // A JPEG whose data is whole but for its end marker is a picture as other viewers show it.
    void aJpegWithoutItsEndMarkerGetsItsThumbnail_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::newRow("one scan") << false;
        QTest::newRow("progressive") << true;
    }
    void aJpegWithoutItsEndMarkerGetsItsThumbnail()
    {
        QFETCH(bool, progressive);
        const QString image = mediaFile(QStringLiteral("unended.jpg"));
        // chopped(2) drops the JPEG's two-byte end marker and nothing else.
        TestMedia::writeFile(image, TestMedia::noiseJpeg(QSize(800, 600), progressive).chopped(2));
        const Outcome outcome = runCreator(image);
        QCOMPARE(outcome.failures, 0);
        QCOMPARE(outcome.reported, QStringList{m_store->thumbnailPath(image)});
        QCOMPARE(QImage(m_store->thumbnailPath(image)).size(), QSize(60, 45));
    }

    void missingCacheFolderWritesNothing()
    {
        // The maker makes no folder: the panel makes a folder's cache folder when it shows the folder.
        QVERIFY(QDir(m_media.path()).mkdir(QStringLiteral("unseen")));
        // The subfolder unseen has no cache folder: the path is still reported, but no folder for
        // it appears.
        const QString image = mediaFile(QStringLiteral("unseen/photo.png"));
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(image));
        const Outcome outcome = runCreator(image);
        QCOMPARE(outcome.reported, QStringList{m_store->thumbnailPath(image)});
        QVERIFY(!QFileInfo::exists(QFileInfo(m_store->thumbnailPath(image)).absolutePath()));
    }

    void fullDiskLeavesNoTornThumbnail()
    {
        // Mounting needs root; a new mount namespace with private mounts keeps the small file
        // system out of the rest of the machine.
        if (geteuid() != 0)
            QSKIP("needs root to mount a small file system");
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("cannot make a mount namespace here");
        QVERIFY(QDir(m_media.path()).mkdir(QStringLiteral("full")));
        m_store->makeCacheFolder(mediaFile(QStringLiteral("full")));
        const QString cacheFolder = m_store->mirrorPath(mediaFile(QStringLiteral("full")));
        const QByteArray mountPoint = QFile::encodeName(cacheFolder);
        // Room for a few kilobytes only: a thumbnail of noise needs some ten.
        QCOMPARE(mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k"), 0);
        // The filler takes 12 KiB of the 16 KiB, leaving about four for the thumbnail.
        QFile filler(cacheFolder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(12 * 1024, 'x'));
        filler.close();

        const QString image = mediaFile(QStringLiteral("full/noise.png"));
        QVERIFY(noise(QSize(120, 120)).save(image));
        // Started from this thread, so that it writes inside the small file system.
        MediaThumbnailCreator creator(m_store);
        creator.setImagePath(image);
        QSignalSpy created(&creator, &MediaThumbnailCreator::thumbnailCreated);
        // start and wait are the thread's own, with a limit of ten seconds.
        creator.start();
        QVERIFY(creator.wait(10000));
        // Listed before the unmount, since after it the path shows the folder beneath the mount.
        const QStringList left = QDir(cacheFolder).entryList(QDir::Files);
        umount2(mountPoint.constData(), MNT_DETACH);

        // The creator still reports once, and only the filler is left, so no partial thumbnail or
        // other file of the creator's remains.
        QCOMPARE(created.size(), 1);
        QCOMPARE(left.join(' '), QStringLiteral("filler"));
    }
};

QUILLO_TEST_MAIN(TestMediaThumbnailCreator)
#include "tst_MediaThumbnailCreator.moc"
