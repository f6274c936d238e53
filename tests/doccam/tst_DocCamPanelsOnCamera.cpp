/*
 * Runs the control strip and the capture selection strip over the real document-camera and capture
 * services, each test opening a virtual 320x240 camera through a fresh rig. Setup matches the
 * capture tests: files go to a temporary folder, sounds are muted and a series second lasts 5 ms.
 * Each test hands a service to a panel, clicks its buttons or moves its sliders, then waits for
 * the camera's reports. It checks that controls show only what the camera confirms and that
 * freezing and unplugging disable the right buttons. It also checks that snapshots, screen grabs
 * and a time-lapse series end as files on disk.
 */
#include "AnimationWatch.h"
#include "CaptureImpl.h"
#include "CaptureSelectionPanel.h"
#include "DialogWatchdog.h"
#include "DocCamControlPanel.h"
#include "DocCamServiceRig.h"
#include "FormChild.h"
#include "ModalAnswerer.h"
#include "SetValueSlider.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "VirtualCameraHub.h"
#include "VirtualDocCam.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

// A slide takes 250 ms; a loaded machine may take longer to play it.
constexpr int kSlideWaitMs = 3000;

QToolButton *button(const QWidget &panel, const char *name)
{
    return formChild<QToolButton>(panel, name);
}

// The camera buttons of the control strip with the bit of the mask that enables each.
const QList<std::pair<const char *, uint>> kCameraButtons{
    {"autoFocusBtn", LumoVisionIntf::AUTO_FOCUS}, {"zoomInBtn", LumoVisionIntf::ZOOM_IN},
    {"zoomOutBtn", LumoVisionIntf::ZOOM_OUT},     {"resetZoomBtn", LumoVisionIntf::ZOOM_RESET},
    {"pauseBtn", LumoVisionIntf::FREEZE},         {"rotateBtn", LumoVisionIntf::ROTATE},
    {"mirrorBtn", LumoVisionIntf::MIRROR},
};

} // namespace

// The camera and capture strips driving the real services over a virtual camera.
class TestDocCamPanelsOnCamera : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and reset in cleanup, after the capture instance has been released.
    std::unique_ptr<DocCamServiceRig> m_rig;
    CaptureIntf *m_capture = nullptr;
    // Receives every saved file; its path with a trailing slash becomes the save path in init.
    std::unique_ptr<QTemporaryDir> m_media;

    // Null means the camera did not open, so callers QVERIFY the result.
    VirtualDocCam *openCamera()
    {
        return m_rig->open(DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240)));
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void controlStripFollowsTheCamera();
    void modeButtonsShowWhatTheCameraConfirms();
    void freezeClosesTheAdjustViewAndUnfreezeAllowsIt();
    void lostCameraDisablesTheCameraButtons();
    void snapshotAndScreenGrab();
    void timeLapseSeriesFromTheStrip();
};

void TestDocCamPanelsOnCamera::init()
{
    m_media = std::make_unique<QTemporaryDir>();
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setSavePath(m_media->path() + QLatin1Char('/'));
    settings->release();
    CaptureEnvironment environment = CaptureEnvironment::system();
    environment.playSound = [](const QString &) {};
    // A series second lasts 5 ms.
    environment.msPerSecond = 5;
    CaptureImpl::setEnvironment(environment);
    m_rig = std::make_unique<DocCamServiceRig>();
}

void TestDocCamPanelsOnCamera::cleanup()
{
    if (m_capture)
        m_capture->release();
    m_capture = nullptr;
    m_rig.reset();
}

