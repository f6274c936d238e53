/*
 * Gives every annotation graphic its shared behaviour, tied to its QGraphicsItem through m_item.
 * It keeps the scale, rotation, flip and mirror state, and applyTransform rebuilds the item's
 * whole transform from that state. It keeps the start and end decorations of strokes as
 * AnchorRecord entries: the updateAnchorsFrom* methods fill m_anchors from a line or a path, and
 * paintAnchors and unitedWithAnchors then draw and bound them at the current pen width, so the
 * records must be refilled whenever the stroke changes. The virtual pen, brush, text, drawing and
 * XML hooks do nothing here, and the attribute and path helpers serve the subclasses' XML code.
 */
#include "BaseGraphic.h"

#include "AnnotationXmlReader.h"
#include "AnnotationXmlWriter.h"
#include "Canvas.h"
#include "GraphicFactory.h"
#include "GraphicGeometry.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QImage>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <cmath>

namespace {

// Decoration sizes relative to the pen width: large enough to read at the default 4-pixel pen, small
// enough not to swamp short strokes.
constexpr double kSquareSize = 1.6;
constexpr double kCircleSize = 2.0;
constexpr double kDiamondSize = 1.6;
// At the default 4-pixel pen an arrow head is 8 units wide at its base and 6.4 long, a circle is 8
// across, and a square or diamond is 6.4 on a side.
constexpr double kArrowBaseWidth = 2.0;
constexpr double kArrowLength = 1.6;
// The arrow's base sits this far (in item units) behind the end point so that the round cap of the
// stroke disappears under the head.
constexpr double kArrowSetBack = 2.0;
// Weight of the point next to an end when averaging the end direction; it halves per step down to 1,
// so that the nearest points steer the direction most.
constexpr double kFirstDirectionWeight = 4.0;

// A unit square centred on the origin, so that once scaled and rotated it stays centred on the
// point it is placed at.
QPainterPath unitRectPath()
{
    QPainterPath path;
    path.addRect(QRectF(-0.5, -0.5, 1, 1));
    return path;
}

// Every caller passes sx equal to sy, so the order of scaling and rotation makes no difference;
// the shape ends up centred on p.
QPainterPath placedUnitPath(const QPainterPath &unit, double sx, double sy, double angle, const QPointF &p)
{
    QTransform t;
    t.scale(sx, sy);
    t.rotate(angle, Qt::ZAxis);
    return QTransform::fromTranslate(p.x(), p.y()).map(t.map(unit));
}

// Reads any element as a point, including the control points of curves.
QPointF elementPoint(const QPainterPath &path, int index)
{
    const QPainterPath::Element e = path.elementAt(index);
    return QPointF(e.x, e.y);
}

// QVector2D holds floats, so coordinates are narrowed here.
QVector2D vectorOf(const QPointF &p)
{
    return QVector2D(float(p.x()), float(p.y()));
}

} // namespace

// m_item may be null; scaleTo, rotateTo, flip, mirror and applyTransform all check for that and
// then do nothing.
BaseGraphic::BaseGraphic(unsigned capabilities, QGraphicsItem *item)
    : m_capabilities(capabilities)
    , m_item(item)
{
}

// Copies the transform state and the decoration records of other but ties them to item; item's own
// QTransform is not touched here.
BaseGraphic::BaseGraphic(const BaseGraphic &other, QGraphicsItem *item)
    : m_capabilities(other.m_capabilities)
    , m_startAnchor(other.m_startAnchor)
    , m_endAnchor(other.m_endAnchor)
    , m_filePath(other.m_filePath)
    , m_freeAspect(other.m_freeAspect)
    , m_item(item)
    , m_scale(other.m_scale)
    , m_rotation(other.m_rotation)
    , m_flipped(other.m_flipped)
    , m_mirrored(other.m_mirrored)
    , m_anchors(other.m_anchors)
{
}

BaseGraphic::~BaseGraphic() = default;

