#include "CollectingLogger.h"
#include "IndexRows.h"
#include "IndexSync.h"
#include "LogSystem.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibraryDatabase.h"
#include "PathCaseResolver.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Runs statements on the index's file through a connection of the test's own, as another program would: the
// index's own belongs to its writer's thread. Opened for each use, as some tests replace the file.
void onIndexFile(const std::function<void(QSqlDatabase)> &work)
{
    const QString name = QStringLiteral("test-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QVERIFY(db.open());
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Every row of the index as "dirPath|fileName|suffix|keyword|role", in a stable order, once the index's writer
// has done what it was handed.
QStringList allRows()
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    index->waitForWrites();
    MediaLibraryDatabase::release();
    QStringList rows;
    onIndexFile([&rows](QSqlDatabase db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("select dirPath, fileName, suffix, keyword, role, typeof(role) from files"
                                  " order by dirPath, fileName, suffix, role, keyword"));
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < 5; ++i)
                row << query.value(i).toString();
            if (query.value(5).toString() != QLatin1String("integer"))
                row << query.value(5).toString();
            rows << row.join(QLatin1Char('|'));
        }
    });
    return rows;
}

// What a search found, once the index answered it.
QStringList pathsOf(QFuture<MediaLibraryDatabase::Hits> answer)
{
    return answer.result().paths;
}

// The files whose rows a sync of the folder dropped as gone, once it has run.
QStringList synced(MediaLibraryDatabase *index, const QString &folder)
{
    return index->syncFolderInBackground(QDir(folder)).result();
}

QString row(const QString &dir, const QString &name, const QString &suffix, const QString &keyword, int role)
{
    return QStringList{dir.toLower(), name, suffix, keyword, QString::number(role)}.join(QLatin1Char('|'));
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Syncs the folder in the background, running window() on this thread between the sync's reading of the folder
// and its first change.
QStringList syncWithWritesBetween(MediaLibraryDatabase *index, const QString &folder,
                                  const std::function<void()> &window)
{
    QSemaphore read;
    QSemaphore written;
    index->setSyncReadHook([&] {
        read.release();
        written.acquire();
    });
    QFuture<QStringList> sync = index->syncFolderInBackground(QDir(folder));
    {
        // The sync never stays blocked, whatever happens here.
        const auto unblock = qScopeGuard([&] { written.release(); });
        if (!read.tryAcquire(1, 10000)) {
            QTest::qFail("the sync did not read the folder", __FILE__, __LINE__);
            return {};
        }
        window();
    }
    sync.waitForFinished();
    index->setSyncReadHook({});
    return sync.result();
}

// Another program reading the index: a read transaction of a connection of its own, whose lock stays until it
// ends, as a backup or a sqlite3 shell holds it.
class IndexReader
{
public:
    IndexReader()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        QSqlQuery query(db);
        m_reading = db.open() && query.exec(QStringLiteral("begin"))
                    && query.exec(QStringLiteral("select count(*) from files")) && query.next();
    }
    ~IndexReader()
    {
        letGo();
        QSqlDatabase::removeDatabase(kName);
    }
    bool reading() const { return m_reading; }
    void letGo()
    {
        QSqlDatabase db = QSqlDatabase::database(kName, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
    }

private:
    const QString kName = QStringLiteral("reader");
    bool m_reading = false;
};

// Files indexed with a keyword each (their rows stored), then removed from the disk.
QStringList indexedThenRemoved(MediaLibraryDatabase *index, const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/Shot %1.jpg").arg(i);
        touch(path);
        index->addFileByPath(path, {QStringLiteral("lake")});
        paths.append(path);
    }
    index->waitForWrites();
    for (const QString &path : std::as_const(paths))
        QFile::remove(path);
    return paths;
}

} // namespace

class TestMediaLibraryDatabase : public QObject
{
    Q_OBJECT

private:
    MediaLibraryDatabase *m_index = nullptr;
    std::unique_ptr<QTemporaryDir> m_tmp;
    // A media folder whose own name and parents hold capitals, as real ones do.
    QString m_media;

    // Holds the first sync's thread once it has read its folder and rows: read is released then, and the sync
    // goes on once go is (or after 10 s). Later syncs pass.
    void holdFirstSyncRead(QSemaphore &read, QSemaphore &go)
    {
        auto reads = std::make_shared<std::atomic<int>>(0);
        m_index->setSyncReadHook([reads, &read, &go] {
            if ((*reads)++ == 0) {
                read.release();
                go.tryAcquire(1, 10000);
            }
        });
    }

private Q_SLOTS:
    // The first start can only be seen before anything else uses the index.
    void initTestCase();
    void init();
    void cleanup();
    void damagedIndexIsSetAsideAndReplaced();
    void damagedIndexIsRebuiltWithTheKeywords();
    void addFileStoresLowerCasedRows();
    void addAndUpdateOfMissingFile();
    void keywordsSavedThenRenamedFollowTheFile();
    void awkwardNamesAreStoredAndFound_data();
    void awkwardNamesAreStoredAndFound();
    void syncFolderMatchesRowsToFiles();
    void syncFolderKeepsKeywordsOfNamesWithCapitals();
    void syncFolderSkipsHiddenFilesAndSubfolders();
    void syncFolderKeepsRowsOfFolderDifferingInCase();
    void syncFolderOfMissingFolder();
    void backgroundSyncMatchesALargeFolderInSteps();
    void writesWhileABackgroundSyncRunsStand();
    void aFolderRenamedWhileItsSyncRunsGetsNoRowsUnderItsOldName();
    void aSyncUnderWayIsWaitedForAtQuit();
    void folderOperationsTakeExactlyTheSubtree_data();
    void folderOperationsTakeExactlyTheSubtree();
    void renameFileMovesOnlyItsOwnRows();
    void renameFileDropsStaleRowsAtNewName();
    void removeFileKeepsRowsSharedWithAnotherSpelling();
    void changesOfAnotherProgramFollowTheDiskInOneBatch();
    void renameFileLeavesSharedRowsToTheTwin_data();
    void renameFileLeavesSharedRowsToTheTwin();
    void folderOperationsKeepRowsSharedWithAnotherSpelling();
    void writesAfterARenameWaitingForItsLookComeAfterIt();
    void aSyncReadingBeforeARenameLandsLeavesItsRowsAlone();
    void aSearchSeesEveryFolderEnteredBeforeIt();
    void parseKeywords_data();
    void parseKeywords();
    void searchMatchesAllWordsInOneRow_data();
    void searchMatchesAllWordsInOneRow();
    void searchPurgesRowsOfVanishedFiles();
    void searchReturnsEveryRealSpelling();
    void searchSeesFilesChangedSinceTheLastSearch();
    void searchOfAnIndexKeptInUtf16();
    void busyIndexFailsQuickly();
    void writesRefusedByABusyIndexAreAppliedLater_data();
    void writesRefusedByABusyIndexAreAppliedLater();
    void otherThreadIsRefused();
    void backgroundWritesWaitForAnotherProgramsReader_data();
    void backgroundWritesWaitForAnotherProgramsReader();
    void aBatchEndedByTheExitIsTakenUpByTheNext();
    void aSyncLeavesOnlyTheFilesOfHeldBackWritesAlone();
    void aFileRenamedWhileALockHoldsItsRowsIsFoundUnderItsNewName();
    void theWindowWaitsForNothingItHandsOver();
    void rowsBelowFoldersThatAreGoneGo_data();
    void rowsBelowFoldersThatAreGoneGo();
    void writesALockKeepsAtTheEndAreNamedInTheLog();
};

