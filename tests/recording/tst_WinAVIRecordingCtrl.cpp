/*
 * Checks the recording controller's pure helpers (height for a width, camera-microphone matching,
 * source-list comparison), the USB device path built from udev fields, the volume controller over
 * an in-memory mixer, the sound server's volume scale, and a real capture run in which a device
 * change matching the camera cuts the sound while the picture goes on. init runs before every test
 * row. It rebuilds the shared mixer state and the input list and clears the stored audio source.
 * The controller's factory lambdas read m_mixer and m_inputs at call time, so a test can change
 * either mid-way and the next query sees it. Settings come from a singleton taken with getInstance
 * and handed back with release around each use.
 */
#include "AVIRecordingThread.h"
#include "AviProbe.h"
#include "NullMixerBackend.h"
#include "PulseMixerBackend.h"
#include "RecordingFakes.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UsbDeviceMonitor.h"
#include "WinAVIRecordingCtrl.h"
#include "WinVolumeController.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The controller's rules, the volume controller over an in-memory mixer, and the camera-microphone watch
// on a real capture thread.
class TestWinAVIRecordingCtrl : public QObject
{
    Q_OBJECT

private:
    // Holds one folder per data row of the capture test, so the rows' AVI files never collide; it
    // is removed with the test object.
    QTemporaryDir m_dir;
    // Shared with every FakeMixer the controller opens, so a test seeds and reads volumes by
    // server name directly and can count opens through its opened field.
    std::shared_ptr<FakeMixer::State> m_mixer;
    // Pairs of server name and description, returned by the volume controller's input lambda each
    // time it lists devices.
    QList<AudioInput> m_inputs;

    // Both lambdas capture this, so each mixer open and each device listing reflects m_mixer and
    // m_inputs as they are at that moment.
    std::unique_ptr<WinVolumeController> makeVolume()
    {
        return std::make_unique<WinVolumeController>([this] { return std::make_unique<FakeMixer>(m_mixer); },
                                                     [this] { return m_inputs; });
    }
    // getInstance and release are paired around the single write, as in every settings use in this
    // file.
    static void setAudioSource(const QString &name)
    {
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setAudioSource(name);
        settings->release();
    }

private Q_SLOTS:
    // A fresh mixer state keeps one test's volume writes from leaking into the next, and the empty
    // audio source clears a choice stored by an earlier test.
    void init()
    {
        m_mixer = std::make_shared<FakeMixer::State>();
        m_inputs = {{"alsa_input.usb-mic", "USB Q40 Microphone"}, {"nsrc", "Null source"}};
        // Volumes are keyed by server name; 65535 is the top of the scale the controller converts
        // to 100 percent.
        m_mixer->sources = {{"alsa_input.usb-mic", 65535}, {"nsrc", 40000}};
        setAudioSource(QString());
    }

    void heightForWidth_data();
    void heightForWidth();
    void cameraMicrophoneMatch_data();
    void cameraMicrophoneMatch();
    void sourceListsDiffer_data();
    void sourceListsDiffer();
    void devicePathFromUdev_data();
    void devicePathFromUdev();
    void volumeInPercent();
    void volumeFindsTheConfiguredMicrophone_data();
    void volumeFindsTheConfiguredMicrophone();
    void volumeSetsOnlyWhatAReadFound();
    void volumeLineTypes();
    void volumeWithoutSoundServer();
    void serverVolumeScale_data();
    void serverVolumeScale();
    void sourceListUsesFullNames();
    void sourceListRebuiltOnlyWhenTheCountChanges();
    void sourceId();
    void microphonesAlike();
    void stopWhileIdle();
    void cameraRemovalStopsTheSoundOnly_data();
    void cameraRemovalStopsTheSoundOnly();
};

// Worked rows: 1920x1080 at 1024 gives 1024·1080/1920 = 576 exactly, and 1366x768 gives 575.7…,
// expected as 576 with even set and 575 without; an invalid desktop size yields 0.
void TestWinAVIRecordingCtrl::heightForWidth_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("even");
    QTest::addColumn<int>("height");
    QTest::newRow("1080p at 1024") << QSize(1920, 1080) << 1024 << true << 576;
    QTest::newRow("1366x768 thread mode") << QSize(1366, 768) << 1024 << true << 576;
    QTest::newRow("1366x768 timer mode") << QSize(1366, 768) << 1024 << false << 575;
    QTest::newRow("4:3 at 640") << QSize(1024, 768) << 640 << true << 480;
    QTest::newRow("no screen") << QSize() << 640 << true << 0;
}

