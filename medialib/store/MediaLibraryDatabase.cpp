#include "MediaLibraryDatabase.h"

#include "HiddenFileList.h"
#include "LumoSystem.h"
#include "MediaFileStore.h"
#include "MediaLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

namespace {

const QString kConnectionName = QStringLiteral("connSQLite");
const QString kDriver = QStringLiteral("QSQLITE");
const QString kFileName = QStringLiteral("MediaSearch_v1.db3");
const QString kJournalName = kFileName + QStringLiteral("-journal");
const QString kTable = QStringLiteral("files");
// SQLite's own wait for a lock held by another process. The driver's default of 5 s would freeze the
// window; a quarter of a second rides over another writer's commit and otherwise gives up.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=250");
constexpr int kBusyWaitMs = 250;
// Writes refused by a busy index are tried again this often, without waiting for the lock.
constexpr int kRetryIntervalMs = 1000;
// Writes held back are applied this long per turn of the event loop once their looks answer or a retry finds the
// index free: a folder's Delete holds back a write per file, each a statement that goes through the folder's rows,
// and hundreds of them at once would hold the window for a second.
constexpr qint64 kApplySliceMs = 20;
// At exit, what is still held back gets one last try with a longer wait: a backup or a shell holding the
// index briefly is waited out, a lock kept for good does not hold the program's exit for long.
constexpr int kExitWaitMs = 2000;
// A sync on the worker thread commits this many changed rows at a time: a statement of the window meanwhile
// waits for one such transaction only (a few milliseconds), not for a whole first visit of a folder of
// tens of thousands.
constexpr qsizetype kRowsPerStep = 500;
// The worker's pause between its steps: long enough for a waiting GUI thread to take the access lock first.
constexpr unsigned long kStepPauseMs = 1;
// A transaction of the worker that another program kept from the index (a backup, a desktop search reading the
// file, a sqlite3 shell) is tried again after a pause that starts at the first value and doubles up to the
// second: a reader of a moment is waited out within a few tenths of a second, and one that stays costs a
// try (and a line in the log) every two seconds, not five a second.
constexpr int kBusyFirstPauseMs = 100;
constexpr int kBusyLongestPauseMs = 2000;
// A job of the worker gives up once it has waited this long in all: long enough for a backup or an indexer to
// read the file, short enough that the syncs queued behind it are not held for long by a lock kept for good.
// What it could not write is caught up by the next batch or the folder's next sync.
constexpr qint64 kBusyGiveUpMs = 30000;
// SQLite's result codes for a database locked by another connection.
const QString kSqliteBusy = QStringLiteral("5");
const QString kSqliteLocked = QStringLiteral("6");
// SQLite's result codes for a file that is damaged or no database at all.
const QString kSqliteCorrupt = QStringLiteral("11");
const QString kSqliteNotADatabase = QStringLiteral("26");

const QString kCreateTable = QStringLiteral(
    "create table '%1'(dirPath varchar, fileName varchar, suffix varchar, keyword varchar, role integer)");
const QString kCreateKeywordIndex = QStringLiteral("create index '%1' on '%2'(keyword)");
const QString kCreateFolderIndex = QStringLiteral("create index '%1' on '%2'(dirPath)");
const QString kInsert = QStringLiteral("insert into 'files' values(?, ?, ?, ?, ?)");
const QString kDeleteFile = QStringLiteral("delete from 'files' where dirPath = ? and (fileName = ? and suffix = ?)");
const QString kSelectFolder =
    QStringLiteral("select dirPath, fileName, suffix, keyword from 'files' where dirPath = ?");
const QString kMoveFile = QStringLiteral("update 'files' set dirPath = ?, fileName = ?, suffix = ?"
                                         " where dirPath = ? and (fileName = ? and suffix = ?)");
// Only the moved file's own name row: other files of the folder may carry the old name as a keyword.
const QString kRenameWord =
    QStringLiteral("update 'files' set keyword = ? where role = 0 and dirPath = ? and (fileName = ? and suffix = ?)");
// A folder and everything below it: the folder path itself, or paths from "<path>/" up to (not including)
// "<path>0", '0' being the character after '/'. This range uses the folder index and needs no escaping.
const QString kMoveFolder = QStringLiteral("update 'files' set dirPath = ? || substr(dirPath, length(?) + 1)"
                                           " where dirPath = ? or (dirPath >= ? and dirPath < ?)");
const QString kCopyFolder = QStringLiteral("insert into 'files' select ? || substr(dirPath, length(?) + 1),"
                                           " fileName, suffix, keyword, role from 'files'"
                                           " where dirPath = ? or (dirPath >= ? and dirPath < ?)");
const QString kDeleteFolder = QStringLiteral("delete from 'files' where dirPath = ? or (dirPath >= ? and dirPath < ?)");
// A search on an index kept in UTF-8 (every one this program makes) reads its hits' parts as their bytes: each
// value read through the driver as text costs SQLite a conversion to UTF-16, more than the index's own reading
// of the row.
const QString kSearchHead = QStringLiteral("select dirPath, fileName, suffix from 'files' where");
const QString kSearchBytesHead =
    QStringLiteral("select cast(dirPath as blob), cast(fileName as blob), cast(suffix as blob) from 'files' where");
const QString kSearchTerm = QStringLiteral(" keyword like ? escape '\\' and");

MediaLibraryDatabase *instance = nullptr;
QMutex accessMutex;
QMutex countMutex;
// What the window's connection wrote while a folder sync runs on the worker: the sync's reading of the folder
// is older than these writes, so its later steps leave those files (and folders) alone. Kept only while a
// sync runs, under the access lock.
struct WrittenDuringSync
{
    bool recording = false;
    // Triple::path() of every file whose rows were written.
    QSet<QString> files;
    // Lower-cased folders whose rows moved or went, with everything below them.
    QStringList folders;
};
WrittenDuringSync writtenDuringSync;
// Whether the last statement that failed on this thread was refused because another connection holds the
// index. The folder syncs on the worker thread keep their own.
thread_local bool lastFailureBusy = false;
// Set while the program waits for the worker at its end: a job waiting to retry gives up at once.
QMutex retryMutex;
QWaitCondition retryWake;
bool retriesEnding = false;
// The files of batches that ended before the index took them: the next batch takes them up, as the disk has
// them by then. The worker's only (its jobs run one after another).
QStringList unfinishedAdded;
QStringList unfinishedRemoved;

void noteFailure(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    lastFailureBusy = code == kSqliteBusy || code == kSqliteLocked;
}

enum Role { ROLE_NAME = 0, ROLE_KEYWORD = 1 };

QSqlDatabase connection()
{
    return QSqlDatabase::database(kConnectionName, false);
}

// The stored form of a file: its folder, the name before the last '.', and the part after it.
struct Triple
{
    QString dirPath;
    QString fileName;
    QString suffix;