void TestDocCamPanelsOnCamera::controlStripFollowsTheCamera()
{
    QVERIFY(openCamera());
    LumoVisionImpl *camera = m_rig->service;
    // Set and confirmed before the panel exists, so the sliders must pick these values up when the
    // service is handed over.
    camera->setBrightness(70);
    camera->setContrast(30);
    QTRY_COMPARE(camera->brightness(), 70);
    QTRY_COMPARE(camera->contrast(), 30);

    DocCamControlPanel panel;
    panel.setDocCamService(camera);
    // Read once from the live service; each camera button must match its own bit.
    const uint mask = camera->actionStatus();
    for (const auto &[name, bit] : kCameraButtons)
        QCOMPARE(button(panel, name)->isEnabled(), bool(mask & bit));
    QCOMPARE(formChild<SetValueSlider>(panel, "brightnessSlider")->value(), 70);
    QCOMPARE(formChild<SetValueSlider>(panel, "contrastSlider")->value(), 30);

    // Records the service's reports as text lines such as mirror 1 and rotation 90.
    ServiceSignalLog log(camera);
    button(panel, "zoomInBtn")->click();
    button(panel, "rotateBtn")->click();
    button(panel, "mirrorBtn")->click();
    // Waits for the report of the last click, then checks the earlier ones without waiting. Only
    // the presence of a zoom report is checked, not its step.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("mirror 1")));
    QVERIFY(log.lines.contains(QStringLiteral("rotation 90")));
    QVERIFY(std::any_of(log.lines.cbegin(), log.lines.cend(),
                        [](const QString &line) { return line.startsWith(QLatin1String("zoom ")); }));

    // A value reported by the camera moves the slider; one the program shows is not sent back.
    camera->setBrightness(40);
    auto *brightness = formChild<SetValueSlider>(panel, "brightnessSlider");
    QTRY_COMPARE(brightness->value(), 40);
    auto *contrast = formChild<SetValueSlider>(panel, "contrastSlider");
    // A value set by the program, as when the camera reports one, is not sent back: after twice
    // the drag send interval the camera still holds 30.
    contrast->setValue(85);
    QTest::qWait(SetValueSlider::kDragSendIntervalMs * 2);
    QCOMPARE(camera->contrast(), 30);
    QCOMPARE(contrast->value(), 85);

    // Keys and the wheel reach the camera as the handle shows them.
    QTest::keyClick(contrast, Qt::Key_End);
    QTRY_COMPARE(camera->contrast(), 100);
    // PageDown moves brightness from 40 to 30 at once, ahead of the camera.
    QTest::keyClick(brightness, Qt::Key_PageDown);
    QCOMPARE(brightness->value(), 30);
    QTRY_COMPARE(camera->brightness(), 30);
    const QPointF middle(brightness->width() / 2.0, brightness->height() / 2.0);
    // One wheel notch down (angle delta -120) lowers the value below 30. The camera must end at
    // whatever the handle then shows.
    QWheelEvent wheel(middle, brightness->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(brightness, &wheel);
    QVERIFY(brightness->value() < 30);
    QTRY_COMPARE(camera->brightness(), brightness->value());

    // Frozen, the camera takes no settings, and the sliders take none either.
    button(panel, "pauseBtn")->click();
    // The sliders lock only once the camera confirms the freeze.
    QTRY_VERIFY(button(panel, "pauseBtn")->isChecked());
    QVERIFY(!brightness->isEnabled());
    QVERIFY(!contrast->isEnabled());
    button(panel, "pauseBtn")->click();
    QTRY_VERIFY(brightness->isEnabled());
    QVERIFY(contrast->isEnabled());
}

void TestDocCamPanelsOnCamera::modeButtonsShowWhatTheCameraConfirms()
{
    QVERIFY(openCamera());
    DocCamControlPanel panel;
    panel.setDocCamService(m_rig->service);
    QToolButton *blackWhite = button(panel, "blackWhite");
    QToolButton *negative = button(panel, "negative");
    QToolButton *enhance = button(panel, "enhanceBtn");
    QToolButton *microscope = button(panel, "microScopeBtn");
    for (QToolButton *mode : {blackWhite, negative, enhance, microscope, button(panel, "autoImgBtn")})
        QVERIFY2(mode->isEnabled(), qPrintable(mode->objectName()));

    // The click alone does not check the mode; the camera's report does.
    blackWhite->click();
    // Unchanged until the camera's report arrives.
    QVERIFY(!blackWhite->isChecked());
    QTRY_VERIFY(blackWhite->isChecked());
    // The tooltip names the way back: Color while black and white is on, Normal while negative is
    // on.
    QCOMPARE(blackWhite->toolTip(), QStringLiteral("Color"));
    negative->click();
    QTRY_VERIFY(negative->isChecked());
    // Effects exclude each other: turning negative on turns black and white off.
    QVERIFY(!blackWhite->isChecked());
    QCOMPARE(negative->toolTip(), QStringLiteral("Normal"));
    negative->click();
    QTRY_VERIFY(!negative->isChecked());
    // A second click on negative returns the effect to EFFECT_NORMAL.
    QCOMPARE(m_rig->service->colorEffect(), int(LumoVisionIntf::EFFECT_NORMAL));

    enhance->click();
    QTRY_VERIFY(enhance->isChecked());
    microscope->click();
    QTRY_VERIFY(microscope->isChecked());
    // Modes are exclusive too: microscope replaces enhance.
    QVERIFY(!enhance->isChecked());
    QCOMPARE(m_rig->service->docCamMode(), int(LumoVisionIntf::MODE_MICROSCOPE));
}

void TestDocCamPanelsOnCamera::freezeClosesTheAdjustViewAndUnfreezeAllowsIt()
{
    QVERIFY(openCamera());
    DocCamControlPanel panel;
    panel.show();
    panel.setDocCamService(m_rig->service);
    QToolButton *adjust = button(panel, "adjustBtn");
    // Painted before the click, so the state machine runs the slide.
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    adjust->click();
    // The adjust button at (0, 5) shows that the view is open.
    QTRY_COMPARE_WITH_TIMEOUT(adjust->pos(), QPoint(0, 5), kSlideWaitMs);

    // A confirmed freeze unchecks and disables adjust, hides the back label and slides the button
    // back to 532.
    button(panel, "pauseBtn")->click();
    QTRY_VERIFY(!adjust->isEnabled());
    QVERIFY(button(panel, "pauseBtn")->isChecked());
    QVERIFY(!adjust->isChecked());
    QVERIFY(formChild<QLabel>(panel, "labelBack")->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(adjust->pos(), QPoint(532, 5), kSlideWaitMs);
    // Frozen, the camera offers nothing but the way back.
    for (const auto &[name, bit] : kCameraButtons)
        QCOMPARE(button(panel, name)->isEnabled(), bit == LumoVisionIntf::FREEZE);

    button(panel, "pauseBtn")->click();
    QTRY_VERIFY(adjust->isEnabled());
    QVERIFY(!button(panel, "pauseBtn")->isChecked());
    QVERIFY(!adjust->isChecked());
    // The other camera buttons return only once the thaw is reported.
    QTRY_VERIFY(button(panel, "zoomInBtn")->isEnabled());
    QTest::qWait(300);
    // After a slide would have ended, the view is still closed: thawing does not reopen it.
    QCOMPARE(adjust->pos(), QPoint(532, 5));
}

void TestDocCamPanelsOnCamera::lostCameraDisablesTheCameraButtons()
{
    VirtualDocCam *camera = openCamera();
    QVERIFY(camera);
    DocCamControlPanel panel;
    panel.setDocCamService(m_rig->service);
    QVERIFY(button(panel, "rotateBtn")->isEnabled());
    VirtualCameraHub::instance()->removeCamera(camera);
    // Unplugging turns off every camera button and the mode buttons, while adjust stays usable.
    QTRY_VERIFY(!button(panel, "rotateBtn")->isEnabled());
    for (const auto &[name, bit] : kCameraButtons)
        QVERIFY2(!button(panel, name)->isEnabled(), name);
    QVERIFY(!button(panel, "blackWhite")->isEnabled());
    QVERIFY(button(panel, "adjustBtn")->isEnabled());
}

void TestDocCamPanelsOnCamera::snapshotAndScreenGrab()
{
    QVERIFY(openCamera());
    m_capture = CaptureImpl::getInstance();
    CaptureSelectionPanel panel;
    panel.setCaptureService(m_capture);
    QVERIFY(button(panel, "docCamCaptureBtn")->isEnabled());
    QSignalSpy snapshots(m_capture, &CaptureIntf::docCamImageCaptured);
    QSignalSpy grabs(m_capture, &CaptureIntf::fullScreenImageCaptured);
    // The snapshot waits for the camera's still behind the modal "Capturing..." box.
    DialogWatchdog watchdog;
    // The two clicks are made back to back, and each capture is announced by its own signal.
    button(panel, "docCamCaptureBtn")->click();
    button(panel, "fullScreenCaptureBtn")->click();
    // Each announced once written, off the GUI thread.
    QTRY_COMPARE(snapshots.count(), 1);
    QTRY_COMPARE(grabs.count(), 1);
    // Both announced paths already exist, since each signal follows the write.
    QVERIFY(QFileInfo::exists(snapshots.first().at(0).toString()));
    QVERIFY(QFileInfo::exists(grabs.first().at(0).toString()));
}

void TestDocCamPanelsOnCamera::timeLapseSeriesFromTheStrip()
{
    QVERIFY(openCamera());
    m_capture = CaptureImpl::getInstance();
    CaptureSelectionPanel panel;
    panel.setCaptureService(m_capture);
    QToolButton *startStop = button(panel, "startStopBtn");
    button(panel, "timeLapesCaptureBtn")->click();
    // Choosing time lapse shows the time widget and a start/stop button, which stays disabled
    // until both time and interval are set.
    QVERIFY(!formChild<QWidget>(panel, "timeWidget")->isHidden());
    QVERIFY(!startStop->isHidden());
    QVERIFY(!startStop->isEnabled());

    // 12 seconds every 3 seconds: a shot at 0, 3, 6, 9 and 12.
    for (int i = 0; i < 12; ++i)
        button(panel, "incTimeBtn")->click();
    for (int i = 0; i < 3; ++i)
        button(panel, "incIntervalBtn")->click();
    // Both counts show as two digits, so 3 reads 03.
    QCOMPARE(formChild<QPushButton>(panel, "timeSec")->text(), QStringLiteral("12"));
    QCOMPARE(formChild<QPushButton>(panel, "intervalSec")->text(), QStringLiteral("03"));
    QVERIFY(startStop->isEnabled());

    QSignalSpy completed(m_capture, &CaptureIntf::timeLapseImageCaptureCompleted);
    DialogWatchdog watchdog;
    // Answers the box shown when the series completes; answered() confirms that it appeared.
    ModalAnswerer result(ModalAnswerer::clickButton(QStringLiteral("OK")));
    startStop->click();
    // While the series runs, the snapshot and time buttons are locked and the progress label is
    // shown.
    QVERIFY(startStop->isChecked());
    QVERIFY(!button(panel, "docCamCaptureBtn")->isEnabled());
    QVERIFY(!button(panel, "incTimeBtn")->isEnabled());
    QVERIFY(!formChild<QLabel>(panel, "recordingStatus")->isHidden());
    // At 5 ms per series second, the 12 seconds take about 60 ms.
    QTRY_COMPARE(completed.count(), 1);
    QVERIFY(result.answered());
    // Progress reads shots taken over shots planned: 5 of 5, for the shots at 0, 3, 6, 9 and 12.
    QCOMPARE(formChild<QLabel>(panel, "recordingStatus")->text(), QStringLiteral("5/ 5"));
    QCOMPARE(completed.first().at(0).value<QList<QString>>().size(), 5);
    QVERIFY(!startStop->isChecked());
    // Completion clears both counts to 00 and unlocks the snapshot button.
    QCOMPARE(formChild<QPushButton>(panel, "timeSec")->text(), QStringLiteral("00"));
    QCOMPARE(formChild<QPushButton>(panel, "intervalSec")->text(), QStringLiteral("00"));
    QVERIFY(button(panel, "docCamCaptureBtn")->isEnabled());
}

QUILLO_TEST_MAIN(TestDocCamPanelsOnCamera)
#include "tst_DocCamPanelsOnCamera.moc"
