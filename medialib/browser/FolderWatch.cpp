#include "FolderWatch.h"

#include "BrowserLog.h"
#include "DirectoryWatch.h"
#include "FolderEntries.h"
#include "PathWorkers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <limits>
#include <utility>

#include <sys/vfs.h>

namespace {

// The file-system types (statfs) whose stamps are coarse: FAT and exFAT sticks, and FUSE, behind which any
// of them may be.
constexpr qint64 kFatType = 0x4d44;
constexpr qint64 kExFatType = 0x2011BAB0;
constexpr qint64 kFuseType = 0x65735546;

// Lets go of the watcher of work that may be under way: nobody hears of the work any more. The watcher may be
// the sender of the signal being handled: it goes once that is over.
template<typename Result>
void letGo(std::unique_ptr<QFutureWatcher<Result>> &watcher, bool cancel)
{
    if (!watcher)
        return;
    watcher->disconnect();
    // Work still waiting for a thread of its share is then skipped.
    if (cancel)
        watcher->cancel();
    watcher.release()->deleteLater();
}

} // namespace

FolderWatch::FolderWatch(QObject *parent)
    : QObject(parent)
    , m_reader([](const QString &folder) { return FolderListing::read(folder, false); })
{
    m_clock.start();
    m_poll.setInterval(kSyncIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatch::poll);
}

FolderWatch::~FolderWatch()
{
    // Work under way finishes on its own thread, heard by nobody; the watchers go with this object, whatever
    // their work still does.
    for (QFutureWatcherBase *work :
         {static_cast<QFutureWatcherBase *>(m_reading.get()), static_cast<QFutureWatcherBase *>(m_looking.get()),
          static_cast<QFutureWatcherBase *>(m_watcherStart.get())}) {
        if (work) {
            work->disconnect();
            work->cancel();
        }
    }
}

void FolderWatch::abandonWork()
{
    letGo(m_reading, true);
    letGo(m_looking, true);
}

void FolderWatch::setFolder(const QString &folder, const FolderListing &listing)
{
    // What a stalled share still holds of the folder followed before stays behind: the new folder is read and
    // looked at from now on, on its own mount's threads.
    if (folder != m_folder)
        abandonWork();
    m_folder = folder;
    m_names = listing.names;
    m_unshown = listing.unshown;
    m_stamp = listing.stamp;
    // Not looked up here: the folder's file system may stall. A reading brings the step.
    m_stampResolutionMs = listing.stampStepMs > 0 ? listing.stampStepMs : kStampResolutionMs;
    // When the listing was read is not known here: the next readings make sure of its stamp.
    m_stampSeenMs = m_clock.elapsed();
    m_listingStartedMs = std::numeric_limits<qint64>::min();
    m_takenSerial = ++m_serial;
    m_readAgain = false;
    // The first folder is entered even when it cannot be read: it is read until it can.
    m_unreadable = listing.unreadable;
}

void FolderWatch::setReader(Reader reader)
{
    m_reader = std::move(reader);
}

int FolderWatch::stampResolutionMs(const QString &folder)
{
    struct statfs info
    {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return kStampResolutionMs;
    switch (qint64(info.f_type)) {
    case kFatType:
    case kExFatType:
    case kFuseType:
        return kCoarseStampResolutionMs;
    default:
        return kStampResolutionMs;
    }
}

FolderWatch::Changes FolderWatch::compare(const QStringList &last, const QStringList &now)
{
    Changes changes;
    // The last listing as a multiset: a folder of thousands is compared in one pass.
    QHash<QString, int> remaining;
    remaining.reserve(last.size());
    for (const QString &name : last)
        ++remaining[name];
    for (const QString &name : now) {
        const auto it = remaining.find(name);
        if (it == remaining.end())
            changes.added.append(name);
        else if (--it.value() == 0)
            remaining.erase(it);
    }
    for (auto it = remaining.cbegin(); it != remaining.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            changes.removed.append(it.key());
    }
    return changes;
}

void FolderWatch::takeListing(const Reading &reading, qint64 serial, qint64 started)
{
    const FolderListing &listing = reading.listing;
    m_names = listing.names;
    if (listing.stampStepMs > 0)
        m_stampResolutionMs = listing.stampStepMs;
    if (listing.stamp != m_stamp) {
        m_stamp = listing.stamp;
        m_stampSeenMs = m_clock.elapsed();
    }
    m_listingStartedMs = started;
    m_takenSerial = serial;
    if (listing.unshown != m_unshown) {
        m_unshown = listing.unshown;
        Q_EMIT unshownChanged(m_unshown);
    }
}

void FolderWatch::noteRenamed(const QString &from, const QString &to)
{
    m_names.removeOne(from);
    // Renamed over another entry (the information dialog deleted it first), the name is listed already: a
    // second one would make the next reading report it gone.
    if (!m_names.contains(to))
        m_names.append(to);
    m_takenSerial = ++m_serial;
    readLater();
}

void FolderWatch::startWatcher()
{
    dropWatcher();
    if (m_folder.isEmpty())
        return;
    m_watcher = std::make_unique<DirectoryWatch>();
    connect(m_watcher.get(), &DirectoryWatch::changed, this, &FolderWatch::readLater);
    // The start walks the folder's path, which a stalled share holds: on the folder's threads, heard here.
    m_watcherStart = std::make_unique<QFutureWatcher<bool>>();
    DirectoryWatch *watcher = m_watcher.get();
    connect(m_watcherStart.get(), &QFutureWatcher<bool>::finished, this, [this, watcher, folder = m_folder] {
        const bool watching = m_watcherStart->result();
        watcher->started(watching);
        // A folder that is no folder, or a file system without watches (or none left): the poll alone
        // follows it.
        if (!watching)
            browserLog(LogSystem::LOG_WARNING, "FolderWatch - cannot watch %s", qUtf8Printable(folder));
    });
    m_watcherStart->setFuture(PathWorkers::run(m_folder, m_watcher->starter(m_folder)));
}

void FolderWatch::dropWatcher()
{
    // A start under way ends unheard; the watcher may be the sender of the signal being handled: it goes once
    // that is over. Its kernel instance closes when the start is done with it.
    letGo(m_watcherStart, false);
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher.release()->deleteLater();
    }
}