    static Triple of(const QFileInfo &file)
    {
        return {file.absolutePath().toLower(), file.completeBaseName().toLower(), file.suffix().toLower()};
    }
    // The same as of() for a name listed in a folder whose lower-cased path is known: a folder of tens of
    // thousands is matched on every visit, and building a file-information object per name cost most of it.
    static Triple inFolder(const QString &lowerDirPath, const QString &name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return {lowerDirPath, name.toLower(), QString()};
        return {lowerDirPath, name.left(dot).toLower(), name.mid(dot + 1).toLower()};
    }
    // The name a row stands for, rebuilt from its parts.
    QString name() const { return suffix.isEmpty() ? fileName : fileName + QLatin1Char('.') + suffix; }
    QString path() const
    {
        return dirPath.endsWith(QLatin1Char('/')) ? dirPath + name() : dirPath + QLatin1Char('/') + name();
    }
    QString key() const { return fileName + QLatin1Char('/') + suffix; }
    bool operator==(const Triple &other) const
    {
        return dirPath == other.dirPath && fileName == other.fileName && suffix == other.suffix;
    }
};

// Whether a file or folder other than path (and other than besides) exists whose path equals path when
// letter case is ignored: it shares path's rows. Looks that go to one folder share a resolver, which lists
// the folder once for all of them.
bool hasOtherSpelling(PathCaseResolver &resolver, const QString &path, const QString &besides = QString())
{
    const QString clean = QDir::cleanPath(path);
    const QStringList spellings = resolver.resolve(clean);
    return std::any_of(spellings.cbegin(), spellings.cend(),
                       [&](const QString &spelling) { return spelling != clean && spelling != besides; });
}

// The bounds of the rows below a folder (see kMoveFolder).
QString belowFrom(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString belowTo(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) + QLatin1Char('0') : folder + QLatin1Char('0');
}

// Called with the access lock held, by every write of the window's connection.
void noteWritten(const Triple &file)
{
    if (writtenDuringSync.recording)
        writtenDuringSync.files.insert(file.path());
}

void noteFolderWritten(const QString &lowerFolder)
{
    if (writtenDuringSync.recording)
        writtenDuringSync.folders.append(lowerFolder);
}

bool folderWrittenDuringSync(const QString &lowerFolder)
{
    return std::any_of(writtenDuringSync.folders.cbegin(), writtenDuringSync.folders.cend(),
                       [&](const QString &written) {
                           return lowerFolder == written || lowerFolder.startsWith(belowFrom(written));
                       });
}

// What the window's held-back writes (waiting for their looks, or refused by a busy index) will change, once
// per write, under the access lock: Triple::path() of files and lower-cased folders. A sync or batch that
// starts meanwhile may read a disk those writes have changed already, before their rows do, so it leaves these
// alone as it leaves what the window writes while it runs.
QStringList heldBackFiles;
QStringList heldBackFolders;

void noteHeldBack(const QStringList &files, const QStringList &folders)
{
    QMutexLocker lock(&accessMutex);
    heldBackFiles += files;
    heldBackFolders += folders;
    if (!writtenDuringSync.recording)
        return;
    for (const QString &file : files)
        writtenDuringSync.files.insert(file);
    writtenDuringSync.folders += folders;
}

void dropHeldBack(const QStringList &files, const QStringList &folders)
{
    QMutexLocker lock(&accessMutex);
    for (const QString &file : files)
        heldBackFiles.removeOne(file);
    for (const QString &folder : folders)
        heldBackFolders.removeOne(folder);
}

// The start of a sync's or batch's record of the window's writes, under the access lock.
WrittenDuringSync recordingFromNow()
{
    return {true, QSet<QString>(heldBackFiles.cbegin(), heldBackFiles.cend()), heldBackFolders};
}

bool run(QSqlQuery &query, const char *operation)
{
    if (query.exec())
        return true;
    noteFailure(query.lastError());
    mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - %s", operation,
             qUtf8Printable(query.lastError().text()));
    return false;
}

bool prepareAndRun(QSqlQuery &query, const QString &statement, const QVariantList &values, const char *operation)
{
    if (!query.prepare(statement)) {
        noteFailure(query.lastError());
        mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - %s", operation,
                 qUtf8Printable(query.lastError().text()));
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    return run(query, operation);
}

bool deleteRows(QSqlDatabase db, const Triple &file, const char *operation)
{
    QSqlQuery query(db);
    return prepareAndRun(query, kDeleteFile, {file.dirPath, file.fileName, file.suffix}, operation);
}

// Drops the rows of files of one folder in one statement: the index covers the folder, not the name, so a
// statement per file would go through all the folder's rows once per file, seconds for a few thousand files
// of a folder of tens of thousands.
bool deleteRowsIn(QSqlDatabase db, const QString &dirPath, const QList<Triple> &files, const char *operation)
{
    QString statement = QStringLiteral("delete from 'files' where dirPath = ? and (fileName, suffix) in (values ");
    QVariantList values{dirPath};
    values.reserve(1 + 2 * files.size());
    for (const Triple &file : files) {
        statement += values.size() == 1 ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
        values << file.fileName << file.suffix;
    }
    statement += QLatin1Char(')');
    QSqlQuery query(db);
    return prepareAndRun(query, statement, values, operation);
}

bool insertRow(QSqlQuery &insert, const Triple &file, const QString &keyword, Role role)
{
    insert.bindValue(0, file.dirPath);
    insert.bindValue(1, file.fileName);
    insert.bindValue(2, file.suffix);
    insert.bindValue(3, keyword);
    insert.bindValue(4, int(role));
    return run(insert, "insert");
}

// A file's name row and one row per keyword.
bool insertFileRows(QSqlQuery &insert, const QFileInfo &file, const QStringList &keywords)
{
    const Triple triple = Triple::of(file);
    bool ok = insertRow(insert, triple, file.fileName().toLower(), ROLE_NAME);
    for (const QString &keyword : keywords)
        ok = ok && insertRow(insert, triple, keyword.toLower(), ROLE_KEYWORD);
    return ok;
}

// Ends a transaction: kept when every statement in it succeeded, otherwise undone, so the index is never
// left half-changed. The commit is a statement of its own: the driver's commit keeps SQLite's text of a failure
// but not its code, and a commit refused because another program reads the index must be told apart from a
// failure for good, to be tried again.
bool finish(QSqlDatabase db, bool ok, const char *operation)
{
    if (ok) {
        QSqlQuery commit(db);
        if (commit.exec(QStringLiteral("commit")))
            return true;
        noteFailure(commit.lastError());
        mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - commit failed: %s", operation,
                 qUtf8Printable(commit.lastError().text()));
    }
    db.rollback();
    return false;
}

bool begin(QSqlDatabase db, const char *operation)
{
    if (db.transaction())
        return true;
    noteFailure(db.lastError());
    mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - cannot begin: %s", operation,
             qUtf8Printable(db.lastError().text()));
    return false;
}

