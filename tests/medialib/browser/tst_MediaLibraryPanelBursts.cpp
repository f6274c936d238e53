#include "CaptureFake.h"
#include "DeleteFolderDialog.h"
#include "DialogWatchdog.h"
#include "IndexRows.h"
#include "LatenessProbe.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "PathCaseResolver.h"
#include "SettingImpl.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UploadFake.h"
#include "UserFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// A folder of many thousands, from which another program removes a few thousand files and into which it
// copies a camera card's worth, all at once.
constexpr int kFolderFiles = 5000;
constexpr int kRemoved = 2000;
constexpr int kAdded = 800;
#if defined(__SANITIZE_ADDRESS__)
// Sanitized code runs several times slower, and every slice of rows with it: this burst held the GUI thread
// over two seconds there, where the plain build holds it a tenth of that.
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif
// Far above what following the change costs the GUI thread on a loaded machine (tens of milliseconds),
// far below what it cost when each file was dealt with on it (tens of seconds for this change).
constexpr int kLongestHoldMs = 1500 * kSlowdown;
// What one row may take on a loaded machine, from its first file written to its last check (about 3 s
// here): its waits for the rows, the index and then the information files (each flushed to the disk) share
// it. In the sanitized tree it is stretched as the watchdog's limit is.
constexpr int kRowMs = 45000;
// The watchdog ends a row only this long after the row's own waits have all given up, so that a slow row fails
// at the wait that names what did not come. Two rows at their limit stay within a program's time limit
// (2 x 55 s of 120 s, and three times both in the sanitized tree).
constexpr int kWatchdogMarginMs = 10000;
// A folder of a term's snapshots the user visited and then deletes from its parent's view.
constexpr int kDeletedFiles = 2000;
// How long the index's writer is held at most, should the window wait for it after all: the row then fails
// rather than hangs.
constexpr int kWriterHoldMs = 30000;
// The tick whose lateness stands for the event loop's holds.
constexpr int kTickMs = 5;
// A folder of tens of thousands, a quarter of which another program removes just before the window renames
// a file of its own: the rename must not catch up with all of them at once. The sanitized tree's slower code
// makes a quarter of that folder take as long as the whole one in the plain tree.
constexpr int kLargeFolderFiles = 20000 / kSlowdown;
constexpr int kLargeRemoved = kLargeFolderFiles / 4;
// The GUI thread's own processor time in its longest stretch between two ticks: a loaded machine makes a
// thread wait for a processor, which no change of the panel shortens, but not work. Far above a slice of
// row changes (tens of milliseconds), below what catching up with thousands of removals at once cost.
constexpr int kLongestOwnWorkMs = 300 * kSlowdown;

