// Measures the media-library panel as a user meets it, over generated folders of pictures with a few videos:
// entering a folder (listing, one record, row and tile per entry, the index brought in step with the folder)
// in the list view and in the thumbnail view; a file appearing in the shown folder, from its arrival on disk
// to the panel's watcher event and from that event to its row or tile being painted; and a file removed on
// disk, until its row is gone (by itself or by a reload of the folder). In a folder of 20,000 (or more): another
// program removing 5,000 files at once, and copying 2,000 in, in each view; the worst hold of the GUI thread
// while the panel follows, and how long after the change began the rows, and then the keyword index, match
// the disk, and how much of that hold was the GUI thread's own work (its processor time: on a loaded machine
// the rest is the thread waiting for a processor, which no change to the panel shortens). A visited folder of
// 10,000 deleted from its parent's view, then at once a search typed or another folder entered: the worst hold
// of the GUI thread from the deletion's start on, and when the index holds no row of the deleted files; the same
// deletion beside `rm -rf` of a copy with its companions (wall, processor and GUI-thread time). In the thumbnail
// view also: how soon the first tiles are painted after entering, scrolling to the end, how many tile widgets
// exist in each view and the process's resident memory. Each step reports how long the GUI thread was held and
// how late a 5 ms timer ran meanwhile, as the views' benchmark does, and how much of the worst lateness was the
// thread's own work. A large folder's rows arrive in batches after the call that enters it: "blocked" is that
// call, "worst lateness" the longest hold of the loop while the rest arrive and settle, "all rows in" the time
// until the last batch (and, in the thumbnail view, the first tile painted).
//     bin/bench_browserPanel [entries...]   (1,000, 5,000 and 20,000 when none are named)
#include "BenchSupport.h"
#include "DeleteFolderDialog.h"
#include "FolderEntries.h"
#include "LatenessProbe.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibScrollArea.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibThumbnailView.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MediaLibraryPanel.h"
#include "MediaThumbnailObj.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "ThreadManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace {

// The tick whose lateness stands for the event loop's.
constexpr int kTickMs = 5;
// How long the loop is watched after a file event: long enough for a window of thumbnails to come back.
constexpr int kDrainMs = 400;
// After a folder change the loop is watched until it keeps time again: no tick later than kQuietLateMs for
// kQuietMs (the earlier folder's tiles are deleted and the new ones laid out and painted in queued work),
// at most kSettleMs.
constexpr int kQuietLateMs = 20;
constexpr int kQuietMs = 300;
constexpr int kSettleMs = 20000;
// Longest wait for a watcher event or a paint before the step counts as missed.
constexpr int kEventTimeoutMs = 3000;
// Files added one at a time per view; the worst and the median are reported.
constexpr int kRepeats = 5;
// Files removed one at a time per view; from about this many entries on (where generating the folder and
// visiting it take most of the run) a single removal is measured.
constexpr int kLargeFolder = 5000;
constexpr int kRemovals = 3;
// The folder sizes of a run without arguments: a year of snapshots and a long time-lapse series.
const QList<int> kDefaultSizes = {1000, 5000, 20000};
// Videos among the pictures: enough to put the video thumbnailer to work, few as in a teacher's folder.
constexpr int kVideos = 5;
// The batch changes another program makes to a large folder: a camera card's worth of pictures copied in,
// a quarter of a 20,000 folder cleared out.
constexpr int kBatchFolder = 20000;
constexpr int kBatchAdded = 2000;
constexpr int kBatchRemoved = 5000;
// A folder the user visited and then deletes from its parent's view: a term's worth of snapshots.
constexpr int kDeletedFolder = 10000;
// How long the rows, and the index, get to match the disk before the case counts as missed.
constexpr int kBatchTimeoutMs = 120000;
// How often the index is counted (on a thread of the benchmark's own, with a connection of its own).
constexpr int kIndexPollMs = 50;
// A share that stops answering for this long while the folder is entered, and the entries of that folder.
constexpr int kStallMs = 3000;
constexpr int kStalledEntries = 200;
// How often a stalled reading looks whether it may go on.
constexpr int kStallPollMs = 10;

// One turn of the event loop as the application's own runs it: processEvents alone, called outside any
// event loop, never carries out deleteLater, so the tiles let go would stay in memory and in the counts.
void turnLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, kTickMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void runLoop(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        turnLoop();
}

void runUntilQuiet(const LatenessProbe &probe)
{
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    while (clock.elapsed() < kSettleMs && quiet.elapsed() < kQuietMs) {
        turnLoop();
        if (probe.lastLateMs() > kQuietLateMs)
            quiet.restart();
    }
}

