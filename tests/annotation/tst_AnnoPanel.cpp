/*
 * Drives the annotation strip AnnoPanel against the real annotation service: init() takes the
 * service before any strip is made, and cleanup() gives it back after every test function. The
 * helpers reach the service and its editor, find the strip's buttons and option panels, draw
 * freehand strokes on canvas views with simulated mouse input, and count a canvas's scene items.
 * The tests check the strip's button positions before, during and after the slide to a tool and
 * back; that the undo and redo buttons track the editor's undo stack; and which keyboard shortcuts
 * act on the canvases and when. They also check that a destroyed strip is no longer called by the
 * service, and that requests queued on a strip after the service is released do not bring a
 * service back.
 */
#include "AnimationWatch.h"
#include "FormChild.h"
#include "TestEnvironment.h"

#include "AnnoPanel.h"
#include "AnnotationImpl.h"
#include "CanvasEditor.h"
#include "CanvasView.h"
#include "FreehandPanel.h"
#include "ShapePanel.h"
#include "TextPanel.h"

#include <QAbstractEventDispatcher>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <new>

namespace {

// The slide takes 250 ms; a loaded machine may take longer to play it.
constexpr int kSlideWaitMs = 3000;

// Every helper below gets the service through this call, so it must not be used after a test has
// released the service if that test expects none to exist.
AnnotationIntf *service()
{
    return AnnotationImpl::getInstance();
}

// The editor is reached only through the concrete AnnotationImpl, so this cast assumes that
// getInstance() returns one.
CanvasEditor *editor()
{
    return static_cast<AnnotationImpl *>(service())->editor();
}

QToolButton *button(AnnoPanel &panel, const char *name)
{
    return formChild<QToolButton>(panel, name);
}

// Only direct children of the strip are searched, and they are matched by exact class name. A
// missing panel stops the whole test run through qFatal, so the return after it is never reached.
QWidget *optionPanel(AnnoPanel &panel, const char *className)
{
    for (QWidget *child : panel.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (QLatin1String(child->metaObject()->className()) == QLatin1String(className))
            return child;
    }
    qFatal("no %s in the strip", className);
    return nullptr;
}

// The editor's tool behind each of the service's switches.
BaseTool *toolAfter(void (AnnotationIntf::*switchTool)())
{
    (service()->*switchTool)();
    // The tool is read right after the switch and the editor is then put back on select, so each
    // lookup leaves the editor in the state the tests start from.
    BaseTool *tool = editor()->currentTool();
    service()->switchToSelect();
    return tool;
}

// The press, a move to the midpoint, a move to the end and the release all go to the viewport in
// view coordinates mapped from the scene. The tests then count one new item per stroke.
void drawStroke(QWidget *surface, const QPointF &from, const QPointF &to)
{
    auto *view = static_cast<CanvasView *>(surface);
    service()->switchToFreehand();
    QWidget *port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, view->mapFromScene(from));
    QTest::mouseMove(port, view->mapFromScene((from + to) / 2));
    QTest::mouseMove(port, view->mapFromScene(to));
    QTest::mouseRelease(port, Qt::LeftButton, {}, view->mapFromScene(to));
    // Going back to select afterwards means the Delete shortcut later acts on the selection rather
    // than on the freehand tool.
    service()->switchToSelect();
}

// Every item in the scene counts, so the totals the tests expect hold only while each stroke is a
// single item.
int graphicsOn(QWidget *surface)
{
    return static_cast<CanvasView *>(surface)->scene()->items().size();
}

// Form positions of the strip's buttons in the normal state.
const QList<std::pair<const char *, QPoint>> kNormalPositions{
    {"freehandBtn", {0, 5}}, {"lineBtn", {76, 5}},       {"shapeBtn", {152, 5}}, {"textBtn", {228, 5}},
    {"deleteBtn", {304, 5}}, {"deleteAllBtn", {380, 5}}, {"undoBtn", {456, 5}},  {"redoBtn", {532, 5}},
};

