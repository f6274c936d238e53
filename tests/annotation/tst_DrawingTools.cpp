/*
 * Qt Test cases that drive a CanvasEditor through an EditorSurface with simulated drags, clicks
 * and key presses, then check the items on the canvas, the signals emitted and the undo stack.
 * Every test builds its own editor and surface, picks a tool by calling its slot directly or by
 * name, acts on the surface, and checks the result. Many then undo or redo to confirm what was
 * recorded as a step. Two helpers place a finished rectangle on the canvas and collect its text
 * items. Data-driven cases repeat the same steps for each row of their _data table.
 */
#include "TestEnvironment.h"

#include "BaseGraphic.h"
#include "BaseTool.h"
#include "EditorSurface.h"
#include "LineGraphic.h"
#include "ShapeGraphic.h"
#include "TextGraphic.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

// Builds a rectangle through the same start, continue and finish calls a tool makes, then adds it
// straight to the canvas without going through the undo stack, which is why tests that call this
// still expect a count of 0 before acting.
ShapeGraphic *addBox(Canvas &canvas, const QRectF &rect)
{
    auto *shape = new ShapeGraphic(ShapeGraphic::RECTANGLE);
    shape->setBrush(QBrush(Qt::yellow));
    shape->startDrawing(rect.topLeft());
    shape->continueDrawing(rect.bottomRight());
    shape->finishDrawing();
    // Takes the canvas's next top z value, so each box added later sits above the earlier ones;
    // the eraser test relies on this order.
    shape->setZValue(canvas.nextZMax());
    canvas.addItem(shape);
    return shape;
}