// The base has no stroke: NoPen makes penColor report an invalid colour and makes the decoration
// updates and painting skip this graphic.
QPen BaseGraphic::pen() const
{
    return QPen(Qt::NoPen);
}
void BaseGraphic::setPen(const QPen &)
{
}
QBrush BaseGraphic::brush() const
{
    return QBrush(Qt::NoBrush);
}
void BaseGraphic::setBrush(const QBrush &)
{
}
void BaseGraphic::anchorsAboutToChange()
{
}
void BaseGraphic::anchorsChanged()
{
}
QFont BaseGraphic::font() const
{
    return QFont();
}
QColor BaseGraphic::textColor() const
{
    return QColor();
}
// The text setters report whether anything changed; returning false keeps the editor's restyling
// from counting this graphic as changed.
bool BaseGraphic::setFontFamily(const QString &)
{
    return false;
}
bool BaseGraphic::setFontPointSize(double)
{
    return false;
}
bool BaseGraphic::setTextColor(const QColor &)
{
    return false;
}
bool BaseGraphic::setFontBold(bool)
{
    return false;
}
bool BaseGraphic::setFontItalic(bool)
{
    return false;
}
bool BaseGraphic::setFontUnderline(bool)
{
    return false;
}
int BaseGraphic::shapeKind() const
{
    return 0;
}
void BaseGraphic::setShapeKind(int)
{
}
void BaseGraphic::beforeRemove()
{
}
bool BaseGraphic::startDrawing(const QPointF &)
{
    return false;
}
bool BaseGraphic::continueDrawing(const QPointF &)
{
    return false;
}
void BaseGraphic::finishDrawing()
{
}
void BaseGraphic::writeXml(AnnotationXmlWriter &) const
{
}
bool BaseGraphic::readXml(AnnotationXmlReader &)
{
    return false;
}

// Start and end share changeAnchor, so both go through the same capability check and hooks.
void BaseGraphic::setStartAnchor(int kind)
{
    changeAnchor(m_startAnchor, kind);
}

void BaseGraphic::setEndAnchor(int kind)
{
    changeAnchor(m_endAnchor, kind);
}

// Nothing happens without CAP_ANCHORS or when the kind is unchanged, so the two hooks (empty here)
// run only around a real change, one before the field is written and one after.
void BaseGraphic::changeAnchor(int &anchor, int kind)
{
    if (!hasCapability(CAP_ANCHORS) || kind == anchor)
        return;
    anchorsAboutToChange();
    anchor = kind;
    anchorsChanged();
}

// !(factor > 0) turns away NaN as well as zero and negative factors; an equal factor causes no
// transform rebuild.
void BaseGraphic::scaleTo(double factor)
{
    if (!m_item || !hasCapability(CAP_SCALE_X | CAP_SCALE_Y) || !(factor > 0) || factor == m_scale)
        return;
    m_scale = factor;
    applyTransform();
}

// Differences smaller than kGeometryEpsilon count as no change, so rotating to nearly the same
// angle leaves the transform alone.
void BaseGraphic::rotateTo(double degrees)
{
    if (!m_item || !hasCapability(CAP_ROTATE) || qAbs(degrees - m_rotation) < kGeometryEpsilon)
        return;
    m_rotation = degrees;
    applyTransform();
}

// flip and mirror toggle, so calling either one twice restores the graphic; applyTransform turns
// each into a negative vertical or horizontal scale.
void BaseGraphic::flip()
{
    if (!m_item || !hasCapability(CAP_FLIP))
        return;
    m_flipped = !m_flipped;
    applyTransform();
}

void BaseGraphic::mirror()
{
    if (!m_item || !hasCapability(CAP_MIRROR))
        return;
    m_mirrored = !m_mirrored;
    applyTransform();
}

// An empty path is returned as it is in both forms; otherwise the short form drops the folder.
QString BaseGraphic::fileName(bool fullPath) const
{
    if (fullPath || m_filePath.isEmpty())
        return m_filePath;
    return QFileInfo(m_filePath).fileName();
}

