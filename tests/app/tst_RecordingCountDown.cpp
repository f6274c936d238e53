#include "DialogWatchdog.h"
#include "RecordingCountDown.h"
#include "RecordingFake.h"
#include "RecordingStarter.h"
#include "TestEnvironment.h"

#include <QPaintEvent>
#include <QPointer>
#include <QRegion>

#include <memory>

namespace {

// Collects what a window has painted of itself.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window) { window->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A window with a count-down over it, run as both record buttons run it: the overlay's answer is handed
// on to finish().
struct Rig
{
    RecordingFake recording;
    QWidget window;
    // Destroyed first, while the service it points at exists.
    std::unique_ptr<RecordingCountDown> countDown = std::make_unique<RecordingCountDown>();
    QPointer<RecordingStarter> overlay;
    QList<bool> finished;

    Rig()
    {
        window.setGeometry(100, 80, 640, 480);
        window.show();
        countDown->setRecordingService(&recording);
        overlay = new RecordingStarter(&window, false, -1, -1);
        overlay->setGeometry(window.frameGeometry());
        // Bound to the window, as a strip's slot is bound to the strip, which outlives its count-down object
        // by a moment when it goes.
        QObject::connect(overlay, &RecordingStarter::startRecording, &window,
                         [this](bool go) { finished << (countDown && countDown->finish(go)); });
        countDown->begin(overlay);
    }
};

} // namespace

// The count-down before a recording: what it readies is started when the count runs out and given up
// however else it ends, and the overlay is off the screen before the recording's first frame.
class TestRecordingCountDown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyEndStartsOrGivesUp_data();
    void everyEndStartsOrGivesUp();
    void theOverlayIsOffTheScreenBeforeTheStart();
};

void TestRecordingCountDown::everyEndStartsOrGivesUp_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("startResult");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<bool>>("finished");
    const QStringList started{"prepareRecording", "startRecording"};
    const QStringList givenUp{"prepareRecording", "cancelPreparedRecording"};
    // A refused start gives up what was readied inside the service itself.
    QTest::newRow("count runs out") << "run out" << 0 << started << QList<bool>{true};
    QTest::newRow("count runs out, start refused") << "run out" << -4000 << started << QList<bool>{false};
    QTest::newRow("Escape") << "escape" << 0 << givenUp << QList<bool>{false};
    QTest::newRow("overlay closed") << "close" << 0 << givenUp << QList<bool>{false};
    // The overlay goes with the window it belongs to, without a word.
    QTest::newRow("overlay destroyed") << "destroy overlay" << 0 << givenUp << QList<bool>{};
    // The strip that owns the count-down goes first; the overlay's answer then reaches nobody.
    QTest::newRow("owner destroyed") << "destroy owner" << 0 << givenUp << QList<bool>{};
}

void TestRecordingCountDown::everyEndStartsOrGivesUp()
{
    QFETCH(QString, end);
    QFETCH(int, startResult);
    QFETCH(QStringList, calls);
    QFETCH(QList<bool>, finished);
    DialogWatchdog watchdog;
    Rig rig;
    if (end == QLatin1String("run out"))
        rig.recording.setAnswer(QStringLiteral("startRecording"), startResult);
    QVERIFY(rig.overlay->isVisible());
    QCOMPARE(rig.recording.callNames(), QStringList{"prepareRecording"});

    if (end == QLatin1String("run out")) {
        for (int step = 0; step < 3; ++step)
            rig.overlay->timeout();
    } else if (end == QLatin1String("escape")) {
        QTest::keyClick(rig.overlay, Qt::Key_Escape);
    } else if (end == QLatin1String("close")) {
        rig.overlay->close();
    } else if (end == QLatin1String("destroy overlay")) {
        delete rig.overlay;
    } else {
        rig.countDown.reset();
        QVERIFY(!rig.overlay || !rig.overlay->isVisible());
    }
    QCOMPARE(rig.recording.callNames(), calls);
    QCOMPARE(rig.finished, finished);
    QTRY_VERIFY(!rig.overlay);
    // Nothing more comes when the owner goes afterwards.
    rig.countDown.reset();
    QCOMPARE(rig.recording.callNames(), calls);
}

void TestRecordingCountDown::theOverlayIsOffTheScreenBeforeTheStart()
{
    DialogWatchdog watchdog;
    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(rig.overlay));
    QCoreApplication::processEvents();
    PaintWatch watch(&rig.window);
    // What the service finds at the moment it starts: its first frame is grabbed right then.
    bool overlayShown = true;
    QRegion paintedBefore;
    rig.recording.setAnswerFunction(QStringLiteral("startRecording"), [&](const QVariantList &) {
        overlayShown = rig.overlay && rig.overlay->isVisible();
        paintedBefore = watch.painted;
        return QVariant(0);
    });
    for (int step = 0; step < 3; ++step)
        rig.overlay->timeout();
    QCOMPARE(rig.recording.count(QStringLiteral("startRecording")), 1);
    QVERIFY(!overlayShown);
    // The window drew itself again everywhere the overlay had stood, before the start.
    const QRegion left = QRegion(rig.window.rect()) - paintedBefore;
    QVERIFY2(left.isEmpty(), "the window beneath the overlay was not redrawn before the start");
}

QUILLO_TEST_MAIN(TestRecordingCountDown)
#include "tst_RecordingCountDown.moc"
