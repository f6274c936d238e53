#include "FolderFreshness.h"

#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaLibraryDatabase.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// The GUI thread's time a slice may take. Each of its three steps (noting names, the pass over the rows,
// adding rows) does one unit of work before it looks at the clock, so a slice goes past it by a unit of each
// at most, and makes progress however long a unit takes on a loaded machine: thousands of rows at once
// change over several turns of the event loop, each short enough for the window to answer at once.
constexpr qint64 kSliceMs = 20;
// Names noted between two looks at the clock: a path joined and looked up costs well under a microsecond.
constexpr qsizetype kNamesPerUnit = 256;
// Rows the pass looks at between two looks at the clock, each a path hashed and looked up.
constexpr int kRowsPerUnit = 256;
// Rows that appeared go into the list this many at a time: one insertion costs the sorted list and the
// views a pass over their rows, while its size hardly counts.
constexpr qsizetype kRowsPerInsertion = 50;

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
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsRemovedFromModel(first, last); });
    connect(m_rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInsertedIntoModel(first, last); });
    connect(m_rows, &MediaLibTableModel::rowsCompacted, this, &FolderFreshness::rowsCompactedInModel);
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

bool FolderFreshness::inStep() const
{
    return m_changes.isEmpty() && m_noted.isEmpty() && !m_scanning && m_pendingAddedPaths.isEmpty();
}

void FolderFreshness::refresh()
{
    if (m_following)
        m_watch.readLater();
}

void FolderFreshness::poll()
{
    if (m_following)
        m_watch.poll();
}

void FolderFreshness::renameStarting(const MediaImpl *record)
{
    m_watch.dropWatcher();
    m_renamedFrom = record ? record->path() : QString();
}

void FolderFreshness::renameFinished(const MediaImpl *renamed)
{
    const QString from = std::exchange(m_renamedFrom, QString());
    if (!m_following)
        return;
    m_watch.startWatcher();
    if (!renamed)
        return;
    // The information dialog may rename a file over another, which it deleted first: that one's row now names
    // the renamed file too. The renamed record is the one the views and the dialog go on with.
    const QString to = renamed->path();
    QList<MediaImpl *> records = m_rows->mediaList();
    int renamedRow = -1;
    QList<int> replaced;
    for (int row = int(records.size()) - 1; row >= 0; --row) {
        if (records.at(row) == renamed)
            renamedRow = row;
        else if (records.at(row)->path() == to)
            replaced.append(row);
    }
    // A record of search results, or one whose row went meanwhile: the folder's rows follow the readings.
    if (renamedRow < 0)
        return;
    records.clear();
    if (!replaced.isEmpty()) {
        renamedRow -=
            int(std::count_if(replaced.cbegin(), replaced.cend(), [renamedRow](int row) { return row < renamedRow; }));
        QList<int> removed;
        removeRowsAt(replaced, removed);
        Q_EMIT rowsRemoved(removed);
    }
    m_rows->recordChanged(renamedRow);
    Q_EMIT rowsChanged();
    // The path is the renamed file's now: what was noted of an earlier file of that name (gone, or yet to
    // get a row) is no longer so. A reading not yet noted was taken before the rename.
    m_pendingAddedPaths.remove(to);
    if (!m_scan.value(to, true))
        m_scan.remove(to);
    if (!m_noted.value(to, true))
        m_noted.remove(to);
    const QFileInfo before(from);
    const QFileInfo after(to);
    const QString folder = QDir(m_watch.folder()).absolutePath();
    if (from.isEmpty() || from == to || before.absolutePath() != folder || after.absolutePath() != folder)
        return;
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        QStringList &names = m_changes[i].removed;
        // Of the first reading, only the names not yet noted.
        for (qsizetype at = i == 0 ? m_notedRemoved : 0; at < names.size();) {
            if (names.at(at) == after.fileName())
                names.removeAt(at);
            else
                ++at;
        }
    }
    m_watch.noteRenamed(before.fileName(), after.fileName());
}

void FolderFreshness::apply(const QStringList &added, const QStringList &removed, const QList<int> &addedTypes)
{
    if (!m_following || (added.isEmpty() && removed.isEmpty()))
        return;
    // A burst of tens of thousands of names is noted in the slices, not in this turn.
    m_changes.append({added, removed, addedTypes});
    if (!m_nextSlice.isActive())
        m_nextSlice.start(0);
}

void FolderFreshness::putInStep()
{
    QElapsedTimer clock;
    clock.start();
    bool changed = std::exchange(m_reordered, false);
    noteChanges(clock);
    if (!m_scanning && !m_noted.isEmpty()) {
        m_scan = std::exchange(m_noted, {});
        m_scanOrder = std::exchange(m_notedOrder, {});
        m_nextRow = m_rows->rowCount() - 1;
        m_scanning = true;
    }
    QList<int> removed;
    if (m_scanning)
        changed = scanRows(clock, removed) || changed;
    if (!removed.isEmpty())
        Q_EMIT rowsRemoved(removed);
    // Added at the end, the new rows keep the pass's numbers as they are.
    changed = insertRows(clock) || changed;
    if (changed)
        Q_EMIT rowsChanged();
    if (!inStep()) {
        m_nextSlice.start(0);
        return;
    }
    // Every name that came has its row, or had one already.
    m_addedTypes.clear();
    // The store's batch goes once the rows are in step.
    handOverToStore();
}

