#include "AVIRecordingThread.h"
#include "AudioInputs.h"
#include "AviProbe.h"
#include "DialogTestFixture.h"
#include "FormChild.h"
#include "MessageBoxScript.h"
#include "PrivateSoundServer.h"
#include "RecordingImpl.h"
#include "Screenshot.h"
#include "SettingDialog.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "ToneMeter.h"
#include "VideoFake.h"
#include "VolReporter.h"
#include "WebCamFake.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>

namespace {

// The chosen microphone: a tone of its own on the test's own sound server.
const QString kToneSource = QStringLiteral("quillo_server_tone");
const QString kToneDescription = QStringLiteral("QuilloServerTone");
constexpr int kTone = 440;
// Two microphones of one description, each a tone of its own.
const QString kAlikeDescription = QStringLiteral("QuilloAlike");
const QString kAlikeLow = QStringLiteral("quillo_alike_440");
const QString kAlikeHigh = QStringLiteral("quillo_alike_550");
constexpr int kHighTone = 550;
// The count-down's length, as the window's strips count it.
constexpr int kCountDownMs = 3000;
// How long the server stays away: longer than the media framework's one attempt to connect again (3 s),
// after which its client never tried again.
constexpr int kServerAwayMs = 4500;
// A piece of sound this close after the server or the microphone went may still be the microphone's own: its
// last delivery is dated up to its arrival.
constexpr qint64 kAfterSlackMs = 500;
// What each test function may take, count-downs and recordings included, on a loaded machine.
constexpr int kFunctionLimitMs = 60000;
const QString kNoMicrophone = QStringLiteral("No Microphone Connection");

// What the user is told after a recording whose microphone gave no sound.
const QString kNoSoundBox = QStringLiteral("The microphone stopped giving sound during the recording.");

// The microphone Settings.ini names.
QString storedMicrophone()
{
    return QSettings(SettingImpl::settingsFilePath(), QSettings::IniFormat)
        .value(QStringLiteral("recording/audioSource"))
        .toString();
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// What a recording's file holds.
struct Heard
{
    bool readable = false;
    qint64 videoMs = 0;
    qint64 soundMs = 0;
    // The loudest of the tones asked for in each 100 ms of the sound, 0 for none.
    QList<int> tones;

    bool heardBetween(int tone, qint64 fromMs, qint64 toMs) const
    {
        return tones.mid(qsizetype(fromMs / ToneMeter::kPieceMs), qsizetype((toMs - fromMs) / ToneMeter::kPieceMs))
            .contains(tone);
    }
    bool heardFrom(int tone, qint64 fromMs) const
    {
        return tones.mid(qsizetype(fromMs / ToneMeter::kPieceMs)).contains(tone);
    }
    QString text() const
    {
        QString pieces;
        for (const int tone : tones)
            pieces += tone == 0 ? QLatin1Char('.') : QString::number(tone).at(1);
        return QStringLiteral("video %1 ms, sound %2 ms, heard (100 ms each, 4 for 440 Hz, 5 for 550 Hz): %3")
            .arg(videoMs)
            .arg(soundMs)
            .arg(pieces);
    }
};

Heard hear(const QString &file)
{
    Heard heard;
    const AviProbe probe(file);
    heard.readable = probe.readable() && !probe.stream(QStringLiteral("audio")).isEmpty();
    heard.videoMs = AviProbe::contents(file).videoSlots * 40;
    const QByteArray sound = probe.audioSamples();
    heard.soundMs = sound.size() / 4 * 1000 / 8000;
    heard.tones = ToneMeter::tones(sound, {kTone, kHighTone});
    return heard;
}

// Something that happens at a moment counted from the count-down's start.
struct Moment
{
    int atMs;
    std::function<void()> act;
};

} // namespace

// A recording and the settings dialog over a sound server of the test's own, which goes away while a
// microphone is open (killed, or ended as an update ends it), comes back, and holds two microphones alike.
// The program must live through it: a recording goes on with a silent sound track from that moment and the
// user is told after the stop; the chosen microphone is used again once the server is back.
class TestRecordingSoundServer : public QObject
{
    Q_OBJECT

private:
    PrivateSoundServer m_server;
    SettingIntf *m_settings = nullptr;
    std::optional<DialogTestFixture> m_fixture;
    std::unique_ptr<VideoFake> m_video;
    std::unique_ptr<WebCamFake> m_webCam;
    int m_recordings = 0;

