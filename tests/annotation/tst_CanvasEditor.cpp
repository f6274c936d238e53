/*
 * Tests the canvas editor against one or more editor surfaces, each pairing a canvas with a view.
 * Tool switching must reach every view and be refused while a stroke is in progress. Deleting,
 * clearing, inserting pictures, transforming and reordering must each become one undo step, or
 * none at all when nothing changes. Picture files load in the background, so those tests poll with
 * a timeout, script away message boxes, and stall a folder to check order and cancellation. Style
 * setters such as colour, pen and font go to the selected graphics and emit a single canvasChanged
 * without adding history.
 */
#include "TestEnvironment.h"

#include "BaseTool.h"
#include "EditorSurface.h"
#include "HiliterGraphic.h"
#include "ImageGraphic.h"
#include "LineGraphic.h"
#include "MessageBoxScript.h"
#include "PathWorkers.h"
#include "ShapeGraphic.h"
#include "TextGraphic.h"
#include "UserFolders.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>

#include <optional>

namespace {

// Adds a finished 3-wide black line on top of everything already on the canvas, since its z comes
// from nextZMax. Each later call therefore stacks above the earlier ones.
LineGraphic *addLine(Canvas &canvas, const QPointF &from, const QPointF &to)
{
    auto *line = new LineGraphic;
    line->setPen(QPen(Qt::black, 3));
    line->startDrawing(from);
    line->continueDrawing(to);
    line->finishDrawing();
    line->setZValue(canvas.nextZMax());
    canvas.addItem(line);
    return line;
}

TextGraphic *addText(Canvas &canvas, const QString &text, const QPointF &pos)
{
    auto *graphic = new TextGraphic(text);
    graphic->setPos(pos);
    graphic->setZValue(canvas.nextZMax());
    canvas.addItem(graphic);
    return graphic;
}

// Expects a non-empty list with every item on one scene: the first item's scene is cleared and
// then each item is selected.
void selectOnly(const QList<QGraphicsItem *> &items)
{
    items.first()->scene()->clearSelection();
    for (QGraphicsItem *item : items)
        item->setSelected(true);
}

// A picture read on an idle disk answers in milliseconds; this allows for a machine busy with builds.
constexpr int kAnswerMs = 10000;

// Writes a solid green picture of the given size and returns its path. If the write fails, qFatal
// ends the whole test run, because every later check would be meaningless.
QString makePicture(const QString &path, const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::green);
    if (!picture.save(path))
        qFatal("cannot write the picture %s", qPrintable(path));
    return path;
}

// Names the single edit that each row of undoableEdits applies to the selection.
enum class Edit { Opacity, Rotate, Scale, ScaleZero, ScaleNegative, Mirror, Flip };

} // namespace

// Needed so that QTest can hold Edit values in a data column.
Q_DECLARE_METATYPE(Edit)

class TestCanvasEditor : public QObject
{
    Q_OBJECT
private slots:
    void toolSettingsReachEveryView_data();
    void toolSettingsReachEveryView();
    void toolChoiceNeedsAView();
    void toolSwitchRefusedWhileDrawing();
    void deleteSelectionIsOneStep();
    void destroyedSurfaceLeavesNoHistory();
    void clearEveryView_data();
    void clearEveryView();
    void clearAllOnEmptyCanvasDoesNothing();
    void insertPicturesCascadeAsOneStep();
    void insertWarnsOfFilesItCannotTake_data();
    void insertWarnsOfFilesItCannotTake();
    void insertFromAStalledShare_data();
    void insertFromAStalledShare();
    void insertImageFileAsksForFiles();
    void penColourSwitchesPenOffAndBackOn();
    void colourReachesTextAndLine();
    void fontSetterOnTextAlreadySoEmitsNothing();
    void undoableEdits_data();
    void undoableEdits();
    void sendBackwardSpreadsRunBetweenNeighbours();
    void sendBackwardAtTheBottom();
    void bringToFrontKeepsOrder();
    void cloneIsOffsetOnTopAndUndoable();
};

