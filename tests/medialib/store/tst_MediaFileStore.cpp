/*
 * Tests the media file store: how media paths map to mirror, information and thumbnail paths under
 * a cache root, which folders may hold mount points, the XML information file (byte-exact against
 * a golden file, round trip, line ends, tolerant reading of damaged input), writeInfo and readInfo
 * together with the index database, cache folder creation and image thumbnails. The helpers work
 * as a set: fill sets the stored fields, golden loads the expected bytes, read parses bytes into a
 * record, and stored flattens a record into strings so that two records compare field by field.
 * init runs before each test and fetches the shared store and its root, so every test works in the
 * same cache root.
 */
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaInfoFile.h"
#include "MediaLibraryDatabase.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QImage>

namespace {

// A record with every stored field set, matching data/full-record.mnfo.
void fill(MediaImpl &r)
{
    // The title holds &, quotes and <, so the golden comparison also checks how the writer escapes
    // XML-special characters.
    r.setTitle(QStringLiteral("Math & \"Physics\" <1>"));
    r.setAuthor(QStringLiteral("Ann Ö"));
    // Two keywords differ only in case; the round trip expects three entries, so both are kept
    // after splitting.
    r.setKeywords(QStringLiteral("sea, Sea, red car"));
    r.setDuration(61999);
    r.setType(MediaImpl::TYPE_VIDEO);
    r.setPicasaUrl(QUrl(QStringLiteral("https://p.example/1")));
    r.setYoutubeUrl(QUrl(QStringLiteral("https://y.example/watch?v=a&b=c")));
    r.setSchooltubeUrl(QUrl(QStringLiteral("https://s.example/")));
    r.setTwitpicUrl(QUrl(QStringLiteral("https://t.example/x")));
    r.setPicasaID(QStringLiteral("P1"));
    r.setYoutubeID(QStringLiteral("Y1"));
    r.setSchooltubeID(QStringLiteral("S1"));
    r.setDropboxID(QStringLiteral("D1"));
    r.setTwitpicID(QStringLiteral("T1"));
    // The services get distinct values so that a status stored under the wrong service shows up;
    // Facebook, like the description, stays unset and must come back at its default.
    r.setUploadStatus(MediaImpl::SERVICE_YOUTUBE, 3);
    r.setUploadStatus(MediaImpl::SERVICE_PICASA, 1);
    r.setUploadStatus(MediaImpl::SERVICE_TWITPIC, 0);
    r.setUploadStatus(MediaImpl::SERVICE_DROPBOX, 7);
}

QByteArray golden()
{
    // Returns an empty array if the file cannot be opened, so a missing golden file fails the
    // comparisons instead of stopping the run.
    QFile file(TestEnvironment::inputPath("MEDIA_FILE_STORE_DATA") + QStringLiteral("/full-record.mnfo"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored fields of a record, side by side, for comparison.
QStringList stored(MediaImpl &r)
{
    // Keywords are joined with '|' so that their order and case are part of the comparison.
    QStringList fields{r.title(),
                       r.author(),
                       r.keywords().join(QLatin1Char('|')),
                       QString::number(r.duration()),
                       QString::number(r.mediaType()),
                       r.description()};
    for (const QUrl &url :
         {r.picasaUrl(), r.youtubeUrl(), r.facebookUrl(), r.schooltubeUrl(), r.dropboxUrl(), r.twitpicUrl()})
        fields << url.toString();
    fields << r.picasaID() << r.youtubeID() << r.facebookID() << r.schooltubeID() << r.dropboxID() << r.twitpicID();
    // Queries the upload status for five raw bit values rather than named services, covering one
    // more than fill sets.
    for (uint bit : {1u, 2u, 4u, 8u, 16u})
        fields << QString::number(r.uploadStatus(bit));
    return fields;
}

void read(const QByteArray &xml, MediaImpl &record)
{
    // The bytes are wrapped in an opened read-only QBuffer so MediaInfoFile::read can take them as
    // a device; the result of open is not checked.
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    MediaInfoFile::read(buffer, record);
}

} // namespace

class TestMediaFileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cachePaths_data();
    void cachePaths();
    void foldersDisksAreMountedIn_data();
    void foldersDisksAreMountedIn();
    void infoFileMatchesGoldenFile();
    void infoFileRoundTrip();
    void lineEndsSurviveTheInfoFile_data();
    void lineEndsSurviveTheInfoFile();
    void unknownTypeIsComputedAndFixed();
    void tolerantReading_data();
    void tolerantReading();
    void missingInfoFileChangesNothing();
    void writeInfoNeedsMirrorFolder();
    void writeInfoReplacesFileAndIndexRows();
    void makeCacheFolderMarksRootHiddenOnce();
    void imageThumbnail();

private:
    MediaFileStore *m_store = nullptr;
    QString m_root;
};

void TestMediaFileStore::init()
{
    m_store = MediaFileStore::getInstance();
    m_root = MediaFileStore::cacheRootPath();
}

void TestMediaFileStore::cachePaths_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("mirror");

    // The mirror is the cache root followed by the whole media path, e.g. "/home/u/Trip/" maps to
    // m_root + "/home/u/Trip", with the information file at that path plus ".mnfo".
    QTest::newRow("file") << "/home/u/Media Library/a.jpg"
                          << "/home/u/Media Library/a.jpg";
    QTest::newRow("colon kept") << "/home/u/a:b.jpg"
                                << "/home/u/a:b.jpg";
    QTest::newRow("folder with trailing slash") << "/home/u/Trip/"
                                                << "/home/u/Trip";
    QTest::newRow("non-Latin") << QStringLiteral("/home/u/Фото.png") << QStringLiteral("/home/u/Фото.png");
}

void TestMediaFileStore::cachePaths()
{
    QFETCH(QString, media);
    QFETCH(QString, mirror);
    // The root must end in "/Lumo" and already exist as a folder.
    QVERIFY(m_root.endsWith(QLatin1String("/Lumo")));
    QVERIFY(QFileInfo(m_root).isDir());
    QCOMPARE(m_store->mirrorPath(media), m_root + mirror);
    QCOMPARE(m_store->infoFilePath(media), m_root + mirror + QStringLiteral(".mnfo"));
    QCOMPARE(m_store->thumbnailPath(media), m_root + mirror + QStringLiteral(".png"));
}

// The sub-folders of these may be disks unplugged for now: gone from their folder, they keep what the store
// has for them.
void TestMediaFileStore::foldersDisksAreMountedIn_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("holds");

