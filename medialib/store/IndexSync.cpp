#include "IndexSync.h"

#include "HiddenFileList.h"
#include "MediaLog.h"
#include "MountLook.h"
#include "MountPlaces.h"
#include "PathCaseResolver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs a job's transactions through another program's lock on the index: a refused transaction is undone and
// run again as a whole after a pause, within the job's bound (IndexSync::kBusyGiveUpMs).
class BusyRetry
{
public:
    BusyRetry(const char *operation, IndexSync::Steps &steps)
        : m_operation(operation)
        , m_steps(steps)
    {
    }

    // Runs transaction (which ends its transaction, kept or undone) until it is kept, fails for another reason
    // than a busy index, or the job gives up. givenUp() then tells which.
    bool land(const std::function<bool()> &transaction)
    {
        QElapsedTimer clock;
        for (int pauseMs = IndexSync::kBusyFirstPauseMs;; pauseMs = qMin(2 * pauseMs, IndexSync::kBusyLongestPauseMs)) {
            clock.start();
            m_steps.rows.clearFailure();
            if (transaction())
                return true;
            if (!m_steps.rows.lastFailureBusy())
                return false;
            if (m_steps.onBusy)
                m_steps.onBusy();
            const bool ending = m_steps.ending();
            if (m_steps.takingUp) {
                m_givenUp = true;
                return false;
            }
            if (ending || m_waitedMs >= m_steps.giveUpMs || !m_steps.pause(pauseMs)) {
                mediaLog(LogSystem::LOG_WARNING,
                         "MediaLibraryDatabase::%s - another program held the index, %s; the rest is taken up once "
                         "the index is free",
                         m_operation, ending || m_steps.ending() ? "the program ends" : "given up for now");
                m_givenUp = true;
                return false;
            }
            m_waitedMs += clock.elapsed();
        }
    }
    bool givenUp() const { return m_givenUp; }

private:
    const char *m_operation;
    IndexSync::Steps &m_steps;
    qint64 m_waitedMs = 0;
    bool m_givenUp = false;
};

// The names of the folder's visible files: no sub-folders, no dot-files, nothing its ".hidden" lists; a link
// counts as what it leads to. False when the folder could not be read through (its files are then unknown,
// not gone, as on a drive that is not there): gone tells whether it is simply not there.
bool visibleFiles(const QString &folder, QStringList &names, bool &gone)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        gone = (errno == ENOENT || errno == ENOTDIR) && !MountPlaces::isAway(folder);
        return false;
    }
    const QSet<QString> hidden = HiddenFileList::names(folder);
    // readdir tells an error from the end only by errno.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            bool file = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat info
                {};
                file = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
            }
            if (file) {
                const QString name = QFile::decodeName(entry->d_name);
                if (!hidden.contains(name))
                    names.append(name);
            }
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    gone = false;
    // Asked after the reading: a mount that went while it ran leaves a listing of the folder below.
    return error == 0 && !MountPlaces::isAway(folder);
}

// The lower-cased folders of those given that are gone for certain; one below another that is gone is left
// out (the rows of the one above cover it).
QStringList goneFolders(const QStringList &folders)
{
    PathCaseResolver resolver;
    QStringList gone;
    for (const QString &folder : folders) {
        if (!gone.isEmpty() && folder.startsWith(gone.constLast() + QLatin1Char('/')))
            continue;
        if (resolver.find(folder).gone())
            gone.append(folder);
    }
    return gone;
}

// What a sync learns of the disk, set against the folder's rows: rows of files gone, files without rows, and the
// sub-folders holding rows that are gone. readable and gone as visibleFiles tells them.
struct DiskReading
{
    bool readable = false;
    bool gone = false;
    QList<IndexRows::File> stale;
    QList<IndexRows::File> added;
    QStringList goneBelow;
};

