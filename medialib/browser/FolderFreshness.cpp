#include "FolderFreshness.h"

#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibraryDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Up to this many names that came or went are each compared with every row. At 20,000 rows one such pass
// costs about what hashing the rows costs (a few ms, several times that on a loaded machine, where sixteen
// passes held the GUI thread 150 ms and more while another program copied files in).
constexpr qsizetype kScannedNames = 1;

// The GUI thread's time a slice of row changes may take (a slice goes on past it by one run of removed rows
// or one insertion at most): thousands of rows at once change over several turns of the event loop, each
// short enough for the window to answer at once.
constexpr qint64 kSliceMs = 20;
// Rows that appeared go into the list this many at a time: one insertion costs the sorted list and the
// views a pass over their rows, while its size hardly counts.
constexpr qsizetype kRowsPerInsertion = 50;

// A link whose target is gone is still an entry of the folder.
bool onDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

FolderFreshness::FolderFreshness(MediaLibTableModel *rows, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
{
    connect(&m_watch, &FolderWatch::changed, this, &FolderFreshness::apply);
    m_nextSlice.setSingleShot(true);
    connect(&m_nextSlice, &QTimer::timeout, this, &FolderFreshness::putInStep);
    connect(&m_watch, &FolderWatch::folderGone, this, [this] {
        if (m_following)
            Q_EMIT folderGone();
    });
}

void FolderFreshness::follow(const QString &folder, const FolderListing &listing)
{
    m_following = true;
    syncIndex(folder);
    m_watch.setFolder(folder, listing);
    m_watch.startWatcher();
    m_watch.startPolling();
}

FolderFreshness::~FolderFreshness()
{
    dropPending();
}

void FolderFreshness::stop()
{
    m_following = false;
    dropPending();
    m_watch.dropWatcher();
    m_watch.stopPolling();
    m_watch.setFolder(QString(), FolderListing());
}

void FolderFreshness::refresh()
{
    if (!m_following)
        return;
    const FolderWatch::Changes changes = m_watch.readNow();
    apply(changes.added, changes.removed);
    // Asked for by the window itself after a change of its own: the rows are right when this returns.
    while (!inStep())
        putInStep();
}

void FolderFreshness::poll()
{
    if (m_following)
        m_watch.poll();
}

void FolderFreshness::renameStarting()
{
    m_watch.dropWatcher();
}

void FolderFreshness::renameFinished(const MediaImpl *renamed)
{
    if (!m_following)
        return;
    m_watch.startWatcher();
    // The information dialog may rename a file over another, which it deleted first: that one's row now names
    // the renamed file too. The renamed record is the one the views and the dialog go on with.
    const QList<MediaImpl *> records = m_rows->mediaList();
    if (!renamed || !records.contains(renamed))
        return;
    QList<int> replaced;
    for (int row = int(records.size()) - 1; row >= 0; --row) {
        if (records.at(row) != renamed && records.at(row)->path() == renamed->path())
            replaced.append(row);
    }
    if (replaced.isEmpty())
        return;
    removeRows(replaced);
    Q_EMIT rowsChanged();
}

void FolderFreshness::apply(const QStringList &added, const QStringList &removed)
{
    if (!m_following || (added.isEmpty() && removed.isEmpty()))
        return;
    // Each name that came or went is looked up among the rows as they are, the first row of a path first. A
    // change is mostly a single name, which is compared with every row; more (a rename, a folder copied in)
    // are looked up in a hash of the rows instead.
    const QList<MediaImpl *> records = m_rows->mediaList();
    const bool hashed = added.size() + removed.size() > kScannedNames;
    QHash<QString, int> rowOfPath;
    if (hashed) {
        rowOfPath.reserve(records.size());
        // From the last row up, so that a path listed twice maps to its first row.
        for (int row = int(records.size()) - 1; row >= 0; --row)
            rowOfPath.insert(records.at(row)->path(), row);
    }
    const auto rowOf = [&](const QString &path) {
        if (hashed)
            return rowOfPath.value(path, -1);
        const auto found = std::find_if(records.cbegin(), records.cend(),
                                        [&](const MediaImpl *record) { return record->path() == path; });
        return found == records.cend() ? -1 : int(found - records.cbegin());
    };
    const QDir folder(m_watch.folder());
    QSet<QString> gone;
    QStringList goneFiles;
    for (const QString &name : removed) {
        const QString path = folder.absoluteFilePath(name);
        // A name that came and went again before its row was made gets none.
        if (m_pendingAddedPaths.remove(path))
            gone.insert(path);
        const int listed = rowOf(path);
        if (listed < 0 || m_pendingRemoved.contains(records.at(listed)))
            continue;
        MediaImpl *record = records.at(listed);
        record->addRef();
        m_pendingRemoved.insert(record);
        if (record->mediaType() != MediaImpl::TYPE_FOLDER)
            goneFiles.append(path);
    }
    if (!gone.isEmpty())
        m_pendingAdded.removeIf([&](const QString &path) { return gone.contains(path); });
    for (const QString &name : added) {
        const QString path = folder.absoluteFilePath(name);
        const int listed = rowOf(path);
        if (listed < 0) {
            if (!m_pendingAddedPaths.contains(path)) {
                m_pendingAddedPaths.insert(path);
                m_pendingAdded.append(path);
            }
            continue;
        }
        MediaImpl *record = records.at(listed);
        if (m_pendingRemoved.remove(record)) {
            // Back before its row went: the row stays.
            record->release();
            continue;
        }
        // A rename through a tile or a dialog gave the row's record this name: the row stays the one. It takes
        // its place in the sorted list before new rows are put among the others by that order.
        m_rows->recordChanged(listed);
        m_reordered = true;
    }
    // What the store keeps for the files that went is brought in step off this thread. A file that left the
    // listing may still be there (hidden through the folder's hidden list, or missed by the reading): it keeps
    // its information, thumbnail and keywords, which go only for a file gone from the disk by then.
    m_goneFiles.append(goneFiles);
    // The rows change from the next turn on: looking up a burst among tens of thousands of rows is a good
    // part of a turn already.
    m_nextSlice.start(0);
}

void FolderFreshness::putInStep()
{
    QElapsedTimer clock;
    clock.start();
    bool changed = std::exchange(m_reordered, false);
    if (!m_pendingRemoved.isEmpty()) {
        // The rows of the names that went are removed first, so that the rows added after them all keep
        // their numbers.
        QHash<const MediaImpl *, int> rowOfRecord;
        const QList<MediaImpl *> records = m_rows->mediaList();
        rowOfRecord.reserve(records.size());
        for (int row = int(records.size()) - 1; row >= 0; --row)
            rowOfRecord.insert(records.at(row), row);
        QList<int> rows;
        for (auto it = m_pendingRemoved.begin(); it != m_pendingRemoved.end();) {
            const int row = rowOfRecord.value(*it, -1);
            if (row >= 0) {
                rows.append(row);
                ++it;
                continue;
            }
            // Its row went another way meanwhile (renamed over): nothing is left to remove.
            (*it)->release();
            it = m_pendingRemoved.erase(it);
        }
        const QList<int> removed = removeRows(rows, &clock);
        changed = changed || !removed.isEmpty();
        for (int row : removed) {
            MediaImpl *record = records.at(row);
            m_pendingRemoved.remove(record);
            record->release();
        }
    }
    while (m_pendingRemoved.isEmpty() && !m_pendingAdded.isEmpty() && clock.elapsed() < kSliceMs) {
        const QStringList paths = m_pendingAdded.mid(0, kRowsPerInsertion);
        m_pendingAdded.remove(0, paths.size());
        for (const QString &path : paths)
            m_pendingAddedPaths.remove(path);
        const int before = m_rows->rowCount();
        m_addedFiles.append(addEntries(paths));
        changed = changed || m_rows->rowCount() > before;
    }
    if (changed)
        Q_EMIT rowsChanged();
    if (!inStep()) {
        m_nextSlice.start(0);
        return;
    }
    // The store's batch goes once the rows are in step.
    handOverToStore();
}

void FolderFreshness::dropPending()
{
    m_nextSlice.stop();
    m_pendingAdded.clear();
    m_pendingAddedPaths.clear();
    for (MediaImpl *record : std::as_const(m_pendingRemoved))
        record->release();
    m_pendingRemoved.clear();
    m_reordered = false;
    // The store is not left behind: what it keeps for files that came or went is brought in step all the same.
    handOverToStore();
}

void FolderFreshness::handOverToStore()
{
    if (!m_addedFiles.isEmpty() || !m_goneFiles.isEmpty())
        MediaFileStore::getInstance()->followChanges(std::exchange(m_addedFiles, {}), std::exchange(m_goneFiles, {}));
}

QStringList FolderFreshness::addEntries(const QStringList &paths)
{
    QList<MediaImpl *> records;
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        int type = MediaImpl::TYPE_FOLDER;
        if (!info.isDir()) {
            const QString lower = path.toLower();
            if (FolderListing::isImagePath(lower))
                type = MediaImpl::TYPE_IMAGE;
            else if (FolderListing::isVideoPath(lower))
                type = MediaImpl::TYPE_VIDEO;
            else
                continue;
            files.append(path);
        }
        // The row has a record of its own, with what the listing knows; a video's stored duration too.
        MediaImpl *record = FolderListing::newRecord(path, type);
        if (type == MediaImpl::TYPE_VIDEO) {
            auto *stored = new MediaImpl(path);
            MediaFileStore::getInstance()->readInfo(stored);
            record->setDuration(stored->duration());
            stored->release();
        }
        records.append(record);
    }
    if (records.isEmpty())
        return files;
    const int first = m_rows->rowCount();
    m_rows->appendRecords(records);
    for (MediaImpl *record : std::as_const(records))
        record->release();
    Q_EMIT rowsAdded(first, int(records.size()));
    return files;
}

