/*
 * Tests the application's main window against fake services, covering its layouts, side panels,
 * drops, media playback, the recording tray and the close and end sequences. Each test builds its
 * own Rig, which deletes the settings file, writes the saved panel flags and then constructs the
 * window through a set of factory lambdas that hand it the fakes. The fakes record every call by
 * name (count, lastArgs, callNames) and answer by name (setAnswer, setAnswerFunction), so a test
 * both steers the window and checks what it asked. MessageBoxScript, ModalAnswerer and NoticeBox
 * answer the boxes and dialogs the window opens, and cleanup clears the shared media file store
 * after each test.
 */
#include "AVIRecordingThread.h"
#include "AnnotationFake.h"
#include "CaptureFake.h"
#include "DialogWatchdog.h"
#include "FormChild.h"
#include "GradingServicePage.h"
#include "ImageControlPanel.h"
#include "LumoVisionFake.h"
#include "MediaFake.h"
#include "MediaFileStore.h"
#include "MediaLibraryFake.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "PaneLayout.h"
#include "PathWorkers.h"
#include "PipView.h"
#include "Quillo.h"
#include "RecordingFake.h"
#include "RecordingFakes.h"
#include "RecordingImpl.h"
#include "RecordingTray.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "SpotlightFake.h"
#include "StartupHelpers.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "TestTimeScale.h"
#include "ToolsPanel.h"
#include "UploadFake.h"
#include "UserFolders.h"
#include "VideoControlPanel.h"
#include "VideoFake.h"
#include "VisorFake.h"
#include "WebCamFake.h"
#include "WidgetModeToolBar.h"
#include "WinVolumeController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <QScopeGuard>
#include <QTranslator>

#include <memory>
#include <optional>

namespace {

// The recording service's status values: idle, running, paused.
constexpr uint kIdle = RecordingIntf::RECORDING_STATUS_IDLE;
// Running and paused both carry the RECORDING bit and differ only in the second flag, so a check
// on the RECORDING bit alone treats them alike while idle has neither.
constexpr uint kRunning = RecordingIntf::RECORDING_STATUS_RECORDING | RecordingIntf::RECORDING_STATUS_RUNNING;
constexpr uint kPaused = RecordingIntf::RECORDING_STATUS_RECORDING | RecordingIntf::RECORDING_STATUS_PAUSED;
// Long enough for a 100 ms slide on a loaded machine.
constexpr int kSlideWaitMs = 2000;

// Fakes whose views take the size they are given, as the real services' views do, with a 4:3 camera and a
// 16:9 web cam.
class CameraFake : public LumoVisionFake
{
public:
    // The answer function replaces the fake's default answer, so the window's size request gets a
    // 4:3 size fitted into the area it passes: an area of 800 x 800 gives 800 x 600.
    CameraFake()
    {
        setAnswerFunction(QStringLiteral("cameraWidgetSizeFor"), [](const QVariantList &args) {
            return QVariant(QSize(4, 3).scaled(args.value(0).toSize(), Qt::KeepAspectRatio));
        });
    }
    // The base call keeps the call on record for the fake's counters; the resize after it makes
    // the widget really take the size, which splitModesPlaceTheirSources and
    // widgetModeMovesTheCameraIntoTheBar then read back from its geometry.
    void resizeCameraWidget(const QSize &size) override
    {
        LumoVisionFake::resizeCameraWidget(size);
        cameraWidget()->resize(size);
    }
};

// Its size is a 16:9 fit, by integer division: an area of 350 x 350 gives 350 x 196, the
// picture-in-picture size that pipCornersTurnAndAreKept expects.
class WebCamSizedFake : public WebCamFake
{
public:
    // Its own behaviour rather than an answer: not every test lays the web cam out.
    QSize webCamWidgetSizeFor(const QSize &area) override
    {
        // The base call only records the request; its result is dropped and the size returned is
        // the one computed here.
        WebCamFake::webCamWidgetSizeFor(area);
        return QSize(16, 9).scaled(area, Qt::KeepAspectRatio);
    }
    void resizeWebCamWidget(const QSize &size) override
    {
        WebCamFake::resizeWebCamWidget(size);
        webCamWidget()->resize(size);
    }
};

// Same pattern as the camera: the call is recorded by the base, then the video widget really takes
// the size.
class VideoSizedFake : public VideoFake
{
public:
    void resizeVideo(const QSize &size) override
    {
        VideoFake::resizeVideo(size);
        videoWidget()->resize(size);
    }
};

// The media library, which can look at the window while it saves a recording.
class LibraryFake : public MediaLibraryFake
{
public:
    using MediaLibraryFake::MediaLibraryFake;
    // The base records the files first, so a test reading the count from inside whileSaving
    // already sees this call.
    void processRecordedFiles(QList<QString> files) override
    {
        MediaLibraryFake::processRecordedFiles(files);
        if (whileSaving)
            whileSaving();
    }
    // Empty unless a test sets it; the hook runs on every hand-over, and
    // handingFilesOverInWidgetModeCollapsesTheBar uses it to see the bar's state at that moment.
    std::function<void()> whileSaving;
};

// What the settings hold before the window is built.
struct SavedPanels
{
    // False makes the window take the start for the first one; the other two flags say whether
    // each panel was in when the window last closed.
    bool notFirst = false;
    bool toolsPanel = false;
    bool mediaLib = false;
};

// Each key is written through the settings singleton and the reference taken by getInstance is
// given back by release; the Rig calls this right after deleting the file, so these three keys are
// all the window finds.
void writeSettings(const SavedPanels &saved)
{
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setValue(QStringLiteral("NOT_FIRST_TIME_LAUNCH"), saved.notFirst);
    settings->setValue(QStringLiteral("TOOLS_PANEL_STATUS"), saved.toolsPanel);
    settings->setValue(QStringLiteral("MEDIA_LIB_STATUS"), saved.mediaLib);
    settings->release();
}

// Tests delete this file before an action and read it back with QSettings afterwards, so whatever
// it then holds was written by the close or end under test.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Settings.ini");
}

// The image pane: of the two image widgets, the one holding the drawing surface.
QWidget *imagePane(QWidget *central)
{
    // Only direct children of the central widget are searched; of the ImageWidget instances the
    // one with a child widget of its own is taken, and the class is matched by its meta-object
    // name.
    for (QWidget *widget : central->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QByteArray(widget->metaObject()->className()) == "ImageWidget"
            && widget->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            return widget;
    }
    // No match gives null, which every caller checks before using the result.
    return nullptr;
}

// The window over fake services, the way main builds it. The services' views live on the central widget
// as the real ones do. By default it is a later start with both panels in, sized like a small classroom
// screen.
struct Rig
{
    // Ends any dialog a test leaves open, after everything else here is gone.
    DialogWatchdog watchdog;
    // The fakes are members held by value and the factory lambdas hand out their addresses, so the
    // window must be destroyed before them; being declared last, window is destroyed first anyway,
    // and the destructor makes that explicit.
    CameraFake camera;
    WebCamSizedFake webCam;
    AnnotationFake annotation;
    RecordingFake recording;
    CaptureFake capture;
    // Made by the window's providers, on its central widget.
    VideoSizedFake *video = nullptr;
    // These three stay null until the window calls the matching factory while it is being built; a
    // second call would replace the object held.
    std::unique_ptr<LibraryFake> library;
    std::unique_ptr<VisorFake> visor;
    std::unique_ptr<SpotlightFake> spotlight;
    std::unique_ptr<Quillo> window;

    // realRecording: a recording service the window takes instead of the fake, and releases as it closes.
    explicit Rig(const SavedPanels &saved = {true, true, true}, bool cameraConnected = true,
                 RecordingIntf *realRecording = nullptr)
    {
        // An earlier test's close may have written this file, and its values would otherwise
        // override the panels asked for here.
        QFile::remove(settingsFile());
        writeSettings(saved);
        // The answer decides whether the window starts with the document camera connected;
        // cameraConnectionRunsTheWindowFirst passes false and then connects it by hand.
        camera.setAnswer(QStringLiteral("isDocCamConnected"), cameraConnected);
        recording.setActionStatus(kIdle);
        capture.setActionStatus(7u);
        // The pointer is set only inside the video factory, so it stays null if the window never
        // asks for a video service.
        video = nullptr;

        // Each member is a factory the window calls while it is being constructed; the ones taking
        // a parent reparent the fake's view onto the widget passed, so the views sit where the
        // window lays them out.
        QuilloServices services;
        // A new fake is created on each call and its widget is moved under the parent given, so
        // the video view is a child of the window's widget like the other views.
        services.video = [this](QWidget *parent) {
            video = new VideoSizedFake;
            video->videoWidget()->setParent(parent);
            return video;
        };
        // The settings factory returns the process-wide singleton, the same object tests reach
        // through SettingImpl::getInstance.
        services.settings = []() -> SettingIntf * { return SettingImpl::getInstance(); };
        services.annotation = [this]() -> AnnotationIntf * { return &annotation; };
        services.docCam = [this](QWidget *parent) -> LumoVisionIntf * {
            camera.cameraWidget()->setParent(parent);
            return &camera;
        };
        services.webCam = [this](QWidget *parent) -> WebCamIntf * {
            webCam.webCamWidget()->setParent(parent);
            return &webCam;
        };
        // The library panel is made 300 x 500 so the slide positions and the menu tab laid on its
        // top edge have a fixed size to be checked against.
        services.mediaLibrary = [this](QWidget *parent) -> MediaLibraryIntf * {
            library = std::make_unique<LibraryFake>(parent);
            library->widget()->resize(300, 500);
            return library.get();
        };
        // With a real service given, the window is handed that instead of the fake;
        // aRemovedMediaFolderEndsTheRecordingWithOneBox passes one.
        services.recording = [this, realRecording]() -> RecordingIntf * {
            return realRecording ? realRecording : &recording;
        };
        services.capture = [this]() -> CaptureIntf * { return &capture; };
        services.visor = [this](QWidget *parent) -> VisorIntf * {
            visor = std::make_unique<VisorFake>(parent);
            return visor.get();
        };
        services.spotlight = [this](QWidget *parent) -> SpotlightIntf * {
            spotlight = std::make_unique<SpotlightFake>(parent);
            return spotlight.get();
        };
        // All factories run inside this constructor, so every fake view has its parent by the time
        // it returns; 1200 x 800 is the size the layout checks compute from.
        window = std::make_unique<Quillo>(services);
        window->resize(1200, 800);
        // The panels' state machines and the window's first layout run from the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Only the window is reset here; the remaining members then go in reverse declaration order,
    // the watchdog last.
    ~Rig() { window.reset(); }

    QWidget *central() const { return window->centralWidget(); }
    // The named child is looked up anywhere under the window; the tests use it for the two side
    // tabs by object name.
    QWidget *tab(const char *name) const { return formChild<QWidget>(*window, name); }
    QAction *gradeCamAction() const { return formChild<QAction>(*window, "actionGradeCam"); }
    // Only a direct child of the central widget counts as the tools panel.
    ToolsPanel *toolsPanel() const { return central()->findChild<ToolsPanel *>(QString(), Qt::FindDirectChildrenOnly); }
    QWidget *libraryPanel() const { return library->widget(); }
    ImageControlPanel *imagePanel() const { return central()->findChild<ImageControlPanel *>(); }
    VideoControlPanel *videoPanel() const { return central()->findChild<VideoControlPanel *>(); }
    PipView *pip() const { return central()->findChild<PipView *>(); }
    QMenuBar *menuBar() const { return window->menuBar(); }
    QSystemTrayIcon *tray() const { return window->findChild<QSystemTrayIcon *>(); }
    QMenu *trayMenu() const { return tray()->contextMenu(); }
    QAction *trayAction(int index) const { return trayMenu()->actions().at(index); }
    // The counter is the first QTimer found under the recording tray; its activity says whether
    // the recording clock is ticking.
    QTimer *counterTimer() const { return window->findChild<RecordingTray *>()->findChild<QTimer *>(); }
    // The bar is looked for among the top-level widgets because it has no parent while the window
    // is in normal mode, as constructsHiddenPartsAndTray checks.
    WidgetModeToolBar *bar() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<WidgetModeToolBar *>(top))
                return found;
        }
        return nullptr;
    }
    QAbstractButton *toolsRecordButton() const { return formChild<QAbstractButton>(*toolsPanel(), "recordBtn"); }
    QAbstractButton *barRecordButton() const { return formChild<QAbstractButton>(*bar(), "recordingBtn"); }

    // A file that exists, in the test's home.
    // In the media folder, the user's.
    static QString existingFile(const QString &name)
    {
        // The media folder is made first so the write can succeed; the file gets one byte, so it
        // exists and is not empty, and the open's result is not checked.
        QDir().mkpath(SettingImpl::defaultMediaFolder());
        const QString path = SettingImpl::defaultMediaFolder() + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return path;
    }
};

