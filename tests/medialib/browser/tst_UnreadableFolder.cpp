#include "DialogWatchdog.h"
#include "FolderWatch.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MediaThumbnailObj.h"
#include "MessageBoxScript.h"
#include "ReadRestrictedApplication.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "ShownRows.h"
#include "StoreCalls.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString kDenied = QStringLiteral("This folder cannot be opened: you may not read it.");
// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;
// As long as another program kept a folder from the user in the cases seen: the watcher hears the change of
// mode, and the poll reads the folder several times meanwhile.
constexpr int kUnreadableMs = 1500;
constexpr QFileDevice::Permissions kAllRights = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner;

} // namespace

// A folder the user may not read is told, not shown as an empty folder.
class TestUnreadableFolder : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    std::optional<DialogWatchdog> m_watchdog;
    QString m_media;
    QString m_locked;
    MediaLibraryImpl *m_service = nullptr;

    // A folder is read on the panel's own thread, and on a busy machine its answer comes after the window's
    // short wait: every check of what is shown, or of the box it brings, waits for the reading to end.
    void openLibrary() { m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr)); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!ReadRestrictedApplication::restricted())
            QSKIP("the capabilities that let root read any folder cannot be given up here");
    }

    void init()
    {
        m_watchdog.emplace();
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        m_media = m_root->filePath(QStringLiteral("Media Library"));
        m_locked = QDir(m_media).filePath(QStringLiteral("Locked"));
        QVERIFY(QDir().mkpath(m_locked));
        TestMedia::writeFile(QDir(m_media).filePath(QStringLiteral("board.jpg")), "media");
        TestMedia::writeFile(QDir(m_locked).filePath(QStringLiteral("exam.jpg")), "media");
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->release();
    }

    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        // The owner may always give the rights back, so that the folder can be removed.
        QFile::setPermissions(m_locked, kAllRights);
        QFile::setPermissions(m_media, kAllRights);
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    void aFolderThatCannotBeReadIsToldAndNotEntered_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("denied");
        QTest::newRow("no rights") << 0 << true;
        QTest::newRow("names but not the entries") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner) << true;
        QTest::newRow("entries but not the names") << int(QFileDevice::ExeOwner | QFileDevice::WriteOwner) << true;
        QTest::newRow("readable") << int(QFileDevice::ReadOwner | QFileDevice::ExeOwner) << false;
    }
    void aFolderThatCannotBeReadIsToldAndNotEntered()
    {
        QFETCH(int, permissions);
        QFETCH(bool, denied);
        openLibrary();
        MediaLibraryPanel *panel = m_service->panel();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), kFreshnessTimeoutMs);
        QCOMPARE(ShownRows::names(panel->folderModel()), QStringList({"Locked", "board.jpg"}));
        QVERIFY(QFile::setPermissions(m_locked, QFileDevice::Permissions(permissions)));

        MessageBoxScript boxes;
        panel->changeDirectory(QDir(m_locked));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), kFreshnessTimeoutMs);
        if (!denied) {
            QVERIFY(boxes.shown().isEmpty());
            QCOMPARE(panel->currentFolder().absolutePath(), m_locked);
            QCOMPARE(ShownRows::names(panel->folderModel()), QStringList({"exam.jpg"}));
            return;
        }
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.lastText(), kDenied);
        QCOMPARE(boxes.shown().first().informativeText, QDir::toNativeSeparators(m_locked));
        // The folder shown before stays, with its rows and tiles.
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        QCOMPARE(panel->shownPath(), m_media);
        QCOMPARE(ShownRows::names(panel->folderModel()), QStringList({"Locked", "board.jpg"}));
        QCOMPARE(panel->thumbnailView()->entryCount(), 2);
    }

    // Another program takes the rights of the shown folder away for a moment (all of them, or the reading of
    // its names only), then gives them back. A file that cannot be looked at is not gone: the view keeps its
    // rows meanwhile and stays in the folder, every file keeps its information file (with its keywords) and
    // its thumbnail, and what came meanwhile shows once the folder can be read again.
    void aShownFolderUnreadableForAMomentKeepsEverything_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::newRow("no rights") << 0;
        QTest::newRow("entries but not the names") << int(QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    }
    void aShownFolderUnreadableForAMomentKeepsEverything()
    {
        QFETCH(int, permissions);
        QStringList slides;
        for (int i = 1; i <= 6; ++i) {
            slides.append(QDir(m_media).filePath(QStringLiteral("slide%1.jpg").arg(i)));
            TestMedia::writeFile(slides.last(), "media");
            StoredCompanions::give(slides.last(), QStringLiteral("unit%1").arg(i));
        }
        openLibrary();
        MediaLibraryPanel *panel = m_service->panel();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), kFreshnessTimeoutMs);
        const QStringList shown = ShownRows::names(panel->folderModel());
        QCOMPARE(shown.size(), 8);

        QVERIFY(QFile::setPermissions(m_media, QFileDevice::Permissions(permissions)));
        const QString late = QDir(m_media).filePath(QStringLiteral("late.jpg"));
        const bool writable = permissions & QFileDevice::ExeOwner;
        if (writable)
            TestMedia::writeFile(late, "media");
        QTest::qWait(kUnreadableMs);
        const QStringList whileUnreadable = ShownRows::names(panel->folderModel());
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        // Whatever the store was handed meanwhile is done before the rights come back.
        StoredCompanions::waitForStore(kFreshnessTimeoutMs);
        QVERIFY(QFile::setPermissions(m_media, kAllRights));

        if (writable)
            QTRY_VERIFY_WITH_TIMEOUT(ShownRows::names(panel->folderModel()).contains(QStringLiteral("late.jpg")),
                                     kFreshnessTimeoutMs);
        QTest::qWait(2 * FolderWatch::kSyncIntervalMs);
        StoredCompanions::waitForStore(kFreshnessTimeoutMs);
        QCOMPARE(ShownRows::names(panel->folderModel()).size(), shown.size() + (writable ? 1 : 0));
        for (int i = 0; i < slides.size(); ++i) {
            QVERIFY2(StoredCompanions::kept(slides.at(i)), qPrintable(slides.at(i)));
            QCOMPARE(StoredCompanions::keywords(slides.at(i)), QStringList{QStringLiteral("unit%1").arg(i + 1)});
        }
        QCOMPARE(whileUnreadable, shown);
    }

    // The store's batch for files another program removed, and the user's Delete, look at each file: one whose
    // folder may not be searched now is not gone and keeps all the store has for it (the Delete says it
    // failed), while one its folder, searched, lacks loses its own. A look over the folders (at an entry) keeps
    // the store's own of a sub-folder that cannot be read, and of a folder that cannot be read.
    void aFileThatCannotBeLookedAtIsNotGone()
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString exam = QDir(m_locked).filePath(QStringLiteral("exam.jpg"));
        const QString gone = QDir(m_media).filePath(QStringLiteral("gone.jpg"));
        StoredCompanions::give(exam, QStringLiteral("quiz"));
        StoredCompanions::give(gone, QStringLiteral("lost"));
        QVERIFY(QFile::setPermissions(m_locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        const QFuture<void> batch = store->followChanges({}, {exam, gone});
        QTRY_VERIFY_WITH_TIMEOUT(batch.isFinished(), kFreshnessTimeoutMs);
        QVERIFY(StoredCompanions::kept(exam));
        QVERIFY(StoredCompanions::gone(gone));

        for (const QString &folder : {m_media, m_locked})
            store->clearStrayCompanions(folder);
        StoredCompanions::waitForStore(kFreshnessTimeoutMs);
        QVERIFY(StoredCompanions::kept(exam));

        MessageBoxScript boxes;
        auto *record = new MediaImpl(exam);
        StoreCalls::remove(record);
        record->release();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.lastText(), QStringLiteral("Delete file failed.\nThis file may be read-only or in use."));
        QVERIFY(StoredCompanions::kept(exam));
        QVERIFY(QFile::setPermissions(m_locked, kAllRights));
        QVERIFY(QFileInfo::exists(exam));
        QCOMPARE(StoredCompanions::keywords(exam), QStringList{QStringLiteral("quiz")});
    }

    // In the thumbnail view the user double-clicks the tile of a folder they may not read: after the box, the
    // tile is still shown where it was.
    void aRefusedFoldersTileStaysInSight()
    {
        openLibrary();
        MediaLibraryPanel *panel = m_service->panel();
        panel->resize(320, 520);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->changeViewMode();
        MediaLibThumbnailView *tiles = panel->thumbnailView();
        const auto lockedTile = [tiles, this]() -> MediaThumbnailObj * {
            for (MediaThumbnailObj *tile : tiles->thumbnails()) {
                if (tile->media()->path() == m_locked)
                    return tile;
            }
            return nullptr;
        };
        QTRY_VERIFY(lockedTile() && lockedTile()->isVisible());
        const QRect place = lockedTile()->geometry();
        QVERIFY(QFile::setPermissions(m_locked, QFileDevice::WriteOwner));

        MessageBoxScript boxes;
        QTest::mouseDClick(tiles, Qt::LeftButton, {}, place.center());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), kFreshnessTimeoutMs);
        QCOMPARE(boxes.lastText(), kDenied);
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        MediaThumbnailObj *tile = lockedTile();
        QVERIFY(tile);
        QVERIFY(tile->isVisible());
        QCOMPARE(tile->geometry(), place);
        QVERIFY(!Screenshot::save(panel, QStringLiteral("unreadable-folder-tile-after-the-box")).isEmpty());
    }

    // The media folder itself cannot be read when the library starts: there is nothing else to show, so it is
    // shown empty, and the user is told why.
    void anUnreadableMediaFolderIsToldAtTheStart()
    {
        QVERIFY(QFile::setPermissions(m_media, QFileDevice::WriteOwner));
        MessageBoxScript boxes;
        openLibrary();
        MediaLibraryPanel *panel = m_service->panel();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), kFreshnessTimeoutMs);
        QCOMPARE(boxes.lastText(), kDenied);
        QCOMPARE(panel->currentFolder().absolutePath(), m_media);
        QVERIFY(panel->folderModel()->mediaList().isEmpty());
    }
};

QUILLO_TEST_MAIN_APP(TestUnreadableFolder, ReadRestrictedApplication)
#include "tst_UnreadableFolder.moc"
