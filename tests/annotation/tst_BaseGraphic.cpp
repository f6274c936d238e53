/*
 * Unit tests of the graphic items' shared behaviour: scale, rotation, mirroring and flipping as
 * one transform about the item's centre, and capability masks that make unsupported setters do
 * nothing. They also cover the anchor decorations at line ends, clipping to the canvas, and the
 * copy constructor's handling of child items. The last tests cover the free geometry helpers and
 * the drag-rectangle rule. Each test builds its graphics directly, with no view or editor
 * involved. One static canvas flag is switched during a test and set back to true before it ends.
 */
#include "TestEnvironment.h"

#include "Canvas.h"
#include "FreehandGraphic.h"
#include "GraphicGeometry.h"
#include "ImageGraphic.h"
#include "LineGraphic.h"
#include "ShapeGraphic.h"
#include "TextGraphic.h"

#include <QPainter>

namespace {

// Builds a finished rectangle from the top-left to the bottom-right corner of the given rect, with
// a 2-wide black pen. The caller owns the returned item.
ShapeGraphic *boxShape(const QRectF &rect)
{
    auto *shape = new ShapeGraphic(ShapeGraphic::RECTANGLE);
    shape->setPen(QPen(Qt::black, 2));
    shape->startDrawing(rect.topLeft());
    shape->continueDrawing(rect.bottomRight());
    shape->finishDrawing();
    return shape;
}

// Measures only the linear part of the transform, because the difference of two mapped points
// cancels any translation.
double turnOf(const QTransform &t)
{
    // The angle of the mapped x axis, with y down: clockwise positive.
    const QPointF x = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    return qRadiansToDegrees(std::atan2(x.y(), x.x()));
}

} // namespace

class TestBaseGraphic : public QObject
{
    Q_OBJECT
private slots:
    void scaleToIsAbsoluteAndIgnoresBadFactors_data();
    void scaleToIsAbsoluteAndIgnoresBadFactors();
    void rotateToIgnoresTinyTurns();
    void rotationSenseFollowsMirroring_data();
    void rotationSenseFollowsMirroring();
    void transformTurnsAboutCentre();
    void flipTwiceRestores();
    void capabilityMasksGateEdits();
    void anchorPathGeometry_data();
    void anchorPathGeometry();
    void pathAnchorsFromNearbyPoints_data();
    void pathAnchorsFromNearbyPoints();
    void clipFollowsCanvasFlag();
    void copyItemStateCopiesGraphicChildren();
    void geometryHelpers();
    void dragRectCases_data();
    void dragRectCases();
    void fileNameAndColours();
};

void TestBaseGraphic::scaleToIsAbsoluteAndIgnoresBadFactors_data()
{
    QTest::addColumn<QList<double>>("factors");
    QTest::addColumn<double>("scale");
    // Zero and negative factors are ignored, so the scale stays at 1. In "up then down", 3
    // followed by 0.5 leaves 0.5 rather than 1.5, which shows that each call sets the scale rather
    // than multiplying it.
    QTest::newRow("zero") << QList<double>{0} << 1.0;
    QTest::newRow("negative") << QList<double>{-2} << 1.0;
    QTest::newRow("same") << QList<double>{1} << 1.0;
    QTest::newRow("twice two") << QList<double>{2, 2} << 2.0;
    QTest::newRow("up then down") << QList<double>{3, 0.5} << 0.5;
}

void TestBaseGraphic::scaleToIsAbsoluteAndIgnoresBadFactors()
{
    QFETCH(QList<double>, factors);
    QFETCH(double, scale);
    QScopedPointer<ShapeGraphic> shape(boxShape(QRectF(0, 0, 100, 50)));
    // Each factor goes to scaleTo in turn, and only the final scale is checked, both as the stored
    // value and in both diagonal entries of the transform.
    for (double f : std::as_const(factors))
        shape->scaleTo(f);
    QCOMPARE(shape->graphicScale(), scale);
    QCOMPARE(shape->transform().m11(), scale);
    QCOMPARE(shape->transform().m22(), scale);
}

