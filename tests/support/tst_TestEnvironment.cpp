#include "TestEnvironment.h"

#include <QProcess>

class TestTestEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTestsFoldersGoWithItHoweverItEnds_data();
    void aTestsFoldersGoWithItHoweverItEnds();
};

void TestTestEnvironment::aTestsFoldersGoWithItHoweverItEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QProcess::ExitStatus>("status");
    // Names that are no text, which QDir cannot name back to remove, in every case.
    QTest::newRow("exits") << QStringLiteral("exit") << QProcess::NormalExit;
    // QtTest's watchdog ends a program that runs past its limit this way.
    QTest::newRow("aborts") << QStringLiteral("abort") << QProcess::CrashExit;
    // The test runner's time limit.
    QTest::newRow("is killed") << QStringLiteral("kill") << QProcess::CrashExit;
}

void TestTestEnvironment::aTestsFoldersGoWithItHoweverItEnds()
{
    QFETCH(QString, ending);
    QFETCH(QProcess::ExitStatus, status);
    QProcess child;
    child.start(TestEnvironment::inputPath("BYTE_NAMED_FILES"), {ending});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), status);
    if (status == QProcess::NormalExit)
        QCOMPARE(child.exitCode(), 0);
    const QString root = QFile::decodeName(child.readAllStandardOutput().trimmed());
    QVERIFY(root.contains(QStringLiteral("quillo-test-")));
    const QString outlived = root + QStringLiteral(" outlived its test");
    // A test that ends as it should removes its folders itself, before it ends.
    if (status == QProcess::NormalExit)
        QVERIFY2(!QFileInfo::exists(root), qPrintable(outlived));
    // A process that could not clean up after itself leaves it to another, which may take a moment.
    constexpr int kRemovalMs = 10000;
    QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(root), qPrintable(outlived), kRemovalMs * TestTimeScale::total());
}

QUILLO_TEST_MAIN(TestTestEnvironment)
#include "tst_TestEnvironment.moc"