void TestMediaLibraryDatabase::initTestCase()
{
    const QString path = MediaLibraryDatabase::databasePath();
    QVERIFY(path.endsWith(QLatin1String("/Quillo/Media Library/MediaSearch_v1.db3")));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QVERIFY(index->isOpened());
    QVERIFY(index->tablesCreated());
    QCOMPARE(index->userCount(), 2);
    QVERIFY(QFileInfo::exists(path));

    QStringList schema;
    onIndexFile([&schema](QSqlDatabase db) {
        QSqlQuery query(db);
        // SQLite keeps the statements as they were run, with only their leading keywords in capitals.
        QVERIFY(query.exec(QStringLiteral("select type, name, sql from sqlite_master order by name")));
        while (query.next())
            schema << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString() + QLatin1String(": ")
                          + query.value(2).toString();
    });
    QCOMPARE(schema,
             (QStringList{
                 QStringLiteral("table files: CREATE TABLE 'files'(dirPath varchar, fileName varchar, "
                                "suffix varchar, keyword varchar, role integer)"),
                 QStringLiteral("index files_dir_index: CREATE INDEX 'files_dir_index' on 'files'(dirPath)"),
                 QStringLiteral("index files_keyword_index: CREATE INDEX 'files_keyword_index' on 'files'(keyword)"),
             }));

    QFile hidden(QFileInfo(path).absolutePath() + QStringLiteral("/.hidden"));
    QVERIFY(hidden.open(QIODevice::ReadOnly));
    QCOMPARE(hidden.readAll(), QByteArray("MediaSearch_v1.db3\nMediaSearch_v1.db3-journal\n"));

    MediaLibraryDatabase::release();
    QCOMPARE(index->userCount(), 1);
}

void TestMediaLibraryDatabase::damagedIndexIsSetAsideAndReplaced()
{
    // Giving back this test's reference and the object's own destroys it, so the next get opens the file
    // again.
    MediaLibraryDatabase::release();
    MediaLibraryDatabase::release();
    const QString path = MediaLibraryDatabase::databasePath();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    m_index = MediaLibraryDatabase::getInstance();
    QVERIFY(m_index->isOpened());
    const QFileInfoList kept = QFileInfo(path).absoluteDir().entryInfoList({QStringLiteral("*.damaged-*")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().size(), 4096);

    touch(m_media + QStringLiteral("/x.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/x.jpg"), {}));
    QCOMPARE(allRows().size(), 1);
}

// The new index takes every file's keywords from its information file; a file gone since keeps no rows.
void TestMediaLibraryDatabase::damagedIndexIsRebuiltWithTheKeywords()
{
    MediaFileStore *store = MediaFileStore::getInstance();
    const QString snapshot = m_media + QStringLiteral("/Trip/Snap 1.JPG");
    const QString gone = m_media + QStringLiteral("/Trip/gone.jpg");
    for (const QString &path : {snapshot, gone}) {
        touch(path);
        store->makeCacheFolder(QFileInfo(path).absolutePath());
        MediaImpl record(path);
        record.setKeywords(QStringLiteral("Volcano, lava"));
        QVERIFY(store->writeInfo(&record));
    }
    QVERIFY(QFile::remove(gone));

    MediaLibraryDatabase::release();
    MediaLibraryDatabase::release();
    // The earlier test's damaged file may carry this second's name.
    const QFileInfo index(MediaLibraryDatabase::databasePath());
    for (const QFileInfo &kept :
         index.absoluteDir().entryInfoList({QStringLiteral("*.damaged-*")}, QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(kept.absoluteFilePath()));
    {
        QFile file(MediaLibraryDatabase::databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    m_index = MediaLibraryDatabase::getInstance();
    QVERIFY(m_index->isOpened());
    QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("volcano"))), QStringList{snapshot});
    QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("lava"))), QStringList{snapshot});
    const QString trip = m_media + QStringLiteral("/trip");
    QCOMPARE(allRows(), (QStringList{row(trip, "snap 1", "jpg", "snap 1.jpg", 0), row(trip, "snap 1", "jpg", "lava", 1),
                                     row(trip, "snap 1", "jpg", "volcano", 1)}));
}

void TestMediaLibraryDatabase::init()
{
    m_index = MediaLibraryDatabase::getInstance();
    QVERIFY(m_index->waitForWrites());
    onIndexFile([](QSqlDatabase db) { QSqlQuery(db).exec(QStringLiteral("delete from files")); });
    m_tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Lib-XXXXXX"));
    m_media = m_tmp->path() + QStringLiteral("/My Media");
    QDir().mkpath(m_media);
}

void TestMediaLibraryDatabase::cleanup()
{
    m_index->waitForWrites();
    m_index->setSyncReadHook({});
    MediaLibraryDatabase::release();
    m_tmp.reset();
}

// The index lives for the program: a sync still running when the window's event loop ends is waited for
// there, before the application object and the program's statics go.
void TestMediaLibraryDatabase::aSyncUnderWayIsWaitedForAtQuit()
{
    touch(m_media + QStringLiteral("/a.jpg"));
    QSemaphore read;
    QSemaphore go;
    m_index->setSyncReadHook([&] {
        read.release();
        go.tryAcquire(1, 10000);
    });
    QFuture<QStringList> sync = m_index->syncFolderInBackground(QDir(m_media));
    QVERIFY(read.tryAcquire(1, 10000));
    // The sync is held well past the moment the loop would end without waiting for it.
    std::unique_ptr<QThread> releaser(QThread::create([&go] {
        QThread::msleep(300);
        go.release();
    }));
    releaser->start();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
    const bool finishedAtQuit = sync.isFinished();
    releaser->wait();
    sync.waitForFinished();
    QVERIFY(finishedAtQuit);
}

void TestMediaLibraryDatabase::addFileStoresLowerCasedRows()
{
    const QString file = m_media + QStringLiteral("/Trip/IMG_01.JPG");
    touch(file);
    QVERIFY(m_index->addFileByPath(file, {QStringLiteral("Beach"), QStringLiteral("Sun")}));
    const QString dir = m_media + QStringLiteral("/Trip");
    QCOMPARE(allRows(), (QStringList{row(dir, "img_01", "jpg", "img_01.jpg", 0), row(dir, "img_01", "jpg", "beach", 1),
                                     row(dir, "img_01", "jpg", "sun", 1)}));

    QVERIFY(m_index->addFile(QFileInfo(file), {QStringLiteral("Sea")}));
    QCOMPARE(allRows(), (QStringList{row(dir, "img_01", "jpg", "img_01.jpg", 0), row(dir, "img_01", "jpg", "sea", 1)}));

    // The list is stored as given: a padded or empty entry is the caller's business.
    QVERIFY(m_index->updateKeywords(file, {QStringLiteral(" x"), QString()}));
    QCOMPARE(allRows(), (QStringList{row(dir, "img_01", "jpg", "img_01.jpg", 0), row(dir, "img_01", "jpg", "", 1),
                                     row(dir, "img_01", "jpg", " x", 1)}));
}

void TestMediaLibraryDatabase::addAndUpdateOfMissingFile()
{
    const QString file = m_media + QStringLiteral("/Gone.jpg");
    touch(file);
    QVERIFY(m_index->addFileByPath(file, {QStringLiteral("k")}));
    QFile::remove(file);

    // Handed over without a look at the file, and applied as handed over.
    QVERIFY(m_index->addFileByPath(file, {}));
    QCOMPARE(allRows().size(), 1);
    QVERIFY(m_index->updateKeywords(file, {QStringLiteral("k")}));
    QCOMPARE(allRows().size(), 2);
    // The rows of the file gone go with its folder's next sync.
    QCOMPARE(m_index->syncFolderInBackground(QDir(m_media)).result().size(), 1);
    QVERIFY(allRows().isEmpty());
}

void TestMediaLibraryDatabase::awkwardNamesAreStoredAndFound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("searchText");

    QTest::newRow("quote") << "it's.jpg"
                           << "o'clock"
                           << "o'cl";
    QTest::newRow("percent and underscore") << "50%_off.jpg"
                                            << "a_b"
                                            << "50%_";
    QTest::newRow("backslash") << "back\\slash.png"
                               << "c\\d"
                               << "k\\\\sl";
    QTest::newRow("non-Latin") << QStringLiteral("Äpfel Ωμέγα.jpg") << QStringLiteral("ГОРОД")
                               << QStringLiteral("город");
    QTest::newRow("sql in a keyword") << "x.jpg"
                                      << "'); drop table files; --"
                                      << "drop table";
}

void TestMediaLibraryDatabase::awkwardNamesAreStoredAndFound()
{
    QFETCH(QString, name);
    QFETCH(QString, keyword);
    QFETCH(QString, searchText);
    const QString file = m_media + QLatin1Char('/') + name;
    touch(file);
    QVERIFY(m_index->addFileByPath(file, {keyword}));
    QCOMPARE(allRows().size(), 2);
    QVERIFY(allRows().contains(row(m_media, QFileInfo(name).completeBaseName().toLower(),
                                   QFileInfo(name).suffix().toLower(), keyword.toLower(), 1)));

    QCOMPARE(pathsOf(m_index->searchKeywords(m_index->parseKeywords(searchText))), QStringList{file});
    m_index->removeFile(file);
    QVERIFY(m_index->waitForWrites());
    QVERIFY(allRows().isEmpty());
}