    QTest::newRow("the user's sticks") << "/media/ann" << true;
    QTest::newRow("sticks of older systems") << "/media/" << true;
    QTest::newRow("sticks elsewhere") << "/run/media/ann" << true;
    QTest::newRow("network shares and phones") << "/run/user/1000/gvfs" << true;
    QTest::newRow("disks mounted by hand") << "/mnt" << true;
    QTest::newRow("a stick itself") << "/media/ann/CLASS 5B" << false;
    QTest::newRow("a disk mounted by hand") << "/mnt/archive" << false;
    QTest::newRow("the user's own folder") << "/home/ann/Documents/Quillo" << false;
    // "/mediafiles" begins with "/media" yet is rejected, so folders are matched whole, not by
    // string prefix.
    QTest::newRow("a name that only begins alike") << "/mediafiles/ann" << false;
}

void TestMediaFileStore::foldersDisksAreMountedIn()
{
    QFETCH(QString, folder);
    QFETCH(bool, holds);
    QCOMPARE(MediaFileStore::mayHoldMountPoints(folder), holds);
}

void TestMediaFileStore::infoFileMatchesGoldenFile()
{
    MediaImpl record(QStringLiteral("/m/a.avi"));
    fill(record);
    // The comparison is byte for byte, so any change in element order, escaping or whitespace
    // fails it.
    QCOMPARE(MediaInfoFile::toXml(record), golden());
}

void TestMediaFileStore::infoFileRoundTrip()
{
    MediaImpl written(QStringLiteral("/m/a.avi"));
    fill(written);
    MediaImpl readBack(QStringLiteral("/m/a.avi"));
    // Reads the golden file rather than this run's toXml output, so reading is checked on its own.
    read(golden(), readBack);
    QCOMPARE(stored(readBack), stored(written));
    QCOMPARE(readBack.keywords(), (QStringList{"sea", "Sea", "red car"}));
}

void TestMediaFileStore::lineEndsSurviveTheInfoFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("line feeds") << "one\ntwo\n";
    QTest::newRow("carriage return and line feed") << "one\r\ntwo";
    QTest::newRow("carriage returns alone") << "\rone\rtwo\r";
    // The literal text "&#13;" must come back as those five characters, not as a carriage return.
    QTest::newRow("entity-like text next to one") << "&#13;\r&amp;";
}

