#include "AnimationWatch.h"
#include "CaptureFake.h"
#include "DialogWatchdog.h"
#include "FolderFreshness.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibScrollArea.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MediaThumbnailObj.h"
#include "MediaViewOperations.h"
#include "MenuChooser.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "MountPlaces.h"
#include "PictureColour.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "UploadFake.h"
#include "UserFolders.h"
#include "VideoThumbnailGenerator.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;
// A video's thumbnail: the media framework's first start and one video played, on a loaded machine.
constexpr int kMediaTimeoutMs = 30000;

QStringList rowNames(const QAbstractItemModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, MediaLibTableModel::ColumnName).data().toString());
    return names;
}

QStringList recordNames(const QList<MediaImpl *> &records)
{
    QStringList names;
    for (MediaImpl *record : records)
        names.append(QFileInfo(record->path()).fileName());
    return names;
}

QStringList recordPaths(const MediaLibTableModel *model)
{
    QStringList paths;
    for (MediaImpl *record : model->mediaList())
        paths.append(record->path());
    return paths;
}

// The tiles' names in the order the thumbnail view shows them.
QStringList tileNames(const MediaLibThumbnailView *view)
{
    QStringList names;
    const QList<MediaImpl *> records = view->records();
    for (int index : view->displayOrder())
        names.append(QFileInfo(records.at(index)->path()).fileName());
    return names;
}

QStringList search(const QString &text)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QStringList found = index->searchKeywords(index->parseKeywords(text)).result().paths;
    MediaLibraryDatabase::release();
    return found;
}

// Return in the search box, and the panel's search answered: the index answers on its own thread, after the work
// handed to it before.
void pressReturnAndWaitForAnswer(QLineEdit *searchEdit)
{
    QTest::keyClick(searchEdit, Qt::Key_Return);
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QVERIFY(index->waitForWrites());
    MediaLibraryDatabase::release();
    QCoreApplication::sendPostedEvents();
}

void writeImage(const QString &path, const QColor &color)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(color);
    QVERIFY2(image.save(path), qPrintable(path));
}

} // namespace