// A hidden pen reports an invalid QColor rather than its leftover colour; brushColor does the same
// for NoBrush.
QColor BaseGraphic::penColor() const
{
    const QPen p = pen();
    return p.style() == Qt::NoPen ? QColor() : p.color();
}

QColor BaseGraphic::brushColor() const
{
    const QBrush b = brush();
    return b.style() == Qt::NoBrush ? QColor() : b.color();
}

Qt::PenCapStyle BaseGraphic::defaultCapStyle()
{
    return Qt::RoundCap;
}

// Rebuilds the whole transform from the stored state each time and replaces the item's previous
// one, so the state changes can come in any order. The pivot is the centre of the item's bounding
// rect. Example: mirrored, scale 2, with both scale capabilities set, gives sx = -2 and sy = 2.
void BaseGraphic::applyTransform()
{
    if (!m_item)
        return;
    const QRectF r = m_item->boundingRect();
    const QPointF c = r.center();
    double sx = m_mirrored ? -1.0 : 1.0;
    double sy = m_flipped ? -1.0 : 1.0;
    if (hasCapability(CAP_SCALE_X))
        sx *= m_scale;
    if (hasCapability(CAP_SCALE_Y))
        sy *= m_scale;
    // One reflection reverses the sense of a rotation, so the angle is negated when exactly one
    // axis is reflected; with both reflected, sx*sy is positive and the angle keeps its sign.
    // Example: mirrored only with rotation 30 gives rotate(-30).
    const double angle = sx * sy < 0 ? -m_rotation : m_rotation;
    // Read from the last call to the first: points move so that the centre is at the origin, then
    // they are rotated, then scaled, then moved back, so the graphic turns and reflects in place.
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(sx, sy);
    t.rotate(angle, Qt::ZAxis);
    t.translate(-c.x(), -c.y());
    m_item->setTransform(t, false);
}

// Builds one decoration as a filled path at p, turned by the unit direction d, which points away
// from the stroke. ANCHOR_NONE, a null direction or an unknown kind give an empty path, which
// every caller skips.
QPainterPath BaseGraphic::anchorPath(double w, int kind, const QPointF &p, const QVector2D &d)
{
    if (kind == ANCHOR_NONE || d.isNull())
        return {};
    // The angle turns "up" (0,-1) onto d, clockwise in y-down coordinates: d=(0,-1) gives 0, (1,0)
    // gives 90, (-1,0) gives -90 and (0,1) gives 180. qBound keeps acos defined when float
    // rounding goes past ±1.
    double angle = std::acos(qBound(-1.0, -double(d.y()), 1.0)) * 180.0 / M_PI;
    if (d.x() < 0)
        angle = -angle;
    switch (kind) {
    // A circle looks the same at any angle, so it is placed without rotation.
    case ANCHOR_CIRCLE: {
        QPainterPath unit;
        unit.addEllipse(QRectF(-0.5, -0.5, 1, 1));
        return placedUnitPath(unit, kCircleSize * w, kCircleSize * w, 0.0, p);
    }
    case ANCHOR_SQUARE:
        return placedUnitPath(unitRectPath(), kSquareSize * w, kSquareSize * w, angle, p);
    case ANCHOR_DIAMOND:
        // The extra 45 degrees stands the square on a corner along the stroke.
        return placedUnitPath(unitRectPath(), kDiamondSize * w, kDiamondSize * w, angle + 45.0, p);
    // A triangle with its tip on the line through p along d and its base across d. Example: w=4,
    // d=(1,0), p=(0,0) give base (-2,0), tip (4.4,0) and corners (-2,4) and (-2,-4).
    case ANCHOR_ARROW: {
        const QPointF dir(d.x(), d.y());
        const QPointF base = p - kArrowSetBack * dir;
        const QPointF tip = base + kArrowLength * w * dir;
        const double half = 0.5 * kArrowBaseWidth * w;
        QPainterPath path;
        path.moveTo(tip);
        path.lineTo(base + half * QPointF(-dir.y(), dir.x()));
        path.lineTo(base + half * QPointF(dir.y(), -dir.x()));
        path.closeSubpath();
        return path;
    }
    default:
        return {};
    }
}

