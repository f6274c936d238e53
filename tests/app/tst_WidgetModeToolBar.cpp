/*
 * Checks WidgetModeToolBar through fakes of the camera, capture and recording services and of the
 * main window, which record the calls the bar makes and return answers the tests set. Rig builds
 * the bar wired to those fakes and flushes posted events so its state machines are running before
 * any click. Tests then change a fake's status, emit a fake's signal or click a button, and check
 * check states, enabled states, positions, sizes and the recorded calls. Slides between rows or
 * sizes are animated, so their end states are awaited with QTRY_ while immediate effects use plain
 * checks.
 */
#include "CaptureFake.h"
#include "DialogWatchdog.h"
#include "FormChild.h"
#include "LumoVisionFake.h"
#include "MainWindowFake.h"
#include "RecordingFake.h"
#include "RecordingStarter.h"
#include "TestEnvironment.h"
#include "WidgetModeDocCamCtrlPanel.h"
#include "WidgetModeToolBar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// The recording service's status values: idle, running, paused.
constexpr uint kIdle = 1;
constexpr uint kRunning = 6;
constexpr uint kPaused = 10;
// Status of a recording that has stopped while its files are still being written: the record
// button shows unchecked with a tooltip saying so, and a click then neither stops nor starts
// anything.
constexpr uint kFinishing = 16;
// Every control the camera row has.
constexpr uint kEveryControl = 0x7F;

// Free helper so buttons can be looked up on the bar or on the camera controls panel alike;
// Rig::button forwards to it with the bar.
QPushButton *button(const QWidget &widget, const char *name)
{
    return formChild<QPushButton>(widget, name);
}

// The bar with fake services set in the main window's order; the camera is connected and offers every
// control, capture can snapshot, the recording service is idle, unless a test says otherwise.
struct Rig
{
    // Built before bar, so each fake already exists when the constructor body hands its address to
    // the bar.
    LumoVisionFake camera;
    CaptureFake capture;
    RecordingFake recording;
    MainWindowFake window;
    // Destroyed first, while the services it points at still exist.
    WidgetModeToolBar bar;

    // Passing false lets cameraButtonsFollowTheConnection start with the camera and capture
    // buttons disabled. Each fake's status is set before its service is handed over, because the
    // controls panel reads the camera's status when it gets the service.
    explicit Rig(bool cameraConnected = true)
    {
        camera.setAnswer(QStringLiteral("isDocCamConnected"), cameraConnected);
        camera.setActionStatus(kEveryControl);
        // Under 7 the capture button is enabled; captureFollowsTheCaptureStatus shows that 1
        // disables it.
        capture.setActionStatus(7u);
        recording.setActionStatus(kIdle);
        bar.setMainWindow(&window);
        bar.setCaptureService(&capture);
        bar.setDocCamService(&camera);
        bar.setRecordingService(&recording);
        // The state machines start from the event loop; a click before that would find no transition.
        QCoreApplication::sendPostedEvents();
    }

    QPushButton *button(const char *name) const { return ::button(bar, name); }
    WidgetModeDocCamCtrlPanel *controls() const { return bar.findChild<WidgetModeDocCamCtrlPanel *>(); }
    // The back-arrow label is visible only while the camera row is out.
    bool arrowShown() const { return !formChild<QLabel>(bar, "labelBack")->isHidden(); }
    // findChild returns null when the bar has no count-down child, as before a record click or
    // after the overlay has gone.
    RecordingStarter *countDown() const { return bar.findChild<RecordingStarter *>(); }

    // Takes the positions of the seven row widgets plus the controls panel, keyed by object name,
    // for comparison against kToolsRow or kControlsRow; QMap equality fails on any moved widget or
    // missing key.
    QMap<QString, QPoint> rowPositions() const
    {
        QMap<QString, QPoint> at;
        for (const char *name :
             {"docCamBtn", "line", "recordingBtn", "captureBtn", "line_2", "showHideBtn", "returnNormalModeBtn"})
            at.insert(QLatin1String(name), formChild<QWidget>(bar, name)->pos());
        at.insert(QStringLiteral("controls"), controls()->pos());
        return at;
    }
};