// Only a file SQLite reports as damaged or foreign counts; a busy one is left alone.
bool isDamaged(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("select count(*) from sqlite_master")))
        return false;
    const QString code = query.lastError().nativeErrorCode();
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

// Whether the name is one plain name and lower-cased, as the index keeps the names of its rows.
bool isPlainLowerName(const QString &name)
{
    if (!PathCaseResolver::isPlainName(name))
        return false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return name == name.toLower();
    }
    return true;
}

// A value of a search's hit as UTF-8: bytes as the search reads them from an index kept in UTF-8, else text.
QByteArray bytesOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// A search's hits in one folder.
struct FolderHits
{
    QByteArray dirPathBytes;
    QString dirPath;
    // The stored name and suffix of every row found in the folder, in the index's order.
    QList<std::pair<QByteArray, QByteArray>> rows;
    // Made by lookUp(): the names of the files, each once, with the row each was first met in and the
    // paths it was found at; each row's name, or -1 for a row of a file met before.
    QStringList names;
    QList<qsizetype> rowOfName;
    QList<QStringList> found;
    QList<qsizetype> nameOfRow;
    // Whether a name is not one plain lower-cased name (see search()).
    bool mayRepeat = false;

    // Any thread. Names that are not plain names are left to the caller, unresolved.
    void lookUp(const PathCaseResolver::FolderLookup &lookup)
    {
        QHash<QString, qsizetype> seen;
        QStringList plain;
        QList<qsizetype> plainAt;
        QByteArray name;
        nameOfRow.reserve(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row) {
            // As Triple::name().
            name.resize(0);
            name.append(rows.at(row).first);
            if (!rows.at(row).second.isEmpty())
                name.append('.').append(rows.at(row).second);
            const QString decoded = QString::fromUtf8(name);
            const auto known = seen.constFind(decoded);
            if (known != seen.constEnd()) {
                nameOfRow.append(-1);
                continue;
            }
            seen.insert(decoded, names.size());
            nameOfRow.append(names.size());
            rowOfName.append(row);
            if (PathCaseResolver::isPlainName(decoded)) {
                plain.append(decoded);
                plainAt.append(names.size());
            }
            mayRepeat = mayRepeat || !isPlainLowerName(decoded);
            names.append(decoded);
        }
        found.resize(names.size());
        const QList<QStringList> inFolder = lookup.resolve(plain);
        for (qsizetype i = 0; i < plain.size(); ++i)
            found[plainAt.at(i)] = inFolder.at(i);
    }
};

// Whether the index keeps its text in UTF-8, as every index this program makes does (one made by another
// program may be in UTF-16).
bool isUtf8(QSqlDatabase db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("pragma encoding")) && query.next()
           && query.value(0).toString() == QLatin1String("UTF-8");
}

void markHidden(const QString &databasePath)
{
    const QFileInfo file(databasePath);
    if (!HiddenFileList::add(file.absolutePath(), {file.fileName(), file.fileName() + QStringLiteral("-journal")}))
        mediaLog(LogSystem::LOG_INFO, "MediaLibraryDatabase::open - cannot mark %s hidden",
                 qUtf8Printable(databasePath));
}

// Keeps a job of the worker from losing its transactions to another program holding the index (a backup, a
// desktop search, a sqlite3 shell reading it): SQLite's own wait (kBusyWaitMs) ends before a reader that stays
// longer, and the commit is then refused. Such a transaction is undone and run again as a whole, after a pause
// without the access lock, so the window's statements get their turn meanwhile.
class BusyRetry
{
public:
    BusyRetry(const char *operation, std::function<void()> onBusy)
        : m_operation(operation)
        , m_onBusy(std::move(onBusy))
    {
    }

    // Runs transaction (which takes the access lock and ends its transaction, kept or undone) until it is kept,
    // fails for another reason than a busy index, the job has waited kBusyGiveUpMs in all, or the program
    // ends. lastFailureBusy tells, after a false, whether the index was still busy.
    bool land(const std::function<bool()> &transaction)
    {
        QElapsedTimer clock;
        for (int pauseMs = kBusyFirstPauseMs;; pauseMs = qMin(2 * pauseMs, kBusyLongestPauseMs)) {
            clock.start();
            lastFailureBusy = false;
            if (transaction())
                return true;
            if (!lastFailureBusy)
                return false;
            if (m_onBusy)
                m_onBusy();
            QMutexLocker lock(&retryMutex);
            if (retriesEnding || m_waitedMs >= kBusyGiveUpMs) {
                mediaLog(LogSystem::LOG_WARNING,
                         "MediaLibraryDatabase::%s - another program held the index, %s; the rest waits for the "
                         "next batch or sync",
                         m_operation, retriesEnding ? "the program ends" : "given up");
                return false;
            }
            retryWake.wait(&retryMutex, pauseMs);
            m_waitedMs += clock.elapsed();
        }
    }

private:
    const char *m_operation;
    std::function<void()> m_onBusy;
    qint64 m_waitedMs = 0;
};

struct FolderSync
{
    bool ok = false;
    // The files whose rows were dropped because they are gone.
    QStringList missing;
};

