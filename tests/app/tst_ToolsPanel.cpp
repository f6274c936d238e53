/*
 * Tests the tool panel by building it on a fake main window with fake camera, capture, recording
 * and annotation services (the Rig), clicking its buttons and reading back widget positions,
 * checked and enabled states, button texts and the calls each fake records. State changes slide
 * the widgets, so position checks wait with QTRY_; tablePositions holds the end position of every
 * widget for the main state and the five function states, and positions reads the current ones
 * under the same keys. Message boxes are answered by MessageBoxScript or ModalAnswerer, and init
 * sets a grading login page before each test, which the grading tests may override.
 */
#include "AnnoPanel.h"
#include "AnnotationFake.h"
#include "CaptureFake.h"
#include "CaptureSelectionPanel.h"
#include "DialogWatchdog.h"
#include "DocCamControlPanel.h"
#include "EnlargeToolButton.h"
#include "FormChild.h"
#include "FreehandPanel.h"
#include "GradingServicePage.h"
#include "LumoVisionFake.h"
#include "MainWindowFake.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "OsHelpers.h"
#include "PresenterPanel.h"
#include "RecordingFake.h"
#include "RecordingStarter.h"
#include "Screenshot.h"
#include "SplitScreenPanel.h"
#include "TestEnvironment.h"
#include "ToolsPanel.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>

namespace {

// The recording service's status values: idle, running, paused.
constexpr uint kIdle = 1;
// Running: the record button follows it checked, reading "Click to stop".
constexpr uint kRunning = 6;
// Paused keeps the button checked with the same text; a click that checks the button while the
// service answers this status starts nothing.
constexpr uint kPaused = 10;
// A stopped recording's files still being finished: the button turns unchecked and reads
// "Finishing..." until an idle status follows.
constexpr uint kFinishing = 16;

// The form widgets that the states move, and the five strips by class.
const char *const kMovedWidgets[] = {"mainMenuBtn",  "docCamBtn",     "line",        "annoBtn",    "line_4",
                                     "presenterBtn", "line_2",        "recordBtn",   "captureBtn", "splitBtn",
                                     "line_3",       "widgetModeBtn", "gradeCamBtn", "line_5",     "labelBack"};

// A tool button found by object name through formChild; the strip tests also pass a strip widget
// as the parent.
QToolButton *button(const QWidget &panel, const char *name)
{
    return formChild<QToolButton>(panel, name);
}

// Where every moving widget of the panel stands now.
QMap<QString, QPoint> positions(const ToolsPanel &panel)
{
    // Keys are the object names for form widgets and the class names for the five strips, the same
    // keys tablePositions uses, so one QCOMPARE of the two maps checks every widget at once.
    QMap<QString, QPoint> at;
    for (const char *name : kMovedWidgets)
        at.insert(QLatin1String(name), formChild<QWidget>(panel, name)->pos());
    // The strips are looked up by class with findChild, which returns the first match, so each
    // class is expected once in the panel.
    at.insert(QStringLiteral("AnnoPanel"), panel.findChild<AnnoPanel *>()->pos());
    at.insert(QStringLiteral("DocCamControlPanel"), panel.findChild<DocCamControlPanel *>()->pos());
    at.insert(QStringLiteral("CaptureSelectionPanel"), panel.findChild<CaptureSelectionPanel *>()->pos());
    at.insert(QStringLiteral("SplitScreenPanel"), panel.findChild<SplitScreenPanel *>()->pos());
    at.insert(QStringLiteral("PresenterPanel"), panel.findChild<PresenterPanel *>()->pos());
    return at;
}

// The positions of each state, as the panel's layout table gives them; the states in the order main,
// annotation, doc-cam, capture, split, presenter. Every function state is entered from the main state, so a
// widget a state leaves alone stands where the main state put it.
QMap<QString, QPoint> tablePositions(int state)
{
    // Each row gives one widget's position in the six states and the state number picks the
    // column, so state must be 0 to 5; for state 3, capture, captureBtn comes to (108, 5) and
    // CaptureSelectionPanel to (204, 0), while every strip left at (-830, 0) lies beyond the
    // panel's left edge.
    const struct
    {
        const char *widget;
        QPoint at[6];
    } table[] = {
        {"mainMenuBtn", {{-86, 5}, {12, 5}, {12, 5}, {12, 5}, {12, 5}, {12, 5}}},
        {"docCamBtn", {{12, 5}, {-830, 5}, {108, 5}, {-830, 5}, {-830, 5}, {-830, 5}}},
        {"line", {{98, 0}, {-744, 5}, {98, 0}, {194, 0}, {-744, 5}, {194, 0}}},
        {"annoBtn", {{108, 5}, {108, 5}, {926, 5}, {-734, 5}, {-734, 5}, {-734, 5}}},
        {"line_4", {{194, 0}, {1356, 5}, {1356, 5}, {1356, 5}, {1356, 5}, {1356, 5}}},
        {"presenterBtn", {{204, 5}, {1022, 5}, {1022, 5}, {1022, 5}, {1022, 5}, {108, 5}}},
        {"line_2", {{290, 0}, {194, 0}, {194, 0}, {-744, 5}, {194, 0}, {-744, 5}}},
        {"recordBtn", {{300, 5}, {1118, 5}, {1118, 5}, {-542, 5}, {-542, 5}, {-542, 5}}},
        {"captureBtn", {{376, 5}, {1194, 5}, {1194, 5}, {108, 5}, {-466, 5}, {1194, 5}}},
        {"splitBtn", {{452, 5}, {1270, 5}, {1270, 5}, {1270, 5}, {108, 5}, {1270, 5}}},
        {"line_3", {{538, 0}, {1356, 5}, {1356, 5}, {1356, 5}, {1356, 5}, {1356, 5}}},
        {"widgetModeBtn", {{548, 5}, {1366, 5}, {1366, 5}, {1366, 5}, {1366, 5}, {1366, 5}}},
        {"gradeCamBtn", {{638, 5}, {1456, 5}, {1456, 5}, {1456, 5}, {1456, 5}, {1456, 5}}},
        {"line_5", {{-1, 0}, {98, 0}, {98, 0}, {98, 0}, {98, 0}, {98, 0}}},
        {"labelBack", {{15, 3}, {111, 3}, {111, 3}, {111, 3}, {111, 3}, {111, 3}}},
        {"AnnoPanel", {{-830, 0}, {204, 0}, {-830, 0}, {-830, 0}, {-830, 0}, {-830, 0}}},
        {"DocCamControlPanel", {{-830, 0}, {-830, 0}, {204, 0}, {-830, 0}, {-830, 0}, {-830, 0}}},
        {"CaptureSelectionPanel", {{-830, 0}, {-830, 0}, {-830, 0}, {204, 0}, {-830, 0}, {-830, 0}}},
        {"SplitScreenPanel", {{-830, 0}, {-830, 0}, {-830, 0}, {-830, 0}, {204, 0}, {-830, 0}}},
        {"PresenterPanel", {{-830, 0}, {-830, 0}, {-830, 0}, {-830, 0}, {-830, 0}, {204, 0}}},
    };
    QMap<QString, QPoint> at;
    for (const auto &row : table)
        at.insert(QLatin1String(row.widget), row.at[state]);
    return at;
}

// A tool panel on a fake window's central widget, with fake services set in the main window's order. The
// camera is connected and the recording service idle unless a test says otherwise.
struct Rig
{
    // Answers queries with values a test sets through setAnswer or setAnswerFunction and counts
    // the calls, which the grading tests read back.
    LumoVisionFake camera;
    CaptureFake capture;
    RecordingFake recording;
    AnnotationFake annotation;
    // Destroyed first, and the panel with it, while the services it points at still exist.
    MainWindowFake window;
    // Owned by the central widget, so Rig never deletes it; a test that deletes it itself sets
    // this to null.
    ToolsPanel *panel = nullptr;