// The row as the form lays it out, and with the camera row out.
const QMap<QString, QPoint> kToolsRow{
    {"docCamBtn", {10, 7}}, {"line", {56, 0}},         {"recordingBtn", {66, 7}},         {"captureBtn", {112, 7}},
    {"line_2", {158, 0}},   {"showHideBtn", {258, 7}}, {"returnNormalModeBtn", {304, 7}}, {"controls", {-350, 0}},
};
// With the camera row out, the controls panel moves from -350, one bar width off the left edge, to
// x 56, and the widgets after it shift right by 340: recordingBtn 66 to 406, captureBtn 112 to
// 452, showHideBtn 258 to 598, returnNormalModeBtn 304 to 644.
const QMap<QString, QPoint> kControlsRow{
    {"docCamBtn", {10, 7}}, {"line", {56, 0}},         {"recordingBtn", {406, 7}},        {"captureBtn", {452, 7}},
    {"line_2", {498, 7}},   {"showHideBtn", {598, 7}}, {"returnNormalModeBtn", {644, 7}}, {"controls", {56, 0}},
};

} // namespace

// QtTest runs the private slots in declaration order, and each slot with a matching _data slot
// runs once per row that _data adds.
class TestWidgetModeToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isATopLevelBarAlwaysOnTop();
    void cameraButtonSwapsTheRows();
    void collapseAndExpandEndSizes_data();
    void collapseAndExpandEndSizes();
    void cameraRowFollowsTheCamera_data();
    void cameraRowFollowsTheCamera();
    void pauseShowsOnlyTheConfirmedFreeze();
    void cameraRowButtonsCallTheCamera_data();
    void cameraRowButtonsCallTheCamera();
    void recordCountsDownOverTheCameraView_data();
    void recordCountsDownOverTheCameraView();
    void countDownGoneWithoutAnswerGivesUpTheRecording_data();
    void countDownGoneWithoutAnswerGivesUpTheRecording();
    void recordWhileARecordingRunsStopsIt();
    void recordButtonMirrorsTheStatus_data();
    void recordButtonMirrorsTheStatus();
    void uncheckingSendsNoClick();
    void captureFollowsTheCaptureStatus();
    void captureTakesOneSnapshot();
    void noSecondCaptureWhileOneIsSaved();
    void cameraButtonsFollowTheConnection();
    void cameraLostWithTheCameraRowOut();
    void cameraLossThatIsNotFinalChangesNothing();
    void returnButtonLeavesWidgetMode();
    void closesOnlyWithTheMainWindow_data();
    void closesOnlyWithTheMainWindow();
};