// The next message box, as the user sees it: its text, its parent and a screenshot under the name given.
struct NoticeBox
{
    // The fields stay empty until a message box is shown; any other kind of modal is passed by
    // without being answered here.
    QString text;
    QWidget *parent = nullptr;
    ModalAnswerer answerer;

    // The lambda writes through this, so a NoticeBox must stay where it was built; text and parent
    // are declared before answerer, so they exist before the answerer can run the lambda.
    explicit NoticeBox(const QString &screenshot)
        : answerer([this, screenshot](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                text = box->text();
                parent = box->parentWidget();
                QVERIFY(!Screenshot::save(box, screenshot).isEmpty());
                box->accept();
            }
        })
    {
    }
};

// Returned owned so the caller keeps it alive while the drag events, which only borrow the
// pointer, are sent.
std::unique_ptr<QMimeData> urlsData(const QList<QUrl> &urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// A picture the image widget can load.
QString writeImage(const QString &name)
{
    // The data is always PNG whatever extension the name carries, so the drop tests vary only the
    // name, for example "Board.JPG" and "x.tiff" both hold PNG data.
    const QString path = TestEnvironment::home() + QStringLiteral("/") + name;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(path, "PNG");
    return path;
}

} // namespace

// Each test slot below builds its own Rig, so no window, fake or panel state carries over from one
// test to the next.
class TestQuillo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs cleanup after every test function and after every data row.
    void cleanup();

    void constructsHiddenPartsAndTray();
    void firstStartShowsBothPanelsThenPutsThemAway();
    void laterStartRestoresThePanels_data();
    void laterStartRestoresThePanels();
    void cameraConnectionRunsTheWindowFirst();
    void cameraLossClearsItsDrawingAndGradeState();
    void gradingWithoutAnAddressKeepsTheCamera();

    void splitModesPlaceTheirSources_data();
    void splitModesPlaceTheirSources();
    void controlPanelsSitAtTheMediaPanesFoot();
    void webCamViewIsShownOnlyWhenHidden();
    void pipCornersTurnAndAreKept();
    void sideTabsFollowTheClientHeight();

    void dropsOfOneImageOrVideo_data();
    void dropsOfOneImageOrVideo();
    void dragOverTheLibraryPanelIsLeftToIt();
    void imageRequestWhileAVideoPlays();
    void anImageThatDoesNotLoad();
    void aPictureWhoseDataIsBrokenGoesBack_data();
    void aPictureWhoseDataIsBrokenGoesBack();
    void aVideoThatDoesNotPlayLeavesFullDisplay_data();
    void aVideoThatDoesNotPlayLeavesFullDisplay();
    void aRecordingLearnsItsLengthWhilePlaying();
    void realFullScreenOnAndOff();
    void videoFullScreenKeepsItsBar();

    void slidesEndInOrOut();
    void presenterModeRemembersThePanels();
    void widgetModeMovesTheCameraIntoTheBar();
    void aDestroyedWindowTakesItsBarAlong();

    void recordingShowsTrayAndCounts();
    void stopRecord_data();
    void stopRecord();
    void forcedStopHandsOnTheFilesThatExist_data();
    void forcedStopHandsOnTheFilesThatExist();
    void handingFilesOverInWidgetModeCollapsesTheBar_data();
    void handingFilesOverInWidgetModeCollapsesTheBar();
    void pauseStopsTheCounterAndResumeRestartsIt();
    void aClickOnTheTrayIconOpensItsMenu();
    void noStopInsideAnotherDialog();
    void menusOpenTheirDialogs();
    void anotherSaveFolderIsShownInTheLibrary_data();
    void anotherSaveFolderIsShownInTheLibrary();
    void aDesktopResizeStopsTheRecording();
    void aRemovedMediaFolderEndsTheRecordingWithOneBox();

    void closeAsksTheServicesInOrder_data();
    void closeAsksTheServicesInOrder();
    void closeInPresenterModeSavesTheLayoutFromBefore();
    void aRecordingStoppedByTheCloseIsOfferedOrShown_data();
    void aRecordingStoppedByTheCloseIsOfferedOrShown();
    void anEndFromOutsideKeepsTheRecordingWithoutQuestions_data();
    void anEndFromOutsideKeepsTheRecordingWithoutQuestions();
    void theEndWaitsForTheRecordingsFinish_data();
    void theEndWaitsForTheRecordingsFinish();

    void settingsNoticesAreSaidOnceInTheWindow();
    void anUnwritableDataFolderIsSaidInTheWindow();
    void anUnreadableSettingsFileIsSaidAtStart();
};

// The media file store is a singleton, so an image or video left marked as on screen would be seen
// by the next test.
void TestQuillo::cleanup()
{
    MediaFileStore::getInstance()->setShowingImage(QString());
    MediaFileStore::getInstance()->setPlayingVideo(QString());
}

// The default Rig is a later start with both panels in, so anything found hidden here was hidden
// by the window itself.
void TestQuillo::constructsHiddenPartsAndTray()
{
    Rig rig;
    QCOMPARE(rig.window->objectName(), QStringLiteral("Quillo"));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Quillo"));
    QVERIFY(rig.window->isVisible());
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::OneSplit));
    QVERIFY(rig.pip()->isHidden());
    QVERIFY(rig.videoPanel()->isHidden());
    QVERIFY(rig.imagePanel()->isHidden());
    QVERIFY(rig.webCam.webCamWidget()->isHidden());
    QVERIFY(rig.visor->widget()->isHidden());
    QVERIFY(rig.spotlight->widget()->isHidden());
    QVERIFY(rig.bar() && rig.bar()->isHidden());
    QVERIFY(!rig.bar()->parent());

    QVERIFY(!rig.tray()->isVisible());
    QStringList texts;
    for (QAction *action : rig.trayMenu()->actions())
        texts << action->text();
    // The tray menu's order is fixed: trayAction(0) is the counter label, 1 stop, 2 mute and 3
    // pause, the indices every recording test below uses.
    QCOMPARE(texts, QStringList({"Recording 00:00:00", "Stop Record", "Mute", "Pause"}));
    QVERIFY(!rig.trayAction(0)->isEnabled());
    QVERIFY(rig.trayAction(2)->isCheckable() && rig.trayAction(3)->isCheckable());
    QVERIFY(!rig.counterTimer()->isActive());

    QStringList menus;
    for (QAction *action : rig.menuBar()->actions())
        menus << action->text();
    // Two top menus; menusOpenTheirDialogs relies on the second being the help menu.
    QCOMPARE(menus, QStringList({"Quillo", "Help"}));
    QVERIFY(rig.gradeCamAction()->isEnabled());
}

void TestQuillo::firstStartShowsBothPanelsThenPutsThemAway()
{
    // A first start shows both panels whatever the saved flags say.
    Rig rig(SavedPanels{false, true, true});
    QVERIFY(rig.window->isToolsPanelShown());
    QVERIFY(rig.window->isMediaLibShown());
    QVERIFY(rig.toolsPanel()->isVisible());
    QVERIFY(rig.libraryPanel()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rig.toolsPanel()->y(), 0, kSlideWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.libraryPanel()->x(), 0, kSlideWaitMs);

    // The five-second timer's target.
    QMetaObject::invokeMethod(rig.window.get(), "hideToolsPanelAndMediaLib");
    QVERIFY(!rig.window->isToolsPanelShown());
    QVERIFY(!rig.window->isMediaLibShown());
    // A panel that is out sits off the edge by its whole size: a tools panel 100 high ends at y
    // -100, a library panel 300 wide at x -300.
    QTRY_COMPARE_WITH_TIMEOUT(rig.toolsPanel()->y(), -rig.toolsPanel()->height(), kSlideWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.libraryPanel()->x(), -rig.libraryPanel()->width(), kSlideWaitMs);
    QVERIFY(rig.tab("tpShowHideBtn")->isVisible());
    QVERIFY(rig.tab("mlShowHideBtn")->isVisible());
}

void TestQuillo::laterStartRestoresThePanels_data()
{
    QTest::addColumn<bool>("toolsIn");
    QTest::addColumn<bool>("libraryIn");
    QTest::newRow("both in") << true << true;
    QTest::newRow("tools out") << false << true;
    QTest::newRow("library out") << true << false;
    QTest::newRow("both out") << false << false;
}

void TestQuillo::laterStartRestoresThePanels()
{
    QFETCH(bool, toolsIn);
    QFETCH(bool, libraryIn);
    // Each row writes the two panel flags before the window is built and checks the window
    // restores them.
    Rig rig(SavedPanels{true, toolsIn, libraryIn});
    QCOMPARE(rig.window->isToolsPanelShown(), toolsIn);
    QCOMPARE(rig.window->isMediaLibShown(), libraryIn);
    QVERIFY(rig.toolsPanel()->isVisible());
    QVERIFY(rig.libraryPanel()->isVisible());
    // A tools panel that was out is placed off the top at once: with a height of 100 its y is
    // -100.
    QCOMPARE(rig.toolsPanel()->y(), toolsIn ? 0 : -rig.toolsPanel()->height());
    if (!libraryIn)
        QCOMPARE(rig.libraryPanel()->x(), -rig.libraryPanel()->width());
    QCOMPARE(rig.tab("tpShowHideBtn")->isVisible(), !toolsIn);
    QCOMPARE(rig.tab("mlShowHideBtn")->isVisible(), !libraryIn);
    // Over a library panel that is in, the menu tab lies flat on the panel's top edge.
    const QRect menuTab = rig.tab("tpShowHideBtn")->geometry();
    if (libraryIn)
        QCOMPARE(menuTab,
                 QRect(rig.libraryPanel()->x(), rig.libraryPanel()->y() - 17, rig.libraryPanel()->width(), 30));
    else
        QCOMPARE(menuTab.size(), QSize(25, 130));
    if (!libraryIn)
        return;
    // The panel's grip grows it about its centre: the tab stays on its top edge, where the next start puts it.
    QWidget *panel = rig.libraryPanel();
    // The panel moves up 30 and grows 60 in height, so its vertical centre stays; the signal then
    // makes the window re-place the tab on the new top edge.
    panel->setGeometry(panel->x(), panel->y() - 30, panel->width() + 40, panel->height() + 60);
    Q_EMIT rig.library->widgetResized();
    QCOMPARE(rig.tab("tpShowHideBtn")->geometry(), QRect(panel->x(), panel->y() - 17, panel->width(), 30));
}