    // cameraConnected becomes the camera's answer to isDocCamConnected; false starts the camera
    // buttons disabled.
    explicit Rig(bool cameraConnected = true)
    {
        camera.setAnswer(QStringLiteral("isDocCamConnected"), cameraConnected);
        capture.setActionStatus(7u);
        // Idle, so the record button starts unchecked and reads "Record".
        recording.setActionStatus(kIdle);
        window.setCentralWidget(new QWidget);
        window.resize(1024, 700);
        panel = new ToolsPanel(window.centralWidget());
        panel->setMainWindow(&window);
        panel->setDocCamService(&camera);
        panel->setCaptureService(&capture);
        panel->setRecordingService(&recording);
        panel->setAnnotationService(&annotation);
        // The state machines start from the event loop; a click before that would find no transition.
        QCoreApplication::sendPostedEvents();
    }

    QToolButton *button(const char *name) const { return ::button(*panel, name); }
    // isHidden rather than isVisible because most tests never show the window, and isVisible would
    // then be false for every widget.
    bool arrowShown() const { return !formChild<QLabel>(*panel, "labelBack")->isHidden(); }
    // The count-down is a child of the main window, not of the panel; null while none exists.
    RecordingStarter *countDown() const { return window.findChild<RecordingStarter *>(); }
};

// The button that enters each function state, in the table's order after the main state.
const char *const kStateButtons[] = {nullptr, "annoBtn", "docCamBtn", "captureBtn", "splitBtn", "presenterBtn"};

} // namespace

class TestToolsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The builds these tests play have the address of a grading service unless a test takes it away.
    void init() { setGradingServiceLoginPage(QUrl(QStringLiteral("https://grading.test.invalid/login"))); }

    void statesPlaceEveryWidget_data();
    void statesPlaceEveryWidget();
    // Reuses the six state rows, so both tests cover the same states.
    void longerLabelsWidenTheirButtons_data() { statesPlaceEveryWidget_data(); }
    void longerLabelsWidenTheirButtons();
    void homeButtonUnchecksOnlyTheCameraButton();
    void returnToMainMenu();
    void leavingAStripClosesItsSubPanel_data();
    void leavingAStripClosesItsSubPanel();
    void stripButtonsReachTheWindow_data();
    void stripButtonsReachTheWindow();
    void widgetModeAndCloseButtons();
    void cameraToolsFollowTheConnection();
    void cameraLostInItsStateReturnsToTheButtons();
    void cameraLossThatIsNotFinalChangesNothing();
    void fullDisplayDisablesTheModeButtons_data();
    void fullDisplayDisablesTheModeButtons();
    void recordCountsDownThenStarts_data();
    void recordCountsDownThenStarts();
    void countDownGoneWithoutAnswerGivesUpTheRecording_data();
    void countDownGoneWithoutAnswerGivesUpTheRecording();
    void countDownLiesOverTheWindowAndFollowsIt();
    void recordWhileARecordingRuns();
    void recordButtonMirrorsTheStatus_data();
    void recordButtonMirrorsTheStatus();
    void gradingHandsTheCameraOverAndBack_data();
    void gradingHandsTheCameraOverAndBack();
    void gradingWithoutAPageKeepsOrTakesBackTheCamera_data();
    void gradingWithoutAPageKeepsOrTakesBackTheCamera();
    void gradingButtonOfABuildWithoutAnAddress();
    void clearAllIsOneUndoableStep();
};

// Each row's value is a column of tablePositions and an index into kStateButtons.
void TestToolsPanel::statesPlaceEveryWidget_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("main") << 0;
    QTest::newRow("annotation") << 1;
    QTest::newRow("doc cam") << 2;
    QTest::newRow("capture") << 3;
    QTest::newRow("split") << 4;
    QTest::newRow("presenter") << 5;
}

