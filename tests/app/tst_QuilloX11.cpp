#include "AnimationWatch.h"
#include "AviProbe.h"
#include "DialogWatchdog.h"
#include "FormChild.h"
#include "ImageWidget.h"
#include "LumoVisionImpl.h"
#include "ModalAnswerer.h"
#include "Quillo.h"
#include "RecordingImpl.h"
#include "RecordingStarter.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "WidgetModeToolBar.h"
#include "X11ScreenGrabber.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace {

// The virtual camera's first picture, the tray host claiming the tray, and a recording's count-down of
// three seconds, each on a loaded machine.
constexpr int kCameraWaitMs = 15000;
constexpr int kTrayWaitMs = 15000;
constexpr int kRecordingStartWaitMs = 15000;
// The recording's frames looked at for the count-down's last digit: a few tenths of a second, the time the
// windows beneath took to draw themselves again after the overlay had gone.
constexpr int kFirstFramesLooked = 6;
// The count-down's box darkens what it covers to a tenth or so; the camera's page beneath changes its mean
// brightness there by well under one per cent from frame to frame (the moving pointer, the clock).
constexpr double kBrightnessKept = 0.85;
// Xvfb has no window manager to maximise the window: it is given a classroom projector's size.
const QRect kWindowGeometry(0, 0, 1280, 800);

WidgetModeToolBar *widgetBar()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *bar = qobject_cast<WidgetModeToolBar *>(top))
            return bar;
    }
    return nullptr;
}

QColor centreOf(QWidget *widget)
{
    const QImage picture = widget->grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// Every text a dialog shows in its labels and fields.
QString textsOf(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        texts << edit->text();
    for (QTextEdit *edit : dialog->findChildren<QTextEdit *>())
        texts << edit->toPlainText();
    return texts.join(QLatin1Char('\n'));
}

// The mean brightness of a frame's area, with the screen's area scaled to the frame's size.
double brightness(const QImage &frame, const QRect &onScreen, const QSize &screen)
{
    const double scale = double(frame.width()) / screen.width();
    const QRect area = QRect(QPoint(qRound(onScreen.x() * scale), qRound(onScreen.y() * scale)),
                             QSize(qRound(onScreen.width() * scale), qRound(onScreen.height() * scale)))
                           .intersected(frame.rect());
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(frame.pixel(x, y));
    }
    return area.isEmpty() ? 0 : sum / (double(area.width()) * area.height());
}

QString newestRecording()
{
    SettingImpl *settings = SettingImpl::getInstance();
    const QDir folder(settings->chosenSavePath());
    settings->release();
    const QStringList recorded = folder.entryList({QStringLiteral("*.avi")}, QDir::Files, QDir::Time);
    return recorded.isEmpty() ? QString() : folder.filePath(recorded.first());
}

} // namespace

// The program's own window over its real services, on the built-in virtual camera and the test X server:
// what a teacher sees in the main display modes, in widget mode and in presenter mode, and a recording
// started from the tool panel.
class TestQuilloX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showsTheCameraInTheDisplayModes();
    void widgetAndPresenterModes();
    void aRecordingFromTheToolPanelShowsTrayAndCounter();
    void aRecordingBeginsWithTheCountDownGone_data();
    void aRecordingBeginsWithTheCountDownGone();

private:
    std::unique_ptr<Quillo> m_window;
};