void TestCanvasEditor::toolSettingsReachEveryView_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("dragMode");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("tracking");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QPoint>("hotSpot");
    const QPoint none;
    QTest::newRow("none") << QByteArray("toolNone") << int(QGraphicsView::NoDrag) << false << false
                          << int(Qt::ArrowCursor) << none;
    QTest::newRow("select") << QByteArray("toolSelect") << int(QGraphicsView::RubberBandDrag) << true << true
                            << int(Qt::ArrowCursor) << none;
    QTest::newRow("move") << QByteArray("toolMove") << int(QGraphicsView::ScrollHandDrag) << false << false
                          << int(Qt::ArrowCursor) << none;
    QTest::newRow("freehand") << QByteArray("toolFreehand") << int(QGraphicsView::NoDrag) << true << false
                              << int(Qt::BitmapCursor) << QPoint(6, 30);
    QTest::newRow("line") << QByteArray("toolLine") << int(QGraphicsView::NoDrag) << true << false
                          << int(Qt::CrossCursor) << none;
    QTest::newRow("shape") << QByteArray("toolShape") << int(QGraphicsView::NoDrag) << true << false
                           << int(Qt::CrossCursor) << none;
    QTest::newRow("text") << QByteArray("toolText") << int(QGraphicsView::NoDrag) << true << false
                          << int(Qt::IBeamCursor) << none;
    QTest::newRow("highlighter") << QByteArray("toolHiliter") << int(QGraphicsView::NoDrag) << true << false
                                 << int(Qt::BitmapCursor) << QPoint(6, 30);
    QTest::newRow("eraser") << QByteArray("toolEraser") << int(QGraphicsView::NoDrag) << true << false
                            << int(Qt::BitmapCursor) << QPoint(9, 27);
}

void TestCanvasEditor::toolSettingsReachEveryView()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, dragMode);
    QFETCH(bool, interactive);
    QFETCH(bool, tracking);
    QFETCH(int, cursor);
    QFETCH(QPoint, hotSpot);
    CanvasEditor editor;
    EditorSurface one(editor);
    EditorSurface two(editor);
    // Start from the opposite of the move tool, whose cursor stays as it was.
    editor.toolSelect();
    // The tool slot is invoked by name, and a false return, for example from a misspelt slot,
    // fails the row. Every view of the editor must then show the same drag mode, interaction,
    // mouse tracking and cursor.
    QVERIFY(QMetaObject::invokeMethod(&editor, slot.constData()));
    for (CanvasView *view : {one.view, two.view}) {
        QCOMPARE(int(view->dragMode()), dragMode);
        QCOMPARE(view->isInteractive(), interactive);
        QCOMPARE(view->testAttribute(Qt::WA_MouseTracking), tracking);
        QCOMPARE(int(view->cursor().shape()), cursor);
        // Bitmap cursors must carry a pixmap and the row's hot spot. The freehand and highlighter
        // tools share (6, 30), and the eraser uses (9, 27).
        if (cursor == Qt::BitmapCursor) {
            QVERIFY(!view->cursor().pixmap().isNull());
            QCOMPARE(view->cursor().hotSpot(), hotSpot);
        }
    }
}

void TestCanvasEditor::toolChoiceNeedsAView()
{
    CanvasEditor editor;
    editor.toolSelect();
    // With no surface attached, choosing a tool leaves no current tool.
    QCOMPARE(editor.currentTool(), nullptr);
    EditorSurface surface(editor);
    editor.toolFreehand();
    QVERIFY(editor.currentTool());
}

void TestCanvasEditor::toolSwitchRefusedWhileDrawing()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolFreehand();
    BaseTool *freehand = editor.currentTool();
    // Pressing and moving with the freehand tool leaves a stroke in progress.
    surface.press(QPointF(100, 100));
    surface.move(QPointF(150, 130));
    editor.toolSelect();
    // The switch to the select tool is ignored while the stroke is open, so the freehand tool
    // stays current.
    QCOMPARE(editor.currentTool(), freehand);
    // The selection edits wait for the stroke as well.
    editor.editSelectAll();
    QVERIFY(surface.canvas->selectedItems().isEmpty());
    // Releasing ends the stroke, and after that the switch goes through.
    surface.release(QPointF(150, 130));
    editor.toolSelect();
    QVERIFY(editor.currentTool() != freehand);
}

