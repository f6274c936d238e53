/*
 * Keeps the process-wide log: each module name gets a number, which is its index in a list that
 * only grows, and each logged line is stamped with the time, has its control characters escaped
 * and is matched to its module's name. Until startLog, lines are buffered in memory; after it,
 * they pass the enabled flag and the level filter and are handed to the LogWriter, whose thread
 * does every write. stopLog queues a close, then waits for the writer without holding the lock.
 * The Qt message hook sends Qt's own messages into the same path, guarded against re-entry on the
 * same thread.
 */
#include "LogSystem.h"

#include "SysLogger.h"

#include <QMutexLocker>

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Lines kept before the log starts: start-up logs a few dozen; the bound only matters when the log is never
// started (a second copy of the program), where it caps the memory those lines take.
constexpr int kMaxPendingLines = 1000;

// Module name under which Qt's own messages are logged.
const QString kQtModule = QStringLiteral("qt");

// The handler that was installed before ours; passOn forwards messages to it.
QtMessageHandler previousHandler = nullptr;
// Set per thread while qtMessageHandler is inside logText, so a Qt message raised by the logging
// itself on that thread only goes to passOn.
thread_local bool inQtHandler = false;

// Maps Qt's five message types onto the log's levels; for example, QtCriticalMsg becomes LOG_ERROR
// (3).
LogSystem::LogLevel levelOfQtMessage(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogSystem::LOG_DEBUG;
    case QtInfoMsg:
        return LogSystem::LOG_INFO;
    case QtWarningMsg:
        return LogSystem::LOG_WARNING;
    case QtCriticalMsg:
        return LogSystem::LOG_ERROR;
    case QtFatalMsg:
        return LogSystem::LOG_EMERGENCY;
    }
    // Reached only for a type value outside Qt's enum.
    return LogSystem::LOG_WARNING;
}

// With no earlier handler, the bare message goes to stderr.
void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message raised while logging (the logger's own file error, say) must not recurse into the log.
    if (inQtHandler || type == QtFatalMsg) {
        // Fatal messages are only passed on and never queued for the writer thread.
        passOn(type, context, message);
        return;
    }
    LogSystem *log = LogSystem::getSysLogSystem();
    // Until the log file is written, Qt's messages stay visible on stderr as well.
    if (!log->isStarted())
        passOn(type, context, message);
    inQtHandler = true;
    // Registered on the first Qt message and then kept in a static that is never retried: if that
    // one registration returned -1, logText drops every later Qt message.
    static const int module = log->registerLoggedModule(kQtModule);
    log->logText(module, levelOfQtMessage(type), message);
    inQtHandler = false;
}

// C0 and C1 controls and the Unicode line and paragraph separators: any of them can make a viewer start
// a new line. The usual ones keep their C spelling; the others are written as their code.
QString escapeControlCharacters(const QString &text)
{
    const auto needsEscape = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // Fast path: text with nothing to escape is returned as it is.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!needsEscape(c)) {
            escaped += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += c.unicode() <= 0xFF ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                           : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

} // namespace

LogSystem::LogSystem() = default;

LogSystem::~LogSystem()
{
    // stopLog gives the queued lines up to kStopWaitMs; end then waits for the thread, but not for
    // an entry that finish gave up on.
    stopLog();
    if (m_writer)
        m_writer->end(kStopWaitMs);
}

LogSystem *LogSystem::getSysLogSystem()
{
    // A function-local static: it is made on the first call and lives until the program exits.
    static LogSystem instance;
    return &instance;
}

int LogSystem::registerLoggedModule(const QString &name)
{
    // The -1 needs no lock; logText drops any line logged under it, because it is below zero.
    if (name.isEmpty())
        return -1;
    QMutexLocker lock(&m_mutex);
    // The refusal is used up by the one matching registration, so the next registration of the
    // same name succeeds.
    if (!m_refusedName.isEmpty() && name == m_refusedName) {
        m_refusedName.clear();
        return -1;
    }
    return moduleLocked(name);
}

void LogSystem::refuseNextRegistration(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_refusedName = name;
}

// The caller holds m_mutex. For example, registering "a", "b", then "a" again gives 0, 1, then 0.
int LogSystem::moduleLocked(const QString &name)
{
    const qsizetype existing = m_modules.indexOf(name);
    if (existing >= 0)
        return int(existing);
    m_modules.append(name);
    return int(m_modules.size() - 1);
}

void LogSystem::log(int module, LogLevel level, const char *format, va_list args)
{
    // The printf-style format is expanded here, on the caller's thread.
    logText(module, level, QString::vasprintf(format, args));
}

