#pragma once

#include "LogWriter.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdarg>
#include <functional>
#include <memory>

class SysLogger;

// The process-wide log. Areas register a module name once and log under its number; lines go to the logger
// set with setLogger once startLog has run. Lines logged before that are kept and written when the log
// starts, so that what happens before the log file is known is not lost. Lines that the logger cannot take
// (it could not be opened, or it fails later) go to stderr. Every operation is thread-safe, and none waits
// for the logger but stopLog and flush: the logger is the log's writer thread's (LogWriter), to which a
// line logged is only handed over.
class LogSystem
{
public:
    // A smaller number is a more severe level; a line is written when its level is at most the log level.
    enum LogLevel {
        LOG_EMERGENCY = 0,
        LOG_ALERT = 1,
        LOG_CRITICAL = 2,
        LOG_ERROR = 3,
        LOG_WARNING = 4,
        LOG_NOTICE = 5,
        LOG_INFO = 6,
        LOG_DEBUG = 7,
    };

    // How long stopLog waits for the lines still queued to be written. A log folder that answers takes them in
    // milliseconds, a share that answers at all within a second or two; past this the folder stalls, and the
    // program's end, bounded to 15 s after the log's stop (app/main.cpp kTeardownLimitMs), is not held for it.
    static constexpr int kStopWaitMs = 3000;

    LogSystem();
    // Stops the log as stopLog does; a writer thread held by the logger past that is left to end on its own.
    ~LogSystem();
    LogSystem(const LogSystem &) = delete;
    LogSystem &operator=(const LogSystem &) = delete;

    static LogSystem *getSysLogSystem();

    // Returns the module's number, the same number for a name registered before, or -1 for an empty name.
    int registerLoggedModule(const QString &name);
    // For tests: the next registration of name is refused (-1), as if the log could take no more modules.
    void refuseNextRegistration(const QString &name);
    void log(int module, LogLevel level, const char *format, va_list args);
    // Control characters in the text (line breaks included) are written escaped, so that text taken from
    // outside, such as a file name, can never start what looks like a line of its own.
    void logText(int module, LogLevel level, const QString &text);

    // Takes ownership of the logger, replacing (and deleting, on the writer thread) any earlier one.
    void setLogger(SysLogger *logger);
    // Levels outside LOG_EMERGENCY..LOG_DEBUG are brought into that range, and the log says so.
    void setLogLevel(int level);
    LogLevel logLevel() const;
    // Modules write nothing until logging is enabled; lines kept before the start are filtered at the start.
    void enableAllLog();
    // The logger is opened on the writer thread, after beforeOpen (when given) has run there: work on the log's
    // folder, which may stall as the file's opening may.
    void startLog(std::function<void()> beforeOpen = {});
    // Nothing more is written; the lines logged before are written and the logger closed, waited for
    // kStopWaitMs at most: the lines not written by then are lost, as stderr says.
    void stopLog();
    bool isStarted() const;
    // Waits until every line logged before the call has reached the logger (or stderr), for at most waitMs;
    // true when they did. For tests that read what was logged while the log runs.
    bool flush(int waitMs);

    // Routes Qt's own messages (qWarning and the like) into the module "qt" of the process-wide log.
    static void installQtMessageHandler();

private:
    using Line = LogWriter::Line;

    int moduleLocked(const QString &name);
    // Made with the first thing it is handed (a logger, the start): a log that is never given one starts no thread.
    LogWriter *writerLocked();

    mutable QMutex m_mutex;
    QStringList m_modules;
    LogLevel m_level = LOG_NOTICE;
    bool m_enabled = false;
    bool m_started = false;
    bool m_stopped = false;
    QString m_refusedName;
    QList<Line> m_pending;
    int m_droppedPending = 0;
    std::shared_ptr<LogWriter> m_writer;
};
