#include "FolderListing.h"
#include "FolderWatch.h"
#include "MediaImpl.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Longer than the poll, the watcher and a loaded machine's delays together.
constexpr int kFreshnessTimeoutMs = 5000;
// A held watch's start gives up after this long, so that a caller that waits for it ends the test with a
// failure rather than hanging it.
constexpr int kHoldLimitMs = 10000;
constexpr int kHoldPollMs = 5;

// The watches' starts of this process: the kernel walks the folder's path, which a share that stalls holds.
// A test holds them, and counts those made on the GUI thread.
std::atomic<bool> holdingWatches{false};
std::atomic<int> watchesStarted{0};
std::atomic<int> watchesStartedOnGuiThread{0};

} // namespace

// In place of the C library's, for every caller in this program, Qt's own watcher too.
extern "C" int inotify_add_watch(int fd, const char *path, uint32_t mask)
{
    using Call = int (*)(int, const char *, uint32_t);
    static const auto next = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    ++watchesStarted;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++watchesStartedOnGuiThread;
    for (int waited = 0; holdingWatches.load() && waited < kHoldLimitMs; waited += kHoldPollMs)
        QThread::msleep(kHoldPollMs);
    return next(fd, path, mask);
}

class TestFolderWatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString touch(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(path)), __FILE__, __LINE__);
        file.write("media");
        return path;
    }

    // The names reported by the change signals seen so far, as (added, removed).
    static std::pair<QStringList, QStringList> reported(const QSignalSpy &spy)
    {
        QStringList added, removed;
        for (const QList<QVariant> &signal : spy) {
            added += signal.at(0).toStringList();
            removed += signal.at(1).toStringList();
        }
        added.sort();
        removed.sort();
        return {added, removed};
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(TestEnvironment::home() + QStringLiteral("/Watch-XXXXXX"));
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    // A reading lists every visible name, the hidden list's and dot names left out, and links to nothing,
    // pipes and the like too; the entries come as folders, images, videos, each in the list's name order, a
    // link as what it leads to.
    void aReadingListsTheShownEntriesInOrder()
    {
        QDir().mkpath(m_dir->filePath(QStringLiteral("Trip 10")));
        QDir().mkpath(m_dir->filePath(QStringLiteral("Trip 2")));
        for (const char *name : {"img10.jpg", "img2.JPG", "clip.avi", "notes.txt", ".secret.jpg", "board.tif"})
            touch(QLatin1String(name));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("Trip 2")), m_dir->filePath(QStringLiteral("Trip 3"))));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.jpg")), m_dir->filePath(QStringLiteral("lost.jpg"))));
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
        QFile hiddenList(m_dir->filePath(QStringLiteral(".hidden")));
        QVERIFY(hiddenList.open(QIODevice::WriteOnly));
        hiddenList.write("board.tif\n");
        hiddenList.close();

        const FolderListing listing = FolderListing::read(m_dir->path(), true);
        QStringList names = listing.names;
        names.sort();
        QCOMPARE(names, QStringList({"Trip 10", "Trip 2", "Trip 3", "clip.avi", "img10.jpg", "img2.JPG", "notes.txt"}));
        QStringList entries;
        for (const FolderListing::Entry &entry : listing.entries)
            entries.append(QFileInfo(entry.path).fileName());
        QCOMPARE(entries, QStringList({"Trip 2", "Trip 3", "Trip 10", "img2.JPG", "img10.jpg", "clip.avi"}));
        QCOMPARE(listing.entries.at(1).type, int(MediaImpl::TYPE_FOLDER));
        QVERIFY(FolderListing::read(m_dir->path(), false).entries.isEmpty());
    }

    // A folder that cannot be read is no empty folder: its reading says so, and lists nothing.
    void aFolderThatCannotBeReadGivesNoListing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("gone") << "missing" << true;
        QTest::newRow("a file, not a folder") << "notes.txt" << true;
        QTest::newRow("empty") << "Empty" << false;
    }
    void aFolderThatCannotBeReadGivesNoListing()
    {
        QFETCH(QString, name);
        QFETCH(bool, unreadable);
        touch(QStringLiteral("notes.txt"));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Empty"))));
        for (const bool withEntries : {false, true}) {
            const FolderListing listing = FolderListing::read(m_dir->filePath(name), withEntries);
            QCOMPARE(listing.unreadable, unreadable);
            QVERIFY(listing.names.isEmpty());
            QVERIFY(listing.entries.isEmpty());
        }
    }

    // A reading that could not read the folder (its mode taken away for a moment, a share that fails) tells
    // nothing: the last listing stays, no name is reported gone and the folder is not gone, and the poll
    // reads it again until it can; what changed meanwhile is then reported against the listing kept.
    void aFailedReadingKeepsTheLastListing()
    {
        touch(QStringLiteral("a.jpg"));
        touch(QStringLiteral("b.jpg"));
        FolderWatch watch;
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        std::atomic<bool> fails{true};
        std::atomic<int> failed{0};
        watch.setReader([&](const QString &path) {
            if (!fails)
                return FolderListing::read(path, false);
            ++failed;
            FolderListing nothing;
            nothing.unreadable = true;
            return nothing;
        });
        QSignalSpy changed(&watch, &FolderWatch::changed);
        QSignalSpy gone(&watch, &FolderWatch::folderGone);
        watch.startPolling();
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("b.jpg"))));
        touch(QStringLiteral("c.jpg"));
        watch.readLater();
        QTRY_VERIFY_WITH_TIMEOUT(failed >= 3, kFreshnessTimeoutMs);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(gone.size(), 0);
        QStringList names = watch.names();
        names.sort();
        QCOMPARE(names, QStringList({"a.jpg", "b.jpg"}));

        fails = false;
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList{"c.jpg"}, QStringList{"b.jpg"}),
                                  kFreshnessTimeoutMs);
        QCOMPARE(gone.size(), 0);
    }

    // A listing is compared with the last one as a multiset of names; a reading on the worker replaces it.
    void aListingReportsWhatCameAndWent()
    {
        const FolderWatch::Changes changes = FolderWatch::compare({"a.jpg", "b.jpg", "c.jpg"},
                                                                  {"c.jpg", "d.jpg", "a.jpg"});
        QCOMPARE(changes.added, QStringList{"d.jpg"});
        QCOMPARE(changes.removed, QStringList{"b.jpg"});
        QVERIFY(FolderWatch::compare({"a.jpg"}, {"a.jpg"}).added.isEmpty());

        touch(QStringLiteral("a.jpg"));
        FolderWatch watch;
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        QSignalSpy changed(&watch, &FolderWatch::changed);
        touch(QStringLiteral("b.jpg"));
        watch.readLater();
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList{"b.jpg"}, QStringList()),
                                  kFreshnessTimeoutMs);
        QCOMPARE(watch.names().size(), 2);
        watch.readLater();
        QTest::qWait(FolderWatch::kSyncIntervalMs);
        QCOMPARE(changed.size(), 1);
    }

    // The window renamed an entry and another program moved the new name away at once: the listing took the
    // new name, so the next reading reports it gone. A reading that began before the rename is dropped, and
    // the folder read again.
    void aRenamedNameMovedAwayIsReportedGone()
    {
        touch(QStringLiteral("a.jpg"));
        touch(QStringLiteral("c.jpg"));
        FolderWatch watch;
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        QSemaphore read, resume;
        watch.setReader([&](const QString &path) {
            const FolderListing listing = FolderListing::read(path, false);
            read.release();
            resume.acquire();
            return listing;
        });
        QSignalSpy changed(&watch, &FolderWatch::changed);
        // A reading of the folder as it was before the rename is under way.
        watch.readLater();
        QVERIFY(read.tryAcquire(1, kFreshnessTimeoutMs));
        QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("a.jpg")), m_dir->filePath(QStringLiteral("b.jpg"))));
        watch.noteRenamed(QStringLiteral("a.jpg"), QStringLiteral("b.jpg"));
        QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("b.jpg")), m_dir->filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("elsewhere"))));
        resume.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList(), QStringList{"b.jpg"}),
                                  kFreshnessTimeoutMs);
        QCOMPARE(watch.names(), QStringList{"c.jpg"});
    }

    // The watcher and, without it, the poll each bring a file that came and one that went.
    void watcherAndPollReportChanges_data()
    {
        QTest::addColumn<bool>("watcher");
        QTest::newRow("watcher") << true;
        QTest::newRow("poll") << false;
    }
    void watcherAndPollReportChanges()
    {
        QFETCH(bool, watcher);
        const QString doomed = touch(QStringLiteral("old.jpg"));
        FolderWatch watch;
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        if (watcher)
            watch.startWatcher();
        else
            watch.startPolling();
        // The watcher starts on the folder's own threads.
        QTRY_COMPARE_WITH_TIMEOUT(watch.isWatching(), watcher, kFreshnessTimeoutMs);
        QSignalSpy changed(&watch, &FolderWatch::changed);
        touch(QStringLiteral("new.jpg"));
        QVERIFY(QFile::remove(doomed));
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList{"new.jpg"}, QStringList{"old.jpg"}),
                                  kFreshnessTimeoutMs);
    }

    // A stamp keeps its value through every change within one of its steps (two seconds on FAT): the poll
    // reads the folder again until a reading began one step after the stamp was first seen, and then rests.
    void aChangeWithinOneStampIsRead()
    {
        touch(QStringLiteral("first.jpg"));
        const QByteArray folder = QFile::encodeName(m_dir->path());
        struct stat before
        {};
        QCOMPARE(::stat(folder.constData(), &before), 0);
        FolderWatch watch;
        std::atomic<int> readings{0};
        watch.setReader([&readings](const QString &path) {
            ++readings;
            return FolderListing::read(path, false);
        });
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        watch.startPolling();
        QSignalSpy changed(&watch, &FolderWatch::changed);
        touch(QStringLiteral("second.jpg"));
        const struct timespec stamps[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), stamps, 0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList{"second.jpg"}, QStringList()),
                                  kFreshnessTimeoutMs);

        QTest::qWait(FolderWatch::stampResolutionMs(m_dir->path()) + 2 * FolderWatch::kSyncIntervalMs);
        const int settled = readings;
        QTest::qWait(3 * FolderWatch::kSyncIntervalMs);
        QCOMPARE(readings, settled);
    }

    // The watcher's start (the kernel walks the folder's path, which a share that stalls holds as long) runs off
    // the caller's thread: held, it keeps nobody waiting, and the watcher counts once it has started.
    void theWatchersStartHoldsNotItsCaller()
    {
        FolderWatch watch;
        watch.setFolder(m_dir->path(), FolderListing::read(m_dir->path(), false));
        watchesStarted = 0;
        watchesStartedOnGuiThread = 0;
        holdingWatches = true;
        QElapsedTimer clock;
        clock.start();
        watch.startWatcher();
        QCOMPARE_LT(clock.elapsed(), kHoldLimitMs / 2);
        QTRY_COMPARE_WITH_TIMEOUT(watchesStarted.load(), 1, kFreshnessTimeoutMs);
        QVERIFY(!watch.isWatching());
        holdingWatches = false;
        QTRY_VERIFY_WITH_TIMEOUT(watch.isWatching(), kFreshnessTimeoutMs);
        QCOMPARE(watchesStartedOnGuiThread.load(), 0);
        QSignalSpy changed(&watch, &FolderWatch::changed);
        touch(QStringLiteral("new.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(reported(changed), std::make_pair(QStringList{"new.jpg"}, QStringList()),
                                  kFreshnessTimeoutMs);
    }

    // The watcher counts only while it really watches: a folder deleted under it and made again is not.
    void isWatchingOnlyWhileReallyWatched()
    {
        const QString folder = m_dir->filePath(QStringLiteral("Unit 1"));
        QVERIFY(QDir().mkpath(folder));
        FolderWatch watch;
        watch.setFolder(m_dir->filePath(QStringLiteral("missing")), FolderListing());
        watch.startWatcher();
        QTest::qWait(FolderWatch::kSyncIntervalMs);
        QVERIFY(!watch.isWatching());
        watch.setFolder(folder, FolderListing::read(folder, false));
        watch.startWatcher();
        QTRY_VERIFY_WITH_TIMEOUT(watch.isWatching(), kFreshnessTimeoutMs);
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!watch.isWatching(), kFreshnessTimeoutMs);
    }

    // The poll tells when the folder itself is gone; a dropped watcher and a stopped poll tell nothing.
    void aGoneFolderIsToldAndAStoppedWatchIsSilent()
    {
        const QString folder = m_dir->filePath(QStringLiteral("Unit 1"));
        QVERIFY(QDir().mkpath(folder));
        FolderWatch watch;
        watch.setFolder(folder, FolderListing::read(folder, false));
        watch.startWatcher();
        watch.startPolling();
        QSignalSpy changed(&watch, &FolderWatch::changed);
        QSignalSpy gone(&watch, &FolderWatch::folderGone);
        watch.dropWatcher();
        watch.stopPolling();
        QVERIFY(!watch.isWatching());
        QVERIFY(!watch.isPolling());
        QFile file(folder + QStringLiteral("/quiet.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QTest::qWait(3 * FolderWatch::kSyncIntervalMs);
        QCOMPARE(changed.size(), 0);

        watch.startPolling();
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(gone.size() > 0, kFreshnessTimeoutMs);
    }
};

QUILLO_TEST_MAIN(TestFolderWatch)
#include "tst_FolderWatch.moc"
