#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

// A process that ends without its application object going (Qt's exit when the display is lost) takes apart
// the fonts and paint engines a stream's thread draws its frames with: the thread must stop first, and have
// finished, Qt's own end of it included, however late a loaded machine lets that run.
class TestStreamWorkerExit : public QObject
{
    Q_OBJECT

private slots:
    void noFrameIsMadeWhileTheProcessEnds()
    {
        QProcess helper;
        // The helper ends as Qt does when the display is lost, its objects left in place: what it leaves is
        // no leak of the stream's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        helper.setProcessEnvironment(environment);
        helper.start(QCoreApplication::applicationDirPath() + "/streamExitHelper", QStringList());
        QVERIFY2(helper.waitForFinished(30000), "the helper did not end");
        const QByteArray output = helper.readAllStandardOutput();
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(output.trimmed(), QByteArray("frames made while the process ended: 0\nthreads still ending: 0"));
    }
};

QUILLO_TEST_MAIN(TestStreamWorkerExit)
#include "tst_StreamWorkerExit.moc"
