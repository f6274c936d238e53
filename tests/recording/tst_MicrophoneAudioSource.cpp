#include "AudioInputs.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A microphone the sound server keeps suspended: it opens, and no sound ever comes.
const QString kSuspendedSource = QStringLiteral("quillo_test_suspended");
const QString kSuspendedDescription = QStringLiteral("QuilloTestSuspendedMicrophone");

} // namespace

// The microphone on a real sound server, in a process of its own whose end is watched.
class TestMicrophoneAudioSource : public QObject
{
    Q_OBJECT

private:
    QByteArray m_module;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everySoundClientEndsBeforeTheApplication();
    void aSuspendedMicrophoneIsGivenUpAndLeavesNothingBehind();
};

void TestMicrophoneAudioSource::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUILLO_TEST_PULSE") || qEnvironmentVariableIsEmpty("QUILLO_TEST_PULSE_SERVER"))
        QSKIP("needs the sound server of the test script");
    // The test's own runtime folder hides the server; its address is given instead, also to the helper.
    qputenv("PULSE_SERVER", qgetenv("QUILLO_TEST_PULSE_SERVER"));
    QVERIFY2(AudioInputs::pactl({"load-module", "module-sine-source", "source_name=" + kSuspendedSource, "rate=8000",
                                 "source_properties=device.description=" + kSuspendedDescription},
                                &m_module),
             "cannot load a sine source");
    QVERIFY2(AudioInputs::pactl({"suspend-source", kSuspendedSource, "1"}), "cannot suspend the source");
}

void TestMicrophoneAudioSource::cleanupTestCase()
{
    if (!m_module.isEmpty())
        AudioInputs::pactl({"unload-module", QString::fromLatin1(m_module)});
}

// The recording service with its volume controller, and its level meter on a suspended microphone, as the
// program lives: none of their connections outlives the application object.
void TestMicrophoneAudioSource::everySoundClientEndsBeforeTheApplication()
{
    // A connection torn down among the statics after main has returned aborted the process only now and then.
    constexpr int kLives = 12;
    for (int life = 1; life <= kLives; ++life) {
        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + "/soundClientsHelper", {kSuspendedDescription});
        QVERIFY(helper.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput()).trimmed();
        const QString where = QStringLiteral("life %1: %2\n%3")
                                  .arg(life)
                                  .arg(output, QString::fromLocal8Bit(helper.readAllStandardError()));
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, qPrintable(where));
        QCOMPARE(output, QStringLiteral("connections left: 0"));
    }
}

void TestMicrophoneAudioSource::aSuspendedMicrophoneIsGivenUpAndLeavesNothingBehind()
{
    QProcess helper;
    helper.start(QCoreApplication::applicationDirPath() + "/microphoneHelper", {kSuspendedDescription});
    // Two rounds of a recording's and a meter's open, each well within a few give-ups' time.
    QVERIFY(helper.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    qInfo("%s", qPrintable(output));
    // The process ends as a program does, its sound client torn down with no open left waiting in it.
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, qPrintable(errors));
    const QRegularExpression line(QStringLiteral("round (\\d): (.+), threads (\\d+)"));
    QList<int> threads;
    for (auto match = line.globalMatch(output); match.hasNext();) {
        const QRegularExpressionMatch round = match.next();
        QCOMPARE(round.captured(2), QStringLiteral("given up"));
        threads.append(round.captured(3).toInt());
    }
    QCOMPARE(threads.size(), 2);
    // The first round's count holds the sound client's own threads; a second microphone given up adds none.
    QVERIFY2(threads.at(1) <= threads.at(0), qPrintable(output));
}

QUILLO_TEST_MAIN(TestMicrophoneAudioSource)
#include "tst_MicrophoneAudioSource.moc"
