/*
 * Drives the capture service end to end against a scripted fake camera and a temporary media
 * folder, covering screen grabs, snapshots and time-lapse series. Each test's init builds a fresh
 * service through create(), whose environment hooks read the camera, free space, writability and
 * sound from fixture fields that tests change between or during captures. Captures are written off
 * the GUI thread and announced afterwards, so tests take a path from the announcing signal through
 * announced() rather than from the call's out-parameter, which stays empty. Before a series
 * starts, a ResultDialog is armed so that the modal shown at the series' end is read and closed.
 */
#include "CaptureImpl.h"
#include "DialogWatchdog.h"
#include "LumoVisionFake.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QtTest>

#include <climits>
#include <memory>
#include <sys/stat.h>

namespace {

// Makes a solid RGB32 picture of one colour, so a saved file's size alone tells which source was
// written.
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The live frame and the still differ in size (320x240 against 640x480), so jpegSize on a saved
// file shows whether the still or the live frame was written.
const QImage kLive = filled(320, 240, qRgb(200, 30, 30));
const QImage kStill = filled(640, 480, qRgb(30, 30, 200));

// Reads only the header's size, and only when the reader identifies the file as JPEG; any other
// format or an unreadable file gives an invalid QSize, so a comparison with a real size fails
// instead of passing on the wrong format.
QSize jpegSize(const QString &path)
{
    QImageReader reader(path);
    return reader.format() == "jpeg" ? reader.size() : QSize();
}

// Longer than a loaded machine takes to write a capture.
constexpr int kWrittenMs = 10000;
// A capture's call on the GUI thread: the picture taken and handed over, on a loaded machine.
constexpr int kTakenMs = 1000;

// Collects the first argument of each recorded emission in emission order, so a test can compare
// every announced path in one check.
QList<QString> signalPaths(const QSignalSpy &spy)
{
    QList<QString> paths;
    for (const QList<QVariant> &arguments : spy)
        paths.append(arguments.at(0).toString());
    return paths;
}

// The path the spy's index-th announcement gave, once it came: each capture is written off the GUI thread, and
// announced once it is on the disk.
QString announced(QSignalSpy &spy, qsizetype index = 0)
{
    // spy.wait returns on each emission, so waiting in slices of the remaining time lets repeated
    // waits share one overall limit of kWrittenMs until the index-th emission arrives; on expiry
    // an empty string is returned rather than failing here.
    QDeadlineTimer deadline(kWrittenMs);
    while (spy.count() <= index && !deadline.hasExpired())
        spy.wait(int(deadline.remainingTime()));
    return spy.count() > index ? spy.at(index).at(0).toString() : QString();
}

// Reads and closes the next result dialog of a time-lapse series.
class ResultDialog
{
public:
    // Each arm replaces the earlier answerer, so it watches for a new modal: the label named
    // resultText is copied into text and OK is clicked. text is cleared first, so a result from an
    // earlier series cannot satisfy later checks.
    void arm()
    {
        text.clear();
        m_answerer = std::make_unique<ModalAnswerer>([this](QWidget *modal) {
            if (auto *label = modal->findChild<QLabel *>(QStringLiteral("resultText")))
                text = label->text();
            ModalAnswerer::clickButton(QStringLiteral("OK"))(modal);
        });
    }
    // False before arm() and until the armed answerer has handled a modal.
    bool shown() const { return m_answerer && m_answerer->answered(); }
    QString text;

private:
    std::unique_ptr<ModalAnswerer> m_answerer;
};

} // namespace