void TestToolsPanel::statesPlaceEveryWidget()
{
    QFETCH(int, state);
    Rig rig;
    // Every row first checks the main state's layout before any click.
    QCOMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(!rig.arrowShown());
    if (state == 0)
        return;

    QToolButton *function = rig.button(kStateButtons[state]);
    function->click();
    // Entering a state checks its button; gradeCamBtn then waits for (1456, 5), its position in
    // every function state, reached by a jump rather than a slide, which shows the state was
    // entered.
    QVERIFY(function->isChecked());
    // The grading button and the back arrow jump at once; everything else slides.
    QTRY_COMPARE(rig.button("gradeCamBtn")->pos(), QPoint(1456, 5));
    QVERIFY(rig.arrowShown());
    // QTRY_ retries until the slide ends or the timeout passes.
    QTRY_COMPARE(positions(*rig.panel), tablePositions(state));

    // A second click on the checked button unchecks it and slides everything back to the main
    // state.
    function->click();
    QVERIFY(!function->isChecked());
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(!rig.arrowShown());

    // The home button leads back as well.
    function->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(state));
    // From a function state the home button returns too, whichever button entered it.
    rig.button("mainMenuBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(!rig.arrowShown());
}

// A translation's longer labels widen their buttons instead of being cut, in every state; nothing the panel
// shows overlaps, and the home button still waits out of sight in the main state.
void TestToolsPanel::longerLabelsWidenTheirButtons()
{
    QFETCH(int, state);
    QTranslator translator;
    // Installed before the Rig is built, so the panel is created with the translation in place.
    QVERIFY(translator.load(TestEnvironment::inputPath("TEST_QM_FILE")));
    QCoreApplication::installTranslator(&translator);
    // The guard removes the translator on every exit, including a failed check that returns early.
    const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    Rig rig;
    // Shows the translation reached the buttons before any width is compared.
    QCOMPARE(rig.button("splitBtn")->text(), QStringLiteral("Écran partagé"));
    if (state != 0) {
        rig.button(kStateButtons[state])->click();
        // Every widget slides for the same time, so the home button's arrival ends the slide.
        QTRY_COMPARE(rig.button("mainMenuBtn")->x(), 12);
    }

    QList<QWidget *> shown;
    // Only direct children that are not hidden and lie at least partly inside the panel count, so
    // widgets parked off it, such as the home button at x -86 in the main state, drop out; the
    // arrow and the close button are left out by name.
    for (QWidget *widget : rig.panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QString name = widget->objectName();
        if (!widget->isHidden() && name != QLatin1String("labelBack") && name != QLatin1String("closeBtn")
            && widget->geometry().intersects(rig.panel->rect()))
            shown << widget;
    }
    // Sorted by x so each widget is compared only with its left neighbour.
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QVERIFY(shown.size() >= 3);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget *widget = shown.at(i);
        // An EnlargeToolButton must be at least as wide as its text, such as the longer French
        // label of splitBtn.
        if (auto *button = qobject_cast<EnlargeToolButton *>(widget))
            QVERIFY2(button->width() >= button->textWidth(), qPrintable(button->text()));
        // Counted widgets must start at x 0 or more. Below, QRect::right() is x + width - 1: after
        // a widget at x 108 with width 96, right() is 203, so the next may start at 204.
        QVERIFY2(widget->x() >= 0, qPrintable(widget->objectName()));
        // Two separators may stand on one another; nothing else may touch its neighbour.
        if (i > 0 && widget->geometry() != shown.at(i - 1)->geometry())
            QVERIFY2(widget->x() > shown.at(i - 1)->geometry().right(),
                     qPrintable(shown.at(i - 1)->objectName() + QLatin1String(" / ") + widget->objectName()));
    }
    // In the main state the rightmost counted widget must end before the close button, which was
    // left out above.
    if (state == 0)
        QVERIFY(shown.last()->geometry().right() < rig.button("closeBtn")->x());
}