void LogSystem::logText(int module, LogLevel level, const QString &text)
{
    // The timestamp and the escaping are done before the lock, so the lock covers only the module
    // lookup and the queueing; the time is when the call was made, even if the line waits.
    Line line{QDateTime::currentDateTime(), level, QString(), escapeControlCharacters(text)};
    QMutexLocker lock(&m_mutex);
    if (module < 0 || module >= m_modules.size())
        return;
    line.module = m_modules.at(module);
    // Buffered lines ignore m_enabled and m_level here; startLog applies both when it replays
    // them. Past 1000 lines, only a count is kept.
    if (!m_started && !m_stopped) {
        if (m_pending.size() < kMaxPendingLines)
            m_pending.append(line);
        else
            ++m_droppedPending;
        return;
    }
    // After the log stops (shutdown) nothing more is written.
    if (m_stopped)
        return;
    // For example, at the default LOG_NOTICE (5) a LOG_INFO (6) line is skipped and a LOG_WARNING
    // (4) line is written.
    if (m_enabled && level <= m_level)
        writerLocked()->write(line);
}

void LogSystem::setLogger(SysLogger *logger)
{
    // Owned from this point, so the logger is deleted even if it never reaches the writer; the
    // writer thread deletes whichever logger it replaces.
    std::unique_ptr<SysLogger> owned(logger);
    QMutexLocker lock(&m_mutex);
    writerLocked()->setLogger(std::move(owned));
}

void LogSystem::setLogLevel(int level)
{
    // For example, 9 becomes LOG_DEBUG (7) and -2 becomes LOG_EMERGENCY (0).
    const int clamped = qBound(int(LOG_EMERGENCY), level, int(LOG_DEBUG));
    {
        QMutexLocker lock(&m_mutex);
        m_level = LogLevel(clamped);
    }
    // Done after the lock is released, because registerLoggedModule and logText lock m_mutex
    // themselves. The warning goes through the filter it reports on: after -1 is clamped to 0, the
    // warning (level 4) is not written.
    if (clamped != level) {
        const int module = registerLoggedModule(LogWriter::ownModule());
        logText(module, LOG_WARNING,
                QStringLiteral("LogSystem::setLogLevel - Log level %1 is outside 0 to 7; using %2")
                    .arg(level)
                    .arg(clamped));
    }
}

LogSystem::LogLevel LogSystem::logLevel() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

void LogSystem::enableAllLog()
{
    QMutexLocker lock(&m_mutex);
    m_enabled = true;
}

void LogSystem::startLog(std::function<void()> beforeOpen)
{
    QMutexLocker lock(&m_mutex);
    if (m_started)
        return;
    m_started = true;
    // Clearing m_stopped lets a stopped log start again; lines logged between the stop and the
    // restart have already been dropped.
    m_stopped = false;
    LogWriter *writer = writerLocked();
    // The open is queued before the buffered lines, so the writer thread opens the logger (after
    // beforeOpen) before it writes them.
    writer->open(std::move(beforeOpen));
    // Emptying the buffer with exchange means no buffered line is written twice.
    const QList<Line> pending = std::exchange(m_pending, {});
    for (const Line &line : pending) {
        // If enableAllLog has not run yet, every buffered line is discarded here.
        if (m_enabled && line.level <= m_level)
            writer->write(line);
    }
    if (m_droppedPending > 0) {
        // The dropped count is written after the lines that were kept, although the dropped lines
        // were logged later.
        writer->write({QDateTime::currentDateTime(), LOG_WARNING, LogWriter::ownModule(),
                       QStringLiteral("LogSystem::startLog - %1 earlier lines were dropped").arg(m_droppedPending)});
        m_droppedPending = 0;
    }
}

void LogSystem::stopLog()
{
    std::shared_ptr<LogWriter> writer;
    {
        QMutexLocker lock(&m_mutex);
        // A stop without a start does nothing and leaves m_stopped false, so lines keep being
        // buffered.
        if (!m_started)
            return;
        m_started = false;
        m_stopped = true;
        // The shared_ptr copy keeps the writer alive after the lock is released. The close is
        // queued under the lock, after every line that has been handed over.
        writer = m_writer;
        writer->close();
    }
    // Not under the lock: the threads that log meanwhile drop their lines at once instead of waiting too.
    writer->finish(kStopWaitMs);
}

bool LogSystem::isStarted() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

bool LogSystem::flush(int waitMs)
{
    std::shared_ptr<LogWriter> writer;
    {
        QMutexLocker lock(&m_mutex);
        writer = m_writer;
    }
    // Without a writer nothing was ever handed over, so there is nothing to wait for.
    return !writer || writer->flush(waitMs);
}

void LogSystem::installQtMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(qtMessageHandler);
    // Installing twice returns our own handler; keeping it as the previous one would make passOn
    // call itself.
    if (previous != qtMessageHandler)
        previousHandler = previous;
}

LogWriter *LogSystem::writerLocked()
{
    // Made lazily; make() starts the writer's thread.
    if (!m_writer)
        m_writer = LogWriter::make();
    return m_writer.get();
}