// Makes the folder's rows match its visible files: rows of missing files go, files without rows get their
// name row. At once (the caller holding the access lock), all in one transaction; or in steps, for a
// connection of another thread: the access lock is taken for the reading of the rows and for each
// transaction of a few hundred rows only, with a pause before each, so the window's statements wait for one
// step at most and never run into this connection's lock inside SQLite (where its busy wait could miss the
// short gaps between transactions and give up). Between the steps the window may write: a file it wrote
// after the listing is left as the window left it (its keywords stay, it gets no second name row), and a
// folder it moved or removed ends the sync. A step in steps that another program keeps from the index is
// tried again (BusyRetry). afterReading runs on the sync's thread, without the lock, once the folder and its
// rows are read and before anything changes; onBusy as a step meets a busy index.
FolderSync syncRows(QSqlDatabase db, const QDir &folder, bool inSteps, const std::function<void()> &afterReading,
                    const std::function<void()> &onBusy)
{
    const QString dirPath = folder.absolutePath().toLower();
    if (inSteps) {
        QMutexLocker start(&accessMutex);
        writtenDuringSync = recordingFromNow();
    }
    const auto stopRecording = qScopeGuard([inSteps] {
        if (!inSteps)
            return;
        QMutexLocker stop(&accessMutex);
        writtenDuringSync = {};
    });

    // Files on disk are matched to rows by the lower-cased name the rows were written with; names that
    // differ only in case share one set of rows.
    QHash<QString, Triple> withoutRows;
    QSet<QString> listed;
    // The visible files: no sub-folders, no dot-files and nothing the folder's ".hidden" lists.
    const QStringList names = HiddenFileList::visibleNames(folder.absolutePath(), QDir::Files | QDir::NoDotAndDotDot);
    withoutRows.reserve(names.size());
    listed.reserve(names.size());
    for (const QString &name : names) {
        const Triple triple = Triple::inFolder(dirPath, name);
        const QString key = triple.key();
        if (!listed.contains(key)) {
            listed.insert(key);
            withoutRows.insert(key, {dirPath, triple.fileName, triple.suffix});
        }
    }

    // The folder is listed before: tens of thousands of names take longer than the rows.
    QMutexLocker lock(inSteps ? &accessMutex : nullptr);
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!prepareAndRun(select, kSelectFolder, {dirPath}, "syncFolder"))
        return {};
    QList<Triple> unlisted;
    QSet<QString> seen;
    while (select.next()) {
        const Triple row{select.value(0).toString(), select.value(1).toString(), select.value(2).toString()};
        const QString key = row.key();
        if (listed.contains(key)) {
            withoutRows.remove(key);
            continue;
        }
        if (!seen.contains(key)) {
            seen.insert(key);
            unlisted.append(row);
        }
    }
    select.finish();
    // A hidden file, or one in a folder whose name differs from this one only in case, still exists. Looking
    // for them lists folders: a sync in steps does it without the lock, which the window may be waiting for.
    if (inSteps)
        lock.unlock();
    QList<Triple> stale;
    PathCaseResolver resolver;
    for (const Triple &row : std::as_const(unlisted)) {
        if (!resolver.exists(row.path()))
            stale.append(row);
    }

    const QList<Triple> added = withoutRows.values();
    const qsizetype total = stale.size() + added.size();
    const qsizetype step = inSteps ? kRowsPerStep : total;
    if (inSteps && total > 0 && afterReading)
        afterReading();
    BusyRetry retry("syncFolder", onBusy);
    FolderSync result;
    result.ok = true;
    bool folderMoved = false;
    for (qsizetype done = 0; result.ok && !folderMoved && done < total;) {
        const qsizetype end = qMin(total, done + step);
        QStringList gone;
        const auto transaction = [&] {
            gone.clear();
            if (inSteps) {
                QThread::msleep(kStepPauseMs);
                lock.relock();
            }
            const auto unlock = qScopeGuard([&] {
                if (inSteps)
                    lock.unlock();
            });
            if (inSteps && folderWrittenDuringSync(dirPath)) {
                folderMoved = true;
                return true;
            }
            if (!begin(db, "syncFolder"))
                return false;
            QSqlQuery insert(db);
            bool ok = insert.prepare(kInsert);
            QList<Triple> dropped;
            for (qsizetype i = done; ok && i < end; ++i) {
                const bool isStale = i < stale.size();
                const Triple &file = isStale ? stale.at(i) : added.at(i - stale.size());
                if (inSteps && writtenDuringSync.files.contains(file.path()))
                    continue;
                if (!inSteps)
                    noteWritten(file);
                if (isStale) {
                    dropped.append(file);
                    gone.append(folder.absoluteFilePath(file.name()));
                } else {
                    ok = insertRow(insert, file, file.name(), ROLE_NAME);
                }
            }
            // One statement for the step's missing files: one per file would go through all the folder's rows
            // each time, minutes for thousands gone from a folder of tens of thousands on a loaded machine.
            if (ok && !dropped.isEmpty())
                ok = deleteRowsIn(db, dirPath, dropped, "syncFolder");
            return finish(db, ok, "syncFolder");
        };
        result.ok = inSteps ? retry.land(transaction) : transaction();
        // Only the transactions kept count: their rows are gone for good.
        if (result.ok && !folderMoved)
            result.missing.append(gone);
        done = end;
    }
    return result;
}

// One change of a file another program made: rows to drop, and for a file that appeared its new rows.
struct FileChange
{
    QFileInfo file;
    bool added = false;
    QStringList keywords;
};

// Brings the rows of files that appeared in or went from a folder in step, on a connection of the sync's
// thread, the way syncRows does in steps: the disk, the information files and the spellings are read first,
// without the access lock (each folder listed once for the whole batch), then a few hundred files change
// per transaction, the lock taken for each transaction only. A file the window wrote meanwhile is left as
// the window left it. A transaction another program keeps from the index is tried again (BusyRetry, onBusy
// called each time); the files a batch could not write are taken up by the next one.
void changeRows(QSqlDatabase db, QStringList added, QStringList removed,
                const std::function<QStringList(const QString &)> &keywordsOf, const std::function<void()> &onBusy)
{
    added = unfinishedAdded + added;
    removed = unfinishedRemoved + removed;
    added.removeDuplicates();
    removed.removeDuplicates();
    unfinishedAdded.clear();
    unfinishedRemoved.clear();
    {
        QMutexLocker start(&accessMutex);
        writtenDuringSync = recordingFromNow();
    }
    const auto stopRecording = qScopeGuard([] {
        QMutexLocker stop(&accessMutex);
        writtenDuringSync = {};
    });
    QList<FileChange> changes;
    PathCaseResolver resolver;
    // A file that went keeps its rows while it, or another spelling of its name, is there again.
    for (const QString &path : removed) {
        if (resolver.resolve(QDir::cleanPath(path)).isEmpty())
            changes.append({QFileInfo(path), false, {}});
    }
    for (const QString &path : added) {
        const QFileInfo file(path);
        if (file.isFile())
            changes.append({file, true, keywordsOf(path)});
    }
    BusyRetry retry("followChanges", onBusy);
    for (qsizetype done = 0; done < changes.size();) {
        const qsizetype end = qMin(changes.size(), done + kRowsPerStep);
        const bool kept = retry.land([&] {
            QThread::msleep(kStepPauseMs);
            QMutexLocker lock(&accessMutex);
            if (!begin(db, "followChanges"))
                return false;
            QHash<QString, QList<Triple>> dropped;
            QList<const FileChange *> appeared;
            for (qsizetype i = done; i < end; ++i) {
                const FileChange &change = changes.at(i);
                const Triple triple = Triple::of(change.file);
                if (writtenDuringSync.files.contains(triple.path()) || folderWrittenDuringSync(triple.dirPath))
                    continue;
                dropped[triple.dirPath].append(triple);
                if (change.added)
                    appeared.append(&change);
            }
            bool ok = true;
            for (auto it = dropped.cbegin(); ok && it != dropped.cend(); ++it)
                ok = deleteRowsIn(db, it.key(), it.value(), "followChanges");
            QSqlQuery insert(db);
            ok = ok && insert.prepare(kInsert);
            for (const FileChange *change : std::as_const(appeared))
                ok = ok && insertFileRows(insert, change->file, change->keywords);
            return finish(db, ok, "followChanges");
        });
        if (!kept) {
            // A failure a retry cannot mend is not carried on: the folder's next sync catches up.
            for (qsizetype i = done; lastFailureBusy && i < changes.size(); ++i)
                (changes.at(i).added ? unfinishedAdded : unfinishedRemoved).append(changes.at(i).file.filePath());
            return;
        }
        done = end;
    }
}