DiskReading readDisk(const QString &folder, const QString &dirPath, const QList<IndexRows::File> &rows,
                     const QStringList &below)
{
    DiskReading reading;
    // Files on disk are matched to rows by the lower-cased name the rows were written with; names that
    // differ only in case share one set of rows.
    QStringList names;
    reading.readable = visibleFiles(folder, names, reading.gone);
    if (!reading.readable)
        return reading;
    QHash<QString, IndexRows::File> withoutRows;
    QSet<QString> listed;
    withoutRows.reserve(names.size());
    listed.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        const IndexRows::File file = IndexRows::File::inFolder(dirPath, name);
        const QString key = file.key();
        if (!listed.contains(key)) {
            listed.insert(key);
            withoutRows.insert(key, file);
        }
    }
    QList<IndexRows::File> unlisted;
    QSet<QString> seen;
    for (const IndexRows::File &row : rows) {
        const QString key = row.key();
        if (listed.contains(key)) {
            withoutRows.remove(key);
        } else if (!seen.contains(key)) {
            seen.insert(key);
            unlisted.append(row);
        }
    }
    // A hidden file, or one in a folder whose name differs from this one only in case, still exists; one that
    // cannot be looked at may.
    PathCaseResolver resolver;
    for (const IndexRows::File &row : std::as_const(unlisted)) {
        if (resolver.find(row.path()).gone())
            reading.stale.append(row);
    }
    reading.added = withoutRows.values();
    // Sub-folders renamed or removed while the program was closed, or by another program while this folder was
    // not shown.
    reading.goneBelow = goneFolders(below);
    return reading;
}

// What a batch learns of the disk: of the paths removed, those gone for certain; of those added, the files with
// the keywords of each.
struct DiskChanges
{
    QStringList gone;
    QList<std::pair<QString, QStringList>> files;
};

DiskChanges lookAtChanges(const QStringList &removed, const QStringList &added,
                          const std::function<QStringList(const QString &)> &keywordsOf)
{
    DiskChanges changes;
    PathCaseResolver resolver;
    // A file that went keeps its rows while it, or another spelling of its name, is there again, or while its
    // folder cannot be read.
    for (const QString &path : removed) {
        if (resolver.find(QDir::cleanPath(path)).gone())
            changes.gone.append(path);
    }
    for (const QString &path : added) {
        if (QFileInfo(path).isFile())
            changes.files.append({path, keywordsOf(path)});
    }
    return changes;
}

} // namespace

bool IndexSync::Written::touches(const IndexRows::File &file) const
{
    return files.contains(file.path()) || touchesFolder(file.dirPath);
}

bool IndexSync::Written::touchesFolder(const QString &lowerFolder) const
{
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &written) {
        return lowerFolder == written
               || (lowerFolder.startsWith(written)
                   && (written.endsWith(QLatin1Char('/')) || lowerFolder.at(written.size()) == QLatin1Char('/')));
    });
}

void IndexSync::Written::add(const QStringList &writtenFiles, const QStringList &writtenFolders)
{
    for (const QString &file : writtenFiles)
        files.insert(file);
    folders += writtenFolders;
}

