#include "BoundedEnd.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

std::atomic<bool> armed{false};
std::atomic<int> exitCode{0};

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
