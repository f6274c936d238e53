// What the guard over the GUI thread's file system calls costs the other threads: nanoseconds per stat() of a
// file on a worker, through the guard (loaded into every test program) and through the C library's own function,
// with no folder held, the guard armed or not as the environment says (QUILLO_GUI_FILE_GUARD).
//     bin/bench_fileCallGuard [calls]

#include "FileCallGuard.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Rounds of the comparison; each figure is the best of them, the others' disturbance left out.
constexpr int kRounds = 7;

double nanosecondsPerCall(int calls, const std::string &path, int (*statCall)(const char *, struct stat *))
{
    double best = 1e18;
    for (int round = 0; round < kRounds; ++round) {
        std::thread worker([&] {
            struct stat status;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i)
                statCall(path.c_str(), &status);
            const auto took = std::chrono::steady_clock::now() - start;
            best = std::min(best, std::chrono::duration<double, std::nano>(took).count() / calls);
        });
        worker.join();
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("clip.avi")).toStdString();
    std::fclose(std::fopen(path.c_str(), "w"));
    // The user's folder, marked as a guarded test marks its own.
    FileCallGuard::watch(folder.path().toStdString());
    auto *library = reinterpret_cast<int (*)(const char *, struct stat *)>(dlsym(RTLD_NEXT, "stat"));
    const double guarded = nanosecondsPerCall(calls, path, &::stat);
    const double plain = nanosecondsPerCall(calls, path, library);
    std::printf("guard %s: stat() on a worker %.1f ns through the guard, %.1f ns the C library's own (%+.1f ns)\n",
                FileCallGuard::isArmed() ? "armed" : "unarmed", guarded, plain, guarded - plain);
    // The folder goes by this thread, the guard's GUI thread.
    FileCallGuard::forgetAll();
    return 0;
}