void TestQuilloX11::initTestCase()
{
    // A later start with both panels put away, so the pictures show the panes.
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setValue(QStringLiteral("NOT_FIRST_TIME_LAUNCH"), true);
    settings->setValue(QStringLiteral("TOOLS_PANEL_STATUS"), false);
    settings->setValue(QStringLiteral("MEDIA_LIB_STATUS"), false);
    settings->release();

    m_window = std::make_unique<Quillo>();
    m_window->setGeometry(kWindowGeometry);
    LumoVisionIntf *camera = LumoVisionImpl::getInstance(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(camera->isDocCamConnected(), kCameraWaitMs);
    camera->release();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestQuilloX11::cleanupTestCase()
{
    m_window.reset();
}

void TestQuilloX11::showsTheCameraInTheDisplayModes()
{
    m_window->becomeOneSplit();
    QWidget *camera = nullptr;
    {
        LumoVisionIntf *service = LumoVisionImpl::getInstance(nullptr);
        camera = service->cameraWidget();
        service->release();
    }
    QVERIFY(camera);
    // Laid into the pane and painted there with a picture of the camera.
    QTRY_VERIFY(camera->isVisible()
                && (camera->width() == m_window->centralWidget()->width()
                    || camera->height() == m_window->centralWidget()->height()));
    QTRY_VERIFY(centreOf(camera) != QColor(Qt::black));
    QVERIFY(camera && camera->isVisible());
    // The camera's picture fills the pane's width or height.
    const QSize central = m_window->centralWidget()->size();
    QVERIFY(camera->width() == central.width() || camera->height() == central.height());
    const QImage picture = camera->grab().toImage();
    QVERIFY(picture.pixelColor(picture.width() / 2, picture.height() / 2) != QColor(Qt::black));
    QVERIFY(!Screenshot::save(m_window.get(), QStringLiteral("mode0-one-view")).isEmpty());

    m_window->becomeDWTwoSplit();
    QVERIFY(AnimationWatch::waitForPaint(m_window.get()));
    QVERIFY(!Screenshot::save(m_window.get(), QStringLiteral("mode2-doccam-webcam")).isEmpty());

    m_window->becomeDThreeSplit();
    const QString slide = TestEnvironment::home() + QStringLiteral("/slide.png");
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    image.save(slide);
    m_window->imgRequestToShow(slide);
    const auto slideDecoded = [&] {
        const QList<ImageWidget *> views = m_window->findChildren<ImageWidget *>();
        return std::any_of(views.cbegin(), views.cend(), [&](const ImageWidget *view) {
            return view->path() == slide && view->decodedSize().isValid();
        });
    };
    QTRY_VERIFY(slideDecoded());
    QVERIFY(AnimationWatch::waitForPaint(m_window.get()));
    QCOMPARE(m_window->displayMode(), 4);
    QCOMPARE(m_window->mediaKind(), 0);
    QVERIFY(!Screenshot::save(m_window.get(), QStringLiteral("mode4-three-panes")).isEmpty());
    m_window->becomeOneSplit();
}

void TestQuilloX11::widgetAndPresenterModes()
{
    m_window->becomeWidgetMode();
    WidgetModeToolBar *bar = widgetBar();
    QVERIFY(bar && bar->isVisible());
    QVERIFY(!m_window->isVisible());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The X server places the bar in its own time.
    QTRY_COMPARE(bar->geometry().topRight(), available.topRight());
    QVERIFY(AnimationWatch::waitForPaint(bar));
    QCOMPARE(bar->geometry().topRight(), available.topRight());
    QVERIFY(!Screenshot::save(bar, QStringLiteral("widget-mode")).isEmpty());
    m_window->leaveWidgetMode();
    m_window->setGeometry(kWindowGeometry);
    QVERIFY(m_window->isVisible());

    m_window->showUpSpotlight();
    QVERIFY(AnimationWatch::waitForPaint(m_window.get()));
    QVERIFY(m_window->isPresenterMode());
    QVERIFY(!Screenshot::save(m_window.get(), QStringLiteral("presenter-spotlight")).isEmpty());
    m_window->showUpVisor();
    QVERIFY(AnimationWatch::waitForPaint(m_window.get()));
    QVERIFY(!Screenshot::save(m_window.get(), QStringLiteral("presenter-visor")).isEmpty());
    // The effects close themselves; the window leaves presenter mode when they say so.
    for (QWidget *effect : m_window->centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QByteArray name = effect->metaObject()->className();
        if (name == "VisorWidget" || name == "SpotlightWidget")
            effect->hide();
    }
    m_window->leavePresenterMode();
    QVERIFY(!m_window->isPresenterMode());
}

void TestQuilloX11::aRecordingFromTheToolPanelShowsTrayAndCounter()
{
    if (qEnvironmentVariableIsEmpty("QUILLO_TEST_TRAY"))
        QSKIP("no tray host (QUILLO_TEST_TRAY is unset; scripts/test.sh starts one)");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kTrayWaitMs);
    DialogWatchdog watchdog(60000);
    m_window->toolPanelShow();
    QAbstractButton *record = formChild<QAbstractButton>(*m_window, "recordBtn");
    record->click();
    auto *tray = m_window->findChild<QSystemTrayIcon *>();
    QTRY_VERIFY_WITH_TIMEOUT(tray->isVisible(), kRecordingStartWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tray->geometry().isValid() && !tray->geometry().isEmpty(), kTrayWaitMs);
    QAction *counter = tray->contextMenu()->actions().first();
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("Recording 00:00:02"), 5000);

    QString dialogClass;
    QString dialogTexts;
    ModalAnswerer answerer(
        [&](QWidget *modal) {
            dialogClass = QString::fromLatin1(modal->metaObject()->className());
            dialogTexts = textsOf(modal);
            Screenshot::save(modal, QStringLiteral("recording-saved"));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        },
        30000);
    tray->contextMenu()->actions().at(1)->trigger();
    // The recording's dialog comes once its files have been looked at, off the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
    QVERIFY(!tray->isVisible());
    QCOMPARE(counter->text(), QStringLiteral("Recording 00:00:00"));

    SettingImpl *settings = SettingImpl::getInstance();
    const QStringList recorded = QDir(settings->chosenSavePath()).entryList({QStringLiteral("*.avi")}, QDir::Files);
    settings->release();
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(dialogClass, QStringLiteral("MediaInfoModifiedPanel"));
    QVERIFY2(dialogTexts.contains(QFileInfo(recorded.first()).completeBaseName()), qPrintable(dialogTexts));
}

