#include "FolderFreshness.h"
#include "FolderListing.h"
#include "FolderWatch.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibraryDatabase.h"
#include "ShownRows.h"
#include "StoreCalls.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSaveFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// Longer than the poll, the watcher and a loaded machine's delays together, in the build's time scale (a
// sanitized store's batch of a few thousand rows took 10 s beside a loaded suite, a plain one 12 s at a load of
// 70). Every wait it bounds is for something that comes: a quiet machine never waits it out.
const int kFreshnessTimeoutMs = 30000 * TestTimeScale::total();
// Hundreds of thousands of rows going, and the store's batch for them, on a loaded machine (the sanitized
// tree included): a few seconds of work where it is done at all.
constexpr int kHugeFolderTimeoutMs = 120000;

QStringList search(const QString &text)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QStringList found = index->searchKeywords(index->parseKeywords(text)).result().paths;
    MediaLibraryDatabase::release();
    return found;
}

} // namespace

class TestFolderFreshness : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MediaLibTableModel> m_rows;
    std::unique_ptr<FolderFreshness> m_freshness;

    QString touch(const QString &name) { return TestMedia::writeFile(m_dir->filePath(name), "media"); }

    QStringList rowNames() const { return ShownRows::names(m_rows.get()); }

    MediaImpl *rowRecord(const QString &name) const
    {
        for (MediaImpl *record : m_rows->mediaList()) {
            if (QFileInfo(record->path()).fileName() == name)
                return record;
        }
        return nullptr;
    }

    // The rows of the listing's entries, as the panel makes them.
    void showRows(const FolderListing &listing)
    {
        QList<MediaImpl *> records;
        for (const FolderListing::Entry &entry : listing.entries)
            records.append(FolderListing::newRecord(entry.path, entry.type));
        m_rows->appendRecords(records);
        for (MediaImpl *record : std::as_const(records))
            record->release();
    }

    // The rows of the folder and its cache folder as the panel makes them, then followed.
    void follow()
    {
        const FolderListing listing = FolderListing::read(m_dir->path(), true);
        showRows(listing);
        MediaFileStore::getInstance()->makeCacheFolder(m_dir->path());
        m_freshness->follow(m_dir->path(), listing);
    }

