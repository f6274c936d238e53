/*
 * Handles left presses for text: a press on empty canvas either ends the editing of a focused text
 * or creates a text at the press point with the editor's font and pen color. The new text's undo
 * command is held in m_pendingUndo, owned by the tool, until flushPendingUndo pushes it to the
 * editor's stack or dropPendingUndo discards it for that text. The destructor deletes any command
 * still held.
 */
#include "TextTool.h"

#include "Canvas.h"
#include "CanvasEditor.h"
#include "CanvasView.h"
#include "TextGraphic.h"
#include "UndoNewGraphic.h"

#include <QGraphicsSceneMouseEvent>
#include <QTextCursor>
#include <QUndoStack>

#include <new>

TextTool::~TextTool()
{
    delete m_pendingUndo;
}

void TextTool::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    CanvasView *view = contextView();
    if (!view || event->button() != Qt::LeftButton)
        return;
    QGraphicsScene *scene = view->scene();
    QGraphicsItem *under = view->itemAt(view->mapFromScene(event->scenePos()));
    QGraphicsItem *focus = scene->focusItem();
    // A press on a text item is left to the item; one without focus shows the move cursor.
    if (under && under->type() == TYPE_TEXT) {
        if (under != focus)
            view->setCursor(Qt::SizeAllCursor);
        return;
    }
    if (!under) {
        // With a text in focus, a press on empty canvas ends its editing and clears selections
        // instead of creating a text.
        if (focus && focus->type() == TYPE_TEXT) {
            auto *text = static_cast<TextGraphic *>(focus);
            text->setTextInteractionFlags(Qt::NoTextInteraction);
            QTextCursor cursor = text->textCursor();
            cursor.clearSelection();
            text->setTextCursor(cursor);
            scene->clearSelection();
            event->accept();
            return;
        }
        scene->clearSelection();
    }
    auto *text = new (std::nothrow) TextGraphic();
    if (!text) {
        showMemoryWarning(QT_TRANSLATE_NOOP("QApplication", "Not enough memory."));
        event->accept();
        return;
    }
    text->setFont(m_editor->font());
    text->setDefaultTextColor(m_editor->pen().color());
    text->setPos(event->scenePos());
    if (Canvas *canvas = contextCanvas())
        text->setZValue(canvas->nextZMax());
    scene->addItem(text);
    text->setSelected(true);
    view->setHasAnnotations(true);
    QObject::connect(text, &TextGraphic::lostFocus, m_editor, &CanvasEditor::textLostFocus);
    emitChange();
    // A command still held for an earlier text is deleted, not pushed, before the new one replaces
    // it.
    delete m_pendingUndo;
    m_pendingUndo = new UndoNewGraphic(text);
    m_pendingText = text;
}

void TextTool::flushPendingUndo()
{
    if (!m_pendingUndo)
        return;
    // Pushing hands the command to the stack; with no editor or stack it is deleted instead.
    if (QUndoStack *stack = m_editor ? m_editor->undoStack() : nullptr)
        stack->push(m_pendingUndo);
    else
        delete m_pendingUndo;
    m_pendingUndo = nullptr;
    m_pendingText = nullptr;
}

void TextTool::dropPendingUndo(QGraphicsItem *text)
{
    // Only the command of the given text is dropped; another text's command stays pending.
    if (!m_pendingUndo || text != m_pendingText)
        return;
    // Never pushed, so never undone: deleting the command leaves the text alone.
    delete m_pendingUndo;
    m_pendingUndo = nullptr;
    m_pendingText = nullptr;
}

void TextTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_editor && m_editor->currentView() && event->button() == Qt::LeftButton)
        m_editor->currentView()->setCursor(Qt::IBeamCursor);
}

void TextTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Moves are left to the scene and items, such as a text being dragged.
    event->ignore();
}

void TextTool::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    event->ignore();
}
