// Hands the thread manager a worker, withdraws it while it runs, as a tile that goes does, and lets the
// application object go at once. Prints "ended with the application" when the worker had run to its end by
// then, else "still running as the application ended".
#include "ThreadManager.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <cstdio>
#include <memory>

namespace {

// Long enough that an end which does not wait for the worker comes well before the worker's.
constexpr unsigned long kWorkMs = 500;

class SlowWorker : public QThread
{
public:
    ~SlowWorker() override { wait(); }

    QSemaphore started;

protected:
    void run() override
    {
        started.release();
        QThread::msleep(kWorkMs);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Made before the application object and so deleted after it: its own wait must not be what ends it.
    auto worker = std::make_unique<SlowWorker>();
    {
        QCoreApplication app(argc, argv);
        ThreadManager::getInstance()->addThread(worker.get());
        if (!worker->started.tryAcquire(1, 10000)) {
            std::puts("the worker was never started");
            return 2;
        }
        ThreadManager::getInstance()->removeThread(worker.get());
    }
    const bool ended = worker->isFinished();
    std::puts(ended ? "ended with the application" : "still running as the application ended");
    return ended ? 0 : 1;
}