// The type() check comes before the static_cast, so only real text items are cast; the order of
// the result follows canvas.items().
QList<TextGraphic *> texts(const Canvas &canvas)
{
    QList<TextGraphic *> found;
    const QList<QGraphicsItem *> items = canvas.items();
    for (QGraphicsItem *item : items) {
        if (item->type() == TYPE_TEXT)
            found << static_cast<TextGraphic *>(item);
    }
    return found;
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot named X from the rows that X_data
// adds.
class TestDrawingTools : public QObject
{
    Q_OBJECT
private slots:
    void dragDrawsGraphicWithDefaults_data();
    void dragDrawsGraphicWithDefaults();
    void otherButtonsDrawNothing_data();
    void otherButtonsDrawNothing();
    void selectToolRecordsOneMovePerDrag_data();
    void selectToolRecordsOneMovePerDrag();
    void selectToolCursorFollowsItems();
    void eraserOnEmptyCanvasRecordsNothing();
    void eraserTakesOnlyTopmostPerMove();
    void textIsUndoableOnceWritten();
    void emptyTextIsDropped();
    void escapeEndsTextEditing();
    void removingATextBeingTypedIn_data();
    void removingATextBeingTypedIn();
    void aSurfaceGoneMidDragLeavesTheToolsFree_data();
    void aSurfaceGoneMidDragLeavesTheToolsFree();
    void aPressEndingTheTypingActsWithTheToolChosen_data();
    void aPressEndingTheTypingActsWithTheToolChosen();
};

void TestDrawingTools::dragDrawsGraphicWithDefaults_data()
{
    // The tool column holds the name of the editor slot that selects the tool; type is the item
    // type that a drag with it must leave behind.
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<int>("type");
    QTest::newRow("freehand") << QByteArray("toolFreehand") << int(TYPE_FREEHAND);
    QTest::newRow("highlighter") << QByteArray("toolHiliter") << int(TYPE_HILITER);
    QTest::newRow("line") << QByteArray("toolLine") << int(TYPE_LINE);
    QTest::newRow("shape") << QByteArray("toolShape") << int(TYPE_SHAPE);
}

void TestDrawingTools::dragDrawsGraphicWithDefaults()
{
    QFETCH(QByteArray, tool);
    QFETCH(int, type);
    CanvasEditor editor;
    EditorSurface surface(editor);
    // invokeMethod returns false if no slot has that name, so a misspelt row fails here rather
    // than drawing with the wrong tool.
    QVERIFY(QMetaObject::invokeMethod(&editor, tool.constData()));
    // Every default is set, even ones that apply to only some tools, so each row can check which
    // of them its graphic took up.
    editor.setColor(QColor(0, 0, 255));
    editor.setPenWidth(7);
    editor.setEndAnchor(ANCHOR_ARROW);
    editor.setShapeKind(ShapeGraphic::ELLIPSE);
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    surface.drag({QPointF(100, 100), QPointF(150, 120), QPointF(220, 180), QPointF(300, 200)});
    const QList<QGraphicsItem *> items = surface.canvas->items();
    QCOMPARE(items.size(), 1);
    QGraphicsItem *item = items.first();
    QCOMPARE(item->type(), type);
    auto *graphic = dynamic_cast<BaseGraphic *>(item);
    QVERIFY(!graphic->isDrawing());
    QCOMPARE(graphic->pen().color().rgb(), QColor(0, 0, 255).rgb());
    QCOMPARE(graphic->pen().width(), 7);
    // Only graphics with CAP_ANCHORS take the arrow; for the others the expected anchor is 0.
    QCOMPARE(graphic->endAnchor(), graphic->hasCapability(CAP_ANCHORS) ? int(ANCHOR_ARROW) : 0);
    if (type == TYPE_SHAPE) {
        QCOMPARE(graphic->shapeKind(), int(ShapeGraphic::ELLIPSE));
        QCOMPARE(graphic->pen().joinStyle(), Qt::RoundJoin);
    }
    // The drag points span 100..300 by 100..200, and the checked rectangle 120..270 by 110..170
    // lies inside that span, so the check holds for a path through every point and for a shape
    // from first to last point.
    QVERIFY(item->sceneBoundingRect().contains(QRectF(120, 110, 150, 60)));
    // The canvas is empty before the drag, so the first drawn graphic gets z 0.
    QCOMPARE(item->zValue(), 0.0);
    QVERIFY(surface.view->hasAnnotations());
    // A drag of several moves must give one canvasChanged and one undo step, not one per move.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(editor.undoStack()->count(), 1);
    editor.editUndo();
    QVERIFY(surface.canvas->items().isEmpty());
    editor.editRedo();
    // Redo must restore the same item pointer, so undo keeps the item alive rather than deleting
    // it.
    QCOMPARE(surface.canvas->items(), items);
}

void TestDrawingTools::otherButtonsDrawNothing_data()
{
    QTest::addColumn<QByteArray>("tool");
    // The list includes text and eraser as well, because a right-button press must not create text
    // or erase anything either.
    for (const char *tool : {"toolFreehand", "toolHiliter", "toolLine", "toolShape", "toolText", "toolEraser"})
        QTest::newRow(tool) << QByteArray(tool);
}

void TestDrawingTools::otherButtonsDrawNothing()
{
    QFETCH(QByteArray, tool);
    CanvasEditor editor;
    EditorSurface surface(editor);
    addBox(*surface.canvas, QRectF(100, 100, 200, 100));
    QVERIFY(QMetaObject::invokeMethod(&editor, tool.constData()));
    surface.drag({QPointF(150, 150), QPointF(250, 170)}, Qt::RightButton);
    // The count stays at 1 only if the box was not erased and nothing new was drawn.
    QCOMPARE(surface.canvas->items().size(), 1);
    QCOMPARE(editor.undoStack()->count(), 0);
}

void TestDrawingTools::selectToolRecordsOneMovePerDrag_data()
{
    QTest::addColumn<bool>("dragSelected");
    QTest::newRow("selected items") << true;
    // A press on an item selects it at once; a drag from empty canvas is a rubber band and moves nothing.
    QTest::newRow("rubber band") << false;
}

void TestDrawingTools::selectToolRecordsOneMovePerDrag()
{
    QFETCH(bool, dragSelected);
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolSelect();
    QList<ShapeGraphic *> boxes;
    for (int i = 0; i < 3; ++i)
        boxes << addBox(*surface.canvas, QRectF(50 + 150 * i, 50, 100, 80));
    for (ShapeGraphic *box : std::as_const(boxes))
        box->setSelected(true);
    // (100, 90) lies inside the first box, which spans 50..150 by 50..130; (70, 20) is above every
    // box, since they all start at y 50.
    const QPointF start = dragSelected ? QPointF(100, 90) : QPointF(70, 20);
    // The last point is start plus (30, 20), so that is the offset each moved box must end with.
    surface.drag({start, start + QPointF(10, 5), start + QPointF(20, 10), start + QPointF(30, 20)});
    QUndoStack *stack = editor.undoStack();
    if (!dragSelected) {
        QCOMPARE(stack->count(), 0);
        // addBox draws in scene coordinates with the item at the origin, so an unmoved box keeps
        // pos (0, 0).
        QCOMPARE(boxes.first()->pos(), QPointF(0, 0));
        return;
    }
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("Undo Move"));
    // The single move command holds one child for each of the three selected boxes, so one undo
    // moves them all back.
    QCOMPARE(stack->command(0)->childCount(), 3);
    for (ShapeGraphic *box : std::as_const(boxes))
        QCOMPARE(box->pos(), QPointF(30, 20));
    editor.editUndo();
    for (ShapeGraphic *box : std::as_const(boxes))
        QCOMPARE(box->pos(), QPointF(0, 0));
}

