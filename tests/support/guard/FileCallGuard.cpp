#include "FileCallGuard.h"

#include "ProgramFrames.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

enum class Mode { Off, Abort, Report };

// A held folder: which calls wait, how many do, and how many of each kind were seen.
struct Trap
{
    std::string folder;
    unsigned held = 0;
    bool forever = false;
    int waiting = 0;
    unsigned long seen[8] = {};
};

struct State
{
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::string> watched;
    // Never shrunk: a thread waiting in a trap keeps its pointer.
    std::vector<std::unique_ptr<Trap>> traps;
    std::set<std::string> told;
};

State &state()
{
    // Never destroyed: calls still come while the program's statics are torn down.
    static State *const instance = new State;
    return *instance;
}

Mode mode = Mode::Off;
pthread_t guiThread;
std::atomic<bool> guiThreadKnown{false};
// Traps set: only then does a thread other than the GUI thread look at its paths at all.
std::atomic<int> trapCount{0};
std::atomic<unsigned long> violationCount{0};
// Only the GUI thread counts it.
int testsOwnDepth = 0;
// The guard's own calls (reading the executable, the unwinder's first load) pass unchecked.
thread_local bool inside = false;

// The frames a stack is read to, at most: Qt's own recursion (a deep folder's mkpath) takes dozens before the
// caller's frame.
constexpr int kStackDepth = 256;

bool isBelow(const char *path, const std::string &folder)
{
    const std::size_t length = folder.size();
    return std::strncmp(path, folder.c_str(), length) == 0 && (path[length] == '\0' || path[length] == '/');
}

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

int kindIndex(FileCallGuard::Call call)
{
    return __builtin_ctz(unsigned(call));
}

Trap *trapOf(State &s, const char *path)
{
    for (const std::unique_ptr<Trap> &trap : s.traps) {
        if (isBelow(path, trap->folder))
            return trap.get();
    }
    return nullptr;
}

Trap *trapFor(State &s, const std::string &folder)
{
    for (const std::unique_ptr<Trap> &trap : s.traps) {
        if (trap->folder == folder)
            return trap.get();
    }
    s.traps.push_back(std::make_unique<Trap>());
    s.traps.back()->folder = folder;
    ++trapCount;
    return s.traps.back().get();
}

bool isUsers(State &s, const char *path)
{
    for (const std::string &folder : s.watched) {
        if (isBelow(path, folder))
            return true;
    }
    for (const std::unique_ptr<Trap> &trap : s.traps) {
        if (isBelow(path, trap->folder))
            return true;
    }
    return false;
}

// The innermost frame of the program's own executable on the stack: the code that made the call.
int callerIndex(void *const *stack, int depth)
{
    const ProgramFrames &frames = ProgramFrames::instance();
    for (int i = 0; i < depth; ++i) {
        if (frames.describe(stack[i]).inProgram)
            return i;
    }
    return -1;
}

// The functions whose calls are let pass for now (QUILLO_GUI_FILE_GUARD_ALLOW, names apart by ';'): calls other
// parts of the program make that are still to be moved off the GUI thread.
std::vector<std::string> &allowed()
{
    static std::vector<std::string> *const names = new std::vector<std::string>;
    return *names;
}

// Whether the call is made within one of those functions, anywhere up the stack: the name of the one found.
std::string allowedCaller(void *const *stack, int depth)
{
    if (allowed().empty())
        return {};
    const ProgramFrames &frames = ProgramFrames::instance();
    for (int i = 0; i < depth; ++i) {
        const ProgramFrames::Frame frame = frames.describe(stack[i]);
        if (!frame.inProgram)
            continue;
        for (const std::string &name : allowed()) {
            if (frame.function.rfind(name, 0) == 0)
                return frame.function;
        }
    }
    return {};
}

// Notes once per function a call let pass for now, so that the list stays in sight.
void noteAllowed(const char *name, const char *path, const std::string &function)
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().told.insert(std::string("allowed ") + function).second)
            return;
    }
    const std::string note = std::string("GUI FILE GUARD: let pass for now: ") + function + " called " + name + "(\""
                             + path + "\")\n";
    const ssize_t written = ::write(STDERR_FILENO, note.data(), note.size());
    static_cast<void>(written);
}

// Tells the GUI thread's call on the user's path; in abort mode the program ends.
void tell(const char *name, const char *path, void *const *stack, int depth, const ProgramFrames::Frame &where)
{
    const ProgramFrames &frames = ProgramFrames::instance();
    ++violationCount;
    if (mode == Mode::Report) {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().told.insert(std::string(name) + ' ' + where.function).second)
            return;
    }
    std::string report = "\nGUI FILE GUARD: the GUI thread called ";
    report += std::string(name) + "(\"" + path + "\") on the user's files";
    report += "\n  in " + (where.function.empty() ? std::string("?") : where.function) + " (" + where.origin + ")";
    report += "\n  stack:";
    for (int i = 0; i < depth; ++i) {
        const ProgramFrames::Frame frame = frames.describe(stack[i]);
        char number[16];
        std::snprintf(number, sizeof number, "\n  #%-2d ", i);
        report += number + (frame.function.empty() ? std::string("?") : frame.function) + "  [" + frame.origin + "]";
    }
    report += "\n";
    // Written whole at once, so that reports of two programs running beside each other do not mix.
    const ssize_t written = ::write(STDERR_FILENO, report.data(), report.size());
    static_cast<void>(written);
    if (mode == Mode::Abort)
        std::abort();
}

