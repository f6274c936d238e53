/*
 * Builds a separate home and runtime folder for each start of the program, below the test's root,
 * plus an environment that points the program at them. The constructor makes the folders, and
 * environment() then hands them over. holdFiles edits such an environment before the process
 * starts, and hangReport later reads the same home for logs. For a start that stalls, hangReport
 * gathers the program's error output, the ends of its logs and, where gdb exists, the stacks of
 * its threads into one failure message.
 */
#include "ProgramUser.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The sanitizer's run-time library the test itself was loaded with, which must come first in a preloaded list.
QString sanitizerRuntime()
{
    // Each line of the process's own memory map that maps a file ends in that file's path, which
    // starts at the line's first '/'.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    // The first line naming libasan.so wins, and the path is taken from that slash to the end of
    // the line.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("/libasan.so"))
            return QString::fromLocal8Bit(line.mid(at));
    }
    // A build without AddressSanitizer gives an empty string, and holdFiles then preloads only the
    // guard.
    return QString();
}

// How much of each log the report gives: the start's last steps, not its whole day.
constexpr int kLogTailLines = 40;
// gdb reads the program's libraries' symbols before it prints; a sanitized program's take a while on a
// loaded machine.
constexpr int kStacksWaitMs = 120000;

} // namespace

ProgramUser::ProgramUser(const QString &name, const QString &runtime)
{
    // Each name gets its own subfolder of the test root, so two users in one test never share a
    // home.
    const QString root = TestEnvironment::root() + QStringLiteral("/") + name;
    m_home = root + QStringLiteral("/home");
    // An empty runtime means a private folder under this user's root; a given one is used as it
    // is, and its mode is changed below too.
    m_runtime = runtime.isEmpty() ? root + QStringLiteral("/run") : runtime;
    QDir().mkpath(m_home);
    QDir().mkpath(m_runtime);
    // Owner-only access, the mode the XDG base directory rules ask of a runtime folder.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramUser::environment() const
{
    // Starts from the test process's whole environment as TestEnvironment::prepare set it, so its
    // bus address, TMPDIR and cache folder pass through; only these four variables are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    return env;
}

void ProgramUser::holdFiles(QProcessEnvironment *env, const QString &holds)
{
    const QString sanitizer = sanitizerRuntime();
    const QString guard = TestEnvironment::inputPath("QUILLO_FILE_CALL_GUARD");
    // The sanitizer library comes first and a colon separates the two, giving for example
    // "/lib/libasan.so:/build/guard.so".
    env->insert(QStringLiteral("LD_PRELOAD"), sanitizer.isEmpty() ? guard : sanitizer + QLatin1Char(':') + guard);
    env->insert(QStringLiteral("QUILLO_FILE_GUARD_HOLD"), holds);
    // The variable is removed from this environment only; the test process keeps its own value.
    env->remove(QStringLiteral("QUILLO_GUI_FILE_GUARD"));
}

QByteArray ProgramUser::hangReport(QProcess &program) const
{
    // Reading drains what QProcess buffered, so a later read of the same process's error output
    // starts after this point.
    QByteArray report = "\n--- its error output:\n" + program.readAllStandardError();
    // Every file ending in .log at any depth under this user's home, in the iterator's order.
    QDirIterator logs(m_home, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = log.readAll().split('\n');
        report += "\n--- the end of " + log.fileName().toUtf8() + ":\n";
        // Starts at max(0, size − 40): a 100-element split gives elements 60 to 99, and a shorter
        // file is given whole.
        for (qsizetype i = qMax<qsizetype>(0, lines.size() - kLogTailLines); i < lines.size(); ++i)
            report += lines.at(i) + '\n';
    }
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    // Without gdb, or once the program has ended, the report stops at the logs.
    if (gdb.isEmpty() || program.state() != QProcess::Running)
        return report;
    QProcess stacks;
    stacks.setProcessChannelMode(QProcess::MergedChannels);
    // gdb attaches to the process by its id, prints a backtrace of every thread in batch mode and
    // then exits.
    stacks.start(gdb, {QStringLiteral("-p"), QString::number(program.processId()), QStringLiteral("-batch"),
                       QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    // If gdb runs longer than the wait, the report holds whatever it printed by then.
    stacks.waitForFinished(kStacksWaitMs);
    return report + "\n--- its threads:\n" + stacks.readAll();
}
