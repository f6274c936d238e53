#include "BoundedEnd.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

std::atomic<bool> armed{false};
std::atomic<int> exitCode{0};
int sharedPoolWaitMs = 0;

// Post routines run last added first: added before any other, this one runs after them all.
void waitForSharedPool()
{
    if (armed.load() && !QThreadPool::globalInstance()->waitForDone(sharedPoolWaitMs))
        BoundedEnd::abandon("the shared pool's threads");
}

} // namespace

void BoundedEnd::arm(int limitMs, int code)
{
    exitCode.store(code);
    if (armed.exchange(true))
        return;
    // Detached: an end that finishes first takes it along.
    std::thread([limitMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(limitMs));
        endNow("the end's deadline passed", "threads still waited for");
    }).detach();
}

bool BoundedEnd::isArmed()
{
    return armed.load();
}

void BoundedEnd::boundSharedPoolWait(int poolWaitMs)
{
    sharedPoolWaitMs = poolWaitMs;
    qAddPostRoutine(&waitForSharedPool);
}

void BoundedEnd::abandon(const char *what)
{
    if (armed.load())
        endNow("a worker could not be stopped", what);
}

void BoundedEnd::endNow(const char *why, const char *what)
{
    // The log was closed when the end was armed; the standard error is what is left to say it.
    std::fprintf(stderr, "Quillo ends without waiting any longer: %s (%s)\n", why, what);
    std::fflush(stderr);
    ::_exit(exitCode.load());
}