void TestToolsPanel::homeButtonUnchecksOnlyTheCameraButton()
{
    Rig rig;
    rig.button("docCamBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(2));
    // Home leaves the camera state with the camera button unchecked.
    rig.button("mainMenuBtn")->click();
    QVERIFY(!rig.button("docCamBtn")->isChecked());
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));

    rig.button("annoBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(1));
    // Home from the annotation state returns to the main state but leaves annoBtn checked.
    rig.button("mainMenuBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(rig.button("annoBtn")->isChecked());
    // Its next click unchecks it and still opens its strip, with the back arrow.
    rig.button("annoBtn")->click();
    QVERIFY(!rig.button("annoBtn")->isChecked());
    QTRY_COMPARE(positions(*rig.panel), tablePositions(1));
    QVERIFY(rig.arrowShown());
}

void TestToolsPanel::returnToMainMenu()
{
    Rig rig;
    // setChecked does not click, so no transition runs; returnToMainMenu still unchecks the
    // button.
    rig.button("docCamBtn")->setChecked(true);
    rig.panel->returnToMainMenu();
    QVERIFY(!rig.button("docCamBtn")->isChecked());
    // Nothing was entered, so after a short wait the positions are compared once, without
    // retrying.
    QTest::qWait(50);
    QCOMPARE(positions(*rig.panel), tablePositions(0));

    rig.button("splitBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(4));
    // From a function state, returnToMainMenu slides everything back and hides the arrow.
    rig.panel->returnToMainMenu();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(!rig.arrowShown());
}

void TestToolsPanel::leavingAStripClosesItsSubPanel_data()
{
    // Each row leaves a strip by its own button or by home and says whether its sub-panel must end
    // up closed.
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<bool>("byHome");
    QTest::addColumn<bool>("closed");
    QTest::newRow("annotation, its button") << QByteArray("annoBtn") << false << true;
    QTest::newRow("annotation, home") << QByteArray("annoBtn") << true << true;
    QTest::newRow("doc cam, its button") << QByteArray("docCamBtn") << false << true;
    QTest::newRow("doc cam, home") << QByteArray("docCamBtn") << true << true;
    QTest::newRow("capture, its button") << QByteArray("captureBtn") << false << true;
    // Only the capture button's own uncheck closes the time-lapse set-up.
    QTest::newRow("capture, home") << QByteArray("captureBtn") << true << false;
}

void TestToolsPanel::leavingAStripClosesItsSubPanel()
{
    QFETCH(QByteArray, function);
    QFETCH(bool, byHome);
    QFETCH(bool, closed);
    Rig rig;
    rig.button(function)->click();
    // Gives the strip's entry a moment before its sub-panel button is clicked.
    QTest::qWait(50);

    // Open the strip's own sub-panel, and a way to ask whether it is still open.
    std::function<bool()> subPanelOpen;
    if (function == "annoBtn") {
        auto *strip = rig.panel->findChild<AnnoPanel *>();
        button(*strip, "freehandBtn")->click();
        auto *options = strip->findChild<FreehandPanel *>();
        // The freehand options count as open while at x 0 or more, since the panel's hidden strips
        // are parked at negative x.
        subPanelOpen = [options] { return options->x() >= 0; };
    } else if (function == "docCamBtn") {
        QToolButton *adjust = button(*rig.panel->findChild<DocCamControlPanel *>(), "adjustBtn");
        adjust->click();
        // The adjust button's checked state stands for the camera sub-panel being open.
        subPanelOpen = [adjust] { return adjust->isChecked(); };
    } else {
        // The time-lapse button's object name is used as it stands in the form.
        button(*rig.panel->findChild<CaptureSelectionPanel *>(), "timeLapesCaptureBtn")->click();
        rig.capture.setActionStatus(0x3Cu);
        // The set-up counts as open after exactly one toggleTimeLapseSetup call; any further
        // toggle changes the count.
        subPanelOpen = [&rig] { return rig.capture.count(QStringLiteral("toggleTimeLapseSetup")) == 1; };
    }
    // QTRY_ because the sub-panel may open through the event loop.
    QTRY_VERIFY(subPanelOpen());

    rig.button(byHome ? "mainMenuBtn" : function.constData())->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    // Retried as well, since closing may follow the slide; for capture left by home the set-up
    // must still count as open.
    QTRY_COMPARE(subPanelOpen(), !closed);
}

void TestToolsPanel::stripButtonsReachTheWindow_data()
{
    // Each row names the strip to enter, the button inside it and the one window call it must
    // cause.
    QTest::addColumn<QByteArray>("strip");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("operation");
    const QByteArray split("splitBtn");
    const QByteArray presenter("presenterBtn");
    QTest::newRow("one view") << split << QByteArray("oneSplitBtn") << "becomeOneSplit";
    QTest::newRow("picture in picture") << split << QByteArray("pipSplitBtn") << "becomePipSplit";
    QTest::newRow("doc cam, web cam") << split << QByteArray("dwSplitBtn") << "becomeDWTwoSplit";
    QTest::newRow("doc cam, media") << split << QByteArray("dmSplitBtn") << "becomeDMTwoSplit";
    QTest::newRow("doc cam large") << split << QByteArray("dThreeSplitBtn") << "becomeDThreeSplit";
    QTest::newRow("web cam large") << split << QByteArray("wThreeSplitBtn") << "becomeWThreeSplit";
    QTest::newRow("media large") << split << QByteArray("mThreeSplitBtn") << "becomeMThreeSplit";
    QTest::newRow("spotlight") << presenter << QByteArray("spotlightBtn") << "showUpSpotlight";
    QTest::newRow("visor") << presenter << QByteArray("visorBtn") << "showUpVisor";
}

void TestToolsPanel::stripButtonsReachTheWindow()
{
    QFETCH(QByteArray, strip);
    QFETCH(QByteArray, button);
    QFETCH(QString, operation);
    Rig rig;
    rig.button(strip)->click();
    // labelBack stands at (111, 3) in every function state, so its arrival means the strip was
    // entered.
    QTRY_COMPARE(formChild<QWidget>(*rig.panel, "labelBack")->pos(), QPoint(111, 3));
    // The strip's buttons are reached through the panel with formChild, which finds them inside
    // the strip.
    formChild<QAbstractButton>(*rig.panel, button)->click();
    // Exactly one window call, with the name the row gives.
    QCOMPARE(rig.window.callNames(), QStringList{operation});
}

void TestToolsPanel::widgetModeAndCloseButtons()
{
    Rig rig;
    QSignalSpy closed(rig.panel, &ToolsPanel::toolPanelClosed);
    rig.button("closeBtn")->click();
    // Close emits toolPanelClosed once and calls nothing on the window; widget mode then calls
    // becomeWidgetMode and nothing else.
    QCOMPARE(closed.count(), 1);
    QVERIFY(rig.window.calls().isEmpty());
    rig.button("widgetModeBtn")->click();
    QCOMPARE(rig.window.callNames(), QStringList{"becomeWidgetMode"});
}

void TestToolsPanel::cameraToolsFollowTheConnection()
{
    // Started without a camera, so both camera tools are disabled.
    Rig rig(false);
    QVERIFY(!rig.button("docCamBtn")->isEnabled());
    QVERIFY(!rig.button("gradeCamBtn")->isEnabled());
    // The panel follows the connection signals at once, so nothing waits.
    rig.camera.connectCamera(QStringLiteral("Lumo 1"));
    QVERIFY(rig.button("docCamBtn")->isEnabled());
    QVERIFY(rig.button("gradeCamBtn")->isEnabled());
    rig.camera.disconnectCamera();
    QVERIFY(!rig.button("docCamBtn")->isEnabled());
    QVERIFY(!rig.button("gradeCamBtn")->isEnabled());
}

void TestToolsPanel::cameraLostInItsStateReturnsToTheButtons()
{
    Rig rig;
    rig.button("docCamBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(2));
    // Checked before the loss so the test can see it cleared afterwards.
    QToolButton *adjust = button(*rig.panel->findChild<DocCamControlPanel *>(), "adjustBtn");
    adjust->click();
    QVERIFY(adjust->isChecked());

    // Losing the camera in its own state unchecks and disables the camera buttons, slides back to
    // the main state and unchecks the adjust button.
    rig.camera.disconnectCamera();
    QVERIFY(!rig.button("docCamBtn")->isChecked());
    QVERIFY(!rig.button("docCamBtn")->isEnabled());
    QVERIFY(!rig.button("gradeCamBtn")->isEnabled());
    QTRY_COMPARE(positions(*rig.panel), tablePositions(0));
    QVERIFY(!rig.arrowShown());
    QVERIFY(!adjust->isChecked());
}

void TestToolsPanel::cameraLossThatIsNotFinalChangesNothing()
{
    Rig rig;
    rig.button("docCamBtn")->click();
    QTRY_COMPARE(positions(*rig.panel), tablePositions(2));
    // Another camera took over: the service still reports one.
    emit rig.camera.docCamDisconnected();
    // The short wait gives any queued reaction time to happen; the plain checks after it then find
    // the panel unchanged, still in the camera state.
    QTest::qWait(50);
    QVERIFY(rig.button("docCamBtn")->isChecked());
    QVERIFY(rig.button("docCamBtn")->isEnabled());
    QVERIFY(rig.button("gradeCamBtn")->isEnabled());
    // Compared once, as nothing should be sliding.
    QCOMPARE(positions(*rig.panel), tablePositions(2));
}

void TestToolsPanel::fullDisplayDisablesTheModeButtons_data()
{
    QTest::addColumn<bool>("cameraConnected");
    QTest::newRow("with a camera") << true;
    QTest::newRow("without a camera") << false;
}

void TestToolsPanel::fullDisplayDisablesTheModeButtons()
{
    QFETCH(bool, cameraConnected);
    Rig rig(cameraConnected);
    // The window's full display signal is emitted by hand.
    emit rig.window.isFullDisplayMode(true);
    for (const char *name : {"widgetModeBtn", "splitBtn", "docCamBtn"})
        QVERIFY2(!rig.button(name)->isEnabled(), name);
    // Annotation stays available in full display.
    QVERIFY(rig.button("annoBtn")->isEnabled());
    emit rig.window.isFullDisplayMode(false);
    QVERIFY(rig.button("widgetModeBtn")->isEnabled());
    QVERIFY(rig.button("splitBtn")->isEnabled());
    // After full display ends, docCamBtn follows the camera connection rather than simply being
    // enabled.
    QCOMPARE(rig.button("docCamBtn")->isEnabled(), cameraConnected);
}

void TestToolsPanel::recordCountsDownThenStarts_data()
{
    QTest::addColumn<bool>("cancel");
    // startResult is the service's answer to startRecording; 0 starts, and the negative answer
    // refuses, leaving the button unchecked.
    QTest::addColumn<int>("startResult");
    QTest::addColumn<bool>("started");
    QTest::newRow("count ran out, service started") << false << 0 << true;
    QTest::newRow("count ran out, service refused") << false << -4000 << false;
    QTest::newRow("cancelled with Escape") << true << 0 << false;
}

void TestToolsPanel::recordCountsDownThenStarts()
{
    QFETCH(bool, cancel);
    QFETCH(int, startResult);
    QFETCH(bool, started);
    DialogWatchdog watchdog;
    Rig rig;
    // Shown so the count-down can be visible over the window.
    rig.window.show();
    // A cancelled count-down never starts the recording.
    if (!cancel)
        rig.recording.setAnswer(QStringLiteral("startRecording"), startResult);
    // The click checks the button, prepares the recording and shows the count-down, but starts
    // nothing yet.
    rig.button("recordBtn")->click();
    QVERIFY(rig.button("recordBtn")->isChecked());
    RecordingStarter *countDown = rig.countDown();
    QVERIFY(countDown);
    QVERIFY(countDown->isVisible());
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);

    if (cancel) {
        QTest::keyClick(countDown, Qt::Key_Escape);
    } else {
        // timeout() is called directly instead of waiting for a timer; the third call ends the
        // count, so after two nothing has started.
        countDown->timeout();
        countDown->timeout();
        QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);
        countDown->timeout();
    }
    // prepareRecording runs once in every row; cancelPreparedRecording only after Escape.
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), cancel ? 0 : 1);
    QCOMPARE(rig.recording.count(QStringLiteral("prepareRecording")), 1);
    QCOMPARE(rig.recording.count(QStringLiteral("cancelPreparedRecording")), cancel ? 1 : 0);
    // The window is told to start only when the service accepted, and only then does the button
    // stay checked.
    QCOMPARE(rig.window.callNames(), started ? QStringList{"startRecording"} : QStringList{});
    QCOMPARE(rig.button("recordBtn")->isChecked(), started);
    // The count-down goes later, so its absence is retried.
    QTRY_VERIFY(!rig.countDown());
}

