/*
 * Drives the capture service against the real document-camera service fed by a virtual camera,
 * with a fresh rig and temporary media folder for each test. init points the save path into that
 * folder, mutes capture sounds and shrinks a series second before any test fetches the capture
 * instance. cleanup releases that instance before the rig is torn down. The tests check which
 * picture a snapshot saves, that captures of a hidden view are fresh and turned, and that
 * unplugging the camera aborts a time-lapse series.
 */
#include "CameraWidget.h"
#include "CaptureImpl.h"
#include "DocCamServiceRig.h"
#include "ModalAnswerer.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "VirtualCameraHub.h"
#include "VirtualDocCam.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The capture service over the real document-camera service and a virtual camera.
class TestCaptureWithDocCam : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and reset in cleanup, so no test sees another test's rig.
    std::unique_ptr<DocCamServiceRig> m_rig;
    // Set only by tests that fetch CaptureImpl::getInstance; cleanup releases it only when set.
    CaptureIntf *m_capture = nullptr;
    std::unique_ptr<QTemporaryDir> m_media;

    // Plugs a camera with a 320x240 stream and 640x480 stills, starts the service and shows the
    // live view, because frames reach the stream only while the view paints. Returns null when the
    // camera does not open in time, so callers QVERIFY the result.
    VirtualDocCam *plugAndStart()
    {
        VirtualCameraProfile profile = DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240));
        profile.stillSize = QSize(640, 480);
        VirtualDocCam *camera = m_rig->plug(profile);
        m_rig->start();
        m_rig->service->showCameraWidget();
        return m_rig->waitOpen(QStringLiteral("Doc")) ? camera : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_media = std::make_unique<QTemporaryDir>();
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setSavePath(m_media->path() + QLatin1Char('/'));
        settings->release();
        CaptureEnvironment environment = CaptureEnvironment::system();
        // Swallows every sound, so captures stay silent during tests.
        environment.playSound = [](const QString &) {};
        // A series second lasts 5 ms.
        environment.msPerSecond = 5;
        // Set before any test fetches the capture instance.
        CaptureImpl::setEnvironment(environment);
        m_rig = std::make_unique<DocCamServiceRig>();
    }

    void cleanup()
    {
        if (m_capture)
            m_capture->release();
        m_capture = nullptr;
        m_rig.reset();
    }

    // Only a delivered still saves at 640x480. A refused still, one that never comes, or a null
    // still each save the 320x240 stream frame instead.
    void snapshotWithAndWithoutStills_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QSize>("saved");
        QTest::newRow("still delivered") << int(VirtualDocCam::StillBehaviour::Deliver) << QSize(640, 480);
        QTest::newRow("still refused") << int(VirtualDocCam::StillBehaviour::Refuse) << QSize(320, 240);
        QTest::newRow("still never comes") << int(VirtualDocCam::StillBehaviour::Never) << QSize(320, 240);
        QTest::newRow("null still") << int(VirtualDocCam::StillBehaviour::DeliverNull) << QSize(320, 240);
    }
    void snapshotWithAndWithoutStills()
    {
        QFETCH(int, behaviour);
        QFETCH(QSize, saved);
        VirtualDocCam *camera = plugAndStart();
        QVERIFY(camera);
        // Set before the capture is requested, so the first still request already meets this
        // behaviour.
        camera->setStillBehaviour(VirtualDocCam::StillBehaviour(behaviour), DocCamServiceRig::kStillDelayMs);
        m_capture = CaptureImpl::getInstance();
        // The status mask is the same before and after the snapshot, so a capture leaves the
        // available actions unchanged.
        QCOMPARE(m_capture->actionStatus(), 7u);
        QSignalSpy snapshots(m_capture, &CaptureIntf::docCamImageCaptured);
        QString path;
        // The saved path is taken from the signal below, not from path.
        QCOMPARE(m_capture->captureVision(&path), 0);
        // Announced once it is on the disk.
        QTRY_COMPARE(snapshots.count(), 1);
        path = snapshots.first().at(0).toString();
        QCOMPARE(QImageReader(path).size(), saved);
        // Exactly one JPEG lands in the folder, so a fallback does not also save a late still.
        QCOMPARE(QDir(m_media->path()).entryList({QStringLiteral("*.jpg")}).size(), 1);
        QCOMPARE(m_capture->actionStatus(), 7u);
    }

    // Frames reach the stream only when the live view paints. With the view hidden (or minimised) a capture
    // still gets a picture of this moment, frozen, zoomed, mirrored and turned as the view would show it,
    // while the hidden view itself gets no frames.
    void capturesOfAHiddenViewAreFresh()
    {
        VirtualCameraProfile profile = DocCamServiceRig::profile(QStringLiteral("Doc"), QSize(320, 240));
        // With hqImage off, captures come from the 320x240 stream frames.
        profile.capabilities.hqImage = false;
        m_rig->plug(profile);
        m_rig->start();
        QVERIFY(m_rig->waitOpen(QStringLiteral("Doc")));
        m_rig->service->hideCameraWidget();
        auto *view = static_cast<CameraWidget *>(m_rig->service->cameraWidget());
        // The cache key of the image the hidden view holds; it must be unchanged after both
        // captures.
        const qint64 shown = view->frame().getQImage().cacheKey();
        m_capture = CaptureImpl::getInstance();
        QSignalSpy snapshots(m_capture, &CaptureIntf::docCamImageCaptured);
        QString path;
        QCOMPARE(m_capture->captureVision(&path), 0);
        // The second capture follows a new frame of the camera's, however long a busy machine makes it wait.
        QImage captured;
        QCOMPARE(m_rig->service->grabCurrentFrame(&captured), 0);
        // Polls until the service's current frame differs from the one grabbed after the first
        // capture.
        QTRY_VERIFY([&] {
            QImage now;
            m_rig->service->grabCurrentFrame(&now);
            return now != captured;
        }());
        QCOMPARE(m_capture->captureVision(&path), 0);
        QTRY_COMPARE(snapshots.count(), 2);
        const QImage a(snapshots.at(0).at(0).toString());
        const QImage b(snapshots.at(1).at(0).toString());
        QCOMPARE(a.size(), QSize(320, 240));
        // Comparing pixels shows that the second capture holds the later frame.
        QVERIFY2(a != b, "two captures with a new frame between them hold the same picture");
        QCOMPARE(view->frame().getQImage().cacheKey(), shown);

        // The software turn applies to the capture as to the view.
        QCOMPARE(m_rig->service->rotate(), 0);
        // Waits until the service sizes the view for a turned 240x320 frame, so the turn has taken
        // effect before the capture.
        QTRY_COMPARE(m_rig->service->cameraWidgetSizeFor(QSize(240, 320)), QSize(240, 320));
        QCOMPARE(m_capture->captureVision(&path), 0);
        QTRY_COMPARE(snapshots.count(), 3);
        QCOMPARE(QImage(snapshots.at(2).at(0).toString()).size(), QSize(240, 320));
    }

    void unpluggingEndsASeries()
    {
        VirtualDocCam *camera = plugAndStart();
        QVERIFY(camera);
        m_capture = CaptureImpl::getInstance();
        QSignalSpy shots(m_capture, &CaptureIntf::oneTimeLapseImageCaptured);
        QSignalSpy aborted(m_capture, &CaptureIntf::timeLapseImageCaptureAborted);
        QCOMPARE(m_capture->toggleTimeLapseSetup(), 0);
        QCOMPARE(m_capture->setTimeLapseParameters(1000, 10), 0);
        QCOMPARE(m_capture->startTimeLapseCapture(), 0);
        QTRY_VERIFY(shots.count() >= 2);
        // Armed before the unplug, so the box shown on abort is answered with OK; answered() below
        // confirms that it appeared.
        ModalAnswerer result(ModalAnswerer::clickButton(QStringLiteral("OK")));
        VirtualCameraHub::instance()->removeCamera(camera);
        QTRY_COMPARE(aborted.count(), 1);
        QVERIFY(result.answered());
        // The abort carries the files taken so far and the code -1000, which captureVision also
        // returns afterwards.
        QCOMPARE(aborted.first().at(1).toInt(), -1000);
        const QList<QString> files = aborted.first().at(0).value<QList<QString>>();
        QVERIFY(files.size() >= 2);
        for (const QString &file : files)
            QVERIFY(QFile::exists(file));
        // With the camera gone, the mask drops to 1u: document-camera capture fails while screen
        // capture still works.
        QCOMPARE(m_capture->actionStatus(), 1u);
        QString path;
        QCOMPARE(m_capture->captureVision(&path), -1000);
        QCOMPARE(m_capture->captureScreen(&path), 0);
    }
};

QUILLO_TEST_MAIN(TestCaptureWithDocCam)
#include "tst_CaptureWithDocCam.moc"
