#include "IndexRows.h"

#include "HiddenFileList.h"
#include "MediaLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
const QString kTable = QStringLiteral("files");
// SQLite's own wait, as the connection opens (see kBusyWaitMs).
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(IndexRows::kBusyWaitMs);
// SQLite's result codes for a database locked by another connection.
const QString kSqliteBusy = QStringLiteral("5");
const QString kSqliteLocked = QStringLiteral("6");
// SQLite's result codes for a file that is damaged or no database at all.
const QString kSqliteCorrupt = QStringLiteral("11");
const QString kSqliteNotADatabase = QStringLiteral("26");
// The files of one folder named by a JSON array of [name, suffix] pairs.
const QString kDeleteFilesIn =
    QStringLiteral("delete from 'files' where dirPath = ? and (fileName, suffix) in "
                   "(select json_extract(value, '$[0]'), json_extract(value, '$[1]') from json_each(?))");

const QString kCreateTable = QStringLiteral(
    "create table '%1'(dirPath varchar, fileName varchar, suffix varchar, keyword varchar, role integer)");
const QString kCreateKeywordIndex = QStringLiteral("create index '%1' on '%2'(keyword)");
const QString kCreateFolderIndex = QStringLiteral("create index '%1' on '%2'(dirPath)");
const QString kInsert = QStringLiteral("insert into 'files' values(?, ?, ?, ?, ?)");
const QString kDeleteFile = QStringLiteral("delete from 'files' where dirPath = ? and (fileName = ? and suffix = ?)");
const QString kSelectFolder = QStringLiteral("select fileName, suffix from 'files' where dirPath = ?");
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
const QString kFoldersBelow =
    QStringLiteral("select distinct dirPath from 'files' where dirPath >= ? and dirPath < ? order by dirPath");

thread_local qint64 statementsHere = 0;
// Each connection a name of its own: a connection belongs to the thread that made it.
std::atomic<int> connections{0};

// The bounds of the rows below a folder (see kMoveFolder).
QString belowFrom(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString belowTo(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) + QLatin1Char('0') : folder + QLatin1Char('0');
}

void markHidden(const QString &databasePath)
{
    const QFileInfo file(databasePath);
    if (!HiddenFileList::add(file.absolutePath(), {file.fileName(), file.fileName() + QStringLiteral("-journal")}))
        mediaLog(LogSystem::LOG_INFO, "MediaLibraryDatabase::open - cannot mark %s hidden",
                 qUtf8Printable(databasePath));
}

} // namespace

IndexRows::File IndexRows::File::of(const QFileInfo &file)
{
    return {file.absolutePath().toLower(), file.completeBaseName().toLower(), file.suffix().toLower()};
}

IndexRows::File IndexRows::File::inFolder(const QString &lowerDirPath, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {lowerDirPath, name.toLower(), QString()};
    return {lowerDirPath, name.left(dot).toLower(), name.mid(dot + 1).toLower()};
}

QString IndexRows::File::path() const
{
    return dirPath.endsWith(QLatin1Char('/')) ? dirPath + name() : dirPath + QLatin1Char('/') + name();
}

IndexRows::~IndexRows()
{
    close();
}

qint64 IndexRows::statementsOnThisThread()
{
    return statementsHere;
}

QSqlDatabase IndexRows::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool IndexRows::openFile(const QString &path)
{
    if (m_name.isEmpty())
        m_name = QStringLiteral("quillo-index-%1").arg(++connections);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? database() : QSqlDatabase::addDatabase(kDriver, m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(kConnectOptions);
    if (db.open())
        return true;
    mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - cannot open %s: %s", qUtf8Printable(path),
             qUtf8Printable(db.lastError().text()));
    return false;
}

