// Times the keyword index on generated data: synchronising folders of 1,000, 10,000 and 100,000 files
// (first time, and again with nothing to do), and a two-word search over an index of 100,000 files with
// 300,000 rows, beside the sqlite3 command running the same statement on the same file (the least a search
// can cost: the index's own reading, without finding the files on disk). Everything lives in a temporary HOME
// that is removed at the end.
#include "MediaLibraryDatabase.h"
#include "PathCaseResolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// Runs of each search after its first, so one slow run does not make the figure.
constexpr int kSearchRuns = 5;
// Starts of the index per search, each followed by one run of the sqlite3 command, so that both see the same
// load of a shared machine; the medians are compared.
constexpr int kStarts = 5;

void makeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/Quillo-2024-05-01_10-00-00_%2.jpg").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
    }
}

// From the hand-over to the index's writer until the sync is done there.
qint64 timeSync(MediaLibraryDatabase *index, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    index->syncFolderInBackground(QDir(folder)).waitForFinished();
    return timer.elapsed();
}

// A connection of the benchmark's own to the index's file: the index's own belongs to its writer's thread.
QSqlDatabase ownConnection()
{
    const QString name = QStringLiteral("bench");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(MediaLibraryDatabase::databasePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    return db;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?\n");
}

qint64 rowCount()
{
    QSqlQuery query(ownConnection());
    query.exec(QStringLiteral("select count(*) from files"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Two keyword rows for every indexed file: "topic<n> unit<m>" and "term<k>".
void addKeywordRows()
{
    QSqlDatabase db = ownConnection();
    db.transaction();
    QSqlQuery select(db);
    select.exec(QStringLiteral("select dirPath, fileName, suffix from files where role = 0"));
    QList<QStringList> files;
    while (select.next())
        files.append({select.value(0).toString(), select.value(1).toString(), select.value(2).toString()});
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into 'files' values(?, ?, ?, ?, 1)"));
    for (qsizetype i = 0; i < files.size(); ++i) {
        for (const QString &keyword :
             {QStringLiteral("topic%1 unit%2").arg(i % 500).arg(i % 7), QStringLiteral("term%1").arg(i % 1000)}) {
            insert.bindValue(0, files[i][0]);
            insert.bindValue(1, files[i][1]);
            insert.bindValue(2, files[i][2]);
            insert.bindValue(3, keyword);
            insert.exec();
        }
    }
    db.commit();
}

// The search's statement with its words written in, as the index runs it with them bound.
QString searchStatement(const QStringList &words)
{
    QString statement =
        QStringLiteral("select cast(dirPath as blob), cast(fileName as blob), cast(suffix as blob) from 'files' where");
    for (const QString &word : words)
        statement += QStringLiteral(" keyword like '%%1%' escape '\\' and").arg(word.toLower());
    statement.chop(4);
    return statement;
}

struct CommandTimes
{
    // The statement alone, as the command's own timer gives it: its preparation, its run and the writing of its
    // rows, after the command has started and opened the index.
    double statementMs = -1;
    // The whole command, from its start to its end.
    double wholeMs = -1;
};

// The sqlite3 command running the statement over the index's file (nothing without it). The search is timed
// inside the program, whose index is open already; the command's start (loading, opening the index) is no part
// of a search, so its own timer is what the search is compared with: comparing with the whole command would
// give the search the several milliseconds the command takes to start and end.
CommandTimes commandTimes(const QString &statement)
{
    QProcess sqlite;
    sqlite.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    sqlite.start(QStringLiteral("sqlite3"), {MediaLibraryDatabase::databasePath()});
    // The rows go to the null device, as in a run of the command with its output sent there; the timer's line
    // is written past that redirection.
    sqlite.write(QStringLiteral(".timer on\n.output /dev/null\n%1;\n").arg(statement).toUtf8());
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return {};
    CommandTimes times;
    times.wholeMs = timer.nsecsElapsed() / 1e6;
    static const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    const QRegularExpressionMatch match = runTime.match(QString::fromUtf8(sqlite.readAll()));
    if (match.hasMatch())
        times.statementMs = match.captured(1).toDouble() * 1000;
    return times;
}

// The calling thread's processor time so far, in ms: the window's own share of a search, which its index's writer
// answers on a thread of its own.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The index as a new start of the program finds it: its own connection and no folder listings yet.
MediaLibraryDatabase *restart(MediaLibraryDatabase *index)
{
    while (index->userCount() > 1)
        MediaLibraryDatabase::release();
    MediaLibraryDatabase::release();
    return MediaLibraryDatabase::getInstance();
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    QCoreApplication app(argc, argv);
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();

    std::printf("sync of one folder, handed over until done (ms)\n%8s %10s %10s\n", "files", "first", "again");
    for (int count : {1000, 10000, 100000}) {
        const QString folder = home.path() + QStringLiteral("/Sync %1").arg(count);
        makeFiles(folder, count);
        const qint64 first = timeSync(index, folder);
        const qint64 again = timeSync(index, folder);
        std::printf("%8d %10lld %10lld\n", count, first, again);
    }

    index->waitForWrites();
    QSqlQuery(ownConnection()).exec(QStringLiteral("delete from files"));
    // 100 folders of 1,000 files, as a library of captures and time-lapse series grows.
    for (int f = 0; f < 100; ++f) {
        const QString folder = home.path() + QStringLiteral("/Library/Series %1").arg(f);
        makeFiles(folder, 1000);
        index->syncFolderInBackground(QDir(folder));
    }
    index->waitForWrites();
    addKeywordRows();
    std::printf("\nindex: %lld rows\n", rowCount());
    // Searches keep folder listings only for folders left alone for a while; a library is searched long
    // after it was written, not within seconds.
    std::this_thread::sleep_for(PathCaseResolver::kSettleTime + std::chrono::milliseconds(500));

    // The first search after a start lists every folder holding a match; later ones reuse those listings.
    std::printf("load average: %s", qPrintable(QString::fromLatin1(loadAverage())));
    std::printf("two-word search (ms: the first after a start, median of %d starts; then best and worst of %d "
                "more runs; the sqlite3 command's own timer on the same statement, median of %d runs beside the "
                "starts, and its whole run)\n",
                kStarts, kSearchRuns, kStarts);
    for (const QString &text : {QStringLiteral("topic42, unit3"), QStringLiteral("topic42, unit"),
                                QStringLiteral("term7, term"), QStringLiteral("nothing, here")}) {
        std::vector<double> firsts, firstsCpu, commands, commandsWhole;
        qsizetype matches = 0;
        for (int start = 0; start < kStarts; ++start) {
            index = restart(index);
            QElapsedTimer timer;
            const double cpuBefore = threadCpuMs();
            timer.start();
            matches = index->searchKeywords(index->parseKeywords(text)).result().paths.size();
            firsts.push_back(timer.nsecsElapsed() / 1e6);
            firstsCpu.push_back(threadCpuMs() - cpuBefore);
            const CommandTimes command = commandTimes(searchStatement(index->parseKeywords(text)));
            commands.push_back(command.statementMs);
            commandsWhole.push_back(command.wholeMs);
        }
        double best = -1, worst = 0;
        for (int run = 0; run < kSearchRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            index->searchKeywords(index->parseKeywords(text)).waitForFinished();
            const double ms = timer.nsecsElapsed() / 1e6;
            best = best < 0 ? ms : std::min(best, ms);
            worst = std::max(worst, ms);
        }
        const double first = median(firsts);
        const double command = median(commands);
        std::printf("  %-16s %6lld matches  first %6.1f (own processor time %5.1f)  then %.1f .. %.1f  sqlite3 %6.1f "
                    "(whole command %6.1f)  first/sqlite3 %.2f\n",
                    qPrintable(text), qlonglong(matches), first, median(firstsCpu), best, worst, command,
                    median(commandsWhole), command > 0 ? first / command : -1.0);
    }
    std::printf("load average: %s", qPrintable(QString::fromLatin1(loadAverage())));
    MediaLibraryDatabase::release();
    return 0;
}
