// Streams from a source that draws text into every frame, and ends the process with exit() while frames are
// being made, as Qt does when the display is lost. Prints "frames made while the process ended: N" and
// "threads still ending: N" from the last function exit() runs.
#include "FrameSource.h"
#include "StreamWorker.h"

#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A frame every few milliseconds, so a thread left running makes many while the process ends.
constexpr int kFrameIntervalMs = 5;
// Frames made before the end: the stream is well under way.
constexpr int kFramesBeforeExit = 20;
// How long the end looks for frames: a thread still streaming would make dozens meanwhile.
constexpr int kWatchMs = 300;
// How long the thread's finished signal holds its end up after run() returned: a loaded machine's scheduler
// can leave Qt's end of a thread that long behind, which the exit handlers must not overtake.
constexpr int kSlowFinishMs = 200;

std::atomic<bool> ending{false};
std::atomic<int> framesMade{0};
std::atomic<int> framesWhileEnding{0};
std::atomic<bool> threadEnded{false};

class DrawingSource : public FrameSource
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
        if (ending)
            ++framesWhileEnding;
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(framesMade));
        ++framesMade;
        return picture;
    }
};

// Registered before the stream starts, so exit() runs it after whatever the stream registered.
void reportTheEnd()
{
    const bool threadEndedFirst = threadEnded;
    ending = true;
    QThread::msleep(kWatchMs);
    std::printf("frames made while the process ended: %d\nthreads still ending: %d\n", framesWhileEnding.load(),
                threadEndedFirst ? 0 : 1);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::atexit(&reportTheEnd);
    StreamWorker *worker = nullptr;
    worker = new StreamWorker(
        std::make_unique<DrawingSource>(), [&worker](const QImage &) { worker->requestFrame(); }, [](int) {});
    QObject::connect(
        worker, &QThread::finished, worker,
        [] {
            QThread::msleep(kSlowFinishMs);
            threadEnded = true;
        },
        Qt::DirectConnection);
    if (worker->startStreaming(5000) != 0)
        return 2;
    worker->requestFrame();
    while (framesMade < kFramesBeforeExit)
        QThread::msleep(kFrameIntervalMs);
    std::exit(0);
}
