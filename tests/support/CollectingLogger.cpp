/*
 * Routes the process-wide log into a test's string list: collectProcessLog installs a
 * CollectingLogger at debug level with every log enabled, write appends each line, and
 * waitForLines flushes the log's writer thread, giving up after a minute.
 */
#include "CollectingLogger.h"

#include "LogSystem.h"

namespace {

// A loaded machine's log writer takes a line in milliseconds: this only bounds a writer that hangs.
constexpr int kLinesWaitMs = 60000;

} // namespace

CollectingLogger::CollectingLogger(QStringList *lines)
    : m_lines(lines)
{
}

void CollectingLogger::collectProcessLog(QStringList *lines)
{
    LogSystem *log = LogSystem::getSysLogSystem();
    log->setLogger(new CollectingLogger(lines));
    log->setLogLevel(LogSystem::LOG_DEBUG);
    log->enableAllLog();
    log->startLog();
}

bool CollectingLogger::waitForLines()
{
    return LogSystem::getSysLogSystem()->flush(kLinesWaitMs);
}

bool CollectingLogger::open()
{
    return true;
}

bool CollectingLogger::write(const QDateTime &, int level, const QString &module, const QString &text)
{
    // Level 3, module Db and text open give "3 Db: open"; the time is dropped.
    m_lines->append(QStringLiteral("%1 %2: %3").arg(level).arg(module, text));
    return true;
}

void CollectingLogger::close()
{
}

QString CollectingLogger::description() const
{
    return QStringLiteral("collected lines");
}