// Notes when a directory watcher's notifier fires (the event that starts the panel's update) and when the
// watched widget is next painted after a mark.
class EventClock : public QObject
{
public:
    explicit EventClock(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    double watcherMs = -1;
    double paintMs = -1;
    bool armedForPaint = false;
    QWidget *painted = nullptr;

    void reset()
    {
        watcherMs = -1;
        paintMs = -1;
        armedForPaint = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct && watcherMs < 0) {
            for (QObject *up = watched; up; up = up->parent()) {
                if (qobject_cast<QFileSystemWatcher *>(up)) {
                    watcherMs = m_clock.nsecsElapsed() / 1e6;
                    break;
                }
            }
        } else if (event->type() == QEvent::Paint && armedForPaint && paintMs < 0 && painted
                   && (watched == painted || painted->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
            paintMs = m_clock.nsecsElapsed() / 1e6;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
};

struct Sample
{
    double toWatcherMs = -1;
    double watcherToModelMs = -1;
    double watcherToPaintMs = -1;
    double worstLateMs = 0;
    double worstLateBusyMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRow(const char *what, int entries, const char *view, const std::vector<double> &values,
              const char *unit = "ms")
{
    std::vector<double> known;
    for (double value : values) {
        if (value >= 0)
            known.push_back(value);
    }
    const int missed = int(values.size() - known.size());
    const double worst = known.empty() ? -1 : *std::max_element(known.begin(), known.end());
    std::printf("%-40s %6d %-10s median %8.1f %s  worst %8.1f %s%s\n", what, entries, view, median(known), unit, worst,
                unit, missed ? qPrintable(QStringLiteral("  (%1 missed)").arg(missed)) : "");
}

QByteArray tinyJpeg(int hue)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(hue % 360, 150, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 80);
    return bytes;
}

// Writes a file under a hidden name and renames it into place, as the capture does, so that it appears whole.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    const QString part = QFileInfo(path).absolutePath() + QStringLiteral("/.bench-part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return QFile::rename(part, path);
}

QString makeFolder(const QString &root, int entries, const QString &video)
{
    const QString folder = root + QStringLiteral("/Folder %1").arg(entries);
    QDir().mkpath(folder);
    const QByteArray picture = tinyJpeg(entries);
    const int videos = video.isEmpty() ? 0 : kVideos;
    for (int i = 0; i < entries - videos; ++i) {
        QFile file(folder + QStringLiteral("/Snapshot_%1.jpg").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(picture);
    }
    for (int i = 0; i < videos; ++i)
        QFile::copy(video, folder + QStringLiteral("/Lesson %1.avi").arg(i + 1));
    return folder;
}

void waitForThumbnails()
{
    // The thumbnails of the shown window come back from their threads; bounded so a loaded machine ends too.
    runLoop(3000, [] { return !ThreadManager::getInstance()->isRunning(); });
}

// Notes when a tile of the thumbnail view (or, in the list view, the list's viewport) is first painted.
class FirstPaint : public QObject
{
public:
    FirstPaint(const QElapsedTimer &clock, QWidget *shown)
        : m_clock(clock)
        , m_shown(shown)
    {
    }
    double ms = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0) {
            auto *tile = qobject_cast<MediaThumbnailObj *>(watched);
            if ((tile && m_shown->isAncestorOf(tile))
                || (watched == m_shown && !qobject_cast<MediaLibThumbnailView *>(m_shown)))
                ms = m_clock.nsecsElapsed() / 1e6;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
    QWidget *m_shown;
};

QWidget *shownView(MediaLibraryPanel *panel)
{
    return panel->viewMode() == MediaLibraryPanel::ThumbnailMode ? static_cast<QWidget *>(panel->thumbnailView())
                                                                 : panel->listView()->viewport();
}

int tileWidgets(MediaLibraryPanel *panel)
{
    return int(panel->findChildren<MediaThumbnailObj *>().size());
}

// The resident set of the process, from /proc, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

void enterFolder(MediaLibraryPanel *panel, const QString &folder, int entries, const char *what, const char *view)
{
    QElapsedTimer clock;
    FirstPaint painted(clock, shownView(panel));
    qApp->installEventFilter(&painted);
    clock.start();
    panel->changeDirectory(QDir(folder));
    const double blocked = clock.nsecsElapsed() / 1e6;
    LatenessProbe probe(kTickMs);
    // A large folder's rows arrive in batches after the call: the loop runs until the last one is in (and
    // the first tile painted, in the thumbnail view), then until it keeps time again.
    const bool tiles = panel->viewMode() == MediaLibraryPanel::ThumbnailMode && !QDir(folder).isEmpty();
    runLoop(kSettleMs, [&] { return !panel->isLoading() && (!tiles || painted.ms >= 0); });
    const double allRowsMs = clock.nsecsElapsed() / 1e6;
    runLoop(kDrainMs);
    runUntilQuiet(probe);
    qApp->removeEventFilter(&painted);
    std::printf("%-40s %6d %-10s blocked  %8.1f ms  then worst lateness %8.1f ms (own work %.1f ms)  first painted "
                "%8.1f ms  all rows in %8.1f ms\n",
                what, entries, view, blocked, probe.worstMs(), probe.worstLateBusyMs(), painted.ms, allRowsMs);
    waitForThumbnails();
    std::printf("%-40s %6d %-10s %d tile widgets, RSS %.1f MB\n", "  after it", entries, view, tileWidgets(panel),
                residentMb());
}

void scrollToEnd(MediaLibraryPanel *panel, int entries)
{
    QScrollBar *bar = panel->scrollArea()->scrollBar(Qt::Vertical);
    QElapsedTimer clock;
    FirstPaint painted(clock, panel->thumbnailView());
    qApp->installEventFilter(&painted);
    clock.start();
    bar->setValue(bar->maximum());
    const double blocked = clock.nsecsElapsed() / 1e6;
    LatenessProbe probe(kTickMs);
    runLoop(kEventTimeoutMs, [&] { return painted.ms >= 0; });
    runUntilQuiet(probe);
    qApp->removeEventFilter(&painted);
    std::printf("%-40s %6d %-10s blocked  %8.1f ms  then worst lateness %8.1f ms  first painted %8.1f ms\n",
                "scroll to the end", entries, "thumbnails", blocked, probe.worstMs(), painted.ms);
    waitForThumbnails();
    bar->setValue(0);
    runLoop(kDrainMs);
}

void newFiles(MediaLibraryPanel *panel, const QString &folder, int entries, const char *view, int round)
{
    QWidget *shown = panel->viewMode() == MediaLibraryPanel::ThumbnailMode
                         ? static_cast<QWidget *>(panel->thumbnailView())
                         : panel->listView()->viewport();
    QElapsedTimer clock;
    EventClock events(clock);
    events.painted = shown;
    qApp->installEventFilter(&events);
    double modelMs = -1;
    const QMetaObject::Connection inserted = QObject::connect(panel->folderModel(), &QAbstractItemModel::rowsInserted,
                                                              [&] {
                                                                  if (modelMs < 0) {
                                                                      modelMs = clock.nsecsElapsed() / 1e6;
                                                                      events.armedForPaint = true;
                                                                  }
                                                              });
    std::vector<Sample> samples;
    const QByteArray picture = tinyJpeg(round);
    for (int i = 0; i < kRepeats; ++i) {
        runLoop(100);
        events.reset();
        modelMs = -1;
        LatenessProbe probe(kTickMs);
        clock.start();
        writeWhole(folder + QStringLiteral("/New capture %1-%2.jpg").arg(round).arg(i), picture);
        runLoop(kEventTimeoutMs, [&] { return events.paintMs >= 0; });
        runLoop(kDrainMs / 2);
        Sample sample;
        sample.toWatcherMs = events.watcherMs;
        if (events.watcherMs >= 0 && modelMs >= 0)
            sample.watcherToModelMs = modelMs - events.watcherMs;
        if (events.watcherMs >= 0 && events.paintMs >= 0)
            sample.watcherToPaintMs = events.paintMs - events.watcherMs;
        sample.worstLateMs = probe.worstMs();
        sample.worstLateBusyMs = probe.worstLateBusyMs();
        samples.push_back(sample);
    }
    QObject::disconnect(inserted);
    qApp->removeEventFilter(&events);
    std::vector<double> toWatcher, toModel, toPaint, late, lateBusy;
    for (const Sample &sample : samples) {
        toWatcher.push_back(sample.toWatcherMs);
        toModel.push_back(sample.watcherToModelMs);
        toPaint.push_back(sample.watcherToPaintMs);
        late.push_back(sample.worstLateMs);
        lateBusy.push_back(sample.worstLateBusyMs);
    }
    printRow("new file: written -> watcher event", entries, view, toWatcher);
    printRow("new file: watcher event -> row in model", entries, view, toModel);
    printRow("new file: watcher event -> painted", entries, view, toPaint);
    printRow("new file: worst lateness", entries, view, late);
    printRow("new file: own work in the worst lateness", entries, view, lateBusy);
}

void removals(MediaLibraryPanel *panel, const QString &folder, int entries, const char *view, int round)
{
    QElapsedTimer clock;
    EventClock events(clock);
    qApp->installEventFilter(&events);
    double reloadedMs = -1;
    int reloads = 0;
    const QMetaObject::Connection reloaded = QObject::connect(panel, &MediaLibraryPanel::curDirChanged, [&] {
        ++reloads;
        if (reloadedMs < 0)
            reloadedMs = clock.nsecsElapsed() / 1e6;
    });
    // A folder that is not reloaded loses the one row.
    const QMetaObject::Connection removed =
        QObject::connect(panel->folderModel(), &QAbstractItemModel::rowsRemoved, [&] {
            if (reloadedMs < 0 && panel->folderModel()->rowCount() > 0)
                reloadedMs = clock.nsecsElapsed() / 1e6;
        });
    std::vector<double> toWatcher, toReload, late, count;
    const int removalCount = entries >= kLargeFolder ? 1 : kRemovals;
    for (int i = 0; i < removalCount; ++i) {
        runLoop(100);
        events.reset();
        reloadedMs = -1;
        reloads = 0;
        // The list view's batch removal may have taken the planned one already: the next one still there.
        QString victim;
        for (int n = entries / 2 + round * kRemovals + i; n < entries && !QFileInfo::exists(victim); ++n)
            victim = folder + QStringLiteral("/Snapshot_%1.jpg").arg(n);
        LatenessProbe probe(kTickMs);
        clock.start();
        QFile::remove(victim);
        runLoop(kEventTimeoutMs, [&] { return reloadedMs >= 0; });
        runLoop(kDrainMs / 2);
        toWatcher.push_back(events.watcherMs);
        toReload.push_back(reloadedMs >= 0 && events.watcherMs >= 0 ? reloadedMs - events.watcherMs : -1);
        late.push_back(probe.worstMs());
        count.push_back(reloads);
    }
    QObject::disconnect(reloaded);
    QObject::disconnect(removed);
    qApp->removeEventFilter(&events);
    printRow("removal: removed -> watcher event", entries, view, toWatcher);
    printRow("removal: watcher event -> row gone", entries, view, toReload);
    printRow("removal: worst lateness", entries, view, late);
    printRow("removal: reloads per removal", entries, view, count, "  ");
    waitForThumbnails();
}

// The files of the folder whose name rows the keyword index holds, counted through a connection of its own.
int indexedFiles(QSqlDatabase db, const QString &folder)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select count(*) from 'files' where dirPath = ? and role = 0"));
    query.addBindValue(QDir(folder).absolutePath().toLower());
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// Counts the index's rows of the folder on a thread of its own until they are the wanted number: the GUI
// thread's lateness is not the count's.
class IndexCount
{
public:
    IndexCount(const QString &folder, const QElapsedTimer &clock)
        : m_thread([this, folder, &clock] {
            const QString name = QStringLiteral("bench-count");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(MediaLibraryDatabase::databasePath());
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
                db.open();
                while (!m_stop) {
                    const int wanted = m_wanted;
                    if (wanted >= 0 && indexedFiles(db, folder) == wanted) {
                        m_matchedMs = clock.nsecsElapsed() / 1e6;
                        m_wanted = -1;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(kIndexPollMs));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        })
    {
    }
    ~IndexCount()
    {
        m_stop = true;
        m_thread.join();
    }
    // Starts waiting for this many files' rows.
    void expect(int files)
    {
        m_matchedMs = -1;
        m_wanted = files;
    }
    double matchedMs() const { return m_matchedMs; }

private:
    std::atomic<int> m_wanted{-1};
    std::atomic<double> m_matchedMs{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int filesIn(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// Another program changes many files of the shown folder at once (change runs on a thread of its own); the
// loop runs as the window's would until the rows and the index match the disk.
void batchChange(MediaLibraryPanel *panel, const QString &folder, const char *what, const char *view,
                 const std::function<void()> &change)
{
    // The index of the folder is in step before the change: its first visit's sync is over.
    const int before = filesIn(folder);
    QElapsedTimer clock;
    clock.start();
    {
        IndexCount settled(folder, clock);
        settled.expect(before);
        runLoop(kBatchTimeoutMs, [&] { return settled.matchedMs() >= 0; });
    }
    runLoop(kDrainMs);
    const int rowsBefore = panel->folderModel()->rowCount();

    IndexCount index(folder, clock);
    LatenessProbe probe(kTickMs);
    std::atomic<double> changeMs{-1};
    // The disk is read once the change is over, by the changing thread: 20,000 names listed and sorted on
    // this thread would count as a hold of the panel's. The rows are followed by their count on every turn,
    // and compared by name once the loop is no longer watched.
    QStringList disk;
    std::atomic<bool> listed{false};
    clock.start();
    std::thread other([&] {
        change();
        changeMs = clock.nsecsElapsed() / 1e6;
        disk = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
        disk.sort();
        listed = true;
    });
    runLoop(kBatchTimeoutMs, [&] { return listed.load(); });
    other.join();
    const int after = int(disk.size());
    index.expect(after);
    runLoop(kBatchTimeoutMs, [&] { return panel->folderModel()->rowCount() == after; });
    const double rowsMs = panel->folderModel()->rowCount() == after ? clock.nsecsElapsed() / 1e6 : -1;
    runLoop(kBatchTimeoutMs, [&] { return index.matchedMs() >= 0; });
    runUntilQuiet(probe);
    QStringList rows;
    for (MediaImpl *record : panel->folderModel()->mediaList())
        rows.append(QFileInfo(record->path()).fileName());
    rows.sort();
    std::printf("%-40s %6d %-10s %d -> %d files (%d rows before), changed in %8.1f ms%s\n", what, before, view, before,
                after, rowsBefore, changeMs.load(), rows == disk ? "" : "  (the rows are not the files)");
    std::printf("%-40s %6d %-10s worst GUI hold %8.1f ms  rows right %8.1f ms  index right %8.1f ms\n", "  then",
                before, view, probe.worstMs(), rowsMs, index.matchedMs());
    std::printf("%-40s %6d %-10s the GUI thread's own work: %.1f ms of that hold, %.1f ms in its busiest tick\n",
                "  then", before, view, probe.worstLateBusyMs(), probe.worstBusyMs());
    waitForThumbnails();
}

void batchChanges(MediaLibraryPanel *panel, const QString &folder, const char *view, int round)
{
    const QByteArray picture = tinyJpeg(round);
    batchChange(panel, folder, "another program copies in 2,000", view, [&] {
        for (int i = 0; i < kBatchAdded; ++i)
            writeWhole(folder + QStringLiteral("/Card %1-%2.jpg").arg(round).arg(i), picture);
    });
    batchChange(panel, folder, "another program removes 5,000", view, [&] {
        QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        names = names.mid(0, kBatchRemoved);
        for (const QString &name : std::as_const(names))
            QFile::remove(folder + QLatin1Char('/') + name);
    });
}

void setMode(MediaLibraryPanel *panel, int mode)
{
    if (panel->viewMode() != mode)
        panel->changeViewMode();
}

// Runs check on a thread of its own every kIndexPollMs until it holds, and notes when it first did: what
// it reads (the index, a folder of tens of thousands) costs the GUI thread nothing.
class WhenTrue
{
public:
    WhenTrue(std::function<bool()> check, const QElapsedTimer &clock)
        : m_thread([this, check = std::move(check), &clock] {
            while (!m_stop && m_matchedMs < 0) {
                if (check())
                    m_matchedMs = clock.nsecsElapsed() / 1e6;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(kIndexPollMs));
            }
        })
    {
    }
    ~WhenTrue()
    {
        m_stop = true;
        m_thread.join();
    }
    double matchedMs() const { return m_matchedMs; }

private:
    std::atomic<double> m_matchedMs{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Whether the index holds the name rows of this many files of the folder, read through a connection of the
// calling thread's own.
bool indexHolds(const QString &folder, int files)
{
    const QString name = QStringLiteral("bench-holds-%1").arg(quintptr(QThread::currentThreadId()));
    bool holds = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        holds = db.open() && indexedFiles(db, folder) == files;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return holds;
}

// Whether the store keeps an information file and a thumbnail for each of this many files of the folder, and
// nothing more.
bool companionsMatch(const QString &folder, int files)
{
    const QDir mirror(MediaFileStore::getInstance()->mirrorPath(QDir(folder).absolutePath()));
    return mirror.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size() == 2 * files;
}

// A folder of pictures each with its information file and thumbnail, as files copied in while the folder is
// shown get them.
QString makeFolderWithCompanions(const QString &root, const QString &name, int entries)
{
    const QString folder = root + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    const QByteArray picture = tinyJpeg(entries);
    MediaFileStore *store = MediaFileStore::getInstance();
    store->makeCacheFolder(folder);
    for (int i = 0; i < entries; ++i) {
        const QString path = folder + QStringLiteral("/Snapshot_%1.jpg").arg(i);
        for (const auto &[file, bytes] :
             {std::pair(path, picture), std::pair(store->infoFilePath(path), QByteArray("<media/>")),
              std::pair(store->thumbnailPath(path), picture)}) {
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
        }
    }
    return folder;
}

// Every fourth file, spread over the whole list as a clean-up by date would be.
void removeSpread(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i)
        QFile::remove(folder + QStringLiteral("/Snapshot_%1.jpg").arg(4 * i + 1));
}

void enterAndSettle(MediaLibraryPanel *panel, const QString &folder)
{
    panel->changeDirectory(QDir(folder));
    runLoop(kBatchTimeoutMs, [&] { return !panel->isLoading(); });
    QElapsedTimer clock;
    clock.start();
    WhenTrue indexed([&] { return indexHolds(folder, filesIn(folder)); }, clock);
    runLoop(kBatchTimeoutMs, [&] { return indexed.matchedMs() >= 0; });
    runLoop(kDrainMs);
}

// Waits, the loop running as the window's would, until the rows, the index and the companions match the
// disk's files (as many as files), and prints the worst hold meanwhile and when each came right. The caller
// knows how many files are left: listing tens of thousands here would be a hold of the benchmark's own,
// within the worst hold it measures.
void reportUntilInStep(MediaLibraryPanel *panel, const QString &folder, const char *what, int entries, int files,
                       const QElapsedTimer &clock, const LatenessProbe &probe)
{
    WhenTrue indexed([&] { return indexHolds(folder, files); }, clock);
    WhenTrue companions([&] { return companionsMatch(folder, files); }, clock);
    runLoop(kBatchTimeoutMs, [&] { return !panel->isLoading() && panel->folderModel()->rowCount() == files; });
    const double rowsMs = panel->folderModel()->rowCount() == files ? clock.nsecsElapsed() / 1e6 : -1;
    runLoop(kBatchTimeoutMs, [&] { return indexed.matchedMs() >= 0 && companions.matchedMs() >= 0; });
    runUntilQuiet(probe);
    std::printf("%-40s %6d %-10s worst GUI hold %8.1f ms (own work %.1f ms, busiest tick %.1f ms)\n", what, entries,
                "list", probe.worstMs(), probe.worstLateBusyMs(), probe.worstBusyMs());
    std::printf("%-40s %6d %-10s rows right %8.1f ms  index right %8.1f ms  companions right %8.1f ms\n", "  then",
                entries, "list", rowsMs, indexed.matchedMs(), companions.matchedMs());
}

// A folder of 20,000 whose 5,000 files another program removed while the program was closed (the library
// elsewhere): entering it, the index drops their rows and the store their companions.
void enterWithMissing(MediaLibraryPanel *panel, const QString &root, const QString &start)
{
    const QString folder = makeFolderWithCompanions(root, QStringLiteral("Missing %1").arg(kBatchFolder), kBatchFolder);
    setMode(panel, MediaLibraryPanel::ListMode);
    enterAndSettle(panel, folder);
    enterAndSettle(panel, start);
    removeSpread(folder, kBatchRemoved);
    QElapsedTimer clock;
    clock.start();
    LatenessProbe probe(kTickMs);
    panel->changeDirectory(QDir(folder));
    reportUntilInStep(panel, folder, "enter 20,000 with 5,000 missing", kBatchFolder, kBatchFolder - kBatchRemoved,
                      clock, probe);
    waitForThumbnails();
}

// The stalled folder and when its readings may go on, for the readings' hook on their own threads.
QString stalledFolder;
std::atomic<qint64> stalledUntilMs{0};

int stallReading(const QString &folder)
{
    if (QDir::cleanPath(folder) == stalledFolder) {
        while (QDateTime::currentMSecsSinceEpoch() < stalledUntilMs.load())
            QThread::msleep(kStallPollMs);
    }
    return 0;
}

// A folder on a share that stops answering for 3 s as the user enters it: the window keeps its time, the
// folder shows at once and fills when its listing comes.
void enterStalled(MediaLibraryPanel *panel, const QString &root, const QString &start)
{
    const QString folder = makeFolder(root, kStalledEntries, QString());
    setMode(panel, MediaLibraryPanel::ListMode);
    enterAndSettle(panel, start);
    stalledFolder = QDir::cleanPath(folder);
    FolderEntries::setReadHook(&stallReading);
    stalledUntilMs = QDateTime::currentMSecsSinceEpoch() + kStallMs;
    QElapsedTimer clock;
    clock.start();
    LatenessProbe probe(kTickMs);
    panel->changeDirectory(QDir(folder));
    const double shownMs = panel->shownPath() == folder ? clock.nsecsElapsed() / 1e6 : -1;
    runLoop(kStallMs + kSettleMs, [&] { return !panel->isLoading(); });
    const double filledMs = panel->folderModel()->rowCount() == kStalledEntries ? clock.nsecsElapsed() / 1e6 : -1;
    runUntilQuiet(probe);
    FolderEntries::setReadHook(nullptr);
    std::printf("%-40s %6d %-10s worst GUI hold %8.1f ms (own work %.1f ms)  shown %8.1f ms  filled %8.1f ms\n",
                "enter a folder whose listing stalls 3 s", kStalledEntries, "list", probe.worstMs(),
                probe.worstLateBusyMs(), shownMs, filledMs);
}

// Another program removes 5,000 files of a shown folder of 20,000; while the rows still follow, the user
// renames a file.
void ownRenameWithPending(MediaLibraryPanel *panel, const QString &root)
{
    const QString folder = makeFolderWithCompanions(root, QStringLiteral("Rename %1").arg(kBatchFolder), kBatchFolder);
    setMode(panel, MediaLibraryPanel::ListMode);
    enterAndSettle(panel, folder);
    MediaLibTableModel *rows = panel->folderModel();
    const QString kept = folder + QStringLiteral("/Snapshot_%1.jpg").arg(kBatchFolder / 2);
    std::atomic<bool> removed{false};
    std::thread other([&] {
        removeSpread(folder, kBatchRemoved);
        removed = true;
    });
    // The rename comes once the rows have begun to follow the removal, or once it is over.
    runLoop(kBatchTimeoutMs, [&] { return removed.load() || !panel->freshness()->inStep(); });
    QElapsedTimer clock;
    clock.start();
    LatenessProbe probe(kTickMs);
    const int row = int(MediaImpl::indexOfPath(rows->mediaList(), kept));
    rows->setData(rows->index(row, MediaLibTableModel::ColumnName), QStringLiteral("Renamed"));
    runLoop(kBatchTimeoutMs, [&] { return removed.load(); });
    other.join();
    reportUntilInStep(panel, folder, "own Rename at 20,000 with 5,000 pending", kBatchFolder,
                      kBatchFolder - kBatchRemoved, clock, probe);
    waitForThumbnails();
}

// A folder of 10,000 with companions in parent, visited in the list view (so the index holds its rows), with
// its parent shown afterwards, as a user deleting it from there would have it.
QString makeVisitedFolder(MediaLibraryPanel *panel, const QString &parent)
{
    const QString folder = makeFolderWithCompanions(parent, QStringLiteral("Visited %1").arg(kDeletedFolder),
                                                    kDeletedFolder);
    setMode(panel, MediaLibraryPanel::ListMode);
    enterAndSettle(panel, folder);
    enterAndSettle(panel, parent);
    return folder;
}

// A folder of 10,000 the user visited (so the index holds its rows) deleted from its parent's view through the
// Delete Folder dialog, then at once a search typed (a word few files carry) or another folder entered: the
// worst hold of the GUI thread from the deletion's start until the search's results are shown or the other
// folder's rows are in, and until the index holds no row of the deleted files, and when that came.
void deleteVisitedThen(MediaLibraryPanel *panel, const QString &root, const QString &other, bool search)
{
    const QString parent = root
                           + (search ? QStringLiteral("/Delete then search") : QStringLiteral("/Delete then enter"));
    const QString folder = makeVisitedFolder(panel, parent);
    QElapsedTimer clock;
    clock.start();
    LatenessProbe probe(kTickMs);
    {
        DeleteFolderDialog dialog(panel);
        dialog.deleteFolder(folder, false);
    }
    const double deletedMs = clock.nsecsElapsed() / 1e6;
    WhenTrue gone([&] { return indexHolds(folder, 0); }, clock);
    double answeredMs = -1;
    if (search) {
        auto *edit = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        edit->setText(QStringLiteral("snapshot_1234"));
        QMetaObject::invokeMethod(edit, "returnPressed");
        runLoop(kBatchTimeoutMs, [&] { return panel->searchModel() != nullptr; });
        answeredMs = panel->searchModel() ? clock.nsecsElapsed() / 1e6 : -1;
    } else {
        panel->changeDirectory(QDir(other));
        runLoop(kBatchTimeoutMs, [&] { return !panel->isLoading(); });
        answeredMs = clock.nsecsElapsed() / 1e6;
    }
    runLoop(kBatchTimeoutMs, [&] { return gone.matchedMs() >= 0; });
    runUntilQuiet(probe);
    const char *what = search ? "delete a visited 10,000, then search" : "delete a visited 10,000, then enter";
    std::printf("%-40s %6d %-10s deleted in %8.1f ms  %s %8.1f ms  index rows gone %8.1f ms\n", what, kDeletedFolder,
                "list", deletedMs, search ? "results shown" : "entered     ", answeredMs, gone.matchedMs());
    std::printf("%-40s %6d %-10s worst GUI hold %8.1f ms (own work %.1f ms, busiest tick %.1f ms)\n", "  then",
                kDeletedFolder, "list", probe.worstMs(), probe.worstLateBusyMs(), probe.worstBusyMs());
    if (search)
        panel->returnPreFolder();
    waitForThumbnails();
}

// The GUI thread's processor time so far, in seconds.
double guiThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// A visited folder of 10,000 deleted through the Delete Folder dialog beside `rm -rf` of a copy of it with its
// companions (information files and thumbnails) in the same run: wall time, processor time and the GUI
// thread's share. The dialog's time includes its start delay (the dialog stays readable before the first file
// goes), also given apart.
void deleteBesideRemove(MediaLibraryPanel *panel, const QString &root)
{
    const QString parent = root + QStringLiteral("/Delete beside rm");
    const QString copy = makeFolderWithCompanions(parent, QStringLiteral("Copy %1").arg(kDeletedFolder),
                                                  kDeletedFolder);
    const QString folder = makeVisitedFolder(panel, parent);

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    const pid_t rm = BenchSupport::spawn({"rm", "-rf", QFile::encodeName(copy),
                                          QFile::encodeName(MediaFileStore::getInstance()->mirrorPath(copy))});
    const double rmCpu = BenchSupport::waitCpuSeconds(rm, &status);
    const double rmMs = clock.nsecsElapsed() / 1e6;

    const double cpuBefore = BenchSupport::processCpuSeconds();
    const double guiBefore = guiThreadCpuSeconds();
    clock.restart();
    {
        DeleteFolderDialog dialog(panel);
        dialog.deleteFolder(folder, false);
    }
    const double deletedMs = clock.nsecsElapsed() / 1e6;
    const double guiCpu = guiThreadCpuSeconds() - guiBefore;
    const double cpu = BenchSupport::processCpuSeconds() - cpuBefore;
    std::printf("%-40s %6d %-10s rm -rf %8.1f ms (cpu %.2f s)  Delete %8.1f ms (%.1f ms past the start delay; cpu "
                "%.2f s, GUI thread %.2f s)\n",
                "delete a visited 10,000 beside rm -rf", kDeletedFolder, "list", rmMs, rmCpu, deletedMs,
                deletedMs - DeleteFolderDialog::kStartDelayMs, cpu, guiCpu);
    waitForThumbnails();
}

} // namespace

int main(int argc, char *argv[])
{
    // No camera is opened: the panel's capture service stays on its virtual devices.
    qputenv("QUILLO_V4L2", "0");
    if (!TestEnvironment::prepare())
        return 1;
    QApplication app(argc, argv);
    const QList<int> sizes = argc > 1 ? BenchSupport::entryCounts(argc, argv) : kDefaultSizes;

    QTemporaryDir root(TestEnvironment::home() + QStringLiteral("/Bench-XXXXXX"));
    const QString start = root.filePath(QStringLiteral("Media Library"));
    QDir().mkpath(start);
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setSavePath(start);
    settings->release();

    QString video;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        std::fprintf(stderr, "no ffmpeg command: the folders hold pictures only\n");
    else
        video = TestMedia::writeAvi(root.path(), QStringLiteral("clip.avi"), 1.0, {320, 240}, false);

    std::printf("load average before: %s\n", BenchSupport::loadAverage().trimmed().constData());
    auto *service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr));
    MediaLibraryPanel *panel = service->panel();
    panel->show();
    runLoop(200);

    enterStalled(panel, root.path(), start);
    int round = 0;
    for (int entries : sizes) {
        const QString folder = makeFolder(root.path(), entries, video);
        // The first visit also brings every file into the index (on a worker); later ones only compare. In a
        // large folder the list view is measured on its first visit and a removal in the thumbnail view
        // only, which keeps the run within a minute.
        const bool large = entries >= kLargeFolder;
        setMode(panel, MediaLibraryPanel::ListMode);
        enterFolder(panel, folder, entries, "enter folder, first visit", "list");
        for (int mode : {int(MediaLibraryPanel::ListMode), int(MediaLibraryPanel::ThumbnailMode)}) {
            const char *view = mode == MediaLibraryPanel::ListMode ? "list" : "thumbnails";
            const bool full = !large || mode == MediaLibraryPanel::ThumbnailMode;
            setMode(panel, mode);
            if (full) {
                enterFolder(panel, start, entries, "leave for an empty folder", view);
                enterFolder(panel, folder, entries, "enter folder", view);
            }
            if (mode == MediaLibraryPanel::ThumbnailMode) {
                // A picture of the view over the folder, to look at beside the figures.
                Screenshot::save(panel, QStringLiteral("bench-thumbnail-view-%1").arg(entries));
                scrollToEnd(panel, entries);
            }
            newFiles(panel, folder, entries, view, round);
            if (full)
                removals(panel, folder, entries, view, round);
            if (entries >= kBatchFolder)
                batchChanges(panel, folder, view, round);
            ++round;
        }
        if (entries >= kBatchFolder) {
            enterWithMissing(panel, root.path(), start);
            ownRenameWithPending(panel, root.path());
            deleteVisitedThen(panel, root.path(), start, true);
            deleteVisitedThen(panel, root.path(), start, false);
            deleteBesideRemove(panel, root.path());
        }
    }
    std::printf("load average after: %s\n", BenchSupport::loadAverage().trimmed().constData());
    service->release();
    return 0;
}