bool IndexRows::open(const QString &path)
{
    // Without its folder the index could never open, and searching and indexing would silently stop.
    QDir().mkpath(QFileInfo(path).absolutePath());
    markHidden(path);
    m_open = openFile(path);
    if (!m_open)
        return false;
    QSqlQuery check(database());
    ++statementsHere;
    const bool damaged = !check.exec(QStringLiteral("select count(*) from sqlite_master"))
                         && (check.lastError().nativeErrorCode() == kSqliteCorrupt
                             || check.lastError().nativeErrorCode() == kSqliteNotADatabase);
    check.finish();
    if (damaged) {
        // The rows can be rebuilt (every file's keywords from its information file, the names of files without
        // one as their folders are shown); a damaged file cannot be used. It is kept beside the new one for
        // whoever wants to look at it.
        database().close();
        const QString kept = path + QStringLiteral(".damaged-")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, kept)) {
            m_open = false;
            mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - %s is damaged and cannot be moved aside",
                     qUtf8Printable(path));
            return false;
        }
        QFile::rename(path + QStringLiteral("-journal"), kept + QStringLiteral("-journal"));
        HiddenFileList::markHidden(kept);
        m_open = database().open();
        m_rebuildNeeded = m_open;
        mediaLog(LogSystem::LOG_ERROR, "MediaLibraryDatabase::open - %s was damaged; kept it as %s and started %s",
                 qUtf8Printable(path), qUtf8Printable(kept), m_open ? "a new index" : "nothing (cannot open)");
        if (!m_open)
            return false;
    }
    QSqlQuery query(database());
    statementsHere += 4;
    m_utf8 = query.exec(QStringLiteral("pragma encoding")) && query.next()
             && query.value(0).toString() == QLatin1String("UTF-8");
    // On an existing index these fail and change nothing.
    query.exec(kCreateTable.arg(kTable));
    query.exec(kCreateKeywordIndex.arg(QStringLiteral("files_keyword_index"), kTable));
    query.exec(kCreateFolderIndex.arg(QStringLiteral("files_dir_index"), kTable));
    return true;
}

void IndexRows::close()
{
    if (m_name.isEmpty())
        return;
    database().close();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_open = false;
}

void IndexRows::setBusyWait(int ms)
{
    QSqlQuery query(database());
    ++statementsHere;
    query.exec(QStringLiteral("pragma busy_timeout = %1").arg(ms));
}

void IndexRows::noteFailure(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    m_lastFailureBusy = code == kSqliteBusy || code == kSqliteLocked;
}

bool IndexRows::run(QSqlQuery &query, const char *operation)
{
    ++statementsHere;
    if (query.exec())
        return true;
    noteFailure(query.lastError());
    mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - %s", operation,
             qUtf8Printable(query.lastError().text()));
    return false;
}

bool IndexRows::prepareAndRun(QSqlQuery &query, const QString &statement, const QVariantList &values,
                              const char *operation)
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

bool IndexRows::begin(const char *operation)
{
    QSqlDatabase db = database();
    ++statementsHere;
    if (db.transaction())
        return true;
    noteFailure(db.lastError());
    mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - cannot begin: %s", operation,
             qUtf8Printable(db.lastError().text()));
    return false;
}

// The commit is a statement of its own: the driver's commit keeps SQLite's text of a failure but not its code,
// and a commit refused because another program reads the index must be told apart from a failure for good, to
// be tried again.
bool IndexRows::finish(bool ok, const char *operation)
{
    QSqlDatabase db = database();
    if (ok) {
        QSqlQuery commit(db);
        ++statementsHere;
        if (commit.exec(QStringLiteral("commit")))
            return true;
        noteFailure(commit.lastError());
        mediaLog(LogSystem::LOG_WARNING, "MediaLibraryDatabase::%s - commit failed: %s", operation,
                 qUtf8Printable(commit.lastError().text()));
    }
    ++statementsHere;
    db.rollback();
    return false;
}

bool IndexRows::deleteFile(const File &file, const char *operation)
{
    QSqlQuery query(database());
    return prepareAndRun(query, kDeleteFile, {file.dirPath, file.fileName, file.suffix}, operation);
}

