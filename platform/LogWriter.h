#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

class SysLogger;

// The log's writer thread: it owns the logger and makes every call on it (the file's opening, a new day's file,
// its retries, the work on its folder), taking what it was handed in the order it was handed. The log folder
// lies in the user's documents, which may be a share that stalls: then this thread waits, never a thread that
// logs, whose line is only queued. Each line is written as soon as it is handed over, not gathered with
// later ones: the last lines before a crash are the ones most wanted. The queue is bounded; lines past it are
// counted, and the count is written in their place once the writer has caught up. Lines the logger cannot take
// (it did not open, or refused the line) go to stderr, which says so once.
//
// Made by make(); the thread holds the writer too, so that a writer left in a call that stalls outlives its
// owner and ends on its own when the call returns.
class LogWriter
{
public:
    struct Line
    {
        QDateTime time;
        int level;
        QString module;
        QString text;
    };

    // Lines waiting for the writer at most. A log folder that stalls keeps them in memory meanwhile: a busy minute
    // logs a few hundred lines of some 100 bytes, so this keeps many minutes of them within about a megabyte.
    static constexpr int kMaxQueuedLines = 10000;

    // The module of the log's notes about itself.
    static const QString &ownModule();

    static std::shared_ptr<LogWriter> make();
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    // Each of these queues its work and returns at once.
    void write(const Line &line);
    // Replaces the logger (the earlier one closed and deleted); opened at once when the log is open.
    void setLogger(std::unique_ptr<SysLogger> logger);
    // Runs beforeOpen, when given, then opens the logger; lines are written into it from then on.
    void open(std::function<void()> beforeOpen);
    void close();

    // Waits until what was handed over before the call has been handled, for at most waitMs; true when it was.
    bool flush(int waitMs);
    // flush, after which the lines handed over before the call and still not written are given up: they are
    // lost, which stderr tells. False when any were.
    bool finish(int waitMs);
    // Ends the thread once it has handled what it was handed, waiting at most waitMs; a thread held in a call
    // that finish gave up on is not waited for. Only the destructor's caller's last call.
    void end(int waitMs);

private:
    struct Entry
    {
        enum Kind { Write, Dropped, UseLogger, Open, Close };
        Kind kind = Write;
        quint64 number = 0;
        Line line;
        int dropped = 0;
        std::unique_ptr<SysLogger> logger;
        std::function<void()> beforeOpen;
    };

    LogWriter() = default;
    void queue(Entry entry);
    void run();
    void handle(Entry &entry);
    void openLogger();
    void setDescription(const QString &description);
    void writeLine(const Line &line);
    // Whether everything up to the entry of that number has been handled (or given up).
    bool handledUpTo(quint64 number) const;
    // Waits, the mutex held, until it is; false when waitMs passed first.
    bool waitForHandled(quint64 number, int waitMs);

    // Guards the queue and the state below it that other threads read; never held across a call on the logger.
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<Entry> m_queue;
    int m_queuedLines = 0;
    quint64 m_lastNumber = 0;
    // The entry the thread is handling (0: none).
    quint64 m_handling = 0;
    // finish gave up on the entry being handled: end does not wait for it.
    bool m_abandoned = false;
    bool m_ending = false;
    bool m_finished = false;
    // The logger's name for messages about it, taken on the thread: the logger may be held in a call meanwhile.
    QString m_description;

    // The thread's own.
    std::unique_ptr<SysLogger> m_logger;
    bool m_wantOpen = false;
    bool m_loggerOpen = false;
    // The logger refused its last line: the lines go to stderr until it takes one again.
    bool m_loggerFailing = false;

    std::thread m_thread;
};