void TestWinAVIRecordingCtrl::heightForWidth()
{
    QFETCH(QSize, desktop);
    QFETCH(int, width);
    QFETCH(bool, even);
    QFETCH(int, height);
    QCOMPARE(WinAVIRecordingCtrl::heightForWidth(desktop, width, even), height);
}

// The rows show the match ignores letter case in both the description and the vendor id of the
// path, that a Q30 name matches vendor c3e7 or 9b52 but not 6d1b, and that an empty source never
// matches.
void TestWinAVIRecordingCtrl::cameraMicrophoneMatch_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    const QString q40 = "usb#vid_6D1B&pid_0102#/devices/pci0000:00/usb1/1-2";
    QTest::newRow("Q40, id in capitals") << "Microphone (LumoVision Q40)" << q40 << true;
    QTest::newRow("q40 in small letters") << "microphone (lumovision q40)" << q40 << true;
    QTest::newRow("Q30 with c3e7") << "Q30 Mic"
                                   << "usb#vid_c3e7&pid_0001#/devices/x" << true;
    QTest::newRow("Q30 with 9b52") << "Q30 Mic"
                                   << "usb#vid_9b52&pid_0001#/devices/x" << true;
    QTest::newRow("Q30 with only 6d1b") << "Q30 Mic" << q40 << false;
    QTest::newRow("other microphone") << "Built-in Audio" << q40 << false;
    QTest::newRow("no source") << "" << q40 << false;
}

void TestWinAVIRecordingCtrl::cameraMicrophoneMatch()
{
    QFETCH(QString, source);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    QCOMPARE(WinAVIRecordingCtrl::matchesCameraMicrophone(source, path), matches);
}

// A fresh name that is the start of the cached one counts as the same device, since a short name
// can stand for a full one; a longer, changed, added or differently cased name counts as a change,
// and two empty lists do not differ.
void TestWinAVIRecordingCtrl::sourceListsDiffer_data()
{
    QTest::addColumn<QStringList>("cached");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<bool>("differ");
    QTest::newRow("same") << QStringList{"Mic A", "Mic B"} << QStringList{"Mic A", "Mic B"} << false;
    QTest::newRow("fresh is a short name") << QStringList{"Mic A (USB Audio)"} << QStringList{"Mic A"} << false;
    QTest::newRow("fresh is longer") << QStringList{"Mic A"} << QStringList{"Mic A (USB Audio)"} << true;
    QTest::newRow("one swapped") << QStringList{"Mic A", "Mic B"} << QStringList{"Mic A", "Mic C"} << true;
    QTest::newRow("one added") << QStringList{"Mic A"} << QStringList{"Mic A", "Mic B"} << true;
    QTest::newRow("case differs") << QStringList{"Mic A"} << QStringList{"mic a"} << true;
    QTest::newRow("both empty") << QStringList{} << QStringList{} << false;
}

void TestWinAVIRecordingCtrl::sourceListsDiffer()
{
    QFETCH(QStringList, cached);
    QFETCH(QStringList, fresh);
    QFETCH(bool, differ);
    QCOMPARE(WinAVIRecordingCtrl::sourceListsDiffer(cached, fresh), differ);
}

// Expected paths have the form usb#vid_X&pid_Y#devpath with four lowercase hex digits each. With
// vendor and model empty, both come from the first two slash fields of PRODUCT and are padded, so
// "46d/8b/0" gives 046d and 008b. Capitals in the given ids are lowered.
void TestWinAVIRecordingCtrl::devicePathFromUdev_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("path");
    const QString devpath = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    QTest::newRow("arrival") << "6d1b"
                             << "0102"
                             << "6d1b/102/100"
                             << "usb#vid_6d1b&pid_0102#" + devpath;
    QTest::newRow("removal with PRODUCT only") << ""
                                               << ""
                                               << "9b52/c3e7/1"
                                               << "usb#vid_9b52&pid_c3e7#" + devpath;
    QTest::newRow("short ids padded") << ""
                                      << ""
                                      << "46d/8b/0"
                                      << "usb#vid_046d&pid_008b#" + devpath;
    QTest::newRow("capitals") << "6D1B"
                              << "00AB"
                              << ""
                              << "usb#vid_6d1b&pid_00ab#" + devpath;
}