// A line is one piece, and each end's direction points outward along it, from the other end toward
// that end.
void BaseGraphic::updateAnchorsFromLine(const QLineF &line)
{
    if (!hasCapability(CAP_ANCHORS) || pen().style() == Qt::NoPen)
        return;
    // The records are cleared only after the capability and pen checks pass, so a graphic without
    // a stroke keeps its old records.
    m_anchors.clear();
    const QVector2D startDirection = vectorOf(line.p1() - line.p2()).normalized();
    const QVector2D endDirection = vectorOf(line.p2() - line.p1()).normalized();
    m_anchors.append({line.p1(), startDirection, line.p2(), endDirection});
}

namespace {

// The decorations of the piece of path from element s to element e: each end points away from the
// weighted mean of the points within one pen width of it.
AnchorRecord pieceAnchors(const QPainterPath &path, int s, int e, double limit)
{
    const QPointF first = elementPoint(path, s);
    const QPointF last = elementPoint(path, e);
    if (e == s) {
        // A lone move-to has no direction and shows no decoration.
        return {first, QVector2D(), last, QVector2D()};
    }
    // Walks inward from both ends at once, i from s+1 and m from e-1. It stops at the first step
    // where either point is more than one pen width from its end (limit is the width squared, set
    // against squared distances), so both ends always use the same number of points. The weights
    // run 4, 2, 1, 1, …; with three neighbours in range the start direction is first − (4·p1 +
    // 2·p2 + p3)/7.
    const int r = e - 1;
    double g = kFirstDirectionWeight;
    QPointF sumFirst;
    QPointF sumLast;
    double weights = 0;
    for (int i = s + 1, m = r; i <= e; ++i, --m) {
        const QPointF near = elementPoint(path, i);
        const QPointF nearLast = elementPoint(path, m);
        if (squaredDistance(first, near) > limit || squaredDistance(last, nearLast) > limit)
            break;
        sumFirst += g * near;
        sumLast += g * nearLast;
        weights += g;
        if (g > 1)
            g *= 0.5;
    }
    QVector2D startDirection;
    QVector2D endDirection;
    // When even the first neighbour at either end lies beyond the limit, no weight is added, and
    // each end points away from its immediate neighbour instead.
    if (qAbs(weights) < kGeometryEpsilon) {
        startDirection = vectorOf(first - elementPoint(path, s + 1));
        endDirection = vectorOf(last - elementPoint(path, r));
    } else {
        startDirection = vectorOf(first - sumFirst / weights);
        endDirection = vectorOf(last - sumLast / weights);
    }
    return {first, startDirection.normalized(), last, endDirection.normalized()};
}

} // namespace

// Decorations need the capability, a visible pen and at least two elements, so a path that is a
// lone point gets none.
bool BaseGraphic::showsAnchorsFor(const QPainterPath &path) const
{
    return hasCapability(CAP_ANCHORS) && path.elementCount() >= 2 && pen().style() != Qt::NoPen;
}

// Splits the path at each move-to and gives each piece its own record, so a stroke drawn in
// several parts is decorated at the ends of every part. Example: elements M0 L1 L2 M3 L4 give the
// pieces 0–2 and 3–4.
void BaseGraphic::updateAnchorsFromPath(const QPainterPath &path)
{
    if (!showsAnchorsFor(path))
        return;
    QList<int> starts;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo())
            starts.append(i);
    }
    if (starts.isEmpty())
        return;
    m_anchors.clear();
    const double w = pen().widthF();
    for (int k = 0; k < starts.size(); ++k) {
        const int s = starts.at(k);
        // A piece runs up to the element before the next move-to; the last piece runs to the
        // path's final element.
        const int e = k + 1 < starts.size() ? starts.at(k + 1) - 1 : path.elementCount() - 1;
        m_anchors.append(pieceAnchors(path, s, e, w * w));
    }
}