void TestWidgetModeToolBar::isATopLevelBarAlwaysOnTop()
{
    Rig rig;
    QVERIFY(rig.bar.isWindow());
    QVERIFY(rig.bar.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(rig.bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The bar starts expanded: 311 is the 50-high button row plus the 261 below it that the
    // count-down overlay covers.
    QCOMPARE(rig.bar.size(), QSize(350, 311));
    QCOMPARE(rig.bar.getVisionContainer(), formChild<QWidget>(rig.bar, "visionContainer"));
    QVERIFY(!rig.bar.isVisionHidden());
}

void TestWidgetModeToolBar::cameraButtonSwapsTheRows()
{
    Rig rig;
    QCOMPARE(rig.rowPositions(), kToolsRow);
    QVERIFY(!rig.arrowShown());

    // The check state and arrow change at once, while the row positions slide, so only the
    // positions are awaited.
    rig.button("docCamBtn")->click();
    QVERIFY(rig.button("docCamBtn")->isChecked());
    QVERIFY(rig.arrowShown());
    QTRY_COMPARE(rig.rowPositions(), kControlsRow);

    rig.button("docCamBtn")->click();
    QVERIFY(!rig.button("docCamBtn")->isChecked());
    QVERIFY(!rig.arrowShown());
    QTRY_COMPARE(rig.rowPositions(), kToolsRow);
}

void TestWidgetModeToolBar::collapseAndExpandEndSizes_data()
{
    QTest::addColumn<int>("viewHeight");
    QTest::newRow("view 240 high") << 240;
    QTest::newRow("view 197 high") << 197;
}

void TestWidgetModeToolBar::collapseAndExpandEndSizes()
{
    QFETCH(int, viewHeight);
    Rig rig;
    // Expanding sizes the bar to the camera view's height plus the 50-high row: 240 gives 290 and
    // 197 gives 247, so two heights show the end size follows the view.
    rig.camera.cameraWidget()->resize(320, viewHeight);
    QPushButton *showHide = rig.button("showHideBtn");

    showHide->click();
    QVERIFY(rig.bar.isVisionHidden());
    // The bar slides to its new size; it has not jumped there.
    QCOMPARE(rig.bar.size(), QSize(350, 311));
    QTRY_COMPARE(rig.bar.size(), QSize(350, 50));

    showHide->click();
    QVERIFY(!rig.bar.isVisionHidden());
    // Right after the expand click the bar is still 50 high, so expanding slides too.
    QCOMPARE(rig.bar.size(), QSize(350, 50));
    QTRY_COMPARE(rig.bar.size(), QSize(350, viewHeight + 50));

    // A second click during a slide takes over: the bar ends where the last click sends it.
    showHide->click();
    // After 50 ms the collapse slide is under way, and the next click reverses it.
    QTest::qWait(50);
    showHide->click();
    QTRY_COMPARE(rig.bar.size(), QSize(350, viewHeight + 50));
    // The size still holds 400 ms later, so nothing left from the interrupted collapse pulls the
    // bar back towards 50.
    QTest::qWait(400);
    QCOMPARE(rig.bar.size(), QSize(350, viewHeight + 50));
}

void TestWidgetModeToolBar::cameraRowFollowsTheCamera_data()
{
    QTest::addColumn<uint>("status");
    QTest::addColumn<QList<bool>>("enabled");
    // Each status bit enables one button, in the order the test's lambda reads them: 0x01 focus up
    // to 0x40 mirror. The last row sets bits above 0x40 as well, and they change nothing.
    QTest::newRow("nothing") << 0u << QList<bool>{false, false, false, false, false, false, false};
    QTest::newRow("auto focus") << 0x01u << QList<bool>{true, false, false, false, false, false, false};
    QTest::newRow("zoom in") << 0x02u << QList<bool>{false, true, false, false, false, false, false};
    QTest::newRow("zoom out") << 0x04u << QList<bool>{false, false, true, false, false, false, false};
    QTest::newRow("zoom reset") << 0x08u << QList<bool>{false, false, false, true, false, false, false};
    QTest::newRow("frozen") << 0x10u << QList<bool>{false, false, false, false, true, false, false};
    QTest::newRow("rotate") << 0x20u << QList<bool>{false, false, false, false, false, true, false};
    QTest::newRow("mirror") << 0x40u << QList<bool>{false, false, false, false, false, false, true};
    QTest::newRow("every control, other bits ignored")
        << 0x3FFFFFu << QList<bool>{true, true, true, true, true, true, true};
}

void TestWidgetModeToolBar::cameraRowFollowsTheCamera()
{
    QFETCH(uint, status);
    QFETCH(QList<bool>, enabled);
    Rig rig;
    // Reads the enabled state in the same order as the data rows' lists.
    const auto enabledButtons = [&rig] {
        QList<bool> actual;
        for (const char *name :
             {"focusBtn", "zoomInBtn", "zoomOutBtn", "zoomResetBtn", "pauseBtn", "rotateBtn", "mirrorBtn"})
            actual.append(button(*rig.controls(), name)->isEnabled());
        return actual;
    };
    // The panel starts from the camera's status when it gets the service.
    QCOMPARE(enabledButtons(), QList<bool>(7, true));

    rig.camera.setActionStatus(status);
    QCOMPARE(enabledButtons(), enabled);

    // The pause button's check state follows freezeStatusChanged in every row, including those
    // whose status disables that button.
    emit rig.camera.freezeStatusChanged(true);
    QVERIFY(button(*rig.controls(), "pauseBtn")->isChecked());
    emit rig.camera.freezeStatusChanged(false);
    QVERIFY(!button(*rig.controls(), "pauseBtn")->isChecked());
}

void TestWidgetModeToolBar::pauseShowsOnlyTheConfirmedFreeze()
{
    Rig rig;
    QPushButton *pause = button(*rig.controls(), "pauseBtn");
    // A refused freeze, reported by nothing, leaves the button as it was.
    rig.camera.setAnswer(QStringLiteral("toggleFreeze"), -1000);
    pause->click();
    QCOMPARE(rig.camera.count(QStringLiteral("toggleFreeze")), 1);
    QVERIFY(!pause->isChecked());
    // Even an accepted toggle leaves the button unchecked; only freezeStatusChanged(true) checks
    // it, so the button never shows a freeze the camera has not reported.
    rig.camera.setAnswer(QStringLiteral("toggleFreeze"), 0);
    pause->click();
    QVERIFY(!pause->isChecked());
    emit rig.camera.freezeStatusChanged(true);
    QVERIFY(pause->isChecked());
}

void TestWidgetModeToolBar::cameraRowButtonsCallTheCamera_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("operation");
    QTest::newRow("focus") << QByteArray("focusBtn") << "autoFocus";
    QTest::newRow("zoom in") << QByteArray("zoomInBtn") << "zoomIn";
    QTest::newRow("zoom out") << QByteArray("zoomOutBtn") << "zoomOut";
    QTest::newRow("zoom reset") << QByteArray("zoomResetBtn") << "zoomReset";
    QTest::newRow("pause") << QByteArray("pauseBtn") << "toggleFreeze";
    QTest::newRow("rotate") << QByteArray("rotateBtn") << "rotate";
    QTest::newRow("mirror") << QByteArray("mirrorBtn") << "toggleMirror";
}

void TestWidgetModeToolBar::cameraRowButtonsCallTheCamera()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, operation);
    Rig rig;
    // Drops the calls the bar made during setup, so comparing with a one-item list proves the
    // click made exactly that camera call and no other.
    rig.camera.clearCalls();
    ::button(*rig.controls(), button)->click();
    QCOMPARE(rig.camera.callNames(), QStringList{operation});
}