void TestBaseGraphic::rotateToIgnoresTinyTurns()
{
    QScopedPointer<ShapeGraphic> shape(boxShape(QRectF(0, 0, 100, 50)));
    // A turn of 5e-9 degrees counts as no turn, so the transform stays the identity.
    shape->rotateTo(5e-9);
    QCOMPARE(shape->graphicRotation(), 0.0);
    QVERIFY(shape->transform().isIdentity());
    shape->rotateTo(30);
    // A change this small from the current angle is also dropped, which leaves exactly 30 rather
    // than 30 plus 5e-9.
    shape->rotateTo(30 + 5e-9);
    QCOMPARE(shape->graphicRotation(), 30.0);
}

void TestBaseGraphic::rotationSenseFollowsMirroring_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<double>("shownTurn"); // after undoing the mirroring itself
    // Mirroring or flipping alone reverses the sense in which the turn appears, and doing both
    // cancels out, so the turn shows as +30 again.
    QTest::newRow("plain") << false << false << 30.0;
    QTest::newRow("mirrored") << true << false << -30.0;
    QTest::newRow("flipped") << false << true << -30.0;
    QTest::newRow("both") << true << true << 30.0;
}

void TestBaseGraphic::rotationSenseFollowsMirroring()
{
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(double, shownTurn);
    QScopedPointer<ShapeGraphic> shape(boxShape(QRectF(0, 0, 100, 50)));
    if (mirrored)
        shape->mirror();
    if (flipped)
        shape->flip();
    shape->rotateTo(30);
    // The transform is scale(sx, sy) then the turn: take the mirroring back out to see the turn.
    const QTransform t = shape->transform();
    // Drops the translation, which depends on where the centre lies, and keeps only the 2x2 part.
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    // With linear equal to S·R, multiplying by S again gives S·R·S. When S mirrors a single axis
    // this is the turn by -30, and for S = -I it is the turn by +30.
    const QTransform unmirrored = linear * QTransform::fromScale(mirrored ? -1 : 1, flipped ? -1 : 1);
    QCOMPARE(turnOf(unmirrored), shownTurn);
}

void TestBaseGraphic::transformTurnsAboutCentre()
{
    // The rect is moved away from the origin so that a transform built about the origin would fail
    // this check.
    QScopedPointer<ShapeGraphic> shape(boxShape(QRectF(10, 20, 100, 50)));
    const QPointF centre = shape->boundingRect().center();
    shape->rotateTo(90);
    shape->scaleTo(2);
    shape->mirror();
    // After rotation, scaling and mirroring together, the bounding-rect centre still maps onto
    // itself, so every edit pivots about that centre.
    QCOMPARE(shape->transform().map(centre), centre);
}

void TestBaseGraphic::flipTwiceRestores()
{
    QScopedPointer<ShapeGraphic> shape(boxShape(QRectF(10, 20, 100, 50)));
    shape->rotateTo(20);
    const QTransform before = shape->transform();
    shape->flip();
    // Flipping must change a rotated item's transform. Flipping again must then give back exactly
    // the original transform, and two mirrors do the same.
    QVERIFY(shape->transform() != before);
    shape->flip();
    QCOMPARE(shape->transform(), before);
    shape->mirror();
    shape->mirror();
    QCOMPARE(shape->transform(), before);
}

void TestBaseGraphic::capabilityMasksGateEdits()
{
    TextGraphic text(QStringLiteral("note"));
    // The exact mask values are pinned for each graphic type. Setters outside a type's mask leave
    // the value unchanged, as the checks that follow show.
    QCOMPARE(text.capabilities(), 0xFBF8u);
    text.setPen(QPen(Qt::red, 9));
    text.setBrush(QBrush(Qt::red));
    text.setStartAnchor(ANCHOR_ARROW);
    text.setShapeKind(3);
    // The pen, brush, start anchor and shape kind set above were all ignored by the text graphic,
    // while the font setter reports success.
    QCOMPARE(text.pen().style(), Qt::NoPen);
    QCOMPARE(text.brush().style(), Qt::NoBrush);
    QCOMPARE(text.startAnchor(), 0);
    QCOMPARE(text.shapeKind(), 0);
    QVERIFY(text.setFontItalic(true));

    ImageGraphic image(QPixmap(20, 10));
    QCOMPARE(image.capabilities(), 0xF9F8u);
    // The image graphic rejects text setters by returning false and reports no pen colour, yet
    // rotation still applies to it.
    QVERIFY(!image.setFontItalic(true));
    QVERIFY(!image.setTextColor(Qt::red));
    QVERIFY(!image.penColor().isValid());
    image.rotateTo(45); // the common edits still apply
    QCOMPARE(image.graphicRotation(), 45.0);

    QCOMPARE(ShapeGraphic(0).capabilities(), 0x2FDFDu);
    QCOMPARE(FreehandGraphic().capabilities(), 0x2F9FBu);
    QCOMPARE(LineGraphic().capabilities(), 0x2F9FBu);
    ShapeGraphic shape(0);
    shape.setStartAnchor(ANCHOR_ARROW); // shapes have no decorations
    QCOMPARE(shape.startAnchor(), 0);
}

