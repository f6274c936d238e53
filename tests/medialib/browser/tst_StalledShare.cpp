#include "DialogWatchdog.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MediaThumbnailObj.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "MountPlaces.h"
#include "PrivateMount.h"
#include "ProgramUser.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "ShownRows.h"
#include "StoredCompanions.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "ThumbnailImage.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <optional>

namespace {

// Longer than a loaded machine takes for a lane's answer or a look at a folder.
constexpr int kAnswerMs = 10000;
// Long enough for a length a stalled share did not hold to have come: a local file's headers take milliseconds.
constexpr int kWouldHaveComeMs = 500;
// "Quillo stopped" within this long of SIGTERM, whatever the share holds.
constexpr int kEndBoundMs = 2000;
// The real program's start and its window shown, on a loaded machine.
constexpr int kStartMs = 60000;
// The shown share's rows asked for their lengths, whose measurements the share then holds.
constexpr int kStallSetInMs = 1500;
// Wider than the window: the library takes the window's width, every column of its list in sight.
constexpr int kWideLibrary = 4000;

// The text the list shows in a column of the file's row.
QString cell(MediaLibraryPanel *panel, const QString &name, int column)
{
    const QAbstractItemModel *shown = panel->listView()->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        if (shown->index(row, MediaLibTableModel::ColumnName).data().toString() == name)
            return shown->index(row, column).data().toString();
    }
    return QStringLiteral("(no row)");
}

} // namespace

// A network share whose files stall, stood in for by the guard's held calls (and, where the test may mount, a
// mount of its own): the window makes no file system call on it at all (the guard ends the test at the first),
// shows at once what it knows, leaves empty what the share holds, and takes the rest when the share answers;
// what waits on the share holds nothing of other folders, and neither the drive list nor the program's end
// waits for it.
class TestStalledShare : public QObject
{
    Q_OBJECT

private:
    std::optional<DialogWatchdog> m_watchdog;
    std::optional<QTemporaryDir> m_root;
    std::optional<PrivateMount> m_mount;
    QString m_media;
    QString m_share;
    QString m_local;
    MediaLibraryImpl *m_service = nullptr;
    MediaLibraryPanel *m_panel = nullptr;

    QString writeVideo(const QString &folder, const QString &name)
    {
        return TestMedia::writeAvi(folder, name, 1.0, {160, 120}, false);
    }