void TestWidgetModeToolBar::recordCountsDownOverTheCameraView_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("startResult");
    QTest::addColumn<bool>("started");
    QTest::newRow("started") << false << false << 0 << true;
    QTest::newRow("started, collapsed") << true << false << 0 << true;
    QTest::newRow("refused by the service") << false << false << -4002 << false;
    QTest::newRow("cancelled") << false << true << 0 << false;
}

void TestWidgetModeToolBar::recordCountsDownOverTheCameraView()
{
    QFETCH(bool, collapsed);
    QFETCH(bool, cancel);
    QFETCH(int, startResult);
    QFETCH(bool, started);
    DialogWatchdog watchdog;
    Rig rig;
    // The bar gets a known position on screen so the overlay's geometry can be checked against it.
    rig.bar.move(700, 20);
    rig.bar.show();
    if (collapsed) {
        rig.button("showHideBtn")->click();
        QTRY_COMPARE(rig.bar.height(), 50);
    }
    // A cancelled count-down never starts the recording.
    if (!cancel)
        rig.recording.setAnswer(QStringLiteral("startRecording"), startResult);
    rig.button("recordingBtn")->click();
    RecordingStarter *countDown = rig.countDown();
    QVERIFY(countDown);
    QVERIFY(countDown->isVisible());
    // The overlay covers the area below the 50-high row: with the bar at (700, 20) it sits at
    // (700, 70), 350 by 261. This holds in the collapsed rows too, where the bar itself is only 50
    // high.
    QCOMPARE(countDown->geometry(), QRect(rig.bar.pos() + QPoint(0, 50), QSize(350, 261)));

    if (cancel) {
        QTest::keyClick(countDown, Qt::Key_Escape);
    } else {
        // Three timeouts run the count-down to its end, and startRecording must not be called
        // before the last one.
        for (int step = 0; step < 3; ++step) {
            QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);
            // Calling timeout() directly drives the count-down without waiting for its real
            // interval.
            countDown->timeout();
        }
    }
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), cancel ? 0 : 1);
    // The click prepares the recording once in every row. A cancel answers that with
    // cancelPreparedRecording, and a finished count-down answers it with startRecording.
    QCOMPARE(rig.recording.count(QStringLiteral("prepareRecording")), 1);
    QCOMPARE(rig.recording.count(QStringLiteral("cancelPreparedRecording")), cancel ? 1 : 0);
    // Only a start the service accepts reaches the main window and checks the button; the refused
    // row leaves both untouched.
    QCOMPARE(rig.window.callNames(), started ? QStringList{"startRecording"} : QStringList{});
    QCOMPARE(rig.button("recordingBtn")->isChecked(), started);
    // The overlay goes away later rather than at once, so its absence is awaited.
    QTRY_VERIFY(!rig.countDown());
}