QList<int> FolderFreshness::removeRows(QList<int> rows, const QElapsedTimer *clock)
{
    // From the last row up, so that the rows before keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> removed;
    for (qsizetype first = 0; first < rows.size() && !(clock && clock->elapsed() >= kSliceMs);) {
        qsizetype last = first;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) - 1)
            ++last;
        m_rows->removeRows(rows.at(last), int(last - first + 1));
        removed.append(rows.mid(first, last - first + 1));
        first = last + 1;
    }
    if (!removed.isEmpty())
        Q_EMIT rowsRemoved(removed);
    return removed;
}

void FolderFreshness::syncIndex(const QString &folder)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    // A watcher of its own per sync: one entered folder after another must not drop an earlier folder's
    // missing files, whose companions would then stay for good (their rows are gone already).
    auto *sync = new QFutureWatcher<QStringList>(this);
    connect(sync, &QFutureWatcher<QStringList>::finished, this, [this, sync] {
        sync->deleteLater();
        const QStringList missing = sync->result();
        for (const QString &path : missing)
            addMissingFile(path);
        clearMissingFiles();
    });
    sync->setFuture(index->syncFolderInBackground(QDir(folder)));
    MediaLibraryDatabase::release();
}

void FolderFreshness::addMissingFile(const QString &path)
{
    m_missingFiles.append(path);
}

void FolderFreshness::clearMissingFiles()
{
    while (!m_missingFiles.isEmpty())
        clearMediaFile(m_missingFiles.takeFirst());
}

void FolderFreshness::clearMediaFile(const QString &path)
{
    // The index found the file missing some time ago: by now it may be back.
    MediaFileStore *store = MediaFileStore::getInstance();
    if (!onDisk(path))
        store->removeCompanions(path);

    // The companions are found by their names without case, and kept while a file of their spelling is there.
    const QFileInfo file(path);
    const QDir folder(file.absolutePath());
    const QDir mirror(store->mirrorPath(folder.absolutePath()));
    for (const QString &name : mirror.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        const QString mediaName = QFileInfo(name).completeBaseName();
        if (mediaName.compare(file.fileName(), Qt::CaseInsensitive) != 0)
            continue;
        const QString mediaPath = folder.absoluteFilePath(mediaName);
        const QString companion = mirror.absoluteFilePath(name);
        if (onDisk(mediaPath))
            continue;
        if (companion == store->infoFilePath(mediaPath) || companion == store->thumbnailPath(mediaPath))
            QFile::remove(companion);
    }
}
