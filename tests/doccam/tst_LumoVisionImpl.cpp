/*
 * Drives the document-camera service through DocCamServiceRig, which plugs virtual cameras
 * scripted with open, start and still results. Each test compares what the service shows: the
 * opened camera's name, the live view's status text, the action-status bits, the message boxes it
 * raises and the signal lines ServiceSignalLog records. Tests plug cameras, start the service and
 * then wait, with waitOpen for a named camera or with settle for retries to run out, before they
 * compare. Cameras are removed and system events are posted through VirtualCameraHub. The shared
 * service comes from getInstance and lives until every getInstance has been matched by a release.
 */
#include "CameraCodes.h"
#include "CameraWidget.h"
#include "DocCamManager.h"
#include "DocCamServiceRig.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "VirtualCameraHub.h"
#include "VirtualDocCam.h"

#include <QtTest>

namespace {

// Status texts the live view shows when no camera is open and when the chosen camera is held
// elsewhere; the tests compare against them exactly.
const QString kNotConnected = QStringLiteral("Camera not connected");
const QString kInUse = QStringLiteral("Camera in use");

// Casts the service's widget to CameraWidget so the tests can read statusText and frame; it is
// only called while the view still exists.
CameraWidget *liveView(LumoVisionIntf *service)
{
    return static_cast<CameraWidget *>(service->cameraWidget());
}

// The service tried a selection and settled: nothing it would still do within a few retries.
void settle()
{
    // Three retry periods, so a pending retry has fired and any retry it schedules has had its
    // turn before the test looks.
    QTest::qWait(DocCamServiceRig::kRetryMs * 3);
}

} // namespace