void TestCanvasEditor::deleteSelectionIsOneStep()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolSelect();
    QList<QGraphicsItem *> lines;
    for (int i = 0; i < 3; ++i)
        lines << addLine(*surface.canvas, QPointF(50, 50 + 40 * i), QPointF(300, 50 + 40 * i));
    // The spy starts only after the lines are added, so it counts the delete alone.
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    editor.editSelectAll();
    QCOMPARE(surface.canvas->selectedItems().size(), 3);
    editor.editDelete();
    QVERIFY(surface.canvas->items().isEmpty());
    // Removing all three lines emits one change and pushes one step, and undo and redo bring back
    // or remove all three together.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Delete"));
    editor.editUndo();
    QCOMPARE(surface.canvas->items().size(), 3);
    editor.editRedo();
    QVERIFY(surface.canvas->items().isEmpty());
}

void TestCanvasEditor::destroyedSurfaceLeavesNoHistory()
{
    CanvasEditor editor;
    EditorSurface kept(editor);
    // Allocated on the heap so it can be deleted in the middle of the test while the editor and
    // the other surface live on.
    auto *gone = new EditorSurface(editor);
    editor.toolSelect();
    selectOnly({addLine(*gone->canvas, QPointF(50, 50), QPointF(300, 50))});
    editor.editDelete();
    QCOMPARE(editor.undoStack()->count(), 1);
    delete gone;
    // Deleting the surface takes its delete step out of the history, so the later undo finds
    // nothing to act on and leaves the other canvas untouched.
    QCOMPARE(editor.undoStack()->count(), 0);
    editor.editUndo();
    QVERIFY(kept.canvas->items().isEmpty());
}

void TestCanvasEditor::clearEveryView_data()
{
    QTest::addColumn<bool>("undoable");
    QTest::addColumn<bool>("resetView");
    QTest::newRow("kept history, views reset") << true << true;
    QTest::newRow("no history, views kept") << false << false;
}

void TestCanvasEditor::clearEveryView()
{
    QFETCH(bool, undoable);
    QFETCH(bool, resetView);
    CanvasEditor editor;
    EditorSurface one(editor);
    EditorSurface two(editor);
    addLine(*one.canvas, QPointF(10, 10), QPointF(100, 10));
    QPointer<TextGraphic> text = addText(*two.canvas, QStringLiteral("gone"), QPointF(50, 50));
    one.view->setViewScale(2.0);
    two.view->setViewScale(2.0);
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    // The nullptr view argument makes the clear act on both surfaces, each holding one graphic.
    editor.editClearView(nullptr, undoable, resetView);
    QVERIFY(one.canvas->items().isEmpty());
    QVERIFY(two.canvas->items().isEmpty());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.undoStack()->count(), undoable ? 1 : 0);
    if (undoable)
        QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Clear All"));
    for (CanvasView *view : {one.view, two.view})
        QCOMPARE(view->viewScale(), resetView ? 1.0 : 2.0);
    // QPointer becomes null once the text graphic is deleted. It must still exist right after the
    // clear, before deferred deletions run.
    QVERIFY(text);
    // Runs any pending deleteLater calls now, so the check below reflects the real outcome.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Without a history the graphics are deleted from the event loop; with one the step holds them.
    QCOMPARE(text.isNull(), !undoable);
    if (undoable) {
        editor.editUndo();
        // Undo puts both graphics back across the two canvases.
        QCOMPARE(one.canvas->items().size() + two.canvas->items().size(), 2);
    }
}

void TestCanvasEditor::clearAllOnEmptyCanvasDoesNothing()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    // With nothing to clear, there is no change signal and no undo step.
    editor.editClearAll();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(editor.undoStack()->count(), 0);
}