    void writePicture(const QString &path)
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY2(image.save(path), qPrintable(path));
    }

    // The video's thumbnail, made before: the thumbnail run leaves it alone, and its length stays to be measured.
    // In the cache below cacheRoot: this process's own, or a started program's.
    static void giveThumbnail(const QString &video, const QString &cacheRoot = MediaFileStore::cacheRootPath())
    {
        const UserFolders::TestsOwn own;
        const QString ours = MediaFileStore::getInstance()->thumbnailPath(video);
        const QString thumbnail = cacheRoot + ours.mid(MediaFileStore::cacheRootPath().size());
        QVERIFY(QDir().mkpath(QFileInfo(thumbnail).path()));
        QImage picture(60, 45, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        QVERIFY(ThumbnailImage::save(picture, thumbnail, ThumbnailImage::stampOf(video)));
    }

    // The share is a mount of its own where the test may mount (a share's volume, whose lanes are its own).
    void mountShare()
    {
        if (PrivateMount::available())
            m_mount.emplace(PrivateMount::readOnly(m_share));
    }

    void openLibrary(bool thumbnails)
    {
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr));
        m_panel = m_service->panel();
        if (thumbnails)
            m_panel->changeViewMode();
        m_panel->resize(520, 520);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    }

    void enter(const QString &folder)
    {
        m_panel->changeDirectory(QDir(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isLoading(), kAnswerMs);
        QCOMPARE(m_panel->currentFolder().absolutePath(), folder);
    }

private Q_SLOTS:
    void init()
    {
        m_watchdog.emplace(DialogWatchdog::kDefaultTimeoutMs + 2 * kAnswerMs);
        m_root.emplace();
        QVERIFY(m_root->isValid());
        UserFolders::mark(m_root->path());
        m_media = m_root->filePath(QStringLiteral("Media Library"));
        m_share = QDir(m_media).filePath(QStringLiteral("Share"));
        m_local = QDir(m_media).filePath(QStringLiteral("Local"));
        QVERIFY(QDir().mkpath(m_share));
        QVERIFY(QDir().mkpath(m_local));
        SettingImpl *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media);
        settings->setValue(QStringLiteral("medialibrary/mode"), QVariant());
        settings->release();
    }

    void cleanup()
    {
        UserFolders::releaseAll();
        if (m_service)
            m_service->release();
        m_service = nullptr;
        m_panel = nullptr;
        m_mount.reset();
        UserFolders::unmarkAll();
        m_root.reset();
        m_watchdog.reset();
    }

    // A folder of videos never measured, on a share whose opens stall (each stalled 15-40 s froze the window,
    // opened on the GUI thread, one after another). Entered in either view, it shows its rows at once, their
    // sizes while the lengths wait; the lengths of another folder come meanwhile, the share's once it answers.
    void videosOnAShareWhoseOpensStall_data()
    {
        QTest::addColumn<bool>("thumbnails");
        QTest::newRow("list view") << false;
        QTest::newRow("thumbnail view") << true;
    }
    void videosOnAShareWhoseOpensStall()
    {
        QFETCH(bool, thumbnails);
        m_watchdog.emplace(DialogWatchdog::kDefaultTimeoutMs + 6 * kAnswerMs);
        const QStringList videos{writeVideo(m_share, QStringLiteral("a.avi")),
                                 writeVideo(m_share, QStringLiteral("b.avi"))};
        QVERIFY(!videos.contains(QString()));
        for (const QString &video : videos)
            giveThumbnail(video);
        writePicture(QDir(m_share).filePath(QStringLiteral("board.jpg")));
        QVERIFY(!writeVideo(m_local, QStringLiteral("c.avi")).isEmpty());
        mountShare();
        // The videos' opens stall; the share's listings and looks answer.
        for (const QString &video : videos)
            UserFolders::hold(video, FileCallGuard::Open);
        const auto held = [&videos] { return UserFolders::waiting(videos.at(0)) + UserFolders::waiting(videos.at(1)); };
        openLibrary(thumbnails);

        enter(m_share);
        QCOMPARE(ShownRows::sortedNames(m_panel->folderModel()), QStringList({"a.avi", "b.avi", "board.jpg"}));
        QCOMPARE(m_panel->thumbnailView()->entryCount(), 3);
        if (!thumbnails) {
            // Sizes come, as the share answers its looks; the lengths wait for its opens.
            QTRY_VERIFY_WITH_TIMEOUT(!cell(m_panel, QStringLiteral("a.avi"), MediaLibTableModel::ColumnSize).isEmpty(),
                                     kAnswerMs);
            // The length cells, scrolled to.
            QCOMPARE(cell(m_panel, QStringLiteral("a.avi"), MediaLibTableModel::ColumnDuration), QString());
            QCOMPARE(cell(m_panel, QStringLiteral("b.avi"), MediaLibTableModel::ColumnDuration), QString());
            QTRY_VERIFY_WITH_TIMEOUT(held() >= 1, kAnswerMs);
            QTest::qWait(kWouldHaveComeMs);
            QCOMPARE(cell(m_panel, QStringLiteral("a.avi"), MediaLibTableModel::ColumnDuration), QString());
            QCOMPARE(cell(m_panel, QStringLiteral("b.avi"), MediaLibTableModel::ColumnDuration), QString());
        }
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("stalled-share-videos")).isEmpty());
        // The other view, while the share holds what it was asked.
        m_panel->changeViewMode();
        m_panel->changeViewMode();

        // Another folder's lengths are not held by the share's.
        enter(m_local);
        if (!thumbnails) {
            QTRY_COMPARE_WITH_TIMEOUT(cell(m_panel, QStringLiteral("c.avi"), MediaLibTableModel::ColumnDuration),
                                      QStringLiteral("00:00:01"), kAnswerMs);
        }

        enter(m_share);
        UserFolders::releaseAll();
        if (!thumbnails) {
            for (const QString &name : {QStringLiteral("a.avi"), QStringLiteral("b.avi")})
                QTRY_COMPARE_WITH_TIMEOUT(cell(m_panel, name, MediaLibTableModel::ColumnDuration),
                                          QStringLiteral("00:00:01"), kAnswerMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_panel->thumbnailView()->thumbnails().size() == 3, kAnswerMs);
        }
        // The threads left to the share's stalled calls end once it answers.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->folderModel()->workThreads(), 0, kAnswerMs);
    }

    // Rows first shown while the share's stat stalls (each row's size and date was read on the GUI thread as it
    // was first shown: 17 s for one folder): the rows show at once with those cells empty, filled when it answers.
    void rowsFirstShownWhileStatStalls()
    {
        for (const char *name : {"one.jpg", "two.jpg", "three.jpg"})
            writePicture(QDir(m_share).filePath(QLatin1String(name)));
        mountShare();
        m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr));
        m_panel = m_service->panel();
        m_panel->resize(520, 520);
        enter(m_share);
        UserFolders::hold(m_share, FileCallGuard::Stat);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(m_share) >= 1, kAnswerMs);
        QTest::qWait(kWouldHaveComeMs);
        for (const QString &name :
             {QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("three.jpg")}) {
            QCOMPARE(cell(m_panel, name, MediaLibTableModel::ColumnName), name);
            QCOMPARE(cell(m_panel, name, MediaLibTableModel::ColumnSize), QString());
            QCOMPARE(cell(m_panel, name, MediaLibTableModel::ColumnDate), QString());
        }
        UserFolders::release(m_share);
        const QString size = MediaLibTableModel::sizeText(QFileInfo(QDir(m_share).filePath("one.jpg")).size());
        QTRY_COMPARE_WITH_TIMEOUT(cell(m_panel, QStringLiteral("one.jpg"), MediaLibTableModel::ColumnSize), size,
                                  kAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(!cell(m_panel, QStringLiteral("three.jpg"), MediaLibTableModel::ColumnDate).isEmpty(),
                                 kAnswerMs);
    }

    // The drive list while a mount's statfs and stat stall: it was built by asking every mount's size, those
    // it then leaves out included, on the GUI thread (15 s of a 15 s stall). Now it asks no mount anything.
    void theDriveListWhileAMountStalls()
    {
        mountShare();
        QString stalled = m_mount && m_mount->isMounted() ? m_share : QString();
        if (stalled.isEmpty()) {
            // Without a mount of its own, one of the machine's that no test writes to.
            for (const MountPlaces::Mount &mount : MountPlaces::mounts()) {
                const QString path = mount.point;
                if (path != QLatin1String("/") && !path.startsWith(QLatin1String("/proc"))
                    && !path.startsWith(QLatin1String("/sys")) && path != QLatin1String("/dev")) {
                    stalled = path;
                    break;
                }
            }
        }
        if (stalled.isEmpty())
            QSKIP("no mount to stall here");
        openLibrary(false);
        enter(QStringLiteral("/"));
        UserFolders::hold(stalled, FileCallGuard::StatFs | FileCallGuard::Stat | FileCallGuard::List);
        const unsigned long before = UserFolders::seen(stalled, FileCallGuard::StatFs);
        m_panel->returnPreFolder();
        QVERIFY(m_panel->isDriveRootMode());
        QVERIFY(m_panel->driveModel()->rowCount() >= 1);
        QCOMPARE(cell(m_panel, QStringLiteral("/"), MediaLibTableModel::ColumnName), QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(!cell(m_panel, QStringLiteral("/"), MediaLibTableModel::ColumnDate).isEmpty(),
                                 kAnswerMs);
        QVERIFY(!Screenshot::save(m_panel, QStringLiteral("stalled-share-drive-list")).isEmpty());
        // The list asked the stalled mount nothing, on any thread.
        QCOMPARE(UserFolders::seen(stalled, FileCallGuard::StatFs), before);
    }

    // Back from a folder that no longer exists: the drive list, as from a drive's root, rather than its parent.
    void backFromAFolderThatIsGoneShowsTheDriveList()
    {
        const QString unit = QDir(m_media).filePath(QStringLiteral("Unit 1"));
        QVERIFY(QDir().mkpath(unit));
        openLibrary(false);
        enter(unit);
        QVERIFY(QDir(unit).removeRecursively());
        m_panel->returnPreFolder();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->isDriveRootMode(), kAnswerMs);
        QCOMPARE(m_panel->shownPath(), QStringLiteral("My Computer"));
    }

    // SIGTERM while the media folder's share holds every open of its videos, whose lengths the list has asked:
    // "Quillo stopped" within its bound, and a new start shows its window meanwhile (the single-instance place
    // given up). It used to wait for the share: no end within 11 s, and a new start said it was running.
    // The user renames or deletes a file of a share that stalls, from the list, a tile or the information dialog
    // (its rename looked at the file, moved it and its companions on the GUI thread, which the share then held for
    // the whole stall). The window goes on meanwhile with nothing changed and no box; once the share answers, the
    // outcome is told as it was: the file and what the user wrote for it follow the new name or go with it, the
    // rows follow, and a refusal is shown.
    void aRenameOrRemovalWhileTheShareStalls_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("rename in the list") << "rename" << QString();
        QTest::newRow("rename onto a name taken meanwhile") << "rename onto"
                                                            << "File error";
        QTest::newRow("rename on a tile") << "rename tile" << QString();
        QTest::newRow("rename in the information dialog") << "rename dialog" << QString();
        QTest::newRow("delete") << "delete" << QString();
        QTest::newRow("two renames at once") << "rename both" << QString();
    }
    void aRenameOrRemovalWhileTheShareStalls()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refusal);
        const QString picture = QDir(m_share).filePath(QStringLiteral("board.jpg"));
        const QString renamed = QDir(m_share).filePath(QStringLiteral("lesson.jpg"));
        writePicture(picture);
        const QString otherPicture = QDir(m_share).filePath(QStringLiteral("other.jpg"));
        writePicture(otherPicture);
        {
            const UserFolders::TestsOwn own;
            StoredCompanions::give(picture, QStringLiteral("tide"));
        }
        // The share's own mount would be read-only: its calls are held all the same.
        openLibrary(operation == QLatin1String("rename tile"));
        enter(m_share);
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(m_panel->folderModel()),
                                  QStringList({"board.jpg", "other.jpg"}), kAnswerMs);
        MediaLibTableModel *model = m_panel->folderModel();
        MediaImpl *record = model->mediaList().at(MediaImpl::indexOfPath(model->mediaList(), picture));

        QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::indexedNames(m_share).contains(QStringLiteral("board.jpg")),
                                 kAnswerMs);
        MessageBoxScript boxes;
        UserFolders::hold(m_share, FileCallGuard::Every);
        QElapsedTimer held;
        held.start();
        // While the share holds what the user asked: nothing changed, and no box.
        const auto unchangedWhileHeld = [&] {
            return UserFolders::waiting(m_share) >= 1 && held.elapsed() >= kWouldHaveComeMs && boxes.shown().isEmpty()
                   && record->path() == picture;
        };
        if (operation == QLatin1String("rename dialog")) {
            // The dialog stays open until the rename is told: the share is let go from within it.
            ModalAnswerer answerer([](QWidget *dialog) {
                dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_fileName"))->setText(QStringLiteral("lesson"));
                // The form's save button is the one named cancelBtn.
                dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
            });
            bool sawHeld = false;
            QTimer letGo;
            connect(&letGo, &QTimer::timeout, this, [&] {
                if (!answerer.answered() || !unchangedWhileHeld())
                    return;
                sawHeld = true;
                letGo.stop();
                UserFolders::releaseAll();
            });
            letGo.start(kWouldHaveComeMs / 10);
            m_service->showMediaInfo(record);
            QVERIFY(sawHeld);
        } else {
            if (operation == QLatin1String("delete")) {
                m_panel->listView()->onDeleteFile(picture);
            } else if (operation == QLatin1String("rename tile")) {
                MediaLibThumbnailView *tiles = m_panel->thumbnailView();
                QTRY_VERIFY(tiles->tileOf(int(MediaImpl::indexOfPath(tiles->records(), picture))));
                MediaThumbnailObj *tile = tiles->tileOf(int(MediaImpl::indexOfPath(tiles->records(), picture)));
                tile->startEditing();
                tile->nameEditor()->setText(QStringLiteral("lesson"));
                Q_EMIT tile->nameEditor()->editingFinished();
            } else {
                const int row = int(MediaImpl::indexOfPath(model->mediaList(), picture));
                QVERIFY(model->setData(model->index(row, MediaLibTableModel::ColumnName), QStringLiteral("lesson")));
                // The user goes on to rename another file of the share while the first is held.
                if (operation == QLatin1String("rename both")) {
                    const int other = int(MediaImpl::indexOfPath(model->mediaList(), otherPicture));
                    QVERIFY(model->setData(model->index(other, MediaLibTableModel::ColumnName),
                                           QStringLiteral("notes")));
                }
            }
            QVERIFY2(held.elapsed() < kWouldHaveComeMs, qPrintable(QString::number(held.elapsed())));
            QTRY_VERIFY_WITH_TIMEOUT(unchangedWhileHeld(), kAnswerMs);
        }
        if (operation == QLatin1String("rename onto")) {
            // Another program takes the name before the share answers: the rename never replaces a file.
            const UserFolders::TestsOwn own;
            writePicture(renamed);
        }
        UserFolders::releaseAll();

        if (!refusal.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 1, kAnswerMs);
            QCOMPARE(boxes.shown().first().title, refusal);
            QCOMPARE(record->path(), picture);
            const UserFolders::TestsOwn own;
            QVERIFY(QFileInfo::exists(picture));
            QCOMPARE(StoredCompanions::keywords(picture), QStringList{QStringLiteral("tide")});
            QVERIFY(StoredCompanions::kept(picture));
            return;
        }
        if (operation == QLatin1String("delete")) {
            QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(model), QStringList{"other.jpg"}, kAnswerMs);
            // The watch may see the file go before its companions and index rows follow it.
            QTRY_VERIFY_WITH_TIMEOUT(StoredCompanions::gone(picture), kAnswerMs);
            QTRY_VERIFY_WITH_TIMEOUT(!StoredCompanions::indexedNames(m_share).contains(QStringLiteral("board.jpg")),
                                     kAnswerMs);
            const UserFolders::TestsOwn own;
            QVERIFY(!QFileInfo::exists(picture));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(record->path(), renamed, kAnswerMs);
            const QStringList names = operation == QLatin1String("rename both")
                                          ? QStringList({"lesson.jpg", "notes.jpg"})
                                          : QStringList({"lesson.jpg", "other.jpg"});
            QTRY_COMPARE_WITH_TIMEOUT(ShownRows::sortedNames(model), names, kAnswerMs);
            // The readings that follow keep them so, the watch going on once both are told.
            QTRY_VERIFY_WITH_TIMEOUT(m_panel->freshness()->isWatching(), kAnswerMs);
            QTest::qWait(MediaLibraryPanel::kRenameRefreshDelayMs + 3 * MediaLibraryPanel::kSyncIntervalMs);
            QCOMPARE(ShownRows::sortedNames(model), names);
            const UserFolders::TestsOwn own;
            QVERIFY(!QFileInfo::exists(picture));
            QVERIFY(QFileInfo::exists(renamed));
            QCOMPARE(StoredCompanions::keywords(renamed), QStringList{QStringLiteral("tide")});
            QVERIFY(StoredCompanions::kept(renamed));
            // A tile's thumbnail made from the old name while the share held it may come after the rename: its
            // information file is what goes with the file.
            QVERIFY(!MediaFileStore::getInstance()->hasInfoFile(picture));
        }
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
    }

    void sigtermWhileTheShareHoldsTheVideos()
    {
        m_watchdog.emplace(DialogWatchdog::kDefaultTimeoutMs + 3 * kStartMs);
        const ProgramUser user(QStringLiteral("stalled-videos"));
        const QString media = user.home() + QStringLiteral("/Documents/Quillo/Media Library");
        QVERIFY(QDir().mkpath(media));
        // Thumbnailed before (as a library seen once is), so that only the list's lengths are asked of the share.
        const QString cacheRoot = user.home() + QStringLiteral("/.local/share/Quillo/Lumo");
        for (const char *name : {"first.avi", "second.avi", "third.avi"}) {
            const QString video = writeVideo(media, QLatin1String(name));
            QVERIFY(!video.isEmpty());
            giveThumbnail(video, cacheRoot);
        }
        // The library as wide as the window lets it, so that its list shows the videos' length cells.
        QSettings stored(user.home() + QStringLiteral("/.local/share/Quillo/Settings.ini"), QSettings::IniFormat);
        stored.setValue(QStringLiteral("medialibrary/width"), kWideLibrary);
        stored.setValue(QStringLiteral("medialibrary/height"), kWideLibrary);
        stored.sync();
        const QString lock = QDir(user.runtime()).filePath(QStringLiteral("quillo-%1.lock").arg(::getuid()));
        QProcessEnvironment env = user.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLO_VIRTUAL_CAMERA"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), QStringLiteral("report"));
        // The guard preloaded holds every open of the share's files for the program's life.
        QStringList holds;
        for (const QString &video : QDir(media).entryList(QDir::Files))
            holds.append(QStringLiteral("open=") + QDir(media).filePath(video));
        ProgramUser::holdFiles(&env, holds.join(QLatin1Char(';')));
        QProcess quillo;
        quillo.setProcessEnvironment(env);
        quillo.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        quillo.start();
        QVERIFY(quillo.waitForStarted());
        QByteArray output;
        const auto shown = [&output](QProcess &process) {
            process.waitForReadyRead(20);
            output += process.readAllStandardOutput();
            return output.contains("window shown after") || process.state() == QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor([&] { return shown(quillo); }, kStartMs));
        QVERIFY2(output.contains("window shown after"), output.constData());
        QTest::qWait(kStallSetInMs);
        QVERIFY(quillo.state() == QProcess::Running);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(::kill(pid_t(quillo.processId()), SIGTERM) == 0);
        const int bound = int(kEndBoundMs * TestTimeScale::total());
        const bool ended = quillo.waitForFinished(bound);
        const qint64 took = sinceSignal.elapsed();
        if (!ended) {
            quillo.kill();
            quillo.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after SIGTERM").arg(took)));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(lock));
        QByteArray log;
        for (const QFileInfo &file : QDir(user.home() + QStringLiteral("/Documents/Quillo/logs")).entryInfoList()) {
            QFile read(file.filePath());
            if (read.open(QIODevice::ReadOnly))
                log += read.readAll();
        }
        QVERIFY2(log.contains("Quillo stopped"), log.right(2000).constData());

        // A new start opens its window.
        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), QStringLiteral("quit"));
        env.insert(QStringLiteral("QUILLO_ANSWER_MESSAGE_BOXES"), QStringLiteral("1"));
        QProcess next;
        next.setProcessEnvironment(env);
        next.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        next.start();
        QVERIFY(next.waitForStarted());
        output.clear();
        QVERIFY(QTest::qWaitFor([&] { return shown(next); }, kStartMs));
        QVERIFY2(output.contains("window shown after"), output.constData());
        // Its lengths held as well, it ends as the first did.
        QVERIFY(next.waitForFinished(kStartMs));
        QCOMPARE(next.exitCode(), 0);
    }
};

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestStalledShare)
#include "tst_StalledShare.moc"