void TestWidgetModeToolBar::countDownGoneWithoutAnswerGivesUpTheRecording_data()
{
    QTest::addColumn<bool>("barGoes");
    QTest::newRow("count-down destroyed") << false;
    // The overlay is the bar's child and goes with it.
    QTest::newRow("bar destroyed") << true;
}

// Builds its own bar instead of a Rig, so the bar can be destroyed partway through through the
// unique_ptr while the fakes stay alive.
void TestWidgetModeToolBar::countDownGoneWithoutAnswerGivesUpTheRecording()
{
    QFETCH(bool, barGoes);
    DialogWatchdog watchdog;
    RecordingFake recording;
    MainWindowFake window;
    recording.setActionStatus(kIdle);
    auto bar = std::make_unique<WidgetModeToolBar>();
    bar->setMainWindow(&window);
    bar->setRecordingService(&recording);
    bar->show();
    button(*bar, "recordingBtn")->click();
    // QPointer turns null once the overlay is destroyed, so it can be checked after either way of
    // deleting it.
    QPointer<RecordingStarter> countDown = bar->findChild<RecordingStarter *>();
    QVERIFY(countDown);
    QCOMPARE(recording.count(QStringLiteral("prepareRecording")), 1);
    if (barGoes)
        bar.reset();
    else
        delete countDown;
    // However the overlay is destroyed, directly or with its parent bar, the prepared recording is
    // cancelled exactly once, before control returns here.
    QCOMPARE(recording.count(QStringLiteral("cancelPreparedRecording")), 1);
    QTRY_VERIFY(!countDown);
    QCOMPARE(recording.count(QStringLiteral("startRecording")), 0);
    QVERIFY(window.calls().isEmpty());
}

void TestWidgetModeToolBar::recordWhileARecordingRunsStopsIt()
{
    Rig rig;
    for (uint status : {kRunning, kPaused}) {
        rig.window.clearCalls();
        rig.recording.setActionStatus(status);
        // Whatever check state the click gives the button, a recording that runs is stopped.
        for (bool checkedBefore : {true, false}) {
            // setChecked changes the state without emitting a click, so the following click starts
            // from each check state in turn.
            rig.button("recordingBtn")->setChecked(checkedBefore);
            rig.button("recordingBtn")->click();
        }
        // One click from each starting state gives two stopRecord calls for both running and
        // paused.
        QCOMPARE(rig.window.callNames(), (QStringList{"stopRecord", "stopRecord"}));
        QVERIFY(!rig.countDown());
    }
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);
    // Stopped, its files still being finished: a click neither stops nor starts anything.
    rig.window.clearCalls();
    // The record button must also show unchecked in this state, and clicking it must not open a
    // count-down.
    rig.recording.setActionStatus(kFinishing);
    rig.button("recordingBtn")->click();
    QVERIFY(!rig.button("recordingBtn")->isChecked());
    QVERIFY(rig.window.calls().isEmpty());
    QVERIFY(!rig.countDown());
}

