/*
 * Checks ModuleLog objects against the process log that CollectingLogger gathers. A named module
 * writes printf-style formatted lines that start with the level number and the module name. A
 * module with an empty name writes nothing. A module whose registration was refused stays silent
 * afterwards. Each test starts collecting, logs, waits for the lines, compares them and ends with
 * stopLog.
 */
#include "CollectingLogger.h"
#include "ModuleLog.h"
#include "TestEnvironment.h"

namespace {

// Instances at namespace scope exist before any test runs, so each test works on the same three
// modules.
ModuleLog captureLog("quillo/capture");
ModuleLog unnamedLog("");
ModuleLog refusedLog("quillo/refused");

} // namespace

class TestModuleLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logsUnderItsModuleWithFormattedArguments()
    {
        QStringList lines;
        CollectingLogger::collectProcessLog(&lines);
        LogSystem *log = LogSystem::getSysLogSystem();

        // The expected line shows LOG_DEBUG as the number 7 and %u filled in with 270.
        captureLog(LogSystem::LOG_DEBUG, "LumoVisionImpl::rotationChanged - DocCam rotate to %u degree", 270u);
        captureLog(LogSystem::LOG_CRITICAL, "CaptureImpl::saveImageToPath - %s",
                   qUtf8Printable(QStringLiteral("Ünïcode")));
        // A module without a name is never registered and logs nothing.
        unnamedLog(LogSystem::LOG_EMERGENCY, "never written");
        unnamedLog(LogSystem::LOG_EMERGENCY, "never written either");

        QVERIFY(CollectingLogger::waitForLines());
        QCOMPARE(lines,
                 QStringList({
                     QStringLiteral("7 quillo/capture: LumoVisionImpl::rotationChanged - DocCam rotate to 270 degree"),
                     QStringLiteral("2 quillo/capture: CaptureImpl::saveImageToPath - Ünïcode"),
                 }));
        // Registering the same name twice gives back the same value, so one name keeps one
        // registration.
        QCOMPARE(log->registerLoggedModule(QStringLiteral("quillo/capture")),
                 log->registerLoggedModule(QStringLiteral("quillo/capture")));
        log->stopLog();
    }

    void aRefusedRegistrationIsNotTriedAgain()
    {
        QStringList lines;
        CollectingLogger::collectProcessLog(&lines);
        LogSystem *log = LogSystem::getSysLogSystem();
        // Only the next registration of this name is refused, and refusedLog's first call is that
        // registration.
        log->refuseNextRegistration(QStringLiteral("quillo/refused"));
        refusedLog(LogSystem::LOG_EMERGENCY, "refused at registration");
        // The log would take the module now: only a module that asked again would get this line in.
        refusedLog(LogSystem::LOG_EMERGENCY, "after the refusal");
        captureLog(LogSystem::LOG_EMERGENCY, "another module still logs");
        QVERIFY(CollectingLogger::waitForLines());
        // Only captureLog's line arrives, with LOG_EMERGENCY shown as 0; neither refusedLog line
        // appears.
        QCOMPARE(lines, QStringList{QStringLiteral("0 quillo/capture: another module still logs")});
        log->stopLog();
    }
};

QUILLO_TEST_MAIN(TestModuleLog)
#include "tst_ModuleLog.moc"