void TestDrawingTools::selectToolCursorFollowsItems()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolSelect();
    addBox(*surface.canvas, QRectF(100, 100, 100, 100));
    surface.move(QPointF(150, 150));
    // Hovering over an item with the select tool shows the move cursor, and empty canvas shows the
    // arrow.
    QCOMPARE(surface.view->cursor().shape(), Qt::SizeAllCursor);
    surface.move(QPointF(400, 400));
    QCOMPARE(surface.view->cursor().shape(), Qt::ArrowCursor);
}

void TestDrawingTools::eraserOnEmptyCanvasRecordsNothing()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolEraser();
    QSignalSpy changed(&editor, &CanvasEditor::canvasChanged);
    // A drag that touches no item must emit nothing and record nothing.
    surface.drag({QPointF(300, 300), QPointF(310, 300)});
    QCOMPARE(changed.size(), 0);
    QCOMPARE(editor.undoStack()->count(), 0);
}

void TestDrawingTools::eraserTakesOnlyTopmostPerMove()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolEraser();
    // lower spans 100..300 and upper spans 150..350, and upper has the higher z.
    auto *lower = addBox(*surface.canvas, QRectF(100, 100, 200, 200));
    auto *upper = addBox(*surface.canvas, QRectF(150, 150, 200, 200));
    // Press outside both, then one move straight across the two.
    surface.drag({QPointF(50, 200), QPointF(400, 200)});
    // The single move crosses both boxes at y 200, yet only the topmost one under it is taken.
    QCOMPARE(surface.canvas->items(), QList<QGraphicsItem *>{lower});
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Undo Eraser"));
    editor.editUndo();
    // Undoing the erase puts the same item back on the same canvas.
    QCOMPARE(upper->scene(), surface.canvas);
}

void TestDrawingTools::textIsUndoableOnceWritten()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolText();
    editor.setColor(QColor(200, 0, 0));
    // A click with the text tool creates a text at the click point, in the chosen colour, selected
    // and focused for typing.
    surface.click(QPointF(100, 100));
    QCOMPARE(texts(*surface.canvas).size(), 1);
    TextGraphic *text = texts(*surface.canvas).first();
    QCOMPARE(text->pos(), QPointF(100, 100));
    QCOMPARE(text->defaultTextColor(), QColor(200, 0, 0));
    QVERIFY(text->isSelected());
    QVERIFY(text->hasFocus());
    QTest::keyClicks(surface.port(), QStringLiteral("Hi"));
    QCOMPARE(text->toPlainText(), QStringLiteral("Hi"));
    // Typing alone records nothing; a step is made only when the editing ends.
    QCOMPARE(editor.undoStack()->count(), 0);

    // This click only ends the editing of the open text: it records one step and adds no new text.
    surface.click(QPointF(400, 400));
    QCOMPARE(texts(*surface.canvas).size(), 1);
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(editor.undoStack()->count(), 1);

    // With no text open any more, the same click now creates a second text.
    surface.click(QPointF(400, 400));
    QCOMPARE(texts(*surface.canvas).size(), 2);
    // The first text is the only recorded step, so undo takes it off the canvas while the second,
    // empty one stays open.
    editor.editUndo();
    QCOMPARE(text->scene(), nullptr);
}

