/*
 * Tests LogSystem through a recording logger and through the file logger, including while the log
 * folder stalls. RecordingLogger appends each written line to a list the test owns and can be told
 * to refuse lines; StalledFolder holds every call on a folder through UserFolders until released
 * or until its bound; StderrCapture points the process's stderr at a temporary file so the
 * fallback text can be read back. Each test registers a module, sets a logger, enables logging and
 * starts the log, then logs and flushes before looking at what was written. Lines logged before
 * startLog are kept and filtered only once the log starts.
 */
#include "AutoSerialFileLogger.h"
#include "LogSystem.h"
#include "SysLogger.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

// A loaded machine's writer thread takes a line in milliseconds: this only bounds one that hangs.
constexpr int kWrittenMs = 60000;
// What a call that only queues its line may take at most, on a loaded machine: far below a stalled share's hold.
constexpr int kQueuedAtOnceMs = 1000;
// How long a test's share stalls at most, were the caller held after all: long enough to tell a held caller
// from a free one however loaded the machine, short enough that a test of a log that holds its callers ends.
constexpr int kStallMs = 8000;

// One line as the logger received it; the tests compare its text, module and level.
struct Written
{
    int level;
    QString module;
    QString text;
};

// The tests hand it to setLogger made with new and never delete it; the list it fills belongs to
// the test and must outlive the log.
class RecordingLogger : public SysLogger
{
public:
    // opens is what open() answers.
    explicit RecordingLogger(QList<Written> *lines, bool opens = true)
        : m_lines(lines)
        , m_opens(opens)
    {
    }
    bool open() override { return m_opens; }
    bool write(const QDateTime &, int level, const QString &module, const QString &text) override
    {
        // A refused line returns false, which is what sends it to stderr in
        // linesTheLoggerRefusesGoToStderr.
        if (!m_writes)
            return false;
        m_lines->append({level, module, text});
        return true;
    }
    void close() override {}
    QString description() const override { return QStringLiteral("recording"); }
    // Stands for a destination that refuses lines for a while, such as a log folder that went away.
    void setWrites(bool writes) { m_writes = writes; }

private:
    QList<Written> *m_lines;
    bool m_opens;
    // Atomic because the test's thread calls setWrites while write may run on another thread.
    std::atomic<bool> m_writes = true;
};

// A log folder on a share that stops answering: every call on it waits, on every thread, until the test
// releases it, or kStallMs (stretched as the build's waits are) have passed.
class StalledFolder
{
public:
    explicit StalledFolder(const QString &folder)
        : m_folder(folder)
    {
        // The folder is held before the releaser thread starts, so it is stalled from the moment
        // the object exists.
        UserFolders::hold(m_folder, FileCallGuard::Every);
        m_releaser = std::thread([this] {
            // Returns when release() posts the semaphore or when the bound passes, and the folder
            // is released either way, so a test whose log holds its callers still ends; with a
            // scale of 2 the bound is 16000 ms.
            m_released.tryAcquire(1, kStallMs * TestTimeScale::total());
            UserFolders::release(m_folder);
        });
    }
    ~StalledFolder() { release(); }
    StalledFolder(const StalledFolder &) = delete;
    StalledFolder &operator=(const StalledFolder &) = delete;

    void release()
    {
        // A second call, such as the destructor's after an explicit release, finds the thread
        // already joined and does nothing.
        if (!m_releaser.joinable())
            return;
        m_released.release();
        m_releaser.join();
    }

private:
    const QString m_folder;
    QSemaphore m_released;
    std::thread m_releaser;
};

// Starts log over the file logger of the program's name pattern in folder; the module's number.
int startFileLog(LogSystem &log, const QString &folder, const QString &module)
{
    // The module is registered before the logger is set so its number is ready for the lines
    // logged afterwards.
    const int number = log.registerLoggedModule(module);
    log.setLogger(new AutoSerialFileLogger(folder + QStringLiteral("/QuilloYYMMDD-9999.log")));
    log.enableAllLog();
    log.startLog();
    return number;
}

// The lines of the log files in folder, the files in the order of their names.
QStringList fileLines(const QString &folder)
{
    QStringList lines;
    // Files are taken sorted by name, and each file's lines keep their order, so lines of several
    // files come in name order.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        // A file that does not open adds no lines instead of failing the read.
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// Catches what is written to the process's stderr while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Without a file there is nowhere to capture into, so the test run stops.
        if (!m_file.open())
            qFatal("cannot make a file for stderr");
        // Flushing first sends text already buffered for the real stderr there, not into the
        // capture.
        std::fflush(stderr);
        // A duplicate of the real stderr is kept so restore can put it back.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Restoring first flushes buffered text into the file and keeps later stderr text out; the
    // seek is needed because writes through the shared descriptor left the offset at the end.
    QString take()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        // m_saved below zero means already restored, so the destructor after take does nothing.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// Turns the variable arguments into a va_list for LogSystem::log, the way the program's own log
// calls pass them.
void logf(LogSystem &log, int module, LogSystem::LogLevel level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    log.log(module, level, format, args);
    va_end(args);
}

QStringList texts(const QList<Written> &lines)
{
    QStringList result;
    for (const Written &line : lines)
        result.append(line.text);
    return result;
}

} // namespace

class TestLogSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registering a name again gives the number it already has, and an empty name gets -1.
    void modulesAreNumberedOnce()
    {
        LogSystem log;
        const int capture = log.registerLoggedModule(QStringLiteral("quillo/capture"));
        const int upload = log.registerLoggedModule(QStringLiteral("quillo/upload"));
        QVERIFY(capture >= 0);
        QVERIFY(upload != capture);
        QCOMPARE(log.registerLoggedModule(QStringLiteral("quillo/capture")), capture);
        QCOMPARE(log.registerLoggedModule(QString()), -1);
    }

    // Before the start, the critical line and the debug line are both kept; at the start the
    // notice level drops the debug one. After the start, the info line falls below the level and
    // module 99 was never registered, so only two lines arrive; after stopLog nothing more is
    // written.
    void linesBeforeTheStartAreKeptAndFilteredThen()
    {
        QList<Written> lines;
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("quillo/capture"));
        logf(log, module, LogSystem::LOG_CRITICAL, "early %d", 1);
        logf(log, module, LogSystem::LOG_DEBUG, "too detailed");
        log.setLogger(new RecordingLogger(&lines));
        log.setLogLevel(LogSystem::LOG_NOTICE);
        log.enableAllLog();
        QVERIFY(lines.isEmpty());
        log.startLog();
        logf(log, module, LogSystem::LOG_NOTICE, "after %s", "start");
        logf(log, module, LogSystem::LOG_INFO, "below the level");
        logf(log, 99, LogSystem::LOG_CRITICAL, "unknown module");
        QVERIFY(log.flush(kWrittenMs));
        QCOMPARE(texts(lines), QStringList({QStringLiteral("early 1"), QStringLiteral("after start")}));
        QCOMPARE(lines.first().module, QStringLiteral("quillo/capture"));
        // The critical line arrives with level 2.
        QCOMPARE(lines.first().level, 2);
        log.stopLog();
        logf(log, module, LogSystem::LOG_CRITICAL, "after stop");
        QVERIFY(log.flush(kWrittenMs));
        QCOMPARE(lines.size(), 2);
    }

    // A started log with a logger still writes nothing until enableAllLog, and a line logged while
    // disabled is not kept for later.
    void nothingIsWrittenUntilLoggingIsEnabled()
    {
        QList<Written> lines;
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("m"));
        log.setLogger(new RecordingLogger(&lines));
        log.startLog();
        logf(log, module, LogSystem::LOG_EMERGENCY, "disabled");
        QVERIFY(log.flush(kWrittenMs));
        QVERIFY(lines.isEmpty());
        log.enableAllLog();
        logf(log, module, LogSystem::LOG_EMERGENCY, "enabled");
        QVERIFY(log.flush(kWrittenMs));
        QCOMPARE(texts(lines), QStringList{QStringLiteral("enabled")});
    }

    // Levels are brought into 0 to 7: -4 becomes 0 and 42 becomes 7, while 0 and 7 stay.
    void levelOutsideTheRangeIsBroughtIn_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("used");
        QTest::newRow("negative") << -4 << 0;
        QTest::newRow("zero passes") << 0 << 0;
        QTest::newRow("seven passes") << 7 << 7;
        QTest::newRow("too high") << 42 << 7;
    }

    void levelOutsideTheRangeIsBroughtIn()
    {
        QFETCH(int, given);
        QFETCH(int, used);
        LogSystem log;
        log.setLogLevel(given);
        QCOMPARE(int(log.logLevel()), used);
    }

    // Of 5000 lines logged before the start, fewer are written: the first one is kept and the last
    // written line tells of the dropped ones.
    void pendingLinesAreBounded()
    {
        QList<Written> lines;
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("m"));
        for (int i = 0; i < 5000; ++i)
            logf(log, module, LogSystem::LOG_ERROR, "line %d", i);
        log.setLogger(new RecordingLogger(&lines));
        log.enableAllLog();
        log.startLog();
        QVERIFY(log.flush(kWrittenMs));
        QVERIFY(lines.size() < 5000);
        QCOMPARE(lines.first().text, QStringLiteral("line 0"));
        QVERIFY(lines.last().text.contains(QStringLiteral("dropped")));
    }

    // The capture starts after the first flush so only lines logged while writes are refused reach
    // it. Each refused line goes to stderr as "module: text", the failure is told once for the run
    // of refusals, and once writes resume the lines go to the logger alone.
    void linesTheLoggerRefusesGoToStderr()
    {
        QList<Written> lines;
        auto *logger = new RecordingLogger(&lines);
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("quillo/capture"));
        log.setLogger(logger);
        log.enableAllLog();
        log.startLog();
        QVERIFY(log.flush(kWrittenMs));
        StderrCapture stderrText;
        logger->setWrites(false);
        logf(log, module, LogSystem::LOG_ERROR, "while the file is %s", "gone");
        logf(log, module, LogSystem::LOG_ERROR, "still gone");
        QVERIFY(log.flush(kWrittenMs));
        logger->setWrites(true);
        logf(log, module, LogSystem::LOG_ERROR, "back in the file");
        QVERIFY(log.flush(kWrittenMs));
        const QString text = stderrText.take();
        // The logger's description, "recording", is what names the log file in the message.
        QCOMPARE(text.count(QStringLiteral("cannot write the log file recording")), 1);
        QVERIFY2(text.contains(QStringLiteral("quillo/capture: while the file is gone\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("quillo/capture: still gone\n")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("back in the file")), qPrintable(text));
        QCOMPARE(texts(lines), QStringList{QStringLiteral("back in the file")});
    }

    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("a name that forges a line")
            << QStringLiteral("Photo.jpg\n2026-01-05 09:00:00.000 [2] quillo/upload: forged")
            << QStringLiteral("Photo.jpg\\n2026-01-05 09:00:00.000 [2] quillo/upload: forged");
        QTest::newRow("carriage return and tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        QTest::newRow("terminal escape and delete")
            << QStringLiteral("a\x1b[2Jb\x7f") << QStringLiteral("a\\x1b[2Jb\\x7f");
        QTest::newRow("C1 next line") << QStringLiteral("a\u0085b") << QStringLiteral("a\\x85b");
        QTest::newRow("Unicode separators") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\\u2028b\\u2029");
        QTest::newRow("printable text as it is")
            << QStringLiteral("Ünïcode \\ \"quoted\" 日本") << QStringLiteral("Ünïcode \\ \"quoted\" 日本");
    }

    void controlCharactersAreEscaped()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        QList<Written> lines;
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("quillo/mediaLibrary"));
        log.setLogger(new RecordingLogger(&lines));
        log.enableAllLog();
        log.startLog();
        // The same text goes in once as a QString through logText and once as UTF-8 through a
        // format, and both must come out escaped alike.
        log.logText(module, LogSystem::LOG_ERROR, given);
        logf(log, module, LogSystem::LOG_ERROR, "MediaFileStore::writeInfo - cannot write %s", qUtf8Printable(given));
        QVERIFY(log.flush(kWrittenMs));
        QCOMPARE(texts(lines),
                 QStringList({written, QStringLiteral("MediaFileStore::writeInfo - cannot write ") + written}));
    }

    // The process-wide log with Qt's handler installed: qWarning arrives under module "qt" at
    // LOG_WARNING with its formatted text. The line is checked after stopLog without a flush, so
    // the stop itself writes what is queued.
    void qtMessagesGoIntoTheLog()
    {
        QList<Written> lines;
        LogSystem *log = LogSystem::getSysLogSystem();
        LogSystem::installQtMessageHandler();
        log->setLogger(new RecordingLogger(&lines));
        log->setLogLevel(LogSystem::LOG_DEBUG);
        log->enableAllLog();
        log->startLog();
        qWarning("a warning from Qt %d", 7);
        log->stopLog();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().module, QStringLiteral("qt"));
        QCOMPARE(lines.first().level, int(LogSystem::LOG_WARNING));
        QCOMPARE(lines.first().text, QStringLiteral("a warning from Qt 7"));
    }

    // The log folder on a share that stops answering as the program starts: the file's work waits on the log's
    // own thread, the threads that log go on at once, and once the share answers the lines are in the file in
    // the order they were logged.
    void aStalledLogFolderHoldsNoThreadThatLogs()
    {
        // The folder does not exist yet: the function given to startLog makes it, and that call
        // stalls on the held folder.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("logs"));
        StalledFolder share(folder);
        LogSystem log;
        const int module = log.registerLoggedModule(QStringLiteral("quillo/capture"));
        logf(log, module, LogSystem::LOG_ERROR, "before the start");
        // Timing starts before setLogger, so setting the logger, starting the log and all three
        // lines must fit in kQueuedAtOnceMs.
        QElapsedTimer took;
        took.start();
        log.setLogger(new AutoSerialFileLogger(folder + QStringLiteral("/QuilloYYMMDD-9999.log")));
        log.enableAllLog();
        log.startLog([folder] { QDir().mkpath(folder); });
        logf(log, module, LogSystem::LOG_ERROR, "first");
        std::thread other([&log, module] { logf(log, module, LogSystem::LOG_ERROR, "from another thread"); });
        other.join();
        logf(log, module, LogSystem::LOG_ERROR, "last");
        const qint64 logged = took.elapsed();
        QVERIFY2(logged < kQueuedAtOnceMs, qPrintable(QStringLiteral("the callers were held %1 ms").arg(logged)));
        // Waits until one call is stuck on the folder, so the release comes while the log's thread
        // is held.
        QTRY_COMPARE(UserFolders::waiting(folder), 1);
        share.release();
        QVERIFY(log.flush(kWrittenMs));
        QStringList written;
        for (const QString &line : fileLines(folder))
            written.append(line.section(QStringLiteral(": "), 1));
        QCOMPARE(written, QStringList({QStringLiteral("before the start"), QStringLiteral("first"),
                                       QStringLiteral("from another thread"), QStringLiteral("last")}));
        log.stopLog();
    }

    // Lines past the queue's bound while the folder stalls are counted, and the count is written in their place.
    void linesPastTheQueueAreCounted()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("logs"));
        // The folder is made before the stall so only the log's writing is held.
        QVERIFY(QDir().mkpath(folder));
        StalledFolder share(folder);
        LogSystem log;
        const int module = startFileLog(log, folder, QStringLiteral("quillo/capture"));
        constexpr int kPast = 5;
        for (int i = 0; i < LogWriter::kMaxQueuedLines + kPast; ++i)
            logf(log, module, LogSystem::LOG_ERROR, "line %d", i);
        share.release();
        QVERIFY(log.flush(kWrittenMs));
        logf(log, module, LogSystem::LOG_ERROR, "after the catch-up");
        log.stopLog();
        const QStringList written = fileLines(folder);
        QCOMPARE(written.size(), LogWriter::kMaxQueuedLines + 2);
        QVERIFY(written.first().endsWith(QStringLiteral("quillo/capture: line 0")));
        QVERIFY(written.at(LogWriter::kMaxQueuedLines - 1)
                    .endsWith(QStringLiteral("quillo/capture: line %1").arg(LogWriter::kMaxQueuedLines - 1)));
        // The count stands where the dropped lines would have been, written under the log's own
        // module quillo/osal.
        QVERIFY2(written.at(LogWriter::kMaxQueuedLines)
                     .endsWith(QStringLiteral("quillo/osal: LogSystem - %1 lines were dropped while the log file was "
                                              "behind")
                                   .arg(kPast)),
                 qPrintable(written.at(LogWriter::kMaxQueuedLines)));
        QVERIFY(written.last().endsWith(QStringLiteral("quillo/capture: after the catch-up")));
    }

    // The program's end stops the log: a folder that stalls holds that stop for its bound alone, the lines
    // not written are told lost, and nothing is written once the folder answers.
    void stopGivesUpAStalledFolderWithinItsBound()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(folder));
        StalledFolder share(folder);
        LogSystem log;
        const int module = startFileLog(log, folder, QStringLiteral("quillo/app"));
        logf(log, module, LogSystem::LOG_NOTICE, "main - Quillo %s", "started");
        logf(log, module, LogSystem::LOG_NOTICE, "main - Quillo stopped with %d", 0);
        // Waits until the log's thread is stuck on the folder, so the stop begins with both lines
        // still queued.
        QTRY_COMPARE(UserFolders::waiting(folder), 1);
        StderrCapture stderrText;
        QElapsedTimer took;
        took.start();
        log.stopLog();
        const qint64 stopped = took.elapsed();
        logf(log, module, LogSystem::LOG_NOTICE, "after the stop");
        const QString said = stderrText.take();
        // The stop must give up after about kStopWaitMs: 50 ms below allows for timer granularity,
        // kQueuedAtOnceMs above for a loaded machine.
        QVERIFY2(stopped >= LogSystem::kStopWaitMs - 50 && stopped < LogSystem::kStopWaitMs + kQueuedAtOnceMs,
                 qPrintable(QStringLiteral("the stop took %1 ms").arg(stopped)));
        // The message counts the two queued lines that were never written.
        QVERIFY2(said.contains(QStringLiteral("did not answer within %1 ms; 2 lines not written are lost")
                                   .arg(LogSystem::kStopWaitMs)),
                 qPrintable(said));

        share.release();
        QVERIFY(log.flush(kWrittenMs));
        // Once the folder answers, neither the two lost lines nor the line logged after the stop
        // reach any file.
        QVERIFY(fileLines(folder).isEmpty());
    }
};

QUILLO_TEST_MAIN(TestLogSystem)
#include "tst_LogSystem.moc"