// The folder's companions (information files and thumbnails) as the store keeps them, by name.
QStringList companionsOf(const QString &folder)
{
    const QDir mirror(MediaFileStore::getInstance()->mirrorPath(QDir(folder).absolutePath()));
    return mirror.entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The companions the files of the folder on disk should have: an information file and a thumbnail each.
QStringList companionsWanted(const QString &folder)
{
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        names << name + QStringLiteral(".mnfo") << name + QStringLiteral(".png");
    names.sort();
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// The folder's files as the index names them: every one, also those its hidden list names.
QStringList filesInLowerCase(const QString &folder)
{
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        names.append(name.toLower());
    return sorted(names);
}

} // namespace

// Another program changes thousands of files of the shown folder at once (a camera card copied in, a folder
// cleared out): the window stays live throughout, and its rows, the keyword index and what the store keeps
// for each file follow the disk, with only the user's Delete removing a file. The window's own Delete of a
// folder of thousands hands the index its work and waits for none of it.
class TestMediaLibraryPanelBursts : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_root;
    std::optional<DialogWatchdog> m_watchdog;
    std::unique_ptr<UploadFake> m_upload;
    CaptureFake m_capture;
    MediaLibraryImpl *m_service = nullptr;
    QDeadlineTimer m_rowDeadline;

    // What is left of the row's time.
    int remainingMs() const { return int(m_rowDeadline.remainingTime()); }

    // Reads the index on a worker until it names these files, letting the event loop run meanwhile.
    bool waitForIndex(const QString &folder, const QStringList &names) const
    {
        QFuture<QStringList> reading = QtConcurrent::run(StoredCompanions::indexedNames, folder);
        while (!m_rowDeadline.hasExpired()) {
            QTest::qWait(50);
            if (!reading.isFinished())
                continue;
            if (reading.result() == names)
                return true;
            reading = QtConcurrent::run(StoredCompanions::indexedNames, folder);
        }
        return false;
    }

    // Makes a folder of this many pictures and shows it, its rows in and its index in step; returns the
    // pictures' paths, none when the folder could not be shown.
    QStringList showNewFolder(const QString &folder, int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files.append(TestMedia::writeFile(folder + QStringLiteral("/Snapshot_%1.jpg").arg(i), "media"));
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr, &m_capture));
        MediaLibraryPanel *panel = m_service->panel();
        panel->show();
        panel->changeDirectory(QDir(folder));
        if (!QTest::qWaitFor([panel] { return !panel->isLoading(); }, remainingMs())
            || !waitForIndex(folder, filesInLowerCase(folder)))
            return {};
        return files;
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace(kRowMs + kWatchdogMarginMs);
        m_rowDeadline.setRemainingTime(kRowMs * TestTimeScale::total());
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        const QString media = m_root->filePath(QStringLiteral("Media Library"));
        QVERIFY(QDir().mkpath(media));
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(media);
        settings->setValue(QStringLiteral("medialibrary/mode"), QVariant());
        settings->release();
        m_upload = std::make_unique<UploadFake>();
    }

    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_upload.reset();
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    void aBurstOfChangesLeavesTheWindowLive_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("list view") << int(MediaLibraryPanel::ListMode);
        QTest::newRow("thumbnail view") << int(MediaLibraryPanel::ThumbnailMode);
    }
    void aBurstOfChangesLeavesTheWindowLive()
    {
        QFETCH(int, mode);
        const QString folder = m_root->filePath(QStringLiteral("Media Library/Time-lapse"));
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        for (int i = 0; i < kFolderFiles; ++i)
            files.append(TestMedia::writeFile(folder + QStringLiteral("/Snapshot_%1.jpg").arg(i), "media"));

        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr, &m_capture));
        MediaLibraryPanel *panel = m_service->panel();
        if (panel->viewMode() != mode)
            panel->changeViewMode();
        panel->show();
        panel->changeDirectory(QDir(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), remainingMs());
        QVERIFY(waitForIndex(folder, filesInLowerCase(folder)));

        // Two files that go had keywords, a thumbnail and an information file; one file hidden through the
        // folder's hidden list meanwhile keeps its own.
        const QString goneWithKeywords = files.at(1);
        const QString hidden = files.at(kFolderFiles - 1);
        StoredCompanions::give(goneWithKeywords, QStringLiteral("chalkboard"));
        StoredCompanions::give(hidden, QStringLiteral("easel"));

        // The other program: its files come and go while the GUI thread is elsewhere, and the panel meets
        // them all in one reading.
        for (int i = 0; i < kRemoved; ++i)
            QVERIFY(QFile::remove(files.at(i)));
        QStringList added;
        for (int i = 0; i < kAdded; ++i)
            added.append(TestMedia::writeFile(folder + QStringLiteral("/Card_%1.jpg").arg(i), "media"));
        QFile hiddenList(folder + QStringLiteral("/.hidden"));
        QVERIFY(hiddenList.open(QIODevice::WriteOnly));
        hiddenList.write(QFileInfo(hidden).fileName().toUtf8() + '\n');
        hiddenList.close();

        LatenessProbe probe(kTickMs);
        QStringList shown = QDir(folder).entryList(QDir::Files);
        shown.removeOne(QFileInfo(hidden).fileName());
        shown.sort();
        const auto rowNames = [panel] {
            QStringList names;
            for (MediaImpl *record : panel->folderModel()->mediaList())
                names.append(QFileInfo(record->path()).fileName());
            return sorted(names);
        };
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), shown, remainingMs());
        // Every file on disk has its name row, the hidden one too; the files that went have none.
        QVERIFY(waitForIndex(folder, filesInLowerCase(folder)));
        qInfo("longest hold of the GUI thread while the panel followed: %.0f ms (%.0f ms less its waits for a "
              "processor)",
              probe.worstMs() + kTickMs, probe.worstHeldMs() + kTickMs);
        QVERIFY2(probe.worstHeldMs() < kLongestHoldMs,
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms, its waits for a processor left out")
                                .arg(probe.worstHeldMs() + kTickMs)));

        QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::gone(goneWithKeywords), remainingMs());
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(added.cbegin(), added.cend(),
                                             [](const QString &path) {
                                                 return MediaFileStore::getInstance()->hasInfoFile(path);
                                             }),
                                 remainingMs());
        QVERIFY(QFileInfo::exists(hidden));
        QVERIFY(StoredCompanions::kept(hidden));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QCOMPARE(index->searchKeyword(QStringLiteral("easel")).result().paths, QStringList{hidden});
        MediaLibraryDatabase::release();
        QCOMPARE(panel->thumbnailView()->entryCount(), int(shown.size()));
    }

    // Thousands of files of a folder go while the library is elsewhere (the program closed): entering it
    // again, the window stays live while the index drops their rows and the store their information files
    // and thumbnails, and a file hidden meanwhile keeps its own.
    void aFolderEnteredWithThousandsGoneStaysLive()
    {
        const QString media = m_root->filePath(QStringLiteral("Media Library"));
        const QString folder = media + QStringLiteral("/Time-lapse");
        const QStringList files = showNewFolder(folder, kFolderFiles);
        QVERIFY(!files.isEmpty());
        MediaLibraryPanel *panel = m_service->panel();
        // Every file has its companions, as files copied in while the folder is shown get them; two of them
        // keywords too.
        MediaFileStore *store = MediaFileStore::getInstance();
        for (const QString &path : std::as_const(files)) {
            TestMedia::writeFile(store->infoFilePath(path), "<media/>");
            TestMedia::writeFile(store->thumbnailPath(path), "png");
        }
        const QString goneWithKeywords = files.at(1);
        const QString hidden = files.at(kFolderFiles - 1);
        StoredCompanions::give(goneWithKeywords, QStringLiteral("chalkboard"));
        StoredCompanions::give(hidden, QStringLiteral("easel"));

        panel->changeDirectory(QDir(media));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), remainingMs());
        for (int i = 0; i < kRemoved; ++i)
            QVERIFY(QFile::remove(files.at(i)));
        QFile hiddenList(folder + QStringLiteral("/.hidden"));
        QVERIFY(hiddenList.open(QIODevice::WriteOnly));
        hiddenList.write(QFileInfo(hidden).fileName().toUtf8() + '\n');
        hiddenList.close();

        LatenessProbe probe(kTickMs);
        panel->changeDirectory(QDir(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), remainingMs());
        QVERIFY(waitForIndex(folder, filesInLowerCase(folder)));
        const QStringList wanted = companionsWanted(folder);
        QTRY_COMPARE_WITH_TIMEOUT(companionsOf(folder), wanted, remainingMs());
        qInfo("longest hold of the GUI thread while the folder was entered: %.0f ms (%.0f ms less its waits for a "
              "processor, %.0f ms its own work)",
              probe.worstMs() + kTickMs, probe.worstHeldMs() + kTickMs, probe.worstBusyMs());
        QVERIFY2(probe.worstHeldMs() < kLongestHoldMs,
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms, its waits for a processor left out")
                                .arg(probe.worstHeldMs() + kTickMs)));
        QCOMPARE(panel->folderModel()->rowCount(), kFolderFiles - kRemoved - 1);
        QVERIFY(QFileInfo::exists(hidden));
        QVERIFY(StoredCompanions::kept(hidden));
        QVERIFY(StoredCompanions::gone(goneWithKeywords));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QCOMPARE(index->searchKeyword(QStringLiteral("easel")).result().paths, QStringList{hidden});
        MediaLibraryDatabase::release();
    }

    // The window renames a file of its own while thousands of another program's removals are still to be
    // followed: the rename waits for no reading of the folder and catches up with none of them at once.
    void theWindowsOwnRenameAmidThousandsOfChangesStaysLive()
    {
        const QString folder = m_root->filePath(QStringLiteral("Media Library/Series"));
        const QStringList files = showNewFolder(folder, kLargeFolderFiles);
        QVERIFY(!files.isEmpty());
        MediaLibraryPanel *panel = m_service->panel();
        MediaLibTableModel *rows = panel->folderModel();
        const qsizetype kept = files.size() / 2;
        const int renamedRow = int(MediaImpl::indexOfPath(rows->mediaList(), files.at(kept)));
        QVERIFY(renamedRow >= 0);
        MediaImpl *renamed = rows->mediaList().at(renamedRow);

        // Every fourth file, spread over the whole list, goes at once; the next turn the user renames one.
        for (int i = 0; i < kLargeRemoved; ++i)
            QVERIFY(QFile::remove(files.at(4 * i + 1)));
        LatenessProbe probe(kTickMs);
        QVERIFY(rows->setData(rows->index(renamedRow, MediaLibTableModel::ColumnName), QStringLiteral("Renamed")));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(renamed->path()).fileName(), QStringLiteral("Renamed.jpg"), remainingMs());
        QStringList onDisk = QDir(folder).entryList(QDir::Files);
        onDisk.sort();
        const auto rowNames = [rows] {
            QStringList names;
            for (MediaImpl *record : rows->mediaList())
                names.append(QFileInfo(record->path()).fileName());
            return sorted(names);
        };
        // Counted while they follow: naming tens of thousands of rows is a hold of the test's own.
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), int(onDisk.size()), remainingMs());
        QVERIFY(waitForIndex(folder, filesInLowerCase(folder)));
        QTRY_VERIFY_WITH_TIMEOUT(panel->freshness()->inStep(), remainingMs());
        QCOMPARE(rowNames(), onDisk);
        qInfo("longest hold of the GUI thread after the rename: %.0f ms (%.0f ms less its waits for a processor, "
              "%.0f ms its own work at most)",
              probe.worstMs() + kTickMs, probe.worstHeldMs() + kTickMs, probe.worstBusyMs());
        QVERIFY2(probe.worstBusyMs() < kLongestOwnWorkMs,
                 qPrintable(QStringLiteral("the GUI thread worked %1 ms in one stretch").arg(probe.worstBusyMs())));
        QVERIFY2(probe.worstHeldMs() < kLongestHoldMs,
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms, its waits for a processor left out")
                                .arg(probe.worstHeldMs() + kTickMs)));
        QVERIFY(rows->mediaList().contains(renamed));
    }

    void deletingAVisitedFolderWaitsForNothing_data()
    {
        QTest::addColumn<bool>("search");
        QTest::newRow("then a search") << true;
        QTest::newRow("then another folder entered") << false;
    }

    // A visited folder of thousands (each file's index rows to go) deleted from its parent's view, then at once a
    // search typed or another folder entered. The index's writer is held meanwhile, so a window that waited for
    // it would stay held; the seams count the index's statements and folder listings made on the GUI thread.
    // Once the writer goes on, the index holds no row of the deleted files and the search shows its results.
    void deletingAVisitedFolderWaitsForNothing()
    {
        QFETCH(bool, search);
        const QString media = m_root->filePath(QStringLiteral("Media Library"));
        const QString term = media + QStringLiteral("/Term 1");
        const QString other = media + QStringLiteral("/Other");
        const QString harbour = TestMedia::writeFile(other + QStringLiteral("/Harbour.jpg"), "media");
        const QString held = TestMedia::writeFile(m_root->filePath(QStringLiteral("Held/new.jpg")), "media");
        QVERIFY(!showNewFolder(term, kDeletedFiles).isEmpty());
        MediaLibraryPanel *panel = m_service->panel();
        StoredCompanions::give(harbour, QStringLiteral("lighthouse"));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        panel->changeDirectory(QDir(media));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), int(m_rowDeadline.remainingTime()));
        QVERIFY(index->waitForWrites());

        // The writer is held in the middle of a sync of a folder of its own.
        QSemaphore reading;
        QSemaphore go;
        std::atomic<bool> heldTooLong{false};
        index->setSyncReadHook([&] {
            reading.release();
            heldTooLong = !go.tryAcquire(1, kWriterHoldMs * TestTimeScale::total());
        });
        QFuture<QStringList> holding = index->syncFolderInBackground(QDir(QFileInfo(held).absolutePath()));
        index->setSyncReadHook({});
        QVERIFY(reading.tryAcquire(1, int(m_rowDeadline.remainingTime())));
        {
            const auto letGo = qScopeGuard([&] { go.release(); });
            const qint64 statements = IndexRows::statementsOnThisThread();
            const qint64 listings = PathCaseResolver::listingsOnThisThread();
            {
                DeleteFolderDialog dialog(panel);
                QVERIFY(dialog.deleteFolder(term, false));
            }
            QVERIFY(!QFileInfo::exists(term));
            if (search) {
                auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
                edit->setText(QStringLiteral("lighthouse"));
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                panel->changeDirectory(QDir(other));
                QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), int(m_rowDeadline.remainingTime()));
                QCOMPARE(panel->folderModel()->rowCount(), 1);
            }
            QCoreApplication::processEvents();
            // The search's results wait for the index, which has not got to them.
            QVERIFY(!panel->searchModel());
            QVERIFY(!holding.isFinished());
            QCOMPARE(IndexRows::statementsOnThisThread() - statements, 0);
            QCOMPARE(PathCaseResolver::listingsOnThisThread() - listings, 0);
        }
        QVERIFY(index->waitForWrites());
        QVERIFY(!heldTooLong);
        QCoreApplication::sendPostedEvents();
        if (search) {
            QVERIFY(panel->searchModel());
            QCOMPARE(panel->searchModel()->rowCount(), 1);
            QCOMPARE(panel->shownPath(), QStringLiteral("Search result: lighthouse"));
        }
        QCOMPARE(StoredCompanions::indexedNames(term), QStringList());
    }
};

QUILLO_TEST_MAIN(TestMediaLibraryPanelBursts)
#include "tst_MediaLibraryPanelBursts.moc"