// What a strip may still be asked to do once the window has released the service: each a slot that a
// signal queued during the window's close would run.
const std::pair<const char *, std::function<void(AnnoPanel &)>> kLateRequests[] = {
    {"tool switch", [](AnnoPanel &panel) { panel.switchToFreehand(); }},
    {"undo", [](AnnoPanel &panel) { panel.undoCanvas(); }},
    {"delete all", [](AnnoPanel &panel) { panel.clearCanvas(); }},
    {"pen thickness", [](AnnoPanel &panel) { panel.findChild<FreehandPanel *>()->thicknessChanged(9); }},
    {"shape", [](AnnoPanel &panel) { panel.findChild<ShapePanel *>()->shapeButtonClicked(1); }},
    {"bold text", [](AnnoPanel &panel) { panel.findChild<TextPanel *>()->boldBtnClicked(true); }},
    {"text size", [](AnnoPanel &panel) { panel.findChild<TextPanel *>()->fontSizeChanged(3); }},
};

} // namespace

class TestAnnoPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startsNormalWithUndoAndRedoOff();
    void toolStates_data();
    void toolStates();
    void clickCurrentToolButtonLeavesATool();
    void leavingMidSlideShowsTheButtonsAndStopsPolling();
    void undoAndRedoFollowTheService();
    void buttonsAndShortcutsEditEverySurface();
    void shortcutsActOnlyWithStripAndSurfaceInSight_data();
    void shortcutsActOnlyWithStripAndSurfaceInSight();
    void destroyedStripIsForgottenByTheService();
    void noServiceIsMadeAfterTheWindowsRelease_data();
    void noServiceIsMadeAfterTheWindowsRelease();
};

void TestAnnoPanel::init()
{
    // As the window does: it takes the service before it makes its strips, which only reach the service that
    // exists.
    service();
}

// This releases the service the way the window's close does, so the next init() takes it again.
void TestAnnoPanel::cleanup()
{
    service()->release();
}

void TestAnnoPanel::startsNormalWithUndoAndRedoOff()
{
    // Freehand is set first so that the switch to select the strip makes on start-up can be seen.
    // It appears only after the event loop runs, hence QTRY_COMPARE.
    service()->switchToFreehand();
    BaseTool *select = toolAfter(&AnnotationIntf::switchToSelect);
    service()->switchToFreehand();
    AnnoPanel panel;
    // The machine starts from the event loop, and its normal state selects the select tool.
    QTRY_COMPARE(editor()->currentTool(), select);
    // In the normal state the buttons sit 76 pixels apart from x = 0. The separator and the four
    // option panels are parked out of sight at x = -607.
    for (const auto &[name, position] : kNormalPositions)
        QCOMPARE(button(panel, name)->pos(), position);
    QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("separator"))->pos(), QPoint(-607, 0));
    for (const char *options : {"FreehandPanel", "LinePanel", "ShapePanel", "TextPanel"})
        QCOMPARE(optionPanel(panel, options)->pos(), QPoint(-607, 0));
    QVERIFY(!button(panel, "undoBtn")->isEnabled());
    QVERIFY(!button(panel, "redoBtn")->isEnabled());
    QVERIFY(panel.findChild<QLabel *>(QStringLiteral("labelBack"))->isHidden());
}

