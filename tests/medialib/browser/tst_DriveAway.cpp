#include "DialogWatchdog.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MessageBoxScript.h"
#include "MountPlaces.h"
#include "MountTable.h"
#include "PrivateMount.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "ShownRows.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

const QString kCannotBeRead = QStringLiteral("This folder cannot be read.");
// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;
// Long enough for the watch to have read a folder whose drive went several times, and for whatever a reading
// would have handed on to the index and the store to have reached them.
constexpr int kAwayMs = 2000;
// Each case waits for the poll over several seconds by design; a box would still be ended long before the test
// program's limit.
constexpr int kWatchdogMs = 60000;

const QStringList kDriveFiles = {QStringLiteral("clip.avi"), QStringLiteral("photo.jpg")};

// Waits for what the index's writer and the store's worker were handed before.
void waitForIndexAndStore()
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QVERIFY(index->waitForWrites());
    MediaLibraryDatabase::release();
    StoredCompanions::waitForStore(kFreshnessTimeoutMs);
}

QStringList searched(const QString &keyword)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QStringList found = index->searchKeyword(keyword).result().paths;
    MediaLibraryDatabase::release();
    for (QString &path : found)
        path = QFileInfo(path).fileName();
    return found;
}

} // namespace

// A drive that goes away under the media library (unmounted, unplugged, a share gone) is a drive that is not
// there, not a folder whose files were removed: what the user wrote for its files (keywords in information
// files and the index, thumbnails) and the rows shown stay until the drive is back.
class TestDriveAway : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    std::optional<DialogWatchdog> m_watchdog;
    QString m_media;
    QString m_drive;
    MediaLibraryImpl *m_service = nullptr;
    MediaLibraryPanel *m_panel = nullptr;

    void showPanel()
    {
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr));
        m_panel = m_service->panel();
        m_panel->resize(420, 520);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    }

    // The folder is kept as it was: its rows (when shown), its files' information files with their keywords,
    // their thumbnails and their index rows.
    void verifyKept(const QString &folder, bool rowsShown)
    {
        waitForIndexAndStore();
        if (rowsShown)
            QCOMPARE(ShownRows::sortedNames(m_panel->folderModel()), kDriveFiles);
        QVERIFY(StoredCompanions::kept(QDir(folder).filePath(QStringLiteral("photo.jpg"))));
        QVERIFY(StoredCompanions::kept(QDir(folder).filePath(QStringLiteral("clip.avi"))));
        QCOMPARE(StoredCompanions::keywords(QDir(folder).filePath(QStringLiteral("photo.jpg"))),
                 QStringList{"stickkey"});
        QCOMPARE(StoredCompanions::indexedNames(folder), kDriveFiles);
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace(kWatchdogMs);
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        m_media = m_root->filePath(QStringLiteral("Media Library"));
        m_drive = QDir(m_media).filePath(QStringLiteral("Drive"));
        QVERIFY(QDir().mkpath(m_drive));
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->release();
    }

    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_panel = nullptr;
        MountPlaces::setTableSource(nullptr);
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    // A drive (a folder of the media folder that is a mount) taken away while one of its folders is shown: the
    // folder says it cannot be read and keeps its rows, nothing of its files goes, also when it is entered
    // again or searched meanwhile, and once the drive is back its files are shown with their keywords.
    void aDriveUnmountedUnderAShownFolderKeepsWhatTheUserWrote_data()
    {
        QTest::addColumn<QString>("below");
        QTest::newRow("the drive's own folder") << QString();
        QTest::newRow("a folder on the drive") << QStringLiteral("Unit 1");
    }
    void aDriveUnmountedUnderAShownFolderKeepsWhatTheUserWrote()
    {
        QFETCH(QString, below);
        const QString stick = m_root->filePath(QStringLiteral("Stick"));
        const QDir onStick(QDir(stick).filePath(below));
        QVERIFY(QDir().mkpath(onStick.path()));
        TestMedia::writeFile(onStick.filePath(QStringLiteral("photo.jpg")), "media");
        TestMedia::writeFile(onStick.filePath(QStringLiteral("clip.avi")), "media");
        std::optional<PrivateMount> mount(PrivateMount::bind(stick, m_drive));
        if (!mount->isMounted())
            return;
        const QString shown = QDir::cleanPath(QDir(m_drive).filePath(below));
        MessageBoxScript boxes;
        showPanel();
        m_panel->changeDirectory(QDir(shown));
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(m_panel->folderModel()), kDriveFiles, kFreshnessTimeoutMs);
        StoredCompanions::give(QDir(shown).filePath(QStringLiteral("photo.jpg")), QStringLiteral("stickkey"));
        StoredCompanions::give(QDir(shown).filePath(QStringLiteral("clip.avi")), QStringLiteral("clipkey"));
        verifyKept(shown, true);

        mount->unmount();
        QLabel *notice = m_panel->folderNotice();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(notice->text(), kCannotBeRead);
        QTest::qWait(kAwayMs);
        QCOMPARE(m_panel->shownPath(), shown);
        verifyKept(shown, true);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("drive-away-folder-kept")).isEmpty());
        // Searched, and entered again: a look at each of its files finds none, and no folder of the drive.
        QVERIFY(searched(QStringLiteral("stickkey")).isEmpty());
        m_panel->changeDirectory(QDir(m_media));
        m_panel->changeDirectory(QDir(shown));
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(notice->text(), kCannotBeRead);
        QTest::qWait(kAwayMs);
        verifyKept(shown, false);
        QVERIFY(boxes.shown().isEmpty());

        mount.emplace(PrivateMount::bind(stick, m_drive));
        QVERIFY(mount->isMounted());
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(m_panel->folderModel()), kDriveFiles, kFreshnessTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), kFreshnessTimeoutMs);
        verifyKept(shown, true);
        QCOMPARE(searched(QStringLiteral("stickkey")), QStringList{"photo.jpg"});
    }

    // After a restart a drive seen before may be away: the place its mount left is an empty folder of the disk
    // below. Entered, it says it cannot be read, and neither the index's sync nor the store's look over its
    // companions takes anything of the drive's files.
    void aMountPointFoundEmptyAfterARestartKeepsWhatTheUserWrote()
    {
        QFile kernel(QStringLiteral("/proc/self/mountinfo"));
        QVERIFY(kernel.open(QIODevice::ReadOnly));
        const QByteArray table = kernel.readAll();
        const auto mounted = std::make_shared<std::atomic<bool>>(true);
        MountPlaces::setTableSource([mounted, table, line = MountTable::line(m_drive)] {
            return mounted->load() ? table + line : table;
        });
        // The run before saw the drive there, and wrote for its files; then the drive went, leaving its place
        // empty.
        QVERIFY(!MountPlaces::isAway(m_drive));
        for (const QString &name : kDriveFiles) {
            TestMedia::writeFile(QDir(m_drive).filePath(name), "media");
            StoredCompanions::give(QDir(m_drive).filePath(name),
                                   name == QLatin1String("photo.jpg") ? QStringLiteral("stickkey") : name);
        }
        waitForIndexAndStore();
        for (const QString &name : kDriveFiles)
            QVERIFY(QFile::remove(QDir(m_drive).filePath(name)));
        *mounted = false;

        showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(m_panel->folderModel()), QStringList{"Drive"},
                                  kFreshnessTimeoutMs);
        m_panel->changeDirectory(QDir(m_drive));
        QLabel *notice = m_panel->folderNotice();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(notice->text(), kCannotBeRead);
        QTest::qWait(kAwayMs);
        verifyKept(m_drive, false);
        QVERIFY(ShownRows::sortedNames(m_panel->folderModel()).isEmpty());
    }
};

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestDriveAway)
#include "tst_DriveAway.moc"