void TestMediaLibraryDatabase::syncFolderMatchesRowsToFiles()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.png", "README"})
        touch(m_media + QLatin1Char('/') + QLatin1String(name));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/a.jpg"), {QStringLiteral("sea")}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/c.jpg"), {}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/d.png"), {}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/README"), {}));
    QFile::remove(m_media + QStringLiteral("/c.jpg"));
    QFile::remove(m_media + QStringLiteral("/d.png"));

    QStringList missingPaths = synced(m_index, m_media);
    missingPaths.sort();
    QCOMPARE(missingPaths, (QStringList{m_media + QStringLiteral("/c.jpg"), m_media + QStringLiteral("/d.png")}));
    const QStringList expected{row(m_media, "a", "jpg", "a.jpg", 0), row(m_media, "a", "jpg", "sea", 1),
                               row(m_media, "b", "jpg", "b.jpg", 0), row(m_media, "readme", "", "readme", 0)};
    QCOMPARE(allRows(), expected);

    QCOMPARE(synced(m_index, m_media), QStringList());
    QCOMPARE(allRows(), expected);
}

void TestMediaLibraryDatabase::syncFolderKeepsKeywordsOfNamesWithCapitals()
{
    touch(m_media + QStringLiteral("/Holiday Photo.JPG"));
    // Two names that differ only in case share one set of rows.
    touch(m_media + QStringLiteral("/Boat.jpg"));
    touch(m_media + QStringLiteral("/boat.JPG"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Holiday Photo.JPG"), {QStringLiteral("Beach")}));

    for (int pass = 0; pass < 2; ++pass)
        QCOMPARE(synced(m_index, m_media), QStringList());
    QCOMPARE(allRows(), (QStringList{row(m_media, "boat", "jpg", "boat.jpg", 0),
                                     row(m_media, "holiday photo", "jpg", "holiday photo.jpg", 0),
                                     row(m_media, "holiday photo", "jpg", "beach", 1)}));
}

void TestMediaLibraryDatabase::syncFolderSkipsHiddenFilesAndSubfolders()
{
    touch(m_media + QStringLiteral("/.dot.jpg"));
    touch(m_media + QStringLiteral("/Listed.jpg"));
    touch(m_media + QStringLiteral("/Sub/inner.jpg"));
    touch(m_media + QStringLiteral("/shown.jpg"));
    QFile list(m_media + QStringLiteral("/.hidden"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Listed.jpg\n");
    list.close();
    // Rows of a file that has since been hidden stay: the file is still there.
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/.dot.jpg"), {}));

    QCOMPARE(synced(m_index, m_media), QStringList());
    QCOMPARE(allRows(),
             (QStringList{row(m_media, ".dot", "jpg", ".dot.jpg", 0), row(m_media, "shown", "jpg", "shown.jpg", 0)}));
}

void TestMediaLibraryDatabase::syncFolderKeepsRowsOfFolderDifferingInCase()
{
    touch(m_media + QStringLiteral("/Trip/upper.jpg"));
    touch(m_media + QStringLiteral("/trip/lower.jpg"));
    for (const char *folder : {"/Trip", "/trip", "/Trip"})
        QCOMPARE(synced(m_index, m_media + QLatin1String(folder)), QStringList());
    QCOMPARE(allRows().size(), 2);
}

void TestMediaLibraryDatabase::syncFolderOfMissingFolder()
{
    touch(m_media + QStringLiteral("/Old/a.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Old/a.jpg"), {}));
    QDir(m_media + QStringLiteral("/Old")).removeRecursively();
    QCOMPARE(synced(m_index, m_media + QStringLiteral("/Old")), QStringList());
    QCOMPARE(allRows().size(), 1);
}

// More files than one of the writer's transactions of a sync holds, so the rows change in several; the window's
// writes come in between them.
void TestMediaLibraryDatabase::backgroundSyncMatchesALargeFolderInSteps()
{
    constexpr int kFiles = int(2 * IndexSync::kRowsPerStep) + 203;
    for (int i = 0; i < kFiles; ++i)
        touch(m_media + QStringLiteral("/Shot %1.jpg").arg(i));
    touch(m_media + QStringLiteral("/gone.jpg"));
    touch(m_media + QStringLiteral("/Kept.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/gone.jpg"), {QStringLiteral("lost")}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Kept.jpg"), {QStringLiteral("pond")}));
    QFile::remove(m_media + QStringLiteral("/gone.jpg"));

    QFuture<QStringList> sync = m_index->syncFolderInBackground(QDir(m_media));
    touch(m_media + QStringLiteral("/new.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/new.jpg"), {QStringLiteral("fresh")}));
    sync.waitForFinished();
    QCOMPARE(sync.result(), QStringList{m_media + QStringLiteral("/gone.jpg")});

    const QStringList rows = allRows();
    QCOMPARE(rows.size(), kFiles + 4);
    QVERIFY(rows.contains(row(m_media, "shot 0", "jpg", "shot 0.jpg", 0)));
    QVERIFY(rows.contains(row(m_media, QStringLiteral("shot %1").arg(kFiles - 1), "jpg",
                              QStringLiteral("shot %1.jpg").arg(kFiles - 1), 0)));
    QVERIFY(rows.contains(row(m_media, "kept", "jpg", "pond", 1)));
    QVERIFY(rows.contains(row(m_media, "new", "jpg", "fresh", 1)));
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("lost")})), QStringList());

    QFuture<QStringList> again = m_index->syncFolderInBackground(QDir(m_media));
    again.waitForFinished();
    QCOMPARE(again.result(), QStringList());
    QCOMPARE(allRows(), rows);
    // A folder that is gone is left alone.
    QCOMPARE(synced(m_index, m_media + QStringLiteral("/Nowhere")), QStringList());
}

// Between the sync's reading and its steps the window writes: keywords for a file the reading found gone
// (it is back), the name row of a file just captured, the rows of a file renamed on disk before the sync. Each
// keeps exactly the rows the window gave it.
void TestMediaLibraryDatabase::writesWhileABackgroundSyncRunsStand()
{
    const QString back = m_media + QStringLiteral("/Back.jpg");
    const QString captured = m_media + QStringLiteral("/Captured.jpg");
    const QString before = m_media + QStringLiteral("/Before.jpg");
    const QString after = m_media + QStringLiteral("/After.jpg");
    touch(back);
    QVERIFY(m_index->addFileByPath(back, {QStringLiteral("old")}));
    QVERIFY(QFile::remove(back));
    touch(captured);
    touch(before);
    QVERIFY(m_index->addFileByPath(before, {QStringLiteral("lesson")}));
    QVERIFY(QFile::rename(before, after));

    const QStringList missing = syncWithWritesBetween(m_index, m_media, [&] {
        touch(back);
        QVERIFY(m_index->updateKeywords(back, {QStringLiteral("fresh")}));
        QVERIFY(m_index->addFileByPath(captured, {}));
        m_index->renameFile(after, before);
    });
    QCOMPARE(allRows(), (QStringList{
                            row(m_media, "after", "jpg", "after.jpg", 0),
                            row(m_media, "after", "jpg", "lesson", 1),
                            row(m_media, "back", "jpg", "back.jpg", 0),
                            row(m_media, "back", "jpg", "fresh", 1),
                            row(m_media, "captured", "jpg", "captured.jpg", 0),
                        }));
    QCOMPARE(missing, QStringList());
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("fresh")})), QStringList{back});
}

// The reading names a folder that moved away meanwhile: nothing is added under its old name.
void TestMediaLibraryDatabase::aFolderRenamedWhileItsSyncRunsGetsNoRowsUnderItsOldName()
{
    const QString trip = m_media + QStringLiteral("/Trip");
    const QString tour = m_media + QStringLiteral("/Tour");
    touch(trip + QStringLiteral("/a.jpg"));
    const QStringList missing = syncWithWritesBetween(m_index, trip, [&] {
        QVERIFY(QDir().rename(trip, tour));
        m_index->renameFolder(tour, trip);
    });
    QCOMPARE(allRows(), QStringList());
    QCOMPARE(missing, QStringList());
}