void TestCanvasEditor::insertPicturesCascadeAsOneStep()
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << makePicture(dir.filePath(QStringLiteral("pic%1.png").arg(i)), QSize(40 + i, 30));
    CanvasEditor editor;
    EditorSurface surface(editor);
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    editor.insertImageFiles(files);
    // Pictures load in the background, so the count is polled until all five arrive or kAnswerMs
    // runs out.
    QTRY_COMPARE_WITH_TIMEOUT(surface.canvas->items().size(), 5, kAnswerMs);
    const QList<QGraphicsItem *> pictures = surface.canvas->items(Qt::AscendingOrder);
    for (int i = 0; i < 5; ++i) {
        // Pictures cascade 20 units apart and take z 0 to 4 in file order. For example, the third
        // file sits at (40, 40) with z 2.
        QCOMPARE(pictures.at(i)->pos(), QPointF(20 * i, 20 * i));
        QCOMPARE(pictures.at(i)->zValue(), double(i));
        const auto *picture = static_cast<ImageGraphic *>(pictures.at(i));
        QCOMPARE(picture->pixmap().width(), 40 + i);
        QCOMPARE(picture->fileName(true), files.at(i));
    }
    QVERIFY(surface.view->hasAnnotations());
    // All five pictures arrive as one change and one undo step, and a single undo removes them
    // all.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Insert Image File"));
    editor.editUndo();
    QVERIFY(surface.canvas->items().isEmpty());
}

void TestCanvasEditor::insertWarnsOfFilesItCannotTake_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("inserted");
    // The file third of five, in place of a picture: one it cannot read is skipped, one it cannot decode ends
    // the insertion there, the pictures before it kept.
    QTest::newRow("not a picture") << QByteArray("not a picture") << QStringLiteral("The format is not supported.")
                                   << 4;
    // An empty content means bad.png is never written, so the file is simply missing.
    QTest::newRow("not there") << QByteArray() << QStringLiteral("The format is not supported.") << 4;
    QTest::newRow("a picture cut short") << QByteArray("cut") << QStringLiteral("Insufficient memory.") << 2;
}

void TestCanvasEditor::insertWarnsOfFilesItCannotTake()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QFETCH(int, inserted);
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << makePicture(dir.filePath(QStringLiteral("pic%1.png").arg(i)), QSize(40, 30));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    if (!content.isEmpty()) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The cut file is made from the first 64 bytes of a good picture.
        if (content == "cut") {
            QFile whole(files.first());
            QVERIFY(whole.open(QIODevice::ReadOnly));
            // The signature and the header: a reader takes the file on, and its picture data is missing.
            content = whole.read(64);
        }
        file.write(content);
    }
    // The bad file goes third. In the cut-short row the two pictures before it are kept and the
    // remaining two are never inserted.
    files.insert(2, bad);
    CanvasEditor editor;
    EditorSurface surface(editor);
    // Captures the warning box instead of showing it, so the test can read its text without
    // blocking.
    MessageBoxScript boxes;
    editor.insertImageFiles(files);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 1, kAnswerMs);
    QCOMPARE(boxes.lastText(), warning);
    QCOMPARE(surface.canvas->items().size(), inserted);
    // Even a partial insertion is recorded as one undo step.
    QCOMPARE(editor.undoStack()->count(), 1);
}

// The files lie on a share that stalls: the window goes on at once, the pictures come when the share answers,
// in the order chosen and as one step; a canvas gone by then takes none.
void TestCanvasEditor::insertFromAStalledShare_data()
{
    QTest::addColumn<bool>("canvasGoes");
    QTest::newRow("the canvas stays") << false;
    QTest::newRow("the canvas goes meanwhile") << true;
}