void TestQuillo::cameraConnectionRunsTheWindowFirst()
{
    // Started with no camera, so the grade action, the camera's drawing surface and both camera
    // buttons begin disabled or hidden.
    Rig rig({true, true, true}, false);
    QAbstractButton *panelButton = formChild<QAbstractButton>(*rig.toolsPanel(), "docCamBtn");
    QAbstractButton *barButton = formChild<QAbstractButton>(*rig.bar(), "docCamBtn");
    QVERIFY(!rig.gradeCamAction()->isEnabled());
    // The camera's drawing surface is the first child widget of the camera view.
    QWidget *canvas = rig.camera.cameraWidget()->findChild<QWidget *>();
    QVERIFY(canvas && canvas->isHidden());
    QVERIFY(!panelButton->isEnabled());

    // The window lays out the panes inside its slot; what the panels show at that moment tells whether
    // theirs ran yet.
    std::optional<bool> panelEnabledDuringWindowSlot;
    std::optional<bool> barEnabledDuringWindowSlot;
    // The first size request the window makes while handling the connection records what the two
    // buttons show at that moment; later calls change nothing, and the size is passed back
    // unchanged.
    rig.camera.setAnswerFunction(QStringLiteral("cameraWidgetSizeFor"), [&](const QVariantList &args) {
        if (!panelEnabledDuringWindowSlot) {
            panelEnabledDuringWindowSlot = panelButton->isEnabled();
            barEnabledDuringWindowSlot = barButton->isEnabled();
        }
        return QVariant(args.value(0).toSize());
    });
    // Both recorded states false and both true afterwards means the window's handler ran before
    // the panel's and the bar's.
    rig.camera.connectCamera(QStringLiteral("Desk camera"));
    QCOMPARE(panelEnabledDuringWindowSlot, std::optional<bool>(false));
    QCOMPARE(barEnabledDuringWindowSlot, std::optional<bool>(false));
    QVERIFY(panelButton->isEnabled());
    QVERIFY(barButton->isEnabled());
    QVERIFY(rig.gradeCamAction()->isEnabled());
    QVERIFY(!canvas->isHidden());
}

void TestQuillo::cameraLossClearsItsDrawingAndGradeState()
{
    // The script answers the box the grade action shows; the answer is queued before the action
    // runs so the box is answered as soon as it opens.
    Rig rig;
    MessageBoxScript script;
    setGradingServiceLoginPage(QUrl(QStringLiteral("https://grading.test.invalid/login")));
    script.answerNext(QMessageBox::Yes);
    // Answering yes releases the document camera once, opens the grading page once and turns the
    // action into a reconnect.
    QMetaObject::invokeMethod(rig.window.get(), "actionGradeCamClicked");
    QCOMPARE(rig.camera.count(QStringLiteral("releaseDocCam")), 1);
    QCOMPARE(TestEnvironment::openedUrls().size(), 1);
    // Opened addresses are recorded in the shared test environment, so they are cleared for the
    // checks and tests that follow.
    TestEnvironment::clearOpenedUrls();
    QCOMPARE(rig.gradeCamAction()->text(), QStringLiteral("Reconnect"));

    QWidget *canvas = rig.camera.cameraWidget()->findChild<QWidget *>();
    // Only calls made by the disconnect are counted from here on.
    rig.annotation.clearCalls();
    rig.camera.disconnectCamera();
    QVERIFY(canvas->isHidden());
    QCOMPARE(rig.annotation.count(QStringLiteral("clearCanvas")), 1);
    // The canvas is cleared once, with the surface itself and two true flags as its arguments.
    QCOMPARE(rig.annotation.lastArgs(QStringLiteral("clearCanvas")),
             QVariantList({QVariant::fromValue(canvas), true, true}));
    QVERIFY(!rig.gradeCamAction()->isEnabled());
    QCOMPARE(rig.gradeCamAction()->text(), QStringLiteral("GradeCam"));
}

void TestQuillo::gradingWithoutAnAddressKeepsTheCamera()
{
    Rig rig;
    MessageBoxScript script;
    // An empty address: the action only says the service is not set up, keeps the camera and opens
    // nothing.
    setGradingServiceLoginPage(QUrl());
    TestEnvironment::clearOpenedUrls();
    QMetaObject::invokeMethod(rig.window.get(), "actionGradeCamClicked");
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.lastText(), QStringLiteral("The grading service is not set up in this build."));
    QCOMPARE(rig.camera.count(QStringLiteral("releaseDocCam")), 0);
    QVERIFY(TestEnvironment::openedUrls().isEmpty());
    QCOMPARE(rig.gradeCamAction()->text(), QStringLiteral("GradeCam"));
}

void TestQuillo::splitModesPlaceTheirSources_data()
{
    // Each row names the slot that enters a layout, the mode the window must report, and whether
    // the web cam view and the placeholder for no media are then shown.
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("webCamShown");
    QTest::addColumn<bool>("noMediaShown");
    QTest::newRow("one view") << "becomeOneSplit" << 0 << false << false;
    QTest::newRow("picture in picture") << "becomePipSplit" << 1 << true << false;
    QTest::newRow("doc cam and web cam") << "becomeDWTwoSplit" << 2 << true << false;
    QTest::newRow("doc cam and media") << "becomeDMTwoSplit" << 3 << false << true;
    QTest::newRow("doc cam large") << "becomeDThreeSplit" << 4 << true << true;
    QTest::newRow("web cam large") << "becomeWThreeSplit" << 5 << true << true;
    QTest::newRow("media large") << "becomeMThreeSplit" << 6 << true << true;
}

void TestQuillo::splitModesPlaceTheirSources()
{
    QFETCH(QString, slot);
    QFETCH(int, mode);
    QFETCH(bool, webCamShown);
    QFETCH(bool, noMediaShown);
    Rig rig;
    QSignalSpy modes(rig.window.get(), &MainWindowIntf::splitModeChange);
    // The slot is looked up by name from the row, and the check fails if the window has no such
    // slot.
    QVERIFY(QMetaObject::invokeMethod(rig.window.get(), slot.toLatin1().constData()));
    // Exactly one splitModeChange is emitted per switch, carrying the new mode as its first
    // argument.
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.first().first().toInt(), mode);
    QCOMPARE(rig.window->displayMode(), mode);

    const int menuBar = rig.menuBar()->height();
    // The expected rectangles come from the same layout functions, fed the window and central
    // sizes, so the check is that the window placed its sources where the layout says rather than
    // at fixed pixels.
    const PaneLayout::Panes panes = PaneLayout::computePaneRects(mode, rig.window->size(), rig.central()->size());
    const std::array<int, 4> sources = PaneLayout::paneSources(mode);
    QWidget *camera = rig.camera.cameraWidget();
    QWidget *webCam = rig.webCam.webCamWidget();
    // Panes are numbered 1 to 3 while the source array counts from 0, hence pane - 1; the array's
    // fourth entry is not read here.
    for (int pane = 1; pane <= 3; ++pane) {
        const QRect rect = panes.pane(pane);
        switch (sources[pane - 1]) {
        case PaneLayout::DocCamSource:
            // The camera is centred in its pane and fitted 4:3 by the camera fake; the web cam is
            // checked only for its centre.
            QCOMPARE(camera->geometry().center(), rect.center());
            QCOMPARE(camera->size(), QSize(4, 3).scaled(rect.size(), Qt::KeepAspectRatio));
            break;
        case PaneLayout::WebCamSource:
            QCOMPARE(webCam->geometry().center(), rect.center());
            break;
        default:
            break;
        }
    }
    QVERIFY(!camera->isHidden());
    QCOMPARE(!webCam->isHidden(), webCamShown);
    QCOMPARE(rig.pip()->isVisible(), mode == PaneLayout::PipSplit);
    // No media is playing in this test, so a visible ImageWidget among the direct children can
    // only be the placeholder for an empty media pane; the last visible one found is kept.
    QWidget *noMedia = nullptr;
    for (auto *widget : rig.central()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QByteArray(widget->metaObject()->className()) == "ImageWidget" && widget->isVisible())
            noMedia = widget;
    }
    QCOMPARE(noMedia != nullptr, noMediaShown);
    if (noMedia)
        QCOMPARE(noMedia->geometry(), PaneLayout::noMediaRect(mode, panes, rig.videoPanel()->height()));
    Q_UNUSED(menuBar);
}

void TestQuillo::controlPanelsSitAtTheMediaPanesFoot()
{
    Rig rig;
    const QString picture = writeImage(QStringLiteral("panel.png"));
    // The three-split layout is entered first, so the image is shown in the media pane and not in
    // full display.
    rig.window->becomeDThreeSplit();
    rig.window->imgRequestToShow(picture);
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::DThreeSplit));
    QVERIFY(rig.imagePanel()->isVisible());
    const PaneLayout::Panes panes = PaneLayout::computePaneRects(PaneLayout::DThreeSplit, rig.window->size(),
                                                                 rig.central()->size());
    // The control panel's place comes from the layout function given the menu bar and panel
    // heights; the image and video panels share that place although only the image panel is
    // visible.
    const QRect place = PaneLayout::controlPanelRect(PaneLayout::DThreeSplit, panes, rig.menuBar()->height(),
                                                     rig.imagePanel()->height());
    QCOMPARE(rig.imagePanel()->geometry(), place);
    QCOMPARE(rig.videoPanel()->geometry(), place);
    // The picture is fitted into the pane above the panel.
    QWidget *image = imagePane(rig.central());
    QVERIFY(image && image->isVisible());
    // The picture stays inside pane 3 and ends above the panel's top edge, so the panel does not
    // cover it.
    QVERIFY(panes.pane3.contains(image->geometry()));
    QVERIFY(image->geometry().bottom() < place.top());
}

void TestQuillo::webCamViewIsShownOnlyWhenHidden()
{
    Rig rig;
    rig.window->becomeDWTwoSplit();
    QCOMPARE(rig.webCam.count(QStringLiteral("showWebCam")), 1);
    // Entering a mode again (each resize does) does not reopen a shown web cam.
    rig.window->becomeDWTwoSplit();
    QCOMPARE(rig.webCam.count(QStringLiteral("showWebCam")), 1);
    rig.webCam.clearCalls();
    // Unlike showing, hiding is asked on every entry to a layout without the web cam: two entries,
    // two hide calls.
    rig.window->becomeOneSplit();
    rig.window->becomeOneSplit();
    QCOMPARE(rig.webCam.count(QStringLiteral("hideWebCam")), 2);
}

void TestQuillo::pipCornersTurnAndAreKept()
{
    Rig rig;
    rig.window->becomePipSplit();
    PipView *pip = rig.pip();
    QWidget *webCam = rig.webCam.webCamWidget();
    QCOMPARE(webCam->parentWidget(), pip);
    // The web cam's 16:9 picture fitted into 350 x 350.
    QCOMPARE(pip->size(), QSize(350, 196));
    const QSize central = rig.central()->size();
    // The picture-in-picture view starts in the top-right corner: x is the central width less the
    // view's 350.
    QCOMPARE(pip->pos(), QPoint(central.width() - 350, 0));
    QAbstractButton *move = formChild<QAbstractButton>(*pip, "btnMove");
    // The move button sits at the view's bottom-right corner.
    QCOMPARE(move->geometry().bottomRight(), pip->rect().bottomRight());

    // Each click moves the view one corner clockwise: bottom-right, bottom-left, top-left and back
    // to top-right, so four clicks return it to where it started.
    const QList<QPoint> corners{{central.width() - 350, central.height() - 196},
                                {0, central.height() - 196},
                                {0, 0},
                                {central.width() - 350, 0}};
    for (const QPoint &corner : corners) {
        move->click();
        QCOMPARE(pip->pos(), corner);
    }
    // A fifth click leaves it bottom-right; leaving the layout and coming back must find it there,
    // so the corner is kept between entries.
    move->click();
    rig.window->becomeOneSplit();
    QCOMPARE(webCam->parentWidget(), rig.central());
    QVERIFY(pip->isHidden());
    rig.window->becomePipSplit();
    QCOMPARE(pip->pos(), corners.first());
}

void TestQuillo::sideTabsFollowTheClientHeight()
{
    // Both panels out, so both side tabs stand upright at the left edge and their places depend
    // only on the window's height.
    Rig rig({true, false, false});
    rig.window->resize(1200, 701);
    QCOMPARE(rig.tab("tpShowHideBtn")->geometry(), QRect(0, 271, 25, 130));
    QCOMPARE(rig.tab("mlShowHideBtn")->geometry(), QRect(0, 353, 25, 130));
    // The library panel is centred on y 350 and the tools panel centred across the 1200-pixel
    // width: a 400-wide tools panel sits at x 400.
    QCOMPARE(rig.libraryPanel()->y(), 350 - rig.libraryPanel()->height() / 2);
    QCOMPARE(rig.toolsPanel()->x(), (1200 - rig.toolsPanel()->width()) / 2);
}

