/*
 * Draws a shape of the editor's current kind by dragging: the press creates it with the editor's
 * pen and brush, each move extends it, the release finishes it through the base tool.
 */
#include "ShapeTool.h"

#include "CanvasEditor.h"
#include "ShapeGraphic.h"

#include <QGraphicsSceneMouseEvent>

#include <new>

void ShapeTool::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!contextView() || event->button() != Qt::LeftButton)
        return;
    auto *shape = new (std::nothrow) ShapeGraphic(m_editor->shapeKind());
    if (!shape) {
        showMemoryWarning(QT_TRANSLATE_NOOP("QApplication", "Insufficient memory."));
        event->accept();
        return;
    }
    QPen pen = m_editor->pen();
    // The join style depends on the shape kind, so the editor's pen is adjusted before it is
    // handed over.
    pen.setJoinStyle(ShapeGraphic::joinStyleFor(m_editor->shapeKind()));
    shape->setPen(pen);
    shape->setBrush(m_editor->brush());
    beginCreating(shape, event, QT_TRANSLATE_NOOP("QApplication", "Not enough memory."));
}

void ShapeTool::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!contextView() || !m_creatingItem)
        return;
    auto *shape = static_cast<ShapeGraphic *>(m_creatingItem);
    // Read on every move, so a change of the free-aspect setting during a drag applies from the
    // next point.
    shape->setFreeAspect(m_editor->shapeFreeAspect());
    if (shape->continueDrawing(event->scenePos()))
        event->accept();
}

void ShapeTool::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    finishCreating(event);
}

void ShapeTool::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Double clicks are consumed and start nothing.
    event->accept();
}
