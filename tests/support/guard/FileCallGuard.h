#pragma once

#include <string>

// The test tree's guard over the GUI thread's file system calls, loaded into every test program ahead of the C
// library: each call that names a path (open, stat and statx, statfs and statvfs, opendir, access, readlink
// and realpath, inotify_add_watch, and the calls that make, rename or remove) passes through it, Qt's and
// FFmpeg's as much as the program's own. Armed (QUILLO_GUI_FILE_GUARD=abort, or =report to list every finding
// and go on), a call the GUI thread makes on a path below a folder the test marked as the user's (watch) is
// told on the standard error with the call, the path and the stack, and ends the program; calls the test's
// own code makes (its sources below tests/, told by the executable's debug information) are the user's or
// another program's doing and pass, as does every call of another thread. Unarmed it checks nothing. The
// calls made within the functions QUILLO_GUI_FILE_GUARD_ALLOW names (apart by ';', each the start of a demangled
// name, such as "FolderEntries::read(", found anywhere up the stack) are let pass for now, each
// told once: calls of other parts still to be moved off the GUI thread.
//
// On every thread, armed or not, calls on chosen paths can be held until released (hold): a share that stops
// answering, on demand. QUILLO_FILE_GUARD_WATCH (folders apart by ':') and QUILLO_FILE_GUARD_HOLD
// ("open,stat=/folder;statfs=/other", held for the process's life) do the same for a program the library is
// preloaded into (LD_PRELOAD).
class FileCallGuard
{
public:
    enum Call : unsigned {
        Open = 1,
        Stat = 2,
        StatFs = 4,
        List = 8,
        Access = 16,
        Link = 32,
        Watch = 64,
        Change = 128,
        Every = 255,
    };
    // A held call goes on after this long anyway, so that a test that never releases it fails rather than hangs.
    static constexpr int kLongestHoldSeconds = 120;

    // Whether the GUI thread's calls are checked.
    static bool isArmed();
    // The folder and everything below it are the user's (a media folder, a drive, a share).
    static void watch(const std::string &folder);
    static void forget(const std::string &folder);
    static void forgetAll();
    // The calls named, on paths at or below folder, wait until the folder is released, on whichever thread; a
    // held folder counts as the user's. Counted all the same are every call on it (seen).
    static void hold(const std::string &folder, unsigned calls);
    static void release(const std::string &folder);
    static void releaseAll();
    // Threads waiting in a held call on the folder just now.
    static int waiting(const std::string &folder);
    // The calls of the kinds named made on the folder, on any thread, since it was first held.
    static unsigned long seen(const std::string &folder, unsigned calls);
    // GUI thread calls on the user's paths found so far (in report mode the program goes on after each).
    static unsigned long violations();
    // While the count is above zero, the GUI thread's calls are the test's own, whatever code makes them: the
    // test makes its fixtures or checks the disk with the program's own helpers.
    static void beginTestsOwn();
    static void endTestsOwn();

    // From the interposed functions: path, given to the call name, is about to be used.
    static void look(Call call, const char *name, const char *path);
};