void TestQuillo::dropsOfOneImageOrVideo_data()
{
    // The columns give the layout entered before the drop, the names dropped, whether the drag is
    // accepted, the mode afterwards and the mode the window keeps to go back to.
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("previousMode");
    QTest::newRow("upper-case image in one view") << 0 << QStringList{"Board.JPG"} << true << 7 << 0;
    QTest::newRow("tiff in doc cam and web cam") << 2 << QStringList{"x.tiff"} << true << 7 << 2;
    QTest::newRow("video in picture in picture") << 1 << QStringList{"Clip.AVI"} << true << 8 << 1;
    QTest::newRow("image in web cam large") << 5 << QStringList{"x.png"} << true << 5 << 0;
    QTest::newRow("two files") << 0 << QStringList{"a.png", "b.png"} << false << 0 << 0;
    QTest::newRow("another kind") << 0 << QStringList{"x.gif"} << false << 0 << 0;
}

void TestQuillo::dropsOfOneImageOrVideo()
{
    QFETCH(int, startMode);
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);
    QFETCH(int, mode);
    QFETCH(int, previousMode);
    // Both panels are out so the drop point at the window's centre is not over the library panel,
    // which dragOverTheLibraryPanelIsLeftToIt shows would refuse the drag.
    Rig rig({true, false, false});
    // The slot names follow the row numbers of splitModesPlaceTheirSources, so the row's start
    // mode picks its slot by index.
    const std::array<const char *, 7> modeSlots{"becomeOneSplit",   "becomePipSplit",    "becomeDWTwoSplit",
                                                "becomeDMTwoSplit", "becomeDThreeSplit", "becomeWThreeSplit",
                                                "becomeMThreeSplit"};
    QMetaObject::invokeMethod(rig.window.get(), modeSlots[startMode]);
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(name.endsWith(QLatin1String(".AVI")) ? Rig::existingFile(name) : writeImage(name));
    const std::unique_ptr<QMimeData> data = urlsData(urls);
    const QPoint at(rig.window->width() / 2, rig.window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.window.get(), &enter);
    // Acceptance is decided at drag enter; the drop is sent either way, and a refused drop must
    // leave the layout as it was.
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.window.get(), &drop);
    QCOMPARE(rig.window->displayMode(), mode);
    // The mode to return to is checked only for accepted drops made from the first three layouts.
    if (accepted && startMode <= 2)
        QCOMPARE(rig.window->previousDisplayMode(), previousMode);
    // The kinds match what the other tests read: 0 once an image is shown, 1 while a video plays
    // and 2 when nothing is.
    QCOMPARE(rig.window->mediaKind(), accepted ? (names.first().endsWith(QLatin1String(".AVI")) ? 1 : 0) : 2);
}

void TestQuillo::dragOverTheLibraryPanelIsLeftToIt()
{
    Rig rig;
    QWidget *panel = rig.libraryPanel();
    // The panel is waited for until it has slid fully in, so its geometry is final before the
    // point over it is taken.
    QTRY_COMPARE_WITH_TIMEOUT(panel->x(), 0, kSlideWaitMs);
    const std::unique_ptr<QMimeData> data = urlsData({QUrl::fromLocalFile(writeImage(QStringLiteral("over.png")))});
    // The panel's geometry is in central-widget coordinates; adding the menu bar's height turns it
    // into a point in the window, where the drag event is delivered.
    const QPoint overPanel = panel->geometry().center() + QPoint(0, rig.menuBar()->height());
    QDragEnterEvent enter(overPanel, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.window.get(), &enter);
    QVERIFY(!enter.isAccepted());
    // A point 50 pixels right of the panel, at the same height, is the window's own and is
    // accepted.
    const QPoint beside(panel->geometry().right() + 50, panel->geometry().center().y());
    QDragEnterEvent enterBeside(beside, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.window.get(), &enterBeside);
    QVERIFY(enterBeside.isAccepted());
}

void TestQuillo::imageRequestWhileAVideoPlays()
{
    Rig rig;
    const QString clip = Rig::existingFile(QStringLiteral("clip.avi"));
    // Answers of 0 from attach and start let the playback succeed, which takes the window into
    // video full display from the one-view layout.
    rig.video->setAnswer(QStringLiteral("attachVideo"), 0);
    rig.video->setAnswer(QStringLiteral("start"), 0);
    rig.video->setAnswer(QStringLiteral("videoPath"), clip);
    auto *media = new MediaFake(clip);
    rig.window->videoObjRequestToPlay(media);
    media->release();
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::VideoFullDisplay));
    QCOMPARE(rig.window->previousDisplayMode(), int(PaneLayout::OneSplit));
    QCOMPARE(MediaFileStore::getInstance()->playingVideo(), clip);

    // With the fake reporting playing, the image request has to end the video: the call record
    // must show a pause and, after it, a stop.
    rig.video->setAnswer(QStringLiteral("actionStatus"), VideoIntf::ACTION_PLAYING | VideoIntf::ACTION_NOT_STOPPED);
    // Only the calls made by the image request are recorded from here.
    rig.video->clearCalls();
    rig.window->imgRequestToShow(writeImage(QStringLiteral("slide.png")));
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::ImageFullDisplay));
    // The mode to return to stays the one from before the video, not video full display.
    QCOMPARE(rig.window->previousDisplayMode(), int(PaneLayout::OneSplit));
    QCOMPARE(rig.window->mediaKind(), 0);
    const QStringList calls = rig.video->callNames();
    QVERIFY(calls.indexOf(QStringLiteral("pause")) >= 0);
    QVERIFY(calls.indexOf(QStringLiteral("stop")) > calls.indexOf(QStringLiteral("pause")));
    QVERIFY(rig.video->videoWidget()->isHidden());
    QVERIFY(MediaFileStore::getInstance()->playingVideo().isEmpty());

    // Closing full display goes back to where it started.
    formChild<QAbstractButton>(*rig.imagePanel(), "closeBtn")->click();
    // Closing the image goes back to the one-view layout with nothing shown, and the store's image
    // entry is cleared.
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::OneSplit));
    QCOMPARE(rig.window->mediaKind(), 2);
    QVERIFY(MediaFileStore::getInstance()->showingImage().isEmpty());
}

void TestQuillo::anImageThatDoesNotLoad()
{
    Rig rig;
    MessageBoxScript script;
    // A file named ".png" holding one byte: its name is that of an image, its content is not.
    const QString broken = Rig::existingFile(QStringLiteral(".png"));
    rig.window->imgRequestToShow(broken);
    // Read off the GUI thread: refused once read.
    QTRY_COMPARE(script.shown().size(), 1);
    // The one box names the format as invalid, and the layout and media kind stay as they were
    // before the request.
    QCOMPARE(script.shown().first().text, QStringLiteral("Invalid format."));
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::OneSplit));
    QCOMPARE(rig.window->mediaKind(), 2);
    // A file not on screen can be renamed and deleted again.
    QVERIFY(MediaFileStore::getInstance()->showingImage().isEmpty());
}

void TestQuillo::aPictureWhoseDataIsBrokenGoesBack_data()
{
    QTest::addColumn<int>("startMode");
    QTest::newRow("full display from one split") << int(PaneLayout::OneSplit);
    QTest::newRow("in the media pane of two") << int(PaneLayout::DMTwoSplit);
}

// The header reads, so the window goes on as for a picture; the decode then fails and the window goes back
// as for a file refused at once, with every button the full display disabled given back.
void TestQuillo::aPictureWhoseDataIsBrokenGoesBack()
{
    QFETCH(int, startMode);
    Rig rig;
    MessageBoxScript script;
    // The media pane of the two-split layout is entered first for that row, so going back must
    // restore that layout with its placeholder.
    if (startMode == PaneLayout::DMTwoSplit)
        rig.window->becomeDMTwoSplit();
    const QString broken = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/cut.png"),
                                                TestMedia::cutPng(QSize(1600, 1200)));
    // The spy collects every full-display announcement, so the last one can be checked after the
    // failure.
    QSignalSpy full(rig.window.get(), &MainWindowIntf::isFullDisplayMode);
    rig.window->imgRequestToShow(broken);
    // Right after the request the window already treats the file as a picture; only the
    // asynchronous decode turns it back to no media.
    QCOMPARE(rig.window->mediaKind(), 0);
    QTRY_COMPARE(rig.window->mediaKind(), 2);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("Invalid format."));
    QCOMPARE(rig.window->displayMode(), startMode);
    QVERIFY(MediaFileStore::getInstance()->showingImage().isEmpty());
    // If full display was announced at all, the last announcement must end it.
    if (!full.isEmpty())
        QCOMPARE(full.last().first().toBool(), false);
    for (const char *button : {"splitBtn", "widgetModeBtn", "docCamBtn"})
        QVERIFY2(formChild<QAbstractButton>(*rig.toolsPanel(), button)->isEnabled(), button);
    // The ImageWidget that is not the image pane is the placeholder for no media, visible only in
    // the two-split layout whose media pane is empty again.
    QWidget *noMedia = nullptr;
    for (QWidget *widget : rig.central()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QByteArray(widget->metaObject()->className()) == "ImageWidget" && widget != imagePane(rig.central()))
            noMedia = widget;
    }
    QVERIFY(noMedia);
    QCOMPARE(noMedia->isVisible(), startMode == PaneLayout::DMTwoSplit);
    QVERIFY(!imagePane(rig.central())->isVisible());
    QVERIFY(!Screenshot::save(rig.window.get(), QStringLiteral("broken-picture-%1").arg(startMode)).isEmpty());
}

void TestQuillo::aVideoThatDoesNotPlayLeavesFullDisplay_data()
{
    // The attach and start columns are the fake's answers, -1 failing that step; the list is the
    // full-display announcements expected in order.
    QTest::addColumn<int>("attached");
    QTest::addColumn<int>("started");
    QTest::addColumn<QList<bool>>("announced");
    QTest::newRow("cannot attach") << -1 << 0 << QList<bool>{true, false};
    QTest::newRow("cannot start") << 0 << -1 << QList<bool>{};
    // Found unplayable only after it was attached and started (a file slow to answer, a picture that grows
    // past what is played): the service says so after its box.
    QTest::newRow("aborted once started") << 0 << 0 << QList<bool>{true, false};
}

void TestQuillo::aVideoThatDoesNotPlayLeavesFullDisplay()
{
    QFETCH(int, attached);
    QFETCH(int, started);
    QFETCH(QList<bool>, announced);
    Rig rig;
    const QString clip = Rig::existingFile(QStringLiteral("stuck.avi"));
    // An attach answer of -1 must end the request before any start is asked.
    rig.video->setAnswer(QStringLiteral("attachVideo"), attached);
    // A clip that cannot be attached is never started; 0 is what the fake answers otherwise.
    if (started != 0)
        rig.video->setAnswer(QStringLiteral("start"), started);
    QSignalSpy full(rig.window.get(), &MainWindowIntf::isFullDisplayMode);
    auto *media = new MediaFake(clip);
    rig.window->videoObjRequestToPlay(media);
    media->release();
    // Only a successful attach and start gets the video playing; the test then emits aborted, as
    // the service does when it gives up later.
    if (attached == 0 && started == 0) {
        QCOMPARE(rig.window->mediaKind(), 1);
        Q_EMIT rig.video->aborted();
    }
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::OneSplit));
    QCOMPARE(rig.window->mediaKind(), 2);
    QVERIFY(MediaFileStore::getInstance()->playingVideo().isEmpty());
    QList<bool> heard;
    // Each announcement's first argument is the full-display flag, collected in the order emitted.
    for (const QList<QVariant> &signal : full)
        heard << signal.first().toBool();
    // Whatever was announced on the way, the panels last hear that full display is over.
    QCOMPARE(heard, announced);
    QVERIFY(formChild<QAbstractButton>(*rig.toolsPanel(), "splitBtn")->isEnabled());
}