IndexSync::SyncResult IndexSync::syncFolder(const QString &folderPath, Steps &steps)
{
    // At the end there is no time for the reading: the folder's next visit catches up.
    if (steps.ending())
        return {};
    const QDir folder(folderPath);
    const QString dirPath = folder.absolutePath().toLower();
    QList<IndexRows::File> rows;
    QStringList below;
    steps.rows.clearFailure();
    const bool read = steps.rows.readFolder(
                          dirPath, [&](const IndexRows::File &row) { rows.append(row); }, "syncFolder")
                      && steps.rows.foldersBelow(dirPath, below, "syncFolder");
    // Another program's lock that keeps even the reading out: taken up once the index is free.
    if (!read)
        return {{}, steps.rows.lastFailureBusy()};
    // The disk is read on the threads of the folder's mount: a share that stalls holds them, not the writer.
    const std::optional<DiskReading> disk = MountLook::run(
        folder.absolutePath(),
        [path = folder.absolutePath(), dirPath, rows, below] { return readDisk(path, dirPath, rows, below); },
        steps.ending);
    if (!disk) {
        if (!steps.ending())
            mediaLog(LogSystem::LOG_NOTICE,
                     "MediaLibraryDatabase::syncFolder - %s does not answer, its rows stay; tried again later",
                     qUtf8Printable(folder.absolutePath()));
        SyncResult unsure;
        unsure.unanswered = !steps.ending();
        return unsure;
    }
    if (!disk->readable) {
        if (!disk->gone)
            mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase::syncFolder - %s cannot be read, its rows stay",
                     qUtf8Printable(folder.absolutePath()));
        return {};
    }
    const QList<IndexRows::File> &stale = disk->stale;
    const QList<IndexRows::File> &added = disk->added;
    const QStringList &goneBelow = disk->goneBelow;

    const qsizetype total = stale.size() + added.size() + goneBelow.size();
    if (total > 0 && steps.afterReading)
        steps.afterReading();
    BusyRetry retry("syncFolder", steps);
    SyncResult result;
    bool folderMoved = false;
    for (qsizetype done = 0; !folderMoved && done < total;) {
        if (steps.ending())
            break;
        const qsizetype end = qMin(total, done + kRowsPerStep);
        QStringList missing;
        const bool kept = retry.land([&] {
            missing.clear();
            steps.between();
            // A folder the window moved or removed since the reading: what was read of it no longer stands.
            if (steps.written.touchesFolder(dirPath)) {
                folderMoved = true;
                return true;
            }
            if (!steps.rows.begin("syncFolder"))
                return false;
            QSqlQuery insert(steps.rows.database());
            bool ok = steps.rows.prepareInsert(insert);
            QList<IndexRows::File> dropped;
            for (qsizetype i = done; ok && i < end; ++i) {
                if (i >= stale.size() + added.size()) {
                    const QString &sub = goneBelow.at(i - stale.size() - added.size());
                    if (!steps.written.touchesFolder(sub))
                        ok = steps.rows.deleteFolder(sub, "syncFolder");
                    continue;
                }
                const bool isStale = i < stale.size();
                const IndexRows::File &file = isStale ? stale.at(i) : added.at(i - stale.size());
                if (steps.written.touches(file))
                    continue;
                if (isStale) {
                    dropped.append(file);
                    missing.append(folder.absoluteFilePath(file.name()));
                } else {
                    ok = steps.rows.insertRow(insert, file, file.name(), IndexRows::ROLE_NAME);
                }
            }
            // One statement for the step's missing files: one per file would go through all the folder's rows
            // each time, minutes for thousands gone from a folder of tens of thousands on a loaded machine.
            if (ok && !dropped.isEmpty())
                ok = steps.rows.deleteFilesIn(dirPath, dropped, "syncFolder");
            return steps.rows.finish(ok, "syncFolder");
        });
        if (!kept) {
            result.givenUp = retry.givenUp();
            break;
        }
        // Only the transactions kept count: their rows are gone for good.
        if (!folderMoved)
            result.missing.append(missing);
        done = end;
    }
    return result;
}