void TestCanvasEditor::insertFromAStalledShare()
{
    QFETCH(bool, canvasGoes);
    QTemporaryDir dir;
    const QString share = dir.path();
    QStringList files;
    for (const int width : {30, 50, 10})
        files << makePicture(dir.filePath(QStringLiteral("%1.png").arg(width)), QSize(width, 20));
    CanvasEditor editor;
    // Held in an optional so the surface, and its canvas, can be destroyed while the pictures are
    // still loading.
    std::optional<EditorSurface> surface(std::in_place, editor);
    MessageBoxScript boxes;
    // Releases the held folder even when a check fails and leaves the test early, so no background
    // worker stays blocked.
    const auto release = qScopeGuard([share] { UserFolders::release(share); });
    UserFolders::hold(share, FileCallGuard::Every);

    editor.insertImageFiles(files);
    // Waits until a worker is actually blocked on the share. The short wait after that gives any
    // result that slipped through a chance to show.
    QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(share) > 0, kAnswerMs);
    QTest::qWait(50);
    QVERIFY(surface->canvas->items().isEmpty());
    QCOMPARE(editor.undoStack()->count(), 0);
    if (canvasGoes)
        surface.reset();

    UserFolders::release(share);
    if (canvasGoes) {
        // Lets the folder's workers finish and then delivers their queued results. A canvas that
        // is gone by then must gain no step and show no warning.
        QVERIFY(PathWorkers::poolFor(share)->waitForDone(kAnswerMs));
        QCoreApplication::processEvents();
        QCOMPARE(editor.undoStack()->count(), 0);
        QVERIFY(boxes.shown().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(surface->canvas->items().size(), 3, kAnswerMs);
    QList<int> widths;
    for (const QGraphicsItem *picture : surface->canvas->items(Qt::AscendingOrder))
        widths << static_cast<const ImageGraphic *>(picture)->pixmap().width();
    // The file names sort as 10, 30, 50, so this order shows that the pictures follow the order of
    // the list rather than the names.
    QCOMPARE(widths, QList<int>({30, 50, 10}));
    QCOMPARE(editor.undoStack()->count(), 1);
    QVERIFY(boxes.shown().isEmpty());
}

void TestCanvasEditor::insertImageFileAsksForFiles()
{
    QTemporaryDir dir;
    const QString path = makePicture(dir.filePath(QStringLiteral("one.png")), QSize(20, 20));
    CanvasEditor editor;
    EditorSurface surface(editor);
    QString folder;
    // Without a prompt given nothing is asked: the editor opens no box of its own.
    editor.insertImageFile(folder);
    QVERIFY(!QApplication::activeModalWidget());
    QStringList answer;
    QString askedIn;
    // The prompt hands back the prepared answer only when it is asked with the expected caption, a
    // PNG filter and the surface's view as parent. Any other call gets an empty list.
    CanvasEditor::setOpenFilesPrompt([&](QWidget *parent, const QString &caption, const QString &start,
                                         const QString &filter) {
        askedIn = start;
        return caption == QLatin1String("Open Image") && filter.contains(QLatin1String("*.png"))
                       && parent == surface.view
                   ? answer
                   : QStringList();
    });
    // The prompt is static, so it is cleared on exit and later tests do not inherit it.
    const auto noPrompt = qScopeGuard([] { CanvasEditor::setOpenFilesPrompt({}); });
    // Here the folder is still empty and the answer list too, so the box starts in the Pictures
    // location and nothing is inserted.
    editor.insertImageFile(folder);
    QCOMPARE(askedIn, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    answer = {path};
    editor.insertImageFile(folder);
    // The folder string passed in is updated to the folder of the inserted file.
    QTRY_COMPARE_WITH_TIMEOUT(surface.canvas->items().size(), 1, kAnswerMs);
    // The next box opens where the last picture came from.
    QCOMPARE(folder, dir.path());
}

void TestCanvasEditor::penColourSwitchesPenOffAndBackOn()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *line = addLine(*surface.canvas, QPointF(10, 10), QPointF(100, 10));
    line->setSelected(true);
    // An invalid colour switches the editor's pen, and the selected line's pen, to NoPen.
    editor.setColor(QColor());
    QCOMPARE(editor.pen().style(), Qt::NoPen);
    QVERIFY(!editor.penColor().isValid());
    QCOMPARE(line->pen().style(), Qt::NoPen);
    // A valid colour turns the pen back on with its previous style: solid at first, and dashed
    // after setPenStyle below.
    editor.setColor(Qt::blue);
    QCOMPARE(editor.pen().style(), Qt::SolidLine);
    QCOMPARE(line->pen().style(), Qt::SolidLine);
    QCOMPARE(line->pen().color(), QColor(Qt::blue));
    editor.setPenStyle(Qt::DashLine);
    editor.setColor(QColor());
    editor.setColor(Qt::red);
    QCOMPARE(editor.pen().style(), Qt::DashLine);
    QCOMPARE(line->pen().style(), Qt::DashLine);
    editor.setPenWidth(9);
    // The pen width also reaches the selected line.
    QCOMPARE(line->pen().width(), 9);
    // Style changes are no steps of the history.
    QCOMPARE(editor.undoStack()->count(), 0);
}

void TestCanvasEditor::colourReachesTextAndLine()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *line = addLine(*surface.canvas, QPointF(10, 10), QPointF(100, 10));
    auto *text = addText(*surface.canvas, QStringLiteral("note"), QPointF(200, 200));
    selectOnly({line, text});
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    editor.setColor(QColor(0, 128, 255));
    // Colouring two selected graphics at once emits a single change, with the line taking the
    // colour as its pen and the text as its text colour.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(line->pen().color(), QColor(0, 128, 255));
    // The text colour is read through the BaseGraphic interface.
    QCOMPARE(static_cast<BaseGraphic *>(text)->textColor(), QColor(0, 128, 255));
}

