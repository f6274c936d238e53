/*
 * Saves screenshots of the annotation panel for visual inspection: first at rest, then with an
 * undo step available, then with each tool's option panel open. After that it saves a second panel
 * built once the service holds a thick, half-transparent shape pen, and then a lone colour wheel.
 * Each picture is taken only once the window is exposed and painted, and after any panel animation
 * has finished. Every save must return a non-empty result for the test to pass.
 */
#include "AnimationWatch.h"
#include "FormChild.h"
#include "Screenshot.h"
#include "TestEnvironment.h"

#include "AnnoPanel.h"
#include "AnnotationImpl.h"
#include "CanvasEditor.h"
#include "ColorWheel.h"

#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QUndoStack>

// Pictures of the annotation strip in each of its states, with its option panels, for a person to look at.
class TestAnnoPanelPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void annotationStrip();
    void colourWheel();
};

void TestAnnoPanelPictures::annotationStrip()
{
    // Kept for the whole test because its member waits track the panel's open and close animations
    // across the tool loop and the second panel.
    AnimationWatch animations;
    AnnotationIntf *service = AnnotationImpl::getInstance();
    AnnoPanel panel;
    panel.show();
    // The screenshot is only taken after the window is exposed and has painted once, so the image
    // never catches a blank window.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    QVERIFY(!Screenshot::save(&panel, QStringLiteral("normal")).isEmpty());

    // Pushing any command onto the editor's undo stack is enough to give the panel an undo step to
    // show. The cast relies on the service instance being an AnnotationImpl.
    static_cast<AnnotationImpl *>(service)->editor()->undoStack()->push(new QUndoCommand(QStringLiteral("step")));
    QVERIFY(AnimationWatch::waitForPaint(&panel));
    QVERIFY(!Screenshot::save(&panel, QStringLiteral("normal-undo-available")).isEmpty());

    // Pairs each tool button's object name with the name its screenshot is saved under.
    const struct
    {
        const char *button;
        const char *name;
    } tools[] = {{"freehandBtn", "freehand"}, {"lineBtn", "line"}, {"shapeBtn", "shape"}, {"textBtn", "text"}};
    for (const auto &tool : tools) {
        QToolButton *button = formChild<QToolButton>(panel, tool.button);
        button->click();
        // Waits for the option panel's opening animation and a repaint, so the picture shows the
        // panel fully open.
        QVERIFY(animations.waitForAnimationsThenPaint(&panel));
        QVERIFY(!Screenshot::save(&panel, QLatin1String(tool.name)).isEmpty());
        // The second click closes the option panel again, and the wait lets it finish closing
        // before the next tool opens its own.
        button->click();
        QVERIFY(animations.waitForAnimations());
    }

    // A thicker, half-transparent pen with another colour and shape.
    service->setShapeThickness(12);
    service->setShapeColor(QColor(1, 131, 255, 128));
    service->setShapeType(3);
    // This second panel is built after the service settings change, and its shape panel is
    // pictured with those settings.
    AnnoPanel chosen;
    chosen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chosen));
    QVERIFY(AnimationWatch::waitForPaint(&chosen));
    formChild<QToolButton>(chosen, "shapeBtn")->click();
    QVERIFY(animations.waitForAnimationsThenPaint(&chosen));
    QVERIFY(!Screenshot::save(&chosen, QStringLiteral("shape-chosen-pen")).isEmpty());
    formChild<QToolButton>(chosen, "shapeBtn")->click();
    // The shape panel is closed first so that only the text panel, with bold and underline
    // pressed, appears in the last picture.
    formChild<QToolButton>(chosen, "textBtn")->click();
    formChild<QPushButton>(chosen, "boldBtn")->click();
    formChild<QPushButton>(chosen, "underlineBtn")->click();
    QVERIFY(animations.waitForAnimationsThenPaint(&chosen));
    QVERIFY(!Screenshot::save(&chosen, QStringLiteral("text-bold-underlined")).isEmpty());
    // Gives back the service instance taken at the start of the test.
    service->release();
}

void TestAnnoPanelPictures::colourWheel()
{
    ColorWheel wheel;
    // A fixed 192 by 192 size keeps the colour wheel picture the same from run to run.
    wheel.resize(192, 192);
    wheel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wheel));
    QVERIFY(AnimationWatch::waitForPaint(&wheel));
    QVERIFY(!Screenshot::save(&wheel, QStringLiteral("colour-wheel")).isEmpty());
}

QUILLO_TEST_MAIN_X11(TestAnnoPanelPictures)
#include "tst_AnnoPanelPictures.moc"