void TestQuillo::aRecordingLearnsItsLengthWhilePlaying()
{
    Rig rig;
    const QString clip = Rig::existingFile(QStringLiteral("unclosed.avi"));
    rig.video->setAnswer(QStringLiteral("attachVideo"), 0);
    rig.video->setAnswer(QStringLiteral("start"), 0);
    // A recording whose length reads 0 at first, as a file still being written may.
    rig.video->setAnswer(QStringLiteral("getTotalVideoLengthInSeconds"), 0);
    auto *media = new MediaFake(clip);
    rig.window->videoObjRequestToPlay(media);
    media->release();
    QSlider *jog = formChild<QSlider>(*rig.videoPanel(), "jogSlider");
    // The jog slider takes its maximum from the length, so 0 seconds gives a maximum of 0.
    QCOMPARE(jog->maximum(), 0);
    rig.video->setAnswer(QStringLiteral("getTotalVideoLengthInSeconds"), 95);
    // Changing the fake's status to playing is what makes the window read the length again: 95
    // seconds gives a maximum of 95.
    rig.video->setActionStatus(VideoIntf::ACTION_PLAYING | VideoIntf::ACTION_NOT_STOPPED);
    QCOMPARE(jog->maximum(), 95);
}

void TestQuillo::realFullScreenOnAndOff()
{
    Rig rig;
    rig.window->imgRequestToShow(writeImage(QStringLiteral("full.png")));
    QAbstractButton *fullScreen = formChild<QAbstractButton>(*rig.imagePanel(), "fullScreenBtn");
    // Real full screen hides the menu bar, both panels and both side tabs and sets the window's
    // full-screen state.
    fullScreen->click();
    QVERIFY(rig.window->isImageFullScreen());
    QVERIFY(rig.menuBar()->isHidden());
    QVERIFY(rig.toolsPanel()->isHidden());
    QVERIFY(rig.libraryPanel()->isHidden());
    QVERIFY(rig.tab("tpShowHideBtn")->isHidden() && rig.tab("mlShowHideBtn")->isHidden());
    QVERIFY(rig.window->windowState() & Qt::WindowFullScreen);
    QWidget *image = imagePane(rig.central());
    QVERIFY(image && image->isVisible());
    // The control panel starts one pixel above the image's bottom edge: an image at y 0 and 600
    // high puts the panel at y 599, across the full central width.
    QCOMPARE(rig.imagePanel()->y(), image->y() + image->height() - 1);
    QCOMPARE(rig.imagePanel()->width(), rig.central()->width());

    QSignalSpy modes(rig.window.get(), &MainWindowIntf::splitModeChange);
    // Escape leaves real full screen but keeps the image in full display within the window.
    QTest::keyClick(rig.window.get(), Qt::Key_Escape);
    QVERIFY(!rig.window->isImageFullScreen());
    QVERIFY(!fullScreen->isChecked());
    QVERIFY(!rig.menuBar()->isHidden());
    QVERIFY(rig.toolsPanel()->isVisible());
    QVERIFY(!(rig.window->windowState() & Qt::WindowFullScreen));
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::ImageFullDisplay));
}

// The window reaches the screen's size after the switch, as under a window manager: the bar must follow
// the video there, stay above it, and take the user back out with a click on its button.
void TestQuillo::videoFullScreenKeepsItsBar()
{
    Rig rig;
    // The window must be shown and exposed before the switch so the window system can grow it to
    // the screen's size.
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    const QString clip = Rig::existingFile(QStringLiteral("lesson.avi"));
    rig.video->setAnswer(QStringLiteral("attachVideo"), 0);
    rig.video->setAnswer(QStringLiteral("start"), 0);
    rig.video->setAnswer(QStringLiteral("getTotalVideoLengthInSeconds"), 60);
    auto *media = new MediaFake(clip);
    rig.window->videoObjRequestToPlay(media);
    media->release();
    QWidget *view = rig.video->videoWidget();
    VideoControlPanel *panel = rig.videoPanel();
    QVERIFY(view->isVisible() && panel->isVisible());
    auto *fullScreen = formChild<QAbstractButton>(*panel, "fullScreenBtn");
    const QSize screen = rig.window->screen()->geometry().size();

    QTest::mouseClick(fullScreen, Qt::LeftButton);
    QVERIFY(rig.window->isVideoFullScreen());
    // The new size arrives after the click, so it is waited for; processEvents then lets the
    // layout run for that size.
    QTRY_COMPARE(rig.window->size(), screen);
    QCoreApplication::processEvents();
    // The bar sits one pixel over the video's bottom edge, spans the central width and stays
    // inside the central widget.
    QCOMPARE(panel->geometry(), QRect(0, view->y() + view->height() - 1, rig.central()->width(), panel->height()));
    QVERIFY(rig.central()->rect().contains(panel->geometry()));
    QVERIFY(panel->isVisible());
    // Nothing lies over the button: a click on its middle reaches it.
    const QPoint middle = fullScreen->mapTo(rig.central(), fullScreen->rect().center());
    QCOMPARE(rig.central()->childAt(middle), fullScreen);
    QVERIFY(!Screenshot::save(rig.window.get(), QStringLiteral("video-full-screen")).isEmpty());

    // The click goes to whatever widget is found at that point, so anything laid over the button
    // would take it instead.
    QTest::mouseClick(rig.central()->childAt(middle), Qt::LeftButton);
    QVERIFY(!rig.window->isVideoFullScreen());
    QVERIFY(!fullScreen->isChecked());
    QVERIFY(!(rig.window->windowState() & Qt::WindowFullScreen));
    QVERIFY(rig.menuBar()->isVisible());
    // Leaving full screen keeps the video in full display, with its bar still shown.
    QCOMPARE(rig.window->displayMode(), int(PaneLayout::VideoFullDisplay));
    QVERIFY(panel->isVisible());
}

void TestQuillo::slidesEndInOrOut()
{
    // Tools out and library in, so the tools tab is visible and the library panel slides in after
    // the start.
    Rig rig({true, false, true});
    QTRY_COMPARE_WITH_TIMEOUT(rig.libraryPanel()->x(), 0, kSlideWaitMs);
    // The tab's clicked signal is emitted by name, as a press on the tab would, and slides the
    // tools panel in.
    rig.tab("tpShowHideBtn")->metaObject()->invokeMethod(rig.tab("tpShowHideBtn"), "clicked");
    QVERIFY(rig.window->isToolsPanelShown());
    QVERIFY(rig.tab("tpShowHideBtn")->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(rig.toolsPanel()->y(), 0, kSlideWaitMs);

    // The panel's own close signal slides it back out and brings its tab back.
    emit rig.toolsPanel()->toolPanelClosed();
    QVERIFY(!rig.window->isToolsPanelShown());
    QVERIFY(rig.tab("tpShowHideBtn")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rig.toolsPanel()->y(), -rig.toolsPanel()->height(), kSlideWaitMs);

    // A show cut short by a close still ends where the close says, with the tab laid vertically.
    emit rig.library->widgetClosed();
    // A close, a show and another close in a row: the show is still sliding when the second close
    // arrives.
    rig.window->mediaLibPanelShow();
    emit rig.library->widgetClosed();
    QVERIFY(!rig.window->isMediaLibShown());
    QTRY_COMPARE_WITH_TIMEOUT(rig.libraryPanel()->x(), -rig.libraryPanel()->width(), kSlideWaitMs);
    // The extra 300 ms shows no later animation pulls the panel back in.
    QTest::qWait(300);
    QCOMPARE(rig.libraryPanel()->x(), -rig.libraryPanel()->width());
    // With the library out the tools tab is upright again at 25 x 130.
    QCOMPARE(rig.tab("tpShowHideBtn")->size(), QSize(25, 130));
    QVERIFY(rig.tab("mlShowHideBtn")->isVisible());
}

void TestQuillo::presenterModeRemembersThePanels()
{
    Rig rig({true, true, true});
    // Presenter mode puts both panels away and shows the visor at the central widget's size, at
    // its top-left corner.
    rig.window->showUpVisor();
    QVERIFY(rig.window->isPresenterMode());
    QVERIFY(!rig.window->isToolsPanelShown() && !rig.window->isMediaLibShown());
    QVERIFY(rig.visor->widget()->isVisible());
    QCOMPARE(rig.visor->lastArgs(QStringLiteral("resize")), QVariantList{rig.central()->size()});
    QCOMPARE(rig.visor->widget()->pos(), QPoint(0, 0));

    // Switching to the other effect keeps the layout from before presenter mode.
    rig.window->showUpSpotlight();
    QVERIFY(rig.visor->widget()->isHidden());
    QVERIFY(rig.spotlight->widget()->isVisible());
    // Closing the spotlight ends presenter mode and brings back the panels as they were before it,
    // both sliding in.
    rig.spotlight->pressClose();
    QVERIFY(!rig.window->isPresenterMode());
    QVERIFY(rig.window->isToolsPanelShown());
    QVERIFY(rig.window->isMediaLibShown());
    QTRY_COMPARE_WITH_TIMEOUT(rig.toolsPanel()->y(), 0, kSlideWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.libraryPanel()->x(), 0, kSlideWaitMs);
}

void TestQuillo::widgetModeMovesTheCameraIntoTheBar()
{
    Rig rig;
    QWidget *camera = rig.camera.cameraWidget();
    WidgetModeToolBar *bar = rig.bar();
    // Widget mode hides the window, shows the bar and moves the camera view into the bar's
    // container.
    formChild<QAbstractButton>(*rig.toolsPanel(), "widgetModeBtn")->click();
    QVERIFY(rig.window->isWidgetMode());
    QVERIFY(!rig.window->isVisible());
    QVERIFY(bar->isVisible());
    QWidget *container = bar->getVisionContainer();
    QCOMPARE(camera->parentWidget(), container);
    QVERIFY(!camera->isHidden());
    // 350 x 262 is a 4:3 picture 350 wide, 262.5 rounded down; the bar adds 50 below it.
    QCOMPARE(camera->size(), QSize(350, 262));
    QCOMPARE(bar->size(), QSize(350, 262 + 50));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right is one less than left plus width, hence the + 1: on a screen 1920 wide from x
    // 0, right is 1919 and the bar starts at x 1570.
    QCOMPARE(bar->pos(), QPoint(available.right() - 350 + 1, available.top()));

    // The return button leaves widget mode, shows the window, hides the bar and gives the camera
    // back to the central widget.
    formChild<QAbstractButton>(*bar, "returnNormalModeBtn")->click();
    QVERIFY(!rig.window->isWidgetMode());
    QVERIFY(rig.window->isVisible());
    QVERIFY(bar->isHidden());
    QCOMPARE(camera->parentWidget(), rig.central());
}

void TestQuillo::aDestroyedWindowTakesItsBarAlong()
{
    Rig rig;
    // QPointer turns null when the bar is destroyed, which is how the check below sees that
    // resetting the window took the parentless bar with it.
    QPointer<WidgetModeToolBar> bar = rig.bar();
    rig.window->becomeWidgetMode();
    QCOMPARE(rig.camera.cameraWidget()->parentWidget(), bar->getVisionContainer());
    rig.window.reset();
    QVERIFY(bar.isNull());
    // The camera view went back to the window and with it.
    QVERIFY(!rig.camera.cameraWidget());
    // Destroying the window releases the recording and camera services once each.
    QCOMPARE(rig.recording.count(QStringLiteral("release")), 1);
    QCOMPARE(rig.camera.count(QStringLiteral("release")), 1);
}

void TestQuillo::recordingShowsTrayAndCounts()
{
    Rig rig;
    // Mute is checked before the start so the start can be seen to uncheck it, together with
    // pause.
    rig.trayAction(2)->setChecked(true);
    rig.window->startRecording();
    QVERIFY(rig.tray()->isVisible());
    QVERIFY(!rig.trayAction(2)->isChecked() && !rig.trayAction(3)->isChecked());
    QVERIFY(rig.counterTimer()->isActive());
    QCOMPARE(rig.counterTimer()->interval(), 1000);
    // Each call is one tick of the one-second counter: 3723 ticks are 1 hour, 2 minutes and 3
    // seconds, shown as 01:02:03.
    for (int second = 0; second < 3723; ++second)
        rig.window->recordingCounterCount();
    QCOMPARE(rig.trayAction(0)->text(), QStringLiteral("Recording 01:02:03"));
}

void TestQuillo::stopRecord_data()
{
    // Columns: the status before the stop, the stop's answer and the status after it, the files
    // the stop returns, and what the window must then have done with the service, library, tray,
    // counter and record buttons.
    QTest::addColumn<uint>("status");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("statusAfter");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("stopAsked");
    QTest::addColumn<bool>("handedOn");
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<bool>("counting");
    QTest::addColumn<bool>("recordChecked");
    // With nothing recording, no stop is asked and the tray, counter and buttons are left as the
    // start set them.
    QTest::newRow("nothing records") << kIdle << 0 << kIdle << QStringList() << false << false << true << true << false;
    QTest::newRow("stopped with a file") << kRunning << 0 << kIdle << QStringList{"one.avi"} << true << true << false
                                         << false << false;
    QTest::newRow("stopped without files")
        << kRunning << 0 << kIdle << QStringList() << true << false << false << false << false;
    QTest::newRow("failed, still running")
        << kRunning << -1 << kRunning << QStringList() << true << false << true << true << true;
    QTest::newRow("failed, still paused")
        << kPaused << -1 << kPaused << QStringList() << true << false << true << false << true;
    QTest::newRow("failed, then ended") << kRunning << -1 << kIdle << QStringList() << true << false << false << false
                                        << false;
}

void TestQuillo::stopRecord()
{
    QFETCH(uint, status);
    QFETCH(int, result);
    QFETCH(uint, statusAfter);
    QFETCH(QStringList, files);
    QFETCH(bool, stopAsked);
    QFETCH(bool, handedOn);
    QFETCH(bool, trayShown);
    QFETCH(bool, counting);
    QFETCH(bool, recordChecked);
    Rig rig;
    rig.recording.setActionStatus(status);
    // One tick after the start makes the label read 00:00:01, so a successful stop can be seen
    // resetting it to 00:00:00.
    rig.window->startRecording();
    rig.window->recordingCounterCount();
    QStringList paths;
    for (const QString &file : files)
        paths << Rig::existingFile(file);
    // Only a row that asks the service to stop sets what the stop answers.
    if (stopAsked) {
        // The fake returns the paths answered under this key as the files of the stop.
        rig.recording.setAnswer(QStringLiteral("stopRecording.files"), paths);
        // As the service does, a stop that changes the status reports it before it returns.
        rig.recording.setAnswerFunction(QStringLiteral("stopRecording"), [&](const QVariantList &) {
            // The status changes only where the row says so, and before the answer is returned.
            if (statusAfter != status)
                rig.recording.setActionStatus(statusAfter);
            return QVariant(result);
        });
    }

    // The user stops through the tool panel's record button, which unchecks it.
    if (rig.toolsRecordButton()->isChecked())
        rig.toolsRecordButton()->click();
    else
        rig.window->stopRecord();
    // The service is asked to stop only when something is recording.
    QCOMPARE(rig.recording.count(QStringLiteral("stopRecording")), stopAsked ? 1 : 0);
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), handedOn ? 1 : 0);
    if (handedOn)
        QCOMPARE(rig.library->lastArgs(QStringLiteral("processRecordedFiles")), QVariantList{paths});
    QCOMPARE(rig.tray()->isVisible(), trayShown);
    QCOMPARE(rig.counterTimer()->isActive(), counting);
    QCOMPARE(rig.toolsRecordButton()->isChecked(), recordChecked);
    QCOMPARE(rig.barRecordButton()->isChecked(), recordChecked);
    // The counter is reset only after a stop that was asked and answered with 0 or more.
    const bool reset = stopAsked && result >= 0;
    QCOMPARE(rig.trayAction(0)->text(),
             reset ? QStringLiteral("Recording 00:00:00") : QStringLiteral("Recording 00:00:01"));
}

