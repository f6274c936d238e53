#include "CaptureFake.h"
#include "DialogWatchdog.h"
#include "LatenessProbe.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "SettingImpl.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UploadFake.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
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
// The tick whose lateness stands for the event loop's holds.
constexpr int kTickMs = 5;

// The names of the folder's files whose name rows the keyword index holds, read through a connection of the
// calling thread's own, so that a read that waits for the index's lock holds up no event loop.
QStringList indexedNames(const QString &folder)
{
    const QString connection = QStringLiteral("burst-check-%1").arg(quintptr(QThread::currentThreadId()));
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select fileName, suffix from 'files' where dirPath = ? and role = 0"));
            query.addBindValue(folder.toLower());
            query.exec();
            while (query.next()) {
                const QString suffix = query.value(1).toString();
                names.append(query.value(0).toString() + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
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
// for each file follow the disk, with only the user's Delete removing a file.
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
        QFuture<QStringList> reading = QtConcurrent::run(indexedNames, folder);
        while (!m_rowDeadline.hasExpired()) {
            QTest::qWait(50);
            if (!reading.isFinished())
                continue;
            if (reading.result() == names)
                return true;
            reading = QtConcurrent::run(indexedNames, folder);
        }
        return false;
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace(kRowMs + kWatchdogMarginMs);
        m_rowDeadline.setRemainingTime(kRowMs * DialogWatchdog::timeScale());
        m_root.emplace();
        QVERIFY(m_root->isValid());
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
        qInfo("longest hold of the GUI thread while the panel followed: %.0f ms", probe.worstMs() + kTickMs);
        QVERIFY2(probe.worstMs() < kLongestHoldMs,
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(probe.worstMs() + kTickMs)));

        QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::gone(goneWithKeywords), remainingMs());
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(added.cbegin(), added.cend(),
                                             [](const QString &path) {
                                                 return MediaFileStore::getInstance()->hasInfoFile(path);
                                             }),
                                 remainingMs());
        QVERIFY(QFileInfo::exists(hidden));
        QVERIFY(StoredCompanions::kept(hidden));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QCOMPARE(index->searchKeyword(QStringLiteral("easel")), QStringList{hidden});
        MediaLibraryDatabase::release();
        QCOMPARE(panel->thumbnailView()->entryCount(), int(shown.size()));
    }
};

QUILLO_TEST_MAIN(TestMediaLibraryPanelBursts)
#include "tst_MediaLibraryPanelBursts.moc"