void TestCanvasEditor::fontSetterOnTextAlreadySoEmitsNothing()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *text = addText(*surface.canvas, QStringLiteral("bold"), QPointF(20, 20));
    text->setSelected(true);
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    editor.setBold(true);
    QCOMPARE(changed.size(), 1);
    // Setting bold again on text that is already bold emits no change.
    editor.setBold(true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.font().weight(), QFont::Bold);
}

void TestCanvasEditor::undoableEdits_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("onHighlighter");
    QTest::addColumn<QString>("step");
    QTest::newRow("opacity") << Edit::Opacity << false << "Undo Opacity";
    QTest::newRow("rotate") << Edit::Rotate << false << "Undo Rotate";
    QTest::newRow("scale") << Edit::Scale << false << "Undo Scale";
    // An empty step name means the edit must change nothing: scale factors of zero or below are
    // rejected, and so is opacity on a highlighter.
    QTest::newRow("scale by zero") << Edit::ScaleZero << false << QString();
    QTest::newRow("negative scale") << Edit::ScaleNegative << false << QString();
    QTest::newRow("mirror") << Edit::Mirror << false << "Undo Mirror";
    QTest::newRow("flip") << Edit::Flip << false << "Undo Flip";
    // A highlighter stays translucent: it takes no opacity.
    QTest::newRow("opacity of a highlighter") << Edit::Opacity << true << QString();
}

void TestCanvasEditor::undoableEdits()
{
    QFETCH(Edit, edit);
    QFETCH(bool, onHighlighter);
    QFETCH(QString, step);
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *shape = new ShapeGraphic(ShapeGraphic::RECTANGLE);
    shape->startDrawing(QPointF(100, 100));
    shape->continueDrawing(QPointF(200, 160));
    shape->finishDrawing();
    surface.canvas->addItem(shape);
    QGraphicsItem *target = shape;
    if (onHighlighter) {
        auto *stroke = new HiliterGraphic;
        stroke->startDrawing(QPointF(300, 300));
        stroke->continueDrawing(QPointF(400, 320));
        stroke->finishDrawing();
        surface.canvas->addItem(stroke);
        target = stroke;
    }
    // Only the target is selected, so in the highlighter rows the rectangle is left alone.
    target->setSelected(true);
    const QTransform before = target->transform();
    const double opacityBefore = target->opacity();
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    switch (edit) {
    case Edit::Opacity:
        editor.editSetOpacity(0.5);
        break;
    case Edit::Rotate:
        editor.editRotate(30);
        break;
    case Edit::Scale:
        editor.editScale(2.0);
        break;
    case Edit::ScaleZero:
        editor.editScale(0.0);
        break;
    case Edit::ScaleNegative:
        editor.editScale(-1.0);
        break;
    case Edit::Mirror:
        editor.editMirror();
        break;
    case Edit::Flip:
        editor.editFlip();
        break;
    }
    const bool changes = !step.isEmpty();
    QCOMPARE(changed.size(), changes ? 1 : 0);
    if (!changes) {
        QCOMPARE(target->transform(), before);
        QCOMPARE(target->opacity(), opacityBefore);
        return;
    }
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), step);
    // Each edit that counts must change the transform or the opacity. One undo then brings both
    // back exactly.
    QVERIFY(target->transform() != before || target->opacity() != opacityBefore);
    editor.editUndo();
    QCOMPARE(target->transform(), before);
    QCOMPARE(target->opacity(), opacityBefore);
}