void FolderFreshness::noteChanges(const QElapsedTimer &clock)
{
    const QDir folder(m_watch.folder());
    qsizetype noted = 0;
    while (!m_changes.isEmpty()) {
        if (noted == kNamesPerUnit) {
            if (clock.elapsed() >= kSliceMs)
                return;
            noted = 0;
        }
        const FolderWatch::Changes &changes = m_changes.first();
        if (m_notedRemoved < changes.removed.size()) {
            noteRemoved(folder.absoluteFilePath(changes.removed.at(m_notedRemoved++)));
            ++noted;
        } else if (m_notedAdded < changes.added.size()) {
            const qsizetype at = m_notedAdded++;
            noteAdded(folder.absoluteFilePath(changes.added.at(at)),
                      changes.addedTypes.value(at, FolderListing::kNotShown));
            ++noted;
        } else {
            m_changes.removeFirst();
            m_notedRemoved = 0;
            m_notedAdded = 0;
        }
    }
}

void FolderFreshness::noteRemoved(const QString &path)
{
    // A name that came and went again before its row was made gets none.
    if (m_pendingAddedPaths.remove(path))
        return;
    // A path the pass under way has yet to meet is dealt with by it; any other, by the next pass.
    const auto scanned = m_scan.find(path);
    if (scanned != m_scan.end())
        *scanned = false;
    else
        m_noted.insert(path, false);
}

void FolderFreshness::noteAdded(const QString &path, int type)
{
    m_addedTypes.insert(path, type);
    // A name back before its row went keeps the row; one without a row gets it, one already listed (a
    // rename gave the row's record this name) takes its place in the sorted list.
    const auto scanned = m_scan.find(path);
    if (scanned != m_scan.end()) {
        *scanned = true;
        m_scanOrder.append(path);
    } else if (!m_pendingAddedPaths.contains(path)) {
        m_noted.insert(path, true);
        m_notedOrder.append(path);
    }
}

bool FolderFreshness::scanRows(const QElapsedTimer &clock, QList<int> &removed)
{
    bool changed = false;
    QList<MediaImpl *> records = m_rows->mediaList();
    // Taking rows out costs the sorted list a pass over all its rows, or sorting them all again when they lie
    // apart, however many go: the rows of names that went go at once when the looking is over. The looking
    // leaves of the slice as much as the last removal took, but looks half a slice at least, so that each
    // removal takes many rows where removing alone takes longer (a folder of hundreds of thousands).
    const qint64 lookingMs = qMax(kSliceMs - m_removalMs, kSliceMs / 2);
    QList<int> going;
    int looked = 0;
    while (m_nextRow >= 0 && !m_scan.isEmpty()) {
        if (looked >= kRowsPerUnit) {
            if (clock.elapsed() >= lookingMs)
                break;
            looked = 0;
        }
        ++looked;
        const int row = m_nextRow--;
        MediaImpl *record = records.at(row);
        const auto wanted = m_scan.constFind(record->path());
        if (wanted == m_scan.cend())
            continue;
        if (wanted.value()) {
            m_rows->recordChanged(row);
            changed = true;
        } else {
            going.append(row);
            // A folder's path too: the index's batch drops the rows below a folder that is gone.
            m_goneFiles.append(record->path());
            if (record->mediaType() == MediaImpl::TYPE_FOLDER)
                m_folderWent = true;
        }
        // The first row of a path met from the last one up: a path listed twice keeps its other row.
        m_scan.erase(wanted);
    }
    // The list the rows were read from is the model's own: not copied as the rows go.
    records.clear();
    if (!going.isEmpty()) {
        QElapsedTimer removal;
        removal.start();
        removeRowsAt(going, removed);
        m_removalMs = removal.elapsed();
        changed = true;
    }
    if (m_nextRow < 0 || m_scan.isEmpty())
        endPass();
    return changed;
}

void FolderFreshness::removeRowsAt(const QList<int> &rows, QList<int> &removed)
{
    m_rows->removeRowsAt(rows);
    removed.append(rows);
}

void FolderFreshness::endPass()
{
    // The paths that came and met no row get one, in the order they came.
    for (const QString &path : std::as_const(m_scanOrder)) {
        if (m_scan.value(path, false) && !m_pendingAddedPaths.contains(path)) {
            m_pendingAddedPaths.insert(path);
            m_pendingAdded.append(path);
        }
    }
    m_scan.clear();
    m_scanOrder.clear();
    m_scanning = false;
    m_nextRow = -1;
}

