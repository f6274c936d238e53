#include "ExitRegistrations.h"

#include <QMutex>

#include <array>

extern "C" {
extern void *__dso_handle;
int __cxa_atexit(void (*function)(void *), void *argument, void *dso);
}

namespace {

struct Registration
{
    void (*function)();
    int times;
};

// More distinct functions than a test program registers; one past it is still handed on, only not counted.
constexpr int kMaxFunctions = 64;

// Plain storage without a destructor of its own, so that it outlives every function exit() runs.
QBasicMutex registrationsMutex;
std::array<Registration, kMaxFunctions> registrations;
int used = 0;

void callPlainFunction(void *function)
{
    reinterpret_cast<void (*)()>(function)();
}

} // namespace

extern "C" int atexit(void (*function)()) noexcept
{
    {
        const QMutexLocker locker(&registrationsMutex);
        Registration *found = nullptr;
        for (int i = 0; i < used && !found; ++i) {
            if (registrations[i].function == function)
                found = &registrations[i];
        }
        if (!found && used < kMaxFunctions)
            found = &(registrations[used++] = Registration{function, 0});
        if (found)
            ++found->times;
    }
    // As the C library's own atexit: the function belongs to the program, not to a library unloaded earlier.
    return __cxa_atexit(&callPlainFunction, reinterpret_cast<void *>(function), __dso_handle);
}

int ExitRegistrations::count(void (*function)())
{
    const QMutexLocker locker(&registrationsMutex);
    for (int i = 0; i < used; ++i) {
        if (registrations[i].function == function)
            return registrations[i].times;
    }
    return 0;
}

QList<int> ExitRegistrations::counts()
{
    const QMutexLocker locker(&registrationsMutex);
    QList<int> times;
    for (int i = 0; i < used; ++i)
        times.append(registrations[i].times);
    return times;
}
