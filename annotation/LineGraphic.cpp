/*
 * Implements a straight line with optional end decorations (anchors), drawn by dragging from a
 * fixed first point. It is transformed by rewriting its end points, not through an item transform.
 * Scale, rotation, flip and mirror are bookkeeping values that each operation compares against
 * before it maps both ends about the line's midpoint and recomputes the anchor records. Bounds and
 * shape include the decorations, so geometry changes are announced with prepareGeometryChange
 * before the line or anchors move. XML stores the already transformed end points.
 */
#include "LineGraphic.h"

#include "AnnotationXmlReader.h"
#include "AnnotationXmlWriter.h"
#include "GraphicGeometry.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QPainter>

namespace {

// Qt's relative comparison: equal when the difference is at most 1e-12 of the smaller magnitude.
bool sameScale(double a, double b)
{
    // For a = 2.0 and b = 2.0 + 1e-13 the difference is below 2e-12, so they count as equal; zero
    // against any nonzero value never does, while two zeros do.
    return qAbs(a - b) <= 1e-12 * qMin(qAbs(a), qAbs(b));
}

} // namespace

LineGraphic::LineGraphic(QGraphicsItem *parent)
    : QGraphicsLineItem(parent)
    , BaseGraphic(kCapabilities, this)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
}

LineGraphic::LineGraphic(const LineGraphic &other)
    : QGraphicsLineItem(other.parentItem())
    , BaseGraphic(other, this)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
    // Only another line has a line and pen to copy; the base pen setter is used so CAP_PEN does
    // not block the copy.
    if (other.type() == TYPE_LINE) {
        copyItemState(&other);
        setLine(other.line());
        QGraphicsLineItem::setPen(other.pen());
    }
}

QRectF LineGraphic::boundingRect() const
{
    const double half = pen().widthF() / 2;
    // The line's rect is padded by half the pen width, the anchors are united in, and one more
    // unit is added on every side.
    return unitedWithAnchors(QGraphicsLineItem::boundingRect().adjusted(-half, -half, half, half), true)
        .adjusted(-1, -1, 1, 1);
}

QPainterPath LineGraphic::decoratedShape() const
{
    QPainterPath result = QGraphicsLineItem::shape();
    // Without anchor records only the plain line shape is used; otherwise the first record
    // supplies both ends' points and directions.
    if (m_anchors.isEmpty())
        return result;
    const AnchorRecord &record = m_anchors.first();
    const double w = pen().widthF();
    const QPainterPath start = anchorPath(w, m_startAnchor, record.startPoint, record.startDirection);
    // An end whose decoration yields an empty path is not united in.
    if (!start.isEmpty())
        result |= start;
    const QPainterPath end = anchorPath(w, m_endAnchor, record.endPoint, record.endDirection);
    if (!end.isEmpty())
        result |= end;
    return result;
}

QPainterPath LineGraphic::shape() const
{
    const QPainterPath decorated = decoratedShape();
    // A selected line is hit anywhere in its whole bounding box; an unselected one only on the
    // line and its decorations.
    if (!isSelected())
        return decorated;
    QPainterPath box;
    box.addRect(decorated.boundingRect());
    return box;
}

void LineGraphic::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    clipPainterToScene(painter);
    QGraphicsLineItem::paint(painter, option, widget);
    paintAnchors(painter);
}

void LineGraphic::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    showContextMenu(event->screenPos());
    event->accept();
}

void LineGraphic::setPen(const QPen &pen)
{
    // Without CAP_PEN a new pen is ignored.
    if (hasCapability(CAP_PEN))
        QGraphicsLineItem::setPen(pen);
}

void LineGraphic::anchorsAboutToChange()
{
    prepareGeometryChange();
}

void LineGraphic::anchorsChanged()
{
    // The anchor records follow the current end points, so changed decorations are placed on the
    // existing line.
    updateAnchorsFromLine(line());
    update();
}

bool LineGraphic::startDrawing(const QPointF &p)
{
    // Both ends start at the press point; m_drawing gates continueDrawing, so moves before a start
    // are refused.
    setLine(QLineF(p, p));
    m_drawing = true;
    return true;
}

bool LineGraphic::continueDrawing(const QPointF &p)
{
    if (!m_drawing)
        return false;
    // p1 stays at the press point; only the second end follows the mouse.
    const QLineF l(line().p1(), p);
    // The decorations widen the bounds, which must be announced before they change.
    prepareGeometryChange();
    setLine(l);
    updateAnchorsFromLine(l);
    return true;
}

