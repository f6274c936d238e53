/*
 * Tests the count-down that starts a recording: it must answer startRecording exactly once, true
 * when three seconds have run out and false on a cancel key or a close, and then be gone. Each
 * test builds its own starter. `started` shows and starts one on the heap and returns a QPointer,
 * so a test can see it delete itself, while `digit` reads the seconds label. The remaining tests
 * check layout: child geometry with and without a fixed background, following the main window, and
 * labels that fit the counter box.
 */
#include "RecordingStarter.h"
#include "Screenshot.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The count-down: one answer, at the right time or at a cancel, never two.
class TestRecordingStarter : public QObject
{
    Q_OBJECT

private:
    // A shown, started count-down; the pointer clears when it deletes itself.
    static QPointer<RecordingStarter> started(bool fixedBackground = false)
    {
        // Made on the heap because a finished count-down is expected to delete itself, and sized
        // before show so it appears at once at its test size.
        auto *starter = new RecordingStarter(nullptr, fixedBackground, -1, -1);
        starter->setGeometry(QRect(10, 10, 600, 400));
        starter->show();
        starter->start();
        return starter;
    }
    static QString digit(RecordingStarter *starter)
    {
        // The label holds rich text, so it is parsed through a QTextDocument and trimmed to leave
        // the bare digit, such as "3".
        auto *label = starter->findChild<QLabel *>("secToGo");
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText().trimmed();
    }

private Q_SLOTS:
    void runsOutAfterThreeSeconds();
    void cancelKeys_data();
    void cancelKeys();
    void closeCancels();
    void stepQueuedBeforeEscapeDoesNotStart();
    void geometry_data();
    void geometry();
    void followsTheMainWindow();
    void textsFitTheBox();
};

void TestRecordingStarter::runsOutAfterThreeSeconds()
{
    QPointer<RecordingStarter> starter = started();
    QSignalSpy answer(starter.data(), &RecordingStarter::startRecording);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(digit(starter), QStringLiteral("3"));
    // Each step counts its second from the one before, so a busy machine shows it late, never early; a coarse
    // timer may end a second up to 5% short, which the 100 ms of room below allows.
    const QList<std::pair<QString, qint64>> steps{{QStringLiteral("2"), 900}, {QStringLiteral("1"), 1900}};
    for (const auto &[next, earliestMs] : steps) {
        const QString shown = digit(starter);
        // The null check comes first in the lambda, so a starter that deletes itself early fails
        // the checks below instead of crashing inside digit().
        QVERIFY(QTest::qWaitFor([&] { return starter.isNull() || digit(starter) != shown; }, QUILLO_TRY_MS));
        QVERIFY2(clock.elapsed() >= earliestMs,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(next).arg(clock.elapsed())));
        QVERIFY(!starter.isNull());
        QCOMPARE(digit(starter), next);
        QVERIFY(answer.isEmpty());
    }
    // After "1" only the answer itself is awaited; 2900 ms is three seconds less the same 100 ms
    // of room.
    QTRY_COMPARE_WITH_TIMEOUT(answer.size(), 1, QUILLO_TRY_MS);
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QStringLiteral("started after %1 ms").arg(clock.elapsed())));
    QCOMPARE(answer.first().at(0).toBool(), true);
    QTRY_VERIFY(starter.isNull());
}

void TestRecordingStarter::cancelKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << true;
    // F4 cancels only with Alt alone: adding Ctrl, or pressing F4 bare, must leave the count-down
    // running.
    QTest::newRow("Ctrl+Alt+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
}

void TestRecordingStarter::cancelKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, cancels);
    QPointer<RecordingStarter> starter = started();
    QSignalSpy answer(starter.data(), &RecordingStarter::startRecording);
    QTest::keyClick(starter.data(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (cancels) {
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.first().at(0).toBool(), false);
        // Gone, so no step can answer again.
        QTRY_VERIFY(starter.isNull());
    } else {
        // A short wait lets a late answer show up; the still-running starter is then deleted by
        // hand, since nothing else would end it.
        QTest::qWait(50);
        QVERIFY(answer.isEmpty());
        QVERIFY(starter->isVisible());
        delete starter;
    }
}

