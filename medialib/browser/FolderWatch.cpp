#include "FolderWatch.h"

#include "BrowserLog.h"
#include "FolderEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <utility>

#include <sys/vfs.h>

namespace {

// The file-system types (statfs) whose stamps are coarse: FAT and exFAT sticks, and FUSE, behind which any
// of them may be.
constexpr qint64 kFatType = 0x4d44;
constexpr qint64 kExFatType = 0x2011BAB0;
constexpr qint64 kFuseType = 0x65735546;

} // namespace

FolderWatch::FolderWatch(QObject *parent)
    : QObject(parent)
    , m_reader([](const QString &folder) { return FolderListing::read(folder, false); })
{
    m_clock.start();
    m_poll.setInterval(kSyncIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatch::poll);
    connect(&m_reading, &QFutureWatcher<Reading>::finished, this, &FolderWatch::onRead);
    connect(&m_looking, &QFutureWatcher<Look>::finished, this, &FolderWatch::onLooked);
}

FolderWatch::~FolderWatch()
{
    // A reading or a look under way finishes on its own; nothing waits for it or hears of it.
    m_reading.disconnect(this);
    m_looking.disconnect(this);
}

void FolderWatch::setFolder(const QString &folder, const FolderListing &listing)
{
    m_folder = folder;
    m_names = listing.names;
    m_unshown = listing.unshown;
    m_stamp = listing.stamp;
    m_stampResolutionMs = listing.stampStepMs > 0 ? listing.stampStepMs : stampResolutionMs(folder);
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
    if (!QFileInfo(m_folder).isDir())
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    if (!m_watcher->addPath(m_folder)) {
        // Too many watches taken, or a file system without them: the poll alone follows the folder.
        browserLog(LogSystem::LOG_WARNING, "FolderWatch - cannot watch %s", qUtf8Printable(m_folder));
        m_watcher.reset();
        return;
    }
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
        if (QDir(path).absolutePath() == QDir(m_folder).absolutePath())
            readLater();
    });
}

void FolderWatch::dropWatcher()
{
    // The watcher may be the sender of the signal being handled: it goes once that is over.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher.release()->deleteLater();
    }
}

bool FolderWatch::isWatching() const
{
    // The watcher forgets a folder that was moved or deleted under it.
    return m_watcher && !m_watcher->directories().isEmpty();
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
    // One look a tick, on the worker: a tick that finds the last one still under way (a share that stalls)
    // passes.
    if (m_looking.isRunning())
        return;
    m_looking.setFuture(QtConcurrent::run([folder = m_folder, stamp = m_stamp] {
        // A folder whose parent may not be searched for a moment is not gone.
        return Look{folder, QFileInfo(folder).lastModified() != stamp, FolderEntries::isGone(folder)};
    }));
}

void FolderWatch::onLooked()
{
    const Look look = m_looking.result();
    // A look at a folder no longer followed, or finished once the poll was stopped, says nothing.
    if (look.folder != m_folder || !m_poll.isActive())
        return;
    // The folder is read when its time stamp moved since it was last read, and also while the last reading
    // began within one stamp step of the stamp's first sight, for a change made within that step leaves the
    // stamp as it was.
    const bool unsettled = m_listingStartedMs < m_stampSeenMs + m_stampResolutionMs;
    if (unsettled || m_unreadable || look.moved)
        readLater();
    if (look.gone)
        Q_EMIT folderGone();
}

void FolderWatch::readLater()
{
    if (m_reading.isRunning()) {
        m_readAgain = true;
        return;
    }
    m_readAgain = false;
    m_readingSerial = ++m_serial;
    m_readingStartedMs = m_clock.elapsed();
    // The names are compared on the worker too: hashing tens of thousands of them is a turn of the event
    // loop of its own on a loaded machine.
    m_reading.setFuture(QtConcurrent::run([reader = m_reader, folder = m_folder, last = m_names] {
        Reading reading{reader(folder), {}};
        if (!reading.listing.unreadable && reading.listing.names != last)
            reading.changes = compare(last, reading.listing.names);
        reading.gone = !reading.listing.unreadable && FolderEntries::isGone(folder);
        return reading;
    }));
}

void FolderWatch::onRead()
{
    const Reading reading = m_reading.result();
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
            Q_EMIT changed(changes.added, changes.removed);
    }
    if (m_readAgain)
        readLater();
}