bool FolderFreshness::insertRows(const QElapsedTimer &clock)
{
    bool changed = false;
    bool first = true;
    while (!m_pendingAdded.isEmpty() && (first || clock.elapsed() < kSliceMs)) {
        first = false;
        QStringList paths;
        while (paths.size() < kRowsPerInsertion && !m_pendingAdded.isEmpty()) {
            const QString path = m_pendingAdded.takeFirst();
            if (m_pendingAddedPaths.remove(path))
                paths.append(path);
        }
        const int before = m_rows->rowCount();
        m_addedFiles.append(addEntries(paths));
        changed = changed || m_rows->rowCount() > before;
    }
    return changed;
}

void FolderFreshness::rowsRemovedFromModel(int first, int last)
{
    // Rows the pass has still to look at moved up; the pass's own removals are of rows it has passed.
    if (!m_scanning || first > m_nextRow)
        return;
    m_nextRow = last < m_nextRow ? m_nextRow - (last - first + 1) : first - 1;
}

void FolderFreshness::rowsCompactedInModel(const QList<int> &removed)
{
    if (!m_scanning)
        return;
    // Of the rows the pass has still to look at (the first up to the next), those taken out are gone.
    m_nextRow -= int(std::count_if(removed.cbegin(), removed.cend(), [this](int row) { return row <= m_nextRow; }));
}

void FolderFreshness::rowsInsertedIntoModel(int first, int last)
{
    if (m_scanning && first <= m_nextRow)
        m_nextRow += last - first + 1;
}

void FolderFreshness::dropPending()
{
    m_nextSlice.stop();
    // The store is not left behind: what it keeps for files that went is brought in step all the same (it
    // looks whether each is gone from the disk by then).
    const QDir folder(m_watch.folder());
    for (const FolderWatch::Changes &changes : std::as_const(m_changes)) {
        for (const QString &name : changes.removed)
            m_goneFiles.append(folder.absoluteFilePath(name));
    }
    for (const QHash<QString, bool> *paths : {&m_noted, &m_scan}) {
        for (auto it = paths->cbegin(); it != paths->cend(); ++it) {
            if (!it.value())
                m_goneFiles.append(it.key());
        }
    }
    m_changes.clear();
    m_notedRemoved = 0;
    m_notedAdded = 0;
    m_noted.clear();
    m_notedOrder.clear();
    m_scan.clear();
    m_scanOrder.clear();
    m_scanning = false;
    m_nextRow = -1;
    m_pendingAdded.clear();
    m_pendingAddedPaths.clear();
    m_addedTypes.clear();
    m_reordered = false;
    handOverToStore();
}

void FolderFreshness::handOverToStore()
{
    MediaFileStore *store = MediaFileStore::getInstance();
    if (!m_addedFiles.isEmpty() || !m_goneFiles.isEmpty())
        store->followChanges(std::exchange(m_addedFiles, {}), std::exchange(m_goneFiles, {}));
    // What the store keeps below a folder that went is found by its look over the folder shown: one listing
    // of each, however many folders and files below them went.
    if (std::exchange(m_folderWent, false))
        store->clearStrayCompanions(m_watch.folder());
}

QStringList FolderFreshness::addEntries(const QStringList &paths)
{
    QList<MediaImpl *> records;
    QStringList files;
    for (const QString &path : paths) {
        const int type = m_addedTypes.value(path, FolderListing::kNotShown);
        m_addedTypes.remove(path);
        if (type == FolderListing::kNotShown)
            continue;
        if (type != MediaImpl::TYPE_FOLDER)
            files.append(path);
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

void FolderFreshness::syncIndex(const QString &folder)
{
    // Both off this thread, neither waited for: the index's rows of files gone go with its sync, and what
    // the store keeps for them (also what an earlier run ended before clearing) with the store's look.
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    index->syncFolderInBackground(QDir(folder));
    MediaLibraryDatabase::release();
    MediaFileStore::getInstance()->clearStrayCompanions(folder);
}

void FolderFreshness::addMissingFile(const QString &path)
{
    m_missingFiles.append(path);
}

void FolderFreshness::clearMissingFiles()
{
    const QStringList missing = std::exchange(m_missingFiles, {});
    if (missing.isEmpty())
        return;
    MediaFileStore *store = MediaFileStore::getInstance();
    // The index names a file in lower case, while its companions carry the name it had: they are found by
    // the store's look over each folder.
    store->followChanges({}, missing);
    QSet<QString> folders;
    for (const QString &path : missing)
        folders.insert(QFileInfo(path).absolutePath());
    for (const QString &folder : std::as_const(folders))
        store->clearStrayCompanions(folder);
}

void FolderFreshness::clearMediaFile(const QString &path)
{
    addMissingFile(path);
    clearMissingFiles();
}