class TestMediaLibraryPanel : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    // The media folder, with capitals as the default one has.
    QString m_media;
    std::optional<DialogWatchdog> m_watchdog;
    std::unique_ptr<UploadFake> m_upload;
    CaptureFake m_capture;
    MediaLibraryImpl *m_service = nullptr;
    MediaLibraryPanel *m_panel = nullptr;

    QString touch(const QString &relative, const QByteArray &content = "media")
    {
        const QString path = QDir(m_media).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(path)), __FILE__, __LINE__);
        file.write(content);
        return path;
    }

    void setSetting(const QString &key, const QVariant &value)
    {
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setValue(key, value);
        settings->release();
    }

    QVariant setting(const QString &key)
    {
        SettingImpl *settings = SettingImpl::getInstance();
        const QVariant value = settings->value(key);
        settings->release();
        return value;
    }

    void openLibrary(QWidget *parent = nullptr)
    {
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(parent, &m_capture));
        m_panel = m_service->panel();
        // The media folder is looked at off the GUI thread; a loaded machine may answer after the entry's wait.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isLoading(), kFreshnessTimeoutMs);
    }

    // Shows a folder of p1.jpg to p9.jpg in the chosen view; returns their names.
    QStringList showNinePictures(bool thumbnails)
    {
        QStringList names;
        for (int i = 1; i <= 9; ++i) {
            names.append(QStringLiteral("p%1.jpg").arg(i));
            touch(names.last());
        }
        openLibrary();
        if (thumbnails)
            m_panel->changeViewMode();
        m_panel->show();
        if (!QTest::qWaitForWindowExposed(m_panel))
            return {};
        return names;
    }

    // The kernel's mount table holding just these mounts. The test's own folders may lie on a mount it leaves
    // out: forgotten as places drives were seen at, they are plain folders rather than a drive that went away.
    static void useMountTable(const QList<MountPlaces::Mount> &mounts)
    {
        QByteArray table;
        for (const MountPlaces::Mount &mount : mounts) {
            table += "900 1 0:900 / " + QFile::encodeName(mount.point).replace(' ', "\\040") + " rw - "
                     + mount.fileSystemType + ' ' + mount.device + " rw\n";
        }
        MountPlaces::setTableSource([table] { return table; });
        MountPlaces::forget(QStringLiteral("/"));
    }

    void closeLibrary()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_panel = nullptr;
    }

    template<typename T>
    T *child(const char *name)
    {
        T *found = m_panel->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }

    void enter(const QString &path) { m_panel->changeDirectory(QDir(path)); }

    // The folder's tile of the file, null while it has none.
    MediaThumbnailObj *tileOf(const QString &path) const
    {
        for (MediaThumbnailObj *tile : m_panel->thumbnailView()->thumbnails()) {
            if (tile->media()->path() == path)
                return tile;
        }
        return nullptr;
    }

    // Shows the library in a window of that size, with the panel's size stored as the last run left it.
    bool showInWindow(QWidget &window, const QSize &stored, const QSize &windowSize)
    {
        setSetting(QStringLiteral("medialibrary/width"), stored.width());
        setSetting(QStringLiteral("medialibrary/height"), stored.height());
        window.resize(windowSize);
        openLibrary(&window);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // The pointer takes the panel by its bottom edge and lets it go that far away.
    void dragGrip(const QPoint &by)
    {
        auto *grip = child<QLabel>("resizeBottom");
        const QPoint start = grip->mapFrom(m_panel, QPoint(m_panel->width() - 1, m_panel->height()));
        const QPoint end = start + by;
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(grip->mapToGlobal(end)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(grip, &move);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, end);
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace();
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        m_media = m_root->filePath(QStringLiteral("Lessons/Media Library"));
        QVERIFY(QDir().mkpath(m_media));
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->release();
        m_upload = std::make_unique<UploadFake>();
    }

    void cleanup()
    {
        closeLibrary();
        MountPlaces::setTableSource(nullptr);
        for (const char *key : {"medialibrary/mode", "medialibrary/width", "medialibrary/height"})
            setSetting(QString::fromLatin1(key), QVariant());
        m_upload.reset();
        UserFolders::releaseAll();
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    void entersTheMediaFolderListingFoldersThenImagesThenVideos()
    {
        for (const char *folder : {"Trip 10", "Trip 2", ".cache"})
            QDir().mkpath(QDir(m_media).filePath(QLatin1String(folder)));
        for (const char *file :
             {"clip.avi", "img10.jpg", "img2.JPG", "notes.txt", ".secret.jpg", "talk.wmv", "board.tif"})
            touch(QLatin1String(file));
        QFile hiddenList(QDir(m_media).filePath(QStringLiteral(".hidden")));
        QVERIFY(hiddenList.open(QIODevice::Append));
        hiddenList.write("board.tif\n");
        hiddenList.close();

        openLibrary();
        QCOMPARE(m_panel->currentFolder().absolutePath(), m_media);
        QCOMPARE(m_panel->shownPath(), m_media);
        // The model keeps the filling order: folders, images, videos; hidden and foreign files are not listed.
        QStringList filled = recordNames(m_panel->folderModel()->mediaList());
        QCOMPARE(filled.size(), 6);
        QCOMPARE(QSet<QString>(filled.begin(), filled.begin() + 2), QSet<QString>({"Trip 10", "Trip 2"}));
        QCOMPARE(QSet<QString>(filled.begin() + 2, filled.begin() + 4), QSet<QString>({"img10.jpg", "img2.JPG"}));
        QCOMPARE(QSet<QString>(filled.begin() + 4, filled.end()), QSet<QString>({"clip.avi", "talk.wmv"}));
        // The list shows folders first and numbers by their value; the tiles follow the list.
        const QStringList shown = rowNames(m_panel->listView()->model());
        QCOMPARE(shown, QStringList({"Trip 2", "Trip 10", "clip.avi", "img2.JPG", "img10.jpg", "talk.wmv"}));
        QCOMPARE(tileNames(m_panel->thumbnailView()), shown);
        QCOMPARE(child<QLabel>("currentFolder")->toolTip(), QStringLiteral("Current directory path"));
    }

    void newEntriesAppearAndVanishedOnesLeaveInPlace()
    {
        touch(QStringLiteral("a.jpg"));
        const QString doomed = touch(QStringLiteral("b.jpg"));
        openLibrary();
        const QList<MediaImpl *> before = m_panel->folderModel()->mediaList();
        QCOMPARE(before.size(), 2);
        // The rows hold the records; b.jpg's goes with its row.
        const qsizetype kept = recordNames(before).indexOf(QStringLiteral("a.jpg"));

        const QString added = touch(QStringLiteral("c.avi"));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 3, kFreshnessTimeoutMs);
        // Added in place: the rows already there kept their records, and the new row is selected.
        QCOMPARE(m_panel->folderModel()->mediaList().mid(0, 2), before);
        QCOMPARE(m_panel->thumbnailView()->entryCount(), 3);
        const QModelIndexList selected = m_panel->listView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), QStringLiteral("c.avi"));
        // Its information file is written off the GUI thread.
        QTRY_VERIFY_WITH_TIMEOUT(MediaFileStore::getInstance()->hasInfoFile(added), kFreshnessTimeoutMs);
        touch(QStringLiteral("readme.txt"));

        QVERIFY(QFile::remove(doomed));
        QTRY_COMPARE_WITH_TIMEOUT(recordNames(m_panel->folderModel()->mediaList()), QStringList({"a.jpg", "c.avi"}),
                                  kFreshnessTimeoutMs);
        QCOMPARE(m_panel->thumbnailView()->entryCount(), 2);
        // Not by a reload: the record left is the one shown before.
        QCOMPARE(m_panel->folderModel()->mediaList().first(), before.at(kept));
        QCOMPARE(m_panel->thumbnailView()->records(), m_panel->folderModel()->mediaList());
    }

    // A folder too large to read at once is read on a worker and its rows arrive in batches, filled as a
    // small folder's are (folders, images, videos) and shown in the list's order, the tiles alike; it is
    // followed from its last batch on. Left before its rows are in, it adds none of them to the next folder.
    void aLargeFolderArrivesInBatches()
    {
        const int images = MediaLibraryPanel::kImmediateEntries + MediaLibraryPanel::kBatchEntries + 10;
        const QString large = QDir(m_media).filePath(QStringLiteral("Time-lapse"));
        QVERIFY(QDir().mkpath(large + QStringLiteral("/Day 2")));
        for (int i = 0; i < images; ++i)
            touch(QStringLiteral("Time-lapse/frame%1.jpg").arg(i));
        touch(QStringLiteral("Time-lapse/lesson.avi"));
        openLibrary();
        enter(large);
        QVERIFY(m_panel->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isLoading(), kFreshnessTimeoutMs);
        const QStringList filled = recordNames(m_panel->folderModel()->mediaList());
        QCOMPARE(filled.size(), images + 2);
        QCOMPARE(filled.first(), QStringLiteral("Day 2"));
        QCOMPARE(filled.last(), QStringLiteral("lesson.avi"));
        const QStringList shown = rowNames(m_panel->listView()->model());
        QCOMPARE(shown.mid(0, 4), QStringList({"Day 2", "frame0.jpg", "frame1.jpg", "frame2.jpg"}));
        QCOMPARE(shown.at(11), QStringLiteral("frame10.jpg"));
        QCOMPARE(tileNames(m_panel->thumbnailView()), shown);

        touch(QStringLiteral("Time-lapse/late.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), images + 3, kFreshnessTimeoutMs);

        enter(large);
        QVERIFY(m_panel->isLoading());
        enter(m_media);
        QVERIFY(!m_panel->isLoading());
        // Long enough for the abandoned reading to come back and be dropped.
        QTest::qWait(kFreshnessTimeoutMs / 5);
        QCOMPARE(recordNames(m_panel->folderModel()->mediaList()), QStringList{"Time-lapse"});
        QCOMPARE(m_panel->thumbnailView()->entryCount(), 1);
    }

    void aVanishedFolderFallsBackToTheDriveList()
    {
        const QString folder = QDir(m_media).filePath(QStringLiteral("Unit 1"));
        touch(QStringLiteral("Unit 1/a.jpg"));
        useMountTable({});
        openLibrary();
        enter(folder);
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->isDriveRootMode(), kFreshnessTimeoutMs);
        QCOMPARE(m_panel->shownPath(), QStringLiteral("My Computer"));
    }

    void driveListComesFromTheMountTable()
    {
        QList<MountPlaces::Mount> mounts = {
            {QStringLiteral("/"), "ext4", "/dev/sda1"},
            {QStringLiteral("/proc"), "proc", "proc"},
            {QStringLiteral("/media/usb"), "vfat", "/dev/sdb1"},
            {QStringLiteral("/boot"), "ext4", "/dev/sda2"},
            {QStringLiteral("/dev/shm"), "tmpfs", "tmpfs"},
            {QStringLiteral("/mnt/share"), "nfs4", "school:/class"},
        };
        useMountTable(mounts);
        openLibrary();
        enter(QStringLiteral("/"));
        // The root of a drive leads back to the drive list.
        child<QToolButton>("preBtn")->click();
        QVERIFY(m_panel->isDriveRootMode());
        QCOMPARE(m_panel->shownPath(), QStringLiteral("My Computer"));
        QCOMPARE(recordPaths(m_panel->driveModel()), QStringList({"/", "/media/usb", "/mnt/share"}));
        QCOMPARE(m_panel->thumbnailView()->entryCount(), 3);
        QVERIFY(!child<QToolButton>("preBtn")->isEnabled());
        QVERIFY(!child<QToolButton>("addFolderBtn")->isEnabled());
        QVERIFY(!m_panel->listView()->acceptDrops());
        QVERIFY(!m_panel->listView()->dragEnabled());
        QVERIFY(!m_panel->listView()->menuEnabled());
        QVERIFY(!m_panel->thumbnailView()->acceptDrops());
        QCOMPARE(m_panel->thumbnailView()->contextMenuPolicy(), Qt::NoContextMenu);
        m_panel->resize(300, 440);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("drive-list")).isEmpty());

        // A stick pulled out while the list is shown.
        mounts.removeAt(2);
        useMountTable(mounts);
        m_panel->onUSBDeviceChanged();
        QCOMPARE(recordPaths(m_panel->driveModel()), QStringList({"/", "/mnt/share"}));

        // Opening a drive ends the drive list.
        MediaIntf *root = m_service->getMedia(QStringLiteral("/"));
        m_service->openFolder(root);
        root->release();
        QVERIFY(!m_panel->isDriveRootMode());
        QCOMPARE(m_panel->listView()->mediaModel(), m_panel->folderModel());
        QVERIFY(child<QToolButton>("preBtn")->isEnabled());
        QVERIFY(m_panel->listView()->acceptDrops());
        QVERIFY(m_panel->listView()->menuEnabled());
    }

    void backClimbsOneFolder()
    {
        const QString unit = QDir(m_media).filePath(QStringLiteral("Unit 1/Week 2"));
        QVERIFY(QDir().mkpath(unit));
        openLibrary();
        enter(unit);
        child<QToolButton>("preBtn")->click();
        QCOMPARE(m_panel->currentFolder().absolutePath(), QFileInfo(unit).absolutePath());
    }

    void capturesAreIndexedUnderTheirRealPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("snapshot with capitals") << "Snap_01.JPG" << true;
        QTest::newRow("grab") << "Desktop 2.png" << true;
        QTest::newRow("not a media file") << "Snap_02.txt" << false;
    }
    void capturesAreIndexedUnderTheirRealPath()
    {
        QFETCH(QString, name);
        QFETCH(bool, indexed);
        openLibrary();
        const QString path = touch(QStringLiteral("Class 4B/") + name);
        emit m_capture.docCamImageCaptured(path);
        const QString word = QFileInfo(name).completeBaseName().toLower();
        QCOMPARE(search(word), indexed ? QStringList{path} : QStringList());
        QVERIFY(!m_panel->addToDatabase(QFileInfo(path).absolutePath()));
    }

    void aTimeLapseFolderIsProtectedWhileItsSeriesRuns()
    {
        openLibrary();
        const QString first = touch(QStringLiteral("Time Lapse 1/TL_0001.jpg"));
        const QString second = touch(QStringLiteral("Time Lapse 1/TL_0002.jpg"));
        const QString folder = QFileInfo(first).absolutePath().toLower();
        emit m_capture.oneTimeLapseImageCaptured(first);
        emit m_capture.oneTimeLapseImageCaptured(second);
        QCOMPARE(m_panel->protectedPaths(), QStringList{folder});
        QVERIFY(m_panel->listView()->operations()->protectedPaths().contains(folder));
        QVERIFY(m_panel->thumbnailView()->operations()->protectedPaths().contains(folder));
        QCOMPARE(search(QStringLiteral("tl_0002")), QStringList{second});

        // The folder cannot be renamed from the list while the series runs.
        enter(m_media);
        MessageBoxScript boxes;
        m_panel->thumbnailView()->operations()->isProtected(QFileInfo(first).absolutePath(), true);
        QCOMPARE(boxes.lastText(), QStringLiteral("This folder is in use"));

        emit m_capture.timeLapseImageCaptureAborted({first, second}, 1000);
        QVERIFY(m_panel->protectedPaths().isEmpty());
        QVERIFY(m_panel->listView()->operations()->protectedPaths().isEmpty());
        QVERIFY(m_panel->thumbnailView()->operations()->protectedPaths().isEmpty());
    }

    void aFileGoneBehindTheIndexLosesItsCompanions()
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString path = touch(QStringLiteral("Unit 1/Board.JPG"));
        const QString sibling = touch(QStringLiteral("Unit 1/Chalk.jpg"));
        for (const QString &file : {path, sibling}) {
            auto *record = new MediaImpl(file);
            record->setKeywords(QStringLiteral("chalkboard"));
            store->makeCacheFolder(file);
            store->writeInfo(record);
            record->release();
            QFile thumbnail(store->thumbnailPath(file));
            QVERIFY(thumbnail.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::remove(path));

        openLibrary();
        enter(QFileInfo(path).absolutePath());
        // The index is brought in step on a worker; the companions go once it is done.
        QTRY_VERIFY(!store->hasInfoFile(path));
        QVERIFY(!store->hasThumbnail(path));
        QVERIFY(store->hasInfoFile(sibling));
        QVERIFY(store->hasThumbnail(sibling));
        QCOMPARE(search(QStringLiteral("chalkboard")), QStringList{sibling});

        // A file reported missing that is back by the time the list is cleared keeps everything.
        m_panel->addToNonExistenceFileList(sibling);
        m_panel->clearNonExistenceFileList();
        QVERIFY(QFileInfo::exists(sibling));
        QVERIFY(store->hasInfoFile(sibling));
        QVERIFY(store->hasThumbnail(sibling));
    }

    // Another program hides a file through the folder's hidden list, as file managers do: it leaves both
    // views, and stays on disk with its information.
    void aHiddenFileLeavesTheViewsAndStaysOnDisk()
    {
        touch(QStringLiteral("a.jpg"));
        const QString hidden = touch(QStringLiteral("b.jpg"));
        touch(QStringLiteral("c.jpg"));
        MediaFileStore *store = MediaFileStore::getInstance();
        auto *record = new MediaImpl(hidden);
        record->setKeywords(QStringLiteral("worksheet"));
        store->makeCacheFolder(hidden);
        QVERIFY(store->writeInfo(record));
        record->release();
        openLibrary();
        QSaveFile list(QDir(m_media).filePath(QStringLiteral(".hidden")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("b.jpg\n");
        QVERIFY(list.commit());
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(m_panel->listView()->model()), (QStringList{"a.jpg", "c.jpg"}),
                                  kFreshnessTimeoutMs);
        QCOMPARE(tileNames(m_panel->thumbnailView()), (QStringList{"a.jpg", "c.jpg"}));
        QVERIFY(QFileInfo::exists(hidden));
        QVERIFY(store->hasInfoFile(hidden));
        QCOMPARE(search(QStringLiteral("worksheet")), QStringList{hidden});
    }

    // A rename from a tile, from the list or from the information dialog gives the record both views share
    // its new name: one row and one tile show it, and the folder is watched again, not only polled. The
    // dialog may also rename a file over another one, which it deletes first: the renamed file keeps its row
    // and tile, the other one's go.
    void aRenameLeavesOneRowOneTileAndAWatcher_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("expected");
        const QStringList beside{"berry.jpg", "cherry.jpg"};
        const QString cherry = QStringLiteral("cherry");
        QTest::newRow("tile") << QStringLiteral("tile") << cherry << beside;
        QTest::newRow("list") << QStringLiteral("list") << cherry << beside;
        QTest::newRow("information dialog") << QStringLiteral("dialog") << cherry << beside;
        QTest::newRow("information dialog, over another file")
            << QStringLiteral("dialog") << QStringLiteral("berry") << QStringList{"berry.jpg"};
    }
    void aRenameLeavesOneRowOneTileAndAWatcher()
    {
        QFETCH(QString, from);
        QFETCH(QString, newName);
        QFETCH(QStringList, expected);
        touch(QStringLiteral("apple.jpg"));
        touch(QStringLiteral("berry.jpg"));
        openLibrary();
        m_panel->resize(320, 520);
        m_panel->changeViewMode();
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        MediaImpl *record = m_panel->folderModel()->mediaList().first();
        QCOMPARE(QFileInfo(record->path()).fileName(), QStringLiteral("apple.jpg"));
        MessageBoxScript boxes;
        if (from == QLatin1String("tile")) {
            QTRY_VERIFY(m_panel->thumbnailView()->tileOf(0));
            MediaThumbnailObj *tile = m_panel->thumbnailView()->tileOf(0);
            tile->startEditing();
            auto *editor = tile->findChild<QLineEdit *>();
            QVERIFY(editor);
            editor->setText(newName);
            Q_EMIT editor->editingFinished();
        } else if (from == QLatin1String("list")) {
            MediaLibTableModel *model = m_panel->folderModel();
            QVERIFY(model->setData(model->index(0, MediaLibTableModel::ColumnName), newName));
        } else {
            // Asked whether the file there is to be replaced, the user says yes.
            boxes.answerNext(QMessageBox::Yes);
            ModalAnswerer answerer([&newName](QWidget *dialog) {
                dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_fileName"))->setText(newName);
                // The form's save button is the one named cancelBtn.
                dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            });
            m_service->showMediaInfo(record);
            QVERIFY(answerer.answered());
        }
        // Told once the file's disk has answered.
        QTRY_COMPARE(QFileInfo(record->path()).fileName(), newName + QStringLiteral(".jpg"));
        QVERIFY(QFileInfo::exists(record->path()));
        // The rename's own refresh, and the watcher's and the poll's readings, have come and gone.
        QTest::qWait(MediaLibraryPanel::kRenameRefreshDelayMs + 3 * MediaLibraryPanel::kSyncIntervalMs);
        QCOMPARE(rowNames(m_panel->listView()->model()), expected);
        QCOMPARE(tileNames(m_panel->thumbnailView()), expected);
        QCOMPARE(m_panel->folderModel()->mediaList().first(), record);
        // Row r and tile r show one record: the one renamed, not one of a file that is gone.
        QCOMPARE(m_panel->thumbnailView()->records(), m_panel->folderModel()->mediaList());
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->freshness()->isWatching(), kFreshnessTimeoutMs);
        // The watcher alone brings the next file.
        m_panel->freshness()->watch()->stopPolling();
        touch(QStringLiteral("date.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), expected.size() + 1, kFreshnessTimeoutMs);
    }

    // The user opens a file's menu; before a choice another program puts 50 files above it. Delete and Rename
    // act on the file the menu was opened on, in either view; that file's row stays the list's current one,
    // and the name editor opens where the user can see it.
    void theMenuActsOnItsFileWhileFilesComeAbove_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<bool>("rename");
        QTest::newRow("list, delete") << false << false;
        QTest::newRow("list, rename") << false << true;
        QTest::newRow("thumbnails, delete") << true << false;
        QTest::newRow("thumbnails, rename") << true << true;
    }
    void theMenuActsOnItsFileWhileFilesComeAbove()
    {
        QFETCH(bool, thumbnails);
        QFETCH(bool, rename);
        constexpr int kAbove = 50;
        const QStringList names = showNinePictures(thumbnails);
        QVERIFY(!names.isEmpty());
        const QString target = QDir(m_media).filePath(QStringLiteral("p5.jpg"));
        MediaLibTableView *list = m_panel->listView();
        MediaLibThumbnailView *tiles = m_panel->thumbnailView();
        const auto rowOf = [list](const QString &name) {
            const QStringList shown = rowNames(list->model());
            return int(shown.indexOf(name));
        };

        QWidget *menuOwner = nullptr;
        QPoint at;
        if (thumbnails) {
            MediaThumbnailObj *tile = tiles->tileOf(int(MediaImpl::indexOfPath(tiles->records(), target)));
            QVERIFY(tile && tile->isVisible());
            menuOwner = tiles;
            at = tile->geometry().center();
        } else {
            menuOwner = list->viewport();
            at = list->visualRect(list->model()->index(rowOf(QStringLiteral("p5.jpg")), 1)).center();
        }
        QTest::mouseClick(menuOwner, Qt::LeftButton, {}, at);

        MediaViewOperations *operations = thumbnails ? tiles->operations() : list->operations();
        QAction *chosen = rename ? operations->renameAction() : operations->deleteAction();
        // The delete view, should one open, is answered as the presenter confirming the delete.
        ModalAnswerer confirmer(
            [](QWidget *dialog) {
                auto *trash = dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_trashCan"));
                QVERIFY(trash);
                trash->click();
            },
            kFreshnessTimeoutMs * 2);
        bool rowsIn = false;
        QElapsedTimer waited;
        MenuChooser chooser([&](QMenu *menu) {
            if (!waited.isValid()) {
                waited.start();
                for (int i = 0; i < kAbove; ++i)
                    touch(QStringLiteral("a%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
                return false;
            }
            // The rows come in while the menu is open, as the folder's freshness delivers them.
            rowsIn = m_panel->folderModel()->rowCount() == names.size() + kAbove;
            if (!rowsIn && waited.elapsed() < kFreshnessTimeoutMs)
                return false;
            MenuChooser::choose(menu, chosen);
            return true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, menuOwner->mapToGlobal(at));
        QApplication::sendEvent(menuOwner, &event);
        QVERIFY(rowsIn);

        if (!rename) {
            QTRY_VERIFY(confirmer.answered());
            QTRY_VERIFY(!QFileInfo::exists(target));
            QCOMPARE(QDir(m_media).entryList({QStringLiteral("p*")}, QDir::Files).size(), names.size() - 1);
            return;
        }
        QVERIFY(QFileInfo::exists(target));
        // The editor is judged by the name it was opened on and by where it is: the focus the closing menu hands
        // back on a loaded machine may close it again, which is no matter of the file it acts on.
        QLineEdit *editor = nullptr;
        QWidget *frame = nullptr;
        if (thumbnails) {
            MediaThumbnailObj *tile = tiles->tileOf(int(MediaImpl::indexOfPath(tiles->records(), target)));
            QVERIFY(tile);
            editor = tile->nameEditor();
            QVERIFY(tile->isVisible());
            QVERIFY(tiles->rect().contains(tile->geometry()));
            frame = tiles;
        } else {
            // The row the user pointed at is still the current one, the added rows notwithstanding.
            QCOMPARE(list->currentIndex().row(), rowOf(QStringLiteral("p5.jpg")));
            QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
            editor = list->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            frame = list->viewport();
        }
        QVERIFY(!Screenshot::save(m_panel, thumbnails ? QStringLiteral("panel-menu-rename-tiles")
                                                      : QStringLiteral("panel-menu-rename-list"))
                     .isEmpty());
        QCOMPARE(editor->text(), QStringLiteral("p5"));
        QVERIFY(frame->rect().contains(QRect(editor->mapTo(frame, QPoint(0, 0)), editor->size())));
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // Another program renames or removes the file whose menu is open: the menu closes rather than stay open
    // beside another row with actions that would act on nothing, in either view.
    void aMenuWhoseFileGoesCloses_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("list, renamed") << false << true;
        QTest::newRow("list, removed") << false << false;
        QTest::newRow("thumbnails, renamed") << true << true;
        QTest::newRow("thumbnails, removed") << true << false;
    }
    void aMenuWhoseFileGoesCloses()
    {
        QFETCH(bool, thumbnails);
        QFETCH(bool, renamed);
        QVERIFY(!showNinePictures(thumbnails).isEmpty());
        const QString target = QDir(m_media).filePath(QStringLiteral("p5.jpg"));
        MediaLibTableView *list = m_panel->listView();
        QWidget *menuOwner = list->viewport();
        QPoint at;
        if (thumbnails) {
            QTRY_VERIFY_WITH_TIMEOUT(tileOf(target), kFreshnessTimeoutMs);
            menuOwner = m_panel->thumbnailView();
            at = tileOf(target)->geometry().center();
        } else {
            const int row = int(rowNames(list->model()).indexOf(QStringLiteral("p5.jpg")));
            at = list->visualRect(list->model()->index(row, 1)).center();
        }
        m_watchdog.emplace(3 * kFreshnessTimeoutMs);
        bool changed = false;
        bool leftOpen = false;
        QElapsedTimer waited;
        MenuChooser chooser([&](QMenu *menu) {
            if (!changed) {
                changed = renamed ? QFile::rename(target, QDir(m_media).filePath(QStringLiteral("p5 moved.jpg")))
                                  : QFile::remove(target);
                waited.start();
                return false;
            }
            if (waited.elapsed() < 2 * kFreshnessTimeoutMs)
                return false;
            leftOpen = true;
            menu->close();
            return true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, menuOwner->mapToGlobal(at));
        QApplication::sendEvent(menuOwner, &event);
        QVERIFY(chooser.menuSeen());
        QVERIFY(changed);
        QVERIFY(!leftOpen);
        QVERIFY(!rowNames(list->model()).contains(QStringLiteral("p5.jpg")));
        QCOMPARE(rowNames(list->model()).contains(QStringLiteral("p5 moved.jpg")), renamed);
    }

    // The user opens the menu of a row low in the list; while it is open, another program copies files in one
    // at a time whose names sort above it. The row stays where it was, beside its menu, and the current one.
    void theMenusRowStaysBesideItWhileFilesComeOneByOne()
    {
        constexpr int kPictures = 30;
        constexpr int kCopied = 12;
        for (int i = 0; i < kPictures; ++i)
            touch(QStringLiteral("p%1.jpg").arg(i + 10));
        openLibrary();
        m_panel->resize(320, 440);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        MediaLibTableView *list = m_panel->listView();
        // The row in the lower part of the list, as the user sees it.
        const QString target =
            list->indexAt(QPoint(5, list->viewport()->height() * 3 / 4)).siblingAtColumn(0).data().toString();
        QVERIFY(target.startsWith(QLatin1Char('p')));
        const auto targetIndex = [list, &target] {
            return list->model()->index(int(rowNames(list->model()).indexOf(target)), 0);
        };
        const QRect shown = list->visualRect(targetIndex());
        QVERIFY(list->viewport()->rect().contains(shown));
        const QPoint at = shown.center() + QPoint(list->columnWidth(0) / 2, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);

        int copied = 0;
        QString trouble;
        MenuChooser chooser([&](QMenu *menu) {
            // Each file is copied once the row of the one before has come.
            if (m_panel->folderModel()->rowCount() < kPictures + copied)
                return false;
            const QRect now = list->visualRect(targetIndex());
            if (now != shown && trouble.isEmpty())
                trouble = QStringLiteral("after %1 files the row is at %2, was at %3")
                              .arg(copied)
                              .arg(now.top())
                              .arg(shown.top());
            if (list->currentIndex().row() != targetIndex().row() && trouble.isEmpty())
                trouble = QStringLiteral("after %1 files another row is the current one").arg(copied);
            if (copied == kCopied || !trouble.isEmpty()) {
                menu->close();
                return true;
            }
            touch(QStringLiteral("a%1.jpg").arg(copied++, 2, 10, QLatin1Char('0')));
            return false;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QVERIFY(chooser.menuSeen());
        QVERIFY2(trouble.isEmpty(), qPrintable(trouble));
        QCOMPARE(copied, kCopied);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("panel-menu-row-kept-in-place")).isEmpty());
    }

    // Files come above an entry while its name is being edited: the editor stays on that entry, in sight, in
    // either view.
    void theNameEditorStaysInSightWhileFilesComeAbove_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::newRow("list") << false;
        QTest::newRow("thumbnails") << true;
    }
    void theNameEditorStaysInSightWhileFilesComeAbove()
    {
        QFETCH(bool, thumbnails);
        constexpr int kAbove = 50;
        QVERIFY(!showNinePictures(thumbnails).isEmpty());
        const QString target = QDir(m_media).filePath(QStringLiteral("p5.jpg"));
        MediaLibTableView *list = m_panel->listView();
        MediaLibThumbnailView *tiles = m_panel->thumbnailView();
        const auto rowOf = [list](const QString &name) { return int(rowNames(list->model()).indexOf(name)); };
        const auto targetTile = [tiles, &target] {
            return tiles->tileOf(int(MediaImpl::indexOfPath(tiles->records(), target)));
        };
        QWidget *frame = thumbnails ? static_cast<QWidget *>(tiles) : list->viewport();
        // The editor is opened directly, in a window that has the focus already: a focus handed back late (a
        // closing menu's, on a loaded machine) would end the editing before the files come.
        m_panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_panel));
        if (thumbnails) {
            targetTile()->startEditing();
        } else {
            const QModelIndex name = list->model()->index(rowOf(QStringLiteral("p5.jpg")), 0);
            list->setCurrentIndex(name);
            list->edit(name);
        }
        QVERIFY(thumbnails || list->isBusyWithRow());

        for (int i = 0; i < kAbove; ++i)
            touch(QStringLiteral("a%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 9 + kAbove, kFreshnessTimeoutMs);
        QLineEdit *editor = nullptr;
        if (thumbnails) {
            MediaThumbnailObj *tile = targetTile();
            QVERIFY(tile && tile->isVisible());
            QVERIFY(tiles->rect().contains(tile->geometry()));
            editor = tile->nameEditor();
            QVERIFY(editor->isVisible());
        } else {
            QVERIFY(list->isBusyWithRow());
            QCOMPARE(list->currentIndex().row(), rowOf(QStringLiteral("p5.jpg")));
            editor = list->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
        }
        QCOMPARE(editor->text(), QStringLiteral("p5"));
        QVERIFY(frame->rect().contains(QRect(editor->mapTo(frame, QPoint(0, 0)), editor->size())));
        QVERIFY(!Screenshot::save(m_panel, thumbnails ? QStringLiteral("panel-editing-tile-while-files-come")
                                                      : QStringLiteral("panel-editing-row-while-files-come"))
                     .isEmpty());
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // The user renames a file, and another program moves it away under its new name at once (before the
    // rename's own reading of the folder): no row or tile stays for the file that is gone, in either view.
    void aRenamedFileMovedAwayAtOnceLeavesNoRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("list view") << int(MediaLibraryPanel::ListMode);
        QTest::newRow("thumbnail view") << int(MediaLibraryPanel::ThumbnailMode);
    }
    void aRenamedFileMovedAwayAtOnceLeavesNoRow()
    {
        QFETCH(int, mode);
        const QString renamed = touch(QStringLiteral("apple.jpg"));
        touch(QStringLiteral("berry.jpg"));
        const QString away = m_root->filePath(QStringLiteral("Elsewhere"));
        QVERIFY(QDir().mkpath(away));
        openLibrary();
        if (m_panel->viewMode() != mode)
            m_panel->changeViewMode();
        m_panel->show();
        MediaLibTableModel *model = m_panel->folderModel();
        const int row = int(MediaImpl::indexOfPath(model->mediaList(), renamed));
        QVERIFY(row >= 0);
        MediaImpl *record = model->mediaList().at(row);
        QVERIFY(model->setData(model->index(row, MediaLibTableModel::ColumnName), QStringLiteral("cherry")));
        // Moved away as soon as the rename is told.
        QTRY_COMPARE(QFileInfo(record->path()).fileName(), QStringLiteral("cherry.jpg"));
        QVERIFY(QFile::rename(QDir(m_media).filePath(QStringLiteral("cherry.jpg")),
                              away + QStringLiteral("/cherry.jpg")));
        // The rename's own reading, and the watcher's and the poll's, have come and gone.
        QTest::qWait(MediaLibraryPanel::kRenameRefreshDelayMs + 3 * MediaLibraryPanel::kSyncIntervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(m_panel->listView()->model()), QStringList{"berry.jpg"},
                                  kFreshnessTimeoutMs);
        QCOMPARE(tileNames(m_panel->thumbnailView()), QStringList{"berry.jpg"});
        QVERIFY(QFileInfo::exists(away + QStringLiteral("/cherry.jpg")));
    }

    void searchShowsResultsAndBackReturns()
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        const QString found = touch(QStringLiteral("Unit 1/waves.jpg"));
        touch(QStringLiteral("other.jpg"));
        auto *record = new MediaImpl(found);
        record->setKeywords(QStringLiteral("ocean"));
        store->makeCacheFolder(found);
        store->writeInfo(record);
        record->release();
        openLibrary();

        auto *searchEdit = child<QLineEdit>("lineEdit");
        pressReturnAndWaitForAnswer(searchEdit);
        QVERIFY(!m_panel->searchModel());

        for (bool fromDriveList : {false, true}) {
            if (fromDriveList) {
                useMountTable({});
                enter(QStringLiteral("/"));
                m_panel->returnPreFolder();
                QVERIFY(m_panel->isDriveRootMode());
            }
            searchEdit->setText(QStringLiteral("ocean"));
            pressReturnAndWaitForAnswer(searchEdit);
            QVERIFY(m_panel->searchModel());
            QCOMPARE(m_panel->shownPath(), QStringLiteral("Search result: ocean"));
            QCOMPARE(child<QLabel>("currentFolder")->toolTip(), QStringLiteral("Search result"));
            QVERIFY(searchEdit->text().isEmpty());
            QCOMPARE(m_panel->listView()->mediaModel(), m_panel->searchModel());
            QCOMPARE(rowNames(m_panel->listView()->model()), QStringList{"waves.jpg"});
            QCOMPARE(m_panel->searchThumbnailView()->entryCount(), 1);
            QCOMPARE(m_panel->listView()->dragDropMode(), QAbstractItemView::DragOnly);
            QVERIFY(!child<QToolButton>("addFolderBtn")->isEnabled());
            QVERIFY(child<QToolButton>("preBtn")->isEnabled());

            child<QToolButton>("preBtn")->click();
            QVERIFY(!m_panel->searchModel());
            QCOMPARE(child<QLabel>("currentFolder")->toolTip(), QStringLiteral("Current directory path"));
            if (fromDriveList) {
                QVERIFY(m_panel->isDriveRootMode());
                QCOMPARE(m_panel->shownPath(), QStringLiteral("My Computer"));
            } else {
                QCOMPARE(m_panel->shownPath(), m_media);
                QCOMPARE(m_panel->listView()->mediaModel(), m_panel->folderModel());
                QCOMPARE(m_panel->listView()->dragDropMode(), QAbstractItemView::DragDrop);
            }
        }

        // A folder opened among the results ends them.
        enter(m_media);
        searchEdit->setText(QStringLiteral("unit"));
        pressReturnAndWaitForAnswer(searchEdit);
        QVERIFY(m_panel->searchModel());
        enter(QFileInfo(found).absolutePath());
        QVERIFY(!m_panel->searchModel());
        QCOMPARE(rowNames(m_panel->listView()->model()), QStringList{"waves.jpg"});
    }

    // Results shown straight in the thumbnail view take the list's order, here its stored descending sort.
    void searchResultsInTheThumbnailViewFollowTheList()
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        for (const char *name : {"Unit 1/bay.jpg", "Unit 2/cove.jpg", "atoll.jpg", "delta.jpg"}) {
            auto *record = new MediaImpl(touch(QLatin1String(name)));
            record->setKeywords(QStringLiteral("coast"));
            store->makeCacheFolder(record->path());
            store->writeInfo(record);
            record->release();
        }
        openLibrary();
        QHeaderView *header = m_panel->listView()->horizontalHeader();
        header->setSortIndicator(MediaLibTableModel::ColumnName, Qt::DescendingOrder);
        m_panel->listView()->storeSortingInfo(MediaLibTableModel::ColumnName);
        m_panel->changeViewMode();
        QCOMPARE(m_panel->viewMode(), int(MediaLibraryPanel::ThumbnailMode));

        auto *searchEdit = child<QLineEdit>("lineEdit");
        searchEdit->setText(QStringLiteral("coast"));
        pressReturnAndWaitForAnswer(searchEdit);
        QVERIFY(m_panel->searchModel());
        const QStringList listed = rowNames(m_panel->listView()->model());
        QCOMPARE(listed, QStringList({"delta.jpg", "cove.jpg", "bay.jpg", "atoll.jpg"}));
        QCOMPARE(tileNames(m_panel->searchThumbnailView()), listed);
    }

    void newFoldersAreNumbered()
    {
        openLibrary();
        MessageBoxScript boxes;
        const QDir media(m_media);
        // Each made on the folder's own lane, in the order asked.
        for (const char *expected : {"NewFolder", "NewFolder_0", "NewFolder_1"}) {
            child<QToolButton>("addFolderBtn")->click();
            QTRY_VERIFY2(QFileInfo(media.filePath(QLatin1String(expected))).isDir(), expected);
        }
        QVERIFY(boxes.shown().isEmpty());
        // The folders come in through the watcher.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 3, kFreshnessTimeoutMs);
    }

    // A new folder takes its place among the folders at once, before any file, without a reload.
    void aNewFolderSortsBeforeTheFiles()
    {
        touch(QStringLiteral("apple.jpg"));
        touch(QStringLiteral("berry.jpg"));
        openLibrary();
        QCOMPARE(rowNames(m_panel->listView()->model()), (QStringList{"apple.jpg", "berry.jpg"}));
        child<QToolButton>("addFolderBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 3, kFreshnessTimeoutMs);
        QCOMPARE(rowNames(m_panel->listView()->model()), (QStringList{"NewFolder", "apple.jpg", "berry.jpg"}));
    }

    void aNewFolderThatCannotBeMadeIsReported_data()
    {
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<bool>("blockedByFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("239 characters") << 239 << false << "";
        QTest::newRow("240 characters") << 240 << false << "Path is invalid";
        QTest::newRow("a file in the way") << 0 << true << "Create new folder failed";
    }
    void aNewFolderThatCannotBeMadeIsReported()
    {
        QFETCH(int, pathLength);
        QFETCH(bool, blockedByFile);
        QFETCH(QString, message);
        openLibrary();
        QString folder = m_media;
        if (pathLength > 0) {
            // A folder deep enough that its "NewFolder" makes a path of exactly pathLength characters.
            const int room = pathLength - int(m_media.size()) - int(QStringLiteral("/NewFolder").size()) - 1;
            QVERIFY(room > 0);
            folder = QDir(m_media).filePath(QString(room, QLatin1Char('d')));
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(QDir(folder).filePath(QStringLiteral("NewFolder")).size(), pathLength);
            QCOMPARE(m_panel->isFileProhibited(QDir(folder).filePath(QStringLiteral("NewFolder"))), pathLength > 239);
            enter(folder);
        }
        if (blockedByFile)
            touch(QStringLiteral("NewFolder"));
        MessageBoxScript boxes;
        m_panel->createNewFolder();
        // Made off the GUI thread; the outcome comes when it is known.
        if (message.isEmpty())
            QTRY_VERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("NewFolder"))).isDir());
        else
            QTRY_COMPARE(boxes.lastText(), message);
        QCOMPARE(boxes.lastText(), message);
        QCOMPARE(QFileInfo(QDir(folder).filePath(QStringLiteral("NewFolder"))).isDir(), message.isEmpty());
    }

    void viewModeSwitchesAndNamesTheOtherMode()
    {
        openLibrary();
        auto *switchButton = child<QToolButton>("switchBtn");
        QCOMPARE(m_panel->viewMode(), int(MediaLibraryPanel::ListMode));
        QCOMPARE(switchButton->text(), QStringLiteral("View"));
        switchButton->click();
        QCOMPARE(m_panel->viewMode(), int(MediaLibraryPanel::ThumbnailMode));
        QCOMPARE(switchButton->text(), QStringLiteral("List"));
        QVERIFY(m_panel->listView()->isHidden());
        QVERIFY(!m_panel->scrollArea()->isHidden());
        // A wheel notch moves by rows of tiles.
        QCOMPARE(m_panel->scrollArea()->wheelLineHeight(), MediaLibThumbnailView::kCellSide);
        switchButton->click();
        QCOMPARE(m_panel->viewMode(), int(MediaLibraryPanel::ListMode));
        QVERIFY(!m_panel->listView()->isHidden());
        QVERIFY(m_panel->scrollArea()->isHidden());
    }

    void modeAndSizeAreRemembered()
    {
        // Nothing stored: the form's size is stored at once.
        openLibrary();
        QCOMPARE(m_panel->size(), QSize(260, 440));
        QCOMPARE(setting(QStringLiteral("medialibrary/width")).toInt(), 260);
        QCOMPARE(setting(QStringLiteral("medialibrary/height")).toInt(), 440);
        closeLibrary();

        setSetting(QStringLiteral("medialibrary/mode"), 1);
        setSetting(QStringLiteral("medialibrary/width"), 320);
        setSetting(QStringLiteral("medialibrary/height"), 500);
        openLibrary();
        QCOMPARE(m_panel->viewMode(), int(MediaLibraryPanel::ThumbnailMode));
        QCOMPARE(m_panel->size(), QSize(320, 500));
        // The list grows with the panel; the buttons keep their corners.
        QCOMPARE(m_panel->listView()->size(), QSize(320 - 27, 500 - 106));
        QCOMPARE(m_panel->scrollArea()->size(), m_panel->listView()->size());
        QCOMPARE(child<QLabel>("resizeBottom")->geometry().bottomRight(),
                 QPoint(320 - 260, 500 - 440)
                     + QRect(QPoint(240, 420), child<QLabel>("resizeBottom")->size()).bottomRight());
        child<QToolButton>("switchBtn")->click();
        m_panel->resize(300, 480);
        closeLibrary();
        QCOMPARE(setting(QStringLiteral("medialibrary/mode")).toInt(), int(MediaLibraryPanel::ListMode));
        QCOMPARE(setting(QStringLiteral("medialibrary/width")).toInt(), 300);
        QCOMPARE(setting(QStringLiteral("medialibrary/height")).toInt(), 480);
    }

    // A session ended by a signal (a log-out) never closes the panel: the mode is on disk once chosen.
    void theViewModeIsWrittenWhenChosen()
    {
        openLibrary();
        const auto written = [] {
            return QSettings(SettingImpl::settingsFilePath(), QSettings::IniFormat).value("medialibrary/mode").toInt();
        };
        auto *switchButton = child<QToolButton>("switchBtn");
        switchButton->click();
        QCOMPARE(written(), int(MediaLibraryPanel::ThumbnailMode));
        switchButton->click();
        QCOMPARE(written(), int(MediaLibraryPanel::ListMode));
    }

    void theGripResizesAboutTheVerticalCentre_data()
    {
        QTest::addColumn<int>("dragDown");
        QTest::addColumn<int>("parentHeight");
        QTest::addColumn<int>("expectedHeight");
        QTest::newRow("10 pixels down") << 10 << 1000 << 460;
        QTest::newRow("bounded by the window") << 300 << 700 << 600;
        QTest::newRow("never below the form") << -100 << 1000 << 440;
    }
    void theGripResizesAboutTheVerticalCentre()
    {
        QFETCH(int, dragDown);
        QFETCH(int, parentHeight);
        QFETCH(int, expectedHeight);
        QWidget window;
        window.resize(1000, parentHeight);
        openLibrary(&window);
        window.show();
        m_panel->move(0, 100);
        QSignalSpy resized(m_service, &MediaLibraryIntf::widgetResized);
        dragGrip(QPoint(0, dragDown));
        QCOMPARE(m_panel->height(), expectedHeight);
        // Half above, half below.
        QCOMPARE(m_panel->y(), 100 - (expectedHeight - 440) / 2);
        QCOMPARE(resized.isEmpty(), expectedHeight == 440);
        // Kept at once: a session ended by a signal never closes the panel.
        QCOMPARE(setting(QStringLiteral("medialibrary/width")).toInt(), m_panel->width());
        QCOMPARE(setting(QStringLiteral("medialibrary/height")).toInt(), expectedHeight);
    }

    // The size the grip gave is the one the next start draws: stored, made again, compared.
    void theGripsSizeIsTheNextStartsSize()
    {
        QWidget window;
        window.resize(1000, 900);
        openLibrary(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_panel->move(0, 200);
        dragGrip(QPoint(37, 51));
        const QSize chosen = m_panel->size();
        QVERIFY(chosen != QSize(260, 440));
        QCOMPARE(QSize(setting(QStringLiteral("medialibrary/width")).toInt(),
                       setting(QStringLiteral("medialibrary/height")).toInt()),
                 chosen);
        closeLibrary();
        openLibrary(&window);
        m_panel->show();
        QTRY_COMPARE(m_panel->size(), chosen);
        QCOMPARE(m_panel->geometry().size(), m_panel->frameGeometry().size());
    }

    // A large stored size, the grip pulled far from a panel at the window's top and a window made smaller
    // all keep the whole panel, its header included, inside the window.
    void thePanelStaysInsideTheWindow()
    {
        QWidget window;
        QVERIFY(showInWindow(window, QSize(700, 2000), QSize(1000, 700)));
        const auto inside = [&window, this] { return window.rect().contains(m_panel->geometry()); };
        QVERIFY2(inside(), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                          .arg(m_panel->x())
                                          .arg(m_panel->y())
                                          .arg(m_panel->width())
                                          .arg(m_panel->height())));
        QCOMPARE(m_panel->height(), 600);

        m_panel->resize(260, 440);
        m_panel->move(0, 0);
        dragGrip(QPoint(300, 400));
        QCOMPARE(m_panel->height(), 600);
        QVERIFY(inside());
        QVERIFY(!Screenshot::save(&window, QStringLiteral("panel-largest")).isEmpty());

        window.resize(800, 450);
        QTRY_COMPARE(m_panel->height(), 440);
        QVERIFY(inside());
        // Made smaller about its centre (at 300), as low as the window lets it.
        QCOMPARE(m_panel->y(), 450 - 440);
    }

    // The window is laid out only after the panel is made, and may be smaller for a while (a full-screen
    // video going back): the stored size is the panel's as soon as the window lets it, and is kept.
    void theStoredSizeWaitsForTheWindow()
    {
        setSetting(QStringLiteral("medialibrary/width"), 700);
        setSetting(QStringLiteral("medialibrary/height"), 560);
        QWidget window;
        openLibrary(&window);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(m_panel->size(), QSize(700, 560));

        window.resize(600, 500);
        QTRY_COMPARE(m_panel->size(), QSize(600, 440));
        window.resize(1000, 700);
        QTRY_COMPARE(m_panel->size(), QSize(700, 560));
        window.resize(600, 500);
        QTRY_COMPARE(m_panel->size(), QSize(600, 440));
        closeLibrary();
        QCOMPARE(setting(QStringLiteral("medialibrary/width")).toInt(), 700);
        QCOMPARE(setting(QStringLiteral("medialibrary/height")).toInt(), 560);
    }

    // The window grows after it centred the panel at the height it let it have (a start, maximised once the
    // panel is made, may take its events in that order): the panel grows back to its stored size about its
    // centre, as the grip grows it, and so ends where it was before the restart instead of lower.
    void theStoredSizeComesBackAboutTheCentre()
    {
        QWidget window;
        QVERIFY(showInWindow(window, QSize(260, 540), QSize(1000, 590)));
        QTRY_COMPARE(m_panel->height(), 490);
        // Centred about the window's middle, which the taller window keeps.
        constexpr int kMiddle = 530;
        m_panel->move(0, kMiddle - m_panel->height() / 2);
        window.resize(1000, 1036);
        QTRY_COMPARE(m_panel->height(), 540);
        QCOMPARE(m_panel->y(), kMiddle - 540 / 2);
    }

    // Files and folders whose names are not valid UTF-8 (written by another system, a camera with a character
    // set of its own) cannot be named by the program: the folder says how many it holds, also as another
    // program copies one in or takes them away while it is shown, and nothing the library does on entering the
    // folder (its index, the look over its companions) touches them.
    void namesThatAreNoTextAreToldAndLeftAlone()
    {
        const QByteArray folder = QFile::encodeName(m_media);
        const QList<QByteArray> unshown = {folder + "/caf\xe9.jpg", folder + "/\xff\xfe lesson.avi",
                                           folder + "/Trip \xe9t\xe9"};
        TestMedia::writeFileAt(unshown.at(0), "picture");
        TestMedia::writeFileAt(unshown.at(1), "video");
        QVERIFY(::mkdir(unshown.at(2).constData(), 0755) == 0);
        // Neither a picture, a video nor a folder, or hidden: not shown whatever their names.
        TestMedia::writeFileAt(folder + "/notes\xe9.txt", "text");
        TestMedia::writeFileAt(folder + "/.cache\xe9.jpg", "picture");
        touch(QStringLiteral("board.jpg"));
        openLibrary();
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        auto *notice = m_panel->findChild<QLabel *>(QStringLiteral("unshownNotice"));
        QVERIFY(notice);
        QCOMPARE(rowNames(m_panel->listView()->model()), QStringList{"board.jpg"});
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Files not shown: 3"));
        QVERIFY(notice->toolTip().contains(QStringLiteral("UTF-8")));
        // What the entry started on other threads is over: the index's sync and the look over the companions.
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QVERIFY(index->waitForWrites());
        MediaLibraryDatabase::release();
        const QFuture<void> companions = MediaFileStore::getInstance()->clearStrayCompanions(m_media);
        QTRY_VERIFY(companions.isFinished());
        for (const QByteArray &path : unshown)
            QVERIFY2(TestMedia::existsAt(path), path.toHex().constData());

        const QByteArray copied = folder + "/board \xe9.png";
        TestMedia::writeFileAt(copied, "picture");
        QTRY_COMPARE_WITH_TIMEOUT(notice->text(), QStringLiteral("Files not shown: 4"), kFreshnessTimeoutMs);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("panel-names-not-shown")).isEmpty());
        for (const QByteArray &path : unshown.mid(0, 2) + QList<QByteArray>{copied})
            QVERIFY(::unlink(path.constData()) == 0);
        QVERIFY(::rmdir(unshown.at(2).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), kFreshnessTimeoutMs);
        QCOMPARE(rowNames(m_panel->listView()->model()), QStringList{"board.jpg"});
    }

    // Names that differ only in case are two files: when one goes, the rows and the tiles still name the same
    // files, in the folder and in search results.
    void caseTwinsKeepRowsAndTilesOnTheirFiles()
    {
        const QStringList twins{touch(QStringLiteral("Photo.jpg")), touch(QStringLiteral("photo.jpg"))};
        touch(QStringLiteral("other.jpg"));
        openLibrary();
        // The later twin goes: a match without case takes the earlier one.
        const auto laterTwin = [](const MediaLibTableModel *model) {
            QString later;
            for (MediaImpl *record : model->mediaList()) {
                if (QFileInfo(record->path()).fileName().compare(QLatin1String("photo.jpg"), Qt::CaseInsensitive) == 0)
                    later = record->path();
            }
            return later;
        };
        const QString gone = laterTwin(m_panel->folderModel());
        QVERIFY(QFile::remove(gone));
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 2, kFreshnessTimeoutMs);
        QVERIFY(!recordPaths(m_panel->folderModel()).contains(gone));
        QCOMPARE(recordNames(m_panel->thumbnailView()->records()), recordNames(m_panel->folderModel()->mediaList()));

        touch(QFileInfo(gone).fileName());
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->rowCount(), 3, kFreshnessTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(search(QStringLiteral("photo")).size(), 2, kFreshnessTimeoutMs);
        auto *searchEdit = child<QLineEdit>("lineEdit");
        searchEdit->setText(QStringLiteral("photo"));
        pressReturnAndWaitForAnswer(searchEdit);
        const QString goneFromResults = laterTwin(m_panel->searchModel());
        QVERIFY(QFile::remove(goneFromResults));
        m_panel->onfileRemoved(goneFromResults);
        QCOMPARE(recordPaths(m_panel->searchModel()), QStringList{twins.at(goneFromResults == twins.at(0) ? 1 : 0)});
        QCOMPARE(recordNames(m_panel->searchThumbnailView()->records()),
                 recordNames(m_panel->searchModel()->mediaList()));
    }

    // A file trashed through its information dialog leaves the search results it was found in.
    void aFileTrashedFromTheResultsLeavesThem()
    {
        touch(QStringLiteral("waves.jpg"));
        touch(QStringLiteral("waves at dusk.jpg"));
        openLibrary();
        auto *searchEdit = child<QLineEdit>("lineEdit");
        searchEdit->setText(QStringLiteral("waves"));
        pressReturnAndWaitForAnswer(searchEdit);
        QCOMPARE(rowNames(m_panel->listView()->model()), (QStringList{"waves at dusk.jpg", "waves.jpg"}));
        MediaImpl *shown = nullptr;
        for (MediaImpl *record : m_panel->searchModel()->mediaList()) {
            if (record->path().endsWith(QLatin1String("/waves.jpg")))
                shown = record;
        }
        QVERIFY(shown);
        ModalAnswerer answerer([](QWidget *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_trashCan"))->click();
        });
        m_service->showMediaInfo(shown);
        QVERIFY(answerer.answered());
        // The store removes the file on its mount's threads.
        QTRY_VERIFY(!QFileInfo::exists(QDir(m_media).filePath(QStringLiteral("waves.jpg"))));
        // Once a look off the GUI thread has found it gone.
        QTRY_COMPARE(rowNames(m_panel->listView()->model()), QStringList{"waves at dusk.jpg"});
    }

    // Another save folder chosen in the settings is what the library shows next, search results or not.
    // A finished video thumbnail reads its own row's information file again, no other: reading every video
    // row's per finished video cost a folder of many videos the square of their number on the GUI thread.
    void aFinishedVideoThumbnailRereadsOnlyItsOwnRow()
    {
        constexpr int kVideos = 40;
        QStringList videos;
        for (int i = 0; i < kVideos; ++i)
            videos.append(touch(QStringLiteral("clip %1.avi").arg(i)));
        openLibrary();
        QCOMPARE(m_panel->folderModel()->rowCount(), kVideos);
        VideoThumbnailGenerator *generator = m_panel->thumbnailView()->videoThumbnailGenerator();
        QVERIFY(generator);
        // Every information file now holds a title the rows have not read: a row that reads its file again
        // takes it.
        MediaFileStore *store = MediaFileStore::getInstance();
        for (const QString &video : std::as_const(videos)) {
            MediaImpl stored(video);
            stored.setTitle(QStringLiteral("Read again"));
            stored.setDuration(61000);
            store->makeCacheFolder(video);
            QVERIFY(store->writeInfo(&stored));
        }
        const QString finished = videos.at(17);
        Q_EMIT generator->createThumbnailComplete(finished);
        QStringList reread;
        for (MediaImpl *record : m_panel->folderModel()->mediaList()) {
            if (record->title() == QLatin1String("Read again"))
                reread.append(record->path());
        }
        QCOMPARE(reread, QStringList{finished});
        const QList<MediaImpl *> rows = m_panel->folderModel()->mediaList();
        QCOMPARE(rows.at(int(recordPaths(m_panel->folderModel()).indexOf(finished)))->duration(), 61000);
    }

    // Another program rewrites a picture or a video in place (as "cat new.jpg > p.jpg" does) while the list
    // is shown: back in the thumbnail view, its thumbnail and its tile show the new one; the tile of a file
    // left alone keeps its picture.
    void aFileRewrittenWhileTheListIsShownIsShownAnew_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("picture") << "board.jpg";
        QTest::newRow("video") << "lesson.avi";
    }
    void aFileRewrittenWhileTheListIsShownIsShownAnew()
    {
        QFETCH(QString, name);
        const bool video = name.endsWith(QLatin1String(".avi"));
        // Made outside the folder, then copied into the file itself, as cat does: the same file, new contents.
        const auto write = [this, video, &name](const QColor &colour) {
            const QString made = m_root->filePath(name);
            if (video)
                TestMedia::writePlainAvi(m_root->path(), name, 4.0, colour);
            else
                writeImage(made, colour);
            QFile source(made);
            QFile target(QDir(m_media).filePath(name));
            if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || target.write(source.readAll()) <= 0)
                QTest::qFail("cannot write the file", __FILE__, __LINE__);
            source.remove();
            return target.fileName();
        };
        const QString rewritten = write(Qt::red);
        QVERIFY(!QTest::currentTestFailed());
        const QString kept = QDir(m_media).filePath(QStringLiteral("map.jpg"));
        writeImage(kept, Qt::red);
        openLibrary();
        m_panel->resize(320, 520);
        m_panel->show();
        m_panel->changeViewMode();
        // A video's first thumbnail waits for the media framework's first start: seconds on a loaded machine.
        m_watchdog.emplace(kMediaTimeoutMs + 2 * kFreshnessTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(rewritten) && !tileOf(rewritten)->showsDefaultPicture(), kMediaTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(kept) && !tileOf(kept)->showsDefaultPicture(), kFreshnessTimeoutMs);
        QVERIFY(PictureColour::isRed(PictureColour::centreOf(tileOf(rewritten)->thumbnail())));
        MediaThumbnailObj *keptTile = tileOf(kept);
        const QImage keptPicture = keptTile->thumbnail();
        m_panel->changeViewMode();

        write(Qt::blue);
        QVERIFY(!QTest::currentTestFailed());
        m_panel->changeViewMode();
        const QString thumbnail = MediaFileStore::getInstance()->thumbnailPath(rewritten);
        QTRY_VERIFY_WITH_TIMEOUT(PictureColour::isBlue(PictureColour::centreOf(thumbnail)), kFreshnessTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PictureColour::isBlue(PictureColour::centreOf(tileOf(rewritten)->thumbnail())),
                                 kFreshnessTimeoutMs);
        QCOMPARE(tileOf(kept), keptTile);
        QCOMPARE(keptTile->thumbnail(), keptPicture);
    }

    // Another program replaces a picture or a video while the thumbnail view shows its tile: written anew in
    // place (as "cat new.jpg > p.jpg" does), renamed over by another file ("mv"), or copied over keeping the
    // old file's time ("cp -p"), where only the size tells the new file from the old. The folder's names stay
    // as they were. Its thumbnail in the cache and its tile show the new one while shown; a video's length is
    // stored anew and shown in its row; a file left alone keeps its tile.
    void aFileReplacedWhileItsTileIsShownGetsItsNewTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::newRow("picture written in place") << "board.jpg"
                                                  << "in place";
        QTest::newRow("picture renamed over") << "board.jpg"
                                              << "renamed over";
        QTest::newRow("picture copied over with its time") << "board.jpg"
                                                           << "with its time";
        QTest::newRow("video written in place") << "lesson.avi"
                                                << "in place";
    }
    void aFileReplacedWhileItsTileIsShownGetsItsNewTile()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        const bool video = name.endsWith(QLatin1String(".avi"));
        const QString target = QDir(m_media).filePath(name);
        // Made outside the folder; the replacing one is longer, or larger.
        const auto make = [this, video, &name](const QColor &colour, int scale) {
            const QString made = m_root->filePath(name);
            if (video) {
                TestMedia::writePlainAvi(m_root->path(), name, 2.0 * scale, colour);
            } else {
                QImage image(160 * scale, 120 * scale, QImage::Format_RGB32);
                image.fill(colour);
                if (!image.save(made))
                    QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(made)), __FILE__, __LINE__);
            }
            return made;
        };
        const QString first = make(Qt::red, 1);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(QFile::rename(first, target));
        const QString kept = QDir(m_media).filePath(QStringLiteral("map.jpg"));
        writeImage(kept, Qt::red);
        openLibrary();
        m_panel->resize(320, 520);
        m_panel->changeViewMode();
        m_panel->show();
        const auto rowOf = [this](const QString &path) -> MediaImpl * {
            for (MediaImpl *record : m_panel->folderModel()->mediaList()) {
                if (record->path() == path)
                    return record;
            }
            return nullptr;
        };
        // A video's first thumbnail waits for the media framework's first start: seconds on a loaded machine.
        m_watchdog.emplace(3 * kMediaTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(target) && !tileOf(target)->showsDefaultPicture(), kMediaTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(kept) && !tileOf(kept)->showsDefaultPicture(), kFreshnessTimeoutMs);
        QVERIFY(PictureColour::isRed(PictureColour::centreOf(tileOf(target)->thumbnail())));
        if (video)
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(rowOf(target)->duration() - 2000) < 200, kMediaTimeoutMs);
        MediaThumbnailObj *keptTile = tileOf(kept);
        const QImage keptPicture = keptTile->thumbnail();

        struct stat before
        {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        const QString second = make(Qt::blue, 2);
        QVERIFY(!QTest::currentTestFailed());
        if (how == QLatin1String("renamed over")) {
            QVERIFY(::rename(QFile::encodeName(second).constData(), QFile::encodeName(target).constData()) == 0);
        } else {
            QFile source(second);
            QFile replaced(target);
            QVERIFY(source.open(QIODevice::ReadOnly) && replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(replaced.write(source.readAll()) > 0);
            replaced.close();
            QVERIFY(source.remove());
        }
        if (how == QLatin1String("with its time")) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        }
        const QString thumbnail = MediaFileStore::getInstance()->thumbnailPath(target);
        QTRY_VERIFY_WITH_TIMEOUT(PictureColour::isBlue(PictureColour::centreOf(thumbnail)), kMediaTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PictureColour::isBlue(PictureColour::centreOf(tileOf(target)->thumbnail())),
                                 kFreshnessTimeoutMs);
        if (video) {
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(rowOf(target)->duration() - 4000) < 200, kFreshnessTimeoutMs);
            auto *stored = new MediaImpl(target);
            MediaFileStore::getInstance()->readInfo(stored);
            QCOMPARE(stored->duration(), rowOf(target)->duration());
            // The size is read again off the GUI thread.
            QTRY_COMPARE_WITH_TIMEOUT(rowOf(target)->size(), QFileInfo(target).size(), kFreshnessTimeoutMs);
            stored->release();
        }
        QCOMPARE(tileOf(kept), keptTile);
        QCOMPARE(keptTile->thumbnail(), keptPicture);
    }

    // Another program replaces a video by one of another length while the list shows its row: copied over it
    // ("cp") or renamed over it ("mv"). Its size, its length and its information file follow within seconds,
    // without the view being switched.
    void aVideoReplacedWhileTheListShowsItIsShownAnew_data()
    {
        QTest::addColumn<bool>("renamedOver");
        QTest::newRow("copied over") << false;
        QTest::newRow("renamed over") << true;
    }
    void aVideoReplacedWhileTheListShowsItIsShownAnew()
    {
        QFETCH(bool, renamedOver);
        const QString name = QStringLiteral("lesson.avi");
        const QString target = QDir(m_media).filePath(name);
        const auto make = [this, &name](double seconds) {
            TestMedia::writePlainAvi(m_root->path(), name, seconds, Qt::red);
            return m_root->filePath(name);
        };
        QVERIFY(QFile::rename(make(2.0), target));
        openLibrary();
        m_panel->resize(520, 520);
        m_panel->show();
        m_watchdog.emplace(2 * kMediaTimeoutMs);
        MediaLibTableModel *model = m_panel->folderModel();
        const auto cell = [model, &target](int column) {
            const int row = int(recordPaths(model).indexOf(target));
            return row < 0 ? QString() : model->index(row, column).data().toString();
        };
        // The length as the row shows it, measured when it is not known.
        const auto length = [model, &target, &cell] {
            cell(MediaLibTableModel::ColumnDuration);
            const int row = int(recordPaths(model).indexOf(target));
            return row < 0 ? qint64(0) : model->mediaList().at(row)->duration();
        };
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(length() - 2000) < 200, kMediaTimeoutMs);
        // The size comes on a lane of its own, which a loaded machine may run after the length's.
        QTRY_COMPARE_WITH_TIMEOUT(cell(MediaLibTableModel::ColumnSize),
                                  MediaLibTableModel::sizeText(QFileInfo(target).size()), kFreshnessTimeoutMs);

        const QString longer = make(4.0);
        if (renamedOver) {
            QVERIFY(::rename(QFile::encodeName(longer).constData(), QFile::encodeName(target).constData()) == 0);
        } else {
            QFile source(longer);
            QFile replaced(target);
            QVERIFY(source.open(QIODevice::ReadOnly) && replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(replaced.write(source.readAll()) > 0);
            replaced.close();
            QVERIFY(source.remove());
        }
        const QString size = MediaLibTableModel::sizeText(QFileInfo(target).size());
        QTRY_COMPARE_WITH_TIMEOUT(cell(MediaLibTableModel::ColumnSize), size, kFreshnessTimeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(length() - 4000) < 200, qPrintable(QString::number(length())),
                                  kFreshnessTimeoutMs);
        auto *stored = new MediaImpl(target);
        MediaFileStore::getInstance()->readInfo(stored);
        QVERIFY2(qAbs(stored->duration() - 4000) < 200, qPrintable(QString::number(stored->duration())));
        stored->release();
    }

    // A file shown while empty (made before it is written, as a copy or a download begins) and written some
    // seconds later, long after it last changed when it was first shown: its row takes its size, and its tile
    // its picture, in either view.
    void anEmptyFileWrittenLaterIsShownAnew_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::newRow("list") << false;
        QTest::newRow("thumbnails") << true;
    }
    void anEmptyFileWrittenLaterIsShownAnew()
    {
        QFETCH(bool, thumbnails);
        const QString target = touch(QStringLiteral("board.jpg"), QByteArray());
        // Long at rest before it is shown.
        const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(past, QFileDevice::FileModificationTime));
        file.close();
        openLibrary();
        m_panel->resize(520, 520);
        if (thumbnails)
            m_panel->changeViewMode();
        m_panel->show();
        m_watchdog.emplace(3 * kFreshnessTimeoutMs);
        MediaLibTableModel *model = m_panel->folderModel();
        const auto size = [model, &target] {
            const int row = int(recordPaths(model).indexOf(target));
            return row < 0 ? QString() : model->index(row, MediaLibTableModel::ColumnSize).data().toString();
        };
        if (thumbnails) {
            // The tile has tried the empty file and shows its placeholder.
            QTRY_VERIFY_WITH_TIMEOUT(tileOf(target) && !tileOf(target)->shownStamp().isEmpty(), kFreshnessTimeoutMs);
            QVERIFY(tileOf(target)->showsDefaultPicture());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(size(), QStringLiteral("0Bytes"), kFreshnessTimeoutMs);
        }

        writeImage(target, Qt::blue);
        if (thumbnails) {
            QTRY_VERIFY_WITH_TIMEOUT(tileOf(target) && !tileOf(target)->showsDefaultPicture(), kFreshnessTimeoutMs);
            QVERIFY(PictureColour::isBlue(PictureColour::centreOf(tileOf(target)->thumbnail())));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(size(), MediaLibTableModel::sizeText(QFileInfo(target).size()),
                                      kFreshnessTimeoutMs);
        }
    }

    // A large folder never visited is entered, then a small one, and a search is typed at once, while the
    // index still syncs the first: the answer holds the files of both folders.
    void aSearchTypedRightAfterEnteringFoldersFindsTheirFiles()
    {
        // More than the panel reads on the GUI thread: the large folder is read on the pool.
        constexpr int kLarge = 600;
        for (int i = 0; i < kLarge; ++i)
            touch(QStringLiteral("Large/meadow %1.jpg").arg(i));
        touch(QStringLiteral("Small/meadow small.jpg"));
        openLibrary();
        m_panel->show();
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto released = qScopeGuard([] { MediaLibraryDatabase::release(); });
        QVERIFY(index->waitForWrites());
        QSemaphore reading;
        QSemaphore go;
        index->setSyncReadHook([&] {
            reading.release();
            go.tryAcquire(1, int(kFreshnessTimeoutMs * TestTimeScale::total()));
        });
        {
            const auto letGo = qScopeGuard([&] {
                index->setSyncReadHook({});
                go.release();
            });
            enter(QDir(m_media).filePath(QStringLiteral("Large")));
            // The large folder's sync has read the disk and waits.
            QTRY_VERIFY_WITH_TIMEOUT(reading.available() > 0, kFreshnessTimeoutMs);
            index->setSyncReadHook({});
            enter(QDir(m_media).filePath(QStringLiteral("Small")));
            auto *searchEdit = child<QLineEdit>("lineEdit");
            searchEdit->setText(QStringLiteral("meadow"));
            QTest::keyClick(searchEdit, Qt::Key_Return);
        }
        QVERIFY(index->waitForWrites());
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->searchModel(), kFreshnessTimeoutMs);
        const QStringList found = recordNames(m_panel->searchModel()->mediaList());
        QCOMPARE(found.size(), kLarge + 1);
        QVERIFY(found.contains(QStringLiteral("meadow small.jpg")));
    }

    void theSaveFolderChosenInTheSettingsIsShown()
    {
        const QString other = m_root->filePath(QStringLiteral("Other captures"));
        QVERIFY(QDir().mkpath(other));
        touch(QStringLiteral("waves.jpg"));
        QFile(QDir(other).filePath(QStringLiteral("new capture.jpg"))).open(QIODevice::WriteOnly);
        openLibrary();
        auto *searchEdit = child<QLineEdit>("lineEdit");
        searchEdit->setText(QStringLiteral("waves"));
        pressReturnAndWaitForAnswer(searchEdit);
        QVERIFY(m_panel->searchModel());
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(other);
        settings->release();
        m_service->showSaveFolder();
        QVERIFY(!m_panel->searchModel());
        QCOMPARE(m_panel->currentFolder().absolutePath(), other);
        QCOMPARE(rowNames(m_panel->listView()->model()), QStringList{"new capture.jpg"});
    }

    void aMissingSaveFolderIsToldOnceWithTheDefaultShown_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("at the start") << true;
        QTest::newRow("chosen in the settings") << false;
    }
    // A media folder on a stick not plugged in: the default folder is shown in its place, and the user told once,
    // from the look off the GUI thread.
    void aMissingSaveFolderIsToldOnceWithTheDefaultShown()
    {
        QFETCH(bool, atStart);
        const QString stick = m_root->filePath(QStringLiteral("Stick/Lessons"));
        // Held throughout, as the window holds it: a service made anew forgets what it told.
        SettingImpl *settings = SettingImpl::getInstance();
        const auto release = qScopeGuard([settings] { settings->release(); });
        QStringList told;
        SettingImpl::setNoticeHandler([&told](SettingImpl::Notice notice, const QString &folder) {
            if (notice == SettingImpl::Notice::MediaFolderMissing)
                told.append(folder);
        });
        const auto unset = qScopeGuard([] { SettingImpl::setNoticeHandler({}); });
        if (!atStart)
            openLibrary();
        setSetting(QStringLiteral("savePath"), stick);
        const auto showSaveFolder = [this] {
            m_service->showSaveFolder();
            QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isLoading(), kFreshnessTimeoutMs);
        };
        if (atStart)
            openLibrary();
        else
            showSaveFolder();
        QCOMPARE(m_panel->currentFolder().absolutePath(), QDir(SettingImpl::defaultMediaFolder()).absolutePath());
        QCOMPARE(told, QStringList{stick});
        showSaveFolder();
        QCOMPARE(told.size(), 1);
    }

    void aLongPathIsCutAtItsEnd()
    {
        const QString deep =
            QDir(m_media).filePath(QStringLiteral("A rather long unit name/With a week folder/And a day"));
        QVERIFY(QDir().mkpath(deep));
        openLibrary();
        enter(deep);
        const QString text = child<QLabel>("currentFolder")->text();
        QVERIFY2(text.endsWith(QLatin1String("...")), qPrintable(text));
        QVERIFY(deep.startsWith(text.chopped(3)));
        QVERIFY(child<QLabel>("currentFolder")->sizeHint().width() <= child<QLabel>("currentFolder")->width());
    }

    void panelInBothViews()
    {
        const QColor colors[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow};
        const char *names[] = {"Board 1.jpg", "Board 2.jpg", "Experiment.png", "Map 10.jpg"};
        for (int i = 0; i < 4; ++i)
            writeImage(QDir(m_media).filePath(QLatin1String(names[i])), colors[i]);
        QVERIFY(!TestMedia::writeAvi(m_media, QStringLiteral("Lesson_1.avi"), 1.0, {160, 120}, false).isEmpty());
        QVERIFY(QDir().mkpath(QDir(m_media).filePath(QStringLiteral("Unit 2"))));
        openLibrary();
        m_panel->resize(320, 520);
        m_panel->show();
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("list-view")).isEmpty());

        child<QToolButton>("switchBtn")->click();
        MediaFileStore *store = MediaFileStore::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(store->hasThumbnail(QDir(m_media).filePath(QStringLiteral("Lesson_1.avi"))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(store->hasThumbnail(QDir(m_media).filePath(QStringLiteral("Map 10.jpg"))), 30000);
        // Once made, the thumbnails are what the tiles show.
        enter(m_media);
        const auto tilesShowTheirThumbnails = [this] {
            const QList<MediaThumbnailObj *> tiles = m_panel->thumbnailView()->thumbnails();
            return !tiles.isEmpty() && std::all_of(tiles.cbegin(), tiles.cend(), [](MediaThumbnailObj *tile) {
                return tile->media()->mediaType() == MediaImpl::TYPE_FOLDER || !tile->showsDefaultPicture();
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(tilesShowTheirThumbnails(), 30000);
        QVERIFY(AnimationWatch::waitForPaint(m_panel));
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("thumbnail-view")).isEmpty());
    }
};

QUILLO_TEST_MAIN(TestMediaLibraryPanel)
#include "tst_MediaLibraryPanel.moc"
