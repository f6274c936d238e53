/*
 * Sends every line of the process-wide log into a list shared with a SharedListLogger. The
 * constructor installs that logger at debug level with all logging enabled, and starts the log if
 * it is not running yet. lines() and contains() first wait on CollectingLogger::waitForLines, so
 * each read sees the lines logged before it. The shared pointer keeps the list alive for as long
 * as either the capture or the logger holds it.
 */
#include "LogCapture.h"

#include "CollectingLogger.h"
#include "LogSystem.h"
#include "SysLogger.h"

namespace {

class SharedListLogger : public SysLogger
{
public:
    explicit SharedListLogger(std::shared_ptr<QStringList> lines)
        : m_lines(std::move(lines))
    {
    }
    bool open() override { return true; }
    bool write(const QDateTime &, int, const QString &module, const QString &text) override
    {
        // Each line reads "module: text", so contains() can match a module name, a message, or
        // text that spans the two.
        m_lines->append(module + QStringLiteral(": ") + text);
        return true;
    }
    void close() override {}
    QString description() const override { return QStringLiteral("test capture"); }

private:
    std::shared_ptr<QStringList> m_lines;
};

} // namespace

LogCapture::LogCapture()
    : m_lines(std::make_shared<QStringList>())
{
    LogSystem *log = LogSystem::getSysLogSystem();
    log->setLogger(new SharedListLogger(m_lines));
    log->setLogLevel(LogSystem::LOG_DEBUG);
    log->enableAllLog();
    if (!log->isStarted())
        log->startLog();
}

LogCapture::~LogCapture()
{
    // Swaps in a logger with a list of its own, so lines logged after the capture is gone no
    // longer reach m_lines.
    LogSystem::getSysLogSystem()->setLogger(new SharedListLogger(std::make_shared<QStringList>()));
}

QStringList LogCapture::lines() const
{
    CollectingLogger::waitForLines();
    return *m_lines;
}

bool LogCapture::contains(const QString &text) const
{
    CollectingLogger::waitForLines();
    for (const QString &line : std::as_const(*m_lines)) {
        if (line.contains(text))
            return true;
    }
    return false;
}
