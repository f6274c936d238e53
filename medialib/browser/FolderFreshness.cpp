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

namespace {

// Up to this many names that came or went are each compared with every row: some 0.4 ms a name at 20,000
// rows, where hashing the rows first costs about 6 ms.
constexpr qsizetype kScannedNames = 16;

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

void FolderFreshness::stop()
{
    m_following = false;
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
    // Each name that came or went is looked up among the rows as they were, the first row of a path first. A
    // change is mostly a name or two, which are compared with every row; a burst (a folder copied in) is
    // looked up in a hash of the rows instead.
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
    bool changed = false;
    QStringList fresh;
    for (const QString &name : added) {
        const QString path = folder.absoluteFilePath(name);
        const int listed = rowOf(path);
        if (listed < 0) {
            fresh.append(path);
        } else {
            // A rename through a tile or a dialog gave the row's record this name: the row stays the one. It
            // takes its place in the sorted list before new rows are put among the others by that order.
            m_rows->recordChanged(listed);
            changed = true;
        }
    }
    const QStringList addedFiles = addEntries(fresh);
    changed = m_rows->rowCount() > records.size() || changed;
    // The rows of the names that went, each once; new rows came after them all.
    QList<int> gone;
    QSet<int> seen;
    for (const QString &name : removed) {
        const int listed = rowOf(folder.absoluteFilePath(name));
        if (listed >= 0 && !seen.contains(listed)) {
            seen.insert(listed);
            gone.append(listed);
        }
    }
    const QStringList removedFiles = removeRows(gone);
    if (changed || !gone.isEmpty())
        Q_EMIT rowsChanged();
    // What the store keeps for these files is brought in step off this thread. A file that left the listing
    // may still be there (hidden through the folder's hidden list, or missed by the reading): it keeps its
    // information, thumbnail and keywords, which go only for a file gone from the disk by then.
    if (!addedFiles.isEmpty() || !removedFiles.isEmpty())
        MediaFileStore::getInstance()->followChanges(addedFiles, removedFiles);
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

QStringList FolderFreshness::removeRows(const QList<int> &rows)
{
    const QList<MediaImpl *> records = m_rows->mediaList();
    QStringList files;
    for (int row : rows) {
        if (records.at(row)->mediaType() != MediaImpl::TYPE_FOLDER)
            files.append(records.at(row)->path());
    }
    m_rows->removeRecords(rows);
    if (!rows.isEmpty())
        Q_EMIT rowsRemoved(rows);
    return files;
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