void TestMediaLibraryDatabase::folderOperationsTakeExactlyTheSubtree_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("sibling");

    QTest::newRow("plain") << "Trip"
                           << "Trip 2";
    QTest::newRow("prefix without separator") << "Trip"
                                              << "Trip0";
    QTest::newRow("wildcards") << "50%_Trip"
                               << "50xxTrip";
    QTest::newRow("quote") << "Ann's Trip"
                           << "Ann's Trips";
}

void TestMediaLibraryDatabase::folderOperationsTakeExactlyTheSubtree()
{
    QFETCH(QString, folder);
    QFETCH(QString, sibling);
    const QString from = m_media + QLatin1Char('/') + folder;
    for (const QString &file : {from + QStringLiteral("/a.jpg"), from + QStringLiteral("/Day1/b.jpg"),
                                m_media + QLatin1Char('/') + sibling + QStringLiteral("/c.jpg")}) {
        touch(file);
        QVERIFY(m_index->addFileByPath(file, {QStringLiteral("kw")}));
    }
    const QStringList siblingRows = allRows().filter(sibling.toLower());

    const QString to = m_media + QStringLiteral("/Tour");
    QVERIFY(QDir().rename(from, to));
    m_index->renameFolder(to, from);
    QVERIFY(m_index->waitForWrites());
    const QStringList moved = allRows();
    QCOMPARE(moved.size(), 6);
    QCOMPARE(moved.filter(to.toLower() + QLatin1Char('|')).size(), 2);
    QCOMPARE(moved.filter(to.toLower() + QStringLiteral("/day1|")).size(), 2);
    QCOMPARE(moved.filter(sibling.toLower()), siblingRows);

    m_index->removeFolder(to);
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), siblingRows);
}

void TestMediaLibraryDatabase::renameFileMovesOnlyItsOwnRows()
{
    touch(m_media + QStringLiteral("/Photo.jpg"));
    touch(m_media + QStringLiteral("/other.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Photo.jpg"), {QStringLiteral("sea")}));
    // Another file that carries the old name as a keyword keeps it.
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/other.jpg"), {QStringLiteral("photo.jpg")}));

    QVERIFY(QFile::rename(m_media + QStringLiteral("/Photo.jpg"), m_media + QStringLiteral("/Holiday.jpg")));
    m_index->renameFile(m_media + QStringLiteral("/Holiday.jpg"), m_media + QStringLiteral("/Photo.jpg"));
    QVERIFY(m_index->waitForWrites());
    const QStringList renamed = allRows();
    QCOMPARE(renamed,
             (QStringList{row(m_media, "holiday", "jpg", "holiday.jpg", 0), row(m_media, "holiday", "jpg", "sea", 1),
                          row(m_media, "other", "jpg", "other.jpg", 0), row(m_media, "other", "jpg", "photo.jpg", 1)}));

    // Neither name is there: nothing changes.
    m_index->renameFile(m_media + QStringLiteral("/none1.jpg"), m_media + QStringLiteral("/none2.jpg"));
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), renamed);
}

void TestMediaLibraryDatabase::renameFileDropsStaleRowsAtNewName()
{
    touch(m_media + QStringLiteral("/a.jpg"));
    touch(m_media + QStringLiteral("/b.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/a.jpg"), {QStringLiteral("mine")}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/b.jpg"), {QStringLiteral("stale")}));
    QFile::remove(m_media + QStringLiteral("/b.jpg"));

    QVERIFY(QFile::rename(m_media + QStringLiteral("/a.jpg"), m_media + QStringLiteral("/b.jpg")));
    m_index->renameFile(m_media + QStringLiteral("/b.jpg"), m_media + QStringLiteral("/a.jpg"));
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), (QStringList{row(m_media, "b", "jpg", "b.jpg", 0), row(m_media, "b", "jpg", "mine", 1)}));
}

void TestMediaLibraryDatabase::removeFileKeepsRowsSharedWithAnotherSpelling()
{
    const QString upper = m_media + QStringLiteral("/Boat.jpg");
    const QString lower = m_media + QStringLiteral("/boat.JPG");
    touch(upper);
    touch(lower);
    QVERIFY(m_index->addFileByPath(lower, {QStringLiteral("Harbour")}));
    const QStringList shared{row(m_media, "boat", "jpg", "boat.jpg", 0), row(m_media, "boat", "jpg", "harbour", 1)};
    QCOMPARE(allRows(), shared);

    QVERIFY(QFile::remove(upper));
    m_index->removeFile(upper);
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), shared);
    // Also when a caller writes the keywords of a file that has gone (its information was written anew).
    QVERIFY(m_index->updateKeywords(upper, {}));
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), shared);

    QVERIFY(QFile::remove(lower));
    m_index->removeFile(lower);
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), QStringList());
}

// Another program added and removed files: the batch gives a file that is there its name and keywords in
// place of any rows it had, leaves the rows a removed file shares with a spelling still there, and drops the
// rows of a removed file that is gone; a file added that is gone again by then gets none.
void TestMediaLibraryDatabase::changesOfAnotherProgramFollowTheDiskInOneBatch()
{
    const QString twin = m_media + QStringLiteral("/Boat.jpg");
    const QString gone = m_media + QStringLiteral("/boat.JPG");
    const QString removed = m_media + QStringLiteral("/Kite.jpg");
    const QString added = m_media + QStringLiteral("/Sail.jpg");
    const QString addedThenGone = m_media + QStringLiteral("/Flag.jpg");
    for (const QString &path : {twin, gone, removed, added})
        touch(path);
    QVERIFY(m_index->addFileByPath(gone, {QStringLiteral("Harbour")}));
    QVERIFY(m_index->addFileByPath(removed, {QStringLiteral("Wind")}));
    QVERIFY(m_index->addFileByPath(added, {QStringLiteral("Old")}));
    QVERIFY(QFile::remove(gone));
    QVERIFY(QFile::remove(removed));

    QFuture<void> batch =
        m_index->followChangesInBackground({added, addedThenGone}, {gone, removed}, [&](const QString &path) {
            return path == added ? QStringList{QStringLiteral("Mast")} : QStringList{QStringLiteral("Unexpected")};
        });
    QTRY_VERIFY(batch.isFinished());
    QCOMPARE(allRows(),
             (QStringList{row(m_media, "boat", "jpg", "boat.jpg", 0), row(m_media, "boat", "jpg", "harbour", 1),
                          row(m_media, "sail", "jpg", "sail.jpg", 0), row(m_media, "sail", "jpg", "mast", 1)}));
}

void TestMediaLibraryDatabase::renameFileLeavesSharedRowsToTheTwin_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("rowsAfter");
    const QString m = QStringLiteral("<m>");
    QTest::newRow("to a free name: rows of its own")
        << "Ship.jpg"
        << QStringList{row(m, "boat", "jpg", "boat.jpg", 0), row(m, "boat", "jpg", "harbour", 1),
                       row(m, "ship", "jpg", "ship.jpg", 0), row(m, "ship", "jpg", "sail", 1)};
    // The new name has a twin of its own ("SHIP.jpg"): the renamed file's keywords join the rows they share.
    QTest::newRow("to a name whose twin is there")
        << "ship.jpg"
        << QStringList{row(m, "boat", "jpg", "boat.jpg", 0), row(m, "boat", "jpg", "harbour", 1),
                       row(m, "ship", "jpg", "ship.jpg", 0), row(m, "ship", "jpg", "sail", 1),
                       row(m, "ship", "jpg", "wreck", 1)};
}

void TestMediaLibraryDatabase::renameFileLeavesSharedRowsToTheTwin()
{
    QFETCH(QString, newName);
    QFETCH(QStringList, rowsAfter);
    rowsAfter.replaceInStrings(QStringLiteral("<m>"), m_media.toLower());
    const QString renamed = m_media + QStringLiteral("/Boat.jpg");
    const QString twin = m_media + QStringLiteral("/boat.jpg");
    touch(renamed);
    touch(twin);
    QVERIFY(m_index->addFileByPath(twin, {QStringLiteral("harbour")}));
    if (newName == QLatin1String("ship.jpg")) {
        touch(m_media + QStringLiteral("/SHIP.jpg"));
        QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/SHIP.jpg"), {QStringLiteral("wreck")}));
    }

    QVERIFY(QFile::rename(renamed, m_media + QLatin1Char('/') + newName));
    m_index->renameFile(m_media + QLatin1Char('/') + newName, renamed, {QStringLiteral("Sail")});
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(), rowsAfter);
}