void TestDrawingTools::emptyTextIsDropped()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.toolText();
    surface.click(QPointF(100, 100));
    // A QPointer is used because the empty text is deleted, and a raw pointer would then dangle.
    QPointer<TextGraphic> text = texts(*surface.canvas).first();
    surface.click(QPointF(400, 400));
    QVERIFY(texts(*surface.canvas).isEmpty());
    // QTRY_VERIFY runs the event loop until the check passes, so it also covers a deletion done
    // later through the event loop.
    QTRY_VERIFY(text.isNull());
    QCOMPARE(editor.undoStack()->count(), 0);
}

void TestDrawingTools::escapeEndsTextEditing()
{
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.setEnabled(true);
    editor.toolText();
    surface.click(QPointF(100, 100));
    TextGraphic *text = texts(*surface.canvas).first();
    QTest::keyClicks(surface.port(), QStringLiteral("ab"));
    // Escape ends the editing, so the "c" typed afterwards must not reach the text.
    QTest::keyClick(surface.port(), Qt::Key_Escape);
    QTest::keyClicks(surface.port(), QStringLiteral("c"));
    editor.setEnabled(false);
    QCOMPARE(text->toPlainText(), QStringLiteral("ab"));
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
}

void TestDrawingTools::removingATextBeingTypedIn_data()
{
    QTest::addColumn<QByteArray>("removal");
    QTest::addColumn<QString>("typed");
    // Each removal path is tried both on an empty text and on one that holds typed text.
    for (const char *removal : {"delete", "clear all", "clear view", "clear view for good", "eraser"}) {
        QTest::addRow("%s, nothing typed", removal) << QByteArray(removal) << QString();
        QTest::addRow("%s, text typed", removal) << QByteArray(removal) << QStringLiteral("Hi");
    }
}

void TestDrawingTools::removingATextBeingTypedIn()
{
    QFETCH(QByteArray, removal);
    QFETCH(QString, typed);
    CanvasEditor editor;
    EditorSurface surface(editor);
    ShapeGraphic *box = addBox(*surface.canvas, QRectF(400, 300, 100, 100));
    editor.toolText();
    surface.click(QPointF(100, 100));
    QPointer<TextGraphic> text = texts(*surface.canvas).first();
    QTest::keyClicks(surface.port(), typed);
    QVERIFY(text->hasFocus());
    QCOMPARE(editor.undoStack()->count(), 0);

    // Each reached without a press that would end the typing first: a shortcut, the window's own clear,
    // or the eraser chosen from the keyboard and pressed on the text itself.
    bool undoable = true;
    if (removal == "delete") {
        box->setSelected(true);
        editor.editDelete();
    } else if (removal == "clear all") {
        editor.editClearAll();
    } else if (removal == "clear view") {
        // The two clear-view rows differ only in the second argument; the test expects the text to
        // come back only when it is true.
        editor.editClearView(surface.view, true, false);
    } else if (removal == "clear view for good") {
        undoable = false;
        editor.editClearView(surface.view, false, false);
    } else {
        editor.toolEraser();
        // The eraser is pressed on the text's own centre, so the press lands on the text being
        // typed in.
        surface.click(text->mapToScene(text->boundingRect().center()));
    }
    QVERIFY(texts(*surface.canvas).isEmpty());
    // Flushing deferred deletions makes the QPointer checks below show whether the text was really
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (typed.isEmpty()) {
        // Never written, so never recorded: the text is simply gone.
        QVERIFY(text.isNull());
        editor.editUndo();
        QVERIFY(texts(*surface.canvas).isEmpty());
        return;
    }
    if (!undoable) {
        QVERIFY(text.isNull());
        return;
    }
    // The typing was recorded as a step of its own before the removal, so one undo brings the text back.
    QVERIFY(text);
    editor.editUndo();
    // The first undo takes back the removal and returns the same text object, with its typed
    // content.
    QCOMPARE(texts(*surface.canvas), QList<TextGraphic *>{text.data()});
    QCOMPARE(text->toPlainText(), typed);
    // The second undo takes back the typing step itself.
    editor.editUndo();
    QVERIFY(texts(*surface.canvas).isEmpty());
}

