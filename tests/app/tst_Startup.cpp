/*
 * Runs the real program in child processes, each under its own throwaway ProgramUser, with
 * environment settings that steer it (QUILLO_STARTUP_PROBE to quit or report once the window
 * shows, QUILLO_ANSWER_MESSAGE_BOXES to print message boxes to standard output). Each test waits
 * for the child, then checks its exit status, its standard output and error, and the Settings.ini
 * and log folder left in that user's home. start() builds every launch, and writeAged() back-dates
 * files that the program is expected to prune or keep. The second-start test also needs this
 * process's own application object to be a MyApp, which it casts qApp to.
 */
#include "LogSystem.h"
#include "MyApp.h"
#include "ProgramUser.h"
#include "TestEnvironment.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QWidget>

#include <csignal>

namespace {

// A start of the program, to its window or to its end: seconds in a plain build, several times that in the
// sanitized one, which stretches it as its watchdogs are stretched.
int startWaitMs()
{
    constexpr int kPlainMs = 30000;
    // The base time is multiplied by the shared time scale, so a scale of 4 gives 120000 ms for
    // every wait that uses it.
    return kPlainMs * TestTimeScale::total();
}

} // namespace

// Starts the real program the way a user does and checks what a start leaves behind. This test process
// is itself a first copy (its application object is the program's), so a second start can be seen
// activating it.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Each setting is split at its first '=': "A=b=c" inserts A with the value "b=c". start() only
    // launches the process, so callers must wait for it to start or finish themselves.
    static void start(QProcess &process, const ProgramUser &user, const QStringList &settings)
    {
        QProcessEnvironment env = user.environment();
        for (const QString &setting : settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        process.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        process.start();
    }

    static void writeAged(const QString &path, int daysOld)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        // Flushing before setting the time means the buffered bytes are already written, so
        // closing the file later writes nothing that would move the modification time back to now.
        file.flush();
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    }