bool FolderWatch::isWatching() const
{
    return m_watcher && m_watcher->isWatching();
}

void FolderWatch::startPolling()
{
    m_poll.start();
}

void FolderWatch::stopPolling()
{
    m_poll.stop();
}

void FolderWatch::poll()
{
    // One look a tick, on the folder's threads: a tick that finds the last one still under way (a share that
    // stalls) passes.
    if (m_folder.isEmpty() || (m_looking && m_looking->isRunning()))
        return;
    letGo(m_looking, false);
    m_looking = std::make_unique<QFutureWatcher<Look>>();
    connect(m_looking.get(), &QFutureWatcher<Look>::finished, this, &FolderWatch::onLooked);
    const bool probe = m_clock.elapsed() - m_probedMs >= kProbeIntervalMs;
    if (probe)
        m_probedMs = m_clock.elapsed();
    m_looking->setFuture(PathWorkers::run(m_folder, [folder = m_folder, stamp = m_stamp, probe] {
        // A share that began to fail while nothing in the folder changes keeps its stamp, from its cache or
        // from a failed look alike: the folder's first names tell.
        const int error = probe ? FolderEntries::probe(folder) : 0;
        // A folder whose parent may not be searched for a moment is not gone.
        return Look{folder, QFileInfo(folder).lastModified() != stamp, error != 0 && error != ENOENT,
                    FolderEntries::isGone(folder)};
    }));
}

void FolderWatch::onLooked()
{
    const Look look = m_looking->result();
    // A look at a folder no longer followed, or finished once the poll was stopped, says nothing.
    if (look.folder != m_folder || !m_poll.isActive())
        return;
    // The folder is read when its time stamp moved since it was last read, and also while the last reading
    // began within one stamp step of the stamp's first sight, for a change made within that step leaves the
    // stamp as it was; and when it cannot be read, so that it says so.
    const bool unsettled = m_listingStartedMs < m_stampSeenMs + m_stampResolutionMs;
    if (unsettled || m_unreadable || look.moved || look.failing)
        readLater();
    if (look.gone)
        Q_EMIT folderGone();
}

void FolderWatch::readLater()
{
    if (m_folder.isEmpty())
        return;
    if (m_reading && m_reading->isRunning()) {
        m_readAgain = true;
        return;
    }
    m_readAgain = false;
    m_readingSerial = ++m_serial;
    m_readingStartedMs = m_clock.elapsed();
    letGo(m_reading, false);
    m_reading = std::make_unique<QFutureWatcher<Reading>>();
    connect(m_reading.get(), &QFutureWatcher<Reading>::finished, this, &FolderWatch::onRead);
    // The names are compared on the worker too: hashing tens of thousands of them is a turn of the event
    // loop of its own on a loaded machine.
    m_reading->setFuture(PathWorkers::run(m_folder, [reader = m_reader, folder = m_folder, last = m_names] {
        Reading reading{reader(folder), {}};
        if (!reading.listing.unreadable && reading.listing.names != last) {
            reading.changes = compare(last, reading.listing.names);
            const QDir dir(folder);
            for (const QString &name : std::as_const(reading.changes.added))
                reading.changes.addedTypes.append(FolderListing::typeOf(dir.absoluteFilePath(name)));
        }
        reading.gone = !reading.listing.unreadable && FolderEntries::isGone(folder);
        return reading;
    }));
}

void FolderWatch::onRead()
{
    const Reading reading = m_reading->result();
    // A listing taken since this reading began shows the folder as it is now, or later.
    if (m_readingSerial > m_takenSerial && reading.listing.unreadable) {
        // Nothing is known of the folder's names: its rows stay as the last listing has them.
        if (!std::exchange(m_unreadable, true)) {
            browserLog(LogSystem::LOG_WARNING, "FolderWatch - cannot read %s; its last listing is kept",
                       qUtf8Printable(m_folder));
            Q_EMIT readableChanged();
        }
    } else if (m_readingSerial > m_takenSerial) {
        // Every listing taken gets a newer number than a reading started before it: none was taken since this
        // one began, so the worker compared it with the names as they still are.
        if (std::exchange(m_unreadable, false))
            Q_EMIT readableChanged();
        takeListing(reading, m_readingSerial, m_readingStartedMs);
        const Changes &changes = reading.changes;
        if (!changes.added.isEmpty() || !changes.removed.isEmpty())
            Q_EMIT changed(changes.added, changes.removed, changes.addedTypes);
    }
    if (m_readAgain)
        readLater();
}
