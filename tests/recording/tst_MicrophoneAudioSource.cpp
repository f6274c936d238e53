#include "AVIRecordingThread.h"
#include "AudioInputs.h"
#include "MicrophoneAudioSource.h"
#include "TestEnvironment.h"
#include "WinAVIRecordingCtrl.h"
#include "WinAudioLevelReporter.h"
#include "WinVolumeController.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace {

// A microphone the sound server keeps suspended: it opens, and no sound ever comes.
const QString kSuspendedSource = QStringLiteral("quillo_test_suspended");
const QString kSuspendedDescription = QStringLiteral("QuilloTestSuspendedMicrophone");
// Three microphones in the device list's order: the chosen one between one listed before it, which goes away
// after the choice, and one listed after it, which a stale position would open instead.
const QString kBeforeSource = QStringLiteral("quillo_test_listed_before");
const QString kBeforeDescription = QStringLiteral("QuilloTestListedBefore");
const QString kChosenSource = QStringLiteral("quillo_test_chosen");
const QString kChosenDescription = QStringLiteral("QuilloTestChosenMicrophone");
const QString kAfterSource = QStringLiteral("quillo_test_listed_after");
const QString kAfterDescription = QStringLiteral("QuilloTestListedAfter");

bool listed(const QString &description)
{
    return !AudioInputs::idOf(description).isEmpty();
}

// The name of the source this process records from; empty while it records from none.
QString sourceRecordedByThisProcess()
{
    QByteArray outputs;
    QByteArray sources;
    if (!AudioInputs::pactl({"list", "source-outputs"}, &outputs)
        || !AudioInputs::pactl({"list", "short", "sources"}, &sources))
        return QString();
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    QByteArray sourceIndex;
    for (const QByteArray &block : outputs.split('#')) {
        if (!block.contains("application.process.id = \"" + pid + "\""))
            continue;
        const QRegularExpression source(QStringLiteral("Source: (\\d+)"));
        sourceIndex = source.match(QString::fromUtf8(block)).captured(1).toUtf8();
    }
    if (sourceIndex.isEmpty())
        return QString();
    for (const QByteArray &line : sources.split('\n')) {
        const QByteArrayList fields = line.split('\t');
        if (fields.size() > 1 && fields.at(0) == sourceIndex)
            return QString::fromUtf8(fields.at(1));
    }
    return QString();
}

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
    void theChosenMicrophoneOrNoneIsOpened_data();
    void theChosenMicrophoneOrNoneIsOpened();
    void theMeterFallsWhenTheMicrophoneStopsDelivering();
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

// The recording service with its volume controller, its list of microphones and its level meter on a suspended
// microphone, as the program lives: none of their connections outlives the application object, and none is
// the media framework's own client, whose end among the statics after main has returned races its own
// thread and now and then aborted the process (its sound library's assertions on its main loop).
void TestMicrophoneAudioSource::everySoundClientEndsBeforeTheApplication()
{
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
        QCOMPARE(output, QStringLiteral("connections left: 0, others: 0"));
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

void TestMicrophoneAudioSource::theChosenMicrophoneOrNoneIsOpened_data()
{
    QTest::addColumn<bool>("meter");
    QTest::addColumn<QString>("goes");
    QTest::addColumn<QString>("goneDescription");
    QTest::newRow("recording, one listed before goes") << false << kBeforeSource << kBeforeDescription;
    QTest::newRow("level meter, one listed before goes") << true << kBeforeSource << kBeforeDescription;
    QTest::newRow("recording, the chosen one goes") << false << kChosenSource << kChosenDescription;
    QTest::newRow("level meter, the chosen one goes") << true << kChosenSource << kChosenDescription;
}

void TestMicrophoneAudioSource::theChosenMicrophoneOrNoneIsOpened()
{
    // A microphone goes away between the choice and the open (a headset unplugged, another program's source
    // unloaded): the chosen one is opened, or none, never another; a recording gives up a chosen one that
    // is gone as it gives up a silent one, so that the user is told.
    QFETCH(bool, meter);
    QFETCH(QString, goes);
    QFETCH(QString, goneDescription);
    QMap<QString, QByteArray> modules;
    const auto unload = qScopeGuard([&modules] {
        for (const QByteArray &module : std::as_const(modules))
            AudioInputs::pactl({"unload-module", QString::fromLatin1(module)});
    });
    QVERIFY(AudioInputs::pactl({"load-module", "module-null-source", "source_name=" + kBeforeSource,
                                "description=" + kBeforeDescription},
                               &modules[kBeforeSource]));
    QVERIFY(AudioInputs::pactl({"load-module", "module-sine-source", "source_name=" + kChosenSource, "rate=8000",
                                "source_properties=device.description=" + kChosenDescription},
                               &modules[kChosenSource]));
    QVERIFY(AudioInputs::pactl({"load-module", "module-null-source", "source_name=" + kAfterSource,
                                "description=" + kAfterDescription},
                               &modules[kAfterSource]));
    QTRY_VERIFY_WITH_TIMEOUT(listed(kAfterDescription) && listed(kChosenDescription), 10000);

    WinVolumeController volume;
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), &volume);
    WinAudioLevelReporter reporter;
    MicrophoneAudioSource microphone;
    const QByteArray choice = ctrl.audioSourceId(kChosenDescription);
    if (meter)
        QVERIFY(reporter.start(kChosenDescription));
    else
        QVERIFY(!choice.isEmpty());

    QVERIFY(AudioInputs::pactl({"unload-module", QString::fromLatin1(modules.take(goes))}));
    QTRY_VERIFY_WITH_TIMEOUT(!listed(goneDescription), 10000);
    const bool opened = meter ? reporter.run(MicrophoneAudioSource::kOpenLimitMs)
                              : microphone.start(choice, 4096, nullptr, [](const char *, qint64, quint32) {});
    if (opened) {
        // The sound server lists the recording's stream once it is connected.
        QTRY_VERIFY_WITH_TIMEOUT(!sourceRecordedByThisProcess().isEmpty(), 10000);
        QCOMPARE(sourceRecordedByThisProcess(), kChosenSource);
    }
    if (goes == kChosenSource) {
        QVERIFY(!opened);
        if (!meter)
            QVERIFY(microphone.stalled());
    }
    reporter.stop();
    microphone.stop();
}

void TestMicrophoneAudioSource::theMeterFallsWhenTheMicrophoneStopsDelivering()
{
    QByteArray module;
    QVERIFY(AudioInputs::pactl({"load-module", "module-sine-source", "source_name=" + kChosenSource, "rate=8000",
                                "source_properties=device.description=" + kChosenDescription},
                               &module));
    const auto unload = qScopeGuard([&module] { AudioInputs::pactl({"unload-module", QString::fromLatin1(module)}); });
    QTRY_VERIFY_WITH_TIMEOUT(listed(kChosenDescription), 10000);
    WinAudioLevelReporter reporter;
    QVERIFY(reporter.start(kChosenDescription));
    QVERIFY(reporter.run(MicrophoneAudioSource::kOpenLimitMs));
    QTRY_VERIFY_WITH_TIMEOUT(reporter.level() > 0, 10000);
    // The sound server stops the source under the open input, as it does with an idle or taken device.
    QVERIFY(AudioInputs::pactl({"suspend-source", kChosenSource, "1"}));
    QTRY_COMPARE_WITH_TIMEOUT(int(reporter.level()), 0, 10000);
    reporter.stop();
}

QUILLO_TEST_MAIN(TestMicrophoneAudioSource)
#include "tst_MicrophoneAudioSource.moc"
