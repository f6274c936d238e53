#include "AudioGrabCallback.h"
#include "AudioInputs.h"
#include "PrivateSoundServer.h"
#include "RecordingFakes.h"
#include "TestEnvironment.h"
#include "WinAudioLevelReporter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

// The level meter: its formula on known samples and the reporter over a microphone fed by hand.
class TestWinAudioLevelReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levelOfBuffer_data();
    void levelOfBuffer();
    void deviceChoice_data();
    void deviceChoice();
    void reporterFollowsTheMicrophone();
    void levelFallsWhenNoSoundArrives();
    void noInputDevice();
    void levelFallsWhenTheServerGoes_data();
    void levelFallsWhenTheServerGoes();

private:
    static QList<AudioInput> inputs()
    {
        return {{"line-in", "Line In"},
                {"usb-pro", "Microphone (USB Audio Device) Pro"},
                {"usb-mic", "Microphone (USB Audio Device)"},
                {"cam", "Microphone (LumoVision Q30 Document Camera Audio)"},
                {"headset-left", "Headset Microphone"},
                {"headset-right", "Headset Microphone"}};
    }
};

void TestWinAudioLevelReporter::levelOfBuffer_data()
{
    QTest::addColumn<QList<qint16>>("samples");
    QTest::addColumn<int>("level");
    QTest::newRow("silence") << QList<qint16>{0, 0, 0, 0} << 0;
    QTest::newRow("full scale among quiet") << QList<qint16>{100, 0, 5, 0, 32767, 0} << 83;
    QTest::newRow("10000") << QList<qint16>{10000, 10000} << 66;
    QTest::newRow("1000") << QList<qint16>{1000, 1000} << 33;
    QTest::newRow("100 is the threshold") << QList<qint16>{100, 100} << 0;
    QTest::newRow("negative full scale") << QList<qint16>{0, 0, -32768, 0} << 83;
    // A steady tone reads the same whichever half of its wave the buffer ends in.
    QTest::newRow("tone ending high") << QList<qint16>{-10000, -10000, 10000, 10000} << 66;
    QTest::newRow("tone ending low") << QList<qint16>{10000, 10000, -10000, -10000} << 66;
    QTest::newRow("loud right channel") << QList<qint16>{0, 0, 0, 0, 1000, 32767} << 83;
    QTest::newRow("odd count") << QList<qint16>{0, 1000, 10000} << 66;
}

void TestWinAudioLevelReporter::levelOfBuffer()
{
    QFETCH(QList<qint16>, samples);
    QFETCH(int, level);
    ManualClock clock;
    AudioGrabCallback callback(&clock);
    callback.bufferCB(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2);
    QCOMPARE(int(callback.level()), level);
    // An empty buffer leaves the level as it was.
    callback.bufferCB(nullptr, 0);
    QCOMPARE(int(callback.level()), level);
}

void TestWinAudioLevelReporter::deviceChoice_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QByteArray>("device");
    QTest::newRow("whole name, another one's name containing it")
        << "Microphone (USB Audio Device)" << QByteArray("usb-mic");
    QTest::newRow("letter case") << "MICROPHONE (usb audio device) pro" << QByteArray("usb-pro");
    QTest::newRow("product name of a long one") << "Microphone (LumoVision Q30 Docu" << QByteArray("cam");
    QTest::newRow("part of names") << "Microphone" << QByteArray();
    QTest::newRow("name plus more") << "Microphone (USB Audio Device) #2" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("absent") << "Headset" << QByteArray();
    QTest::newRow("the server's own name") << "usb-mic" << QByteArray("usb-mic");
    QTest::newRow("the name of one of two alike") << "headset-right" << QByteArray("headset-right");
    QTest::newRow("a description two share") << "Headset Microphone" << QByteArray();
    QTest::newRow("a name in other letters") << "USB-MIC" << QByteArray();
}

// The meter measures the microphone a recording of the stored name would open, or none: never another
// one, whose level would mislead.
void TestWinAudioLevelReporter::deviceChoice()
{
    QFETCH(QString, wanted);
    QFETCH(QByteArray, device);
    QCOMPARE(WinVolumeController::inputId(wanted, inputs()), device);
    auto source = std::make_unique<FakeAudioSource>();
    FakeAudioSource *microphone = source.get();
    WinAudioLevelReporter reporter(&inputs, std::move(source), std::make_shared<ManualClock>());
    QCOMPARE(reporter.start(wanted), !device.isEmpty());
    QCOMPARE(reporter.run(), !device.isEmpty());
    QCOMPARE(microphone->startedDevice(), device);
    reporter.stop();
}