// The removal of a file's rows, on the window's connection.
bool removeFileRows(const Triple &file)
{
    QMutexLocker lock(&accessMutex);
    noteWritten(file);
    return deleteRows(connection(), file, "removeFile");
}

// The rename of a file's rows, on the window's connection. oldShared: another spelling of the old name (other
// than the new) is there; newShared: another spelling of the new name is.
bool renameFileRows(const QString &newPath, const QString &oldPath, const QStringList &newKeywords, bool oldShared,
                    bool newShared)
{
    const QFileInfo newFile(newPath);
    const QFileInfo oldFile(oldPath);
    if (!newFile.exists() && !oldFile.exists())
        return false;
    const Triple to = Triple::of(newFile);
    const Triple from = Triple::of(oldFile);
    const bool sameRows = to == from;
    // A file left under another spelling of the old name keeps the rows it shares.
    const bool oldRowsStay = !sameRows && oldShared;
    QMutexLocker lock(&accessMutex);
    noteWritten(to);
    noteWritten(from);
    QSqlDatabase db = connection();
    if (!begin(db, "renameFile"))
        return false;
    // Rows at the new name belong either to a file that is gone, and are dropped rather than inherited, or
    // to a file under another spelling of the new name, which shares them and keeps them.
    bool ok = sameRows || newShared || deleteRows(db, to, "renameFile");
    QSqlQuery query(db);
    if (oldRowsStay) {
        ok = ok && query.prepare(kInsert);
        if (!newShared)
            ok = ok && insertRow(query, to, newFile.fileName().toLower(), ROLE_NAME);
        for (const QString &keyword : newKeywords)
            ok = ok && insertRow(query, to, keyword.toLower(), ROLE_KEYWORD);
        return finish(db, ok, "renameFile");
    }
    ok = ok
         && prepareAndRun(query, kMoveFile,
                          {to.dirPath, to.fileName, to.suffix, from.dirPath, from.fileName, from.suffix}, "renameFile");
    ok = ok
         && prepareAndRun(query, kRenameWord, {newFile.fileName().toLower(), to.dirPath, to.fileName, to.suffix},
                          "renameFile");
    return finish(db, ok, "renameFile");
}

// The rename of a folder's rows (to and from lower-cased), on the window's connection. oldShared: another
// spelling of the old name (other than the new) is there.
bool renameFolderRows(const QString &newPath, const QString &oldPath, const QString &to, const QString &from,
                      bool oldShared)
{
    if (!QFileInfo(newPath).isDir() && !QFileInfo(oldPath).isDir())
        return false;
    // A folder left under another spelling of the old name keeps the rows it shares; the renamed one gets
    // a copy, and rows of files that only the other folder holds are purged from it by its next sync or
    // search.
    QMutexLocker lock(&accessMutex);
    noteFolderWritten(to);
    noteFolderWritten(from);
    QSqlDatabase db = connection();
    if (!begin(db, "renameFolder"))
        return false;
    QSqlQuery query(db);
    const bool ok = prepareAndRun(query, oldShared ? kCopyFolder : kMoveFolder,
                                  {to, from, from, belowFrom(from), belowTo(from)}, "renameFolder");
    return finish(db, ok, "renameFolder");
}

// The removal of a lower-cased folder's rows, on the window's connection.
bool removeFolderRows(const QString &folder)
{
    QMutexLocker lock(&accessMutex);
    noteFolderWritten(folder);
    QSqlQuery query(connection());
    return prepareAndRun(query, kDeleteFolder, {folder, belowFrom(folder), belowTo(folder)}, "removeFolder");
}

// Runs work with a connection of the calling worker thread's own, made, used and dropped here: a connection
// belongs to the thread that made it. The sync's jobs never overlap, so one name does.
void withSyncConnection(const QString &databaseName, const char *operation,
                        const std::function<void(QSqlDatabase)> &work)
{
    const QString name = kConnectionName + QStringLiteral("-sync");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, name);
        db.setDatabaseName(databaseName);
        db.setConnectOptions(kConnectOptions);
        if (db.open())
            work(db);
        else
            mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - cannot open %s: %s", operation,
                     qUtf8Printable(databaseName), qUtf8Printable(db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

MediaLibraryDatabase::MediaLibraryDatabase(QObject *parent)
    : QObject(parent)
    , m_retryTimer(new QTimer(this))
    , m_lookPool(std::make_unique<QThreadPool>())
    , m_syncPool(std::make_unique<QThreadPool>())
{
    m_lookPool->setMaxThreadCount(1);
    m_syncPool->setMaxThreadCount(1);
    m_retryTimer->setInterval(kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, [this] { applyPending(0, kApplySliceMs); });
    // The index lives for the program, so nothing else waits for a folder sync at exit: one still under way
    // (or not yet begun, on a loaded machine) when the application object goes would open its connection
    // without the SQL driver and run on while the program's statics are torn down.
    // A program that never runs its event loop to the end (a test) is waited for as its application object
    // goes.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MediaLibraryDatabase::finishAtQuit);
    qAddPostRoutine(&MediaLibraryDatabase::waitForSyncs);
    open();
    createTables();
    if (m_rebuildNeeded && usable())
        rebuildFromInfoFiles();
}

void MediaLibraryDatabase::waitForSyncs()
{
    if (!instance)
        return;
    const auto endRetries = [](bool ending) {
        QMutexLocker lock(&retryMutex);
        retriesEnding = ending;
        retryWake.wakeAll();
    };
    // A job waiting out another program's lock would hold the exit for its whole bound.
    endRetries(true);
    instance->m_syncPool->waitForDone();
    endRetries(false);
    // A look is a few listings; none may run on as the program's statics go.
    instance->m_lookPool->waitForDone();
}

void MediaLibraryDatabase::finishAtQuit()
{
    waitForSyncs();
    // The window's last removals and renames still waiting for their looks are stored before the program ends.
    if (!m_opened || QThread::currentThread() != m_thread)
        return;
    settleLooks();
    applyPending(kExitWaitMs);
}

MediaLibraryDatabase::~MediaLibraryDatabase()
{
    waitForSyncs();
    if (!m_pending.isEmpty() && m_opened && QThread::currentThread() == m_thread) {
        settleLooks();
        applyPending(kExitWaitMs);
        for (const PendingWrite &write : std::as_const(m_pending)) {
            mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - the index stayed busy, not stored: %s of %s",
                     write.operation, qUtf8Printable(write.path));
            dropHeldBack(write.files, write.folders);
        }
    }
    close();
}

bool MediaLibraryDatabase::write(PendingWrite write)
{
    if (!usable())
        return false;
    write.id = ++m_lastWriteId;
    write.answered = write.looks.isEmpty();
    // Held-back writes go first, so the index sees every change in the order it was made.
    if (write.answered && applyPending(0, kApplySliceMs)) {
        lastFailureBusy = false;
        if (write.apply(write.answers))
            return true;
        if (!lastFailureBusy)
            return false;
        mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase::%s - the index is busy, %s is tried again later",
                 write.operation, qUtf8Printable(write.path));
        m_retryTimer->start();
    }
    noteHeldBack(write.files, write.folders);
    m_pending.append(std::move(write));
    startLook();
    return false;
}