void TestBaseGraphic::anchorPathGeometry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVector2D>("direction");
    QTest::addColumn<QRectF>("bounds");
    // Pen width 4 at (10, 10).
    QTest::newRow("arrow right") << int(ANCHOR_ARROW) << QVector2D(1, 0) << QRectF(8, 6, 6.4, 8);
    QTest::newRow("arrow down") << int(ANCHOR_ARROW) << QVector2D(0, 1) << QRectF(6, 8, 8, 6.4);
    QTest::newRow("square") << int(ANCHOR_SQUARE) << QVector2D(0, -1) << QRectF(6.8, 6.8, 6.4, 6.4);
    QTest::newRow("circle") << int(ANCHOR_CIRCLE) << QVector2D(1, 0) << QRectF(6, 6, 8, 8);
    QTest::newRow("diamond") << int(ANCHOR_DIAMOND) << QVector2D(0, -1)
                             << QRectF(10 - 3.2 * M_SQRT2, 10 - 3.2 * M_SQRT2, 6.4 * M_SQRT2, 6.4 * M_SQRT2);
    // A circle given no direction, the none kind and an unknown kind (9) all give an empty path,
    // whose bounding rect is a null QRectF.
    QTest::newRow("circle without direction") << int(ANCHOR_CIRCLE) << QVector2D() << QRectF();
    QTest::newRow("none") << int(ANCHOR_NONE) << QVector2D(1, 0) << QRectF();
    QTest::newRow("unknown kind") << 9 << QVector2D(1, 0) << QRectF();
}

void TestBaseGraphic::anchorPathGeometry()
{
    QFETCH(int, kind);
    QFETCH(QVector2D, direction);
    QFETCH(QRectF, bounds);
    const QPainterPath path = BaseGraphic::anchorPath(4, kind, QPointF(10, 10), direction);
    const QRectF actual = path.boundingRect();
    // Compares within 1e-4 because of the √2 in the diamond bounds, and prints the actual rect
    // when the check fails.
    QVERIFY2(
        qAbs(actual.left() - bounds.left()) < 1e-4 && qAbs(actual.top() - bounds.top()) < 1e-4
            && qAbs(actual.width() - bounds.width()) < 1e-4 && qAbs(actual.height() - bounds.height()) < 1e-4,
        qPrintable(
            QStringLiteral("%1 %2 %3 %4").arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
    // For the rightward arrow, the path must start at the tip and then go to the lower and upper
    // base corners in that order.
    if (kind == ANCHOR_ARROW && direction == QVector2D(1, 0)) {
        QCOMPARE(path.elementAt(0).x, 14.4);
        QCOMPARE(QPointF(path.elementAt(1).x, path.elementAt(1).y), QPointF(8, 14));
        QCOMPARE(QPointF(path.elementAt(2).x, path.elementAt(2).y), QPointF(8, 6));
    }
}

void TestBaseGraphic::pathAnchorsFromNearbyPoints_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QVector2D>("startDirection");
    QTest::addColumn<QVector2D>("endDirection");
    // Pen width 4: points within 4 units of an end steer its direction.
    QTest::newRow("far second points use the outermost pair")
        << QList<QPointF>{{0, 0}, {10, 10}, {20, 0}, {30, 10}} << QVector2D(-1, -1).normalized()
        << QVector2D(1, 1).normalized();
    QTest::newRow("near points are averaged, nearest weighing most")
        << QList<QPointF>{{0, 0}, {1, 0}, {2, 1}, {30, 30}, {31, 31}, {32, 31}}
        << QVector2D(-4.0f / 3, -1.0f / 3).normalized() << QVector2D(4.0f / 3, 1.0f / 3).normalized();
    QTest::newRow("one end near, the other far: both use the outermost pair")
        << QList<QPointF>{{0, 0}, {2, 0}, {3, 1}, {20, 20}} << QVector2D(-1, 0) << QVector2D(17, 19).normalized();
}

void TestBaseGraphic::pathAnchorsFromNearbyPoints()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QVector2D, startDirection);
    QFETCH(QVector2D, endDirection);
    FreehandGraphic stroke;
    stroke.setPen(QPen(Qt::black, 4));
    QPainterPath path(points.first());
    for (int i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    stroke.setPath(path);
    // A single open stroke yields a single anchor record covering both of its ends.
    QCOMPARE(stroke.anchors().size(), 1);
    const AnchorRecord record = stroke.anchors().first();
    QCOMPARE(record.startPoint, points.first());
    QCOMPARE(record.endPoint, points.last());
    QVERIFY(qFuzzyCompare(record.startDirection, startDirection));
    QVERIFY(qFuzzyCompare(record.endDirection, endDirection));
}