// Treats the whole path as one piece even if it holds further move-tos, so only its first and last
// points get decorations.
void BaseGraphic::updateAnchorsFromOnePiece(const QPainterPath &path)
{
    if (!showsAnchorsFor(path))
        return;
    m_anchors.clear();
    const double w = pen().widthF();
    m_anchors.append(pieceAnchors(path, 0, path.elementCount() - 1, w * w));
}

// Decorations are filled with the stroke pen's brush, so they take the stroke's colour. They are
// sized from the current pen width, not the width when the records were made.
void BaseGraphic::paintAnchors(QPainter *painter) const
{
    const QPen strokePen = pen();
    if (m_anchors.isEmpty() || strokePen.style() == Qt::NoPen)
        return;
    const double w = strokePen.widthF();
    for (const AnchorRecord &record : m_anchors) {
        const QPainterPath start = anchorPath(w, m_startAnchor, record.startPoint, record.startDirection);
        if (!start.isEmpty())
            painter->fillPath(start, strokePen.brush());
        const QPainterPath end = anchorPath(w, m_endAnchor, record.endPoint, record.endDirection);
        if (!end.isEmpty())
            painter->fillPath(end, strokePen.brush());
    }
}

// Grows rect to cover every decoration as anchorPath would build it now; with firstRecordOnly set,
// only the first record counts.
QRectF BaseGraphic::unitedWithAnchors(const QRectF &rect, bool firstRecordOnly) const
{
    QRectF result = rect;
    const double w = pen().widthF();
    for (const AnchorRecord &record : m_anchors) {
        const QPainterPath start = anchorPath(w, m_startAnchor, record.startPoint, record.startDirection);
        if (!start.isEmpty())
            result |= start.boundingRect();
        const QPainterPath end = anchorPath(w, m_endAnchor, record.endPoint, record.endDirection);
        if (!end.isEmpty())
            result |= end.boundingRect();
        if (firstRecordOnly)
            break;
    }
    return result;
}

// Nothing is clipped when clipping is switched off for the whole process, when the item has no
// scene, or when its bounds are empty. The scene rect is mapped into item coordinates as a polygon
// because a rotated item sees it turned; the clip is its overlap with the item's bounds and
// replaces any earlier clip.
void BaseGraphic::clipPainterToScene(QPainter *painter) const
{
    if (!Canvas::clipToScene() || !m_item || !m_item->scene())
        return;
    const QRectF bounds = m_item->boundingRect();
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return;
    QPainterPath clip;
    clip.addRect(bounds);
    QPainterPath sceneArea;
    sceneArea.addPolygon(m_item->mapFromScene(m_item->scene()->sceneRect()));
    clip = clip.intersected(sceneArea);
    painter->setClipPath(clip, Qt::ReplaceClip);
}

// Every graphic pops up the canvas's one shared menu; nothing shows on a scene that is not a
// Canvas or has no menu.
void BaseGraphic::showContextMenu(const QPoint &screenPos) const
{
    if (!m_item)
        return;
    auto *canvas = qobject_cast<Canvas *>(m_item->scene());
    if (canvas && canvas->contextMenu())
        canvas->contextMenu()->popup(screenPos);
}