void TestToolsPanel::countDownGoneWithoutAnswerGivesUpTheRecording_data()
{
    QTest::addColumn<bool>("panelGoes");
    // The overlay belongs to the main window and goes with it without answering.
    QTest::newRow("count-down destroyed") << false;
    QTest::newRow("panel destroyed") << true;
}

void TestToolsPanel::countDownGoneWithoutAnswerGivesUpTheRecording()
{
    QFETCH(bool, panelGoes);
    DialogWatchdog watchdog;
    Rig rig;
    rig.window.show();
    rig.button("recordBtn")->click();
    // The QPointer turns null once the count-down is destroyed, by whatever path.
    QPointer<RecordingStarter> countDown = rig.countDown();
    QVERIFY(countDown);
    QCOMPARE(rig.recording.count(QStringLiteral("prepareRecording")), 1);
    if (panelGoes) {
        // Deleting the panel during the count must still cancel the prepared recording.
        delete rig.panel;
        rig.panel = nullptr;
    } else {
        delete countDown;
    }
    // Cancelled exactly once, as soon as either one goes.
    QCOMPARE(rig.recording.count(QStringLiteral("cancelPreparedRecording")), 1);
    // When the panel goes, the count-down itself goes later, so this is retried.
    QTRY_VERIFY(!countDown);
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);
    // Nothing starts and the window is never called.
    QVERIFY(rig.window.calls().isEmpty());
}