void TestWidgetModeToolBar::recordButtonMirrorsTheStatus_data()
{
    QTest::addColumn<QList<uint>>("statuses");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("idle") << QList<uint>{kIdle} << false << "Record";
    QTest::newRow("running") << QList<uint>{kRunning} << true << "Click to stop";
    QTest::newRow("paused") << QList<uint>{kRunning, kPaused} << true << "Click to stop";
    QTest::newRow("stopped again") << QList<uint>{kPaused, kIdle} << false << "Record";
    QTest::newRow("being finished") << QList<uint>{kRunning, kFinishing} << false
                                    << "The recording has stopped; its files are still being written to its folder.";
}

void TestWidgetModeToolBar::recordButtonMirrorsTheStatus()
{
    QFETCH(QList<uint>, statuses);
    QFETCH(bool, checked);
    QFETCH(QString, toolTip);
    Rig rig;
    // Statuses are applied in order and the last one decides: the paused row goes through running
    // first, and stopped again goes from paused back to idle.
    for (uint status : statuses)
        rig.recording.setActionStatus(status);
    QCOMPARE(rig.button("recordingBtn")->isChecked(), checked);
    QCOMPARE(rig.button("recordingBtn")->toolTip(), toolTip);
    // Status changes alone never call the main window or open a count-down.
    QVERIFY(rig.window.calls().isEmpty());
    QVERIFY(!rig.countDown());
}

void TestWidgetModeToolBar::uncheckingSendsNoClick()
{
    Rig rig;
    rig.recording.setActionStatus(kRunning);
    rig.button("showHideBtn")->setChecked(true);
    // Unchecking through these methods must not act like a click: no stopRecord reaches the
    // window, and the bar keeps 350 by 311 rather than sliding to 50.
    rig.bar.uncheckRecordButton();
    rig.bar.uncheckShowHideButton();
    QVERIFY(!rig.button("recordingBtn")->isChecked());
    QVERIFY(!rig.button("showHideBtn")->isChecked());
    QVERIFY(rig.window.calls().isEmpty());
    QCOMPARE(rig.bar.size(), QSize(350, 311));
}

void TestWidgetModeToolBar::captureFollowsTheCaptureStatus()
{
    Rig rig;
    // The capture button's enabled state follows the capture service's status both ways.
    rig.capture.setActionStatus(1);
    QVERIFY(!rig.button("captureBtn")->isEnabled());
    rig.capture.setActionStatus(7);
    QVERIFY(rig.button("captureBtn")->isEnabled());
}

void TestWidgetModeToolBar::captureTakesOneSnapshot()
{
    Rig rig;
    rig.capture.setAnswer(QStringLiteral("captureVision"), -1);
    rig.button("captureBtn")->click();
    // Keeping only names containing "capture" shows the click made exactly one capture call,
    // captureVision, even with this answer set.
    QCOMPARE(rig.capture.callNames().filter(QStringLiteral("capture")), QStringList{"captureVision"});
}