// The index covers the folder, not the name, so a statement per file would go through all the folder's rows
// once per file: seconds for a few thousand files of a folder of tens of thousands. One statement takes the
// names as one JSON array, so the folder's rows are gone through once however many files go, and the statement
// is parsed with two values rather than two per file (SQLite's parse of a statement grows with the square of
// its values: a batch of 300,000 took minutes in a sanitized build as statements of a thousand).
bool IndexRows::deleteFilesIn(const QString &dirPath, const QList<File> &files, const char *operation)
{
    if (files.isEmpty())
        return true;
    // A null text stays null, as a value bound by itself would be.
    const auto value = [](const QString &text) {
        return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    QJsonArray names;
    for (const File &file : files)
        names.append(QJsonArray{value(file.fileName), value(file.suffix)});
    QSqlQuery query(database());
    return prepareAndRun(query, kDeleteFilesIn,
                         {dirPath, QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))}, operation);
}

bool IndexRows::prepareInsert(QSqlQuery &insert)
{
    if (insert.prepare(kInsert))
        return true;
    noteFailure(insert.lastError());
    return false;
}

bool IndexRows::insertRow(QSqlQuery &insert, const File &file, const QString &keyword, Role role)
{
    insert.bindValue(0, file.dirPath);
    insert.bindValue(1, file.fileName);
    insert.bindValue(2, file.suffix);
    insert.bindValue(3, keyword);
    insert.bindValue(4, int(role));
    return run(insert, "insert");
}

bool IndexRows::insertFileRows(QSqlQuery &insert, const QFileInfo &file, const QStringList &keywords)
{
    const File stored = File::of(file);
    bool ok = insertRow(insert, stored, file.fileName().toLower(), ROLE_NAME);
    for (const QString &keyword : keywords)
        ok = ok && insertRow(insert, stored, keyword.toLower(), ROLE_KEYWORD);
    return ok;
}

bool IndexRows::moveFile(const File &to, const File &from, const QString &newName, const char *operation)
{
    QSqlQuery query(database());
    return prepareAndRun(query, kMoveFile,
                         {to.dirPath, to.fileName, to.suffix, from.dirPath, from.fileName, from.suffix}, operation)
           && prepareAndRun(query, kRenameWord, {newName, to.dirPath, to.fileName, to.suffix}, operation);
}

bool IndexRows::moveFolder(const QString &to, const QString &from, const char *operation)
{
    QSqlQuery query(database());
    return prepareAndRun(query, kMoveFolder, {to, from, from, belowFrom(from), belowTo(from)}, operation);
}

bool IndexRows::copyFolder(const QString &to, const QString &from, const char *operation)
{
    QSqlQuery query(database());
    return prepareAndRun(query, kCopyFolder, {to, from, from, belowFrom(from), belowTo(from)}, operation);
}

bool IndexRows::deleteFolder(const QString &folder, const char *operation)
{
    QSqlQuery query(database());
    return prepareAndRun(query, kDeleteFolder, {folder, belowFrom(folder), belowTo(folder)}, operation);
}

bool IndexRows::readFolder(const QString &dirPath, const std::function<void(const File &)> &each, const char *operation)
{
    QSqlQuery select(database());
    select.setForwardOnly(true);
    if (!prepareAndRun(select, kSelectFolder, {dirPath}, operation))
        return false;
    while (select.next())
        each({dirPath, select.value(0).toString(), select.value(1).toString()});
    return true;
}

bool IndexRows::foldersBelow(const QString &folder, QStringList &folders, const char *operation)
{
    QSqlQuery select(database());
    select.setForwardOnly(true);
    if (!prepareAndRun(select, kFoldersBelow, {belowFrom(folder), belowTo(folder)}, operation))
        return false;
    while (select.next())
        folders.append(select.value(0).toString());
    return true;
}
