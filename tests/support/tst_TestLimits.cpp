// Every test program's QtTest watchdog against the limit CTest gives it, read from CTest's own account of the
// tree: a program whose watchdog is unset is ended by QtTest at 300 s whatever CTest allows, and one set from a
// stale figure ends it before or long after CTest would.
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

class TestTestLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyProgramsWatchdogMatchesItsLimit();
};

void TestTestLimits::everyProgramsWatchdogMatchesItsLimit()
{
    QProcess ctest;
    ctest.start(TestEnvironment::inputPath("QUILLO_CTEST"),
                {QStringLiteral("--show-only=json-v1"), QStringLiteral("--test-dir"),
                 TestEnvironment::inputPath("QUILLO_BUILD_TREE")});
    QVERIFY(ctest.waitForFinished(60000));
    QCOMPARE(ctest.exitCode(), 0);
    const QJsonArray tests = QJsonDocument::fromJson(ctest.readAllStandardOutput()).object()[u"tests"].toArray();
    QVERIFY(!tests.isEmpty());
    int programs = 0;
    for (const QJsonValue &test : tests) {
        const QString name = test[u"name"].toString();
        // The QtTest programs; a script or a benchmark has no such watchdog.
        if (!QFileInfo(test[u"command"][0].toString()).fileName().startsWith(QLatin1String("tst_")))
            continue;
        ++programs;
        double limitS = 0;
        QString watchdogMs;
        for (const QJsonValue &property : test[u"properties"].toArray()) {
            if (property[u"name"].toString() == u"TIMEOUT")
                limitS = property[u"value"].toDouble();
            if (property[u"name"].toString() == u"ENVIRONMENT") {
                for (const QJsonValue &variable : property[u"value"].toArray()) {
                    if (variable.toString().startsWith(QLatin1String("QTEST_FUNCTION_TIMEOUT=")))
                        watchdogMs = variable.toString().section(u'=', 1);
                }
            }
        }
        QVERIFY2(limitS > 0, qPrintable(name + QStringLiteral(" has no time limit")));
        bool isNumber = false;
        const double watchdogS = watchdogMs.toDouble(&isNumber) / 1000;
        QVERIFY2(isNumber, qPrintable(name + QStringLiteral(" leaves QtTest's watchdog at its 300 s")));
        // QtTest, which names the function that ran over, ends the program shortly before CTest would.
        QVERIFY2(watchdogS < limitS && watchdogS >= limitS * 0.9,
                 qPrintable(QStringLiteral("%1: watchdog %2 s, limit %3 s").arg(name).arg(watchdogS).arg(limitS)));
    }
    QVERIFY(programs > 0);
}

QUILLO_TEST_MAIN(TestTestLimits)
#include "tst_TestLimits.moc"