// toolX puts the chosen tool at 0. Tools before it go past the left edge at -607, -531 and -455,
// and tools after it shift right by 637: line at 76 + 637 = 713, shape at 789, text at 865.
void TestAnnoPanel::toolStates_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("options");
    // x of the four tool buttons in that tool's state; the other buttons slide to the right in every one.
    QTest::addColumn<QList<int>>("toolX");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("freehand") << "freehandBtn"
                              << "FreehandPanel" << QList<int>{0, 713, 789, 865}
                              << QStringList{"lineBtn", "shapeBtn", "textBtn", "deleteBtn", "undoBtn", "redoBtn"};
    QTest::newRow("line") << "lineBtn"
                          << "LinePanel" << QList<int>{-607, 0, 789, 865}
                          << QStringList{"shapeBtn", "textBtn", "deleteBtn", "undoBtn", "redoBtn"};
    QTest::newRow("shape") << "shapeBtn"
                           << "ShapePanel" << QList<int>{-607, -531, 0, 865}
                           << QStringList{"textBtn", "deleteBtn", "undoBtn", "redoBtn"};
    QTest::newRow("text") << "textBtn"
                          << "TextPanel" << QList<int>{-607, -531, -455, 0}
                          << QStringList{"deleteBtn", "undoBtn", "redoBtn"};
}

void TestAnnoPanel::toolStates()
{
    QFETCH(QString, tool);
    QFETCH(QString, options);
    QFETCH(QList<int>, toolX);
    QFETCH(QStringList, hidden);
    // The map is built before the strip exists. Each toolAfter call ends on select, and the select
    // lookup comes last.
    const QMap<QString, BaseTool *> tools{{"freehandBtn", toolAfter(&AnnotationIntf::switchToFreehand)},
                                          {"lineBtn", toolAfter(&AnnotationIntf::switchToLine)},
                                          {"shapeBtn", toolAfter(&AnnotationIntf::switchToShape)},
                                          {"textBtn", toolAfter(&AnnotationIntf::switchToText)}};
    BaseTool *select = toolAfter(&AnnotationIntf::switchToSelect);

    AnnoPanel panel;
    panel.show();
    // Waiting for the first paint makes sure the strip is on screen, so its slide animations
    // actually run.
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    QToolButton *chosen = panel.findChild<QToolButton *>(tool);
    QTest::mouseClick(chosen, Qt::LeftButton);
    QCOMPARE(editor()->currentTool(), tools.value(tool));

    // The redo button ends the slide at 532 + 637 = 1169. The other right-hand buttons follow the
    // same shift: delete at 304 + 637 = 941, delete all at 1017, undo at 1093.
    QTRY_COMPARE_WITH_TIMEOUT(button(panel, "redoBtn")->pos(), QPoint(1169, 5), kSlideWaitMs);
    const char *toolNames[] = {"freehandBtn", "lineBtn", "shapeBtn", "textBtn"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(button(panel, toolNames[i])->pos(), QPoint(toolX.at(i), 5));
    QCOMPARE(button(panel, "deleteBtn")->pos(), QPoint(941, 5));
    QCOMPARE(button(panel, "deleteAllBtn")->pos(), QPoint(1017, 5));
    QCOMPARE(button(panel, "undoBtn")->pos(), QPoint(1093, 5));
    // During a tool the separator sits at x = 88 and the chosen tool's options start one pixel
    // after it at 89. The other option panels stay parked.
    QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("separator"))->pos(), QPoint(88, 0));
    for (const char *other : {"FreehandPanel", "LinePanel", "ShapePanel", "TextPanel"})
        QCOMPARE(optionPanel(panel, other)->pos(), options == QLatin1String(other) ? QPoint(89, 0) : QPoint(-607, 0));
    QVERIFY(panel.findChild<QLabel *>(QStringLiteral("labelBack"))->isVisible());
    // Once the slide is over the buttons that left to the right are hidden.
    for (const QString &name : hidden)
        QTRY_VERIFY(panel.findChild<QWidget *>(name)->isHidden());
    QVERIFY(!button(panel, "deleteAllBtn")->isHidden());

    // Back: the same button, now at the left end, slides everything home and leaves the select tool.
    QTest::mouseClick(chosen, Qt::LeftButton);
    // The tool change and the return of the hidden buttons happen at the click itself, before the
    // slide home has moved anything.
    QCOMPARE(editor()->currentTool(), select);
    for (const QString &name : hidden)
        QVERIFY(!panel.findChild<QWidget *>(name)->isHidden());
    QVERIFY(panel.findChild<QLabel *>(QStringLiteral("labelBack"))->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(button(panel, "redoBtn")->pos(), QPoint(532, 5), kSlideWaitMs);
    for (const auto &[name, position] : kNormalPositions)
        QCOMPARE(button(panel, name)->pos(), position);
    QCOMPARE(optionPanel(panel, qPrintable(options))->pos(), QPoint(-607, 0));
}