void TestRecordingStarter::closeCancels()
{
    QPointer<RecordingStarter> starter = started();
    QSignalSpy answer(starter.data(), &RecordingStarter::startRecording);
    // What a window manager does with Alt+F4.
    starter->close();
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().at(0).toBool(), false);
    QTRY_VERIFY(starter.isNull());
}

void TestRecordingStarter::stepQueuedBeforeEscapeDoesNotStart()
{
    QPointer<RecordingStarter> starter = started();
    QSignalSpy answer(starter.data(), &RecordingStarter::startRecording);
    // At 2100 ms the count shows "1", so the timeout queued next is the step that would start the
    // recording.
    QTest::qWait(2100);
    // The last step is due in the same pass of the event loop as the key.
    QMetaObject::invokeMethod(starter.data(), &RecordingStarter::timeout, Qt::QueuedConnection);
    QTest::keyClick(starter.data(), Qt::Key_Escape);
    QTRY_VERIFY(starter.isNull());
    // Waiting past the moment the real timer was due shows that neither the queued step nor the
    // timer adds a second answer.
    QTest::qWait(1200);
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().at(0).toBool(), false);
}

void TestRecordingStarter::geometry_data()
{
    QTest::addColumn<bool>("fixedBackground");
    QTest::newRow("background follows") << false;
    QTest::newRow("fixed background") << true;
}

void TestRecordingStarter::geometry()
{
    QFETCH(bool, fixedBackground);
    RecordingStarter starter(nullptr, fixedBackground, 300, 80);
    starter.setGeometry(5, 6, 640, 360);
    QCOMPARE(starter.geometry(), QRect(5, 6, 640, 360));
    // The container always fills the window, while greyBack takes the 300x80 passed to the
    // constructor only when the background is fixed.
    QCOMPARE(starter.findChild<QWidget *>("countContainer")->geometry(), QRect(0, 0, 640, 360));
    QCOMPARE(starter.findChild<QWidget *>("greyBack")->geometry(),
             fixedBackground ? QRect(0, 0, 300, 80) : QRect(0, 0, 640, 360));
    QVERIFY(starter.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(starter.windowModality(), Qt::ApplicationModal);
}

void TestRecordingStarter::followsTheMainWindow()
{
    RecordingStarter starter(nullptr, false, -1, -1);
    starter.setGeometry(0, 0, 200, 100);
    // The starter's top left is expected to land exactly on the point given.
    starter.quilloMoved(QPoint(40, 70));
    QCOMPARE(starter.pos(), QPoint(40, 70));
}

void TestRecordingStarter::textsFitTheBox()
{
    // Over a window the size of a small classroom screen, as the tool panel places it.
    RecordingStarter starter(nullptr, false, -1, -1);
    starter.setGeometry(QRect(0, 0, 1024, 700));
    starter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&starter));
    auto *box = starter.findChild<QWidget *>("counter");
    QVERIFY(box);
    const QRect inside = box->rect();
    for (const char *name : {"label1", "secToGo", "label2"}) {
        auto *label = starter.findChild<QLabel *>(name);
        QVERIFY(label);
        // A label narrower than its size hint would cut its text, which is the failure this loop
        // looks for.
        QVERIFY2(
            label->width() >= label->sizeHint().width(),
            qPrintable(
                QStringLiteral("%1: %2 of %3 pixels").arg(name).arg(label->width()).arg(label->sizeHint().width())));
        QVERIFY2(inside.contains(label->geometry()), name);
    }
    // In a 1024x700 window the box is expected to be exactly 320 pixels high and at least 360
    // wide.
    QCOMPARE(box->height(), 320);
    QVERIFY(box->width() >= 360);
    // Screenshot::save is expected to return a non-empty result once the picture has been written.
    QVERIFY(!Screenshot::save(&starter, QStringLiteral("count-down")).isEmpty());
}

QUILLO_TEST_MAIN(TestRecordingStarter)
#include "tst_RecordingStarter.moc"
