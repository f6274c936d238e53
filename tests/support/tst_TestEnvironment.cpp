#include "TestEnvironment.h"

#include <QProcess>

class TestTestEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTestsFoldersGoWithItEvenWithNamesThatAreNoText();
};

void TestTestEnvironment::aTestsFoldersGoWithItEvenWithNamesThatAreNoText()
{
    QProcess child;
    child.start(TestEnvironment::inputPath("BYTE_NAMED_FILES"), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString root = QFile::decodeName(child.readAllStandardOutput().trimmed());
    QVERIFY(root.contains(QStringLiteral("quillo-test-")));
    QVERIFY2(!QFileInfo::exists(root), qPrintable(root + QStringLiteral(" outlived its test")));
}

QUILLO_TEST_MAIN(TestTestEnvironment)
#include "tst_TestEnvironment.moc"
