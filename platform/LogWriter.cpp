/*
 * Runs the log's writer thread over one queue of numbered entries: lines, counts of dropped lines,
 * a new logger, an open and a close. Calling threads queue entries under the mutex and return at
 * once. run takes them one at a time in number order and handles each with the lock released,
 * while m_handling marks the entry in hand. flush and finish wait until every number up to theirs
 * is handled; finish then removes the lines still queued but keeps the logger calls. end lets run
 * drain the queue and exit, then joins the thread, or detaches it when the entry in hand was given
 * up.
 */
#include "LogWriter.h"

#include "LogSystem.h"
#include "SysLogger.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <cstdio>

const QString &LogWriter::ownModule()
{
    static const QString module = QStringLiteral("quillo/osal");
    return module;
}

std::shared_ptr<LogWriter> LogWriter::make()
{
    // The thread's copy of the shared_ptr keeps the writer alive for as long as run lasts, even
    // after every other owner lets go.
    std::shared_ptr<LogWriter> writer(new LogWriter);
    writer->m_thread = std::thread([writer] { writer->run(); });
    return writer;
}

LogWriter::~LogWriter()
{
    // Closes a logger that is still open on whichever thread drops the last reference.
    if (m_loggerOpen)
        m_logger->close();
}

void LogWriter::write(const Line &line)
{
    QMutexLocker lock(&m_mutex);
    // Only Write entries count toward the bound. For example, with 10000 lines waiting, three
    // writes in a row become one Dropped entry with a count of 3; if another entry is queued
    // between them, the next drop starts a new note.
    if (m_queuedLines >= kMaxQueuedLines) {
        // One note for a run of lines dropped one after another, in their place among the lines kept.
        if (!m_queue.empty() && m_queue.back().kind == Entry::Dropped)
            ++m_queue.back().dropped;
        else
            queue(Entry{Entry::Dropped, 0, Line{line.time, 0, QString(), QString()}, 1, nullptr, {}});
        return;
    }
    ++m_queuedLines;
    queue(Entry{Entry::Write, 0, line, 0, nullptr, {}});
}

void LogWriter::setLogger(std::unique_ptr<SysLogger> logger)
{
    QMutexLocker lock(&m_mutex);
    queue(Entry{Entry::UseLogger, 0, {}, 0, std::move(logger), {}});
}

void LogWriter::open(std::function<void()> beforeOpen)
{
    QMutexLocker lock(&m_mutex);
    queue(Entry{Entry::Open, 0, {}, 0, nullptr, std::move(beforeOpen)});
}

void LogWriter::close()
{
    QMutexLocker lock(&m_mutex);
    queue(Entry{Entry::Close, 0, {}, 0, nullptr, {}});
}

void LogWriter::queue(Entry entry)
{
    // Numbers start at 1, so 0 can mean "none" in m_handling.
    entry.number = ++m_lastNumber;
    m_queue.push_back(std::move(entry));
    m_changed.wakeAll();
}

bool LogWriter::handledUpTo(quint64 number) const
{
    // The queue is in number order, so checking its front is enough. For example, with the front
    // at 8 and entry 7 in hand, number 7 counts as handled only once m_handling is back to 0.
    return (m_queue.empty() || m_queue.front().number > number) && (m_handling == 0 || m_handling > number);
}

bool LogWriter::waitForHandled(quint64 number, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    // The wait releases m_mutex while it sleeps and returns no later than the deadline.
    while (!handledUpTo(number) && !deadline.hasExpired())
        m_changed.wait(&m_mutex, deadline);
    return handledUpTo(number);
}

bool LogWriter::flush(int waitMs)
{
    QMutexLocker lock(&m_mutex);
    // m_lastNumber is read under the lock, so entries queued after this call are not waited for.
    return waitForHandled(m_lastNumber, waitMs);
}

bool LogWriter::finish(int waitMs)
{
    QMutexLocker lock(&m_mutex);
    const quint64 last = m_lastNumber;
    if (waitForHandled(last, waitMs))
        return true;
    // The logger's calls stay in order (a close still follows its open); only the lines go.
    int lost = 0;
    // Only entries up to the number read at the call are removed; Dropped entries were never
    // counted in m_queuedLines.
    for (auto entry = m_queue.begin(); entry != m_queue.end() && entry->number <= last;) {
        if (entry->kind == Entry::Write || entry->kind == Entry::Dropped) {
            lost += entry->kind == Entry::Write ? 1 : entry->dropped;
            m_queuedLines -= entry->kind == Entry::Write ? 1 : 0;
            entry = m_queue.erase(entry);
        } else {
            ++entry;
        }
    }
    // Tells end not to wait for the entry in hand; run clears it once that entry returns.
    m_abandoned = true;
    std::fprintf(stderr, "Quillo: the log file %s did not answer within %d ms; %d lines not written are lost\n",
                 qPrintable(m_description), waitMs, lost);
    return false;
}