bool MediaLibraryDatabase::applyPending(int waitMs, qint64 sliceMs)
{
    if (m_pending.isEmpty())
        return true;
    // Its look's answer applies it and what follows.
    if (!m_pending.first().answered)
        return false;
    QElapsedTimer slice;
    slice.start();
    bool refused = false;
    // Each slice applies one write at least, however long the access lock kept it waiting.
    bool applied = false;
    setBusyWait(waitMs);
    while (!m_pending.isEmpty() && m_pending.first().answered) {
        if (applied && sliceMs >= 0 && slice.elapsed() >= sliceMs) {
            if (!m_sliceQueued) {
                m_sliceQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_sliceQueued = false;
                    applyPending(0, kApplySliceMs);
                });
            }
            break;
        }
        const PendingWrite &write = m_pending.first();
        lastFailureBusy = false;
        if (!write.apply(write.answers) && lastFailureBusy) {
            refused = true;
            break;
        }
        // Applied, or refused for a reason a retry cannot mend (the file is gone meanwhile): done with.
        dropHeldBack(write.files, write.folders);
        m_pending.removeFirst();
        applied = true;
    }
    setBusyWait(kBusyWaitMs);
    if (refused)
        m_retryTimer->start();
    else
        m_retryTimer->stop();
    return m_pending.isEmpty();
}

void MediaLibraryDatabase::startLook()
{
    if (m_looking)
        return;
    QList<std::pair<quint64, QList<SpellingLook>>> asked;
    for (const PendingWrite &write : std::as_const(m_pending)) {
        if (!write.answered)
            asked.append({write.id, write.looks});
    }
    if (asked.isEmpty())
        return;
    m_looking = true;
    m_look = QtConcurrent::run(m_lookPool.get(), [asked] {
        // One resolver for the whole look: each folder is listed once, however many writes name it (a folder's
        // Delete removes its files one by one).
        PathCaseResolver resolver;
        QHash<quint64, QList<bool>> answers;
        for (const auto &[id, looks] : asked) {
            QList<bool> &answer = answers[id];
            for (const SpellingLook &look : looks)
                answer.append(hasOtherSpelling(resolver, look.path, look.besides));
        }
        return answers;
    });
    m_look.then(this, [this](const QHash<quint64, QList<bool>> &) {
        takeAnswers();
        applyPending(0, kApplySliceMs);
    });
}

void MediaLibraryDatabase::takeAnswers()
{
    // A wait may have taken them already, or a later look be under way.
    if (!m_looking || !m_look.isFinished())
        return;
    m_looking = false;
    const QHash<quint64, QList<bool>> answers = m_look.result();
    for (PendingWrite &write : m_pending) {
        const auto answer = answers.constFind(write.id);
        if (answer != answers.cend()) {
            write.answers = *answer;
            write.answered = true;
        }
    }
    startLook();
}

void MediaLibraryDatabase::settleLooks()
{
    while (m_looking) {
        // The pool's wait, not the future's, which would run a look not yet begun on this thread.
        m_lookPool->waitForDone();
        m_look.waitForFinished();
        takeAnswers();
    }
}

bool MediaLibraryDatabase::waitForWrites()
{
    if (!usable())
        return false;
    settleLooks();
    return applyPending(0);
}

void MediaLibraryDatabase::setBusyWait(int ms)
{
    QMutexLocker lock(&accessMutex);
    QSqlQuery query(connection());
    query.exec(QStringLiteral("pragma busy_timeout = %1").arg(ms));
}

MediaLibraryDatabase *MediaLibraryDatabase::getInstance()
{
    if (!instance)
        instance = new MediaLibraryDatabase;
    addRef();
    return instance;
}

void MediaLibraryDatabase::addRef()
{
    QMutexLocker lock(&countMutex);
    if (instance)
        ++instance->m_userCount;
}

void MediaLibraryDatabase::release()
{
    countMutex.lock();
    if (!instance) {
        countMutex.unlock();
        return;
    }
    const bool last = --instance->m_userCount == 0;
    countMutex.unlock();
    if (last) {
        delete instance;
        instance = nullptr;
    }
}

int MediaLibraryDatabase::userCount() const
{
    QMutexLocker lock(&countMutex);
    return m_userCount;
}

QString MediaLibraryDatabase::databasePath()
{
    return LumoSystem::documentsFolder() + QStringLiteral("/Media Library/") + kFileName;
}

void MediaLibraryDatabase::open()
{
    QMutexLocker lock(&accessMutex);
    const QString path = databasePath();
    // Without its folder the index could never open, and searching and indexing would silently stop.
    QDir().mkpath(QFileInfo(path).absolutePath());
    markHidden(path);
    QSqlDatabase db = QSqlDatabase::contains(kConnectionName) ? connection()
                                                              : QSqlDatabase::addDatabase(kDriver, kConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(kConnectOptions);
    m_thread = QThread::currentThread();
    m_opened = db.open();
    if (!m_opened) {
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - cannot open %s: %s", qUtf8Printable(path),
                 qUtf8Printable(db.lastError().text()));
        return;
    }
    if (!isDamaged(db)) {
        m_utf8 = isUtf8(db);
        return;
    }
    // The rows can be rebuilt (every file's keywords from its information file, the names of files without
    // one as their folders are shown); a damaged file cannot be used. It is kept beside the new one for
    // whoever wants to look at it.
    db.close();
    const QString kept = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, kept)) {
        m_opened = false;
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - %s is damaged and cannot be moved aside",
                 qUtf8Printable(path));
        return;
    }
    QFile::rename(path + QStringLiteral("-journal"), kept + QStringLiteral("-journal"));
    HiddenFileList::markHidden(kept);
    m_opened = db.open();
    m_rebuildNeeded = m_opened;
    m_utf8 = m_opened && isUtf8(db);
    mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - %s was damaged; kept it as %s and started %s",
             qUtf8Printable(path), qUtf8Printable(kept), m_opened ? "a new index" : "nothing (cannot open)");
}

void MediaLibraryDatabase::createTables()
{
    if (m_tablesCreated)
        return;
    if (!m_opened)
        open();
    if (!m_opened)
        return;
    QMutexLocker lock(&accessMutex);
    // On an existing index these fail and change nothing.
    QSqlQuery query(connection());
    query.exec(kCreateTable.arg(kTable));
    query.exec(kCreateKeywordIndex.arg(QStringLiteral("files_keyword_index"), kTable));
    query.exec(kCreateFolderIndex.arg(QStringLiteral("files_dir_index"), kTable));
    m_tablesCreated = true;
}