void TestWinAVIRecordingCtrl::devicePathFromUdev()
{
    QFETCH(QString, vendor);
    QFETCH(QString, model);
    QFETCH(QString, product);
    QFETCH(QString, path);
    const QString text = UsbDeviceMonitor::devicePath("/devices/pci0000:00/0000:00:14.0/usb1/1-2", vendor, model,
                                                      product);
    QCOMPARE(text, path);
}

// Percent conversion truncates both ways: 50 percent writes 65535·50/100 = 32767, and
// 32767·100/65535 = 49.99 reads back as 49.
void TestWinAVIRecordingCtrl::volumeInPercent()
{
    setAudioSource("USB Q40 Microphone");
    auto volume = makeVolume();
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), volume.get());
    // The first read also finds the configured line, so the set that follows reaches the mixer.
    QCOMPARE(ctrl.getVolume(), 100u);
    ctrl.setVolume(50);
    QCOMPARE(m_mixer->sources.value("alsa_input.usb-mic"), 32767u);
    QCOMPARE(ctrl.getVolume(), 49u);
    ctrl.setVolume(0);
    QCOMPARE(ctrl.getVolume(), 0u);
    ctrl.setVolume(100);
    QCOMPARE(m_mixer->sources.value("alsa_input.usb-mic"), 65535u);
    // The other microphone was never touched.
    QCOMPARE(m_mixer->sources.value("nsrc"), 40000u);
}

// The configured name finds a line by its exact description, by the server's own name, or by a
// longer name containing the description. A different letter case finds nothing, and nothing found
// reads as 0.
void TestWinAVIRecordingCtrl::volumeFindsTheConfiguredMicrophone_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<uint>("volume");
    QTest::newRow("exact") << "Null source" << 40000u;
    QTest::newRow("the server's own name") << "nsrc" << 40000u;
    QTest::newRow("product name inside a longer name") << "Null source (monitor)" << 40000u;
    QTest::newRow("other letter case") << "null source" << 0u;
    QTest::newRow("absent") << "Headset" << 0u;
}

void TestWinAVIRecordingCtrl::volumeFindsTheConfiguredMicrophone()
{
    QFETCH(QString, configured);
    QFETCH(uint, volume);
    setAudioSource(configured);
    auto controller = makeVolume();
    QCOMPARE(controller->getVolume(WinVolumeController::SOURCE), volume);
}

// A set changes the mixer only after a read has found the line for the configured microphone; a
// reopen, or a newly configured name that is not present, leaves no line for a set to reach.
void TestWinAVIRecordingCtrl::volumeSetsOnlyWhatAReadFound()
{
    setAudioSource("Null source");
    auto controller = makeVolume();
    // No read has run yet, so this set is dropped and the seeded 40000 stays.
    controller->setVolume(1000, WinVolumeController::SOURCE);
    QCOMPARE(m_mixer->sources.value("nsrc"), 40000u);
    QCOMPARE(controller->getVolume(WinVolumeController::SOURCE), 40000u);
    controller->setVolume(1000, WinVolumeController::SOURCE);
    QCOMPARE(m_mixer->sources.value("nsrc"), 1000u);

    // After a reopen the next read finds the line again, and a set after it works.
    controller->reopenMixers();
    // The reopen forgot the found line, so this set is dropped as well until the next read finds
    // it again.
    controller->setVolume(2000, WinVolumeController::SOURCE);
    QCOMPARE(m_mixer->sources.value("nsrc"), 1000u);
    QCOMPARE(controller->getVolume(WinVolumeController::SOURCE), 1000u);
    controller->setVolume(2000, WinVolumeController::SOURCE);
    QCOMPARE(m_mixer->sources.value("nsrc"), 2000u);

    // A newly configured microphone that is not present: reads 0, and a set must not reach the old one.
    setAudioSource("Headset");
    // This read looks the line up by the new name, finds none, and so leaves nothing for the next
    // set to reach.
    QCOMPARE(controller->getVolume(WinVolumeController::SOURCE), 0u);
    controller->setVolume(3000, WinVolumeController::SOURCE);
    QCOMPARE(m_mixer->sources.value("nsrc"), 2000u);
}