// Copies item settings and position from source. Children are copied through GraphicFactory and
// placed under this item, so the copy gets children of its own; a child the factory cannot copy is
// left out.
void BaseGraphic::copyItemState(const QGraphicsItem *source)
{
    if (!m_item || !source)
        return;
    m_item->setAcceptDrops(source->acceptDrops());
    m_item->setAcceptHoverEvents(source->acceptHoverEvents());
    m_item->setAcceptTouchEvents(source->acceptTouchEvents());
    m_item->setAcceptedMouseButtons(source->acceptedMouseButtons());
    m_item->setCacheMode(source->cacheMode());
    if (source->hasCursor())
        m_item->setCursor(source->cursor());
    m_item->setFiltersChildEvents(source->filtersChildEvents());
    // A focus proxy only works inside one scene; the copy joins the source's scene later, if at all.
    if (source->focusProxy() && source->focusProxy()->scene() == m_item->scene())
        m_item->setFocusProxy(source->focusProxy());
    // The graphics effect is not shared: installing the source's effect here would take it away from
    // the source.
    m_item->setInputMethodHints(source->inputMethodHints());
    m_item->setOpacity(source->opacity());
    m_item->setPos(source->pos());
    m_item->setTransform(source->transform(), false);
    m_item->setZValue(source->zValue());
    const QList<QGraphicsItem *> children = source->childItems();
    for (QGraphicsItem *child : children) {
        if (QGraphicsItem *copy = GraphicFactory::copy(child))
            copy->setParentItem(m_item);
    }
}

// The clipboard is cleared first and then holds only the image; a null image leaves it as it was.
void BaseGraphic::copyImageToClipboard(const QImage &image)
{
    if (image.isNull())
        return;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(image);
}

// Paints the path in black on a white picture the size of the scene rect, 1024×768 for a default
// canvas. Nothing happens without a scene, with an empty path, or when the pixmap cannot be made,
// as with a zero-sized rect.
void BaseGraphic::copyPathToClipboard(const QPainterPath &path) const
{
    if (!m_item || !m_item->scene() || path.isEmpty())
        return;
    const QRectF sceneRect = m_item->scene()->sceneRect();
    QPixmap pixmap(int(sceneRect.width()), int(sceneRect.height()));
    if (pixmap.isNull())
        return;
    {
        QPainter painter(&pixmap);
        painter.fillRect(sceneRect, Qt::white);
        painter.fillPath(path, QBrush(Qt::black, Qt::SolidPattern));
    }
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setPixmap(pixmap);
}

// Only TYPE_FREEHAND, TYPE_LINE and TYPE_HILITER items store anchor attributes; a graphic without
// an item counts as type 0 and stores none.
bool BaseGraphic::usesAnchorAttributes() const
{
    const int type = m_item ? m_item->type() : 0;
    return type == TYPE_FREEHAND || type == TYPE_LINE || type == TYPE_HILITER;
}

void BaseGraphic::writeItemAttributes(AnnotationXmlWriter &writer) const
{
    // The type goes first, because Canvas::readXml reads it to choose the class before the item
    // exists; m_item must be set.
    writer.writeAttribute(QStringLiteral("type"), QString::number(m_item->type()));
    writer.writeAttribute(QStringLiteral("opacity"), AnnotationXmlWriter::number(m_item->opacity()));
    writer.writeAttribute(QStringLiteral("x"), AnnotationXmlWriter::number(m_item->pos().x()));
    writer.writeAttribute(QStringLiteral("y"), AnnotationXmlWriter::number(m_item->pos().y()));
    writer.writeAttribute(QStringLiteral("z"), AnnotationXmlWriter::number(m_item->zValue()));
}

// Each value is checked against its range set in the reader, and a value it refuses leaves the
// item's current one. The position needs both x and y, and y is not read once x fails. The result
// is the reader's error state alone.
bool BaseGraphic::readItemAttributes(AnnotationXmlReader &reader)
{
    double value = 0;
    if (reader.readDouble(QStringLiteral("opacity"), value, AnnotationXmlReader::kOpacities))
        m_item->setOpacity(value);
    double x = 0;
    double y = 0;
    if (reader.readDouble(QStringLiteral("x"), x, AnnotationXmlReader::kCoordinates)
        && reader.readDouble(QStringLiteral("y"), y, AnnotationXmlReader::kCoordinates))
        m_item->setPos(x, y);
    if (reader.readDouble(QStringLiteral("z"), value, AnnotationXmlReader::kDepths))
        m_item->setZValue(value);
    return !reader.hasError();
}