void TestBaseGraphic::clipFollowsCanvasFlag()
{
    Canvas canvas;
    // Ownership passes to the canvas with addItem, and the canvas deletes the shape when the test
    // ends.
    auto *shape = boxShape(QRectF(900, 700, 300, 200)); // sticks out of the 1024 x 768 canvas
    canvas.addItem(shape);
    QImage image(1200, 1000, QImage::Format_ARGB32);
    QPainter painter(&image);
    Canvas::setClipToScene(true);
    shape->clipPainterToScene(&painter);
    QVERIFY(painter.hasClipping());
    // The clip is the item's pen-widened bounds, starting at (899, 699), cut to the canvas. That
    // leaves 1024 - 899 = 125 across and 768 - 699 = 69 down.
    QCOMPARE(painter.clipBoundingRect(), QRectF(899, 699, 125, 69));
    // Clipping is switched off on the painter so that the next call is judged only on the static
    // flag being false.
    painter.setClipping(false);
    Canvas::setClipToScene(false);
    shape->clipPainterToScene(&painter);
    QVERIFY(!painter.hasClipping());
    // The flag is static and outlives this canvas, so it is put back to true for any later test.
    Canvas::setClipToScene(true);
}

void TestBaseGraphic::copyItemStateCopiesGraphicChildren()
{
    auto *parent = boxShape(QRectF(0, 0, 50, 50));
    parent->setPos(5, 6);
    parent->setOpacity(0.5);
    parent->setZValue(3);
    parent->rotateTo(15);
    auto *childLine = new LineGraphic(parent);
    childLine->setPen(QPen(Qt::blue, 3));
    childLine->startDrawing(QPointF(0, 0));
    childLine->continueDrawing(QPointF(10, 0));
    childLine->finishDrawing();
    // Both of these non-graphic children are owned by the parent and are deleted along with it.
    new QGraphicsRectItem(0, 0, 5, 5, parent);                   // not a graphic: not copied
    // A plain QGraphicsLineItem returns the same type number as a line graphic. The copy must skip
    // it anyway, so the type number alone cannot be what selects the children to copy.
    auto *lookalike = new QGraphicsLineItem(0, 0, 5, 5, parent); // the line type code, but not a graphic
    Q_UNUSED(lookalike);
    // Taking ownership here deletes the parent and all four children when the test ends.
    QScopedPointer<ShapeGraphic> source(parent);
    ShapeGraphic copy(*source);
    QCOMPARE(copy.pos(), QPointF(5, 6));
    QCOMPARE(copy.opacity(), 0.5);
    QCOMPARE(copy.zValue(), 3.0);
    QCOMPARE(copy.transform(), source->transform());
    QCOMPARE(copy.graphicRotation(), 15.0);
    QCOMPARE(copy.path(), source->path());
    QCOMPARE(copy.pen(), source->pen());
    // The copy starts out not drawing, whatever drawing state the source had.
    QVERIFY(!copy.isDrawing());
    // Only the LineGraphic child is copied, as a new object with the same line and pen.
    QCOMPARE(copy.childItems().size(), 1);
    auto *copiedLine = dynamic_cast<LineGraphic *>(copy.childItems().first());
    QVERIFY(copiedLine && copiedLine != childLine);
    QCOMPARE(copiedLine->line(), childLine->line());
    QCOMPARE(copiedLine->pen(), childLine->pen());
}