void TestQuillo::forcedStopHandsOnTheFilesThatExist_data()
{
    // The code is what the service's stop signal carries; the present files exist on disk, the
    // missing ones are named but removed, and the last column lists the files expected at the
    // library.
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("handedOn");
    QTest::newRow("disk removed") << -4001 << QStringList{"a.avi"} << QStringList() << QStringList();
    QTest::newRow("disk full, all there")
        << -4000 << QStringList{"a.avi", "b.avi"} << QStringList() << QStringList{"a.avi", "b.avi"};
    QTest::newRow("disk full, second gone")
        << -4000 << QStringList{"a.avi"} << QStringList{"b.avi"} << QStringList{"a.avi"};
    QTest::newRow("disk full, all gone") << -4000 << QStringList() << QStringList{"a.avi"} << QStringList();
    QTest::newRow("close check") << 0 << QStringList() << QStringList() << QStringList();
}

void TestQuillo::forcedStopHandsOnTheFilesThatExist()
{
    QFETCH(int, code);
    QFETCH(QStringList, present);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, handedOn);
    Rig rig;
    rig.window->startRecording();
    rig.window->recordingCounterCount();
    QList<QString> files;
    for (const QString &name : present)
        files << Rig::existingFile(name);
    // The missing files are built as paths in the media folder and removed, so none of them exists
    // when the signal arrives.
    for (const QString &name : missing) {
        files << SettingImpl::defaultMediaFolder() + name;
        QFile::remove(files.last());
    }
    // The signal is emitted on the fake directly, as the service emits it when it stops on its
    // own.
    emit rig.recording.recordStopped(code, files);
    // Tray, counter and label are reset at once, whatever the code and whatever the check of the
    // files finds later.
    QVERIFY(!rig.tray()->isVisible());
    QVERIFY(!rig.counterTimer()->isActive());
    QCOMPARE(rig.trayAction(0)->text(), QStringLiteral("Recording 00:00:00"));
    QStringList expected;
    for (const QString &name : handedOn)
        expected << SettingImpl::defaultMediaFolder() + name;
    // The files are looked at off the GUI thread; what the look found is handed on once it answered.
    PathWorkers::poolFor(SettingImpl::defaultMediaFolder())->waitForDone();
    // processEvents delivers the queued result of the file check, after which the library count is
    // final.
    QCoreApplication::processEvents();
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(rig.library->lastArgs(QStringLiteral("processRecordedFiles")), QVariantList{expected});
}

// The media folder removed with the recording in it: the recording's own box says so, and no other box claims
// that captures go to a stand-in that is the very folder removed.
void TestQuillo::aRemovedMediaFolderEndsTheRecordingWithOneBox()
{
    // The real recording service over a fake screen, microphone and mixer, writing into the default folder.
    auto thread = QSharedPointer<AVIRecordingThread>::create();
    // The grabber serves 160 x 90 frames and counts how often it is asked; the empty input list
    // gives the volume controller and level reporter no devices.
    auto grabber = std::make_shared<FakeGrabber>(QSize(160, 90));
    thread->setBackends({nullptr, grabber, std::make_shared<FakeAudioSource>(), nullptr});
    const QList<AudioInput> inputs;
    auto mixer = std::make_shared<FakeMixer::State>();
    WinVolumeController volume([mixer] { return std::make_unique<FakeMixer>(mixer); }, [inputs] { return inputs; });
    auto *service = new RecordingImpl(std::make_unique<WinAVIRecordingCtrl>(thread, &volume),
                                      std::make_unique<WinAudioLevelReporter>([inputs] { return inputs; },
                                                                              std::make_unique<FakeAudioSource>(),
                                                                              std::make_shared<ManualClock>()));
    // The real service is passed to the Rig, so the window uses it instead of the fake and
    // releases it as it closes.
    Rig rig({true, true, true}, true, service);
    const QString media = SettingImpl::defaultMediaFolder();
    QVERIFY(QDir().mkpath(media));
    SettingImpl *settings = SettingImpl::getInstance();
    const auto release = qScopeGuard([settings] { settings->release(); });
    // The save path is set to the default media folder, the folder the test removes below.
    QVERIFY(settings->setSavePath(media));
    QVERIFY(settings->setValue(QStringLiteral("recording/mute"), true));

    MessageBoxScript boxes;
    QSignalSpy stopped(service, &RecordingIntf::recordStopped);
    QCOMPARE(service->startRecording(), 0);
    // Three grabs show the recording is running and writing before its folder is removed.
    QVERIFY(QTest::qWaitFor([&grabber] { return grabber->grabs >= 3; }, 10000));
    QVERIFY(QDir(media).removeRecursively());
    QVERIFY(QTest::qWaitFor([&stopped] { return stopped.size() == 1; }, 10000));
    // A notice raised by the stop reaches the window on a later turn of the event loop.
    QTest::qWait(200);
    // The stop signal carries this code as its first argument.
    QCOMPARE(stopped.first().at(0).toInt(), -4001);
    // Exactly one box is shown, the recording's own, with its informative text, and no files reach
    // the library.
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("Destination disk removed!"));
    QCOMPARE(boxes.shown().first().informativeText, QStringLiteral("Recording interrupted."));
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 0);
}

void TestQuillo::handingFilesOverInWidgetModeCollapsesTheBar_data()
{
    // Whether the bar is collapsed by its method before the hand-over.
    QTest::addColumn<bool>("collapsed");
    // Collapsed by its button, then back to normal mode and into widget mode again, which expands the bar.
    QTest::addColumn<bool>("reentered");
    QTest::newRow("expanded") << false << false;
    QTest::newRow("collapsed") << true << false;
    QTest::newRow("collapsed, then widget mode again") << false << true;
}

void TestQuillo::handingFilesOverInWidgetModeCollapsesTheBar()
{
    QFETCH(bool, collapsed);
    QFETCH(bool, reentered);
    Rig rig;
    rig.window->becomeWidgetMode();
    WidgetModeToolBar *bar = rig.bar();
    // showHideVision(true) collapses the bar before the files arrive.
    if (collapsed)
        bar->showHideVision(true);
    if (reentered) {
        // The button collapses the bar; leaving widget mode and entering it again must expand it.
        formChild<QAbstractButton>(*bar, "showHideBtn")->click();
        QVERIFY(bar->isVisionHidden());
        rig.window->leaveWidgetMode();
        rig.window->becomeWidgetMode();
        QVERIFY(!bar->isVisionHidden());
    }
    std::optional<bool> hiddenWhileSaving;
    // The hook records whether the bar was collapsed at the moment the files reached the library.
    rig.library->whileSaving = [&] { hiddenWhileSaving = bar->isVisionHidden(); };
    const QString file = Rig::existingFile(QStringLiteral("widget.avi"));
    emit rig.recording.recordStopped(-4000, {file});
    // The files are checked off the GUI thread before they are handed over, so the hand-over is
    // waited for.
    QTRY_COMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 1);
    // The bar is collapsed while saving, then returns to the state it had before the hand-over.
    QCOMPARE(bar->isVisionHidden(), collapsed);
    QCOMPARE(hiddenWhileSaving, std::optional<bool>(true));
    QVERIFY(!rig.barRecordButton()->isChecked());
}

void TestQuillo::pauseStopsTheCounterAndResumeRestartsIt()
{
    Rig rig;
    rig.window->startRecording();
    // Pause is a toggle: the first trigger pauses the service and stops the counter, the second
    // resumes and restarts it.
    rig.trayAction(3)->trigger();
    QVERIFY(!rig.counterTimer()->isActive());
    QCOMPARE(rig.recording.count(QStringLiteral("pauseRecording")), 1);
    rig.trayAction(3)->trigger();
    QVERIFY(rig.counterTimer()->isActive());
    QCOMPARE(rig.recording.count(QStringLiteral("resumeRecording")), 1);
    // The mute action passes its checked state to the service: true after the first trigger.
    rig.trayAction(2)->trigger();
    QCOMPARE(rig.recording.lastArgs(QStringLiteral("setMute")), QVariantList{true});
}

