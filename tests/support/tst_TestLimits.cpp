// Every test program's QtTest watchdog against the limit CTest gives it, read from CTest's own account of the
// tree: a program whose watchdog is unset is ended by QtTest at 300 s whatever CTest allows, and one set from a
// stale figure ends it before or long after CTest would.
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

class TestTestLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyProgramsWatchdogMatchesItsLimit();
};

namespace {

struct Limits
{
    double limitS = 0;
    QString watchdogMs;
};

// CTest's account of every QtTest program's limit and watchdog with the suite's machine scale set as given (a
// script or a benchmark has no such watchdog).
QHash<QString, Limits> limitsAt(int machineScale)
{
    QProcess ctest;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLO_TEST_MACHINE_SCALE"), QString::number(machineScale));
    ctest.setProcessEnvironment(environment);
    ctest.start(TestEnvironment::inputPath("QUILLO_CTEST"),
                {QStringLiteral("--show-only=json-v1"), QStringLiteral("--test-dir"),
                 TestEnvironment::inputPath("QUILLO_BUILD_TREE")});
    if (!ctest.waitForFinished(60000) || ctest.exitCode() != 0)
        return {};
    const QJsonArray tests = QJsonDocument::fromJson(ctest.readAllStandardOutput()).object()[u"tests"].toArray();
    QHash<QString, Limits> programs;
    for (const QJsonValue &test : tests) {
        if (!QFileInfo(test[u"command"][0].toString()).fileName().startsWith(QLatin1String("tst_")))
            continue;
        Limits &limits = programs[test[u"name"].toString()];
        for (const QJsonValue &property : test[u"properties"].toArray()) {
            if (property[u"name"].toString() == u"TIMEOUT")
                limits.limitS = property[u"value"].toDouble();
            if (property[u"name"].toString() == u"ENVIRONMENT") {
                for (const QJsonValue &variable : property[u"value"].toArray()) {
                    if (variable.toString().startsWith(QLatin1String("QTEST_FUNCTION_TIMEOUT=")))
                        limits.watchdogMs = variable.toString().section(u'=', 1);
                }
            }
        }
    }
    return programs;
}

} // namespace

void TestTestLimits::everyProgramsWatchdogMatchesItsLimit()
{
    const QHash<QString, Limits> quiet = limitsAt(1);
    // A busy machine's scale stretches every program's CTest limit; the test support stretches its watchdog
    // alike when the program starts (TestEnvironment::prepare).
    constexpr int kBusy = 3;
    const QHash<QString, Limits> busy = limitsAt(kBusy);
    QVERIFY(!quiet.isEmpty());
    QCOMPARE(busy.size(), quiet.size());
    for (auto it = quiet.cbegin(); it != quiet.cend(); ++it) {
        const QString &name = it.key();
        const double limitS = it->limitS;
        QVERIFY2(limitS > 0, qPrintable(name + QStringLiteral(" has no time limit")));
        bool isNumber = false;
        const double watchdogS = it->watchdogMs.toDouble(&isNumber) / 1000;
        QVERIFY2(isNumber, qPrintable(name + QStringLiteral(" leaves QtTest's watchdog at its 300 s")));
        // QtTest, which names the function that ran over, ends the program shortly before CTest would.
        QVERIFY2(watchdogS < limitS && watchdogS >= limitS * 0.9,
                 qPrintable(QStringLiteral("%1: watchdog %2 s, limit %3 s").arg(name).arg(watchdogS).arg(limitS)));
        QVERIFY2(busy.value(name).limitS == limitS * kBusy,
                 qPrintable(QStringLiteral("%1: limit %2 s on a busy machine, %3 s on a quiet one")
                                .arg(name)
                                .arg(busy.value(name).limitS)
                                .arg(limitS)));
        QCOMPARE(busy.value(name).watchdogMs, it->watchdogMs);
    }
}

QUILLO_TEST_MAIN(TestTestLimits)
#include "tst_TestLimits.moc"