void TestMediaLibraryDatabase::folderOperationsKeepRowsSharedWithAnotherSpelling()
{
    const QString upper = m_media + QStringLiteral("/Trip");
    const QString lower = m_media + QStringLiteral("/trip");
    touch(upper + QStringLiteral("/a.jpg"));
    touch(lower + QStringLiteral("/b.jpg"));
    QVERIFY(m_index->addFileByPath(upper + QStringLiteral("/a.jpg"), {QStringLiteral("alps")}));
    QVERIFY(m_index->addFileByPath(lower + QStringLiteral("/b.jpg"), {QStringLiteral("beach")}));
    const QStringList shared = allRows();
    QCOMPARE(shared.size(), 4);

    // Renamed: the other spelling keeps every shared row, the new folder gets a copy.
    const QString tour = m_media + QStringLiteral("/Tour");
    QVERIFY(QDir().rename(upper, tour));
    m_index->renameFolder(tour, upper);
    QVERIFY(m_index->waitForWrites());
    const QStringList afterRename = allRows();
    QCOMPARE(afterRename.size(), 8);
    QCOMPARE(afterRename.filter(lower.toLower() + QLatin1Char('|')), shared);
    QCOMPARE(afterRename.filter(tour.toLower() + QLatin1Char('|')).size(), 4);

    // Removed while the other spelling is there: its rows stay. Without it, they go.
    QVERIFY(QDir().rename(tour, upper));
    QVERIFY(QDir(upper).removeRecursively());
    m_index->removeFolder(upper);
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows().filter(lower.toLower() + QLatin1Char('|')), shared);
    QVERIFY(QDir(lower).removeRecursively());
    m_index->removeFolder(lower);
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows().filter(lower.toLower() + QLatin1Char('|')), QStringList());
}

// A rename looks for other spellings as the writer applies it; the keywords the user saves for the new name
// meanwhile come after it, and are what the file keeps.
void TestMediaLibraryDatabase::writesAfterARenameWaitingForItsLookComeAfterIt()
{
    const QString before = m_media + QStringLiteral("/Before.jpg");
    const QString after = m_media + QStringLiteral("/After.jpg");
    touch(before);
    QVERIFY(m_index->addFileByPath(before, {QStringLiteral("old")}));
    QVERIFY(QFile::rename(before, after));
    m_index->renameFile(after, before);
    m_index->updateKeywords(after, {QStringLiteral("new")});
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(allRows(),
             (QStringList{row(m_media, "after", "jpg", "after.jpg", 0), row(m_media, "after", "jpg", "new", 1)}));
}

// A sync queued before the window's rename reads the folder after the file moved but before its rows did (the
// rename comes after the sync in the writer's order): it leaves the renamed file's rows to the rename, which
// keeps its keywords.
void TestMediaLibraryDatabase::aSyncReadingBeforeARenameLandsLeavesItsRowsAlone()
{
    const QString other = m_media + QStringLiteral("/Other");
    const QString before = m_media + QStringLiteral("/Before.jpg");
    const QString after = m_media + QStringLiteral("/After.jpg");
    touch(other + QStringLiteral("/x.jpg"));
    touch(before);
    QVERIFY(m_index->addFileByPath(before, {QStringLiteral("lesson")}));
    // The first sync holds the sync's thread until the rename is made; the second, of the renamed file's
    // folder, is queued behind it.
    QSemaphore read;
    QSemaphore go;
    holdFirstSyncRead(read, go);
    QFuture<QStringList> first = m_index->syncFolderInBackground(QDir(other));
    QVERIFY(read.tryAcquire(1, 10000));
    QFuture<QStringList> second = m_index->syncFolderInBackground(QDir(m_media));
    QVERIFY(QFile::rename(before, after));
    m_index->renameFile(after, before);
    go.release();
    first.waitForFinished();
    second.waitForFinished();
    QVERIFY(m_index->waitForWrites());
    QCOMPARE(second.result(), QStringList());
    QCOMPARE(allRows().filter(m_media.toLower() + QStringLiteral("|after|")),
             (QStringList{row(m_media, "after", "jpg", "after.jpg", 0), row(m_media, "after", "jpg", "lesson", 1)}));
    QVERIFY(allRows().filter(QStringLiteral("|before|")).isEmpty());
}

// A large folder never visited is entered, then a small one, then a search is typed, while the first sync still
// reads its folder: the search sees the files of both folders, as it was handed over after both.
void TestMediaLibraryDatabase::aSearchSeesEveryFolderEnteredBeforeIt()
{
    const QString large = m_media + QStringLiteral("/Large");
    const QString small = m_media + QStringLiteral("/Small");
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        expected << large + QStringLiteral("/meadow%1.jpg").arg(i);
        touch(expected.last());
    }
    expected << small + QStringLiteral("/meadow.jpg");
    touch(expected.last());
    QSemaphore read;
    QSemaphore go;
    holdFirstSyncRead(read, go);
    QFuture<QStringList> first = m_index->syncFolderInBackground(QDir(large));
    QVERIFY(read.tryAcquire(1, 10000));
    QFuture<QStringList> second = m_index->syncFolderInBackground(QDir(small));
    QFuture<MediaLibraryDatabase::Hits> search = m_index->searchKeyword(QStringLiteral("meadow"));
    go.release();
    QStringList found = pathsOf(search);
    found.sort();
    QCOMPARE(found, expected);
    QVERIFY(first.isFinished() && second.isFinished());
}

void TestMediaLibraryDatabase::parseKeywords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("trim, drop empty and repeats, keep case") << " Beach ,,beach,Beach" << QStringList{"Beach", "beach"};
    QTest::newRow("escapes") << "a_b, 50%, [x]" << QStringList{"a\\_b", "50\\%", "\\[x\\]"};
    QTest::newRow("repeat of an escaped word") << "a_b,a_b" << QStringList{"a\\_b"};
    QTest::newRow("backslash kept") << "a\\b" << QStringList{"a\\b"};
    QTest::newRow("only separators") << ", , ," << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestMediaLibraryDatabase::parseKeywords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(m_index->parseKeywords(text), words);
}

void TestMediaLibraryDatabase::searchMatchesAllWordsInOneRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("words in one keyword") << "red, car" << QStringList{"One Keyword.jpg", "red_car.jpg"};
    QTest::newRow("words in two keywords do not match") << "red,blue" << QStringList{};
    QTest::newRow("substring") << "car"
                               << QStringList{"One Keyword.jpg", "red_car.jpg", "scar.png", "Two Keywords.jpg"};
    QTest::newRow("case ignored") << "SCAR" << QStringList{"scar.png"};
    QTest::newRow("escaped underscore is literal") << "a_b" << QStringList{"With Underscore.jpg"};
    QTest::newRow("backslash escapes the next character") << "a\\b" << QStringList{"Plain ab.jpg"};
    QTest::newRow("name and keyword of one file give it once") << "two" << QStringList{"Two Keywords.jpg"};
    QTest::newRow("repeated word") << "Beach, beach" << QStringList{"Beach.jpg"};
    QTest::newRow("nothing") << " , " << QStringList{};
}

void TestMediaLibraryDatabase::searchMatchesAllWordsInOneRow()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    const QList<std::pair<QString, QStringList>> files = {
        {"One Keyword.jpg", {"red car"}},
        {"Two Keywords.jpg", {"red", "car", "two"}},
        {"red_car.jpg", {}},
        {"scar.png", {}},
        {"With Underscore.jpg", {"a_b"}},
        {"Other.jpg", {"axb"}},
        {"Plain ab.jpg", {"ab"}},
        {"Beach.jpg", {}},
    };
    for (const auto &[name, keywords] : files) {
        touch(m_media + QLatin1Char('/') + name);
        QVERIFY(m_index->addFileByPath(m_media + QLatin1Char('/') + name, keywords));
    }
    QStringList expected;
    for (const QString &name : std::as_const(found))
        expected << m_media + QLatin1Char('/') + name;
    QStringList result = pathsOf(m_index->searchKeywords(m_index->parseKeywords(text)));
    result.sort();
    expected.sort();
    QCOMPARE(result, expected);
}