void TestQuillo::aClickOnTheTrayIconOpensItsMenu()
{
    Rig rig;
    rig.window->startRecording();
    // A double click on the icon leaves the menu closed; only a single click opens it.
    emit rig.tray()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!rig.trayMenu()->isVisible());
    emit rig.tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(rig.trayMenu()->isVisible());
    // The menu is hidden so it does not stay open past this test.
    rig.trayMenu()->hide();
}

void TestQuillo::noStopInsideAnotherDialog()
{
    Rig rig;
    rig.recording.setActionStatus(kRunning);
    rig.window->startRecording();
    // The tray's menu works while another dialog is open; the stop waits until that dialog is closed, and the
    // user is told so once, however often the stop is asked for.
    MessageBoxScript script;
    // The dialog is a child of the window, and the single-shot runs once exec has started its
    // loop, so both stop requests arrive while it is open.
    QDialog other(rig.window.get());
    int callsWhileOpen = -1;
    QTimer::singleShot(0, &other, [&] {
        rig.trayAction(1)->trigger();
        rig.trayAction(1)->trigger();
        // Half a second inside the dialog gives a stop that was not held back time to reach the
        // service.
        QTest::qWait(500);
        callsWhileOpen = rig.recording.count(QStringLiteral("stopRecording"));
        other.reject();
    });
    other.exec();
    QCOMPARE(callsWhileOpen, 0);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.lastText(), QStringLiteral("The recording stops when the open dialog is closed."));
    // The box telling the user is parented on the open dialog, not on the window.
    QCOMPARE(script.shown().first().parent, &other);
    // Two requests made while the dialog was open become one stop once it closed, and the tray
    // goes away.
    QTRY_COMPARE(rig.recording.count(QStringLiteral("stopRecording")), 1);
    QVERIFY(!rig.tray()->isVisible());
}

void TestQuillo::menusOpenTheirDialogs()
{
    Rig rig;
    QString title;
    ModalAnswerer about([&](QWidget *modal) {
        title = modal->windowTitle();
        qobject_cast<QDialog *>(modal)->reject();
    });
    // The second top menu's first action opens the about box, which the answerer reads and
    // rejects.
    rig.menuBar()->actions().at(1)->menu()->actions().first()->trigger();
    QVERIFY(about.answered());
    QCOMPARE(title, QStringLiteral("About Quillo"));

    QString settingsClass;
    ModalAnswerer settings([&](QWidget *modal) {
        settingsClass = QString::fromLatin1(modal->metaObject()->className());
        qobject_cast<QDialog *>(modal)->reject();
    });
    // The settings action opens a dialog whose class name the answerer records before rejecting
    // it.
    formChild<QAction>(*rig.window, "actionSetting")->trigger();
    QVERIFY(settings.answered());
    QCOMPARE(settingsClass, QStringLiteral("SettingDialog"));
}

void TestQuillo::anotherSaveFolderIsShownInTheLibrary_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("at hand") << false;
    QTest::newRow("on a share that stalls throughout") << true;
}

// The library follows a save folder changed in the settings, and only a change; a media folder on a share that
// stalls holds neither the settings' opening nor their closing.
void TestQuillo::anotherSaveFolderIsShownInTheLibrary()
{
    QFETCH(bool, stalled);
    Rig rig;
    const QString other = TestEnvironment::home() + QStringLiteral("/Other captures");
    QVERIFY(QDir().mkpath(other));
    const QString media = SettingImpl::defaultMediaFolder();
    const auto release = qScopeGuard([media] { UserFolders::release(media); });
    // On the stalling row every file call on the media folder waits until the guard releases it at
    // the end of the test.
    if (stalled)
        UserFolders::hold(media, FileCallGuard::Every);
    // The answerer runs inside while the settings dialog is open and then rejects it; the trigger
    // returns only once the dialog has ended.
    const auto openSettings = [&rig](const std::function<void()> &inside) {
        ModalAnswerer answerer([&inside](QWidget *modal) {
            inside();
            qobject_cast<QDialog *>(modal)->reject();
        });
        formChild<QAction>(*rig.window, "actionSetting")->trigger();
        QVERIFY(answerer.answered());
    };
    // Opening and cancelling the settings with nothing changed must not make the library show the
    // save folder.
    openSettings([] {});
    QCOMPARE(rig.library->count(QStringLiteral("showSaveFolder")), 0);
    openSettings([&other] {
        SettingImpl *settings = SettingImpl::getInstance();
        // The path set while the dialog is open is a change, so the library is told once after the
        // dialog closes.
        settings->setSavePath(other);
        settings->release();
    });
    QCOMPARE(rig.library->count(QStringLiteral("showSaveFolder")), 1);
}

void TestQuillo::aDesktopResizeStopsTheRecording()
{
    Rig rig;
    rig.recording.setActionStatus(kRunning);
    // A desktop resolution change while recording stops the recording.
    rig.window->getResolutionChangedToResize();
    QCOMPARE(rig.recording.count(QStringLiteral("stopRecording")), 1);

    // In widget mode the window stays hidden behind the bar.
    rig.recording.setActionStatus(kRunning);
    // The status is set to running again so the second change has something to stop.
    rig.window->becomeWidgetMode();
    rig.window->getResolutionChangedToResize();
    // The wait lets any deferred showing of the window run before the check that it stayed hidden.
    QTest::qWait(200);
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rig.recording.count(QStringLiteral("stopRecording")), 2);
}

void TestQuillo::closeAsksTheServicesInOrder_data()
{
    // Columns: the answers of the recording, capture and upload services to the exit question,
    // then whether the close is accepted and whether capture and uploads were asked at all.
    QTest::addColumn<int>("recording");
    QTest::addColumn<int>("capture");
    QTest::addColumn<int>("upload");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("captureAsked");
    QTest::addColumn<bool>("uploadAsked");
    QTest::newRow("nothing running") << 0 << 0 << 0 << true << true << true;
    // A recording kept ends the close before the capture and upload services are asked.
    QTest::newRow("recording kept") << -3000 << 0 << 0 << false << false << false;
    QTest::newRow("time lapse kept") << 0 << -3000 << 0 << false << true << false;
    QTest::newRow("stop failed, uploads scheduled") << 1000 << 0 << 1000 << true << true << true;
    QTest::newRow("uploads kept") << 0 << 0 << -1 << false << true << true;
    QTest::newRow("capture answers oddly") << 0 << 5 << 0 << false << true << true;
}

void TestQuillo::closeAsksTheServicesInOrder()
{
    QFETCH(int, recording);
    QFETCH(int, capture);
    QFETCH(int, upload);
    QFETCH(bool, closes);
    QFETCH(bool, captureAsked);
    QFETCH(bool, uploadAsked);
    // The library is saved as out, so the MEDIA_LIB_STATUS false written by the close is told
    // apart from the true the Rig started with.
    Rig rig({true, true, false});
    UploadFake uploads;
    rig.recording.setAnswer(QStringLiteral("confirmExitWhileRecording"), recording);
    if (captureAsked)
        rig.capture.setAnswer(QStringLiteral("confirmExit"), capture);
    if (uploadAsked)
        uploads.setAnswer(QStringLiteral("confirmExit"), upload);
    rig.window->startRecording();
    // The settings file is removed after the start so what it holds afterwards was written by the
    // close.
    QFile::remove(settingsFile());

    QCloseEvent event;
    QApplication::sendEvent(rig.window.get(), &event);
    QCOMPARE(event.isAccepted(), closes);
    QCOMPARE(rig.window->canClose(), closes);
    QCOMPARE(rig.capture.count(QStringLiteral("confirmExit")), captureAsked ? 1 : 0);
    QCOMPARE(uploads.count(QStringLiteral("confirmExit")), uploadAsked ? 1 : 0);
    // A stopped recording's files stay where they were written; the tray is reset once the recording
    // service agreed.
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 0);
    // The tray stays only when the recording service answered with a negative value.
    QCOMPARE(rig.tray()->isVisible(), recording < 0);

    QSettings saved(settingsFile(), QSettings::IniFormat);
    // The settings are written only by a close that goes through.
    QCOMPARE(saved.contains(QStringLiteral("NOT_FIRST_TIME_LAUNCH")), closes);
    if (closes) {
        QCOMPARE(saved.value(QStringLiteral("NOT_FIRST_TIME_LAUNCH")).toBool(), true);
        QCOMPARE(saved.value(QStringLiteral("TOOLS_PANEL_STATUS")).toBool(), true);
        QCOMPARE(saved.value(QStringLiteral("MEDIA_LIB_STATUS")).toBool(), false);
    }
}

void TestQuillo::closeInPresenterModeSavesTheLayoutFromBefore()
{
    Rig rig({true, true, true});
    // Spotlight puts both panels away; the close must still save them as in, the layout from
    // before presenter mode.
    rig.window->showUpSpotlight();
    QCloseEvent event;
    QApplication::sendEvent(rig.window.get(), &event);
    QVERIFY(event.isAccepted());
    QSettings saved(settingsFile(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("TOOLS_PANEL_STATUS")).toBool(), true);
    QCOMPARE(saved.value(QStringLiteral("MEDIA_LIB_STATUS")).toBool(), true);
}

void TestQuillo::aRecordingStoppedByTheCloseIsOfferedOrShown_data()
{
    // Columns: the capture and upload answers, the recorded file's content, whether the close goes
    // through, whether the file reaches the library for saving and whether a box tells the user
    // about it.
    QTest::addColumn<int>("capture");
    QTest::addColumn<int>("upload");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("told");
    // The media folder on a share that stalls: the close's look at the file waits its short while, and the file
    // is told as the recorder named it.
    QTest::addColumn<bool>("stalled");
    QTest::newRow("the exit goes on") << 0 << 0 << QByteArray("avi") << true << false << true << false;
    QTest::newRow("time lapse kept") << -3000 << 0 << QByteArray("avi") << false << true << false << false;
    QTest::newRow("uploads kept") << 0 << -1 << QByteArray("avi") << false << true << false << false;
    QTest::newRow("capture answers oddly") << 5 << 0 << QByteArray("avi") << false << true << false << false;
    // An empty file is neither offered nor told, even though the window stays.
    QTest::newRow("an empty file holds no recording") << -3000 << 0 << QByteArray() << false << false << false << false;
    QTest::newRow("the exit goes on, the share stalls") << 0 << 0 << QByteArray("avi") << true << false << true << true;
    QTest::newRow("time lapse kept, the share stalls")
        << -3000 << 0 << QByteArray("avi") << false << true << false << true;
}

// The check stopped the recording; its file is the user's: offered for saving when the window stays, and its
// place said when the program goes.
void TestQuillo::aRecordingStoppedByTheCloseIsOfferedOrShown()
{
    QFETCH(int, capture);
    QFETCH(int, upload);
    QFETCH(QByteArray, content);
    QFETCH(bool, closes);
    QFETCH(bool, offered);
    QFETCH(bool, told);
    QFETCH(bool, stalled);
    Rig rig;
    MessageBoxScript script;
    UploadFake uploads;
    const QString recorded = TestMedia::writeFile(SettingImpl::defaultMediaFolder() + QStringLiteral("closing.avi"),
                                                  content);
    rig.recording.setAnswer(QStringLiteral("confirmExitWhileRecording"), 0);
    // The fake returns the paths under this key as the files of its exit check, here the one
    // recorded file.
    rig.recording.setAnswer(QStringLiteral("confirmExitWhileRecording.files"), QList<QString>{recorded});
    rig.capture.setAnswer(QStringLiteral("confirmExit"), capture);
    // A time lapse kept ends the close before the uploads are asked.
    if (capture != -3000)
        uploads.setAnswer(QStringLiteral("confirmExit"), upload);
    rig.window->startRecording();
    if (stalled)
        UserFolders::hold(SettingImpl::defaultMediaFolder(), FileCallGuard::Stat);

    QCloseEvent event;
    QApplication::sendEvent(rig.window.get(), &event);
    // The close does not wait for its look at the file beyond a short while, and a busy machine may start
    // the look only after that: on the stalling share it is awaited.
    const auto held = [] { return UserFolders::waiting(SettingImpl::defaultMediaFolder()) > 0; };
    // TestTimeScale stretches the five-second wait on a slow machine; on the stalling rows the
    // look must be seen waiting.
    const bool heldMeanwhile = stalled ? QTest::qWaitFor(held, 5000 * TestTimeScale::total()) : held();
    // Everything held is released before the checks so the look waiting on the share can finish.
    UserFolders::releaseAll();
    QCOMPARE(heldMeanwhile, stalled);
    QCOMPARE(event.isAccepted(), closes);
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), offered ? 1 : 0);
    if (offered)
        QCOMPARE(rig.library->lastArgs(QStringLiteral("processRecordedFiles")), QVariantList{QStringList{recorded}});
    QCOMPARE(script.shown().size(), told ? 1 : 0);
    if (told)
        QVERIFY2(script.lastText().contains(recorded), qPrintable(script.lastText()));
    // The tray goes away in every row, whether the window stays or not.
    QVERIFY(!rig.tray()->isVisible());
}

