#include "ExitRegistrations.h"
#include "FrameSource.h"
#include "StreamWorker.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A frame every few milliseconds, at once from the start.
class ReadySource : public FrameSource
{
public:
    int open() override { return 0; }
    void close() override {}
    int waitForFrame(int timeoutMs) override
    {
        QThread::msleep(qMin(timeoutMs, kFrameIntervalMs));
        return 1;
    }
    void wake() override {}
    QImage takeFrame() override
    {
        QImage picture(32, 18, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        return picture;
    }

private:
    static constexpr int kFrameIntervalMs = 5;
};

} // namespace

// A process that ends without its application object going (Qt's exit when the display is lost) takes apart
// the fonts and paint engines a stream's thread draws its frames with: the thread must stop first, and have
// finished, Qt's own end of it included, however late a loaded machine lets that run.
class TestStreamWorkerExit : public QObject
{
    Q_OBJECT

private slots:
    void noFrameIsMadeWhileTheProcessEnds()
    {
        QProcess helper;
        // The helper ends as Qt does when the display is lost, its objects left in place: what it leaves is
        // no leak of the stream's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        helper.setProcessEnvironment(environment);
        helper.start(QCoreApplication::applicationDirPath() + "/streamExitHelper", QStringList());
        QVERIFY2(helper.waitForFinished(30000), "the helper did not end");
        const QByteArray output = helper.readAllStandardOutput();
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(output.trimmed(), QByteArray("frames made while the process ended: 0\nthreads still ending: 0"));
    }

    // A school day opens and closes the camera's stream many times: the stop at exit is registered once, not
    // once more by every stream that makes a frame.
    void everyStreamSharesOneStopAtExit()
    {
        constexpr int kStreams = 5;
        for (int n = 0; n < kStreams; ++n) {
            std::atomic<bool> delivered{false};
            auto *worker = new StreamWorker(
                std::make_unique<ReadySource>(), [&delivered](const QImage &) { delivered = true; }, [](int) {});
            QCOMPARE(worker->startStreaming(10000), 0);
            worker->requestFrame();
            QTRY_VERIFY_WITH_TIMEOUT(delivered, 10000);
            worker->retire();
        }
        QVERIFY(StreamWorker::waitForRetired(10000));
        QCOMPARE(ExitRegistrations::count(&StreamWorker::stopAllAtExit), 1);
    }
};

QUILLO_TEST_MAIN(TestStreamWorkerExit)
#include "tst_StreamWorkerExit.moc"
