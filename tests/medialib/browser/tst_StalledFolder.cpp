#include "DialogWatchdog.h"
#include "DriveList.h"
#include "FolderEntries.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MessageBoxScript.h"
#include "MountPlaces.h"
#include "MountTable.h"
#include "PathWorkers.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "ShownRows.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <optional>

namespace {

// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;
// A stalled reading gives up after this long, so that a window that waits for it ends the test with a failure
// rather than hanging it.
constexpr int kStallLimitMs = 10000;
// How often a stalled reading looks whether it may go on.
constexpr int kStallPollMs = 5;
// Some cases wait for the poll over several seconds by design; a box would still be ended long before the test
// program's limit.
constexpr int kWatchdogMs = 60000;

// How long the camera picture's stand-in draws while a share stalls, and the longest a frame may take: far
// below the stall, far above a smooth scale on a loaded machine.
constexpr int kDrawingMs = 1500;
constexpr qint64 kLongestFrameMs = 1000;
// The camera's frame period.
constexpr int kFramePeriodMs = 40;
// Sub-folders of the share entered one after another while it stalls: more than the threads a share may hold,
// and more than the looks the panel once kept at one time.
constexpr int kStalledFolders = 20;

// The share whose readings stall or fail (with everything below it), and how: the hook runs on the reading's
// own thread.
std::atomic<bool> stalling{false};
std::atomic<int> failWith{0};
std::atomic<int> stalledReadings{0};
// Readings of the share the global pool ran: Qt's own drawing waits for its threads.
std::atomic<int> readingsOnGlobalPool{0};
QString troubledFolder;

int troubledReading(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean != troubledFolder && !clean.startsWith(troubledFolder + QLatin1Char('/')))
        return 0;
    if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
        ++readingsOnGlobalPool;
    if (stalling.load()) {
        ++stalledReadings;
        for (int waited = 0; stalling.load() && waited < kStallLimitMs; waited += kStallPollMs)
            QThread::msleep(kStallPollMs);
        --stalledReadings;
    }
    return failWith.load();
}

// The longest the camera view took for a frame, drawing for forMs: each frame a full-HD picture drawn smoothly
// scaled into the view, which Qt's raster engine shares out over the global pool's threads and waits for.
qint64 longestFrameMs(int forMs)
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    QImage view(960, 540, QImage::Format_RGB32);
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    while (clock.elapsed() < forMs) {
        QElapsedTimer drawing;
        drawing.start();
        {
            QPainter painter(&view);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(view.rect(), frame);
        }
        longest = qMax(longest, drawing.elapsed());
        QTest::qWait(kFramePeriodMs);
    }
    return longest;
}

} // namespace

