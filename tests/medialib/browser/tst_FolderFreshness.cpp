#include "FolderFreshness.h"
#include "FolderListing.h"
#include "FolderWatch.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibraryDatabase.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;

QStringList search(const QString &text)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QStringList found = index->searchKeywords(index->parseKeywords(text));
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

    QStringList rowNames() const
    {
        QStringList names;
        for (MediaImpl *record : m_rows->mediaList())
            names.append(QFileInfo(record->path()).fileName());
        return names;
    }

    MediaImpl *rowRecord(const QString &name) const
    {
        for (MediaImpl *record : m_rows->mediaList()) {
            if (QFileInfo(record->path()).fileName() == name)
                return record;
        }
        return nullptr;
    }

    // The rows of the folder and its cache folder as the panel makes them, then followed.
    void follow()
    {
        const FolderListing listing = FolderListing::read(m_dir->path(), true);
        QList<MediaImpl *> records;
        for (const FolderListing::Entry &entry : listing.entries)
            records.append(FolderListing::newRecord(entry.path, entry.type));
        m_rows->appendRecords(records);
        for (MediaImpl *record : std::as_const(records))
            record->release();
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

    // A reading that began before the newest listing comes back after it: the watch drops it, so the files
    // that came meanwhile are not reported gone; they keep their rows, and stay on disk.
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
        QCOMPARE(rowNames(), QStringList({"a.jpg", "b.jpg"}));
        resume.release();
        QTRY_VERIFY_WITH_TIMEOUT(back, kFreshnessTimeoutMs);
        // Long enough for the slow reading's result to be handed over.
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
        const QString path = touch(QStringLiteral("board.jpg"));
        StoredCompanions::give(path, QStringLiteral("easel"));
        if (!back)
            QVERIFY(QFile::remove(path));
        m_freshness->addMissingFile(path);
        m_freshness->clearMissingFiles();
        QCOMPARE(QFileInfo::exists(path), back);
        QCOMPARE(StoredCompanions::kept(path), back);
        QCOMPARE(MediaFileStore::getInstance()->hasInfoFile(path), back);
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
        MediaFileStore::getInstance()->renameMediaFile(renamed, QStringLiteral("z"), true);
        QCOMPARE(QFileInfo(renamed->path()).fileName(), QStringLiteral("z.jpg"));
        for (int i = 0; i < copiedIn; ++i)
            touch(QStringLiteral("copy %1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        m_freshness->refresh();
        QTest::qWait(2 * FolderWatch::kSyncIntervalMs);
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
        m_freshness->renameStarting();
        QVERIFY(!m_freshness->isWatching());
        QVERIFY(QFile::rename(renamed->path(), replaced));
        renamed->setPath(replaced);
        m_freshness->renameFinished(renamed);
        QVERIFY(m_freshness->isWatching());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(0).value<QList<int>>(), QList<int>{replacedRow});
        QVERIFY(m_rows->mediaList().contains(renamed));
        QCOMPARE(rowNames().count(QStringLiteral("b.jpg")), 1);
        QVERIFY(QFileInfo::exists(replaced));
    }
};

QUILLO_TEST_MAIN(TestFolderFreshness)
#include "tst_FolderFreshness.moc"
