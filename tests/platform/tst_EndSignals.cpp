#include "TestEnvironment.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

// The end signals in a process of their own, which ends as the program's main makes it end.
class TestEndSignals : public QObject
{
    Q_OBJECT

private:
    static void start(QProcess &helper, const char *mode)
    {
        helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/endSignalsHelper"),
                     {QString::fromLatin1(mode)});
        QVERIFY(helper.waitForStarted());
    }
    // Waits for the helper to print the line; false when it ended or took too long first.
    static bool waitFor(QProcess &helper, QByteArray *output, const QByteArray &line)
    {
        return QTest::qWaitFor(
                   [&] {
                       helper.waitForReadyRead(20);
                       *output += helper.readAllStandardOutput();
                       return output->contains(line + '\n') || helper.state() == QProcess::NotRunning;
                   },
                   30000)
               && output->contains(line + '\n');
    }

private Q_SLOTS:
    void aSignalEndsTheEventLoopOnce_data()
    {
        QTest::addColumn<int>("signo");
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("SIGTERM") << SIGTERM << QByteArray("loop");
        QTest::newRow("SIGINT") << SIGINT << QByteArray("loop");
        QTest::newRow("SIGHUP") << SIGHUP << QByteArray("loop");
        // Nobody is there to answer the dialog: it does not keep the program from ending.
        QTest::newRow("SIGTERM over a modal dialog") << SIGTERM << QByteArray("dialog");
    }
    void aSignalEndsTheEventLoopOnce()
    {
        QFETCH(int, signo);
        QFETCH(QByteArray, mode);
        QProcess helper;
        start(helper, mode.constData());
        QByteArray output;
        QVERIFY2(waitFor(helper, &output, "ready"), output.constData());
        QVERIFY(::kill(pid_t(helper.processId()), signo) == 0);
        QVERIFY(helper.waitForFinished(30000));
        output += helper.readAllStandardOutput();
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(output.count(QByteArray("end ") + QByteArray::number(signo) + '\n'), 1);
        if (mode == "dialog")
            QVERIFY2(output.contains("left the dialog"), output.constData());
    }

    void theSameSignalAgainEndsAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("SIGTERM twice") << SIGTERM << SIGTERM << true;
        QTest::newRow("Ctrl+C twice") << SIGINT << SIGINT << true;
        // A logout sends SIGHUP right behind SIGTERM: the end under way goes on.
        QTest::newRow("SIGTERM, then SIGHUP") << SIGTERM << SIGHUP << false;
    }
    // The end is under way (held, as by a long stop) when the next signal comes.
    void theSameSignalAgainEndsAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, atOnce);
        QProcess helper;
        start(helper, "held");
        QByteArray output;
        QVERIFY2(waitFor(helper, &output, "ready"), output.constData());
        QVERIFY(::kill(pid_t(helper.processId()), first) == 0);
        QVERIFY2(waitFor(helper, &output, "ending " + QByteArray::number(first)), output.constData());
        QVERIFY(::kill(pid_t(helper.processId()), second) == 0);
        // Without an end at once, the held end goes on to its normal exit.
        helper.write("go on\n");
        QVERIFY(helper.waitForFinished(30000));
        if (atOnce) {
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
            QCOMPARE(helper.error(), QProcess::Crashed);
        } else {
            QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
            QCOMPARE(helper.exitCode(), 0);
        }
    }
};

QUILLO_TEST_MAIN(TestEndSignals)
#include "tst_EndSignals.moc"