void MediaLibraryDatabase::rebuildFromInfoFiles()
{
    m_rebuildNeeded = false;
    // Once, after a damage: one transaction, so the rebuild costs one commit however many files there are.
    const QList<std::pair<QString, QStringList>> stored = MediaFileStore::getInstance()->storedKeywords();
    QMutexLocker lock(&accessMutex);
    QSqlDatabase db = connection();
    if (!begin(db, "rebuild"))
        return;
    QSqlQuery insert(db);
    bool ok = insert.prepare(kInsert);
    for (const auto &[path, keywords] : stored)
        ok = ok && insertFileRows(insert, QFileInfo(path), keywords);
    if (finish(db, ok, "rebuild"))
        mediaLog(LogSystem::LOG_NOTICE, "MediaLibraryDatabase - the new index holds the keywords of %lld files",
                 qlonglong(stored.size()));
}

void MediaLibraryDatabase::close()
{
    QMutexLocker lock(&accessMutex);
    if (!m_opened)
        return;
    connection().close();
    QSqlDatabase::removeDatabase(kConnectionName);
    m_opened = false;
}

bool MediaLibraryDatabase::usable() const
{
    if (!m_opened || !m_tablesCreated)
        return false;
    if (QThread::currentThread() != m_thread) {
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase - called from a thread that does not own the index");
        return false;
    }
    return true;
}

bool MediaLibraryDatabase::addFile(const QFileInfo &file, const QStringList &keywords)
{
    if (!file.exists())
        return false;
    return write({"addFile",
                  file.absoluteFilePath(),
                  {},
                  [this, file, keywords](const QList<bool> &) {
                      QMutexLocker lock(&accessMutex);
                      return file.exists() && addFileLocked(file, keywords);
                  },
                  {Triple::of(file).path()},
                  {}});
}

bool MediaLibraryDatabase::addFileLocked(const QFileInfo &file, const QStringList &keywords)
{
    QSqlDatabase db = connection();
    const Triple triple = Triple::of(file);
    noteWritten(triple);
    if (!begin(db, "addFile"))
        return false;
    bool ok = deleteRows(db, triple, "addFile");
    QSqlQuery insert(db);
    ok = ok && insert.prepare(kInsert);
    ok = ok && insertFileRows(insert, file, keywords);
    return finish(db, ok, "addFile");
}

bool MediaLibraryDatabase::addFileByPath(const QString &path, const QStringList &keywords)
{
    return addFile(QFileInfo(path), keywords);
}

bool MediaLibraryDatabase::updateKeywords(const QFileInfo &file, const QStringList &keywords)
{
    if (!file.exists()) {
        removeFile(file);
        return false;
    }
    return write({"updateKeywords",
                  file.absoluteFilePath(),
                  {},
                  [this, file, keywords](const QList<bool> &) {
                      // Gone before a busy index took the write: its rows are left to the next sync or search,
                      // which look for other spellings off this thread.
                      if (!file.exists())
                          return false;
                      // addFile replaces the rows in one transaction, so the old rows are never lost without
                      // the new ones.
                      QMutexLocker lock(&accessMutex);
                      return addFileLocked(file, keywords);
                  },
                  {Triple::of(file).path()},
                  {}});
}

bool MediaLibraryDatabase::updateKeywords(const QString &path, const QStringList &keywords)
{
    return updateKeywords(QFileInfo(path), keywords);
}

void MediaLibraryDatabase::removeFile(const QFileInfo &file)
{
    const QString path = file.absoluteFilePath();
    const Triple triple = Triple::of(file);
    write({"removeFile",
           path,
           {{path, {}}},
           [triple](const QList<bool> &otherSpelling) { return otherSpelling.at(0) || removeFileRows(triple); },
           {triple.path()},
           {}});
}

void MediaLibraryDatabase::removeFile(const QString &path)
{
    removeFile(QFileInfo(path));
}

void MediaLibraryDatabase::renameFile(const QString &newPath, const QString &oldPath, const QStringList &newKeywords)
{
    const QFileInfo newFile(newPath);
    const QFileInfo oldFile(oldPath);
    write({"renameFile",
           oldPath + QStringLiteral(" -> ") + newPath,
           {{oldFile.absoluteFilePath(), newFile.absoluteFilePath()}, {newFile.absoluteFilePath(), {}}},
           [newPath, oldPath, newKeywords](const QList<bool> &otherSpelling) {
               return renameFileRows(newPath, oldPath, newKeywords, otherSpelling.at(0), otherSpelling.at(1));
           },
           {Triple::of(newFile).path(), Triple::of(oldFile).path()},
           {}});
}

void MediaLibraryDatabase::renameFolder(const QString &newPath, const QString &oldPath)
{
    const QString to = QDir(newPath).absolutePath().toLower();
    const QString from = QDir(oldPath).absolutePath().toLower();
    // Only the letter case changed: the rows already stand for the new name.
    if (to == from)
        return;
    write({"renameFolder",
           oldPath + QStringLiteral(" -> ") + newPath,
           {{QDir(oldPath).absolutePath(), QDir(newPath).absolutePath()}},
           [newPath, oldPath, to, from](const QList<bool> &otherSpelling) {
               return renameFolderRows(newPath, oldPath, to, from, otherSpelling.at(0));
           },
           {},
           {to, from}});
}

void MediaLibraryDatabase::removeFolder(const QDir &folder)
{
    removeFolder(folder.absolutePath());
}

void MediaLibraryDatabase::removeFolder(const QString &path)
{
    const QString absolute = QDir(path).absolutePath();
    const QString folder = absolute.toLower();
    write({"removeFolder",
           path,
           {{absolute, {}}},
           [folder](const QList<bool> &otherSpelling) { return otherSpelling.at(0) || removeFolderRows(folder); },
           {},
           {folder}});
}

bool MediaLibraryDatabase::syncFolder(const QString &path)
{
    return syncFolder(QDir(path));
}

bool MediaLibraryDatabase::syncFolder(const QDir &folder)
{
    if (!usable() || !folder.exists() || !waitForWrites())
        return false;
    FolderSync result;
    {
        QMutexLocker lock(&accessMutex);
        result = syncRows(connection(), folder, false, {}, {});
    }
    // Emitted without the lock held, so a receiver may use the index.
    for (const QString &path : std::as_const(result.missing))
        emit fileNotExists(path);
    return result.ok;
}

QFuture<QStringList> MediaLibraryDatabase::syncFolderInBackground(const QDir &folder)
{
    if (!usable() || !folder.exists() || !waitForWrites()) {
        QPromise<QStringList> nothingMissing;
        nothingMissing.start();
        nothingMissing.addResult(QStringList());
        nothingMissing.finish();
        return nothingMissing.future();
    }
    const QString databaseName = connection().databaseName();
    const QString path = folder.absolutePath();
    return QtConcurrent::run(m_syncPool.get(),
                             [databaseName, path, afterReading = m_syncReadHook, onBusy = m_syncBusyHook] {
                                 FolderSync result;
                                 withSyncConnection(databaseName, "syncFolderInBackground", [&](QSqlDatabase db) {
                                     result = syncRows(db, QDir(path), true, afterReading, onBusy);
                                 });
                                 return result.missing;
                             });
}