void TestToolsPanel::countDownLiesOverTheWindowAndFollowsIt()
{
    Rig rig;
    rig.window.setGeometry(60, 40, 900, 650);
    rig.window.show();
    rig.button("recordBtn")->click();
    RecordingStarter *countDown = rig.countDown();
    QVERIFY(countDown);
    // The overlay covers the window's whole frame, as windowFrameGeometry reports it.
    QCOMPARE(countDown->geometry(), windowFrameGeometry(&rig.window));
    // The window's move signal carries the new point, and the overlay moves there at once.
    emit rig.window.quilloMoved(QPoint(120, 90));
    QCOMPARE(countDown->pos(), QPoint(120, 90));
    // Escape cancels the count-down before the Rig is destroyed.
    QTest::keyClick(countDown, Qt::Key_Escape);
}

void TestToolsPanel::recordWhileARecordingRuns()
{
    Rig rig;
    // setActionStatus reaches the panel, which checks the button without any click.
    rig.recording.setActionStatus(kRunning);
    QVERIFY(rig.button("recordBtn")->isChecked());
    // The click unchecks the button: the window stops the recording.
    rig.button("recordBtn")->click();
    QCOMPARE(rig.window.callNames(), QStringList{"stopRecord"});

    // A click that checks it while the service is not idle starts nothing and keeps it checked.
    rig.window.clearCalls();
    // setAnswer changes only what the fake answers when asked, so the button keeps the unchecked
    // state the last click left; the next click checks it and the panel, finding the service
    // paused, starts nothing.
    rig.recording.setAnswer(QStringLiteral("actionStatus"), kPaused);
    rig.button("recordBtn")->click();
    QVERIFY(rig.button("recordBtn")->isChecked());
    QVERIFY(!rig.countDown());
    QVERIFY(rig.window.calls().isEmpty());
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);

    // While a stopped recording's files are being finished, a click starts no count-down and leaves the button
    // saying so, unchecked.
    rig.recording.setActionStatus(kFinishing);
    // Unlike the paused case, setActionStatus reached the panel, which already shows the finishing
    // text before this click.
    rig.button("recordBtn")->click();
    QVERIFY(!rig.button("recordBtn")->isChecked());
    QCOMPARE(rig.button("recordBtn")->text(), QStringLiteral("Finishing..."));
    QVERIFY(!rig.countDown());
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 0);
}

void TestToolsPanel::recordButtonMirrorsTheStatus_data()
{
    // Statuses are applied in order and the button must reflect the last one.
    QTest::addColumn<QList<uint>>("statuses");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle") << QList<uint>{kIdle} << false << "Record";
    QTest::newRow("running") << QList<uint>{kRunning} << true << "Click to stop";
    QTest::newRow("paused") << QList<uint>{kRunning, kPaused} << true << "Click to stop";
    QTest::newRow("stopped again") << QList<uint>{kRunning, kIdle} << false << "Record";
    // Its files still being written to a slow folder: the button says so until they are.
    QTest::newRow("being finished") << QList<uint>{kRunning, kFinishing} << false << "Finishing...";
    QTest::newRow("finished") << QList<uint>{kRunning, kFinishing, kIdle} << false << "Record";
}

void TestToolsPanel::recordButtonMirrorsTheStatus()
{
    QFETCH(QList<uint>, statuses);
    QFETCH(bool, checked);
    QFETCH(QString, text);
    Rig rig;
    // Each status goes through setActionStatus, which the panel follows.
    for (uint status : statuses)
        rig.recording.setActionStatus(status);
    QCOMPARE(rig.button("recordBtn")->isChecked(), checked);
    QCOMPARE(rig.button("recordBtn")->text(), text);
    // Following the status is no click: nothing is started or stopped.
    QVERIFY(rig.window.calls().isEmpty());
    QVERIFY(!rig.countDown());
}