void TestWinAudioLevelReporter::reporterFollowsTheMicrophone()
{
    auto source = std::make_unique<FakeAudioSource>();
    FakeAudioSource *microphone = source.get();
    WinAudioLevelReporter reporter(&inputs, std::move(source), std::make_shared<ManualClock>());
    QVERIFY(!reporter.run());
    QVERIFY(reporter.start("Microphone (USB Audio Device)"));
    // Started means chosen, not capturing yet.
    QVERIFY(!microphone->push(10000));
    QVERIFY(reporter.run());
    QCOMPARE(microphone->startedDevice(), QByteArray("usb-mic"));
    QVERIFY(microphone->push(10000));
    QCOMPARE(int(reporter.level()), 66);
    QVERIFY(reporter.stop());
    QVERIFY(!microphone->push(32767));
    QCOMPARE(int(reporter.level()), 66);
    QVERIFY(reporter.run());
    QVERIFY(microphone->push(1000));
    QCOMPARE(int(reporter.level()), 33);
    // A failed start keeps the last measurement.
    QVERIFY(!reporter.start("Headset"));
    QCOMPARE(int(reporter.level()), 33);
}

// A microphone that stops delivering (held suspended, unplugged) shows no level, rather than the last one
// for good.
void TestWinAudioLevelReporter::levelFallsWhenNoSoundArrives()
{
    auto source = std::make_unique<FakeAudioSource>();
    FakeAudioSource *microphone = source.get();
    auto clock = std::make_shared<ManualClock>();
    WinAudioLevelReporter reporter(&inputs, std::move(source), clock);
    QVERIFY(reporter.start("Microphone (USB Audio Device)"));
    QVERIFY(reporter.run());
    QVERIFY(microphone->push(32767));
    clock->advance(AudioGrabCallback::kFallAfterMs);
    QCOMPARE(int(reporter.level()), 83);
    clock->advance(1);
    QCOMPARE(int(reporter.level()), 0);
    // An empty buffer is no sound.
    microphone->push(32767, 0);
    QCOMPARE(int(reporter.level()), 0);
    QVERIFY(microphone->push(10000));
    QCOMPARE(int(reporter.level()), 66);
}

void TestWinAudioLevelReporter::noInputDevice()
{
    auto source = std::make_unique<FakeAudioSource>();
    WinAudioLevelReporter reporter([] { return QList<AudioInput>(); }, std::move(source));
    QVERIFY(!reporter.start(QString()));
    QVERIFY(!reporter.run());
    QVERIFY(!reporter.stop());
    QCOMPARE(int(reporter.level()), 0);
}

void TestWinAudioLevelReporter::levelFallsWhenTheServerGoes_data()
{
    QTest::addColumn<QStringList>("modules");
    QTest::addColumn<int>("signal");
    // A source handing over two-second blocks, and a tone at a usual microphone's pace: the server's output
    // playing it, seen through a source of its own.
    const QStringList blocks{"module-sine-source source_name=quillo_meter_tone rate=8000 "
                             "source_properties=device.description=QuilloMeterTone"};
    const QStringList steady{"module-sine sink=quillo_test_output frequency=440",
                             "module-remap-source master=quillo_test_output.monitor source_name=quillo_meter_tone "
                             "source_properties=device.description=QuilloMeterTone"};
    QTest::newRow("blocks, killed") << blocks << int(SIGKILL);
    QTest::newRow("blocks, ended") << blocks << int(SIGTERM);
    QTest::newRow("steady, killed") << steady << int(SIGKILL);
    QTest::newRow("steady, ended") << steady << int(SIGTERM);
}

// The meter falls to nothing once the sound server goes, whenever its last sound came: within half a second
// of the going, not half a second after the last sound.
void TestWinAudioLevelReporter::levelFallsWhenTheServerGoes()
{
    QFETCH(QStringList, modules);
    QFETCH(int, signal);
    if (!PrivateSoundServer::available())
        QSKIP("needs a sound server to start");
    PrivateSoundServer server;
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    const auto restore = qScopeGuard([&before] { qputenv("PULSE_SERVER", before); });
    QVERIFY2(server.start(), "the sound server does not start");
    for (const QString &module : std::as_const(modules))
        QVERIFY(AudioInputs::pactl(QStringList{"load-module"} + module.split(' ')));
    QTRY_VERIFY_WITH_TIMEOUT(!AudioInputs::idOf("QuilloMeterTone").isEmpty(), 10000);
    WinAudioLevelReporter reporter;
    QVERIFY(reporter.start("QuilloMeterTone"));
    QVERIFY(reporter.run());
    // Just after sound came, so that the level would hold longest.
    QTRY_VERIFY_WITH_TIMEOUT(reporter.level() > 0, 10000);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(server.end(signal));
    while (reporter.level() > 0 && sinceEnd.elapsed() < 5000)
        QThread::msleep(5);
    const qint64 fellAfter = sinceEnd.elapsed();
    qInfo("the level fell %lld ms after the server was ended", fellAfter);
    reporter.stop();
    // Within half a second by a wide margin: the end itself, not the last sound, makes it fall.
    QVERIFY2(fellAfter <= qint64(AudioGrabCallback::kFallAfterMs) / 2, qPrintable(QString::number(fellAfter)));
}

QUILLO_TEST_MAIN(TestWinAudioLevelReporter)
#include "tst_WinAudioLevelReporter.moc"