QFuture<void> MediaLibraryDatabase::followChangesInBackground(const QStringList &added, const QStringList &removed,
                                                              std::function<QStringList(const QString &)> keywordsOf)
{
    if (!usable()) {
        QPromise<void> nothing;
        nothing.start();
        nothing.finish();
        return nothing.future();
    }
    const QString databaseName = connection().databaseName();
    return QtConcurrent::run(m_syncPool.get(), [databaseName, added, removed, keywordsOf = std::move(keywordsOf),
                                                onBusy = m_syncBusyHook] {
        withSyncConnection(databaseName, "followChangesInBackground",
                           [&](QSqlDatabase db) { changeRows(db, added, removed, keywordsOf, onBusy); });
    });
}

QStringList MediaLibraryDatabase::parseKeywords(const QString &text) const
{
    static const QString kSpecial = QStringLiteral("_%[]");
    QStringList words;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString escaped;
        for (const QChar c : trimmed) {
            if (kSpecial.contains(c))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        if (!words.contains(escaped))
            words.append(escaped);
    }
    return words;
}

QStringList MediaLibraryDatabase::searchKeywords(const QStringList &words)
{
    QStringList patterns;
    for (const QString &word : words)
        patterns.append(QLatin1Char('%') + word.toLower() + QLatin1Char('%'));
    return search(patterns);
}

QStringList MediaLibraryDatabase::searchKeyword(const QString &text)
{
    return search({QLatin1Char('%') + text.toLower() + QLatin1Char('%')});
}

QStringList MediaLibraryDatabase::search(const QStringList &patterns)
{
    QStringList result;
    m_searchFailed = false;
    if (!usable() || patterns.isEmpty())
        return result;
    // Held-back writes first (their looks waited for); a search on an index that stays busy reads it as it is.
    waitForWrites();
    QString statement = m_utf8 ? kSearchBytesHead : kSearchHead;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        statement += kSearchTerm;
    statement.chop(3);

    QMutexLocker lock(&accessMutex);
    QSqlDatabase db = connection();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepareAndRun(query, statement, QVariantList(patterns.cbegin(), patterns.cend()), "searchKeywords")) {
        m_searchFailed = true;
        return result;
    }
    m_resolver.newBatch();
    // The hits grouped by folder, in the order the index gives them. The GUI thread only reads the rows: the
    // folders are listed on the resolver's threads while the rest of the index is read (in a library of 100
    // folders of 1,000 files, listing them one after another took about as long as the reading), and each
    // folder's hits are then looked up there too, beside the others'.
    QList<FolderHits> folders;
    QHash<QByteArray, qsizetype> folderOf;
    // (folder, row in it) of every row, in the order the index gave them.
    QList<std::pair<qsizetype, qsizetype>> order;
    // Whether two hits may stand for one file on disk (found through folders or names that differ only in letter
    // case, or through one folder spelt two ways), so that the paths found must be told apart; the index's rows
    // are lower-cased, and then they cannot, which spares a search of thousands of hits a set of its paths.
    bool mayRepeat = false;
    QSet<QString> folderKeys;
    qsizetype current = -1;
    while (query.next()) {
        const QByteArray dirPath = bytesOf(query.value(0));
        // A file's rows, and the files of a folder, mostly come one after another.
        if (current < 0 || folders.at(current).dirPathBytes != dirPath) {
            const auto known = folderOf.constFind(dirPath);
            if (known != folderOf.constEnd()) {
                current = *known;
            } else {
                current = folders.size();
                FolderHits folder;
                folder.dirPathBytes = dirPath;
                folder.dirPath = QString::fromUtf8(dirPath);
                const qsizetype folderCount = folderKeys.size();
                folderKeys.insert(QDir::cleanPath(folder.dirPath.toLower()));
                mayRepeat = mayRepeat || folderKeys.size() == folderCount;
                folderOf.insert(dirPath, current);
                m_resolver.readAhead(folder.dirPath);
                folders.append(std::move(folder));
            }
        }
        FolderHits &folder = folders[current];
        order.append({current, folder.rows.size()});
        folder.rows.append({bytesOf(query.value(1)), bytesOf(query.value(2))});
    }
    query.finish();
    QList<QFuture<void>> lookUps;
    lookUps.reserve(folders.size());
    for (FolderHits &folder : folders) {
        // Made here, as it may wait for the folder's listing; the hits are looked up on the resolver's threads.
        auto lookup = std::make_shared<PathCaseResolver::FolderLookup>(m_resolver.lookupIn(folder.dirPath));
        FolderHits *hits = &folder;
        lookUps.append(m_resolver.runOnReaders([hits, lookup] { hits->lookUp(*lookup); }));
    }
    for (QFuture<void> &lookUp : lookUps)
        lookUp.waitForFinished();
    // Rows are purged only when a fresh look at the disk agrees: losing a user's keywords to a listing that
    // was out of date would be far worse than listing a folder again.
    std::optional<PathCaseResolver> confirm;
    QList<Triple> stale;
    for (FolderHits &folder : folders) {
        mayRepeat = mayRepeat || folder.mayRepeat;
        for (qsizetype i = 0; i < folder.names.size(); ++i) {
            if (!PathCaseResolver::isPlainName(folder.names.at(i)))
                folder.found[i] = m_resolver.resolveIn(folder.dirPath, folder.names.at(i));
            if (!folder.found.at(i).isEmpty())
                continue;
            if (!confirm)
                confirm.emplace();
            folder.found[i] = confirm->resolveIn(folder.dirPath, folder.names.at(i));
            if (folder.found.at(i).isEmpty()) {
                const auto &[fileName, suffix] = folder.rows.at(folder.rowOfName.at(i));
                stale.append({folder.dirPath, QString::fromUtf8(fileName), QString::fromUtf8(suffix)});
            }
        }
    }
    result.reserve(order.size());
    QSet<QString> found;
    for (const auto &[folderAt, row] : std::as_const(order)) {
        const FolderHits &folder = folders.at(folderAt);
        const qsizetype name = folder.nameOfRow.at(row);
        if (name < 0)
            continue;
        for (const QString &path : folder.found.at(name)) {
            if (mayRepeat) {
                const qsizetype before = found.size();
                found.insert(path);
                if (found.size() == before)
                    continue;
            }
            result.append(path);
        }
    }
    if (!stale.isEmpty() && begin(db, "searchKeywords")) {
        bool ok = true;
        for (const Triple &row : std::as_const(stale)) {
            noteWritten(row);
            ok = ok && deleteRows(db, row, "searchKeywords");
        }
        finish(db, ok, "searchKeywords");
    }
    return result;
}