void TestMediaFileStore::lineEndsSurviveTheInfoFile()
{
    QFETCH(QString, text);
    MediaImpl written(QStringLiteral("/m/a.avi"));
    written.setTitle(text);
    written.setDescription(text);
    MediaImpl readBack(QStringLiteral("/m/a.avi"));
    read(MediaInfoFile::toXml(written), readBack);
    QCOMPARE(readBack.title(), text);
    QCOMPARE(readBack.description(), text);
    // Texts without a carriage return are written as before.
    QCOMPARE(MediaInfoFile::toXml(written).count("<FileDescription>"), 1);
}

void TestMediaFileStore::unknownTypeIsComputedAndFixed()
{
    MediaImpl record(QStringLiteral("/m/clip.avi"));
    // Writing asks for the type, which is worked out from ".avi"; the later switch to ".jpg"
    // leaves it as video, so the type is kept once worked out.
    QVERIFY(MediaInfoFile::toXml(record).contains("<FileType>2</FileType>"));
    record.setPath(QStringLiteral("/m/clip.jpg"));
    QCOMPARE(record.mediaType(), int(MediaImpl::TYPE_VIDEO));
    // By the name alone: an entry the library shows named as neither picture nor video is a folder.
    QCOMPARE(MediaImpl(QStringLiteral("/m/Trip.2020")).mediaType(), int(MediaImpl::TYPE_FOLDER));
}

void TestMediaFileStore::tolerantReading_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("youtube");
    QTest::addColumn<qint64>("duration");

    // The head never closes its root element; each row adds its own ending.
    const QByteArray head = "<?xml version=\"1.0\"?><FileInformation>";
    // Reading stops at the cut, so the YouTube status keeps its default of 2 while the title and
    // type read before the cut stay.
    QTest::newRow("cut in the middle keeps what came before")
        << head + "<FileTitle>T</FileTitle><FileType>2</FileType><youtubeQueued>3</youtu"
        << "T" << 2 << 2 << qint64(0);
    // The duration element never closes, so its "12" is not applied and the duration stays 0.
    QTest::newRow("element cut inside its text is not applied") << head + "<FileTitle>T</FileTitle><FileDuration>12"
                                                                << "T" << -1 << 2 << qint64(0);
    // The mismatched </b> stops reading, so the later FileType 1 is never applied and the type
    // stays unknown.
    QTest::newRow("malformed stops at the fault") << head + "<FileTitle>T</FileTitle><a></b><FileType>1</FileType>"
                                                  << "T" << -1 << 2 << qint64(0);
    // The FileTitle nested inside the unknown Other element is skipped, and of the two top-level
    // titles the last, "B", wins.
    QTest::newRow("repeat: the last wins, any order, unknown names skipped")
        << head
               + "<FileType>1</FileType><Other>x<FileTitle>inner</FileTitle></Other><FileTitle>B</FileTitle></"
                 "FileInformation>"
        << "B" << 1 << 2 << qint64(0);
    // Text that is not a number reads as 0; for the duration, even "1e3" gives 0.
    QTest::newRow("texts that are no numbers")
        << head
               + "<FileType>x</FileType><youtubeQueued>?</youtubeQueued><FileDuration>1e3</FileDuration></"
                 "FileInformation>"
        << "" << 0 << 0 << qint64(0);
    // A stored type of 3 is not taken, so the type is left to be worked out from the name, while
    // the duration 42 is still applied.
    QTest::newRow("type 3 leaves the type unknown")
        << head + "<FileType>3</FileType><FileDuration>42</FileDuration></FileInformation>"
        << "" << -1 << 2 << qint64(42);
    QTest::newRow("other root, empty elements")
        << QByteArray("<Root><FileTitle/><FileType>0</FileType></Root>") << "" << 0 << 2 << qint64(0);
    // 11 bytes, including a NUL and a 0xff, that are not XML; no field changes.
    QTest::newRow("no XML at all") << QByteArray("\x00\xff garbage", 11) << "" << -1 << 2 << qint64(0);
    QTest::newRow("empty file") << QByteArray() << "" << -1 << 2 << qint64(0);
}

void TestMediaFileStore::tolerantReading()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, title);
    QFETCH(int, type);
    QFETCH(int, youtube);
    QFETCH(qint64, duration);
    // A record whose type stays unknown until asked (then told by its name).
    MediaImpl record(QStringLiteral("/nowhere/x.bin"));
    read(xml, record);
    QCOMPARE(record.title(), title);
    QCOMPARE(record.uploadStatus(MediaImpl::SERVICE_YOUTUBE), youtube);
    QCOMPARE(record.duration(), duration);
    if (type == -1)
        QCOMPARE(record.mediaType(), int(MediaImpl::TYPE_FOLDER));
    else
        QCOMPARE(record.mediaType(), type);
}