// The fields below feed the service's environment hooks, so a test can change free space,
// writability or the camera before a capture or while one runs.
class TestCaptureImpl : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture and handed to the service through the cameraService hook; deleted in
    // cleanup only after the service is released.
    LumoVisionFake *m_camera = nullptr;
    CaptureImpl *m_service = nullptr;
    std::unique_ptr<QTemporaryDir> m_media;
    QString m_folder;
    // Returned by the freeSpace hook for every path; init sets 1 << 30 bytes (1 GiB), far above
    // the 2 MiB limit the saveChecks rows probe.
    qint64 m_freeSpace = 0;
    bool m_writable = true;
    // Counts playSound calls; tests compare it with the number of captures that were written and
    // announced.
    int m_sounds = 0;

    // Installs the environment before getInstance. Tests that need a changed camera or a changed
    // environment release the service and call this again, so the new setting is already in place
    // when the instance is made.
    void create()
    {
        CaptureEnvironment environment = CaptureEnvironment::system();
        environment.cameraService = [this] { return m_camera; };
        environment.freeSpace = [this](const QString &) { return m_freeSpace; };
        environment.isWritable = [this](const QString &) { return m_writable; };
        environment.playSound = [this](const QString &) { ++m_sounds; };
        // A series second lasts 5 ms, so that a series of several shots takes a fraction of a second.
        environment.msPerSecond = 5;
        CaptureImpl::setEnvironment(environment);
        m_service = static_cast<CaptureImpl *>(CaptureImpl::getInstance());
    }

    // Lists only *.jpg files directly in the folder, the media folder by default, so series
    // subfolders and their shots are not counted.
    QStringList jpegs(const QString &folder = QString()) const
    {
        return QDir(folder.isEmpty() ? m_folder : folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    }

    // The last entry of the listing is taken as the current series, and the result is empty when
    // no series folder exists yet. The result ends in a slash, so shot paths can be matched by
    // prefix.
    QString seriesFolder() const
    {
        const QStringList dirs = QDir(m_folder).entryList({QStringLiteral("Quillo-Time-Lapse_*")}, QDir::Dirs);
        return dirs.isEmpty() ? QString() : m_folder + dirs.last() + QLatin1Char('/');
    }

    // Starts a series of total seconds at the interval; the result dialog of its end is read into result.
    int startSeries(uint total, uint interval, ResultDialog &result)
    {
        // Setup is opened first and the parameters set; the dialog is armed before the start,
        // because the end dialog can appear as soon as the series ends. The start's code is
        // returned for the caller to check.
        m_service->toggleTimeLapseSetup();
        m_service->setTimeLapseParameters(total, interval);
        result.arm();
        return m_service->startTimeLapseCapture();
    }

private Q_SLOTS:
    // Each test gets its own temporary media folder, stored as the save path, plus a connected
    // fake camera showing the live frame, 1 GiB free, a writable folder, a zero sound count and
    // then a fresh service.
    void init()
    {
        m_media = std::make_unique<QTemporaryDir>();
        m_folder = m_media->path() + QStringLiteral("/Media/");
        SettingIntf *settings = SettingImpl::getInstance();
        settings->setSavePath(m_folder);
        settings->release();
        QDir().mkpath(m_folder);
        // The GUI thread makes no file call in the media folder (under the guard): the captures' looks and writes
        // are their writer's.
        UserFolders::mark(m_media->path());
        m_camera = new LumoVisionFake;
        m_camera->setConnected(true, QStringLiteral("Fake"));
        m_camera->setLiveFrame(kLive);
        m_freeSpace = qint64(1) << 30;
        m_writable = true;
        m_sounds = 0;
        create();
    }

    // The service is released before the fake camera it was given is deleted. m_service may
    // already be null when a test released it itself.
    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        delete m_camera;
        m_camera = nullptr;
        UserFolders::unmarkAll();
    }

    // With the camera disconnected before the service is made, status is expected to be 1, a
    // snapshot is refused with -1000, and a screen grab still succeeds. Its path arrives only
    // through the signal, named Quillo-date_time.jpg, and the file has the desktop grab's size.
    void desktopGrabWorksWithoutCamera()
    {
        m_service->release();
        m_camera->setConnected(false);
        create();
        QCOMPARE(m_service->actionStatus(), 1u);
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QString path;
        QCOMPARE(m_service->captureVision(&path), -1000);
        QCOMPARE(m_service->captureScreen(&path), 0);
        QVERIFY(path.isEmpty());
        path = announced(grabs);
        QCOMPARE(signalPaths(grabs), QList<QString>{path});
        QVERIFY(path.startsWith(m_folder + QStringLiteral("Quillo-")));
        QVERIFY(QRegularExpression(QStringLiteral("Quillo-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.jpg$"))
                    .match(path)
                    .hasMatch());
        // Compares with a grab made here through the system grabber, so the check holds on any
        // screen size.
        QCOMPARE(jpegSize(path), CaptureImpl::grabDesktop(CaptureEnvironment::system().grabScreen).size());
        QCOMPARE(m_sounds, 1);
    }

    // A session that cannot grab a screen (Wayland gives null pictures) gets a failure, not a black picture.
    void anUngrabbableScreenIsNotSavedAsACapture()
    {
        m_service->release();
        CaptureEnvironment environment = CaptureEnvironment::system();
        environment.cameraService = [this] { return m_camera; };
        environment.playSound = [this](const QString &) { ++m_sounds; };
        environment.grabScreen = [](QScreen *) { return QPixmap(); };
        CaptureImpl::setEnvironment(environment);
        m_service = static_cast<CaptureImpl *>(CaptureImpl::getInstance());
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QString path;
        // For a null grab, -1 is returned and nothing follows: no file, no signal and no sound.
        QCOMPARE(m_service->captureScreen(&path), -1);
        QVERIFY(path.isEmpty());
        QCOMPARE(grabs.count(), 0);
        QCOMPARE(m_sounds, 0);
        QCOMPARE(jpegs(), QStringList());
    }

    // Captures are readable as the user's other new files are, whatever the umask.
    void capturesGetTheModeOfTheUsersNewFiles_data()
    {
        // Each row pairs a umask with the mode expected on both files: 0666 with the umask's bits
        // cleared, for example 0666 & ~027 = 0640.
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("002") << 002 << 0664;
    }
    void capturesGetTheModeOfTheUsersNewFiles()
    {
        QFETCH(int, umask);
        QFETCH(int, mode);
        // The still request is answered with -2000, which, as the snapshot rows show, makes the
        // snapshot take the live frame at once, with no still to wait for.
        m_camera->setAnswer(QStringLiteral("requestHQImage"), -2000);
        // A write refused would be told in a box.
        MessageBoxScript boxes;
        // The umask is process-wide. The old value is restored only after both captures are
        // announced, so the writer creates both files under the row's mask.
        const mode_t previous = ::umask(mode_t(umask));
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        QString unknown;
        const int screenResult = m_service->captureScreen(&unknown);
        const int snapshotResult = m_service->captureVision(&unknown);
        const QString screen = announced(grabs);
        const QString snapshot = announced(snapshots);
        ::umask(previous);
        QCOMPARE(screenResult, 0);
        QCOMPARE(snapshotResult, 0);
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.lastText()));
        // stat's mode is masked with 0777 so that only the permission bits are compared.
        for (const QString &path : {screen, snapshot}) {
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 0777), mode);
        }
    }

    // Each row scripts the answer to the still request, what the follow-up emits and whether the
    // camera drops during it, and gives the expected return code, the saved size (invalid for
    // none) and whether the follow-up ran while the service waited.
    void snapshotTakesTheStillOrTheLiveFrame_data()
    {
        QTest::addColumn<int>("requestResult");
        QTest::addColumn<int>("still"); // 0 delivered, 1 null still, 2 aborted, 3 never answered here
        QTest::addColumn<bool>("cameraLostMeanwhile");
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<bool>("dialogShown");
        QTest::newRow("still") << 0 << 0 << false << 0 << kStill.size() << true;
        QTest::newRow("stills not supported") << -2000 << 0 << false << 0 << kLive.size() << false;
        QTest::newRow("frozen") << -2004 << 0 << false << 0 << kLive.size() << false;
        QTest::newRow("null still") << 0 << 1 << false << 0 << kLive.size() << true;
        // still 2 emits hqImageCaptureAborted; the row named timed out expects the live frame to
        // be saved instead.
        QTest::newRow("timed out") << 0 << 2 << false << 0 << kLive.size() << true;
        QTest::newRow("saved still, camera gone") << 0 << 0 << true << 0 << kStill.size() << true;
        // Only here, with no still and the camera gone, is nothing saved and -1000 returned.
        QTest::newRow("no still, camera gone") << 0 << 2 << true << -1000 << QSize() << true;
    }
    void snapshotTakesTheStillOrTheLiveFrame()
    {
        QFETCH(int, requestResult);
        QFETCH(int, still);
        QFETCH(bool, cameraLostMeanwhile);
        QFETCH(int, code);
        QFETCH(QSize, saved);
        QFETCH(bool, dialogShown);
        m_camera->setAnswer(QStringLiteral("requestHQImage"), requestResult);
        // Keeps 99 when the follow-up never runs, so the check against 0 in the dialog rows then
        // fails.
        uint statusDuringDialog = 99;
        // The follow-up runs while the service waits for the still. It records the status at that
        // moment and then, as the row says, drops the camera and delivers a still, a null still or
        // an abort.
        m_camera->setStillFollowUp([&](LumoVisionFake *camera) {
            statusDuringDialog = m_service->actionStatus();
            if (cameraLostMeanwhile)
                camera->setConnected(false);
            if (still == 0)
                Q_EMIT camera->hqImageCaptured(kStill);
            else if (still == 1)
                Q_EMIT camera->hqImageCaptured(QImage());
            else
                Q_EMIT camera->hqImageCaptureAborted(-1);
        });
        QSignalSpy status(m_service, &CaptureIntf::actionStatusChanged);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        QString path;
        QCOMPARE(m_service->captureVision(&path), code);
        if (saved.isValid())
            path = announced(snapshots);
        QCOMPARE(jpegs().size(), saved.isValid() ? 1 : 0);
        if (saved.isValid()) {
            QCOMPARE(jpegSize(path), saved);
            QCOMPARE(signalPaths(snapshots), QList<QString>{path});
            QCOMPARE(m_sounds, 1);
        } else {
            QCOMPARE(snapshots.count(), 0);
        }
        if (dialogShown) {
            QCOMPARE(statusDuringDialog, 0u);
            // When the wait happened, the first status change goes to 0 and the last returns to 7,
            // or to 1 when the camera was lost during the wait.
            QCOMPARE(status.first().at(0).toUInt(), 0u);
            QCOMPARE(status.last().at(0).toUInt(), cameraLostMeanwhile ? 1u : 7u);
        } else {
            // Without a wait, no status change is emitted at all.
            QCOMPARE(status.count(), 0);
        }
        QCOMPARE(m_service->actionStatus(), cameraLostMeanwhile ? 1u : 7u);
    }

    void stillDeliveredBeforeTheRequestReturns()
    {
        // BeforeReturn delivers the still from inside the request call, so the service has to be
        // listening before it asks. Exactly one file and one announcement are still expected.
        m_camera->setStillFollowUp(LumoVisionFake::deliver(kStill), LumoVisionFake::StillDelivery::BeforeReturn);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        QString path;
        QCOMPARE(m_service->captureVision(&path), 0);
        path = announced(snapshots);
        QCOMPARE(jpegSize(path), kStill.size());
        QCOMPARE(snapshots.count(), 1);
        QCOMPARE(jpegs().size(), 1);
    }

    void stillNobodyWaitsForIsSavedOnlyWithItsAnnouncement()
    {
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        // A null still with no request pending writes nothing.
        Q_EMIT m_camera->hqImageCaptured(QImage());
        QCOMPARE(jpegs().size(), 0);
        // A still after a time-out (the live frame already saved) or sent by the camera on its own.
        Q_EMIT m_camera->hqImageCaptured(kStill);
        const QString path = announced(snapshots);
        QCOMPARE(jpegs().size(), 1);
        QCOMPARE(path, m_folder + jpegs().first());
        QCOMPARE(m_sounds, 1);
    }

    void saveChecksRefuseWithAWarning_data()
    {
        QTest::addColumn<qint64>("freeSpace");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("warning");
        // 2097152 bytes (2 MiB) free is accepted and 2097151 refused, so the limit includes
        // exactly 2 MiB; -1 for unknown space is refused as well.
        QTest::newRow("2 MiB free") << qint64(2097152) << true << QString();
        QTest::newRow("one byte short of 2 MiB") << qint64(2097151) << true << "Not enough disk space!";
        QTest::newRow("free space unknown") << qint64(-1) << true << "Not enough disk space!";
        // With 1 byte free, which would also fail the space check, the permission warning is
        // expected, so the folder's writability is reported ahead of its space.
        QTest::newRow("not writable") << qint64(1) << false
                                      << "Permission Denied! You do not have access to the directory.";
    }
    void saveChecksRefuseWithAWarning()
    {
        QFETCH(qint64, freeSpace);
        QFETCH(bool, writable);
        QFETCH(QString, warning);
        m_freeSpace = freeSpace;
        m_writable = writable;
        m_camera->setAnswer(QStringLiteral("requestHQImage"), -2000);
        MessageBoxScript boxes;
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        QString screenPath;
        QString visionPath;
        // Both taken; what the folder refuses is told once the writer has looked.
        QCOMPARE(m_service->captureScreen(&screenPath), 0);
        QCOMPARE(m_service->captureVision(&visionPath), 0);
        if (warning.isEmpty()) {
            QVERIFY(!announced(grabs).isEmpty());
            QVERIFY(!announced(snapshots).isEmpty());
            QCOMPARE(jpegs().size(), 2);
            QCOMPARE(boxes.shown().size(), 0);
            return;
        }
        // Two boxes, one for each capture, arrive once the writer has checked the folder; the wait
        // uses the write limit instead of QTRY's default.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 2, kWrittenMs);
        QCOMPARE(jpegs().size(), 0);
        // A refused capture is neither announced nor sounded.
        QCOMPARE(grabs.count() + snapshots.count() + m_sounds, 0);
        QCOMPARE(boxes.shown().size(), 2);
        QCOMPARE(boxes.shown().first().text, warning);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Warning"));
        QVERIFY(boxes.shown().first().fromService);
        if (!writable)
            QCOMPARE(boxes.shown().first().informativeText,
                     QStringLiteral("You do not have permission to write to %1.").arg(m_folder));
    }

    void anUncreatableFolderFallsBackToTheDocumentsFolder_data()
    {
        QTest::addColumn<bool>("defaultCreatable");
        QTest::newRow("default folder at hand") << true;
        QTest::newRow("default folder blocked too") << false;
    }

    // The user's folder cannot be made: the capture goes to the default folder while it can, and the user's
    // choice stays stored either way.
    void anUncreatableFolderFallsBackToTheDocumentsFolder()
    {
        QFETCH(bool, defaultCreatable);
        SettingIntf *settings = SettingImpl::getInstance();
        // The setting is released on every way out of the test, including a failed check.
        const auto release = qScopeGuard([settings] { settings->release(); });
        // A folder below a file can never be created.
        QFile blocker(m_media->path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        const QString chosen = blocker.fileName() + QStringLiteral("/Media/");
        settings->setValue(QStringLiteral("savePath"), chosen);
        // The documents folder's Quillo/Media Library with a trailing slash, in the form compared
        // with the saved file's folder.
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                 + QStringLiteral("/Quillo/Media Library/");
        // A file standing where the default folder belongs.
        const QString defaultBlocker = QDir::cleanPath(fallback);
        // Removes the blocking file and recreates the fallback folder however the test ends, so
        // the documents folder is usable again afterwards.
        const auto unblock = qScopeGuard([defaultBlocker, fallback] {
            QFile::remove(defaultBlocker);
            QDir().mkpath(fallback);
        });
        if (!defaultCreatable) {
            // The existing fallback folder is removed first, so that a plain file can take its
            // path.
            QVERIFY(QDir(fallback).removeRecursively());
            QFile(defaultBlocker).open(QIODevice::WriteOnly);
        }
        MessageBoxScript boxes;
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QString path;
        QCOMPARE(m_service->captureScreen(&path), 0);
        if (defaultCreatable) {
            path = announced(grabs);
            QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), fallback);
        } else {
            // Told, not announced.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 1, kWrittenMs);
            QCOMPARE(boxes.lastText(), QStringLiteral("Can't save image to destination folder."));
            QCOMPARE(grabs.count(), 0);
        }
        // In both rows the unusable choice stays in the setting.
        QCOMPARE(settings->value(QStringLiteral("savePath")).toString(), chosen);
    }

    void capturesWithinOneSecondNeverReplaceAFile()
    {
        m_camera->setAnswer(QStringLiteral("requestHQImage"), -2000);
        // A file of the user's already under the names the next captures would take.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        const QString users = m_folder + QStringLiteral("Quillo-%1.jpg").arg(stamp);
        QFile file(users);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
        file.close();
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        MessageBoxScript boxes;
        // Taken one right after another, each handed over before the one before is written.
        for (int i = 0; i < 4; ++i) {
            QString path;
            // Even i takes a snapshot and odd i a grab; below, i / 2 picks each spy's first and
            // then second announcement.
            QCOMPARE(i % 2 ? m_service->captureScreen(&path) : m_service->captureVision(&path), 0);
        }
        QSet<QString> paths;
        for (int i = 0; i < 4; ++i) {
            const QString path = announced(i % 2 ? grabs : snapshots, i / 2);
            // More than the four bytes of "mine", so no capture is the user's file; the last box's
            // text is printed if a write was refused.
            QVERIFY2(QFileInfo(path).size() > 4, qPrintable(boxes.lastText()));
            paths.insert(path);
        }
        // Four distinct capture paths plus the user's untouched file make five jpegs.
        QCOMPARE(paths.size(), 4);
        QVERIFY(!paths.contains(users));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mine"));
        QCOMPARE(jpegs().size(), 5);
        // Nothing half-written is left behind.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }

    // The save folder stalls (a share that stops answering) as a snapshot and a screen grab are taken: the window
    // waits for neither, Qt's global pool (whose threads Qt's drawing waits for) holds none of them, an exit
    // meanwhile is questioned, and both are written and announced once the folder answers.
    void capturesWaitForAStalledFolderWithoutHoldingTheWindow()
    {
        // Stills are refused, so the snapshot takes the live frame at once and only the folder
        // stalls.
        m_camera->setAnswer(QStringLiteral("requestHQImage"), -2000);
        MessageBoxScript boxes;
        QSignalSpy grabs(m_service, &CaptureIntf::fullScreenImageCaptured);
        QSignalSpy snapshots(m_service, &CaptureIntf::docCamImageCaptured);
        // Every file call in the folder waits until the folder is released; the scope guard
        // releases every hold however the test ends.
        UserFolders::hold(m_folder, FileCallGuard::Every);
        const auto releaseAll = qScopeGuard([] { UserFolders::releaseAll(); });
        // A window that waits for the folder waits until then, rather than the guard's longest hold.
        QTimer::singleShot(kWrittenMs, [folder = m_folder] { UserFolders::release(folder); });
        QElapsedTimer clock;
        clock.start();
        QString path;
        QCOMPARE(m_service->captureVision(&path), 0);
        QCOMPARE(m_service->captureScreen(&path), 0);
        // Both calls together must return within kTakenMs although the folder is held.
        QVERIFY2(clock.elapsed() < kTakenMs, qPrintable(QString::number(clock.elapsed())));
        // At least one writer must be blocked on the held folder before the pool is checked, so an
        // empty global pool shows that the writes run elsewhere.
        QTRY_VERIFY(UserFolders::waiting(m_folder) > 0);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // The exit question is answered No, which is expected to return -3000; its informative
        // text names the save still pending.
        boxes.answerNext(QMessageBox::No);
        QCOMPARE(m_service->confirmExit(), -3000);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().informativeText, QStringLiteral("A captured picture is still being saved."));
        QCOMPARE(grabs.count() + snapshots.count() + m_sounds, 0);

        UserFolders::release(m_folder);
        // Once released, the snapshot is written from the live frame and both captures are
        // announced and sounded.
        QCOMPARE(jpegSize(announced(snapshots)), kLive.size());
        QVERIFY(!announced(grabs).isEmpty());
        QCOMPARE(jpegs().size(), 2);
        QCOMPARE(m_sounds, 2);
        // With both writes done, exit is no longer questioned: the box count stays at one.
        QCOMPARE(m_service->confirmExit(), 0);
        QCOMPARE(boxes.shown().size(), 1);
    }

    void argumentsAndRunningSeriesAreRefused()
    {
        // Null out-parameters are refused with -2000, and stopping with no series running with
        // -2002.
        QCOMPARE(m_service->captureScreen(nullptr), -2000);
        QCOMPARE(m_service->captureVision(nullptr), -2000);
        uint total = 1;
        QCOMPARE(m_service->getTimeLapseParameters(&total, nullptr), -2000);
        QCOMPARE(m_service->stopTimeLapseCapture(), -2002);
        ResultDialog result;
        // 1000 s at 100 s keeps the series running through the calls below, each refused with
        // -2001 until the series is stopped.
        QCOMPARE(startSeries(1000, 100, result), 0);
        QString path;
        QCOMPARE(m_service->captureScreen(&path), -2001);
        QCOMPARE(m_service->captureVision(&path), -2001);
        QCOMPARE(m_service->toggleTimeLapseSetup(), -2001);
        QCOMPARE(m_service->setTimeLapseParameters(10, 1), -2001);
        QCOMPARE(m_service->startTimeLapseCapture(), -2001);
        QCOMPARE(m_service->stopTimeLapseCapture(), 0);
        QTRY_VERIFY(result.shown());
    }

    void theSoundIsCopiedForTheServicesLifetime()
    {
        // The copy lives in the temp location under a fixed name. It must begin with the RIFF tag
        // of a WAV file and is expected to be gone once the service is released.
        const QString copy = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                             + QStringLiteral("/quilloCaptureSound.wav");
        QCOMPARE(m_service->soundPath(), copy);
        QFile sound(copy);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        QCOMPARE(sound.read(4), QByteArray("RIFF"));
        sound.close();
        m_service->release();
        // Nulling the pointer keeps cleanup from releasing the service a second time.
        m_service = nullptr;
        QVERIFY(!QFile::exists(copy));
    }

    // ----- time-lapse -----

    void seriesTakesItsShotsAndEnds_data()
    {
        QTest::addColumn<uint>("total");
        QTest::addColumn<uint>("interval");
        QTest::addColumn<int>("shots");
        // Shots are one at the start plus one per whole interval: 60 at 10 gives 1 + 6 = 7, 65 at
        // 10 also gives 7 because the 5 s left over adds none, and 10 at 10 gives 2.
        QTest::newRow("60 s every 10 s") << 60u << 10u << 7;
        QTest::newRow("65 s every 10 s") << 65u << 10u << 7;
        QTest::newRow("interval equals time") << 10u << 10u << 2;
    }
    void seriesTakesItsShotsAndEnds()
    {
        QFETCH(uint, total);
        QFETCH(uint, interval);
        QFETCH(int, shots);
        QSignalSpy status(m_service, &CaptureIntf::actionStatusChanged);
        QSignalSpy each(m_service, &CaptureIntf::oneTimeLapseImageCaptured);
        QSignalSpy progress(m_service, &CaptureIntf::timeLapseCaptureProgressUpdated);
        QSignalSpy completed(m_service, &CaptureIntf::timeLapseImageCaptureCompleted);
        ResultDialog result;
        QCOMPARE(startSeries(total, interval, result), 0);
        QCOMPARE(m_service->actionStatus(), 0x188u);
        QTRY_COMPARE(completed.count(), 1);
        QVERIFY(result.shown());
        const QString folder = seriesFolder();
        QVERIFY(QRegularExpression(QStringLiteral("Quillo-Time-Lapse_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d/$"))
                    .match(folder)
                    .hasMatch());
        // Shots are named 1.jpg, 2.jpg and so on inside the series folder, in the order they are
        // taken.
        QList<QString> expected;
        for (int i = 1; i <= shots; ++i)
            expected.append(folder + QString::number(i) + QStringLiteral(".jpg"));
        QCOMPARE(completed.first().at(0).value<QList<QString>>(), expected);
        QCOMPARE(signalPaths(each), expected);
        // The last progress update carries the shot count in both arguments.
        QCOMPARE(progress.last().at(0).toUInt(), uint(shots));
        QCOMPARE(progress.last().at(1).toUInt(), uint(shots));
        QCOMPARE(jpegSize(expected.last()), kLive.size());
        QVERIFY(result.text.startsWith(QStringLiteral("<B>Time Lapse Capture Completed</B><br><br>")));
        QVERIFY(result.text.contains(QStringLiteral("%1 images have been captured in").arg(shots)));
        QCOMPARE(status.last().at(0).toUInt(), 7u);
        QCOMPARE(m_sounds, 0);
    }

    void parametersAreCheckedBeforeAStart_data()
    {
        QTest::addColumn<uint>("total");
        QTest::addColumn<uint>("interval");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << 60u << 10u << true;
        QTest::newRow("interval 0") << 60u << 0u << false;
        QTest::newRow("interval above time") << 5u << 10u << false;
        // The interval must fit an int timer in milliseconds: INT_MAX / 1000 = 2147483 s is the
        // longest accepted interval, and 2147484 s is refused.
        QTest::newRow("interval too long for a timer") << UINT_MAX << uint(INT_MAX / 1000) + 1 << false;
        QTest::newRow("longest timer interval") << UINT_MAX << uint(INT_MAX / 1000) << true;
        // UINT_MAX at 1 s would give UINT_MAX + 1 shots counting the first, which overflows a
        // uint; UINT_MAX - 1 gives exactly UINT_MAX, the largest count accepted.
        QTest::newRow("shot count overflows") << UINT_MAX << 1u << false;
        QTest::newRow("largest shot count") << UINT_MAX - 1 << 1u << true;
    }
    void parametersAreCheckedBeforeAStart()
    {
        QFETCH(uint, total);
        QFETCH(uint, interval);
        QFETCH(bool, valid);
        QCOMPARE(m_service->toggleTimeLapseSetup(), 0);
        // 0x3C is expected once setup is open, and a valid pair changes it to 0x7C.
        QCOMPARE(m_service->actionStatus(), 0x3Cu);
        QSignalSpy status(m_service, &CaptureIntf::actionStatusChanged);
        QCOMPARE(m_service->setTimeLapseParameters(total, interval), 0);
        // Set twice, so that repeating the same values is shown to emit no further status change.
        QCOMPARE(m_service->setTimeLapseParameters(total, interval), 0);
        QCOMPARE(status.count(), valid ? 1 : 0);
        QCOMPARE(m_service->actionStatus(), valid ? 0x7Cu : 0x3Cu);
        uint readTotal = 0;
        uint readInterval = 0;
        // Invalid values are stored and read back all the same; only the start refuses them.
        QCOMPARE(m_service->getTimeLapseParameters(&readTotal, &readInterval), 0);
        QCOMPARE(readTotal, total);
        QCOMPARE(readInterval, interval);
        if (!valid)
            QCOMPARE(m_service->startTimeLapseCapture(), -2000);
        // Closing setup is expected to return the status to 7 in every row.
        QCOMPARE(m_service->toggleTimeLapseSetup(), 0);
        QCOMPARE(m_service->actionStatus(), 7u);
    }

    void seriesEndsEarly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("filesKept");
        QTest::addColumn<QString>("text");
        // The reason is 1000 for a user's stop and -1000 for a lost camera, and -1 both for a
        // removed folder and for a full disk; only the removed folder leaves no files listed.
        QTest::newRow("user stop") << "stop" << 1000 << true << "3 images have been captured in";
        QTest::newRow("camera lost") << "camera" << -1000 << true << "3 images have been captured in";
        QTest::newRow("folder removed") << "folder" << -1 << false << "Can't save image to destination folder.";
        QTest::newRow("disk full") << "disk" << -1 << true << "3 images have been captured in";
    }
    void seriesEndsEarly()
    {
        QFETCH(QString, how);
        QFETCH(int, reason);
        QFETCH(bool, filesKept);
        QFETCH(QString, text);
        DialogWatchdog watchdog;
        MessageBoxScript boxes;
        QSignalSpy each(m_service, &CaptureIntf::oneTimeLapseImageCaptured);
        QSignalSpy aborted(m_service, &CaptureIntf::timeLapseImageCaptureAborted);
        ResultDialog result;
        // 100 shots 5 ms apart: the series is stopped long before its end.
        QCOMPARE(startSeries(1000, 10, result), 0);
        QTRY_VERIFY(each.count() >= 3);
        m_service->stopTimeLapseCapture();
        // Stopped at once to know the count; a fresh series is then ended the way the row says.
        QTRY_VERIFY(result.shown());
        QCOMPARE(aborted.count(), 1);
        // 1000 is the reason a user's stop gives.
        QCOMPARE(aborted.first().at(1).toInt(), 1000);
        // The series whose end is looked at: a shot of the stopped one on its way may be announced after the
        // next one began.
        QString folder = seriesFolder();
        // Keeps only the announced paths under one folder, so late shots of the previous series
        // are not counted in the current one.
        const auto shotsIn = [&each](const QString &seriesFolder) {
            QList<QString> paths = signalPaths(each);
            paths.removeIf([&seriesFolder](const QString &path) { return !path.startsWith(seriesFolder); });
            return paths;
        };
        if (how == QLatin1String("folder")) {
            // Shots far apart (10 s), so that only the folder watch can notice the removal in time.
            aborted.clear();
            QCOMPARE(startSeries(100000, 2000, result), 0);
            // Waits until the new series has its own folder before naming it as the current one.
            QTRY_VERIFY(seriesFolder() != folder);
            folder = seriesFolder();
            QTRY_COMPARE(shotsIn(folder).size(), 1);
            QVERIFY(QDir(folder).removeRecursively());
            // 2000 ms is far shorter than the 10 s until the next shot, so the abort must come
            // from watching the folder.
            QTRY_COMPARE_WITH_TIMEOUT(aborted.count(), 1, 2000);
            QCOMPARE(shotsIn(folder).size(), 1);
        } else if (how != QLatin1String("stop")) {
            aborted.clear();
            QCOMPARE(startSeries(1000, 10, result), 0);
            QTRY_VERIFY(seriesFolder() != folder);
            folder = seriesFolder();
            QTRY_VERIFY(shotsIn(folder).size() >= 3);
            if (how == QLatin1String("camera")) {
                m_camera->disconnectCamera();
            } else {
                m_freeSpace = 0;
            }
            QTRY_COMPARE(aborted.count(), 1);
        }
        QTRY_VERIFY(result.shown());
        const QList<QString> files = aborted.first().at(0).value<QList<QString>>();
        QCOMPARE(aborted.first().at(1).toInt(), reason);
        // A shot on its way to the disk as the series ended is announced after it, and not counted in it.
        const QList<QString> inSeries = shotsIn(folder);
        // At most one announced shot may go beyond those listed: one already on its way to the
        // disk as the series ended.
        QVERIFY(inSeries.size() - files.size() <= 1);
        // The listed files are the series' first announced shots, in order; a removed folder lists
        // none.
        QCOMPARE(files, filesKept ? inSeries.mid(0, files.size()) : QList<QString>());
        for (const QString &file : files)
            QVERIFY(QFile::exists(file));
        if (how == QLatin1String("stop") || how == QLatin1String("camera") || how == QLatin1String("disk"))
            QVERIFY(result.text.contains(QStringLiteral("%1 images have been captured in").arg(files.size())));
        else
            QVERIFY(result.text.contains(text));
        QCOMPARE(m_service->actionStatus(), how == QLatin1String("camera") ? 1u : 7u);
        if (how == QLatin1String("disk"))
            QCOMPARE(boxes.lastText(), QStringLiteral("Not enough disk space!"));
        // Nothing more is shot after the end: the shots on their way to the disk as it came are announced once
        // written, which on a loaded machine takes its time, and then nothing follows. A series still shooting
        // every 10 ms never falls quiet.
        const auto fallsQuiet = [&each] {
            const qsizetype before = each.count();
            QTest::qWait(200);
            return each.count() == before;
        };
        // The 200 ms quiet check is retried for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(fallsQuiet(), 10000);
    }

    void freezeAndReconnectKeepTheRunningSeriesStoppable()
    {
        ResultDialog result;
        QCOMPARE(startSeries(1000, 10, result), 0);
        // During a series, a freeze leaves the running status unchanged, and so does a
        // reconnection after it.
        Q_EMIT m_camera->freezeStatusChanged(true);
        QCOMPARE(m_service->actionStatus(), 0x188u);
        Q_EMIT m_camera->freezeStatusChanged(false);
        Q_EMIT m_camera->docCamConnected(QStringLiteral("Fake"));
        QCOMPARE(m_service->actionStatus(), 0x188u);
        QCOMPARE(m_service->stopTimeLapseCapture(), 0);
        QTRY_VERIFY(result.shown());
        // Without a series a freeze leaves only the grab.
        Q_EMIT m_camera->freezeStatusChanged(true);
        QCOMPARE(m_service->actionStatus(), 1u);
        Q_EMIT m_camera->freezeStatusChanged(false);
        QCOMPARE(m_service->actionStatus(), 7u);
    }

    void seriesStartedInTheSameSecondGetTheirOwnFolders()
    {
        QSet<QString> folders;
        for (int i = 0; i < 3; ++i) {
            ResultDialog result;
            QSignalSpy aborted(m_service, &CaptureIntf::timeLapseImageCaptureAborted);
            QSignalSpy each(m_service, &CaptureIntf::oneTimeLapseImageCaptured);
            QCOMPARE(startSeries(1000, 100, result), 0);
            // Each series is stopped after its first shot, so the three start close together and
            // can share a timestamp; three distinct folders are still required.
            QTRY_COMPARE(each.count(), 1);
            QCOMPARE(m_service->stopTimeLapseCapture(), 0);
            QTRY_VERIFY(result.shown());
            const QList<QString> files = aborted.first().at(0).value<QList<QString>>();
            QCOMPARE(files.size(), 1);
            folders.insert(QFileInfo(files.first()).absolutePath());
        }
        QCOMPARE(folders.size(), 3);
    }

    void resultLinkOpensTheSeriesFolder()
    {
        SettingIntf *settings = SettingImpl::getInstance();
        // The folder name holds an apostrophe, angle brackets, an ampersand and a hash, which must
        // survive HTML escaping in the result text and in the link.
        m_folder = m_media->path() + QStringLiteral("/Tom's <media> & #1/");
        QVERIFY(QDir().mkpath(m_folder));
        settings->setSavePath(m_folder);
        settings->release();
        ResultDialog result;
        // 1 s at 1 s gives 2 shots: the first, plus one for the single whole interval.
        QCOMPARE(startSeries(1, 1, result), 0);
        QTRY_VERIFY(result.shown());
        const QRegularExpressionMatch link =
            QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>")).match(result.text);
        QVERIFY2(link.hasMatch(), qPrintable(result.text));
        // The href and the link text are both unescaped from HTML before comparing, so each must
        // be an escaped form of the series folder.
        const QUrl url(QTextDocumentFragment::fromHtml(link.captured(1)).toPlainText());
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), seriesFolder());
        QCOMPARE(QTextDocumentFragment::fromHtml(link.captured(2)).toPlainText(), seriesFolder());
        QVERIFY(result.text.contains(QStringLiteral("2 images have been captured in")));
    }

    void exitIsQuestionedWhileASeriesRuns_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("code");
        QTest::newRow("yes") << int(QMessageBox::Yes) << 0;
        QTest::newRow("no") << int(QMessageBox::No) << -3000;
        // Closing the box without a button counts as No.
        QTest::newRow("closed") << int(QMessageBox::NoButton) << -3000;
    }
    void exitIsQuestionedWhileASeriesRuns()
    {
        QFETCH(int, answer);
        QFETCH(int, code);
        MessageBoxScript boxes;
        // With no series running, exit passes without a box.
        QCOMPARE(m_service->confirmExit(), 0);
        QCOMPARE(boxes.shown().size(), 0);
        QSignalSpy each(m_service, &CaptureIntf::oneTimeLapseImageCaptured);
        QSignalSpy aborted(m_service, &CaptureIntf::timeLapseImageCaptureAborted);
        ResultDialog result;
        QCOMPARE(startSeries(1000, 10, result), 0);
        QTRY_VERIFY(each.count() > 0);
        boxes.answerNext(QMessageBox::StandardButton(answer));
        QCOMPARE(m_service->confirmExit(), code);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().text, QStringLiteral("Do you really want to exit Quillo?"));
        QCOMPARE(boxes.shown().first().informativeText, QStringLiteral("Time Lapse Capture is on going!"));
        QCOMPARE(boxes.shown().first().defaultButton, QMessageBox::No);
        const int shots = each.count();
        if (code == 0) {
            QCOMPARE(m_service->actionStatus(), 7u);
            // A shot on its way is announced; none is taken after. Its write takes longer on a busy machine, so
            // both windows, each one of the series' intervals on a quiet one, stretch with the time scale.
            const int windowMs = 50 * TestTimeScale::total();
            QTest::qWait(windowMs);
            const int written = each.count();
            QTest::qWait(windowMs);
            QCOMPARE(each.count(), written);
            QCOMPARE(aborted.count(), 0);
            // After a yes the series has ended without an abort signal, so a stop finds nothing to
            // stop.
            QCOMPARE(m_service->stopTimeLapseCapture(), -2002);
        } else {
            // After a refusal the series keeps shooting, and it is then stopped by the user so its
            // end dialog is read.
            QTRY_VERIFY(each.count() > shots);
            QCOMPARE(m_service->stopTimeLapseCapture(), 0);
            QTRY_VERIFY(result.shown());
        }
    }
};

QUILLO_TEST_MAIN(TestCaptureImpl)
#include "tst_CaptureImpl.moc"