void TestBaseGraphic::geometryHelpers()
{
    // Together these pin the tolerance of fuzzyEqual between 5e-9, which counts as equal, and
    // 1.5e-8, which does not. The zero and one checks follow the same scale.
    QVERIFY(fuzzyEqual(1.0, 1.0 + 5e-9));
    QVERIFY(!fuzzyEqual(1.0, 1.0 + 1e-8 * 1.5));
    QVERIFY(fuzzyIsZero(-9e-9));
    QVERIFY(fuzzyIsOne(1 - 9e-9));
    // Squared distance from (1, 2) to (4, 6) is 3² + 4² = 25.
    QCOMPARE(squaredDistance(QPointF(1, 2), QPointF(4, 6)), 25.0);
    QVector2D v(1, -2);
    negateVector(v);
    QCOMPARE(v, QVector2D(-1, 2));
}

void TestBaseGraphic::dragRectCases_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("current");
    QTest::addColumn<bool>("freeAspect");
    QTest::addColumn<QRectF>("rect");
    // With free aspect the rect simply spans both points: x from 40 to 100 and y from 100 to 200.
    QTest::newRow("up-left free") << QPointF(100, 100) << QPointF(40, 200) << true << QRectF(40, 100, 60, 100);
    // Square mode takes the shorter side. Here |dx| = 60 and |dy| = 100, so the side is 60, laid
    // out toward the current point on each axis.
    QTest::newRow("up-left square") << QPointF(100, 100) << QPointF(40, 200) << false << QRectF(40, 100, 60, 60);
    QTest::newRow("down-right square") << QPointF(100, 100) << QPointF(130, 200) << false << QRectF(100, 100, 30, 30);
    // The drag goes upward here: |dy| = 80 and |dx| = 30, so the side is 30 and the top is 100 -
    // 30 = 70.
    QTest::newRow("up square") << QPointF(100, 100) << QPointF(130, 20) << false << QRectF(100, 70, 30, 30);
    // A drag of no length still gives a 1 by 1 rect at the start point.
    QTest::newRow("no movement") << QPointF(5, 5) << QPointF(5, 5) << true << QRectF(5, 5, 1, 1);
    // In square mode a zero dy makes the shorter side 0, so the result falls back to the same 1 by
    // 1 rect.
    QTest::newRow("horizontal only") << QPointF(5, 5) << QPointF(25, 5) << false << QRectF(5, 5, 1, 1);
}

void TestBaseGraphic::dragRectCases()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, current);
    QFETCH(bool, freeAspect);
    QFETCH(QRectF, rect);
    QCOMPARE(dragRect(start, current, freeAspect), rect);
}

void TestBaseGraphic::fileNameAndColours()
{
    ImageGraphic image(QPixmap(), QStringLiteral("/pictures/holiday/beach.png"));
    // true gives the path as stored and false gives just its last part.
    QCOMPARE(image.fileName(true), QStringLiteral("/pictures/holiday/beach.png"));
    QCOMPARE(image.fileName(false), QStringLiteral("beach.png"));
    ShapeGraphic shape(0);
    // A NoPen pen reports an invalid pen colour rather than the colour the pen object carries.
    shape.setPen(QPen(Qt::NoPen));
    QVERIFY(!shape.penColor().isValid());
    shape.setPen(QPen(Qt::green));
    QCOMPARE(shape.penColor(), QColor(Qt::green));
    shape.setBrush(QBrush(Qt::blue));
    QCOMPARE(shape.brushColor(), QColor(Qt::blue));
}

QUILLO_TEST_MAIN(TestBaseGraphic)
#include "tst_BaseGraphic.moc"
