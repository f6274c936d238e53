/*
 * Places a decoded picture on the canvas as a movable, selectable pixmap item that paints clipped
 * to the scene. Drawing it only checks that a picture is there, and finishing the drawing shrinks
 * a picture larger than the scene rectangle. A copy takes over the other item's state and picture
 * only when that item is an image.
 */
#include "ImageGraphic.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>

namespace {

// Scene positions closer than this are the same: only rounding noise of the scale transform.
constexpr double kSamePosition = 1e-12;

} // namespace

ImageGraphic::ImageGraphic(const QPixmap &pixmap, const QString &path, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent)
    , BaseGraphic(kCapabilities, this)
{
    m_filePath = path;
    setFlags(ItemIsMovable | ItemIsSelectable);
    setTransformationMode(Qt::SmoothTransformation);
}

ImageGraphic::ImageGraphic(const ImageGraphic &other)
    : QGraphicsPixmapItem(other.parentItem())
    , BaseGraphic(other, this)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
    setTransformationMode(Qt::SmoothTransformation);
    // Only another image has a pixmap, offset and shape mode to copy; otherwise the copy keeps
    // what the BaseGraphic copy took over, plus the flags set above.
    if (other.type() == TYPE_IMAGE) {
        copyItemState(&other);
        setPixmap(other.pixmap());
        setOffset(other.offset());
        setShapeMode(other.shapeMode());
        setTransformationMode(other.transformationMode());
    }
}

void ImageGraphic::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    clipPainterToScene(painter);
    QGraphicsPixmapItem::paint(painter, option, widget);
}

void ImageGraphic::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    showContextMenu(event->screenPos());
    event->accept();
}

bool ImageGraphic::startDrawing(const QPointF &)
{
    // The picture is placed, not traced, so starting only reports whether there is one; continuing
    // always succeeds.
    return !pixmap().isNull();
}

bool ImageGraphic::continueDrawing(const QPointF &)
{
    return true;
}

void ImageGraphic::finishDrawing()
{
    m_drawing = false;
    if (pixmap().isNull() || !scene())
        return;
    const QRectF canvas = scene()->sceneRect();
    const QRectF bounds = boundingRect();
    // f is the largest uniform factor that fits the bounds inside the canvas: a 2000 by 1000
    // picture on a 1000 by 1000 canvas gives min(0.5, 1.0) = 0.5.
    const double f = qMin(canvas.width() / bounds.width(), canvas.height() / bounds.height());
    // A picture that already fits (f of 1 or more) keeps its size; the negated test also skips a
    // NaN factor.
    if (!(f < 1.0))
        return;
    const QPointF before = scenePos();
    scaleTo(f);
    // Any shift the scaling caused is undone by moving back by it, so the position stays put;
    // differences within kSamePosition are rounding and are skipped.
    const QPointF shift = before - scenePos();
    if (qAbs(shift.x()) > kSamePosition || qAbs(shift.y()) > kSamePosition)
        moveBy(shift.x(), shift.y());
}