// A folder on a network share that stalls or fails: entering it never holds the window, and a folder that
// cannot be read says so.
class TestStalledFolder : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    std::optional<DialogWatchdog> m_watchdog;
    QString m_media;
    QString m_share;
    MediaLibraryImpl *m_service = nullptr;
    MediaLibraryPanel *m_panel = nullptr;

    // Double-clicks the share's row in the list, as the user enters it.
    void enterShareFromTheList()
    {
        MediaLibTableView *list = m_panel->listView();
        const QModelIndex source = m_panel->folderModel()->index(
            int(MediaImpl::indexOfPath(m_panel->folderModel()->mediaList(), m_share)), MediaLibTableModel::ColumnName);
        const QModelIndex shown = list->sortModel()->mapFromSource(source);
        QVERIFY(shown.isValid());
        list->doubleClickedOnMediaLib(shown);
    }

    // The share as a mount of its own, as a network share is: the kernel's table with one more line.
    void mountShareInTable()
    {
        MountPlaces::setTableSource([line = MountTable::line(m_share, "fuse.share", "share")] {
            QFile table(QStringLiteral("/proc/self/mountinfo"));
            return (table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray()) + line;
        });
        QCOMPARE(MountPlaces::mountOf(QDir(m_share).filePath(QStringLiteral("slide.jpg"))).point, m_share);
    }

    // Holds the share's readings and has the shown share read: true once one hangs.
    bool stallTheShownShare()
    {
        stalling = true;
        m_panel->updateFolder();
        return QTest::qWaitFor([] { return stalledReadings.load() > 0; }, kFreshnessTimeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace(kWatchdogMs);
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        m_media = m_root->filePath(QStringLiteral("Media Library"));
        m_share = QDir(m_media).filePath(QStringLiteral("Share"));
        QVERIFY(QDir().mkpath(m_share));
        TestMedia::writeFile(QDir(m_media).filePath(QStringLiteral("board.jpg")), "media");
        TestMedia::writeFile(QDir(m_share).filePath(QStringLiteral("slide.jpg")), "media");
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->release();
        troubledFolder = QDir::cleanPath(m_share);
        FolderEntries::setReadHook(&troubledReading);
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr));
        m_panel = m_service->panel();
        m_panel->resize(420, 520);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        // The folder is listed off the window's thread, which a loaded machine may not have done by the show.
        QTRY_COMPARE(ShownRows::names(m_panel->folderModel()), QStringList({"Share", "board.jpg"}));
    }

    void cleanup()
    {
        stalling = false;
        failWith = 0;
        QTRY_COMPARE_WITH_TIMEOUT(stalledReadings.load(), 0, kStallLimitMs);
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_panel = nullptr;
        FolderEntries::setReadHook(nullptr);
        MountPlaces::setTableSource(nullptr);
        readingsOnGlobalPool = 0;
        UserFolders::releaseAll();
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    // The share stalls: its row's double-click returns while its listing is still held, the panel shows the
    // folder at once and says it is being read, and fills it when the listing comes.
    void aFolderWhoseListingHangsIsShownAtOnce()
    {
        stalling = true;
        enterShareFromTheList();
        QCOMPARE(stalledReadings.load(), 1);
        QCOMPARE(m_panel->shownPath(), m_share);
        QCOMPARE(m_panel->currentFolder().absolutePath(), m_share);
        QVERIFY(m_panel->folderModel()->mediaList().isEmpty());
        QVERIFY(m_panel->isLoading());
        QLabel *notice = m_panel->folderNotice();
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Reading this folder..."));
        QCOMPARE(stalledReadings.load(), 1);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("stalled-folder-being-read")).isEmpty());

        stalling = false;
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"},
                                  kFreshnessTimeoutMs);
        QVERIFY(!m_panel->isLoading());
        QVERIFY(notice->isHidden());
        QCOMPARE(m_panel->shownPath(), m_share);
    }

    // The user goes back, or elsewhere, while the share is still being read: that shows at once, and the
    // share's listing that ends after is dropped.
    void aFolderLeftWhileItIsReadIsDropped_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("back") << true;
        QTest::newRow("elsewhere") << false;
    }
    void aFolderLeftWhileItIsReadIsDropped()
    {
        QFETCH(bool, back);
        const QString elsewhere = m_root->filePath(QStringLiteral("Elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        TestMedia::writeFile(QDir(elsewhere).filePath(QStringLiteral("clip.avi")), "media");
        stalling = true;
        enterShareFromTheList();
        QCOMPARE(m_panel->shownPath(), m_share);
        if (back)
            QTest::mouseClick(m_panel->findChild<QToolButton *>(QStringLiteral("preBtn")), Qt::LeftButton);
        else
            m_panel->changeDirectory(QDir(elsewhere));
        QCOMPARE(stalledReadings.load(), 1);
        const QString left = back ? m_media : elsewhere;
        const QStringList rows = back ? QStringList({"Share", "board.jpg"}) : QStringList{"clip.avi"};
        QCOMPARE(m_panel->shownPath(), left);
        // Its rows come from a listing off the window's thread, which a loaded machine may not have run yet.
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()), rows, kFreshnessTimeoutMs);
        QVERIFY(!m_panel->isLoading());

        stalling = false;
        QTRY_COMPARE_WITH_TIMEOUT(stalledReadings.load(), 0, kFreshnessTimeoutMs);
        QTest::qWait(2 * MediaLibraryPanel::kSyncIntervalMs);
        QCOMPARE(m_panel->shownPath(), left);
        QCOMPARE(m_panel->currentFolder().absolutePath(), left);
        QCOMPARE(ShownRows::names(m_panel->folderModel()), rows);
        QVERIFY(m_panel->folderNotice()->isHidden());
    }

    // Going back from a folder asks whether it is a drive's root (then the drive list shows): that is told
    // from the kernel's mount table, looking at no drive, so that a share that stalls as a whole does not hold
    // the back button. Paths with blanks come escaped in the table.
    void aDriveIsToldFromTheMountTableAlone()
    {
        const QByteArray table = "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "26 25 0:21 / /proc rw,nosuid - proc proc rw\n"
                                 "27 25 0:40 / /mnt/class\\040notes rw - cifs //school/class rw\n"
                                 "28 25 8:17 / /media/teacher/STICK rw shared:9 - vfat /dev/sdb1 rw\n";
        QCOMPARE(DriveList::userVisible(MountPlaces::parseMountInfo(table)),
                 QStringList({"/", "/mnt/class notes", "/media/teacher/STICK"}));
        QVERIFY(DriveList::isDrive(QStringLiteral("/")));
        QVERIFY(!DriveList::isDrive(m_share));
    }

    // The share fails (EIO), as it is entered or while it is shown: the panel says the folder cannot be read,
    // keeps what it showed of it, and shows it again once the share heals.
    void aFolderThatFailsToBeReadSaysSo_data()
    {
        QTest::addColumn<bool>("entering");
        QTest::newRow("entering") << true;
        QTest::newRow("shown") << false;
    }
    void aFolderThatFailsToBeReadSaysSo()
    {
        QFETCH(bool, entering);
        MessageBoxScript boxes;
        QLabel *notice = m_panel->folderNotice();
        if (!entering)
            enterShareFromTheList();
        QCOMPARE(ShownRows::names(m_panel->folderModel()),
                 entering ? QStringList({"Share", "board.jpg"}) : QStringList{"slide.jpg"});
        failWith = EIO;
        if (entering) {
            enterShareFromTheList();
        } else {
            TestMedia::writeFile(QDir(m_share).filePath(QStringLiteral("late.jpg")), "media");
            m_panel->updateFolder();
        }
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(notice->text(), QStringLiteral("This folder cannot be read."));
        QCOMPARE(m_panel->shownPath(), m_share);
        QCOMPARE(ShownRows::names(m_panel->folderModel()), entering ? QStringList() : QStringList{"slide.jpg"});
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("failing-folder-told")).isEmpty());

        if (entering)
            TestMedia::writeFile(QDir(m_share).filePath(QStringLiteral("late.jpg")), "media");
        failWith = 0;
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()).size(), 2, kFreshnessTimeoutMs);
        QVERIFY(ShownRows::names(m_panel->folderModel()).contains(QStringLiteral("late.jpg")));
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), kFreshnessTimeoutMs);
    }

    // A shown share that begins to fail while nothing in it changes (its stamp stays as it was, or comes from
    // a cache) says so within a few ticks of the poll, its rows kept, and heals as the others do.
    void aShownFolderThatBeginsToFailUnchangedSaysSo()
    {
        QLabel *notice = m_panel->folderNotice();
        enterShareFromTheList();
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"},
                                  kFreshnessTimeoutMs);
        // Past the time the poll reads a folder whose stamp is too young to tell.
        QTest::qWait(2 * FolderWatch::kCoarseStampResolutionMs);
        failWith = EIO;
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(notice->text(), QStringLiteral("This folder cannot be read."));
        QCOMPARE(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"});

        failWith = 0;
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), kFreshnessTimeoutMs);
        QCOMPARE(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"});
    }

    // On a machine whose global pool has every thread held as soon as a share's readings take it, the camera's
    // picture goes on while a shown share stalls: nothing that may touch a share runs on that pool, whose
    // threads Qt's drawing waits for. The pool here has the one thread the share's hung readings would hold (the
    // test's hook holds the readings only; a stamp's look hangs on a real share as well).
    void theCameraPictureGoesOnWhileAShownShareStalls()
    {
        QThreadPool *global = QThreadPool::globalInstance();
        const int threads = global->maxThreadCount();
        const auto restore = qScopeGuard([global, threads] { global->setMaxThreadCount(threads); });
        global->setMaxThreadCount(1);
        enterShareFromTheList();
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"},
                                  kFreshnessTimeoutMs);
        QVERIFY(stallTheShownShare());
        // The poll's looks go on meanwhile, and hang in the share as well.
        QTest::qWait(3 * MediaLibraryPanel::kSyncIntervalMs);
        QCOMPARE_LT(longestFrameMs(kDrawingMs), kLongestFrameMs);
        QCOMPARE(readingsOnGlobalPool.load(), 0);
    }

    // A share's reading that hangs holds only the share: the folder entered next, a local one, is followed at
    // once, its watch bringing a file that appears in it.
    void theWatchFollowsALocalFolderWhileAShareHangs()
    {
        mountShareInTable();
        const QString local = m_root->filePath(QStringLiteral("Local"));
        QVERIFY(QDir().mkpath(local));
        TestMedia::writeFile(QDir(local).filePath(QStringLiteral("clip.avi")), "media");
        enterShareFromTheList();
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()), QStringList{"slide.jpg"},
                                  kFreshnessTimeoutMs);
        QVERIFY(stallTheShownShare());
        m_panel->changeDirectory(QDir(local));
        QCOMPARE(ShownRows::names(m_panel->folderModel()), QStringList{"clip.avi"});
        TestMedia::writeFile(QDir(local).filePath(QStringLiteral("board.jpg")), "media");
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::names(m_panel->folderModel()).size(), 2, kFreshnessTimeoutMs);
        QVERIFY(ShownRows::names(m_panel->folderModel()).contains(QStringLiteral("board.jpg")));
        QVERIFY(stalledReadings.load() > 0);
    }

    // One stalled share cannot take every thread that looks at folders to enter: after many of its folders were
    // entered while it hangs, a local folder is entered at once, whole; the share holds a few threads at most.
    void aStalledShareLeavesThreadsForOtherFolders()
    {
        mountShareInTable();
        for (int i = 1; i <= kStalledFolders; ++i)
            QVERIFY(QDir(m_share).mkdir(QStringLiteral("Unit %1").arg(i)));
        const QString local = m_root->filePath(QStringLiteral("Local"));
        QVERIFY(QDir().mkpath(local));
        TestMedia::writeFile(QDir(local).filePath(QStringLiteral("clip.avi")), "media");
        stalling = true;
        for (int i = 1; i <= kStalledFolders; ++i) {
            m_panel->changeDirectory(QDir(QDir(m_share).filePath(QStringLiteral("Unit %1").arg(i))));
            QVERIFY(m_panel->isLoading());
        }
        QCOMPARE_LE(stalledReadings.load(), PathWorkers::kThreadsPerMount);
        m_panel->changeDirectory(QDir(local));
        QCOMPARE(m_panel->shownPath(), local);
        QVERIFY(!m_panel->isLoading());
        QCOMPARE(ShownRows::names(m_panel->folderModel()), QStringList{"clip.avi"});
        QVERIFY(m_panel->folderNotice()->isHidden());
    }
};

QUILLO_TEST_MAIN(TestStalledFolder)
#include "tst_StalledFolder.moc"