unsigned callsNamed(const char *names)
{
    static const std::pair<const char *, unsigned> kinds[] = {
        {"open", FileCallGuard::Open},   {"stat", FileCallGuard::Stat},     {"statfs", FileCallGuard::StatFs},
        {"list", FileCallGuard::List},   {"access", FileCallGuard::Access}, {"link", FileCallGuard::Link},
        {"watch", FileCallGuard::Watch}, {"change", FileCallGuard::Change}, {"all", FileCallGuard::Every},
    };
    unsigned calls = 0;
    std::string list = names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string word = list.substr(start, end - start);
        for (const auto &[name, call] : kinds) {
            if (word == name)
                calls |= call;
        }
        start = end + 1;
    }
    return calls;
}

// Reads what the environment asks, before main: the GUI thread is the one that loads the program.
__attribute__((constructor)) void setUp()
{
    inside = true;
    guiThread = pthread_self();
    guiThreadKnown = true;
    if (const char *asked = std::getenv("QUILLO_GUI_FILE_GUARD")) {
        if (std::strcmp(asked, "report") == 0)
            mode = Mode::Report;
        else if (*asked && std::strcmp(asked, "0") != 0)
            mode = Mode::Abort;
    }
    if (const char *names = std::getenv("QUILLO_GUI_FILE_GUARD_ALLOW")) {
        std::string list = names;
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(';', start), list.size());
            if (end > start)
                allowed().push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    if (const char *folders = std::getenv("QUILLO_FILE_GUARD_WATCH")) {
        std::string list = folders;
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
                FileCallGuard::watch(list.substr(start, end - start));
            start = end + 1;
        }
    }
    if (const char *holds = std::getenv("QUILLO_FILE_GUARD_HOLD")) {
        std::string list = holds;
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(';', start), list.size());
            const std::string entry = list.substr(start, end - start);
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos) {
                const std::string folder = withoutTrailingSlash(entry.substr(equals + 1));
                std::lock_guard<std::mutex> lock(state().mutex);
                Trap *trap = trapFor(state(), folder);
                trap->held = callsNamed(entry.substr(0, equals).c_str());
                trap->forever = true;
            }
            start = end + 1;
        }
    }
    inside = false;
}

} // namespace

bool FileCallGuard::isArmed()
{
    return mode != Mode::Off;
}

void FileCallGuard::watch(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().watched.push_back(withoutTrailingSlash(folder));
}

void FileCallGuard::forget(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::string> &watched = state().watched;
    const std::string plain = withoutTrailingSlash(folder);
    for (auto it = watched.begin(); it != watched.end();)
        it = *it == plain ? watched.erase(it) : it + 1;
}

void FileCallGuard::forgetAll()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().watched.clear();
}

void FileCallGuard::hold(const std::string &folder, unsigned calls)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    trapFor(state(), withoutTrailingSlash(folder))->held = calls;
}

void FileCallGuard::release(const std::string &folder)
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        trapFor(state(), withoutTrailingSlash(folder))->held = 0;
    }
    state().released.notify_all();
}

void FileCallGuard::releaseAll()
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        for (const std::unique_ptr<Trap> &trap : state().traps)
            trap->held = 0;
    }
    state().released.notify_all();
}

int FileCallGuard::waiting(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return trapFor(state(), withoutTrailingSlash(folder))->waiting;
}

unsigned long FileCallGuard::seen(const std::string &folder, unsigned calls)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const Trap *trap = trapFor(state(), withoutTrailingSlash(folder));
    unsigned long count = 0;
    for (int i = 0; i < 8; ++i) {
        if (calls & (1u << i))
            count += trap->seen[i];
    }
    return count;
}

unsigned long FileCallGuard::violations()
{
    return violationCount;
}

void FileCallGuard::beginTestsOwn()
{
    ++testsOwnDepth;
}

void FileCallGuard::endTestsOwn()
{
    --testsOwnDepth;
}

void FileCallGuard::look(Call call, const char *name, const char *path)
{
    if (inside || !path || path[0] != '/')
        return;
    const bool gui = guiThreadKnown.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), guiThread);
    // Every other thread's call costs this one look while no folder is held.
    if (trapCount.load(std::memory_order_acquire) == 0 && (!gui || mode == Mode::Off))
        return;
    inside = true;
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The test's own looks from its GUI thread are never held: it checks the disk while the program's calls wait.
    // Nor are the calls let pass for now: held, they would hang the test rather than fail it.
    bool held = true;
    if (gui && isUsers(s, path)) {
        lock.unlock();
        void *stack[kStackDepth];
        const int depth = backtrace(stack, kStackDepth);
        const ProgramFrames &frames = ProgramFrames::instance();
        const int caller = callerIndex(stack, depth);
        const ProgramFrames::Frame where = caller >= 0 ? frames.describe(stack[caller]) : ProgramFrames::Frame();
        if (testsOwnDepth > 0 || (caller >= 0 && frames.isTestCode(stack[caller]))) {
            held = false;
        } else if (mode != Mode::Off && !frames.knowsSources()) {
            // A test program built without debug information (or stripped): its own calls cannot be told from
            // the program's, and a guard that took them for the program's would fail every test. Said once.
            held = false;
            noteAllowed(name, path, "(everything: the test program names none of its sources)");
        } else if (const std::string let = mode != Mode::Off ? allowedCaller(stack, depth) : std::string();
                   !let.empty()) {
            held = false;
            noteAllowed(name, path, let);
        } else if (mode != Mode::Off) {
            tell(name, path, stack, depth, where);
        }
        lock.lock();
    }
    if (Trap *trap = trapOf(s, path)) {
        ++trap->seen[kindIndex(call)];
        if (held && (trap->held & call)) {
            ++trap->waiting;
            if (trap->forever)
                s.released.wait(lock, [trap, call] { return !(trap->held & call); });
            else
                s.released.wait_for(lock, std::chrono::seconds(kLongestHoldSeconds),
                                    [trap, call] { return !(trap->held & call); });
            --trap->waiting;
        }
    }
    inside = false;
}
