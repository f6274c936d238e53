#include "IndexSync.h"

#include "HiddenFileList.h"
#include "MediaLog.h"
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
    // Files on disk are matched to rows by the lower-cased name the rows were written with; names that
    // differ only in case share one set of rows.
    QStringList names;
    bool gone = false;
    if (!visibleFiles(folder.absolutePath(), names, gone)) {
        if (!gone)
            mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase::syncFolder - %s cannot be read, its rows stay",
                     qUtf8Printable(folder.absolutePath()));
        return {};
    }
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
    QStringList below;
    steps.rows.clearFailure();
    const bool read = steps.rows.readFolder(
                          dirPath,
                          [&](const IndexRows::File &row) {
                              const QString key = row.key();
                              if (listed.contains(key)) {
                                  withoutRows.remove(key);
                              } else if (!seen.contains(key)) {
                                  seen.insert(key);
                                  unlisted.append(row);
                              }
                          },
                          "syncFolder")
                      && steps.rows.foldersBelow(dirPath, below, "syncFolder");
    // Another program's lock that keeps even the reading out: taken up once the index is free.
    if (!read)
        return {{}, steps.rows.lastFailureBusy()};
    // A hidden file, or one in a folder whose name differs from this one only in case, still exists; one that
    // cannot be looked at may.
    QList<IndexRows::File> stale;
    PathCaseResolver resolver;
    for (const IndexRows::File &row : std::as_const(unlisted)) {
        if (resolver.find(row.path()).gone())
            stale.append(row);
    }
    // Sub-folders renamed or removed while the program was closed, or by another program while this folder was
    // not shown.
    const QStringList goneBelow = goneFolders(below);

    const QList<IndexRows::File> added = withoutRows.values();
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
    QList<Change> changes;
    PathCaseResolver resolver;
    // The folders holding rows below each parent of a removed path, read once per parent.
    QHash<QString, QSet<QString>> foldersUnder;
    // A file that went keeps its rows while it, or another spelling of its name, is there again, or while its
    // folder cannot be read.
    for (const QString &path : removedPaths) {
        if (!resolver.find(QDir::cleanPath(path)).gone())
            continue;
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
    for (const QString &path : addedPaths) {
        const QFileInfo file(path);
        if (file.isFile())
            changes.append({file, true, keywordsOf(path), false});
    }
    BusyRetry retry("followChanges", steps);
    Unfinished unfinished;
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