void TestDrawingTools::aSurfaceGoneMidDragLeavesTheToolsFree_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::newRow("freehand") << QByteArray("toolFreehand");
    QTest::newRow("line") << QByteArray("toolLine");
    QTest::newRow("shape") << QByteArray("toolShape");
    QTest::newRow("eraser") << QByteArray("toolEraser");
}

void TestDrawingTools::aSurfaceGoneMidDragLeavesTheToolsFree()
{
    QFETCH(QByteArray, tool);
    CanvasEditor editor;
    EditorSurface kept(editor);
    // The surface is on the heap so it can be deleted in the middle of a drag.
    auto *gone = new EditorSurface(editor);
    addBox(*gone->canvas, QRectF(100, 100, 200, 200));
    QVERIFY(QMetaObject::invokeMethod(&editor, tool.constData()));
    gone->press(QPointF(150, 150));
    gone->move(QPointF(250, 250));
    // The window closes its surface while the button is still down.
    delete gone;
    // Losing the surface must make the current tool drop the item it was creating.
    QCOMPARE(editor.currentTool()->creatingItem(), nullptr);

    // The kept surface must still work: the select tool puts its view in rubber-band mode, and a
    // rotate records exactly one step.
    editor.addView(kept.view);
    editor.toolSelect();
    QCOMPARE(kept.view->dragMode(), QGraphicsView::RubberBandDrag);
    ShapeGraphic *box = addBox(*kept.canvas, QRectF(100, 100, 100, 100));
    box->setSelected(true);
    editor.editRotate(45);
    QCOMPARE(box->graphicRotation(), 45.0);
    QCOMPARE(editor.undoStack()->count(), 1);
}

void TestDrawingTools::aPressEndingTheTypingActsWithTheToolChosen_data()
{
    QTest::addColumn<bool>("leaveTextTool");
    // The press that starts the drag ends the typing too, and the move is a step of its own.
    QTest::newRow("text tool left by its button") << true;
    // The press only ends the typing: no new text where it falls, nothing moved.
    QTest::newRow("text tool kept") << false;
}

void TestDrawingTools::aPressEndingTheTypingActsWithTheToolChosen()
{
    QFETCH(bool, leaveTextTool);
    CanvasEditor editor;
    EditorSurface surface(editor);
    editor.setEnabled(true);
    // The scope guard disables the editor again even when a failing QCOMPARE returns early from
    // the test.
    const auto disable = qScopeGuard([&editor] { editor.setEnabled(false); });
    ShapeGraphic *box = addBox(*surface.canvas, QRectF(400, 300, 100, 100));
    editor.toolText();
    surface.click(QPointF(100, 100));
    TextGraphic *text = texts(*surface.canvas).first();
    QTest::keyClicks(surface.port(), QStringLiteral("abc"));
    // What the text tool's button does when it is clicked again; the typing goes on until the next press.
    if (leaveTextTool)
        editor.toolSelect();
    QVERIFY(text->hasFocus());

    // The drag starts inside the box, which spans 400..500 by 300..400, and ends (50, 50) further
    // on.
    surface.drag({QPointF(450, 350), QPointF(460, 360), QPointF(480, 380), QPointF(500, 400)});
    QCOMPARE(text->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(texts(*surface.canvas).size(), 1);
    if (!leaveTextTool) {
        // With the text tool kept, the press only ends the typing and leaves the box where it was.
        QCOMPARE(box->pos(), QPointF(0, 0));
        return;
    }
    QCOMPARE(box->pos(), QPointF(50, 50));
    QVERIFY(box->isSelected());
    editor.editDelete();
    QCOMPARE(box->scene(), nullptr);

    // Three steps are undone newest first: the delete, then the move, then the text.
    editor.editUndo();
    QCOMPARE(box->scene(), surface.canvas);
    QCOMPARE(box->pos(), QPointF(50, 50));
    editor.editUndo();
    QCOMPARE(box->pos(), QPointF(0, 0));
    QCOMPARE(text->scene(), surface.canvas);
    editor.editUndo();
    QCOMPARE(text->scene(), nullptr);
    QCOMPARE(box->scene(), surface.canvas);
}

// Runs every test slot of TestDrawingTools; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QUILLO_TEST_MAIN(TestDrawingTools)
#include "tst_DrawingTools.moc"