// A fixed 50 ms wait gives any wrongly started slide time to move the redo button away from 532.
void TestAnnoPanel::clickCurrentToolButtonLeavesATool()
{
    BaseTool *select = toolAfter(&AnnotationIntf::switchToSelect);
    BaseTool *shape = toolAfter(&AnnotationIntf::switchToShape);
    AnnoPanel panel;
    panel.show();
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    // Without a tool it does nothing.
    panel.clickCurrentToolButton();
    QTest::qWait(50);
    QCOMPARE(button(panel, "redoBtn")->pos(), QPoint(532, 5));
    QCOMPARE(editor()->currentTool(), select);

    button(panel, "shapeBtn")->click();
    QCOMPARE(editor()->currentTool(), shape);
    QTRY_COMPARE_WITH_TIMEOUT(button(panel, "shapeBtn")->pos(), QPoint(0, 5), kSlideWaitMs);
    panel.clickCurrentToolButton();
    QCOMPARE(editor()->currentTool(), select);
    QTRY_COMPARE_WITH_TIMEOUT(button(panel, "shapeBtn")->pos(), QPoint(152, 5), kSlideWaitMs);
    // Back in the normal state a second call changes nothing.
    panel.clickCurrentToolButton();
    QTest::qWait(50);
    QCOMPARE(button(panel, "shapeBtn")->pos(), QPoint(152, 5));
}

// The strip has no timers while idle. The first click starts exactly one, the slide's poll.
void TestAnnoPanel::leavingMidSlideShowsTheButtonsAndStopsPolling()
{
    AnnoPanel panel;
    panel.show();
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QVERIFY(dispatcher->registeredTimers(&panel).isEmpty());
    button(panel, "lineBtn")->click();
    QCOMPARE(dispatcher->registeredTimers(&panel).size(), 1);
    // The second click comes before the 250 ms slide ends, so that slide is cut short.
    button(panel, "lineBtn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(button(panel, "redoBtn")->pos(), QPoint(532, 5), kSlideWaitMs);
    // The extra 250 ms wait covers the remaining time of the cut slide, so any late hiding of
    // buttons or any leftover timer would show up.
    QTest::qWait(250);
    for (const char *name : {"shapeBtn", "textBtn", "deleteBtn", "undoBtn", "redoBtn"})
        QVERIFY2(!button(panel, name)->isHidden(), name);
    // The cut-short slide never reached its end; its poll must not tick on for ever.
    QVERIFY(dispatcher->registeredTimers(&panel).isEmpty());
}

// The strip is never shown, so the button states here come only from the service's notices about
// the undo stack.
void TestAnnoPanel::undoAndRedoFollowTheService()
{
    AnnoPanel panel;
    QUndoStack *history = editor()->undoStack();
    history->push(new QUndoCommand(QStringLiteral("step")));
    QVERIFY(button(panel, "undoBtn")->isEnabled());
    QVERIFY(!button(panel, "redoBtn")->isEnabled());
    button(panel, "undoBtn")->click();
    QVERIFY(!button(panel, "undoBtn")->isEnabled());
    QVERIFY(button(panel, "redoBtn")->isEnabled());
    button(panel, "redoBtn")->click();
    // After the redo the stack's index is back at 1, past its one command.
    QCOMPARE(history->index(), 1);
    QVERIFY(!button(panel, "redoBtn")->isEnabled());
}

void TestAnnoPanel::buttonsAndShortcutsEditEverySurface()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *surfaces = new QWidget(&window);
    surfaces->setFixedSize(600, 300);
    layout->addWidget(surfaces);
    auto *panel = new AnnoPanel(&window);
    // The strip's fixed width of 637 matches the slide distance checked in toolStates.
    panel->setFixedSize(637, 86);
    layout->addWidget(panel);
    QWidget *left = service()->createCanvas(300, 300, surfaces, 0, false);
    QWidget *right = service()->createCanvas(300, 300, surfaces, 0, false);
    right->move(300, 0);
    window.show();
    // The window has to be active for the key sequences below to reach the strip's shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    drawStroke(left, {20, 20}, {200, 100});
    drawStroke(right, {30, 30}, {150, 200});
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 2);
    QUndoStack *history = editor()->undoStack();

    // Delete all empties every surface as one step that can be undone.
    button(*panel, "deleteAllBtn")->click();
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 0);
    QTest::keySequence(&window, QKeySequence::Undo);
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 2);
    QTest::keySequence(&window, QKeySequence::Redo);
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 0);
    button(*panel, "undoBtn")->click();
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 2);

    // "Ctrl+K" does what the delete-all button does.
    const int steps = history->index();
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(graphicsOn(left) + graphicsOn(right), 0);
    // Ctrl+K adds exactly one step to the undo stack, however many canvases it empties.
    QCOMPARE(history->index(), steps + 1);
    button(*panel, "undoBtn")->click();

    // Delete takes the selection.
    static_cast<CanvasView *>(right)->scene()->items().first()->setSelected(true);
    editor()->addView(static_cast<CanvasView *>(right));
    QTest::keySequence(&window, QKeySequence::Delete);
    QCOMPARE(graphicsOn(right), 0);
    QCOMPARE(graphicsOn(left), 1);
}