// SPEAKERS reads and writes the default sink and WAVE_IN the default source. Type 3 is answered by
// no line: it reads 0 and its set touches neither mixer entry.
void TestWinAVIRecordingCtrl::volumeLineTypes()
{
    m_mixer->sinks = {{"@DEFAULT_SINK@", 30000}};
    m_mixer->sources.insert("@DEFAULT_SOURCE@", 20000);
    auto controller = makeVolume();
    QCOMPARE(controller->getVolume(WinVolumeController::SPEAKERS), 30000u);
    QCOMPARE(controller->getVolume(WinVolumeController::WAVE_IN), 20000u);
    controller->setVolume(100, WinVolumeController::SPEAKERS);
    QCOMPARE(m_mixer->sinks.value("@DEFAULT_SINK@"), 100u);
    QCOMPARE(controller->getVolume(3), 0u);
    controller->setVolume(5, 3);
    QCOMPARE(m_mixer->sinks.value("@DEFAULT_SINK@"), 100u);
    QCOMPARE(m_mixer->sources.value("@DEFAULT_SOURCE@"), 20000u);
}

// With a backend that reaches no server, every type reads 0 and each set must return without
// effect, while device names still come from the input lambda.
void TestWinAVIRecordingCtrl::volumeWithoutSoundServer()
{
    setAudioSource("Null source");
    WinVolumeController controller([] { return std::make_unique<NullMixerBackend>(); }, [this] { return m_inputs; });
    for (int type = 0; type <= 3; ++type) {
        QCOMPARE(controller.getVolume(type), 0u);
        controller.setVolume(100, type);
    }
    QCOMPARE(controller.deviceLongNames(), (QStringList{"USB Q40 Microphone", "Null source"}));
}

// Only full scale differs between the two scales (65535 against 65536); these smaller rows map one
// to one, and the last check shows values above nominal are clamped to 65535.
void TestWinAVIRecordingCtrl::serverVolumeScale_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("server");
    QTest::newRow("silent") << 0u << 0u;
    QTest::newRow("half") << 32767u << 32767u;
    QTest::newRow("full") << 65535u << 65536u;
    QTest::newRow("one step") << 1u << 1u;
}

void TestWinAVIRecordingCtrl::serverVolumeScale()
{
    QFETCH(quint32, value);
    QFETCH(quint32, server);
    QCOMPARE(PulseMixerBackend::toServerVolume(value), server);
    QCOMPARE(PulseMixerBackend::fromServerVolume(server), value);
    // Louder than nominal still reads as full.
    QCOMPARE(PulseMixerBackend::fromServerVolume(3 * 65536), 65535u);
}

// The first list opens the mixer once; an input added later changes the count, so the next list is
// built from a fresh look at the devices and opens the mixer again.
void TestWinAVIRecordingCtrl::sourceListUsesFullNames()
{
    auto volume = makeVolume();
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), volume.get());
    QCOMPARE(ctrl.audioSourceList(), (QStringList{"USB Q40 Microphone", "Null source"}));
    QCOMPARE(m_mixer->opened, 1);
    // A microphone plugged in later has a name longer than a product name: its full name comes from a
    // fresh look at the devices.
    const QString longName = "Microphone (LumoVision Q30 Document Camera Audio)";
    m_inputs.append(AudioInput{"alsa_input.cam", longName});
    QCOMPARE(ctrl.audioSourceList(), (QStringList{"USB Q40 Microphone", "Null source", longName}));
    QCOMPARE(m_mixer->opened, 2);
}

// A description edited in place leaves the count at two, so the cached "Null source" is still
// returned; removing an input changes the count and rebuilds both the list and the cache.
void TestWinAVIRecordingCtrl::sourceListRebuiltOnlyWhenTheCountChanges()
{
    auto volume = makeVolume();
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), volume.get());
    ctrl.audioSourceList();
    m_inputs[1].description = "Headset";
    QCOMPARE(ctrl.audioSourceList(), (QStringList{"USB Q40 Microphone", "Null source"}));
    m_inputs.removeLast();
    QCOMPARE(ctrl.audioSourceList(), QStringList{"USB Q40 Microphone"});
    QCOMPARE(ctrl.cachedAudioSources(), QStringList{"USB Q40 Microphone"});
}