IndexSync::Unfinished IndexSync::followChanges(const QStringList &addedPaths, const QStringList &removedPaths,
                                               const std::function<QStringList(const QString &)> &keywordsOf,
                                               Steps &steps)
{
    // One change of a file another program made: rows to drop, and for a file that appeared its new rows.
    struct Change
    {
        QFileInfo file;
        bool added = false;
        QStringList keywords;
        // A removed path that was a folder holding rows (found by its parent's folders below).
        bool folder = false;
    };
    // At the end there is no time for the look at the disk: the files are left to a later batch.
    if (steps.ending())
        return {addedPaths, removedPaths};
    // The disk is looked at on the threads of each path's mount: the paths of a share that does not answer in
    // time are unsure, left to a later batch, and the others go on.
    QHash<QString, QStringList> removedOn;
    QHash<QString, QStringList> addedOn;
    QStringList mounts;
    const auto group = [&mounts](QHash<QString, QStringList> &on, const QString &path) {
        const QString mount = MountPlaces::mountOf(path).point;
        if (!mounts.contains(mount))
            mounts.append(mount);
        on[mount].append(path);
    };
    for (const QString &path : removedPaths)
        group(removedOn, path);
    for (const QString &path : addedPaths)
        group(addedOn, path);
    QList<Change> changes;
    Unfinished unfinished;
    // The folders holding rows below each parent of a removed path, read once per parent.
    QHash<QString, QSet<QString>> foldersUnder;
    for (const QString &mount : std::as_const(mounts)) {
        const QStringList removed = removedOn.value(mount);
        const QStringList added = addedOn.value(mount);
        const std::optional<DiskChanges> disk = MountLook::run(
            mount, [removed, added, keywordsOf] { return lookAtChanges(removed, added, keywordsOf); }, steps.ending);
        if (!disk) {
            unfinished.removed += removed;
            unfinished.added += added;
            continue;
        }
        for (const QString &path : disk->gone) {
            const QFileInfo file(path);
            const QString parent = file.absolutePath().toLower();
            auto under = foldersUnder.find(parent);
            if (under == foldersUnder.end()) {
                QStringList below;
                steps.rows.foldersBelow(parent, below, "followChanges");
                under = foldersUnder.insert(parent, QSet<QString>(below.cbegin(), below.cend()));
            }
            const QString lower = file.absoluteFilePath().toLower();
            const bool folder = std::any_of(under->cbegin(), under->cend(), [&](const QString &held) {
                return held == lower || held.startsWith(lower + QLatin1Char('/'));
            });
            changes.append({file, false, {}, folder});
        }
        for (const auto &[path, keywords] : disk->files)
            changes.append({QFileInfo(path), true, keywords, false});
    }
    if (!unfinished.isEmpty() && !steps.ending())
        mediaLog(LogSystem::LOG_NOTICE,
                 "MediaLibraryDatabase::followChanges - %lld changed files do not answer, their rows stay; tried again "
                 "later",
                 qlonglong(unfinished.added.size() + unfinished.removed.size()));
    BusyRetry retry("followChanges", steps);
    for (qsizetype done = 0; done < changes.size();) {
        const qsizetype end = qMin(changes.size(), done + kRowsPerStep);
        const bool kept = !steps.ending() && retry.land([&] {
            steps.between();
            if (!steps.rows.begin("followChanges"))
                return false;
            QHash<QString, QList<IndexRows::File>> dropped;
            QList<const Change *> appeared;
            QStringList folders;
            for (qsizetype i = done; i < end; ++i) {
                const Change &change = changes.at(i);
                const IndexRows::File file = IndexRows::File::of(change.file);
                if (steps.written.touches(file))
                    continue;
                dropped[file.dirPath].append(file);
                if (change.added)
                    appeared.append(&change);
                const QString lower = change.file.absoluteFilePath().toLower();
                if (change.folder && !steps.written.touchesFolder(lower))
                    folders.append(lower);
            }
            bool ok = true;
            for (auto it = dropped.cbegin(); ok && it != dropped.cend(); ++it)
                ok = steps.rows.deleteFilesIn(it.key(), it.value(), "followChanges");
            for (const QString &folder : std::as_const(folders))
                ok = ok && steps.rows.deleteFolder(folder, "followChanges");
            QSqlQuery insert(steps.rows.database());
            ok = ok && steps.rows.prepareInsert(insert);
            for (const Change *change : std::as_const(appeared))
                ok = ok && steps.rows.insertFileRows(insert, change->file, change->keywords);
            return steps.rows.finish(ok, "followChanges");
        });
        if (!kept) {
            // A failure a retry cannot mend is not carried on: the folder's next sync catches up.
            if (retry.givenUp() || steps.ending()) {
                for (qsizetype i = done; i < changes.size(); ++i)
                    (changes.at(i).added ? unfinished.added : unfinished.removed).append(changes.at(i).file.filePath());
            }
            return unfinished;
        }
        done = end;
    }
    return unfinished;
}