void TestToolsPanel::gradingHandsTheCameraOverAndBack_data()
{
    QTest::addColumn<bool>("translated");
    // The answers of the boxes in the order they come, the results of releaseDocCam and of each
    // reconnectDocCam, and the number of clicks on the grading button.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("releaseResult");
    QTest::addColumn<QList<int>>("reconnectResults");
    QTest::addColumn<int>("clicks");
    // What follows: the button's (untranslated) text, the boxes shown, the pages opened, the reconnects.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("reconnects");

    // StandardButton values are kept as ints so they fit a QList<int> column.
    const int no = QMessageBox::No;
    const int ok = QMessageBox::Ok;
    const int retry = QMessageBox::Retry;
    const int cancel = QMessageBox::Cancel;
    // Every row runs twice, once with the test translation installed, giving rows named
    // "untranslated: no", "translated: no" and so on.
    for (bool translated : {false, true}) {
        const char *language = translated ? "translated" : "untranslated";
        QTest::addRow("%s: no", language)
            << translated << QList<int>{no} << 0 << QList<int>{} << 1 << "GradeCam" << 1 << 0 << 0;
        // Closing the box without a button acts like No.
        QTest::addRow("%s: box closed", language)
            << translated << QList<int>{QMessageBox::NoButton} << 0 << QList<int>{} << 1 << "GradeCam" << 1 << 0 << 0;
        QTest::addRow("%s: lent", language)
            << translated << QList<int>{ok} << 0 << QList<int>{} << 1 << "Reconnect" << 1 << 1 << 0;
        // Ok, but the camera refuses to be released: no page opens and the button keeps its first
        // text.
        QTest::addRow("%s: release refused", language)
            << translated << QList<int>{ok} << -1000 << QList<int>{} << 1 << "GradeCam" << 1 << 0 << 0;
        // Ok releases with 0, one page opens and the text becomes Reconnect; the second click
        // reconnects with 0 and the text returns.
        QTest::addRow("%s: lent and taken back", language)
            << translated << QList<int>{ok} << 0 << QList<int>{0} << 2 << "GradeCam" << 1 << 1 << 1;
        // On the second click the first reconnect gives -2005 and a retry box; Retry reconnects
        // again with 0, so two boxes, two reconnects and the first text.
        QTest::addRow("%s: taken back after a retry", language)
            << translated << QList<int>{ok, retry} << 0 << QList<int>{-2005, 0} << 2 << "GradeCam" << 2 << 1 << 2;
        // Cancel on the retry box leaves the button reading Reconnect.
        QTest::addRow("%s: cancelled reconnect", language)
            << translated << QList<int>{ok, cancel} << 0 << QList<int>{-2005} << 2 << "Reconnect" << 2 << 1 << 1;
        // A third click reconnects again, this time with 0, and the first text returns.
        QTest::addRow("%s: the click after a cancel reconnects", language)
            << translated << QList<int>{ok, cancel} << 0 << QList<int>{-2005, 0} << 3 << "GradeCam" << 2 << 1 << 2;
    }
}

void TestToolsPanel::gradingHandsTheCameraOverAndBack()
{
    QFETCH(bool, translated);
    QFETCH(QList<int>, answers);
    QFETCH(int, releaseResult);
    QFETCH(QList<int>, reconnectResults);
    QFETCH(int, clicks);
    QFETCH(QString, text);
    QFETCH(int, boxes);
    QFETCH(int, pages);
    QFETCH(int, reconnects);

    QTranslator translator;
    if (translated) {
        QVERIFY(translator.load(TestEnvironment::inputPath("TEST_QM_FILE")));
        // Installed before the Rig so the button is built translated.
        QCoreApplication::installTranslator(&translator);
    }
    // Removing a translator that was never installed changes nothing, so one guard serves both
    // kinds of row.
    const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    DialogWatchdog watchdog;
    MessageBoxScript script;
    // Answers are queued in order, one for each box shown.
    for (int answer : answers)
        script.answerNext(QMessageBox::StandardButton(answer));
    // Clears the test environment's record of opened pages, which the checks below read.
    TestEnvironment::clearOpenedUrls();

    Rig rig;
    // Only a row that lends the camera releases it, and only one that reconnects asks how that went.
    if (answers.first() == QMessageBox::Ok)
        rig.camera.setAnswer(QStringLiteral("releaseDocCam"), releaseResult);
    if (reconnects > 0) {
        // Each reconnect takes the next result in order; once they run out it answers -2005, the
        // failing result the rows use. The fetched list is captured by reference and lives until
        // the test returns.
        rig.camera.setAnswerFunction(QStringLiteral("reconnectDocCam"), [&reconnectResults](const QVariantList &) {
            return reconnectResults.isEmpty() ? QVariant(-2005) : QVariant(reconnectResults.takeFirst());
        });
    }
    QToolButton *grading = rig.button("gradeCamBtn");
    // Compared through translate so one expectation fits both kinds of row.
    QCOMPARE(grading->text(), QCoreApplication::translate("ToolsPanel", "GradeCam"));
    // In translated rows the button carries the test file's word.
    if (translated)
        QCOMPARE(grading->text(), QStringLiteral("Notation"));
    for (int i = 0; i < clicks; ++i)
        grading->click();

    // The row's text is the untranslated source, translated here.
    QCOMPARE(grading->text(), QCoreApplication::translate("ToolsPanel", qPrintable(text)));
    QCOMPARE(script.shown().size(), boxes);
    QCOMPARE(rig.camera.count(QStringLiteral("releaseDocCam")), answers.first() == QMessageBox::Ok ? 1 : 0);
    QCOMPARE(rig.camera.count(QStringLiteral("reconnectDocCam")), reconnects);
    // The login page set in init, opened once for each lent camera.
    QCOMPARE(TestEnvironment::openedUrls(), QList<QUrl>(pages, gradingServiceLoginPage()));
    QVERIFY(gradingServiceLoginPage().isValid());
    QCOMPARE(gradingServiceLoginPage().scheme(), QStringLiteral("https"));

    // The source texts with their line breaks and spacing exactly as given, since translate looks
    // them up by them.
    const char *const question = "The DocCam will be disconnected from\n Quillo while we take you to the Lumo\n "
                                 "Gradecam Insight login page. Are you\n sure you want to proceed?";
    const char *const retryText =
        "Quillo can not reconnect to the DocCam.\n Make sure you are logged out of \n Gradecam.";
    for (int i = 0; i < script.shown().size(); ++i) {
        const MessageBoxes::Request &box = script.shown().at(i);
        // Every box has the panel as parent and the title Warning; the first offers No or Ok,
        // later ones Retry or Cancel.
        QCOMPARE(box.parent, rig.panel);
        QCOMPARE(box.title, QStringLiteral("Warning"));
        QCOMPARE(box.text, QCoreApplication::translate("ToolsPanel", i == 0 ? question : retryText));
        QCOMPARE(box.buttons, i == 0 ? QMessageBox::No | QMessageBox::Ok : QMessageBox::Retry | QMessageBox::Cancel);
    }
    // In translated rows the retry box shows the test file's French text.
    if (translated && script.shown().size() > 1)
        QVERIFY(script.shown().at(1).text.startsWith(QStringLiteral("Quillo ne peut pas")));
}

