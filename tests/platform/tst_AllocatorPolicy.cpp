/*
 * Runs the program's allocator setup in a child process of its own under chosen environments, and
 * checks both what that setup logged and where a large block ended up. Each data row pairs an
 * environment with the lines AllocatorPolicy::apply is expected to print, one per setting, and
 * with whether a 1 MiB block gets pages of its own. The test first strips every administrator
 * variable from the inherited environment so that each row starts from the same ground, then adds
 * the row's own variables. A setting the environment already names is expected to be left alone
 * and said so, while the other settings are still made.
 */
#include "TestEnvironment.h"

#include <QProcess>
#include <QtTest>

namespace {

// What an administrator may have set for the allocator before the program starts.
const QStringList kAdministratorVariables{QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("MALLOC_MMAP_THRESHOLD_"),
                                          QStringLiteral("MALLOC_TRIM_THRESHOLD_"), QStringLiteral("MALLOC_ARENA_MAX")};

// Builds the whole line as the child prints it, prefix included, so expected lines are compared in
// full.
QString logged(const QString &text)
{
    return QStringLiteral("5 quillo/osal: AllocatorPolicy::apply - ") + text;
}

// The lines for a setting the program makes itself; mallopt's answer of 1 is part of the compared
// text.
const QString kMmapSet = logged(QStringLiteral("mallopt(M_MMAP_THRESHOLD, 16777216) answered 1"));
const QString kTrimSet = logged(QStringLiteral("mallopt(M_TRIM_THRESHOLD, 9437184) answered 1"));
const QString kArenaSet = logged(QStringLiteral("mallopt(M_ARENA_MAX, 1) answered 1"));

} // namespace

// The allocator's settings as the program's start applies them, each in a process of its own with the
// environment an administrator may have set.
class TestAllocatorPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void administratorsSettingsAreKept_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("expected");
        // Whether a 1 MiB block gets pages of its own: the program's 16 MiB threshold keeps it in the heap, an
        // administrator's 64 KiB gives it its own.
        QTest::addColumn<bool>("ownPages");

        // With nothing set, all three settings are made, and the 16 MiB threshold keeps the 1 MiB
        // block in the heap.
        QTest::newRow("nothing set") << QStringList() << QStringList{kMmapSet, kTrimSet, kArenaSet} << false;
        QTest::newRow("mmap threshold tunable")
            << QStringList{QStringLiteral("GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536")}
            << QStringList{logged(QStringLiteral("glibc.malloc.mmap_threshold is left as GLIBC_TUNABLES sets it")),
                           kTrimSet, kArenaSet}
            << true;
        // arena_max sits among other tunables, one of them merely starting like trim_threshold;
        // only arena_max is expected to be left, so a tunable must match by its whole name and not
        // by its start.
        QTest::newRow("arena tunable among others")
            << QStringList{QStringLiteral("GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.arena_max=2:"
                                          "glibc.malloc.trim_threshold_unknown=1")}
            << QStringList{kMmapSet, kTrimSet,
                           logged(QStringLiteral("glibc.malloc.arena_max is left as GLIBC_TUNABLES sets it"))}
            << false;
        // The older MALLOC_MMAP_THRESHOLD_ variable counts like the tunable and is named in the
        // line as what set the value.
        QTest::newRow("older variable")
            << QStringList{QStringLiteral("MALLOC_MMAP_THRESHOLD_=65536")}
            << QStringList{logged(
                               QStringLiteral("glibc.malloc.mmap_threshold is left as MALLOC_MMAP_THRESHOLD_ sets it")),
                           kTrimSet, kArenaSet}
            << true;
    }
    void administratorsSettingsAreKept()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);
        QFETCH(bool, ownPages);

        // Removing every listed variable first keeps a setting in the tester's own environment
        // from changing what a row expects.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : kAdministratorVariables)
            env.remove(name);
        // The name is the text before the first '=', the value all the rest, later '=' included:
        // "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536" gives GLIBC_TUNABLES and
        // "glibc.malloc.mmap_threshold=65536".
        for (const QString &variable : std::as_const(environment))
            env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/allocatorPolicyChild"), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // filter keeps the matching lines in their order, so this checks which settings were
        // logged and in what order, ignoring the child's other output.
        QCOMPARE(lines.filter(QStringLiteral("AllocatorPolicy::apply")), expected);
        QVERIFY(!lines.isEmpty());
        // The child's last line reports the block's placement; the emptiness check before it keeps
        // last() from running on no output.
        QCOMPARE(lines.last(), QStringLiteral("own pages: %1").arg(ownPages ? 1 : 0));
    }
};

QUILLO_TEST_MAIN(TestAllocatorPolicy)
#include "tst_AllocatorPolicy.moc"
