/*
 * Checks that a CameraFramePaintWatch emits framePainted once, the first time a CameraWidget
 * paints a fetched camera picture. Each test spies on the watch's signal, then drives a view
 * through status text, fetched frames, repaints and showing, and counts the signals.
 */
#include "CameraFramePaintWatch.h"
#include "CameraThrottleController.h"
#include "CameraWidget.h"
#include "TestEnvironment.h"

#include <QSignalSpy>

namespace {

class Throttle : public CameraThrottleController
{
public:
    // Does nothing, so frames reach the view only through the test's direct oneFrameFetched calls.
    void requestNextFrame(CameraWidget *) override {}
};

} // namespace

class TestCameraFramePaintWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a painted camera picture counts, once: not the status text a view shows before, nor other widgets.
    void toldOnceWhenTheFirstPictureIsPainted()
    {
        CameraFramePaintWatch watch;
        QSignalSpy painted(&watch, &CameraFramePaintWatch::framePainted);
        Throttle throttle;
        QWidget window;
        window.resize(400, 300);
        auto *view = new CameraWidget(&throttle, &window);
        view->resize(320, 240);
        view->setStatusText(QStringLiteral("Camera not connected"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Painting the status text and the parent window must not emit the signal within 200 ms.
        view->repaint();
        window.repaint();
        QVERIFY(!painted.wait(200));

        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        view->oneFrameFetched(nullptr, CameraImage(picture));
        QVERIFY(painted.wait(QUILLO_TRY_MS));
        // A second frame and a forced repaint after the first signal must leave the count at one.
        view->oneFrameFetched(nullptr, CameraImage(picture));
        view->repaint();
        QTest::qWait(100);
        QCOMPARE(painted.size(), 1);
    }

    // A picture that arrives in a hidden view is not seen until the view shows it.
    void aHiddenViewsPictureIsNotSeen()
    {
        CameraFramePaintWatch watch;
        QSignalSpy painted(&watch, &CameraFramePaintWatch::framePainted);
        Throttle throttle;
        CameraWidget view(&throttle, nullptr);
        view.resize(320, 240);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        view.oneFrameFetched(nullptr, CameraImage(picture));
        // Fetched while never shown, the picture is not painted, so no signal comes.
        QVERIFY(!painted.wait(200));
        view.show();
        QVERIFY(painted.wait(QUILLO_TRY_MS));
    }
};

QUILLO_TEST_MAIN(TestCameraFramePaintWatch)
#include "tst_CameraFramePaintWatch.moc"