void TestMediaLibraryDatabase::searchPurgesRowsOfVanishedFiles()
{
    touch(m_media + QStringLiteral("/Kept Sea.jpg"));
    touch(m_media + QStringLiteral("/Gone.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Kept Sea.jpg"), {}));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Gone.jpg"),
                                   {QStringLiteral("sea"), QStringLiteral("other")}));
    QFile::remove(m_media + QStringLiteral("/Gone.jpg"));

    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("sea")})),
             QStringList{m_media + QStringLiteral("/Kept Sea.jpg")});
    QCOMPARE(allRows(), QStringList{row(m_media, "kept sea", "jpg", "kept sea.jpg", 0)});
    QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("KEPT"))),
             QStringList{m_media + QStringLiteral("/Kept Sea.jpg")});
}

void TestMediaLibraryDatabase::searchReturnsEveryRealSpelling()
{
    touch(m_media + QStringLiteral("/Trip/Boat.JPG"));
    touch(m_media + QStringLiteral("/TRIP/boat.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Trip/Boat.JPG"), {QStringLiteral("sail")}));
    QStringList result = pathsOf(m_index->searchKeywords({QStringLiteral("sail")}));
    result.sort();
    QCOMPARE(result,
             (QStringList{m_media + QStringLiteral("/TRIP/boat.jpg"), m_media + QStringLiteral("/Trip/Boat.JPG")}));
    QCOMPARE(allRows().size(), 2);
}

// An index made by another program may keep its text in UTF-16, where the bytes of a row are not UTF-8: a search
// finds its files, and drops the rows of files gone, as in the index this program makes.
void TestMediaLibraryDatabase::searchOfAnIndexKeptInUtf16()
{
    const QString path = MediaLibraryDatabase::databasePath();
    const QString utf16 = QStringLiteral("utf16");
    MediaLibraryDatabase::release();
    MediaLibraryDatabase::release();
    QVERIFY(QFile::remove(path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), utf16);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("pragma encoding = 'UTF-16le'")));
        QVERIFY(query.exec(QStringLiteral("create table 'files'(dirPath varchar, fileName varchar, suffix varchar, "
                                          "keyword varchar, role integer)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(utf16);
    m_index = MediaLibraryDatabase::getInstance();
    // The tests after this one get an index of this program's own.
    const auto renewed = qScopeGuard([this, path] {
        MediaLibraryDatabase::release();
        MediaLibraryDatabase::release();
        QFile::remove(path);
        m_index = MediaLibraryDatabase::getInstance();
    });
    QVERIFY(m_index->isOpened());
    onIndexFile([](QSqlDatabase db) {
        QSqlQuery encoding(db);
        QVERIFY(encoding.exec(QStringLiteral("pragma encoding")) && encoding.next());
        QCOMPARE(encoding.value(0).toString(), QStringLiteral("UTF-16le"));
    });

    const QString kept = m_media + QStringLiteral("/\u00C4pfel/Gr\u00FCne \u00C4pfel.JPG");
    const QString gone = m_media + QStringLiteral("/\u00C4pfel/Gone.jpg");
    for (const QString &file : {kept, gone}) {
        touch(file);
        QVERIFY(m_index->addFileByPath(file, {QStringLiteral("Ernte")}));
    }
    QVERIFY(QFile::remove(gone));
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("ernte")})), QStringList{kept});
    const QString folder = m_media + QStringLiteral("/\u00C4pfel");
    const QString name = QStringLiteral("gr\u00FCne \u00E4pfel");
    QCOMPARE(allRows(), (QStringList{row(folder, name, "jpg", name + QStringLiteral(".jpg"), 0),
                                     row(folder, name, "jpg", "ernte", 1)}));
}

void TestMediaLibraryDatabase::searchSeesFilesChangedSinceTheLastSearch()
{
    const QString first = m_media + QStringLiteral("/Trip/Boat.JPG");
    touch(first);
    QVERIFY(m_index->addFileByPath(first, {QStringLiteral("sail")}));
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("sail")})), QStringList{first});

    // Renamed right after the search, as quickly as the folder's time stamp may not move on.
    const QString renamed = m_media + QStringLiteral("/TRIP/boat.jpg");
    QVERIFY(QFile::rename(m_media + QStringLiteral("/Trip"), m_media + QStringLiteral("/TRIP")));
    QVERIFY(QFile::rename(m_media + QStringLiteral("/TRIP/Boat.JPG"), renamed));
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("sail")})), QStringList{renamed});
    QCOMPARE(allRows().size(), 2);

    QVERIFY(QFile::remove(renamed));
    QVERIFY(pathsOf(m_index->searchKeywords({QStringLiteral("sail")})).isEmpty());
    QVERIFY(allRows().isEmpty());
}

// Another program holds the index: the window hands its work over and waits for none of it. A search the
// index cannot answer says so (its empty list is no answer) rather than waiting behind the write held back, and
// a sync leaves the rows as they are; the held-back write lands before the next search once the lock goes.
void TestMediaLibraryDatabase::busyIndexFailsQuickly()
{
    touch(m_media + QStringLiteral("/a.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/a.jpg"), {QStringLiteral("sea")}));
    const QStringList before = allRows();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(MediaLibraryDatabase::databasePath());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY2(lock.exec(QStringLiteral("begin exclusive")), qPrintable(lock.lastError().text()));

        QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/a.jpg"), {}));
        // Answered while the lock is still held: nothing waited for it to go.
        const MediaLibraryDatabase::Hits hits = m_index->searchKeywords({QStringLiteral("sea")}).result();
        QVERIFY(hits.failed);
        QVERIFY(hits.paths.isEmpty());
        QCOMPARE(synced(m_index, m_media), QStringList());
        QVERIFY(!m_index->waitForWrites());
        lock.exec(QStringLiteral("rollback"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // The refused write (the keywords cleared) comes before the next search.
    const MediaLibraryDatabase::Hits after = m_index->searchKeywords({QStringLiteral("sea")}).result();
    QVERIFY(!after.failed);
    QVERIFY(after.paths.isEmpty());
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("a.jpg")})),
             QStringList{m_media + QStringLiteral("/a.jpg")});
    QCOMPARE(allRows(), QStringList{before.constFirst()});
}

void TestMediaLibraryDatabase::writesRefusedByABusyIndexAreAppliedLater_data()
{
    QTest::addColumn<QStringList>("hold");
    // Immediate: other connections may still read. Exclusive: nothing may. Reading: a write may begin, but
    // its commit is refused.
    QTest::newRow("immediate transaction") << QStringList{"begin immediate"};
    QTest::newRow("exclusive transaction") << QStringList{"begin exclusive"};
    QTest::newRow("read transaction") << QStringList{"begin", "select count(*) from files"};
}

void TestMediaLibraryDatabase::writesRefusedByABusyIndexAreAppliedLater()
{
    QFETCH(QStringList, hold);
    const QString a = m_media + QStringLiteral("/a.jpg");
    const QString b = m_media + QStringLiteral("/b.jpg");
    const QString c = m_media + QStringLiteral("/c.jpg");
    touch(a);
    touch(b);
    QVERIFY(m_index->addFileByPath(a, {QStringLiteral("sea")}));
    QVERIFY(m_index->addFileByPath(b, {QStringLiteral("gull")}));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(MediaLibraryDatabase::databasePath());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        for (const QString &statement : std::as_const(hold))
            QVERIFY2(lock.exec(statement), qPrintable(lock.lastError().text()));

        QVERIFY(m_index->updateKeywords(a, {QStringLiteral("boat")}));
        QVERIFY(QFile::rename(b, c));
        m_index->renameFile(c, b);
        // Later writes wait behind the refused ones, whatever the lock: the order stays.
        QVERIFY(m_index->updateKeywords(a, {QStringLiteral("boat"), QStringLiteral("harbour")}));
        QVERIFY(pathsOf(m_index->searchKeywords({QStringLiteral("boat")})).isEmpty());
        lock.exec(QStringLiteral("rollback"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Applied by the retries, with no further call to the index.
    QTRY_COMPARE_WITH_TIMEOUT(allRows().filter(QStringLiteral("|harbour|")).size(), 1, 5000);
    QVERIFY(allRows().filter(QStringLiteral("|sea|")).isEmpty());
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("gull")})), QStringList{c});
    QCOMPARE(pathsOf(m_index->searchKeywords({QStringLiteral("harbour")})), QStringList{a});
    QVERIFY(allRows().filter(QStringLiteral("|b|jpg|")).isEmpty());
}

