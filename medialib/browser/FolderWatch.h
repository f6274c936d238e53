#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

#include "FolderListing.h"

class DirectoryWatch;

// Keeps one folder's listing in step with the disk, without widgets: a file-system watcher, and a poll as
// backstop that reads the folder when its time stamp moved, while the stamp is too young to tell, or when the
// folder began to fail. The poll's look at the folder, the reading after either and the watcher's start run
// on the threads of the folder's own mount (PathWorkers: a share that stalls holds a stat as long as a
// listing, and holds only its own threads), so a folder of tens of thousands costs the caller's thread no more
// than comparing the names, and the caller's thread looks at no path of the folder; the names that appeared
// and those that went are reported together. A reading that started before the newest listing taken is
// dropped: it would report what came meanwhile as gone, and so is a reading of a folder that could not be read
// (its mode changed for a moment, a share that fails, a drive that is not there): the last listing stays, and
// the poll reads the folder at each tick until a reading succeeds. A folder followed anew gives up the
// readings and looks of the one before, unheard, however long its share keeps them. The watcher and the poll
// are switched apart: a rename in progress drops the watcher while the poll keeps running.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    // The poll that backs up the watcher.
    static constexpr int kSyncIntervalMs = 300;
    // A FAT (or exFAT) folder's time stamp moves in steps of two seconds, and what a FUSE file system keeps
    // is unknown: a change within one step leaves the stamp as it was.
    static constexpr int kCoarseStampResolutionMs = 2000;
    // The coarsest stamp of the other file systems in use: whole seconds (ext3, HFS+, some network shares).
    static constexpr int kStampResolutionMs = 1000;
    // How often the poll reads the folder's first names, so that a share or disk that begins to fail while
    // nothing in the folder changes (its stamp kept, or served from a cache) is told within about this long:
    // each such look costs a network share a listing request, which a stamp's look at every tick does not.
    static constexpr int kProbeIntervalMs = 2000;

    struct Changes
    {
        QStringList added;
        QStringList removed;
        // For each name added, what the library shows it as (FolderListing::typeOf), looked up with the reading.
        QList<int> addedTypes;
    };
    // Reads a folder's names for the worker; FolderListing::read unless a test slows it down.
    using Reader = std::function<FolderListing(const QString &folder)>;

    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Follows this folder from now on, as this listing of it found it; a reading still under way is dropped.
    void setFolder(const QString &folder, const FolderListing &listing);
    QString folder() const { return m_folder; }
    QStringList names() const { return m_names; }
    // The entries the last listing could not name (FolderListing::unshown).
    int unshown() const { return m_unshown; }
    // False while the last reading could not read the folder (the first listing's, or the watch's since).
    bool isReadable() const { return !m_unreadable; }

    // The window renamed an entry of the folder itself: the listing takes the new name in place of the old
    // one, as a reading after the rename would have, and the folder is read again on the worker. A reading
    // that then misses the new name (another program moved it away at once) reports it gone. A reading
    // under way began before the rename: it is dropped.
    void noteRenamed(const QString &from, const QString &to);
    // The names in now that last lacked and those of last that now lacks, each counted as often as it is
    // missing.
    static Changes compare(const QStringList &last, const QStringList &now);
    // The finest step in which the folder's file system moves a time stamp, as far as known.
    static int stampResolutionMs(const QString &folder);
    void setReader(Reader reader);

    // Starts the watcher on the folder's threads; it counts once it has started there.
    void startWatcher();
    void dropWatcher();
    // True only while the watcher really watches the folder: once its start succeeded, not when the system
    // refused it, nor once the folder was moved or deleted under it.
    bool isWatching() const;
    void startPolling();
    void stopPolling();
    bool isPolling() const { return m_poll.isActive(); }

Q_SIGNALS:
    // A reading on the worker found the folder changed; the listing is already taken. addedTypes as Changes
    // has them.
    void changed(const QStringList &added, const QStringList &removed, const QList<int> &addedTypes);
    // The poll found the folder gone for sure: its parent lacks it (not merely that it cannot be looked at).
    void folderGone();
    // A reading found another number of entries it cannot name.
    void unshownChanged(int count);
    // A reading could not read the folder after one that could, or the other way round.
    void readableChanged();

public Q_SLOTS:
    // Reads the folder on the worker thread, unless a reading is under way already.
    void readLater();
    // One tick of the poll.
    void poll();

private:
    // A listing read on the worker, with its changes from the names it was compared with there, and whether
    // the folder was gone for sure right after.
    struct Reading
    {
        FolderListing listing;
        Changes changes;
        bool gone = false;
    };
    // A poll's look at the folder on the worker: whether its time stamp moved from the one it was given,
    // whether it cannot be read (a share that began to fail, a drive that went), and whether it is gone for
    // sure.
    struct Look
    {
        QString folder;
        bool moved = false;
        bool failing = false;
        bool gone = false;
    };

    void onRead();
    void onLooked();
    // Readings and looks under way are given up: nothing hears of them, nothing waits for them.
    void abandonWork();
    // Makes the listing the last one; started is when its reading began, on m_clock.
    void takeListing(const Reading &reading, qint64 serial, qint64 started);

    QString m_folder;
    QStringList m_names;
    int m_unshown = 0;
    QDateTime m_stamp;
    int m_stampResolutionMs = kStampResolutionMs;
    // A change in the same step as the last listing keeps the stamp: the folder is read again until a reading
    // began one step after the stamp was first seen. Both times are on m_clock.
    QElapsedTimer m_clock;
    qint64 m_stampSeenMs = 0;
    qint64 m_listingStartedMs = 0;
    // Every reading gets the next number when it starts; the newest listing taken has m_takenSerial, and a
    // reading with a lower number is older than what is shown.
    qint64 m_serial = 0;
    qint64 m_takenSerial = 0;
    qint64 m_readingSerial = 0;
    qint64 m_readingStartedMs = 0;
    QTimer m_poll;
    std::unique_ptr<DirectoryWatch> m_watcher;
    // The watcher's start on the folder's threads.
    std::unique_ptr<QFutureWatcher<bool>> m_watcherStart;
    std::unique_ptr<QFutureWatcher<Reading>> m_reading;
    std::unique_ptr<QFutureWatcher<Look>> m_looking;
    Reader m_reader;
    // A change reported while a reading was under way: the folder is read once more after it.
    bool m_readAgain = false;
    // When the poll last read the folder's first names, on m_clock.
    qint64 m_probedMs = std::numeric_limits<qint64>::min() / 2;
    // The last reading could not read the folder: the poll reads it again at each tick.
    bool m_unreadable = false;
};