// Lookups by description ignore letter case, and an unknown or empty name gives an empty id. A
// long full name is found both whole and cut to kProductNameLength characters. Each lookup follows
// the inputs as they stand at that call.
void TestWinAVIRecordingCtrl::sourceId()
{
    auto volume = makeVolume();
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), volume.get());
    QCOMPARE(ctrl.audioSourceId("null SOURCE"), QByteArray("nsrc"));
    QCOMPARE(ctrl.audioSourceId("USB Q40 Microphone"), QByteArray("alsa_input.usb-mic"));
    QCOMPARE(ctrl.audioSourceId("Headset"), QByteArray());
    QCOMPARE(ctrl.audioSourceId(""), QByteArray());
    // A full name longer than a product name is listed by its product name while no full name is found.
    const QString longName = "Microphone (LumoVision Q30 Document Camera Audio)";
    m_inputs.append(AudioInput{"alsa_input.cam", longName});
    QCOMPARE(ctrl.audioSourceId(longName), QByteArray("alsa_input.cam"));
    QCOMPARE(ctrl.audioSourceId(longName.left(WinVolumeController::kProductNameLength)), QByteArray("alsa_input.cam"));
    // The device the name belongs to now, wherever it stands in the list.
    m_inputs.removeFirst();
    QCOMPARE(ctrl.audioSourceId("Null source"), QByteArray("nsrc"));
    m_inputs.clear();
    QCOMPARE(ctrl.audioSourceId("Null source"), QByteArray());
}

// Two microphones of one description (two of a kind plugged in): each is listed so that the user can tell
// them apart, a choice stored by the server's name finds its own, and a stored description that could mean
// either finds neither, for the recording as for the volume.
void TestWinAVIRecordingCtrl::microphonesAlike()
{
    m_inputs = {{"alsa_input.usb-mic", "USB Q40 Microphone"}, {"mic440", "Mic440"}, {"mic550", "Mic440"}};
    m_mixer->sources = {{"alsa_input.usb-mic", 65535}, {"mic440", 30000}, {"mic550", 20000}};
    auto volume = makeVolume();
    WinAVIRecordingCtrl ctrl(QSharedPointer<AVIRecordingThread>::create(), volume.get());
    // Only the duplicated description gets its server name in parentheses; the unique one is
    // listed plain.
    QCOMPARE(ctrl.audioSourceList(), (QStringList{"USB Q40 Microphone", "Mic440 (mic440)", "Mic440 (mic550)"}));
    QCOMPARE(ctrl.cachedAudioSourceNames(), (QStringList{"alsa_input.usb-mic", "mic440", "mic550"}));
    QCOMPARE(ctrl.audioSourceId("mic550"), QByteArray("mic550"));
    // A description shared by two devices resolves to neither.
    QCOMPARE(ctrl.audioSourceId("Mic440"), QByteArray());

    setAudioSource("mic550");
    // mic550 holds 20000, and 20000·100/65535 = 30.5 truncates to 30.
    QCOMPARE(ctrl.getVolume(), 30u);
    ctrl.setVolume(50);
    // Only the configured device is written; its twin keeps 30000.
    QCOMPARE(m_mixer->sources.value("mic550"), 32767u);
    QCOMPARE(m_mixer->sources.value("mic440"), 30000u);
    setAudioSource("Mic440");
    // The ambiguous stored description finds no line, so it reads 0 and the following set changes
    // neither device.
    QCOMPARE(ctrl.getVolume(), 0u);
    ctrl.setVolume(10);
    QCOMPARE(m_mixer->sources.value("mic440"), 30000u);
    QCOMPARE(m_mixer->sources.value("mic550"), 32767u);

    // Once one of them has gone, the description is the other's alone, and the list says it plainly.
    m_inputs.removeAt(1);
    // With its twin gone the description is unique again: it is listed without a suffix, resolves
    // to mic550, and reads the 32767 written earlier as 49 percent.
    QCOMPARE(ctrl.audioSourceList(), (QStringList{"USB Q40 Microphone", "Mic440"}));
    QCOMPARE(ctrl.cachedAudioSourceNames(), (QStringList{"alsa_input.usb-mic", "mic550"}));
    QCOMPARE(ctrl.audioSourceId("Mic440"), QByteArray("mic550"));
    QCOMPARE(ctrl.getVolume(), 49u);
}

