/*
 * Exercises the text and picture items placed on a canvas. A text item's style setters return true
 * only when they change something, and they act on the selected text. Losing focus ends editing
 * and is reported. Copies of both item kinds keep what they show. A large picture is fitted to the
 * canvas by scaling while its position is kept, and an item with no pixmap refuses to start
 * drawing.
 */
#include "TestEnvironment.h"

#include "Canvas.h"
#include "ImageGraphic.h"
#include "TextGraphic.h"

#include <QTextCursor>

class TestTextImageGraphics : public QObject
{
    Q_OBJECT
private slots:
    void settersReportChanges();
    void formatReachesSelectedText();
    void focusLossEndsEditing();
    void copyShowsSameTextReadOnly();
    void pictureShrinksToCanvas_data();
    void pictureShrinksToCanvas();
    void anItemWithoutAPictureIsRefused();
};

void TestTextImageGraphics::settersReportChanges()
{
    TextGraphic text(QStringLiteral("Hello"));
    QCOMPARE(text.textInteractionFlags(), Qt::TextEditorInteraction);
    QVERIFY(text.setFontBold(true));
    QVERIFY(!text.setFontBold(true));
    QVERIFY(text.setFontBold(false));
    QVERIFY(!text.setFontBold(false));
    QVERIFY(text.setFontPointSize(14));
    QVERIFY(!text.setFontPointSize(14));
    // A change of a millionth of a point still counts, so the size is compared exactly rather than
    // rounded to whole points.
    QVERIFY(text.setFontPointSize(14 + 1e-6));
    QVERIFY(text.setTextColor(Qt::red));
    QVERIFY(!text.setTextColor(Qt::red));
    QCOMPARE(text.textColor(), QColor(Qt::red));
    QVERIFY(text.setFontItalic(true));
    QVERIFY(!text.setFontItalic(true));
    QVERIFY(text.setFontUnderline(true));
    QVERIFY(!text.setFontUnderline(true));
    QVERIFY(text.setFontFamily(QStringLiteral("Serif")));
    QVERIFY(!text.setFontFamily(QStringLiteral("Serif")));
}

void TestTextImageGraphics::formatReachesSelectedText()
{
    TextGraphic text(QStringLiteral("Hello"));
    QTextCursor cursor = text.textCursor();
    // Selecting the whole document makes the setters below style existing characters; position 2
    // then reads the format of a character inside "Hello".
    cursor.select(QTextCursor::Document);
    text.setTextCursor(cursor);
    QVERIFY(text.setFontBold(true));
    QVERIFY(text.setTextColor(QColor(0, 0, 255)));
    QTextCursor probe(text.document());
    probe.setPosition(2);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(probe.charFormat().foreground().color(), QColor(0, 0, 255));
}

void TestTextImageGraphics::focusLossEndsEditing()
{
    Canvas canvas;
    auto *text = new TextGraphic(QStringLiteral("note"));
    canvas.addItem(text);
    // The activation event makes the canvas active; without it setFocus would not give the item
    // focus, and clearFocus would have nothing to lose.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&canvas, &activate);
    QList<QGraphicsTextItem *> lost;
    connect(text, &TextGraphic::lostFocus, this, [&lost](QGraphicsTextItem &item) { lost << &item; });
    text->setFocus();
    text->clearFocus();
    QCOMPARE(lost, QList<QGraphicsTextItem *>{text});
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
    // Losing focus switched editing off, so it is switched back on before the second round; the
    // count then shows one report per loss.
    text->setTextInteractionFlags(Qt::TextEditorInteraction);
    text->setFocus();
    text->clearFocus();
    QCOMPARE(lost.size(), 2);
}

void TestTextImageGraphics::copyShowsSameTextReadOnly()
{
    TextGraphic text(QStringLiteral("Hello"));
    QTextCursor cursor = text.textCursor();
    cursor.select(QTextCursor::Document);
    text.setTextCursor(cursor);
    text.setFontItalic(true);
    text.setDefaultTextColor(Qt::darkRed);
    text.setPos(30, 40);
    text.setZValue(6);
    text.scaleTo(2);
    // The original stays editable; only the copy comes out read-only, while its HTML, colour,
    // position, stacking and scale match.
    TextGraphic copy(text);
    QCOMPARE(copy.toHtml(), text.toHtml());
    QCOMPARE(copy.defaultTextColor(), QColor(Qt::darkRed));
    QCOMPARE(copy.pos(), QPointF(30, 40));
    QCOMPARE(copy.zValue(), 6.0);
    QCOMPARE(copy.transform(), text.transform());
    QCOMPARE(copy.textInteractionFlags(), Qt::NoTextInteraction);
}

void TestTextImageGraphics::pictureShrinksToCanvas_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("larger than the canvas") << QSize(2048, 1536) << true;
    QTest::newRow("fits") << QSize(800, 600) << false;
}

void TestTextImageGraphics::pictureShrinksToCanvas()
{
    QFETCH(QSize, size);
    QFETCH(bool, shrinks);
    const QString path = QStringLiteral("/pictures/picture.png");
    QPixmap picture(size);
    picture.fill(Qt::darkCyan);
    Canvas canvas;
    auto *image = new ImageGraphic(picture, path);
    // Drawing starts before the item is in the scene and finishes after it is placed, when the
    // scale is fitted; the scene position must stay at 20, 30 whatever the scale.
    QVERIFY(image->startDrawing(QPointF()));
    canvas.addItem(image);
    image->setPos(20, 30);
    image->finishDrawing();
    // The 2048 x 1536 row expects half scale within 0.001; the 800 x 600 row keeps exactly 1.
    if (shrinks)
        QVERIFY(qAbs(image->graphicScale() - 0.5) < 0.001);
    else
        QCOMPARE(image->graphicScale(), 1.0);
    QVERIFY(QLineF(image->scenePos(), QPointF(20, 30)).length() < 1e-6);
    // false gives the bare file name, true the whole path the item was made with.
    QCOMPARE(image->fileName(false), QStringLiteral("picture.png"));
    ImageGraphic copy(*image);
    QCOMPARE(copy.pixmap().size(), size);
    QCOMPARE(copy.transform(), image->transform());
    QCOMPARE(copy.fileName(true), path);
}

void TestTextImageGraphics::anItemWithoutAPictureIsRefused()
{
    // Missing and unreadable files are refused by the editor's loading (tst_CanvasEditor), before an item is made.
    ImageGraphic empty(QPixmap(), QStringLiteral("/pictures/gone.png"));
    // A null pixmap is refused when drawing starts, and it stays null.
    QVERIFY(!empty.startDrawing(QPointF()));
    QVERIFY(empty.pixmap().isNull());
}

QUILLO_TEST_MAIN(TestTextImageGraphics)
#include "tst_TextImageGraphics.moc"