class TestLumoVisionImpl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theServiceLivesUntilItsLastRelease()
    {
        DocCamServiceRig rig;
        // Both calls return the same object, and the QPointer turns null once that object is
        // deleted, which shows when the last release takes effect.
        LumoVisionIntf *first = LumoVisionImpl::getInstance(nullptr);
        LumoVisionIntf *second = LumoVisionImpl::getInstance(nullptr);
        QCOMPARE(second, first);
        const QPointer<QObject> alive(first);
        // After one of the two releases, the service and its view must still exist.
        first->release();
        QVERIFY(alive);
        QVERIFY(first->cameraWidget());
        second->release();
        QVERIFY(!alive);
    }

    // Cameras arrive one after another, each scripted by its open and start results.
    void selectionOpensTheFirstUsableCamera_data()
    {
        // openResults and startResults hold one entry per camera in plug order. opened is the
        // index of the camera expected to open, or -1 for none. status is checked only when none
        // opens, and boxes is the number of in-use boxes expected.
        QTest::addColumn<QList<int>>("openResults");
        QTest::addColumn<QList<int>>("startResults");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("boxes");
        const int busy = CameraCodes::DeviceBusy;
        const int failed = CameraCodes::DeviceError;
        QTest::newRow("first starts") << QList<int>{0, 0} << QList<int>{0, 0} << 0 << QString() << 0;
        QTest::newRow("first fails to start, second starts")
            << QList<int>{0, 0} << QList<int>{failed, 0} << 1 << QString() << 0;
        QTest::newRow("first cannot be opened, second starts")
            << QList<int>{failed, 0} << QList<int>{0, 0} << 1 << QString() << 0;
        // The first camera arrives alone and is found busy before the second is there.
        QTest::newRow("first busy, second starts") << QList<int>{0, 0} << QList<int>{busy, 0} << 1 << QString() << 1;
        // A lone busy camera leaves nothing open, so the view shows kInUse and one box is raised.
        QTest::newRow("only camera busy") << QList<int>{0} << QList<int>{busy} << -1 << kInUse << 1;
        // The first camera fails to start and the second cannot be opened, so neither is used; no
        // box appears because neither was busy.
        QTest::newRow("none usable") << QList<int>{0, failed} << QList<int>{failed, 0} << -1 << kNotConnected << 0;
    }
    void selectionOpensTheFirstUsableCamera()
    {
        QFETCH(QList<int>, openResults);
        QFETCH(QList<int>, startResults);
        QFETCH(int, opened);
        QFETCH(QString, status);
        QFETCH(int, boxes);
        DocCamServiceRig rig;
        rig.start();
        QStringList names;
        // Each camera is plugged and the service settles before the next arrives, so the first
        // camera of a row is always tried alone.
        for (qsizetype i = 0; i < openResults.size(); ++i) {
            names.append(QStringLiteral("Cam %1").arg(i));
            VirtualDocCam *camera = rig.plug(names.last());
            camera->setOpenResult(openResults[i]);
            camera->setStartResult(startResults[i]);
            settle();
        }
        if (opened >= 0) {
            QVERIFY(rig.waitOpen(names[opened]));
        } else {
            // With nothing open, the name is empty and no action bits are set.
            QCOMPARE(rig.service->docCamName(), QString());
            QCOMPARE(liveView(rig.service)->statusText(), status);
            QCOMPARE(rig.service->actionStatus(), 0u);
        }
        QCOMPARE(rig.boxes.shown().size(), boxes);
        if (boxes) {
            // Only the first box is checked; its three texts and its fromService flag are fixed.
            const MessageBoxes::Request &box = rig.boxes.shown().first();
            QCOMPARE(box.title, QStringLiteral("Lumo DocCam in use!"));
            QCOMPARE(box.text, QStringLiteral("Other applications are using the DocCam."));
            QCOMPARE(box.informativeText, QStringLiteral("Please try to close some applications and try again."));
            QVERIFY(box.fromService);
        }
    }

    void aBusyCameraIsRetriedWithOneBoxOnly()
    {
        DocCamServiceRig rig;
        // The camera is plugged before the service starts, so the first selection already finds it
        // busy.
        VirtualDocCam *camera = rig.plug(QStringLiteral("Busy"));
        camera->setStartResult(CameraCodes::DeviceBusy);
        rig.start();
        QTRY_COMPARE(liveView(rig.service)->statusText(), kInUse);
        // After several retries there is still only one box, and the status stays kInUse.
        settle();
        QCOMPARE(rig.boxes.shown().size(), 1);
        QCOMPARE(liveView(rig.service)->statusText(), kInUse);

        // The other program lets go: the next retry opens it.
        camera->setStartResult(0);
        QVERIFY(rig.waitOpen(QStringLiteral("Busy")));
        // Succeeding on a retry raises no second box.
        QCOMPARE(rig.boxes.shown().size(), 1);
    }

    void theConnectSignalWaitsForTheFirstPicture()
    {
        DocCamServiceRig rig;
        rig.plug(QStringLiteral("Doc"));
        rig.start();
        QList<bool> pictureAtSignal;
        QStringList names;
        // The handler records the name, and whether isDocCamConnected is already true at the
        // moment the signal arrives.
        connect(rig.service, &LumoVisionIntf::docCamConnected, this, [&](const QString &name) {
            names.append(name);
            pictureAtSignal.append(rig.service->isDocCamConnected());
        });
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        QTRY_COMPARE(names, QStringList{QStringLiteral("Doc")});
        // Exactly one signal arrives, and isDocCamConnected was already true when it did.
        QCOMPARE(pictureAtSignal, QList<bool>{true});
    }

    void releaseAndReconnectHandTheCameraOver()
    {
        DocCamServiceRig rig;
        rig.start();
        // With no camera plugged, both calls return -1000.
        QCOMPARE(rig.service->releaseDocCam(), -1000);
        QCOMPARE(rig.service->reconnectDocCam(), -1000);

        VirtualDocCam *camera = rig.plug(QStringLiteral("Doc"));
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        ServiceSignalLog log(rig.service);
        // Releasing the open camera emits one status line with no bits set, clears the name and
        // shows kNotConnected.
        QCOMPARE(rig.service->releaseDocCam(), 0);
        QCOMPARE(log.take(), QStringList{QStringLiteral("status 0x0")});
        QCOMPARE(rig.service->docCamName(), QString());
        QCOMPARE(liveView(rig.service)->statusText(), kNotConnected);

        // The other program holds it now: reconnecting fails quietly and is not retried.
        camera->setStartResult(CameraCodes::DeviceBusy);
        // A busy camera makes reconnectDocCam return -2005 instead of 0.
        QCOMPARE(rig.service->reconnectDocCam(), -2005);
        camera->setStartResult(0);
        // The camera is freed and the test waits: the name stays empty and no box appears, so no
        // retry had been scheduled.
        settle();
        QCOMPARE(rig.service->docCamName(), QString());
        QCOMPARE(rig.boxes.shown().size(), 0);
        QCOMPARE(liveView(rig.service)->statusText(), kNotConnected);

        // A free camera reconnects with 0 and opens.
        QCOMPARE(rig.service->reconnectDocCam(), 0);
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        // Reconnecting an open camera leaves it as it is.
        log.take();
        // Calling it again on the open camera emits no cleared status, so the camera was not
        // closed.
        QCOMPARE(rig.service->reconnectDocCam(), 0);
        settle();
        QVERIFY(!log.lines.contains(QStringLiteral("status 0x0")));
        QVERIFY(rig.service->isDocCamConnected());
        QCOMPARE(rig.boxes.shown().size(), 0);
    }

    void aRetryPendingAtReleaseDoesNotTakeTheCameraBack()
    {
        DocCamServiceRig rig;
        VirtualDocCam *camera = rig.plug(QStringLiteral("Doc"));
        camera->setStartResult(CameraCodes::DeviceBusy);
        rig.start();
        QTRY_COMPARE(liveView(rig.service)->statusText(), kInUse);
        // Release comes while the busy camera is still being retried; freeing the camera
        // afterwards and settling still leaves the name empty.
        QCOMPARE(rig.service->releaseDocCam(), 0);
        camera->setStartResult(0);
        settle();
        QCOMPARE(rig.service->docCamName(), QString());
    }

    void removalKeepsOrReplacesTheCurrentCamera()
    {
        DocCamServiceRig rig;
        rig.start();
        VirtualDocCam *first = rig.plug(QStringLiteral("A"));
        QVERIFY(rig.waitOpen(QStringLiteral("A")));
        // B and C arrive while A is open, and the service does not switch to them.
        VirtualDocCam *second = rig.plug(QStringLiteral("B"));
        VirtualDocCam *third = rig.plug(QStringLiteral("C"));
        settle();
        ServiceSignalLog log(rig.service);

        // Removing a camera that is not open keeps A and emits no disconnected line.
        VirtualCameraHub::instance()->removeCamera(second);
        settle();
        QCOMPARE(rig.service->docCamName(), QStringLiteral("A"));
        QVERIFY(!log.lines.contains(QStringLiteral("disconnected")));

        // Removing the open camera emits one disconnected line and opens C, the only camera left,
        // with one connected line.
        VirtualCameraHub::instance()->removeCamera(first);
        QVERIFY(rig.waitOpen(QStringLiteral("C")));
        QCOMPARE(log.lines.count(QStringLiteral("disconnected")), 1);
        QCOMPARE(log.lines.count(QStringLiteral("connected C")), 1);

        log.take();
        // Removing the last camera resets the name, the connection, the status text and the action
        // bits.
        VirtualCameraHub::instance()->removeCamera(third);
        QTRY_COMPARE(log.lines.count(QStringLiteral("disconnected")), 1);
        QCOMPARE(rig.service->docCamName(), QString());
        QVERIFY(!rig.service->isDocCamConnected());
        QCOMPARE(liveView(rig.service)->statusText(), kNotConnected);
        QCOMPARE(rig.service->actionStatus(), 0u);
    }

    void theSettingsChooseWhichCameraIsTheDocumentCamera_data()
    {
        // listedIds is stored under camera/docCamIds before the service starts; opened names the
        // camera expected to open.
        QTest::addColumn<QStringList>("listedIds");
        QTest::addColumn<QString>("opened");
        QTest::newRow("no ids listed: the first external camera") << QStringList() << "First";
        QTest::newRow("ids listed: the listed camera") << QStringList{"1234:5678"} << "Listed";
    }
    void theSettingsChooseWhichCameraIsTheDocumentCamera()
    {
        QFETCH(QStringList, listedIds);
        QFETCH(QString, opened);
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setValue(QStringLiteral("camera/docCamIds"), listedIds);
        QList<VirtualDocCam *> cameras;
        {
            DocCamServiceRig rig;
            rig.start();
            // Both cameras share vendor 0x1234, but only Listed has product 0x5678, so only Listed
            // matches the id 1234:5678. An empty list opens First, which is attached first.
            for (const auto &[name, product] : {std::pair{"First", 0x2222u}, std::pair{"Listed", 0x5678u}}) {
                VirtualCameraProfile profile = DocCamServiceRig::profile(QString::fromLatin1(name));
                profile.identity.vendorId = 0x1234;
                profile.identity.productId = product;
                cameras.append(new VirtualDocCam(profile));
                // These cameras are attached straight to the manager rather than through rig.plug,
                // so the test owns them and releases them itself.
                DocCamManager::getDocCamManager({})->deviceAttached(cameras.last(), CameraDeviceSink::Origin::Device);
            }
            QVERIFY(rig.waitOpen(opened));
        }
        // The cameras are released after the rig's scope has ended. The setting is then cleared so
        // that later tests start with no ids listed.
        for (VirtualDocCam *camera : std::as_const(cameras))
            camera->release();
        settings->setValue(QStringLiteral("camera/docCamIds"), QVariant());
        settings->release();
    }

    void removalOfAnUnlistedCameraChangesNothing()
    {
        DocCamServiceRig rig;
        rig.start();
        rig.plug(QStringLiteral("Doc"));
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        // Never plugged, so never listed; the test holds its only reference.
        auto *stranger = new VirtualDocCam(DocCamServiceRig::profile(QStringLiteral("Stranger")));
        // The QPointer shows whether the service deletes a camera it never listed.
        const QPointer<VirtualDocCam> alive(stranger);
        ServiceSignalLog log(rig.service);
        // The removal is reported to the service directly, bypassing the hub.
        rig.service->docCamRemoved(stranger);
        // Flushes pending deleteLater calls, so any deletion the service had scheduled has already
        // happened when alive is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        // No signals at all, and Doc stays open.
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(rig.service->docCamName(), QStringLiteral("Doc"));
        stranger->release();
    }

    void systemEventsCloseAndReselect()
    {
        DocCamServiceRig rig;
        rig.plug(QStringLiteral("Doc"));
        rig.start();
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        ServiceSignalLog log(rig.service);

        // System event 0 closes the open camera and emits one cleared status.
        VirtualCameraHub::instance()->postSystemEvent(0);
        QTRY_COMPARE(rig.service->docCamName(), QString());
        QCOMPARE(log.take(), QStringList{QStringLiteral("status 0x0")});

        // System event 1 selects again and reopens Doc.
        VirtualCameraHub::instance()->postSystemEvent(1);
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        QTRY_VERIFY(log.lines.contains(QStringLiteral("connected Doc")));

        // Selecting again over the open camera closes it first instead of finding it busy.
        log.take();
        VirtualCameraHub::instance()->postSystemEvent(1);
        QTRY_VERIFY(log.lines.contains(QStringLiteral("connected Doc")));
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        // No box, no kInUse status and some action bits set: the camera was reopened, not found
        // busy.
        QCOMPARE(rig.boxes.shown().size(), 0);
        QVERIFY(liveView(rig.service)->statusText() != kInUse);
        QVERIFY(rig.service->actionStatus() != 0u);
    }

    // The parent given to the service deletes the live view while a camera shows in it: the service lets the
    // stream go without calling into the view being destroyed (a sanitized build reports the use of its freed
    // members otherwise), and keeps working without a view.
    void deletingTheViewsParentClosesOnlyTheStream()
    {
        DocCamServiceRig rig;
        rig.plug(QStringLiteral("Doc"));
        auto *parent = new QWidget;
        // The service is created here with its own parent instead of through rig.start.
        rig.service = static_cast<LumoVisionImpl *>(LumoVisionImpl::getInstance(parent));
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        const QPointer<QWidget> view(rig.service->cameraWidget());
        QVERIFY(view);
        ServiceSignalLog log(rig.service);

        // After the parent is deleted, the service reports no view, no camera name and no
        // connection, rotate returns -1000, and exactly one cleared status is emitted.
        delete parent;
        QVERIFY(!view);
        QVERIFY(!rig.service->cameraWidget());
        QCOMPARE(rig.service->docCamName(), QString());
        QVERIFY(!rig.service->isDocCamConnected());
        QCOMPARE(rig.service->rotate(), -1000);
        QCOMPARE(log.take(), QStringList{QStringLiteral("status 0x0")});
        // Nothing is left that would still deliver to the freed view.
        QTest::qWait(100);
        // Both calls run with no view and must simply return.
        rig.service->hideCameraWidget();
        rig.service->resizeCameraWidget(QSize(320, 240));
    }

    void notificationsSetTheStatus()
    {
        DocCamServiceRig rig;
        rig.start();
        // The first in-use notification sets kInUse and raises one box; the repeat raises none.
        rig.service->notificationReceived(QStringLiteral("LMDocCamInUseNotification"));
        QCOMPARE(liveView(rig.service)->statusText(), kInUse);
        rig.service->notificationReceived(QStringLiteral("LMDocCamInUseNotification"));
        QCOMPARE(rig.boxes.shown().size(), 1);
        // A no-camera notification sets kNotConnected, after which the next in-use notification
        // raises a box again.
        rig.service->notificationReceived(QStringLiteral("LMNoDoCamNotification"));
        QCOMPARE(liveView(rig.service)->statusText(), kNotConnected);
        rig.service->notificationReceived(QStringLiteral("LMDocCamInUseNotification"));
        QCOMPARE(rig.boxes.shown().size(), 2);
    }

    void cameraWidgetSizeFollowsTheRotation_data()
    {
        // turns is how many times rotate is called, each awaited through rotationChanged. expected
        // is the size returned for an 800x600 request with a 1600x1200 camera.
        QTest::addColumn<int>("turns");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("0") << 0 << QSize(800, 600);
        // A quarter turn makes the picture 1200 wide by 1600 high; fitted to a height of 600, its
        // width is 600*1200/1600 = 450.
        QTest::newRow("90") << 1 << QSize(450, 600);
        QTest::newRow("180") << 2 << QSize(800, 600);
        QTest::newRow("270") << 3 << QSize(450, 600);
    }
    void cameraWidgetSizeFollowsTheRotation()
    {
        QFETCH(int, turns);
        QFETCH(QSize, expected);
        DocCamServiceRig rig;
        rig.start();
        // With no camera open, the requested size comes back unchanged.
        QCOMPARE(rig.service->cameraWidgetSizeFor(QSize(800, 600)), QSize(800, 600));
        rig.plug(DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(1600, 1200)));
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        QSignalSpy rotated(rig.service, &LumoVisionIntf::rotationChanged);
        for (int i = 0; i < turns; ++i) {
            QCOMPARE(rig.service->rotate(), 0);
            QTRY_COMPARE(rotated.size(), i + 1);
        }
        QCOMPARE(rig.service->cameraWidgetSizeFor(QSize(800, 600)), expected);
    }

    void theLiveViewPaintsTheVirtualCamera()
    {
        DocCamServiceRig rig;
        rig.plug(QStringLiteral("Doc"));
        rig.start();
        rig.service->resizeCameraWidget(QSize(320, 240));
        rig.service->showCameraWidget();
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));

        // Each paint asks for the next frame, so the picture keeps changing while the view is shown.
        const qint64 firstKey = liveView(rig.service)->frame().getQImage().cacheKey();
        QTRY_VERIFY(liveView(rig.service)->frame().getQImage().cacheKey() != firstKey);

        // A CameraWidget built with null arguments and sized like the live view gives a reference
        // grab, and the live view's grab must differ from it.
        CameraWidget empty(nullptr, nullptr);
        empty.resize(rig.service->cameraWidget()->size());
        const QImage painted = rig.service->cameraWidget()->grab().toImage();
        const QImage background = empty.grab().toImage();
        QCOMPARE(painted.size(), background.size());
        QVERIFY(painted != background);
        rig.service->hideCameraWidget();
        QVERIFY(!rig.service->cameraWidget()->isVisible());
    }

    void closingWithAStillPendingAbortsIt()
    {
        DocCamServiceRig rig(DocCamServiceRig::noStillTimeoutMs());
        VirtualDocCam *camera = rig.plug(QStringLiteral("Doc"));
        rig.start();
        QVERIFY(rig.waitOpen(QStringLiteral("Doc")));
        // The camera never delivers a still, so the request stays pending until the system event
        // closes the camera.
        camera->setStillBehaviour(VirtualDocCam::StillBehaviour::Never);
        QCOMPARE(rig.service->requestHQImage(), 0);
        ServiceSignalLog log(rig.service);
        VirtualCameraHub::instance()->postSystemEvent(0);
        // Closing aborts the pending request with -1000, and this comes before the cleared status.
        QTRY_COMPARE(log.lines, (QStringList{QStringLiteral("aborted -1000"), QStringLiteral("status 0x0")}));
        // The time-out was stopped with it.
        QTest::qWait(rig.hqTimeoutMs * 2);
        // There are still only two lines after twice the time-out, so no time-out line followed.
        QCOMPARE(log.lines.size(), 2);
    }
};

QUILLO_TEST_MAIN(TestLumoVisionImpl)
#include "tst_LumoVisionImpl.moc"