void TestMediaLibraryDatabase::otherThreadIsRefused()
{
    touch(m_media + QStringLiteral("/a.jpg"));
    bool added = true;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        added = m_index->addFileByPath(m_media + QStringLiteral("/a.jpg"), {});
    }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(!added);
    QVERIFY(allRows().isEmpty());
}

void TestMediaLibraryDatabase::backgroundWritesWaitForAnotherProgramsReader_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("batch of another program's changes") << true << false;
    QTest::newRow("folder sync") << false << false;
    QTest::newRow("batch given up to the lock") << true << true;
    QTest::newRow("folder sync given up to the lock") << false << true;
}

// Another program reads the index across the writer's commit, longer than SQLite's own wait: the rows land once
// it lets go. One that holds it longer than a sync or batch waits for it (the bound shortened here): the job
// gives up for now, and what it could not write is written once the lock goes, without another change or call.
void TestMediaLibraryDatabase::backgroundWritesWaitForAnotherProgramsReader()
{
    QFETCH(bool, batch);
    QFETCH(bool, givenUp);
    const QStringList removed = indexedThenRemoved(m_index, m_media, 3);
    touch(m_media + QStringLiteral("/Kept.jpg"));
    QVERIFY(m_index->addFileByPath(m_media + QStringLiteral("/Kept.jpg"), {QStringLiteral("pond")}));
    const QStringList kept = allRows();
    QCOMPARE(kept.size(), 2 * removed.size() + 2);

    QSemaphore busy;
    m_index->setSyncBusyHook([&] { busy.release(); });
    if (givenUp)
        m_index->setSyncGiveUpAfter(300);
    const auto noHook = qScopeGuard([&] {
        m_index->setSyncBusyHook({});
        m_index->setSyncGiveUpAfter(30000);
    });
    IndexReader reader;
    QVERIFY(reader.reading());
    QFuture<void> done;
    QFuture<QStringList> sync;
    if (batch)
        done = m_index->followChangesInBackground({}, removed, [](const QString &) { return QStringList(); });
    else
        sync = m_index->syncFolderInBackground(QDir(m_media));
    if (givenUp) {
        // Given up while the lock stays: nothing written.
        if (batch)
            done.waitForFinished();
        else
            QCOMPARE(sync.result(), QStringList());
        QCOMPARE(allRows(), kept);
        reader.letGo();
        QTRY_COMPARE_WITH_TIMEOUT(allRows(), kept.filter(QStringLiteral("|kept|")), 10000);
        return;
    }
    // Refused twice: SQLite's wait, and the first retry after it, ran out while the reader stayed.
    QVERIFY(busy.tryAcquire(2, 30000));
    reader.letGo();
    if (batch) {
        done.waitForFinished();
    } else {
        sync.waitForFinished();
        QCOMPARE(sync.result().size(), removed.size());
    }
    QCOMPARE(allRows(), kept.filter(QStringLiteral("|kept|")));
}

// The program ends while a batch waits for another program's lock: the wait ends at once, and the next batch,
// once the index is free, drops the rows the first one could not.
void TestMediaLibraryDatabase::aBatchEndedByTheExitIsTakenUpByTheNext()
{
    const QStringList removed = indexedThenRemoved(m_index, m_media, 3);
    QSemaphore busy;
    m_index->setSyncBusyHook([&] { busy.release(); });
    const auto noHook = qScopeGuard([&] { m_index->setSyncBusyHook({}); });
    {
        IndexReader reader;
        QVERIFY(reader.reading());
        QFuture<void> first = m_index->followChangesInBackground({}, removed,
                                                                 [](const QString &) { return QStringList(); });
        QVERIFY(busy.tryAcquire(1, 30000));
        QElapsedTimer exit;
        exit.start();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        QCoreApplication::exec();
        QVERIFY(first.isFinished());
        // Far below the writer's bound for another program's lock.
        QVERIFY2(exit.elapsed() < 10000, qPrintable(QString::number(exit.elapsed())));
        QCOMPARE(allRows().size(), 2 * removed.size());
    }
    QFuture<void> next = m_index->followChangesInBackground({}, {}, [](const QString &) { return QStringList(); });
    next.waitForFinished();
    QCOMPARE(allRows(), QStringList());
}

// A write of the window that another program's lock holds back (a rename) when a folder sync comes: the sync
// does all the rest, and leaves that write's files to it, so that the rename keeps the file's keywords.
void TestMediaLibraryDatabase::aSyncLeavesOnlyTheFilesOfHeldBackWritesAlone()
{
    const QString before = m_media + QStringLiteral("/Before.jpg");
    const QString after = m_media + QStringLiteral("/After.jpg");
    touch(before);
    QVERIFY(m_index->addFileByPath(before, {QStringLiteral("lesson")}));
    const QStringList removed = indexedThenRemoved(m_index, m_media, 2);
    QSemaphore busy;
    m_index->setSyncBusyHook([&] { busy.release(); });
    const auto noHook = qScopeGuard([&] { m_index->setSyncBusyHook({}); });
    QFuture<QStringList> sync;
    {
        IndexReader reader;
        QVERIFY(reader.reading());
        QVERIFY(QFile::rename(before, after));
        m_index->renameFile(after, before);
        sync = m_index->syncFolderInBackground(QDir(m_media));
        // The sync has read the disk and its rows, with the rename still held back.
        QVERIFY(busy.tryAcquire(1, 30000));
    }
    // Named as the index keeps them, lower-cased, in the folder synced.
    QStringList missing = sync.result();
    missing.sort();
    QStringList expected;
    for (const QString &path : removed)
        expected << m_media + QLatin1Char('/') + QFileInfo(path).fileName().toLower();
    QCOMPARE(missing, expected);
    QCOMPARE(allRows(),
             (QStringList{row(m_media, "after", "jpg", "after.jpg", 0), row(m_media, "after", "jpg", "lesson", 1)}));
}

// The window renames a file while another program's lock keeps the rename's rows where they were: a search
// finds the file under the name the user gave it, and once the lock goes its rows follow.
void TestMediaLibraryDatabase::aFileRenamedWhileALockHoldsItsRowsIsFoundUnderItsNewName()
{
    const QString before = m_media + QStringLiteral("/Trip/Before.jpg");
    const QString after = m_media + QStringLiteral("/Trip/After.jpg");
    const QString trip = m_media + QStringLiteral("/Trip");
    const QString tour = m_media + QStringLiteral("/Tour");
    touch(before);
    QVERIFY(m_index->addFileByPath(before, {QStringLiteral("lesson")}));
    QVERIFY(m_index->waitForWrites());
    {
        IndexReader reader;
        QVERIFY(reader.reading());
        QVERIFY(QFile::rename(before, after));
        m_index->renameFile(after, before);
        QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("lesson"))), QStringList{after});
        // Its folder renamed after it, both held back.
        QVERIFY(QDir().rename(trip, tour));
        m_index->renameFolder(tour, trip);
        QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("lesson"))),
                 QStringList{tour + QStringLiteral("/After.jpg")});
        QVERIFY(!m_index->waitForWrites());
    }
    // Applied by the retries.
    QTRY_VERIFY_WITH_TIMEOUT(m_index->waitForWrites(), 5000);
    QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("lesson"))),
             QStringList{tour + QStringLiteral("/After.jpg")});
}

// Keywords saved and the file renamed right after (the store's save and rename), both held back by another
// program's lock: the writer finds the old name gone, yet the keywords follow the file to its new name rather
// than being dropped as a gone file's.
void TestMediaLibraryDatabase::keywordsSavedThenRenamedFollowTheFile()
{
    const QString draft = m_media + QStringLiteral("/Draft.jpg");
    const QString final = m_media + QStringLiteral("/Final.jpg");
    touch(draft);
    {
        IndexReader reader;
        QVERIFY(reader.reading());
        QVERIFY(m_index->updateKeywords(draft, {QStringLiteral("signed")}));
        QVERIFY(QFile::rename(draft, final));
        m_index->renameFile(final, draft);
        QVERIFY(!m_index->waitForWrites());
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_index->waitForWrites(), 5000);
    QCOMPARE(pathsOf(m_index->searchKeyword(QStringLiteral("signed"))), QStringList{final});
}