private Q_SLOTS:
    // A start in an empty home should write the default settings, open today's log and prune old
    // logs.
    void aFreshStartWritesItsSettingsAndLog()
    {
        const ProgramUser user(QStringLiteral("fresh"));
        const QString logs = user.home() + QStringLiteral("/Documents/Quillo/logs");
        QVERIFY(QDir().mkpath(logs));
        // At 40 days this log is past the 30-day expiry and must be gone afterwards; the 2-day-old
        // log and the non-log zip file, however old, must remain.
        writeAged(logs + QStringLiteral("/Quillo250101-0001.log"), 40);
        writeAged(logs + QStringLiteral("/Quillo261201-0003.log"), 2);
        writeAged(logs + QStringLiteral("/class-photos.zip"), 400);

        QProcess quillo;
        start(quillo, user, {QStringLiteral("QUILLO_STARTUP_PROBE=quit")});
        QVERIFY(quillo.waitForFinished(startWaitMs()));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
        // The quit probe prints this line once the window is shown and then ends the program with
        // exit code 0.
        QVERIFY(QString::fromUtf8(quillo.readAllStandardOutput()).contains(QStringLiteral("window shown after")));

        QSettings settings(user.home() + QStringLiteral("/.local/share/Quillo/Settings.ini"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("language")).toString(), QStringLiteral("eng"));
        QCOMPARE(settings.value(QStringLiteral("logs/logLevel")).toInt(), 5);
        QCOMPARE(settings.value(QStringLiteral("logs/logFilesExpiryDate")).toInt(), 30);
        QCOMPARE(settings.value(QStringLiteral("logs/logFilesLocation")).toString(), logs);

        // Today's log file is named from yyMMdd plus a sequence number, which is 0001 for the
        // first log of the day.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        const QStringList left = QDir(logs).entryList(QDir::Files, QDir::Name);
        QCOMPARE(left,
                 QStringList({QStringLiteral("Quillo261201-0003.log"), QStringLiteral("Quillo%1-0001.log").arg(today),
                              QStringLiteral("class-photos.zip")}));
        QFile log(logs + QStringLiteral("/Quillo%1-0001.log").arg(today));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("[5] quillo/app: main - Quillo "))
                     && text.contains(QStringLiteral(" started")),
                 qPrintable(text));
    }

    // The log folder in the user's documents on a share that stops answering: the window shows and the program
    // ends as ever, the log's stop giving the folder its bound and telling what was lost.
    void aStalledLogFolderHoldsNeitherTheStartNorTheEnd()
    {
        const ProgramUser user(QStringLiteral("stalled-log"));
        const QString logs = user.home() + QStringLiteral("/Documents/Quillo/logs");
        QProcessEnvironment env = user.environment();
        env.insert(QStringLiteral("QUILLO_STARTUP_PROBE"), QStringLiteral("quit"));
        // Holds every file access under the log folder, which stands in for a network share that
        // has stopped answering.
        ProgramUser::holdFiles(&env, QStringLiteral("all=") + logs);
        QProcess quillo;
        quillo.setProcessEnvironment(env);
        quillo.setProgram(TestEnvironment::inputPath("QUILLO_BINARY"));
        QElapsedTimer took;
        took.start();
        quillo.start();
        // Within the start's own time, far below the guard's two minutes of a hold.
        const bool ended = quillo.waitForFinished(startWaitMs());
        // The child is killed and reaped before the check below, because a failed check returns
        // from the test at once and would leave the process running.
        if (!ended) {
            quillo.kill();
            quillo.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms").arg(took.elapsed())));
        QCOMPARE(quillo.exitCode(), 0);
        QVERIFY(QString::fromUtf8(quillo.readAllStandardOutput()).contains(QStringLiteral("window shown after")));
        const QString said = QString::fromUtf8(quillo.readAllStandardError());
        // Standard error must name the log's own stop bound, LogSystem::kStopWaitMs, as the time
        // that ran out.
        QVERIFY2(said.contains(QStringLiteral("did not answer within %1 ms").arg(LogSystem::kStopWaitMs)),
                 qPrintable(said));
        // The held folder is never created.
        QVERIFY(!QDir(logs).exists());
    }

    // Each row pairs the bytes written as Settings.ini with a text that must show up in standard
    // error or in a log.
    void badSettingsDoNotStopTheStart_data()
    {
        QTest::addColumn<QByteArray>("settingsFile");
        QTest::addColumn<QString>("sign");
        QTest::newRow("binary settings file are kept aside")
            << QByteArray("\x00\x01\x7f\xff binary", 12) << QStringLiteral("kept as");
        QTest::newRow("unknown language")
            << QByteArray("[General]\nlanguage=xyz\n") << QStringLiteral("No translation language/Lang_xyz.qm");
        QTest::newRow("log level out of range")
            << QByteArray("[logs]\nlogLevel=99\n") << QStringLiteral("Log level 99 is outside 0 to 7");
        QTest::newRow("log folder that cannot exist")
            << QByteArray("[logs]\nlogFilesLocation=/proc/quillo/logs\n") << QStringLiteral("cannot open the log file");
    }

    // The program must still start and end with exit code 0 whatever the settings file holds.
    void badSettingsDoNotStopTheStart()
    {
        QFETCH(QByteArray, settingsFile);
        QFETCH(QString, sign);
        // The user is named after the data tag, so every row starts from a home of its own.
        const ProgramUser user(QStringLiteral("bad-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString dataFolder = user.home() + QStringLiteral("/.local/share/Quillo");
        QVERIFY(QDir().mkpath(dataFolder));
        QFile settings(dataFolder + QStringLiteral("/Settings.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(settingsFile);
        settings.close();

        QProcess quillo;
        start(quillo, user, {QStringLiteral("QUILLO_STARTUP_PROBE=quit")});
        QVERIFY(quillo.waitForFinished(startWaitMs()));
        QCOMPARE(quillo.exitCode(), 0);
        // The sign may be printed to standard error or written to a log, depending on when it
        // arises, so both are searched together.
        QString said = QString::fromUtf8(quillo.readAllStandardError());
        const QStringList logs = QDir(user.home() + QStringLiteral("/Documents/Quillo/logs")).entryList(QDir::Files);
        for (const QString &name : logs) {
            QFile log(user.home() + QStringLiteral("/Documents/Quillo/logs/") + name);
            QVERIFY(log.open(QIODevice::ReadOnly));
            said += QString::fromUtf8(log.readAll());
        }
        QVERIFY2(said.contains(sign), qPrintable(said));
    }

    void aSecondStartActivatesTheFirstCopyAndLeavesNoTrace()
    {
        auto *app = dynamic_cast<MyApp *>(qApp);
        QVERIFY(app);
        QVERIFY(!app->isRunning());
        QWidget window;
        window.setWindowTitle(QStringLiteral("first copy"));
        window.show();
        QWidget other;
        other.show();
        app->setActivationWindow(&window, true);
        // Another window is made active first, so that the first window becoming active again can
        // only be the second start's doing.
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        // Same runtime folder as this process: the second start finds this copy.
        const ProgramUser user(QStringLiteral("second"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QProcess second;
        start(second, user, {QStringLiteral("QUILLO_ANSWER_MESSAGE_BOXES=1")});
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, startWaitMs());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // With message boxes answered automatically, the box's text is the second copy's whole
        // output.
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()),
                 QStringLiteral("message box: Quillo is already running!\n"));
        QTRY_COMPARE(QApplication::activeWindow(), &window);

        // A second copy opens no log and touches no setting.
        QVERIFY(!QFile::exists(user.home() + QStringLiteral("/.local/share/Quillo/Settings.ini")));
        QVERIFY(!QDir(user.home() + QStringLiteral("/Documents/Quillo")).exists());
    }

    void aKilledCopyDoesNotBlockTheNextStart()
    {
        const ProgramUser user(QStringLiteral("killed"));
        QProcess first;
        // The report probe keeps the program running after it announces its window, so it can be
        // killed while still holding its lock.
        start(first, user, {QStringLiteral("QUILLO_STARTUP_PROBE=report")});
        QVERIFY(first.waitForStarted());
        QByteArray shown;
        // Each read empties the output buffer, so the text is collected across tries; otherwise a
        // line split over two reads would never match.
        QTRY_VERIFY_WITH_TIMEOUT((shown += first.readAllStandardOutput()).contains("window shown"), startWaitMs());
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        QProcess next;
        start(next, user,
              {QStringLiteral("QUILLO_STARTUP_PROBE=quit"), QStringLiteral("QUILLO_ANSWER_MESSAGE_BOXES=1")});
        QVERIFY(next.waitForFinished(startWaitMs()));
        QCOMPARE(next.exitCode(), 0);
        const QString output = QString::fromUtf8(next.readAllStandardOutput());
        QVERIFY2(output.contains(QStringLiteral("window shown after")), qPrintable(output));
        // A message box here would mean the next start took the leftover lock for a running copy.
        QVERIFY2(!output.contains(QStringLiteral("message box")), qPrintable(output));

        // The next start's log tells that it took over the lock the killed copy left.
        const QString logs = user.home() + QStringLiteral("/Documents/Quillo/logs/");
        QString logged;
        const QStringList names = QDir(logs).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile log(logs + name);
            QVERIFY(log.open(QIODevice::ReadOnly));
            logged += QString::fromUtf8(log.readAll());
        }
        // The takeover must be logged exactly once across every log file in the folder.
        QCOMPARE(logged.count(QStringLiteral("InstanceGuard - took over the lock")), 1);
    }
};

// Runs TestStartup with a MyApp as the application object, which the second-start test depends on.
QUILLO_TEST_MAIN_APP(TestStartup, MyApp)
#include "tst_Startup.moc"