// The thread was never started, so a stop with a zero time limit returns true at once and empties
// the caller's list. The error code and addFrame's refusal are checked as they stand for an idle
// controller.
void TestWinAVIRecordingCtrl::stopWhileIdle()
{
    auto volume = makeVolume();
    auto thread = QSharedPointer<AVIRecordingThread>::create();
    WinAVIRecordingCtrl ctrl(thread, volume.get());
    // Nothing to wait for: the stop answers at once, with no files.
    QStringList files{"stale"};
    QVERIFY(ctrl.stopRecordingWithin(0, &files));
    QCOMPARE(ctrl.errorCode(), 2);
    QVERIFY(files.isEmpty());
    QVERIFY(!ctrl.addFrame());
}

void TestWinAVIRecordingCtrl::cameraRemovalStopsTheSoundOnly_data()
{
    // The camera is known by its microphone's description, however the choice was stored.
    QTest::addColumn<QString>("chosen");
    QTest::newRow("by its description") << "USB Q40 Microphone";
    QTest::newRow("by the server's name") << "alsa_input.usb-mic";
}

void TestWinAVIRecordingCtrl::cameraRemovalStopsTheSoundOnly()
{
    QFETCH(QString, chosen);
    // The folder name is taken from the data tag with spaces replaced, giving each row its own
    // empty folder.
    const QString folder = m_dir.filePath("removal-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(folder + "/");
    settings->release();
    auto volume = makeVolume();
    auto thread = QSharedPointer<AVIRecordingThread>::create();
    auto grabber = std::make_shared<FakeGrabber>(QSize(160, 90));
    auto microphone = std::make_shared<FakeAudioSource>();
    thread->setBackends({nullptr, grabber, microphone, nullptr});
    // A free-space answer of 2^40 bytes keeps any space check from ending the recording.
    thread->setFreeSpaceQuery([](const QString &) { return qint64(1) << 40; });
    WinAVIRecordingCtrl ctrl(thread, volume.get());
    QVERIFY(ctrl.startRecording(160, 90, chosen));
    QVERIFY(QTest::qWaitFor([&] { return grabber->grabs > 0; }, 5000));
    // Either stored form of the choice must open the microphone by the same server name.
    QTRY_COMPARE(microphone->startedDevice(), QByteArray("alsa_input.usb-mic"));
    // The microphone opens before the file's streams are set up, and sound before the recording's clock
    // starts belongs to no time of it: the next grab shows the recording running.
    const int grabsAtStart = grabber->grabs;
    QVERIFY(QTest::qWaitFor([&] { return grabber->grabs > grabsAtStart; }, 5000));
    // Blocks at the sound's own pace (128 ms each), so none is ahead of the picture.
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(128);
        // Three blocks of 1000 are recorded before any device change.
        QVERIFY(microphone->push(1000));
    }
    // A device whose vendor and product ids do not match the camera leaves the sound running, so
    // the fourth block is still accepted.
    ctrl.deviceChanged("usb#vid_1234&pid_5678#/devices/other");
    QTest::qWait(128);
    QVERIFY(microphone->push(1000));
    // This path carries the ids that matched the camera's microphone in the match rows, so the
    // sound stops here.
    ctrl.deviceChanged("usb#vid_6d1b&pid_0102#/devices/pci0000:00/usb1/1-2");
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(128);
        // Pushes after the removal may be refused, so their result is not checked; none of their
        // samples may reach the file.
        microphone->push(2000);
    }
    const int framesBefore = grabber->grabs;
    // Grabs keep coming after the removal, so the recording itself goes on.
    QVERIFY2(QTest::qWaitFor([&] { return grabber->grabs > framesBefore; }, 5000), "the picture goes on");
    QStringList files;
    QVERIFY(ctrl.stopRecordingWithin(AVIRecordingThread::kStopLimitMs, &files));
    QCOMPARE(files.size(), 1);
    const QByteArray sound = AviProbe(files.first()).audioSamples();
    // The audio data is read as 16-bit samples, so the count is half the byte size.
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    // A slow machine may have had silence put in for late blocks; the sound after the removal is absent.
    const qsizetype count = sound.size() / 2;
    // The four blocks accepted before the removal give 4·2048 samples of value 1000, which means
    // 2048 samples per push as counted here.
    QCOMPARE(std::count(samples, samples + count, qint16(1000)), 4 * 2048);
    QCOMPARE(std::count(samples, samples + count, qint16(2000)), 0);
}

QUILLO_TEST_MAIN(TestWinAVIRecordingCtrl)
#include "tst_WinAVIRecordingCtrl.moc"