// The window hands its work over and waits for none of it: with the index's writer held in the middle of a
// sync, every call returns at once, and none runs a statement or lists a folder on the window's thread. Once the
// writer goes on, each lands in its order: the search sees the rename handed over before it.
void TestMediaLibraryDatabase::theWindowWaitsForNothingItHandsOver()
{
    const QString photo = m_media + QStringLiteral("/Photo.jpg");
    const QString boat = m_media + QStringLiteral("/Boat.jpg");
    const QString trip = m_media + QStringLiteral("/Trip");
    const QString tour = m_media + QStringLiteral("/Tour");
    const QString capture = m_media + QStringLiteral("/Capture.jpg");
    const QString held = m_media + QStringLiteral("/Held");
    touch(photo);
    touch(trip + QStringLiteral("/a.jpg"));
    touch(held + QStringLiteral("/new.jpg"));
    QVERIFY(m_index->addFileByPath(photo, {QStringLiteral("sea")}));
    QVERIFY(m_index->addFileByPath(trip + QStringLiteral("/a.jpg"), {QStringLiteral("alps")}));
    const QStringList gone = indexedThenRemoved(m_index, m_media, 2);

    QSemaphore reading;
    QSemaphore go;
    std::atomic<bool> heldTooLong{false};
    m_index->setSyncReadHook([&] {
        reading.release();
        heldTooLong = !go.tryAcquire(1, 30000);
    });
    QFuture<QStringList> holding = m_index->syncFolderInBackground(QDir(held));
    m_index->setSyncReadHook({});
    QVERIFY(reading.tryAcquire(1, 10000));
    const qint64 statements = IndexRows::statementsOnThisThread();
    const qint64 listings = PathCaseResolver::listingsOnThisThread();
    QFuture<MediaLibraryDatabase::Hits> search;
    QFuture<QStringList> sync;
    QFuture<void> batch;
    {
        const auto letGo = qScopeGuard([&] { go.release(); });
        QVERIFY(QFile::rename(photo, boat));
        m_index->renameFile(boat, photo, {QStringLiteral("sea")});
        QVERIFY(m_index->updateKeywords(boat, {QStringLiteral("harbour")}));
        QVERIFY(QDir().rename(trip, tour));
        m_index->renameFolder(tour, trip);
        touch(capture);
        QVERIFY(m_index->addFileByPath(capture, {}));
        QVERIFY(QFile::remove(capture));
        m_index->removeFile(capture);
        search = m_index->searchKeywords({QStringLiteral("harbour")});
        sync = m_index->syncFolderInBackground(QDir(m_media));
        batch = m_index->followChangesInBackground({}, gone, [](const QString &) { return QStringList(); });
        // The writer is still held: none of it was done here.
        QVERIFY(!search.isFinished());
        QVERIFY(!holding.isFinished());
        QCOMPARE(IndexRows::statementsOnThisThread() - statements, 0);
        QCOMPARE(PathCaseResolver::listingsOnThisThread() - listings, 0);
    }
    QCOMPARE(search.result().paths, QStringList{boat});
    holding.waitForFinished();
    sync.waitForFinished();
    batch.waitForFinished();
    QVERIFY(!heldTooLong);
    const QString held0 = held;
    QCOMPARE(allRows(), (QStringList{row(m_media, "boat", "jpg", "boat.jpg", 0),
                                     row(m_media, "boat", "jpg", "harbour", 1), row(held0, "new", "jpg", "new.jpg", 0),
                                     row(tour, "a", "jpg", "a.jpg", 0), row(tour, "a", "jpg", "alps", 1)}));
}

void TestMediaLibraryDatabase::rowsBelowFoldersThatAreGoneGo_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("foldersLeft");
    // Each change is made on disk while the index is not told (the program closed, or another program), then
    // the parent's folder synced ("sync"), or its removal handed over as a batch ("batch").
    QTest::newRow("sub-folder renamed, then its parent shown") << "rename Trip Tour;sync" << QStringList{"zoo"};
    QTest::newRow("sub-folder removed, then its parent shown") << "remove Trip;sync" << QStringList{"zoo"};
    QTest::newRow("folder below a sub-folder removed") << "remove Trip/Day1;sync" << QStringList{"trip", "zoo"};
    QTest::newRow("sub-folder renamed in letter case only")
        << "rename Trip TRIP;sync" << QStringList{"trip", "trip/day1", "zoo"};
    QTest::newRow("the media folder removed and made again") << "remove .;sync" << QStringList{};
    QTest::newRow("sub-folder removed by another program while its parent is shown")
        << "remove Trip;batch" << QStringList{"zoo"};
}

// The rows below a folder that is gone are found and dropped as those of files are, by the sync of a folder
// above it or by a batch that names it; a folder renamed gets its rows at its next visit.
void TestMediaLibraryDatabase::rowsBelowFoldersThatAreGoneGo()
{
    QFETCH(QString, change);
    QFETCH(QStringList, foldersLeft);
    for (const char *file : {"Trip/a.jpg", "Trip/Day1/b.jpg", "Zoo/c.jpg"}) {
        touch(m_media + QLatin1Char('/') + QLatin1String(file));
        QVERIFY(m_index->addFileByPath(m_media + QLatin1Char('/') + QLatin1String(file), {QStringLiteral("kw")}));
    }
    QVERIFY(m_index->waitForWrites());
    const QStringList steps = change.split(QLatin1Char(';'));
    const QStringList words = steps.first().split(QLatin1Char(' '));
    const QString target = QDir::cleanPath(m_media + QLatin1Char('/') + words.at(1));
    if (words.first() == QLatin1String("rename")) {
        const QString temporary = m_media + QStringLiteral("/moving");
        QVERIFY(QDir().rename(target, temporary));
        QVERIFY(QDir().rename(temporary, m_media + QLatin1Char('/') + words.at(2)));
    } else {
        QVERIFY(QDir(target).removeRecursively());
        if (target == m_media)
            QVERIFY(QDir().mkpath(m_media));
    }
    if (steps.last() == QLatin1String("sync"))
        QCOMPARE(synced(m_index, m_media), QStringList());
    else
        m_index->followChangesInBackground({}, {target}, [](const QString &) { return QStringList(); })
            .waitForFinished();
    QStringList folders;
    for (const QString &stored : allRows()) {
        const QString folder = QDir(m_media.toLower()).relativeFilePath(stored.section(QLatin1Char('|'), 0, 0));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    QCOMPARE(folders, foldersLeft);
}

// The program ends while another program holds the index: the exit waits for the writer within its deadline,
// and the log names every write it could not store.
void TestMediaLibraryDatabase::writesALockKeepsAtTheEndAreNamedInTheLog()
{
    const QString file = m_media + QStringLiteral("/Kept.jpg");
    touch(file);
    QVERIFY(m_index->addFileByPath(file, {QStringLiteral("pond")}));
    QVERIFY(m_index->waitForWrites());
    // Kept for the program: the writer may still log once the test is over.
    static QStringList log;
    CollectingLogger::collectProcessLog(&log);
    const auto stopCollecting = qScopeGuard([] { LogSystem::getSysLogSystem()->stopLog(); });
    {
        IndexReader reader;
        QVERIFY(reader.reading());
        QVERIFY(m_index->updateKeywords(file, {QStringLiteral("lake")}));
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        QCoreApplication::exec();
        QVERIFY(!m_index->waitForWrites());
        LogSystem::getSysLogSystem()->stopLog();
    }
    const QStringList given = log.filter(QStringLiteral("not stored: updateKeywords of ") + file);
    QCOMPARE(given.size(), 1);
    // Taken up once the lock is gone, as the program goes on here.
    QTRY_COMPARE_WITH_TIMEOUT(allRows().filter(QStringLiteral("|lake|")).size(), 1, 10000);
}

QUILLO_TEST_MAIN(TestMediaLibraryDatabase)
#include "tst_MediaLibraryDatabase.moc"