void BaseGraphic::writeTransformAttributes(AnnotationXmlWriter &writer) const
{
    // Anchor attributes are written only for the types usesAnchorAttributes names, the same test
    // readTransformAttributes makes.
    if (usesAnchorAttributes()) {
        writer.writeAttribute(QStringLiteral("start_anchor"), QString::number(m_startAnchor));
        writer.writeAttribute(QStringLiteral("end_anchor"), QString::number(m_endAnchor));
    }
    writer.writeAttribute(QStringLiteral("scale"), AnnotationXmlWriter::number(m_scale));
    writer.writeAttribute(QStringLiteral("degree"), AnnotationXmlWriter::number(m_rotation));
    writer.writeAttribute(QStringLiteral("flipped"), m_flipped ? QStringLiteral("1") : QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("mirrored"), m_mirrored ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only loads the stored state; applying it to the item is up to the caller. An anchor error stops
// the read before any transform value changes. A missing "flipped" or "mirrored" reads as false.
bool BaseGraphic::readTransformAttributes(AnnotationXmlReader &reader)
{
    int kind = 0;
    if (usesAnchorAttributes()) {
        if (reader.readInt(QStringLiteral("start_anchor"), kind))
            m_startAnchor = kind;
        if (reader.readInt(QStringLiteral("end_anchor"), kind))
            m_endAnchor = kind;
        if (reader.hasError())
            return false;
    }
    double value = 0;
    if (reader.readDouble(QStringLiteral("scale"), value, AnnotationXmlReader::kScales))
        m_scale = value;
    if (reader.readDouble(QStringLiteral("degree"), value, AnnotationXmlReader::kRotations))
        m_rotation = value;
    const QXmlStreamAttributes attrs = reader.attributes();
    m_flipped = attrs.value(QLatin1String("flipped")) == QLatin1String("1");
    m_mirrored = attrs.value(QLatin1String("mirrored")) == QLatin1String("1");
    return !reader.hasError();
}

// Writes the element count and the path's bounds as attributes, then every element as a point,
// control points included. Auto-formatting is off while the points are written, so no line breaks
// go between them, and the writer's setting comes back after the element closes.
void BaseGraphic::writePathElement(AnnotationXmlWriter &writer, const QPainterPath &path)
{
    writer.writeStartElement(QStringLiteral("path"));
    writer.writeAttribute(QStringLiteral("count"), QString::number(path.elementCount()));
    const QRectF bounds = path.boundingRect();
    writer.writeAttribute(QStringLiteral("x"), AnnotationXmlWriter::number(bounds.x()));
    writer.writeAttribute(QStringLiteral("y"), AnnotationXmlWriter::number(bounds.y()));
    writer.writeAttribute(QStringLiteral("w"), AnnotationXmlWriter::number(bounds.width()));
    writer.writeAttribute(QStringLiteral("h"), AnnotationXmlWriter::number(bounds.height()));
    const bool formatting = writer.autoFormatting();
    writer.setAutoFormatting(false);
    for (int i = 0; i < path.elementCount(); ++i)
        writer.writePoint(elementPoint(path, i));
    writer.writeEndElement();
    writer.setAutoFormatting(formatting);
}

// Rebuilds the path from count points: the first starts it and each later one becomes a straight
// segment, so curves saved as control points come back as polylines. The bounds attributes are not
// read. A failed read returns false, and the path keeps the points read so far.
bool BaseGraphic::readPathElement(AnnotationXmlReader &reader, QPainterPath &path)
{
    int count = 0;
    if (!reader.readInt(QStringLiteral("count"), count))
        return false;
    path = QPainterPath();
    for (int i = 0; i < count; ++i) {
        QPointF point;
        if (!reader.readPoint(point))
            return false;
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Moves past the rest of the path element so that the caller continues after it.
    reader.skipCurrentElement();
    return !reader.hasError();
}