void TestQuilloX11::aRecordingBeginsWithTheCountDownGone_data()
{
    QTest::addColumn<bool>("widgetMode");
    QTest::newRow("tool panel") << false;
    QTest::newRow("widget mode") << true;
}

void TestQuilloX11::aRecordingBeginsWithTheCountDownGone()
{
    QFETCH(bool, widgetMode);
    DialogWatchdog watchdog(60000);
    QWidget *strip = m_window.get();
    QAbstractButton *record = nullptr;
    if (widgetMode) {
        m_window->becomeWidgetMode();
        strip = widgetBar();
        QVERIFY(strip);
        record = formChild<QAbstractButton>(*strip, "recordingBtn");
    } else {
        m_window->toolPanelShow();
        record = formChild<QAbstractButton>(*m_window, "recordBtn");
    }
    auto back = qScopeGuard([this, widgetMode] {
        if (widgetMode) {
            m_window->leaveWidgetMode();
            m_window->setGeometry(kWindowGeometry);
        }
    });
    // The panel's slide and the camera's pictures settle.
    QTest::qWait(500);
    record->click();
    // The overlay's own clock keeps counting meanwhile, and the overlay goes once the count has run out.
    QPointer<RecordingStarter> countDown = strip->findChild<RecordingStarter *>();
    QVERIFY(countDown);
    QVERIFY(QTest::qWaitForWindowExposed(countDown));
    auto *box = countDown->findChild<QWidget *>(QStringLiteral("counter"));
    QVERIFY(box);
    const QRect boxOnScreen = QRect(box->mapToGlobal(QPoint(0, 0)), box->size()).intersected(countDown->geometry());
    // The last digit stands on the screen, as the user sees it when the count runs out.
    countDown->timeout();
    countDown->timeout();
    QTest::qWait(300);
    RecordingIntf *recording = RecordingImpl::getInstance();
    auto releaseRecording = qScopeGuard([recording] { recording->release(); });
    // A loaded machine's wait may have let the overlay's own last tick come first.
    if (countDown)
        countDown->timeout();
    QTRY_VERIFY_WITH_TIMEOUT(recording->actionStatus() & RecordingIntf::RECORDING_STATUS_RECORDING,
                             kRecordingStartWaitMs);
    QTest::qWait(1500);
    ModalAnswerer answerer(
        [](QWidget *modal) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        },
        30000);
    m_window->stopRecord();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);

    const QString file = newestRecording();
    QVERIFY(!file.isEmpty());
    const QList<QImage> frames = AviProbe(file).videoFrames();
    QVERIFY(frames.size() > kFirstFramesLooked);
    const QSize screen = X11ScreenGrabber::deviceGeometry(QGuiApplication::primaryScreen()).size();
    const double settled = brightness(frames.last(), boxOnScreen, screen);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    frames.first().save(Screenshot::folder() + QStringLiteral("/tst_QuilloX11-first-frame-%1.png").arg(row));
    for (int index = 0; index < kFirstFramesLooked; ++index) {
        const double seen = brightness(frames.at(index), boxOnScreen, screen);
        QVERIFY2(seen >= settled * kBrightnessKept,
                 qPrintable(QStringLiteral("frame %1 is darkened where the count-down stood: %2 against %3")
                                .arg(index)
                                .arg(seen)
                                .arg(settled)));
    }
}

QUILLO_TEST_MAIN_X11(TestQuilloX11)
#include "tst_QuilloX11.moc"