void TestWidgetModeToolBar::noSecondCaptureWhileOneIsSaved()
{
    Rig rig;
    rig.bar.show();
    // The service gives back the saved file's path, so it waits for the save in a nested event loop, in
    // which the bar's button still takes clicks.
    rig.capture.setAnswerFunction(QStringLiteral("captureVision"), [](const QVariantList &) {
        QTest::qWait(300);
        return 0;
    });
    // Fires during the first capture's nested wait, so its two clicks land while that save is
    // still pending and must make no further captureVision call.
    QTimer::singleShot(50, &rig.bar, [&rig] {
        QTest::mouseClick(rig.button("captureBtn"), Qt::LeftButton);
        QTest::mouseClick(rig.button("captureBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(rig.button("captureBtn"), Qt::LeftButton);
    QCOMPARE(rig.capture.count(QStringLiteral("captureVision")), 1);

    // Once the save is done the next click captures again.
    QTest::mouseClick(rig.button("captureBtn"), Qt::LeftButton);
    QCOMPARE(rig.capture.count(QStringLiteral("captureVision")), 2);
}

void TestWidgetModeToolBar::cameraButtonsFollowTheConnection()
{
    Rig rig(false);
    QVERIFY(!rig.button("docCamBtn")->isEnabled());
    QVERIFY(!rig.button("captureBtn")->isEnabled());
    // Connecting the camera through the fake enables both buttons that depend on it.
    rig.camera.connectCamera(QStringLiteral("Lumo 1"));
    QVERIFY(rig.button("docCamBtn")->isEnabled());
    QVERIFY(rig.button("captureBtn")->isEnabled());
}

void TestWidgetModeToolBar::cameraLostWithTheCameraRowOut()
{
    Rig rig;
    rig.button("docCamBtn")->click();
    QTRY_COMPARE(rig.rowPositions(), kControlsRow);
    // A final camera loss takes the camera row in, unchecks its button, hides the arrow and
    // disables the camera and capture buttons; the row slide is awaited.
    rig.camera.disconnectCamera();
    QVERIFY(!rig.button("docCamBtn")->isChecked());
    QVERIFY(!rig.arrowShown());
    QVERIFY(!rig.button("docCamBtn")->isEnabled());
    QVERIFY(!rig.button("captureBtn")->isEnabled());
    QTRY_COMPARE(rig.rowPositions(), kToolsRow);
}

void TestWidgetModeToolBar::cameraLossThatIsNotFinalChangesNothing()
{
    Rig rig;
    rig.button("docCamBtn")->click();
    QTRY_COMPARE(rig.rowPositions(), kControlsRow);
    // Emitting only the disconnection signal, without the fake's disconnectCamera, must leave the
    // checked button, enabled buttons and the controls row as they were. The 50 ms wait gives any
    // queued reaction time to show.
    emit rig.camera.docCamDisconnected();
    QTest::qWait(50);
    QVERIFY(rig.button("docCamBtn")->isChecked());
    QVERIFY(rig.button("docCamBtn")->isEnabled());
    QVERIFY(rig.button("captureBtn")->isEnabled());
    QCOMPARE(rig.rowPositions(), kControlsRow);
}

void TestWidgetModeToolBar::returnButtonLeavesWidgetMode()
{
    Rig rig;
    rig.button("returnNormalModeBtn")->click();
    // The return button's only effect is one leaveWidgetMode call on the main window.
    QCOMPARE(rig.window.callNames(), QStringList{"leaveWidgetMode"});
}

void TestWidgetModeToolBar::closesOnlyWithTheMainWindow_data()
{
    QTest::addColumn<bool>("windowCloses");
    QTest::newRow("window refuses") << false;
    QTest::newRow("window closes") << true;
}

void TestWidgetModeToolBar::closesOnlyWithTheMainWindow()
{
    QFETCH(bool, windowCloses);
    Rig rig;
    // In widget mode the main window is hidden; its close checks still run.
    rig.window.setAnswer(QStringLiteral("closeEvent"), windowCloses);
    rig.bar.show();
    // close() returns whether the bar closed; it asks the main window's closeEvent once and closes
    // only when that agrees, otherwise it stays visible.
    QCOMPARE(rig.bar.close(), windowCloses);
    QCOMPARE(rig.window.count(QStringLiteral("closeEvent")), 1);
    QCOMPARE(rig.bar.isVisible(), !windowCloses);
}

QUILLO_TEST_MAIN(TestWidgetModeToolBar)
#include "tst_WidgetModeToolBar.moc"