void TestToolsPanel::gradingWithoutAPageKeepsOrTakesBackTheCamera_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<int>>("reconnectResults");
    // What follows: the boxes' texts, whether the camera was released, the reconnects, the button's text.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("released");
    QTest::addColumn<int>("reconnects");
    QTest::addColumn<QString>("text");

    // The question and the reconnect text go through translate; the not-opened text does not, so
    // it is compared as written.
    const QString question = QCoreApplication::translate(
        "ToolsPanel", "The DocCam will be disconnected from\n Quillo while we take you to the Lumo\n "
                      "Gradecam Insight login page. Are you\n sure you want to proceed?");
    const QString notOpened =
        QStringLiteral("The grading service's login page could not be opened.\nThe DocCam is taken back.");
    const QString noReconnect = QCoreApplication::translate(
        "ToolsPanel", "Quillo can not reconnect to the DocCam.\n Make sure you are logged out of \n Gradecam.");
    // No handler knows this scheme, so the page does not open (and nothing is started).
    const QUrl unopened(QStringLiteral("quillo-unopened://login"));
    // No address: one box says so, and nothing is released or reconnected.
    QTest::newRow("no address") << QUrl() << QList<int>{} << QList<int>{}
                                << QStringList{QStringLiteral("The grading service is not set up in this build.")}
                                << false << 0 << "GradeCam";
    // The camera is released but the page fails to open: a box says so, the camera is reconnected
    // at once with 0, and the text stays.
    QTest::newRow("page not opened") << unopened << QList<int>{QMessageBox::Ok} << QList<int>{0}
                                     << QStringList{question, notOpened} << true << 1 << "GradeCam";
    // The reconnect then fails with -2005: the retry box is answered Cancel and the button reads
    // Reconnect.
    QTest::newRow("page not opened, camera not back")
        << unopened << QList<int>{QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Cancel} << QList<int>{-2005}
        << QStringList{question, notOpened, noReconnect} << true << 1 << "Reconnect";
}

void TestToolsPanel::gradingWithoutAPageKeepsOrTakesBackTheCamera()
{
    QFETCH(QUrl, page);
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, reconnectResults);
    QFETCH(QStringList, texts);
    QFETCH(bool, released);
    QFETCH(int, reconnects);
    QFETCH(QString, text);
    // Overrides the page set by init for this row.
    setGradingServiceLoginPage(page);
    DialogWatchdog watchdog;
    MessageBoxScript script;
    for (int answer : answers)
        script.answerNext(QMessageBox::StandardButton(answer));
    TestEnvironment::clearOpenedUrls();
    Rig rig;
    // Only a row that lends the camera releases it, and only one that reconnects asks how that went.
    if (released)
        rig.camera.setAnswer(QStringLiteral("releaseDocCam"), 0);
    if (reconnects > 0) {
        rig.camera.setAnswerFunction(QStringLiteral("reconnectDocCam"), [&reconnectResults](const QVariantList &) {
            return reconnectResults.isEmpty() ? QVariant(-2005) : QVariant(reconnectResults.takeFirst());
        });
    }
    rig.button("gradeCamBtn")->click();
    QStringList shown;
    for (const MessageBoxes::Request &box : script.shown())
        shown << box.text;
    QCOMPARE(shown, texts);
    // The first box, whatever it says, has the panel as parent.
    QCOMPARE(script.shown().first().parent, rig.panel);
    QCOMPARE(rig.camera.count(QStringLiteral("releaseDocCam")), released ? 1 : 0);
    QCOMPARE(rig.camera.count(QStringLiteral("reconnectDocCam")), reconnects);
    QCOMPARE(rig.button("gradeCamBtn")->text(), text);
    // No page is recorded as opened in any row.
    QVERIFY(TestEnvironment::openedUrls().isEmpty());
}

// The box a teacher sees on a build without the grading service's address, for a person to look at.
void TestToolsPanel::gradingButtonOfABuildWithoutAnAddress()
{
    // No address, so the click shows only the not-set-up box.
    setGradingServiceLoginPage(QUrl());
    DialogWatchdog watchdog;
    Rig rig;
    rig.window.show();
    QString text;
    // Runs for each modal widget shown; for a QMessageBox it keeps the text, saves a screenshot
    // and accepts the box so the click returns.
    ModalAnswerer answerer([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            text = box->text();
            QVERIFY(!Screenshot::save(box, QStringLiteral("grading-not-set-up")).isEmpty());
            box->accept();
        }
    });
    rig.button("gradeCamBtn")->click();
    // Shows a modal box was shown and handled during the click.
    QVERIFY(answerer.answered());
    QCOMPARE(text, QStringLiteral("The grading service is not set up in this build."));
    QCOMPARE(rig.camera.count(QStringLiteral("releaseDocCam")), 0);
    // A screenshot of the whole window as well, for a person to look at.
    QVERIFY(!Screenshot::save(&rig.window, QStringLiteral("grading-button-without-address")).isEmpty());
}

void TestToolsPanel::clearAllIsOneUndoableStep()
{
    Rig rig;
    // clearAll makes a single clearCanvas call on the annotation service, with a null widget and
    // two false flags as its arguments.
    rig.panel->clearAll();
    QCOMPARE(rig.annotation.callNames(), QStringList{"clearCanvas"});
    // The null argument is built with QVariant::fromValue<QWidget *> so it compares as a widget
    // pointer, the type the panel passes.
    QCOMPARE(rig.annotation.lastArgs(QStringLiteral("clearCanvas")),
             (QVariantList{QVariant::fromValue<QWidget *>(nullptr), false, false}));
}

QUILLO_TEST_MAIN(TestToolsPanel)
#include "tst_ToolsPanel.moc"
