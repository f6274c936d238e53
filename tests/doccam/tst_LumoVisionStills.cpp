/*
 * Tests how the document-camera service handles still requests against virtual cameras opened
 * through DocCamServiceRig. Each test picks a rig time-out and opens a camera scripted to deliver,
 * refuse or never answer a still, then calls requestHQImage. It checks the return code, the
 * camera's count of still requests and the signal lines ServiceSignalLog records. The cases cover
 * refusals, two requests sharing one still, and each request ending once by still, time-out or
 * unplugging. They also cover copying the live frame and an unasked null still becoming a snapshot
 * saved by CaptureImpl.
 */
#include "CaptureImpl.h"
#include "DocCamServiceRig.h"
#include "TestEnvironment.h"
#include "VirtualCameraHub.h"
#include "VirtualDocCam.h"

#include <QtTest>

class TestLumoVisionStills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestsAreRefusedWithTheirReason()
    {
        DocCamServiceRig rig(DocCamServiceRig::noStillTimeoutMs());
        VirtualCameraProfile noStills = DocCamServiceRig::profile(QStringLiteral("Plain"));
        // A profile without the hqImage capability: the request returns -2000 and never reaches
        // the camera.
        noStills.capabilities.hqImage = false;
        VirtualDocCam *camera = rig.open(noStills);
        QVERIFY(camera);
        QCOMPARE(rig.service->requestHQImage(), -2000);
        QCOMPARE(camera->stillRequests(), 0);

        // The first camera is removed before the next one is opened.
        VirtualCameraHub::instance()->removeCamera(camera);
        VirtualDocCam *refusing = rig.open(DocCamServiceRig::profile(QStringLiteral("Refusing")));
        QVERIFY(refusing);
        // This camera refuses with -77, which requestHQImage passes back unchanged; afterwards, no
        // signal follows even after twice the time-out.
        refusing->setStillBehaviour(VirtualDocCam::StillBehaviour::Refuse, 0, -77);
        ServiceSignalLog log(rig.service);
        QCOMPARE(rig.service->requestHQImage(), -77);
        QTest::qWait(rig.hqTimeoutMs * 2);
        QCOMPARE(log.lines, QStringList());
    }

    void aFrozenPictureGivesNoStill()
    {
        DocCamServiceRig rig(DocCamServiceRig::noStillTimeoutMs());
        VirtualDocCam *camera = rig.open(DocCamServiceRig::profile(QStringLiteral("Doc")));
        QVERIFY(camera);
        QSignalSpy frozen(rig.service, &LumoVisionIntf::freezeStatusChanged);
        // Freezing is awaited through freezeStatusChanged before the still is requested.
        rig.service->toggleFreeze();
        QTRY_COMPARE(frozen.size(), 1);
        ServiceSignalLog log(rig.service);
        // While the picture is frozen, the request returns -2004, nothing reaches the camera and
        // nothing is emitted.
        QCOMPARE(rig.service->requestHQImage(), -2004);
        QTest::qWait(rig.hqTimeoutMs * 2);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(camera->stillRequests(), 0);
    }

    void twoRequestsShareOneStill()
    {
        DocCamServiceRig rig;
        VirtualDocCam *camera = rig.open(DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240)));
        QVERIFY(camera);
        QSignalSpy stills(rig.service, &LumoVisionIntf::hqImageCaptured);
        ServiceSignalLog log(rig.service);
        // The second request, made while the first is pending, also returns 0 but leads to no
        // second still request to the camera and no second still line.
        QCOMPARE(rig.service->requestHQImage(), 0);
        QCOMPARE(rig.service->requestHQImage(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stills.size(), 1, rig.hqTimeoutMs);
        // The still has the camera's 320x240 size.
        QCOMPARE(stills.first().first().value<QImage>().size(), QSize(320, 240));
        // Past the time-out the two requests started: neither ends again.
        QTest::qWait(rig.hqTimeoutMs);
        QCOMPARE(log.lines, QStringList{QStringLiteral("still")});
        QCOMPARE(camera->stillRequests(), 1);
    }

    // However it ends, a request ends once: no time-out follows a still, and nothing follows a time-out.
    void aPendingRequestEndsOnce_data()
    {
        // behaviour is a VirtualDocCam::StillBehaviour stored as an int; end is the single log
        // line the request must end with.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("end");
        QTest::newRow("still") << int(VirtualDocCam::StillBehaviour::Deliver) << QStringLiteral("still");
        QTest::newRow("null still") << int(VirtualDocCam::StillBehaviour::DeliverNull) << QStringLiteral("still null");
        // A camera that never answers ends the request at the service's time-out, with aborted -1.
        QTest::newRow("no still") << int(VirtualDocCam::StillBehaviour::Never) << QStringLiteral("aborted -1");
    }
    void aPendingRequestEndsOnce()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, end);
        const auto still = VirtualDocCam::StillBehaviour(behaviour);
        // A still that comes must come before the time-out; without one the test waits for it.
        DocCamServiceRig rig(still == VirtualDocCam::StillBehaviour::Never ? DocCamServiceRig::noStillTimeoutMs()
                                                                           : DocCamServiceRig::stillTimeoutMs());
        VirtualDocCam *camera = rig.open(DocCamServiceRig::profile(QStringLiteral("Doc")));
        QVERIFY(camera);
        // When the camera answers, it does so after kStillDelayMs.
        camera->setStillBehaviour(still, DocCamServiceRig::kStillDelayMs);
        ServiceSignalLog log(rig.service);
        QCOMPARE(rig.service->requestHQImage(), 0);
        // A request without a still ends at the service's time-out.
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, QStringList{end}, rig.hqTimeoutMs * 2);
        // Past the time-out the request started.
        QTest::qWait(rig.hqTimeoutMs);
        QCOMPARE(log.lines.size(), 1);
        // Nothing is pending any more: the next request asks the camera again and ends again.
        QCOMPARE(rig.service->requestHQImage(), 0);
        // The camera has now been asked twice, once for each request.
        QCOMPARE(camera->stillRequests(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 2, rig.hqTimeoutMs * 2);
    }

    void unpluggingDuringARequestAbortsIt()
    {
        DocCamServiceRig rig(DocCamServiceRig::noStillTimeoutMs());
        VirtualDocCam *camera = rig.open(DocCamServiceRig::profile(QStringLiteral("Doc")));
        QVERIFY(camera);
        camera->setStillBehaviour(VirtualDocCam::StillBehaviour::Never);
        ServiceSignalLog log(rig.service);
        QCOMPARE(rig.service->requestHQImage(), 0);
        // Unplugging with a request pending ends it once with aborted -1000, and its time-out
        // never adds aborted -1.
        VirtualCameraHub::instance()->removeCamera(camera);
        QTRY_VERIFY(log.lines.contains(QStringLiteral("disconnected")));
        QTest::qWait(rig.hqTimeoutMs * 2);
        QCOMPARE(log.lines.count(QStringLiteral("aborted -1000")), 1);
        QCOMPARE(log.lines.count(QStringLiteral("aborted -1")), 0);
    }

    void grabbingTheLiveFrameCopiesIt()
    {
        DocCamServiceRig rig;
        QVERIFY(rig.open(DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240))));
        QImage frame;
        // grabCurrentFrame fills the caller's image with the current frame, at the camera's size.
        QCOMPARE(rig.service->grabCurrentFrame(&frame), 0);
        QCOMPARE(frame.size(), QSize(320, 240));
    }

    // The camera's own capture button sends a still without a picture; it becomes a snapshot.
    void anUnaskedNullStillTakesASnapshot()
    {
        DocCamServiceRig rig;
        CaptureEnvironment environment = CaptureEnvironment::system();
        // Sound playing is replaced with a no-op before the capture service is created, so the
        // test plays nothing.
        environment.playSound = [](const QString &) {};
        CaptureImpl::setEnvironment(environment);
        QVERIFY(rig.open(DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240))));
        CaptureIntf *capture = CaptureImpl::getInstance();
        QSignalSpy saved(capture, &CaptureIntf::docCamImageCaptured);
        ServiceSignalLog log(rig.service);

        // A null image arrives with no request pending. The service logs a still line, and the
        // capture service saves a 320x240 file, the live frame's size.
        rig.service->hqImageArrived(QImage());
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, rig.hqTimeoutMs);
        const QString path = saved.first().first().toString();
        QCOMPARE(QImage(path).size(), QSize(320, 240));
        QCOMPARE(log.lines, QStringList{QStringLiteral("still")});
        // The capture service is released and the saved file is removed.
        capture->release();
        QFile::remove(path);
    }
};

QUILLO_TEST_MAIN(TestLumoVisionStills)
#include "tst_LumoVisionStills.moc"