void TestQuillo::anEndFromOutsideKeepsTheRecordingWithoutQuestions_data()
{
    QTest::addColumn<uint>("status");
    QTest::addColumn<int>("stopResult");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("recording") << kRunning << 0 << true;
    QTest::newRow("paused") << kPaused << 0 << true;
    QTest::newRow("nothing records") << kIdle << 0 << false;
    QTest::newRow("the stop fails") << kRunning << -1 << true;
}

// A logout or a shutdown asks nothing, as nobody is there to answer: the recording is stopped and its file
// left where it was written (no save dialog, no box), the time lapse and the uploads are not asked about,
// and the settings a close writes are written.
void TestQuillo::anEndFromOutsideKeepsTheRecordingWithoutQuestions()
{
    QFETCH(uint, status);
    QFETCH(int, stopResult);
    QFETCH(bool, stopped);
    Rig rig({true, true, false});
    MessageBoxScript script;
    UploadFake uploads;
    // The recorded file lies in the test's home, so the check after the end can see that it was
    // left in place.
    const QString recorded = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/ended.avi"), "avi");
    rig.window->startRecording();
    // The status is set after the start so the end finds the recording in that state.
    rig.recording.setActionStatus(status);
    if (stopped) {
        rig.recording.setAnswer(QStringLiteral("stopRecording"), stopResult);
        rig.recording.setAnswer(QStringLiteral("stopRecording.files"), QList<QString>{recorded});
    }
    QFile::remove(settingsFile());

    // The end stops the recording only if something records, asks no exit question and writes the
    // settings.
    rig.window->endWithoutQuestions();
    QCOMPARE(rig.recording.count(QStringLiteral("stopRecording")), stopped ? 1 : 0);
    QCOMPARE(rig.recording.count(QStringLiteral("confirmExitWhileRecording")), 0);
    QCOMPARE(rig.capture.count(QStringLiteral("confirmExit")), 0);
    QCOMPARE(uploads.count(QStringLiteral("confirmExit")), 0);
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 0);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.lastText()));
    QVERIFY(QFileInfo::exists(recorded));
    QSettings saved(settingsFile(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("NOT_FIRST_TIME_LAUNCH")).toBool(), true);
    QCOMPARE(saved.value(QStringLiteral("TOOLS_PANEL_STATUS")).toBool(), true);
    QCOMPARE(saved.value(QStringLiteral("MEDIA_LIB_STATUS")).toBool(), false);
}

void TestQuillo::theEndWaitsForTheRecordingsFinish_data()
{
    QTest::addColumn<bool>("byClose");
    QTest::addColumn<bool>("whole");
    QTest::newRow("close, finished") << true << true;
    QTest::newRow("close, given up") << true << false;
    QTest::newRow("signal, finished") << false << true;
    QTest::newRow("signal, given up") << false << false;
}

// The recording's folder answers late when the program ends: the stop answers that its files are still being
// written. The end waits for them (the window stays), and says the recording is kept only once it is whole;
// files the end had to give up are not said to be kept.
void TestQuillo::theEndWaitsForTheRecordingsFinish()
{
    QFETCH(bool, byClose);
    QFETCH(bool, whole);
    // The status the window sees while the service is still writing its files.
    constexpr uint kFinishing = RecordingIntf::RECORDING_STATUS_FINISHING;
    Rig rig;
    MessageBoxScript script;
    UploadFake uploads;
    const QString recorded = TestMedia::writeFile(TestEnvironment::home() + QStringLiteral("/slow.avi"), "avi");
    rig.window->startRecording();
    rig.recording.setActionStatus(kRunning);
    // The stop leaves the service finishing the files.
    uint status = kRunning;
    // The answer function reads the local status, so the test changes what the service reports by
    // assigning it.
    rig.recording.setAnswerFunction(QStringLiteral("actionStatus"), [&status](const QVariantList &) { return status; });
    // The stop moves the status to finishing and answers that the files are still being written.
    const auto stops = [&status](const QVariantList &) {
        status = kFinishing;
        return int(RecordingIntf::RECORDING_FINISHING);
    };
    int ended = 0;
    if (byClose) {
        rig.recording.setAnswerFunction(QStringLiteral("confirmExitWhileRecording"), stops);
        rig.capture.setAnswer(QStringLiteral("confirmExit"), 0);
        uploads.setAnswer(QStringLiteral("confirmExit"), 0);
        QCloseEvent event;
        QApplication::sendEvent(rig.window.get(), &event);
        // While the files are being finished the close is refused and the window cannot close yet.
        QVERIFY(!event.isAccepted());
        QVERIFY(!rig.window->canClose());
    } else {
        rig.recording.setAnswerFunction(QStringLiteral("stopRecording"), stops);
        // The callback marks the end as done; it must not have run while the service is still
        // finishing.
        rig.window->endWithoutQuestions([&ended] { ++ended; });
        QCOMPARE(ended, 0);
    }
    // Both kinds of end ask the service once to finish before the program ends.
    QCOMPARE(rig.recording.count(QStringLiteral("finishBeforeEnd")), 1);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.lastText()));
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 0);

    // The status is set before the signal, since the window may read it when it hears the
    // recording finished.
    status = whole ? kIdle : kFinishing;
    emit rig.recording.recordingFinished({recorded}, whole);
    if (byClose) {
        QVERIFY(rig.window->canClose());
        // After a close, a whole recording is told in one box naming its file; one given up is not
        // told.
        QCOMPARE(script.shown().size(), whole ? 1 : 0);
        if (whole)
            QVERIFY2(script.lastText().contains(recorded), qPrintable(script.lastText()));
    } else {
        QCOMPARE(ended, 1);
        QVERIFY(script.shown().isEmpty());
    }
    // The files go to no save dialog: the program is ending.
    QCOMPARE(rig.library->count(QStringLiteral("processRecordedFiles")), 0);
}

// A look at the media folder finds it missing; the window says it once, over itself, and again only after
// the folder was back and went again.
void TestQuillo::settingsNoticesAreSaidOnceInTheWindow()
{
    Rig rig;
    // The stick folder is never created, so the save path points at a folder that is missing.
    const QString stick = TestEnvironment::home() + QStringLiteral("/stick");
    SettingImpl *settings = SettingImpl::getInstance();
    const auto release = qScopeGuard([settings] { settings->release(); });
    QVERIFY(settings->setSavePath(stick));
    NoticeBox notice(QStringLiteral("media-folder-missing"));
    // Looking at the path and finding it missing raises one box over the window naming both the
    // stick and the default media folder.
    settings->savePathLooked(stick, true);
    QTRY_VERIFY(notice.answerer.answered());
    QVERIFY2(notice.text.contains(stick)
                 && notice.text.contains(QDir::toNativeSeparators(SettingImpl::defaultMediaFolder())),
             qPrintable(notice.text));
    QCOMPARE(notice.parent, rig.window.get());

    MessageBoxScript script;
    // The same finding again raises no second box.
    settings->savePathLooked(stick, true);
    QTest::qWait(50);
    QVERIFY(script.shown().isEmpty());
    // A look that finds the folder back, then missing again, raises the box anew.
    settings->savePathLooked(stick, false);
    settings->savePathLooked(stick, true);
    QTRY_COMPARE(script.shown().size(), 1);
    // The setting still holds the stick; the default folder is not written over it.
    QCOMPARE(settings->value(QStringLiteral("savePath")).toString(), stick);
}

// A data folder that cannot be made (a file stands in its path): the window names it once.
void TestQuillo::anUnwritableDataFolderIsSaidInTheWindow()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The variable is restored after the test, so later tests get their usual data folder.
    const auto restore = qScopeGuard([dataHome] { qputenv("XDG_DATA_HOME", dataHome); });
    const QString blocker = TestEnvironment::home() + QStringLiteral("/not-a-folder");
    // A file at blocker means blocker/data cannot be made as a folder.
    QFile(blocker).open(QIODevice::WriteOnly);
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    // The expected folder is read after the variable is changed and before the window is built.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The script is made before the Rig so the box raised during the start is caught.
    MessageBoxScript script;
    Rig rig;
    QTRY_COMPARE(script.shown().size(), 1);
    QVERIFY2(script.lastText().contains(QDir::toNativeSeparators(folder)), qPrintable(script.lastText()));
    QCOMPARE(script.shown().first().parent, rig.window.get());
    // Closing writes the panels' state, which fails again without a second box.
    QCloseEvent event;
    QApplication::sendEvent(rig.window.get(), &event);
    QTest::qWait(50);
    // The close's failed write of the panels' state adds no second box.
    QCOMPARE(script.shown().size(), 1);
}

// A settings file that is not text is set aside by the start's first write, before the window exists; once it
// is there, the window says that every setting was reset and where the old file is, and says it once.
void TestQuillo::anUnreadableSettingsFileIsSaidAtStart()
{
    // The start keeps its reference to the settings for the whole run, as main does.
    SettingImpl *held = SettingImpl::getInstance();
    // The reference taken above is given back when the test ends.
    const auto release = qScopeGuard([held] { held->release(); });
    QFile damaged(settingsFile());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Twelve bytes that are not text replace the settings file before the start reads it.
    damaged.write(QByteArray("\x00\x01\x7f\xff binary", 12));
    damaged.close();
    QString kept = settingsFile() + QStringLiteral(".bad");
    // The expected name of the set-aside copy is the first of .bad, .bad.1, .bad.2 and so on that
    // is not taken yet, as earlier runs may have left some.
    for (int n = 1; QFile::exists(kept); ++n)
        kept = settingsFile() + QStringLiteral(".bad.%1").arg(n);
    QTranslator translator;
    // Loading the language is the start's first write, which sets the damaged file aside; the
    // translator is removed at once so later text stays untranslated.
    loadLanguage(&translator);
    QCoreApplication::removeTranslator(&translator);
    // The copy exists before the window is built; the notice about it comes once the window is
    // there.
    QVERIFY(QFile::exists(kept));

    NoticeBox notice(QStringLiteral("settings-reset"));
    Rig rig;
    QTRY_VERIFY(notice.answerer.answered());
    QVERIFY2(notice.text.contains(QStringLiteral("reset every setting"))
                 && notice.text.contains(QDir::toNativeSeparators(kept)),
             qPrintable(notice.text));
    QCOMPARE(notice.parent, rig.window.get());
    MessageBoxScript script;
    // A later setting written through the same reference raises no second box.
    held->setValue(QStringLiteral("language"), QStringLiteral("eng"));
    QTest::qWait(50);
    QVERIFY(script.shown().isEmpty());
}

// QUILLO_TEST_MAIN creates the test object, runs its slots and includes the moc output below.
QUILLO_TEST_MAIN(TestQuillo)
#include "tst_Quillo.moc"