void TestMediaFileStore::missingInfoFileChangesNothing()
{
    MediaImpl record(QStringLiteral("/nowhere/x.jpg"));
    record.setTitle(QStringLiteral("kept"));
    // No information file exists for this path, so readInfo leaves the title that was set before.
    m_store->readInfo(&record);
    QCOMPARE(record.title(), QStringLiteral("kept"));
}

void TestMediaFileStore::writeInfoNeedsMirrorFolder()
{
    QTemporaryDir media;
    // No makeCacheFolder call is made for this folder, so the store has no mirror folder for it.
    const QString path = media.filePath(QStringLiteral("Never Entered/a.jpg"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path).open(QIODevice::WriteOnly);
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QVERIFY(index->addFileByPath(path, {QStringLiteral("old")}));

    MediaImpl record(path);
    record.setKeywords(QStringLiteral("new"));
    // Without the mirror folder, writeInfo writes no file and leaves the index rows alone: "old"
    // still finds the path and "new" finds nothing.
    m_store->writeInfo(&record);
    QVERIFY(!m_store->hasInfoFile(path));
    QCOMPARE(index->searchKeywords({QStringLiteral("old")}).result().paths, QStringList{path});
    QVERIFY(index->searchKeywords({QStringLiteral("new")}).result().paths.isEmpty());
    MediaLibraryDatabase::release();
}

void TestMediaFileStore::writeInfoReplacesFileAndIndexRows()
{
    QTemporaryDir media;
    const QString path = media.filePath(QStringLiteral("Clip One.AVI"));
    QFile(path).open(QIODevice::WriteOnly);
    // The mirror folder must exist before writeInfo can write the information file.
    m_store->makeCacheFolder(media.path());
    {
        QFile old(m_store->infoFilePath(path));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A longer, broken file is left in place; the result must still equal the golden bytes
        // exactly, so none of the old bytes may remain past the new end.
        old.write(QByteArray(10000, ' ') + "<broken");
    }
    MediaImpl record(path);
    fill(record);
    m_store->writeInfo(&record);
    QFile written(m_store->infoFilePath(path));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), golden());
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_store->mirrorPath(media.path())).entryList(QDir::Files), QStringList{"Clip One.AVI.mnfo"});

    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    // "red car" matches as one keyword, and "clip one" finds the path from the file name "Clip
    // One.AVI", which is not among the keywords.
    QCOMPARE(index->searchKeywords({QStringLiteral("red car")}).result().paths, QStringList{path});
    QCOMPARE(index->searchKeywords({QStringLiteral("clip one")}).result().paths, QStringList{path});
    MediaLibraryDatabase::release();

    MediaImpl readBack(path);
    m_store->readInfo(&readBack);
    QCOMPARE(stored(readBack), stored(record));
}

void TestMediaFileStore::makeCacheFolderMarksRootHiddenOnce()
{
    // The list sits in the parent folder of the cache root and is removed first, so the store must
    // create it.
    const QString list = QFileInfo(m_root).absolutePath() + QStringLiteral("/.hidden");
    QFile::remove(list);
    QTemporaryDir media;
    const QString folder = media.filePath(QStringLiteral("Folder"));
    m_store->makeCacheFolder(folder);
    QVERIFY(QFileInfo(m_store->mirrorPath(folder)).isDir());
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The list holds exactly the root's name followed by a newline.
    QCOMPARE(file.readAll(), QByteArray("Lumo\n"));
    file.close();

    QFile::remove(list);
    // The mirror folder already exists, so this second call does not write the list again, even
    // though it was removed.
    m_store->makeCacheFolder(folder);
    QVERIFY(!QFileInfo::exists(list));
}

void TestMediaFileStore::imageThumbnail()
{
    QTemporaryDir media;
    const QString path = media.filePath(QStringLiteral("wide.png"));
    // A 400 by 100 image gives a 100 by 100 thumbnail, so the thumbnail is square whatever the
    // source's aspect.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    m_store->makeCacheFolder(media.path());
    MediaImpl record(path);
    m_store->makeImageThumbnail(&record);
    QCOMPARE(QImage(m_store->thumbnailPath(path)).size(), QSize(100, 100));

    // This video file was never created and is not a picture, so no thumbnail is made for it.
    MediaImpl video(media.filePath(QStringLiteral("clip.avi")));
    m_store->makeImageThumbnail(&video);
    QVERIFY(!m_store->hasThumbnail(video.path()));
}

QUILLO_TEST_MAIN(TestMediaFileStore)
#include "tst_MediaFileStore.moc"