void TestAnnoPanel::shortcutsActOnlyWithStripAndSurfaceInSight_data()
{
    QTest::addColumn<QString>("outOfSight");
    QTest::newRow("strip slid out of its tool panel") << "strip";
    QTest::newRow("tool panel slid out of the window") << "tools";
    QTest::newRow("surface hidden") << "surface hidden";
    QTest::newRow("surface placed outside its parent") << "surface outside";
}

// The other canvas gets its stroke first and the surface gets two, so the surface becomes the
// editor's current view. The undo then leaves one selected item on it and one step that Redo could
// bring back.
void TestAnnoPanel::shortcutsActOnlyWithStripAndSurfaceInSight()
{
    QFETCH(QString, outOfSight);
    // The main window's layout in small: the surface over the picture area, the strip inside a tool
    // panel that slides it in and out as the tool panel does.
    QWidget window;
    window.resize(700, 420);
    auto *pictures = new QWidget(&window);
    pictures->setGeometry(0, 0, 600, 300);
    auto *tools = new QWidget(&window);
    tools->setGeometry(0, 310, 640, 90);
    auto *panel = new AnnoPanel(tools);
    panel->move(0, 0);
    QWidget *surface = service()->createCanvas(300, 300, pictures, 0, false);
    QWidget *other = service()->createCanvas(300, 300, pictures, 0, false);
    other->move(300, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    drawStroke(other, {30, 30}, {150, 200});
    drawStroke(surface, {20, 20}, {200, 100});
    drawStroke(surface, {40, 150}, {250, 250});
    QCOMPARE(editor()->currentView(), static_cast<CanvasView *>(surface));
    QUndoStack *history = editor()->undoStack();
    history->undo();
    QCOMPARE(graphicsOn(surface), 1);
    static_cast<CanvasView *>(surface)->scene()->items().first()->setSelected(true);
    const int step = history->index();

    // Each row moves one thing out of sight. The strip or the tool panel moves left by the tool
    // panel's width of 640; the surface is hidden or moved down to y = 300, just below the
    // 300-pixel-high picture area.
    const auto hide = [&](bool hidden) {
        if (outOfSight == QLatin1String("strip"))
            panel->move(hidden ? QPoint(-tools->width(), 0) : QPoint(0, 0));
        else if (outOfSight == QLatin1String("tools"))
            tools->move(hidden ? QPoint(-tools->width(), 310) : QPoint(0, 310));
        else if (outOfSight == QLatin1String("surface hidden"))
            surface->setVisible(!hidden);
        else
            surface->move(hidden ? QPoint(0, pictures->height()) : QPoint(0, 0));
    };
    hide(true);
    // The keys reach the window as before; nothing they stand for happens.
    QTest::keySequence(&window, QKeySequence::Delete);
    QTest::keySequence(&window, QKeySequence::Undo);
    QTest::keySequence(&window, QKeySequence::Redo);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    // An unchanged index shows that neither Undo, Redo nor Ctrl+K acted, and the unchanged counts
    // show that Delete and delete all did nothing either.
    QCOMPARE(history->index(), step);
    QCOMPARE(graphicsOn(surface), 1);
    QCOMPARE(graphicsOn(other), 1);

    // Once everything is back in sight, the same keys act again. Delete removes only the surface's
    // selected item, and the other canvas keeps its stroke.
    hide(false);
    QTest::keySequence(&window, QKeySequence::Delete);
    QCOMPARE(graphicsOn(surface), 0);
    QCOMPARE(graphicsOn(other), 1);
    QTest::keySequence(&window, QKeySequence::Undo);
    QCOMPARE(graphicsOn(surface), 1);
}

void TestAnnoPanel::destroyedStripIsForgottenByTheService()
{
    // The strip lives in storage the test wipes after it is gone, so a call into the dead listener
    // crashes at once instead of running on freed memory by chance.
    alignas(AnnoPanel) unsigned char storage[sizeof(AnnoPanel)];
    // The strip is built and destroyed inside local storage, and the storage is then zeroed.
    auto *panel = new (storage) AnnoPanel;
    panel->~AnnoPanel();
    std::memset(storage, 0, sizeof storage);
    QUndoStack *history = editor()->undoStack();
    // Pushing and undoing makes the service send its undo-state notices. Reaching index 0 shows
    // the undo ran without touching the destroyed strip.
    history->push(new QUndoCommand(QStringLiteral("step")));
    history->undo();
    QCOMPARE(history->index(), 0);

    // A strip made later hears the service again.
    AnnoPanel next;
    // The redo enables the undo button of the strip made afterwards, which shows that the new
    // strip is registered with the service.
    history->redo();
    QVERIFY(button(next, "undoBtn")->isEnabled());
}

void TestAnnoPanel::noServiceIsMadeAfterTheWindowsRelease_data()
{
    QTest::addColumn<int>("request");
    // There is one row per entry of kLateRequests, named after it.
    for (int i = 0; i < int(std::size(kLateRequests)); ++i)
        QTest::newRow(kLateRequests[i].first) << i;
}

void TestAnnoPanel::noServiceIsMadeAfterTheWindowsRelease()
{
    QFETCH(int, request);
    AnnoPanel panel;
    bool ran = false;
    // The lambda is queued, so it runs only after release() below, when the QTRY_VERIFY spins the
    // event loop.
    QMetaObject::invokeMethod(
        &panel,
        [&panel, &ran, request] {
            kLateRequests[request].second(panel);
            ran = true;
        },
        Qt::QueuedConnection);
    // The window's close gives the service back before the queued request comes to run.
    service()->release();
    QTRY_VERIFY(ran);
    // This holds only if none of the strip's handlers reached the service through getInstance()
    // after the release.
    QVERIFY(!AnnotationImpl::existing());
}

QUILLO_TEST_MAIN(TestAnnoPanel)
#include "tst_AnnoPanel.moc"