void LogWriter::end(int waitMs)
{
    {
        QMutexLocker lock(&m_mutex);
        // With m_ending set, run still empties the queue before it leaves its loop.
        m_ending = true;
        m_changed.wakeAll();
        const QDeadlineTimer deadline(waitMs);
        while (!m_finished && !m_abandoned && !deadline.hasExpired())
            m_changed.wait(&m_mutex, deadline);
        if (!m_finished) {
            // Held in the kernel by a log folder that stalls: the thread keeps the writer until the call returns.
            m_thread.detach();
            return;
        }
    }
    m_thread.join();
}

void LogWriter::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // Sleeps until there is an entry or end has been asked for.
        while (m_queue.empty() && !m_ending)
            m_changed.wait(&m_mutex);
        if (m_queue.empty())
            break;
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        // Decremented when an entry is taken, so write's bound counts only the lines still
        // waiting.
        if (entry.kind == Entry::Write)
            --m_queuedLines;
        // While the lock is released, handledUpTo treats this entry as not yet handled.
        m_handling = entry.number;
        // Released so that a logger call that stalls never holds threads that queue entries or
        // wait.
        lock.unlock();
        handle(entry);
        // Whatever it holds (a logger replaced, a line's text) goes before the next entry is told handled.
        entry = Entry();
        lock.relock();
        m_handling = 0;
        // The entry that finish gave up on has now returned.
        m_abandoned = false;
        m_changed.wakeAll();
    }
    m_finished = true;
    m_changed.wakeAll();
}

void LogWriter::handle(Entry &entry)
{
    switch (entry.kind) {
    case Entry::Write:
        writeLine(entry.line);
        break;
    case Entry::Dropped:
        writeLine(
            {entry.line.time, LogSystem::LOG_WARNING, ownModule(),
             QStringLiteral("LogSystem - %1 lines were dropped while the log file was behind").arg(entry.dropped)});
        break;
    case Entry::UseLogger:
        if (m_loggerOpen)
            m_logger->close();
        m_loggerOpen = false;
        // This assignment deletes the old logger, after it was closed above, on this thread.
        m_logger = std::move(entry.logger);
        // m_wantOpen records an Open with no Close after it, so a logger set after startLog opens
        // at once, and one set before waits for the Open.
        if (m_wantOpen)
            openLogger();
        break;
    case Entry::Open:
        m_wantOpen = true;
        if (entry.beforeOpen)
            entry.beforeOpen();
        // With no logger yet, openLogger returns and lines go to stderr.
        openLogger();
        break;
    case Entry::Close:
        m_wantOpen = false;
        if (m_loggerOpen)
            m_logger->close();
        m_loggerOpen = false;
        break;
    }
}

void LogWriter::openLogger()
{
    if (!m_logger)
        return;
    // Read before the open, so finish's message can name a logger whose open stalls, and read
    // again afterwards in case opening changed it.
    setDescription(m_logger->description());
    m_loggerOpen = m_logger->open();
    // Reset so that the first write failure of the newly opened logger is reported.
    m_loggerFailing = false;
    const QString description = m_logger->description();
    setDescription(description);
    if (!m_loggerOpen)
        std::fprintf(stderr, "Quillo: cannot open the log file %s; logging to stderr\n", qPrintable(description));
}

void LogWriter::setDescription(const QString &description)
{
    // Locked because finish reads m_description from another thread.
    QMutexLocker lock(&m_mutex);
    m_description = description;
}

void LogWriter::writeLine(const Line &line)
{
    if (m_loggerOpen) {
        if (m_logger->write(line.time, line.level, line.module, line.text)) {
            // A write that succeeds resets the flag, so the next failure is reported again.
            m_loggerFailing = false;
            return;
        }
        if (!m_loggerFailing) {
            std::fprintf(stderr, "Quillo: cannot write the log file %s; logging to stderr\n",
                         qPrintable(m_logger->description()));
            m_loggerFailing = true;
        }
    }
    // Written as, for example, "14:03:07.250 [4] qt: some text": the time, the level number, the
    // module and the text.
    std::fprintf(stderr, "%s [%d] %s: %s\n", qPrintable(line.time.toString(QStringLiteral("HH:mm:ss.zzz"))), line.level,
                 qPrintable(line.module), qPrintable(line.text));
}
