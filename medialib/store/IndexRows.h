#pragma once

#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QSqlError;
class QSqlQuery;

// The keyword index's file through one SQLite connection: opening it (a damaged file set aside for a new one),
// its table, and every statement the index runs, each telling whether SQLite refused it because another
// program holds the file. Every text is stored lower-cased. The connection belongs to the thread that opened
// it, and so does this object.
class IndexRows
{
public:
    // The stored form of a file: its lower-cased folder, the name before the last '.', and the part after it.
    struct File
    {
        QString dirPath;
        QString fileName;
        QString suffix;

        static File of(const QFileInfo &file);
        // The same as of() for a name listed in a folder whose lower-cased path is known: a folder of tens of
        // thousands is matched on every visit, and building a file-information object per name cost most of it.
        static File inFolder(const QString &lowerDirPath, const QString &name);
        // The name a row stands for, rebuilt from its parts.
        QString name() const { return suffix.isEmpty() ? fileName : fileName + QLatin1Char('.') + suffix; }
        QString path() const;
        QString key() const { return fileName + QLatin1Char('/') + suffix; }
        bool operator==(const File &other) const = default;
    };
    enum Role { ROLE_NAME = 0, ROLE_KEYWORD = 1 };

    // SQLite's own wait for a lock another process holds. The driver's default of 5 s would hold the index's
    // writer, and the window's searches behind it; a quarter of a second rides over another writer's commit
    // and otherwise gives up, to be tried again after a pause.
    static constexpr int kBusyWaitMs = 250;

    IndexRows() = default;
    ~IndexRows();
    IndexRows(const IndexRows &) = delete;
    IndexRows &operator=(const IndexRows &) = delete;

    // Opens the file at path, creating its folder and table; a file SQLite reports damaged is kept beside it
    // under another name and a new one started (rebuildNeeded then tells that the rows must be made anew).
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_open; }
    bool rebuildNeeded() const { return m_rebuildNeeded; }
    // Whether the file keeps its text in UTF-8, so that a search may read its hits as bytes.
    bool isUtf8() const { return m_utf8; }
    QSqlDatabase database() const;
    void setBusyWait(int ms);
    // Whether the last statement that failed was refused because another connection holds the file.
    bool lastFailureBusy() const { return m_lastFailureBusy; }
    void clearFailure() { m_lastFailureBusy = false; }

    bool begin(const char *operation);
    // Ends a transaction: kept when ok, otherwise undone, so that the index is never left half-changed.
    bool finish(bool ok, const char *operation);
    // Runs one statement with its values; every statement of the index goes through here or run().
    bool prepareAndRun(QSqlQuery &query, const QString &statement, const QVariantList &values, const char *operation);
    bool run(QSqlQuery &query, const char *operation);

    bool deleteFile(const File &file, const char *operation);
    // Drops the rows of files of one folder, a few hundred per statement.
    bool deleteFilesIn(const QString &dirPath, const QList<File> &files, const char *operation);
    // A file's name row and one row per keyword, through an insert prepared with prepareInsert.
    bool prepareInsert(QSqlQuery &insert);
    bool insertRow(QSqlQuery &insert, const File &file, const QString &keyword, Role role);
    bool insertFileRows(QSqlQuery &insert, const QFileInfo &file, const QStringList &keywords);
    // Moves a file's rows to another name, and its name row to that name.
    bool moveFile(const File &to, const File &from, const QString &newName, const char *operation);
    // The rows of a lower-cased folder and everything below it: moved, copied, or dropped.
    bool moveFolder(const QString &to, const QString &from, const char *operation);
    bool copyFolder(const QString &to, const QString &from, const char *operation);
    bool deleteFolder(const QString &folder, const char *operation);
    // Calls each with every row of the folder (one call per row: a file's keywords repeat its name).
    bool readFolder(const QString &dirPath, const std::function<void(const File &)> &each, const char *operation);
    // The lower-cased folders below folder (not folder itself) that hold rows.
    bool foldersBelow(const QString &folder, QStringList &folders, const char *operation);

    // How many statements the calling thread ran on any index connection: for tests that check which thread
    // touches the index.
    static qint64 statementsOnThisThread();

private:
    void noteFailure(const QSqlError &error);
    bool openFile(const QString &path);

    QString m_name;
    bool m_open = false;
    bool m_rebuildNeeded = false;
    bool m_utf8 = false;
    bool m_lastFailureBusy = false;
};