    // module, when given, receives the source's module, by which it is unloaded.
    static bool loadTone(const QString &name, const QString &description, int frequency, QByteArray *module = nullptr)
    {
        return AudioInputs::pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                   QStringLiteral("source_name=") + name, QStringLiteral("rate=8000"),
                                   QStringLiteral("frequency=") + QString::number(frequency),
                                   QStringLiteral("source_properties=device.description=") + description},
                                  module);
    }
    // Starts the server again with the chosen microphone, as a restart finds it.
    bool startServer() { return m_server.start() && loadTone(kToneSource, kToneDescription, kTone); }
    std::unique_ptr<SettingDialog> makeDialog(RecordingIntf *service)
    {
        return std::make_unique<SettingDialog>(m_settings, service, m_video.get(), m_webCam.get());
    }

    // Records through the service as the window drives it: the count-down, the start at its end, the stop at
    // stopMs, with the moments between, all counted from the count-down's start. *startedMs receives when the
    // recording started on that count. Returns the file, empty when the recording did not give one.
    QString record(RecordingIntf *service, int stopMs, const QList<Moment> &moments, qint64 *startedMs = nullptr)
    {
        QElapsedTimer sinceCountDown;
        sinceCountDown.start();
        const auto waitUntil = [&sinceCountDown](qint64 ms) {
            const qint64 left = ms - sinceCountDown.elapsed();
            if (left > 0)
                QTest::qWait(int(left));
        };
        const auto happenUntil = [&](int endMs) {
            for (const Moment &moment : moments) {
                if (moment.atMs >= endMs || moment.atMs < sinceCountDown.elapsed())
                    continue;
                waitUntil(moment.atMs);
                moment.act();
            }
        };
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setSavePath(m_fixture->filePath(QStringLiteral("recording%1").arg(++m_recordings)) + "/");
        settings->release();
        service->prepareRecording();
        happenUntil(kCountDownMs);
        waitUntil(kCountDownMs);
        if (startedMs)
            *startedMs = sinceCountDown.elapsed();
        if (service->startRecording() != 0)
            return QString();
        happenUntil(stopMs);
        waitUntil(stopMs);
        QList<QString> files;
        if (service->stopRecording(&files) != 0 || files.size() != 1)
            return QString();
        return files.first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!PrivateSoundServer::available())
            QSKIP("needs a sound server to start");
        // Every sound client of the test, the program's and pactl, reaches the test's own server.
        qputenv("PULSE_SERVER", m_server.address().toUtf8());
        // The files are taken from the stop: it waits for them however long the microphone's close takes.
        RecordingImpl::setStopAnswerWaitForTest(AVIRecordingThread::kStopLimitMs);
    }

    void init()
    {
        QVERIFY2(startServer(), "the sound server does not start");
        QFile::remove(SettingImpl::settingsFilePath());
        m_settings = SettingImpl::getInstance();
        // Chosen as a settings file of an older version holds it, by its description; twoMicrophonesAlike
        // stores a choice by the server's name.
        m_settings->setAudioSource(kToneDescription);
        m_settings->setVideoQuality(0);
        m_settings->setMute(false);
        m_video = std::make_unique<VideoFake>();
        m_webCam = std::make_unique<WebCamFake>();
        m_fixture.emplace(QStringLiteral("SoundServer"), kFunctionLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!AudioInputs::idOf(kToneDescription).isEmpty(), 10000);
    }

    void cleanup()
    {
        m_fixture.reset();
        m_webCam.reset();
        m_video.reset();
        m_settings->release();
        m_settings = nullptr;
        m_server.end(SIGKILL);
    }

    void theRecordingOutlivesTheServer_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("endAtMs");
        QTest::addColumn<int>("pauseAtMs");
        QTest::addColumn<int>("stopAtMs");
        const int recording = kCountDownMs;
        QTest::newRow("killed during the recording") << int(SIGKILL) << recording + 3000 << -1 << recording + 5000;
        QTest::newRow("ended during the recording") << int(SIGTERM) << recording + 3000 << -1 << recording + 5000;
        QTest::newRow("killed during the count-down") << int(SIGKILL) << 1500 << -1 << recording + 2000;
        QTest::newRow("killed during a pause")
            << int(SIGKILL) << recording + 3000 << recording + 2500 << recording + 5000;
    }

    void theRecordingOutlivesTheServer()
    {
        QFETCH(int, signal);
        QFETCH(int, endAtMs);
        QFETCH(int, pauseAtMs);
        QFETCH(int, stopAtMs);
        MessageBoxScript boxes;
        RecordingIntf *service = RecordingImpl::getInstance();
        const auto release = qScopeGuard([service] { service->release(); });
        QList<Moment> moments{{endAtMs, [&] { QVERIFY(m_server.end(signal)); }}};
        // Paused for a second around the server's end.
        const int resumeAtMs = pauseAtMs + 1000;
        if (pauseAtMs >= 0) {
            moments.prepend({pauseAtMs, [service] { QVERIFY(service->pauseRecording() >= 0); }});
            moments.append({resumeAtMs, [service] { QVERIFY(service->resumeRecording() >= 0); }});
        }
        qint64 startedMs = 0;
        const QString file = record(service, stopAtMs, moments, &startedMs);
        QVERIFY2(!file.isEmpty(), "the recording gave no file");

        const Heard heard = hear(file);
        // Where the microphone went in the file's time, and how long the file should last.
        const qint64 pausedMs = pauseAtMs >= 0 ? resumeAtMs - pauseAtMs : 0;
        const qint64 recordedMs = stopAtMs - startedMs - pausedMs;
        const qint64 wentMs = qMax<qint64>(0, (pauseAtMs >= 0 ? pauseAtMs : endAtMs) - startedMs);
        qInfo("recorded %lld ms, the server went at %lld ms of it; %s", recordedMs, wentMs, qPrintable(heard.text()));
        QVERIFY(heard.readable);
        QVERIFY2(heard.videoMs >= recordedMs - kAfterSlackMs, "the picture does not last the recording");
        QVERIFY2(heard.soundMs >= recordedMs - kAfterSlackMs, "the sound track does not last the recording");
        QVERIFY2(!heard.heardFrom(kTone, wentMs + kAfterSlackMs), "sound after the server went");
        // The microphone delivers its sound in blocks of two seconds: one came before the server went.
        if (wentMs >= 2000)
            QVERIFY2(heard.heardBetween(kTone, 0, wentMs), "the microphone was not recorded before the server went");
        QCOMPARE(boxes.count(kNoSoundBox), 1);
    }

    // The settings dialog's meter falls to nothing once the server goes, and goes on reporting.
    void theMeterFallsWhenTheServerGoes()
    {
        RecordingIntf *service = RecordingImpl::getInstance();
        const auto release = qScopeGuard([service] { service->release(); });
        QSignalSpy levels(service, &RecordingIntf::audioLevelReported);
        const auto loudest = [&levels] {
            uint level = 0;
            for (const QList<QVariant> &report : std::as_const(levels))
                level = qMax(level, report.at(0).toUInt());
            return level;
        };
        QCOMPARE(service->startAudioMonitor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(loudest() > 0, 10000);
        QVERIFY(m_server.end(SIGKILL));
        // Past the meter's fall after the last sound.
        QTest::qWait(1000);
        levels.clear();
        QTest::qWait(1000);
        service->stopAudioMonitor();
        QVERIFY2(levels.size() >= 10, qPrintable(QString::number(levels.size())));
        QCOMPARE(loudest(), 0u);
    }

    // The server killed, under a recording or while the program is idle, and back only after a while: the
    // dialog then lists the chosen microphone again, selected, its meter moving, and the next recording holds
    // its sound.
    void theChosenMicrophoneIsFoundAgain_data()
    {
        QTest::addColumn<bool>("duringRecording");
        QTest::newRow("killed during a recording") << true;
        QTest::newRow("killed while idle") << false;
    }
    void theChosenMicrophoneIsFoundAgain()
    {
        QFETCH(bool, duringRecording);
        MessageBoxScript boxes;
        RecordingImpl *service = RecordingImpl::getInstance();
        const auto release = qScopeGuard([service] { service->release(); });
        QTRY_VERIFY_WITH_TIMEOUT(service->audioSources().contains(kToneDescription), 10000);
        if (duringRecording) {
            QVERIFY(!record(service, kCountDownMs + 4000,
                            {{kCountDownMs + 2000, [&] { QVERIFY(m_server.end(SIGKILL)); }}})
                         .isEmpty());
        } else {
            QVERIFY(m_server.end(SIGKILL));
        }
        const qsizetype told = boxes.count(kNoSoundBox);
        QCOMPARE(told, duringRecording ? 1 : 0);

        auto dialog = makeDialog(service);
        auto *selector = formChild<QComboBox>(*dialog, "micSelector");
        auto *meter = formChild<VolReporter>(*dialog, "micVolReporter");
        dialog->show();
        QTRY_COMPARE_WITH_TIMEOUT(items(selector), QStringList{kNoMicrophone}, 5000);
        QTest::qWait(kServerAwayMs);
        QVERIFY2(startServer(), "the sound server does not start again");
        QTRY_COMPARE_WITH_TIMEOUT(selector->currentText(), kToneDescription, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(meter->value() > 0, 10000);
        QVERIFY(!Screenshot::save(dialog.get(), QStringLiteral("microphone-found-again")).isEmpty());
        formChild<QPushButton>(*dialog, "cancelBtn")->click();
        QCOMPARE(storedMicrophone(), kToneDescription);

        const QString file = record(service, kCountDownMs + 3000, {});
        QVERIFY2(!file.isEmpty(), "the recording gave no file");
        const Heard heard = hear(file);
        qInfo("%s", qPrintable(heard.text()));
        QVERIFY(heard.readable);
        QVERIFY2(heard.heardFrom(kTone, 0), "the microphone is not recorded once the server is back");
        QCOMPARE(boxes.count(kNoSoundBox), told);
    }

    // Two microphones of one description: the dialog lists both so that the user can tell them apart, the
    // choice is stored by the server's name, the recording takes that one, and when it goes the other one
    // does not take its place.
    void twoMicrophonesAlike()
    {
        QByteArray highModule;
        QVERIFY(loadTone(kAlikeLow, kAlikeDescription, kTone));
        QVERIFY(loadTone(kAlikeHigh, kAlikeDescription, kHighTone, &highModule));
        MessageBoxScript boxes;
        RecordingImpl *service = RecordingImpl::getInstance();
        const auto release = qScopeGuard([service] { service->release(); });
        QTRY_COMPARE_WITH_TIMEOUT(service->audioSources().size(), 3, 10000);

        auto dialog = makeDialog(service);
        auto *selector = formChild<QComboBox>(*dialog, "micSelector");
        dialog->show();
        const QStringList listed = items(selector);
        const QStringList alike = listed.filter(kAlikeDescription);
        QCOMPARE(alike.size(), 2);
        QVERIFY2(alike.first() != alike.last(), qPrintable(listed.join(", ")));
        const qsizetype high = listed.indexOf(alike.filter(kAlikeHigh).value(0));
        QVERIFY2(high >= 0, qPrintable(listed.join(", ")));
        selector->setCurrentIndex(int(high));
        QVERIFY(!Screenshot::save(dialog.get(), QStringLiteral("microphones-alike")).isEmpty());
        formChild<QPushButton>(*dialog, "okBtn")->click();
        QCOMPARE(storedMicrophone(), kAlikeHigh);

        Heard heard = hear(record(service, kCountDownMs + 3000, {}));
        qInfo("the chosen one: %s", qPrintable(heard.text()));
        QVERIFY(heard.readable);
        QVERIFY2(heard.heardFrom(kHighTone, 0), "the chosen microphone is not recorded");
        QVERIFY2(!heard.heardFrom(kTone, 0), "the other microphone is recorded");
        QCOMPARE(boxes.count(kNoSoundBox), 0);

        // The chosen one goes during the next recording: the other, of the same description, stays out.
        qint64 startedMs = 0;
        const int goneAtMs = kCountDownMs + 2000;
        heard = hear(record(
            service, kCountDownMs + 4000,
            {{goneAtMs,
              [&highModule] {
                  QVERIFY(AudioInputs::pactl({QStringLiteral("unload-module"), QString::fromLatin1(highModule)}));
              }}},
            &startedMs));
        qInfo("the chosen one gone at %lld ms: %s", goneAtMs - startedMs, qPrintable(heard.text()));
        QVERIFY(heard.readable);
        QVERIFY2(!heard.heardFrom(kTone, 0), "the other microphone took the place of the chosen one");
        QVERIFY2(!heard.heardFrom(kHighTone, goneAtMs - startedMs + kAfterSlackMs), "sound after the microphone went");
        QCOMPARE(boxes.count(kNoSoundBox), 1);
    }
};

QUILLO_TEST_MAIN_X11(TestRecordingSoundServer)
#include "tst_RecordingSoundServer.moc"