private Q_SLOTS:
    void init()
    {
        m_dir.emplace(TestEnvironment::home() + QStringLiteral("/Freshness-XXXXXX"));
        QVERIFY(m_dir->isValid());
        m_rows = std::make_unique<MediaLibTableModel>(nullptr);
        m_freshness = std::make_unique<FolderFreshness>(m_rows.get());
    }

    void cleanup()
    {
        m_freshness.reset();
        m_rows.reset();
        m_dir.reset();
    }

    // Only the user's Delete removes a file: a name that leaves the listing loses its row, and what the store
    // keeps for it goes only when the file is gone from the disk.
    void aNameThatLeavesTheListingLosesOnlyItsRow_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden through the folder's hidden list") << true;
        QTest::newRow("deleted by another program") << false;
    }
    void aNameThatLeavesTheListingLosesOnlyItsRow()
    {
        QFETCH(bool, hidden);
        touch(QStringLiteral("a.jpg"));
        const QString leaving = touch(QStringLiteral("b.jpg"));
        touch(QStringLiteral("c.jpg"));
        StoredCompanions::give(leaving, QStringLiteral("chalkboard"));
        follow();
        QSignalSpy removed(m_freshness.get(), &FolderFreshness::rowsRemoved);
        if (hidden) {
            // As file managers write it: a new file put in place of the old one.
            QSaveFile list(m_dir->filePath(QStringLiteral(".hidden")));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("b.jpg\n");
            QVERIFY(list.commit());
        } else {
            QVERIFY(QFile::remove(leaving));
        }
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), QStringList({"a.jpg", "c.jpg"}), kFreshnessTimeoutMs);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(0).value<QList<int>>(), QList<int>{1});
        QCOMPARE(QFileInfo::exists(leaving), hidden);
        // The companions are dealt with off the GUI thread; a batch asked for after the change's ends after it.
        const QFuture<void> after = MediaFileStore::getInstance()->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kFreshnessTimeoutMs);
        QCOMPARE(StoredCompanions::kept(leaving), hidden);
        QCOMPARE(StoredCompanions::gone(leaving), !hidden);
        QCOMPARE(search(QStringLiteral("chalkboard")), hidden ? QStringList{leaving} : QStringList());
    }

    // A reading under way when the window asks for another comes back first, from before the file came:
    // the folder is read once more after it, so the file that came meanwhile gets its row and keeps it, and
    // stays on disk.
    void aStaleReadingLeavesTheFileAndItsRow()
    {
        touch(QStringLiteral("a.jpg"));
        follow();
        // Only the reading held here runs: no watcher or poll starts one that would take its place.
        m_freshness->watch()->dropWatcher();
        m_freshness->watch()->stopPolling();
        QSemaphore read, resume;
        std::atomic<bool> back{false};
        m_freshness->watch()->setReader([&](const QString &path) {
            const FolderListing listing = FolderListing::read(path, false);
            read.release();
            resume.acquire();
            back = true;
            return listing;
        });
        QSignalSpy removed(m_freshness.get(), &FolderFreshness::rowsRemoved);
        m_freshness->watch()->readLater();
        QVERIFY(read.tryAcquire(1, kFreshnessTimeoutMs));
        const QString late = touch(QStringLiteral("b.jpg"));
        m_freshness->refresh();
        resume.release(2);
        QTRY_VERIFY_WITH_TIMEOUT(back, kFreshnessTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), QStringList({"a.jpg", "b.jpg"}), kFreshnessTimeoutMs);
        // Long enough for any later reading's result to be handed over.
        QTest::qWait(FolderWatch::kSyncIntervalMs);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(rowNames(), QStringList({"a.jpg", "b.jpg"}));
        QVERIFY(QFileInfo::exists(late));
        QTRY_VERIFY_WITH_TIMEOUT(MediaFileStore::getInstance()->hasInfoFile(late), kFreshnessTimeoutMs);
    }

    // The index reports a file missing; by the time the list is cleared the file may be back. The index
    // names the file in lower case.
    void aMissingFileLosesItsCompanionsOnlyWhenGone_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("back on disk") << true;
        QTest::newRow("still gone") << false;
    }
    void aMissingFileLosesItsCompanionsOnlyWhenGone()
    {
        QFETCH(bool, back);
        const QString path = touch(QStringLiteral("Board.JPG"));
        StoredCompanions::give(path, QStringLiteral("easel"));
        if (!back)
            QVERIFY(QFile::remove(path));
        m_freshness->addMissingFile(path.toLower());
        m_freshness->clearMissingFiles();
        // Cleared on the store's worker: a batch asked for after it ends after it.
        const QFuture<void> after = MediaFileStore::getInstance()->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kFreshnessTimeoutMs);
        QCOMPARE(QFileInfo::exists(path), back);
        QCOMPARE(StoredCompanions::kept(path), back);
        QCOMPARE(MediaFileStore::getInstance()->hasInfoFile(path), back);
    }

    // A run ended (a log-out) while the companions of files another program removed were being cleared: the
    // index's rows of some were gone already, their information files and thumbnails were not. The next entry
    // into the folder clears them, whichever way the index has them; a file still on disk, shown or hidden
    // through the folder's hidden list, keeps its own and its rows.
    void anInterruptedClearingIsCaughtUpAtTheNextEntry()
    {
        const QString goneUnindexed = touch(QStringLiteral("Board.JPG"));
        const QString goneIndexed = touch(QStringLiteral("chalk.jpg"));
        const QString shown = touch(QStringLiteral("desk.jpg"));
        const QString hidden = touch(QStringLiteral("easel.jpg"));
        const QString elsewhere = touch(QStringLiteral("Unit 1/folder.jpg"));
        MediaFileStore::getInstance()->makeCacheFolder(m_dir->path());
        StoredCompanions::give(goneUnindexed, QStringLiteral("blackboard"));
        StoredCompanions::give(goneIndexed, QStringLiteral("chalkboard"));
        StoredCompanions::give(shown, QStringLiteral("deskpad"));
        StoredCompanions::give(hidden, QStringLiteral("easelpad"));
        StoredCompanions::give(elsewhere, QStringLiteral("folderpad"));
        QVERIFY(QFile::remove(goneUnindexed));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        index->syncFolderInBackground(QDir(m_dir->path())).waitForFinished();
        MediaLibraryDatabase::release();
        QVERIFY(QFile::remove(goneIndexed));
        QVERIFY(QFile::remove(elsewhere));
        QFile hiddenList(m_dir->filePath(QStringLiteral(".hidden")));
        QVERIFY(hiddenList.open(QIODevice::WriteOnly));
        hiddenList.write("easel.jpg\n");
        hiddenList.close();
        QVERIFY(StoredCompanions::kept(goneUnindexed));
        QCOMPARE(search(QStringLiteral("blackboard")), QStringList());

        follow();
        QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::gone(goneUnindexed), kFreshnessTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::gone(goneIndexed), kFreshnessTimeoutMs);
        // The index, read as it is (a search would drop rows of gone files itself), names the files on disk.
        QTRY_COMPARE_WITH_TIMEOUT(StoredCompanions::indexedNames(m_dir->path()), QStringList({"desk.jpg", "easel.jpg"}),
                                  kFreshnessTimeoutMs);
        QCOMPARE(rowNames(), QStringList({"Unit 1", "desk.jpg"}));
        for (const QString &kept : {shown, hidden}) {
            QVERIFY(QFileInfo::exists(kept));
            QVERIFY(StoredCompanions::kept(kept));
        }
        QCOMPARE(search(QStringLiteral("deskpad")), QStringList{shown});
        QCOMPARE(search(QStringLiteral("easelpad")), QStringList{hidden});
        QCOMPARE(search(QStringLiteral("blackboard")), QStringList());
        // Another folder's are that folder's entry's to clear.
        QVERIFY(StoredCompanions::kept(elsewhere));
    }

    // Another program renames or removes a sub-folder, while the program is closed or while the folder above
    // it is shown, or removes the whole folder, which is made again empty: nothing the store kept below it is
    // left, however deep, neither its companions nor its rows in the index. A sub-folder still there, even
    // hidden through the folder's hidden list, keeps its own, and so does another sub-folder.
    void aGoneSubFolderLeavesNothingBelowIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whileShown");
        QTest::newRow("renamed while closed") << "rename" << false;
        QTest::newRow("removed while closed") << "remove" << false;
        QTest::newRow("renamed while shown") << "rename" << true;
        QTest::newRow("removed while shown") << "remove" << true;
        QTest::newRow("the folder above removed and made again while closed") << "remake" << false;
        QTest::newRow("hidden while closed") << "hide" << false;
        QTest::newRow("hidden while shown") << "hide" << true;
    }
    void aGoneSubFolderLeavesNothingBelowIt()
    {
        QFETCH(QString, change);
        QFETCH(bool, whileShown);
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString unit = m_dir->filePath(QStringLiteral("Unit 1"));
        const QStringList below = {touch(QStringLiteral("Unit 1/board.jpg")),
                                   touch(QStringLiteral("Unit 1/Week 2/chalk.jpg"))};
        const QString other = touch(QStringLiteral("Unit 2/desk.jpg"));
        for (const QString &path : below + QStringList{other})
            StoredCompanions::give(path, QStringLiteral("slate"));
        if (whileShown) {
            follow();
            // The entry's own look over the folder is done before the change.
            const QFuture<void> entered = store->followChanges({}, {});
            QTRY_VERIFY_WITH_TIMEOUT(entered.isFinished(), kFreshnessTimeoutMs);
            QVERIFY(StoredCompanions::kept(below.first()));
        }
        if (change == QLatin1String("rename")) {
            QVERIFY(QDir().rename(unit, m_dir->filePath(QStringLiteral("Unit 1 (2019)"))));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QDir(unit).removeRecursively());
        } else if (change == QLatin1String("remake")) {
            QVERIFY(QDir(m_dir->path()).removeRecursively());
            QVERIFY(QDir().mkpath(m_dir->path()));
        } else {
            QFile hiddenList(m_dir->filePath(QStringLiteral(".hidden")));
            QVERIFY(hiddenList.open(QIODevice::WriteOnly));
            hiddenList.write("Unit 1\n");
        }
        if (whileShown)
            QTRY_VERIFY_WITH_TIMEOUT(!rowNames().contains(QStringLiteral("Unit 1")) && m_freshness->inStep(),
                                     kFreshnessTimeoutMs);
        else
            follow();
        // Cleared on the store's worker: a batch asked for after it ends after it.
        const QFuture<void> after = store->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kFreshnessTimeoutMs);
        const bool gone = change != QLatin1String("hide");
        for (const QString &path : below)
            QVERIFY2(gone ? StoredCompanions::gone(path) : StoredCompanions::kept(path), qPrintable(path));
        QCOMPARE(QFileInfo::exists(store->mirrorPath(unit)), !gone);
        // Nothing is left beside the cache root either.
        QCOMPARE(QDir(QFileInfo(MediaFileStore::cacheRootPath()).absolutePath())
                     .entryList({QStringLiteral("Lumo.*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QCOMPARE(StoredCompanions::kept(other), change != QLatin1String("remake"));
        QCOMPARE(StoredCompanions::gone(other), change == QLatin1String("remake"));
        // The index's rows below it go with them.
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QVERIFY(index->waitForWrites());
        MediaLibraryDatabase::release();
        QCOMPARE(StoredCompanions::indexedNames(unit)
                     + StoredCompanions::indexedNames(unit + QStringLiteral("/Week 2")),
                 gone ? QStringList() : (QStringList{"board.jpg", "chalk.jpg"}));
    }

    // A link in the cache tree, in the place of a gone sub-folder's cache folder, is no cache folder of the
    // store's: the folder it leads to keeps its files.
    void aLinkInTheCacheTreeIsNotFollowed()
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString elsewhere = TestMedia::writeFile(m_dir->filePath(QStringLiteral("Elsewhere/notes.txt")), "notes");
        const QString link = store->mirrorPath(m_dir->filePath(QStringLiteral("Unit 1")));
        store->makeCacheFolder(m_dir->path());
        QVERIFY(QFile::link(QFileInfo(elsewhere).absolutePath(), link));
        follow();
        const QFuture<void> after = store->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kFreshnessTimeoutMs);
        QVERIFY(QFileInfo::exists(elsewhere));
        QFile::remove(link);
    }

    // Another program cleared out a folder of hundreds of thousands: every slice of the GUI thread's work
    // removes rows however long the looking takes, so the rows catch up. The rows are folders' (the rows'
    // work is the same), so that no batch of hundreds of thousands of companions to look for follows.
    void aHugeFolderAllGoneCatchesUp()
    {
        constexpr int kRows = 300000;
        FolderListing listing;
        listing.names.reserve(kRows);
        QList<MediaImpl *> records;
        records.reserve(kRows);
        const QDir folder(m_dir->path());
        for (int i = 0; i < kRows; ++i) {
            listing.names.append(QStringLiteral("Snapshot_%1.jpg").arg(i));
            records.append(FolderListing::newRecord(folder.absoluteFilePath(listing.names.last()),
                                                    MediaImpl::TYPE_FOLDER));
        }
        m_rows->appendRecords(records);
        for (MediaImpl *record : std::as_const(records))
            record->release();
        records.clear();
        QSignalSpy removed(m_freshness.get(), &FolderFreshness::rowsRemoved);
        // The listing the rows came from names files no longer there: the first reading finds them all gone.
        m_freshness->follow(m_dir->path(), listing);
        QTRY_COMPARE_WITH_TIMEOUT(m_rows->rowCount(), 0, kHugeFolderTimeoutMs);
        QVERIFY(m_freshness->inStep());
        int told = 0;
        for (const QList<QVariant> &signal : std::as_const(removed))
            told += int(signal.at(0).value<QList<int>>().size());
        QCOMPARE(told, kRows);
        // The store's batch for them (the index's rows below each folder looked for) is done before the next
        // test, however much slower this build runs it.
        const QFuture<void> after = MediaFileStore::getInstance()->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kHugeFolderTimeoutMs * TestTimeScale::total());
    }

    // Another program clears out every fourth file of a folder (a clean-up by date): the rows of a reading's
    // names that went leave the list in one change, which the sorted list follows once, and the views are told
    // once; the rows left are the files' and keep their order.
    void rowsSpreadOverTheListGoInOneChange()
    {
        constexpr int kFiles = 400;
        QStringList files;
        for (int i = 0; i < kFiles; ++i)
            files.append(touch(QStringLiteral("Snapshot_%1.jpg").arg(i)));
        // The rows come from a listing taken before the clean-up: the first reading finds all its names gone.
        const FolderListing listing = FolderListing::read(m_dir->path(), true);
        QStringList left;
        for (int i = 0; i < kFiles; ++i) {
            if (i % 4 == 1)
                QVERIFY(QFile::remove(files.at(i)));
            else
                left.append(QFileInfo(files.at(i)).fileName());
        }
        showRows(listing);
        MediaLibSortFilterModel sorted;
        sorted.setSourceModel(m_rows.get());
        sorted.sort(0);
        QSignalSpy modelRemovals(m_rows.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy modelLayouts(m_rows.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy sortedRemovals(&sorted, &QAbstractItemModel::rowsRemoved);
        QSignalSpy told(m_freshness.get(), &FolderFreshness::rowsRemoved);
        m_freshness->follow(m_dir->path(), listing);
        QTRY_COMPARE_WITH_TIMEOUT(m_rows->rowCount(), int(left.size()), kFreshnessTimeoutMs);
        QCOMPARE(modelRemovals.size() + modelLayouts.size(), 1);
        QCOMPARE(sortedRemovals.size(), 0);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().at(0).value<QList<int>>().size(), kFiles / 4);
        QStringList shown;
        for (int row = 0; row < sorted.rowCount(); ++row)
            shown.append(sorted.data(sorted.index(row, 0)).toString());
        QCOMPARE(shown, left);
        // The store's batch for them is done before the next test.
        const QFuture<void> after = MediaFileStore::getInstance()->followChanges({}, {});
        QTRY_VERIFY_WITH_TIMEOUT(after.isFinished(), kFreshnessTimeoutMs);
    }

    // A rename gives the row's record the new name; the watch then finds the new name added and the old one
    // gone. The row stays the one, and takes its place in the sorted list: alone, or among a burst of new
    // files (a folder copied in meanwhile), whose names are looked up another way.
    void aRenamedEntryKeepsItsOneRow_data()
    {
        QTest::addColumn<int>("copiedIn");
        QTest::newRow("alone") << 0;
        QTest::newRow("among a burst of new files") << 40;
    }
    void aRenamedEntryKeepsItsOneRow()
    {
        QFETCH(int, copiedIn);
        touch(QStringLiteral("a.jpg"));
        touch(QStringLiteral("b.jpg"));
        follow();
        MediaLibSortFilterModel sorted;
        sorted.setSourceModel(m_rows.get());
        sorted.sort(MediaLibTableModel::ColumnName);
        MediaImpl *renamed = rowRecord(QStringLiteral("a.jpg"));
        QVERIFY(renamed);
        QSignalSpy readings(m_freshness->watch(), &FolderWatch::changed);
        QVERIFY(StoreCalls::rename(renamed, QStringLiteral("z"), true));
        QCOMPARE(QFileInfo(renamed->path()).fileName(), QStringLiteral("z.jpg"));
        for (int i = 0; i < copiedIn; ++i)
            touch(QStringLiteral("copy %1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        m_freshness->refresh();
        // Without a row to add or remove, only the reading that found the new name tells that the rows have
        // been put in step with the rename; a loaded machine takes its time to make it.
        const auto renameRead = [&readings] {
            return std::any_of(readings.cbegin(), readings.cend(), [](const QList<QVariant> &reading) {
                return reading.at(0).toStringList().contains(QStringLiteral("z.jpg"));
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(renameRead(), kFreshnessTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_rows->rowCount(), 2 + copiedIn, kFreshnessTimeoutMs);
        QTest::qWait(2 * FolderWatch::kSyncIntervalMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_freshness->inStep(), kFreshnessTimeoutMs);
        QCOMPARE(m_rows->rowCount(), 2 + copiedIn);
        QCOMPARE(rowNames().mid(0, 2), QStringList({"z.jpg", "b.jpg"}));
        QCOMPARE(m_rows->mediaList().first(), renamed);
        QCOMPARE(sorted.index(0, 0).data().toString(), QStringLiteral("b.jpg"));
        QCOMPARE(sorted.index(1 + copiedIn, 0).data().toString(), QStringLiteral("z.jpg"));
    }

    // The information dialog may rename a file over another, which it deleted first: the renamed record keeps
    // its row, whichever comes first, the other one's row goes (the tiles are told its number), and the
    // folder is watched again.
    void aFileRenamedOverAnotherLeavesItsOwnRow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("the renamed file's row first") << "a.jpg";
        QTest::newRow("the renamed file's row last") << "c.jpg";
    }
    void aFileRenamedOverAnotherLeavesItsOwnRow()
    {
        QFETCH(QString, from);
        touch(QStringLiteral("a.jpg"));
        const QString replaced = touch(QStringLiteral("b.jpg"));
        touch(QStringLiteral("c.jpg"));
        follow();
        MediaImpl *renamed = rowRecord(from);
        QVERIFY(renamed);
        const int replacedRow = int(m_rows->mediaList().indexOf(rowRecord(QStringLiteral("b.jpg"))));
        QSignalSpy removed(m_freshness.get(), &FolderFreshness::rowsRemoved);
        QVERIFY(QFile::remove(replaced));
        m_freshness->renameStarting(renamed);
        QVERIFY(!m_freshness->isWatching());
        QVERIFY(QFile::rename(renamed->path(), replaced));
        renamed->setPath(replaced);
        m_freshness->renameFinished(renamed);
        // Started again on the folder's own threads.
        QTRY_VERIFY_WITH_TIMEOUT(m_freshness->isWatching(), kFreshnessTimeoutMs);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(0).value<QList<int>>(), QList<int>{replacedRow});
        QVERIFY(m_rows->mediaList().contains(renamed));
        QCOMPARE(rowNames().count(QStringLiteral("b.jpg")), 1);
        QVERIFY(QFileInfo::exists(replaced));
    }
};

QUILLO_TEST_MAIN(TestFolderFreshness)
#include "tst_FolderFreshness.moc"