void TestCanvasEditor::sendBackwardSpreadsRunBetweenNeighbours()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    // D lowest, then C, B, A on top, all crossing one spot.
    auto *d = addLine(*surface.canvas, QPointF(0, 0), QPointF(100, 100));
    auto *c = addLine(*surface.canvas, QPointF(0, 10), QPointF(100, 110));
    auto *b = addLine(*surface.canvas, QPointF(0, 20), QPointF(100, 120));
    auto *a = addLine(*surface.canvas, QPointF(0, 30), QPointF(100, 130));
    selectOnly({a, b});
    // a and b are moved under c and spread evenly in the gap down to d, keeping their order. For
    // example, with d at 0 and c at 1, a lands at 2/3 and b at 1/3.
    editor.editSendBackward();
    const double gap = c->zValue() - d->zValue();
    QVERIFY(qAbs(a->zValue() - (c->zValue() - gap / 3)) < 1e-9);
    QVERIFY(qAbs(b->zValue() - (c->zValue() - 2 * gap / 3)) < 1e-9);
    QCOMPARE(surface.canvas->items(Qt::DescendingOrder), (QList<QGraphicsItem *>{c, a, b, d}));
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Send Backward"));
    editor.editUndo();
    QCOMPARE(surface.canvas->items(Qt::DescendingOrder), (QList<QGraphicsItem *>{a, b, c, d}));
}

void TestCanvasEditor::sendBackwardAtTheBottom()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *lowest = addLine(*surface.canvas, QPointF(0, 0), QPointF(100, 100));
    auto *above = addLine(*surface.canvas, QPointF(0, 10), QPointF(100, 110));
    selectOnly({lowest});
    editor.editSendBackward();
    // An item that is already lowest cannot move down, so no step is pushed.
    QCOMPARE(editor.undoStack()->count(), 0);
    selectOnly({above});
    editor.editSendBackward();
    // Sending the upper line backward puts it at z -1, below the lowest line.
    QCOMPARE(above->zValue(), -1.0);
    QVERIFY(surface.canvas->isBottomItem(above));
    editor.editBringForward();
    QVERIFY(surface.canvas->isTopItem(above));
    // Only the two edits that moved an item were recorded.
    QCOMPARE(editor.undoStack()->count(), 2);
}

void TestCanvasEditor::bringToFrontKeepsOrder()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    QList<QGraphicsItem *> lines;
    for (int i = 0; i < 5; ++i)
        lines << addLine(*surface.canvas, QPointF(0, 10 * i), QPointF(100, 100 + 10 * i));
    selectOnly({lines.at(0), lines.at(2), lines.at(3)});
    editor.editBringToFront();
    QCOMPARE(surface.canvas->items(Qt::DescendingOrder),
             (QList<QGraphicsItem *>{lines.at(3), lines.at(2), lines.at(0), lines.at(4), lines.at(1)}));
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Bring to Front"));
    editor.editSendToBack();
    // Send to back then puts the same three at the bottom, again in their relative order.
    QCOMPARE(surface.canvas->items(Qt::AscendingOrder).mid(0, 3),
             (QList<QGraphicsItem *>{lines.at(0), lines.at(2), lines.at(3)}));
}

void TestCanvasEditor::cloneIsOffsetOnTopAndUndoable()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    auto *line = addLine(*surface.canvas, QPointF(10, 10), QPointF(100, 50));
    addLine(*surface.canvas, QPointF(0, 0), QPointF(300, 300));
    line->setPos(5, 5);
    selectOnly({line});
    editor.editClone();
    QCOMPARE(surface.canvas->items().size(), 3);
    // The clone goes on top of everything, so it comes first in descending order.
    QGraphicsItem *copy = surface.canvas->items(Qt::DescendingOrder).first();
    QVERIFY(copy != line);
    QCOMPARE(copy->type(), int(TYPE_LINE));
    // The clone is offset by 20 on each axis from the source's (5, 5) and copies its line, and one
    // undo removes it.
    QCOMPARE(copy->pos(), QPointF(25, 25));
    QCOMPARE(static_cast<LineGraphic *>(copy)->line(), line->line());
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Clone"));
    editor.editUndo();
    QCOMPARE(surface.canvas->items().size(), 2);
}

QUILLO_TEST_MAIN(TestCanvasEditor)
#include "tst_CanvasEditor.moc"
