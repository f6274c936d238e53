#include "AviProbe.h"
#include "AviRepair.h"
#include "ProgramUser.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>

#include <csignal>
#include <cstdio>

#include <unistd.h>

// The real program recording when the session around it ends: the file must play in another player at once,
// without waiting for the next start's repair.
class TestEndOfSession : public QObject
{
    Q_OBJECT

private:
    // Long enough for a start, the count-down and the first seconds of a recording on a loaded machine.
    static constexpr int kRecordingWaitMs = 60000;
    // A stop finishes the file within its own limits (the microphone's close, the index), with room to spare.
    static constexpr int kEndWaitMs = 30000;
    // The recording runs this long before its session ends.
    static constexpr int kRecordedMs = 1500;
    // The folder's first watch reading (its poll ticks every 300 ms) and the store's look at it have begun.
    static constexpr int kStallSetInMs = 1500;

    // The program on that display with the environment of a start; probe is the startup probe's mode.
    static void start(QProcess &quillo, const ProgramUser &user, const QString &display, const QString &probe)
    {
        QProcessEnvironment env = user.environment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), probe);
        // The test script's sound server, with its silent microphone.
        if (!qEnvironmentVariableIsEmpty("QUILLO_TEST_PULSE_SERVER"))
            env.insert(QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("QUILLO_TEST_PULSE_SERVER"));
        quillo.setProcessEnvironment(env);
        quillo.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        quillo.start();
        QVERIFY(quillo.waitForStarted());
    }

    // Reads the program's output into output until it holds line, or the program has ended.
    static void waitForLine(QProcess &quillo, const ProgramUser &user, QByteArray &output, const QByteArray &line)
    {
        const bool ended = QTest::qWaitFor(
            [&] {
                quillo.waitForReadyRead(20);
                output += quillo.readAllStandardOutput();
                return output.contains(line) || quillo.state() == QProcess::NotRunning;
            },
            kRecordingWaitMs);
        if (!ended || !output.contains(line)) {
            // Longer than a failure's message may be.
            std::fprintf(stderr, "%s\n", user.hangReport(quillo).constData());
            QFAIL(qPrintable(QStringLiteral("no \"%1\" within %2 ms: %3")
                                 .arg(QString::fromLatin1(line))
                                 .arg(kRecordingWaitMs)
                                 .arg(QString::fromLocal8Bit(output))));
        }
    }

    // The program on that display, recording from its tool panel's Record button.
    static void startRecording(QProcess &quillo, const ProgramUser &user, const QString &display)
    {
        start(quillo, user, display, QStringLiteral("record"));
        if (QTest::currentTestFailed())
            return;
        QByteArray output;
        waitForLine(quillo, user, output, "recording after");
        QTest::qWait(kRecordedMs);
    }

    // An X server of the test's own, whose end is the display going; gives its display name.
    static QString startServer(QProcess &server)
    {
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x720x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server.waitForStarted())
            return {};
        QByteArray number;
        const bool answered = QTest::qWaitFor(
            [&] {
                server.waitForReadyRead(20);
                number += server.readAllStandardOutput();
                return number.contains('\n') || server.state() == QProcess::NotRunning;
            },
            kEndWaitMs);
        return answered && number.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed())
                                                 : QString();
    }

    // Ends the display's server, then waits for the program. The toolkit's exit tears the process down with its
    // threads still running, which may crash it (or hang a sanitizer's report of that) once its files are seen
    // to: the files are what must hold, whatever becomes of the rest.
    static void endDisplay(QProcess &server, QProcess &quillo)
    {
        server.kill();
        QVERIFY(server.waitForFinished());
        if (!quillo.waitForFinished(kEndWaitMs)) {
            quillo.kill();
            quillo.waitForFinished();
        }
    }

    static QDir media(const ProgramUser &user)
    {
        return QDir(user.home() + QStringLiteral("/Documents/Quillo/Media Library"));
    }

    // The recording in the user's media folder reads whole in an independent player.
    static void verifyPlayable(const ProgramUser &user)
    {
        const QStringList files = media(user).entryList({QStringLiteral("*.avi")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = media(user).filePath(files.first());
        QVERIFY2(!AviRepair::isUnfinished(file), qPrintable(file));
        const AviProbe probe(file);
        QVERIFY2(probe.readable(), probe.failure());
        const QJsonObject video = probe.stream(QStringLiteral("video"));
        // A finished file states its length; an unfinished one has none ("N/A") until a repair.
        QVERIFY2(video.value(QStringLiteral("duration")).toString().toDouble() > 0,
                 qPrintable(video.value(QStringLiteral("duration")).toString()));
        QVERIFY(video.value(QStringLiteral("nb_read_frames")).toString().toInt() > 0);
        QCOMPARE(probe.decodingErrors(), QByteArray());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QUILLO_TEST_DISPLAY"))
            QSKIP("needs the test script's X server");
    }

    void aSignalEndsTheRecordingAsACloseDoes_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aSignalEndsTheRecordingAsACloseDoes()
    {
        QFETCH(int, signo);
        const ProgramUser user(QString::fromLatin1(QTest::currentDataTag()));
        QProcess quillo;
        startRecording(quillo, user, qEnvironmentVariable("QUILLO_TEST_DISPLAY"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(::kill(pid_t(quillo.processId()), signo) == 0);
        QVERIFY(quillo.waitForFinished(kEndWaitMs));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
        verifyPlayable(user);
        // What a close writes is written.
        QSettings settings(user.home() + QStringLiteral("/.local/share/Quillo/Settings.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("NOT_FIRST_TIME_LAUNCH")).toBool(), true);
        QVERIFY(settings.contains(QStringLiteral("TOOLS_PANEL_STATUS")));
        QVERIFY(settings.contains(QStringLiteral("medialibrary/height")));
    }

    // The media folder is on a share that stops answering once it is shown: the window's and the workers'
    // readings of it hang for good. Closed by a signal, the program gives up its single-instance place while
    // it still waits for its workers, so that a new start opens its window meanwhile, and ends within its
    // end's bounds.
    void aFolderThatHangsHoldsNeitherTheEndNorTheNextStart()
    {
        const ProgramUser user(QStringLiteral("stalled"));
        const QString media = user.home() + QStringLiteral("/Documents/Quillo/Media Library");
        QVERIFY(QDir().mkpath(media));
        const QString lock = QDir(user.runtime()).filePath(QStringLiteral("quillo-%1.lock").arg(::getuid()));
        QProcessEnvironment env = user.environment();
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUILLO_TEST_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), QStringLiteral("report"));
        env.insert(QStringLiteral("QUILLO_STALLED_FOLDER"), media);
        QProcess quillo;
        quillo.setProcessEnvironment(env);
        quillo.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        quillo.start();
        QVERIFY(quillo.waitForStarted());
        QByteArray output;
        const auto shown = [&output](QProcess &process) {
            process.waitForReadyRead(20);
            output += process.readAllStandardOutput();
            return output.contains("window shown after") || process.state() == QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor([&] { return shown(quillo); }, kRecordingWaitMs));
        QVERIFY2(output.contains("window shown after"), output.constData());
        QVERIFY(QFileInfo::exists(lock));
        // The watch's and the store's readings of the folder begin, and hang.
        QTest::qWait(kStallSetInMs);
        QVERIFY(::kill(pid_t(quillo.processId()), SIGTERM) == 0);
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(lock) || quillo.state() == QProcess::NotRunning; },
                                kEndWaitMs));
        const bool releasedWhileEnding = quillo.state() == QProcess::Running;

        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), QStringLiteral("quit"));
        env.insert(QStringLiteral("QUILLO_ANSWER_MESSAGE_BOXES"), QStringLiteral("1"));
        env.remove(QStringLiteral("QUILLO_STALLED_FOLDER"));
        QProcess next;
        next.setProcessEnvironment(env);
        next.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        next.start();
        QVERIFY(next.waitForStarted());

        const bool ended = quillo.state() == QProcess::NotRunning || quillo.waitForFinished(kEndWaitMs);
        if (!ended) {
            quillo.kill();
            quillo.waitForFinished();
        }
        QVERIFY2(ended, quillo.readAllStandardError().constData());
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
        QVERIFY2(releasedWhileEnding, "the lock was kept until the process ended");
        QSettings settings(user.home() + QStringLiteral("/.local/share/Quillo/Settings.ini"), QSettings::IniFormat);
        QVERIFY(settings.contains(QStringLiteral("medialibrary/height")));

        output.clear();
        QVERIFY(QTest::qWaitFor([&] { return shown(next); }, kRecordingWaitMs));
        QVERIFY2(output.contains("window shown after"), output.constData());
        QVERIFY(next.waitForFinished(kEndWaitMs));
        QCOMPARE(next.exitCode(), 0);
    }

    // The recording's folder takes no write for 40 s (a share that stalls) when the session ends: longer than
    // any bound on the end's total time, yet the program waits for the recording's finish, which goes on as
    // soon as the folder answers, says in its log that it waits, and leaves a finished file.
    void aFolderThatStallsAtTheEndIsWaitedFor()
    {
        constexpr int kStallMs = 40000;
        const ProgramUser user(QStringLiteral("stalled writes"));
        const QString flag = QDir(user.home()).filePath(QStringLiteral("writes-stalled"));
        qputenv("QUILLO_STALLED_WRITES", QFile::encodeName(flag));
        const auto unset = qScopeGuard([] { qunsetenv("QUILLO_STALLED_WRITES"); });
        QProcess quillo;
        startRecording(quillo, user, qEnvironmentVariable("QUILLO_TEST_DISPLAY"));
        if (QTest::currentTestFailed())
            return;
        const auto end = qScopeGuard([&quillo, &flag] {
            QFile::remove(flag);
            if (!quillo.waitForFinished(kEndWaitMs))
                quillo.kill();
        });
        QFile stall(flag);
        QVERIFY(stall.open(QIODevice::WriteOnly));
        stall.close();
        // Pictures and sound go on being captured while the folder takes nothing.
        QTest::qWait(kRecordedMs);
        QVERIFY(::kill(pid_t(quillo.processId()), SIGTERM) == 0);
        QVERIFY2(!quillo.waitForFinished(kStallMs), "the program ended while its recording's folder took nothing");
        QVERIFY(QFile::remove(flag));
        QVERIFY(quillo.waitForFinished(kEndWaitMs));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
        verifyPlayable(user);
        const QString file = media(user).filePath(media(user).entryList({QStringLiteral("*.avi")}).first());
        // What was captured up to the signal is in it, the stall's stretch included.
        const double seconds =
            AviProbe(file).stream(QStringLiteral("video")).value(QStringLiteral("duration")).toString().toDouble();
        QVERIFY2(seconds >= 2.0 * kRecordedMs / 1000 - 0.5, qPrintable(QString::number(seconds)));
        QByteArray log;
        QDirIterator logs(user.home(), {QStringLiteral("Quillo*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile read(logs.next());
            if (read.open(QIODevice::ReadOnly))
                log += read.readAll();
        }
        QVERIFY2(log.contains("Quillo ends once the stopped recording is finished"), log.right(2000).constData());
        QVERIFY(log.contains("the stopped recording is finished"));
    }

    // A logout ends the X server first: the program cannot go on, but the file is finished before it ends.
    void theDisplayGoingFinishesTheRecording()
    {
        QProcess server;
        const QString display = startServer(server);
        if (display.isEmpty())
            QSKIP("no Xvfb to end");
        const ProgramUser user(QStringLiteral("display"));
        QProcess quillo;
        startRecording(quillo, user, display);
        if (QTest::currentTestFailed()) {
            server.kill();
            server.waitForFinished();
            return;
        }
        endDisplay(server, quillo);
        verifyPlayable(user);
    }

    void aCountDownCutShortLeavesNoFile_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the display going") << QStringLiteral("display");
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
        // Nothing of the program runs at a kill: the next start finds the file.
        QTest::newRow("SIGKILL") << QStringLiteral("SIGKILL");
    }
    // The session ending during the count-down: the file made as the count began holds nothing yet. It is
    // neither left for the library to list, nor set aside by the next start under a name the user would
    // wonder about.
    void aCountDownCutShortLeavesNoFile()
    {
        QFETCH(QString, end);
        QProcess server;
        QString display = qEnvironmentVariable("QUILLO_TEST_DISPLAY");
        if (end == QLatin1String("display")) {
            display = startServer(server);
            if (display.isEmpty())
                QSKIP("no Xvfb to end");
        }
        const auto stopServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished();
        });
        const ProgramUser user(QStringLiteral("countdown-") + end);
        QProcess quillo;
        start(quillo, user, display, QStringLiteral("record"));
        QByteArray output;
        waitForLine(quillo, user, output, "count-down after");
        if (QTest::currentTestFailed())
            return;
        // The count-down's recording is readied: its file is there, with nothing in it yet (made by the capture
        // thread, a moment after the count began).
        QTRY_COMPARE_WITH_TIMEOUT(media(user).entryList({QStringLiteral("*.avi")}, QDir::Files).size(), 1, kEndWaitMs);
        if (end == QLatin1String("display")) {
            endDisplay(server, quillo);
        } else {
            QVERIFY(::kill(pid_t(quillo.processId()), end == QLatin1String("SIGTERM") ? SIGTERM : SIGKILL) == 0);
            QVERIFY(quillo.waitForFinished(kEndWaitMs));
        }
        output += quillo.readAllStandardOutput();
        QVERIFY2(!output.contains("recording after"), "the count-down ended before the session did");
        if (end != QLatin1String("SIGKILL"))
            QCOMPARE(media(user).entryList({QStringLiteral("*.avi")}, QDir::Files), QStringList());

        // The next start's repair looks at what a kill left.
        QProcess next;
        start(next, user, qEnvironmentVariable("QUILLO_TEST_DISPLAY"), QStringLiteral("report"));
        QByteArray nextOutput;
        waitForLine(next, user, nextOutput, "window shown after");
        QTRY_COMPARE_WITH_TIMEOUT(media(user).entryList({QStringLiteral("*.avi")}, QDir::Files), QStringList(),
                                  kEndWaitMs);
        QCOMPARE(media(user).entryList({QStringLiteral("*.avi*")}, QDir::Files), QStringList());
        QVERIFY(::kill(pid_t(next.processId()), SIGTERM) == 0);
        QVERIFY(next.waitForFinished(kEndWaitMs));
    }
};

QUILLO_TEST_MAIN(TestEndOfSession)
#include "tst_EndOfSession.moc"