void LineGraphic::finishDrawing()
{
    const double a = line().angle();
    // QLineF::angle counts counter-clockwise from 3 o'clock; 360 − a turns it clockwise on screen:
    // a line pointing up (90) is stored as 270, one at 0 stays 0.
    m_rotation = a > 0 ? 360.0 - a : a;
    prepareGeometryChange();
    updateAnchorsFromLine(line());
    m_drawing = false;
}

void LineGraphic::transformAboutMidpoint(const QTransform &op)
{
    const QLineF l = line();
    const QPointF c = (l.p1() + l.p2()) / 2;
    // QTransform applies the leftmost factor first: move the midpoint to the origin, apply op,
    // move back, so the midpoint stays fixed.
    const QTransform t = QTransform::fromTranslate(-c.x(), -c.y()) * op * QTransform::fromTranslate(c.x(), c.y());
    const QLineF mapped(t.map(l.p1()), t.map(l.p2()));
    prepareGeometryChange();
    setLine(mapped);
    updateAnchorsFromLine(mapped);
}

void LineGraphic::scaleTo(double factor)
{
    // Non-positive or NaN factors and the current scale itself are ignored.
    if (!hasCapability(CAP_SCALE_X | CAP_SCALE_Y) || !(factor > 0) || sameScale(factor, m_scale))
        return;
    // The ends already carry m_scale, so only the ratio is applied: going from 2 to 3 scales the
    // line by 1.5 about its midpoint.
    const double k = factor / m_scale;
    m_scale = factor;
    transformAboutMidpoint(QTransform::fromScale(k, k));
}

void LineGraphic::rotateTo(double degrees)
{
    if (!hasCapability(CAP_ROTATE) || qAbs(degrees - m_rotation) < kGeometryEpsilon)
        return;
    // From 30 to 75 degrees the ends turn by 45 about the midpoint.
    double d = degrees - m_rotation;
    // When mirrored or flipped, the step is negated before it is applied.
    if (m_mirrored || m_flipped)
        d = -d;
    m_rotation = degrees;
    transformAboutMidpoint(QTransform().rotate(d, Qt::ZAxis));
}

void LineGraphic::flip()
{
    if (!hasCapability(CAP_FLIP))
        return;
    m_flipped = !m_flipped;
    transformAboutMidpoint(QTransform::fromScale(1, -1));
}

void LineGraphic::mirror()
{
    if (!hasCapability(CAP_MIRROR))
        return;
    m_mirrored = !m_mirrored;
    transformAboutMidpoint(QTransform::fromScale(-1, 1));
}

void LineGraphic::writeXml(AnnotationXmlWriter &writer) const
{
    // Item attributes, transform attributes, pen, then the line element: the order readXml reads
    // them back.
    writeItemAttributes(writer);
    writeTransformAttributes(writer);
    writer.writePen(pen());
    const QLineF l = line();
    writer.writeStartElement(QStringLiteral("line"));
    writer.writeAttribute(QStringLiteral("x1"), AnnotationXmlWriter::number(l.x1()));
    writer.writeAttribute(QStringLiteral("y1"), AnnotationXmlWriter::number(l.y1()));
    writer.writeAttribute(QStringLiteral("x2"), AnnotationXmlWriter::number(l.x2()));
    writer.writeAttribute(QStringLiteral("y2"), AnnotationXmlWriter::number(l.y2()));
    writer.writeEndElement();
}

bool LineGraphic::readXml(AnnotationXmlReader &reader)
{
    if (!readItemAttributes(reader) || !readTransformAttributes(reader))
        return false;
    QPen p;
    if (!reader.enterElement(QStringLiteral("pen")) || !reader.readPen(p))
        return false;
    // The saved cap style is replaced by the class default.
    p.setCapStyle(defaultCapStyle());
    setPen(p);
    if (!reader.enterElement(QStringLiteral("line")))
        return false;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // Each coordinate must lie in the reader's coordinate range, or reading fails.
    constexpr AnnotationXmlReader::Range kEnds = AnnotationXmlReader::kCoordinates;
    if (!reader.readDouble(QStringLiteral("x1"), x1, kEnds) || !reader.readDouble(QStringLiteral("y1"), y1, kEnds)
        || !reader.readDouble(QStringLiteral("x2"), x2, kEnds) || !reader.readDouble(QStringLiteral("y2"), y2, kEnds))
        return false;
    // The end points already carry scale, rotation and mirroring.
    prepareGeometryChange();
    setLine(QLineF(x1, y1, x2, y2));
    updateAnchorsFromLine(line());
    // Moves the reader past the rest of the line element.
    reader.skipCurrentElement();
    return true;
}
