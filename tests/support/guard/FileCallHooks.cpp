// The C library's path-taking file system calls, interposed: each is looked at by FileCallGuard, then made by
// the C library's own function (the next one the dynamic linker finds, past this library).

#include "FileCallGuard.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>

extern "C" {
// These are declared by hand so that REAL's decltype(&::name) has a function to name. They are the
// checked forms that _FORTIFY_SOURCE builds route open and openat through, taking no mode, and
// without definitions here those opens would reach the C library past the guard.
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int folder, const char *path, int flags);
int __openat64_2(int folder, const char *path, int flags);
}

namespace {

// Looks up name once with RTLD_NEXT, which finds the next definition after this library in the
// lookup order (the C library's own), and keeps it in slot. A second thread that races the first
// store looks it up again and stores the same pointer.
template<typename Function>
Function realFunction(const char *name, std::atomic<void *> &slot)
{
    void *found = slot.load(std::memory_order_acquire);
    if (!found) {
        found = dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}

// A mode is passed only with the flags that create a file.
bool takesMode(int flags)
{
    // O_TMPFILE holds O_DIRECTORY's bit as well, so the whole mask is compared: a plain open(path,
    // O_DIRECTORY) has flags & O_TMPFILE non-zero but must read no mode.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

// Each expansion is its own lambda with its own static slot, so every interposed function caches
// its own pointer. decltype(&::name) takes the type from the C headers' declaration, so the
// forwarded arguments are checked against it.
#define REAL(name)                                                                                                     \
    ([] {                                                                                                              \
        static std::atomic<void *> slot{nullptr};                                                                      \
        return realFunction<decltype(&::name)>(#name, slot);                                                           \
    }())

// A call whose path argument is looked at before it is made.
#define GUARDED(returns, name, call, parameters, path, arguments, ...)                                                 \
    extern "C" returns name parameters __VA_ARGS__                                                                     \
    {                                                                                                                  \
        FileCallGuard::look(FileCallGuard::call, #name, path);                                                         \
        return REAL(name) arguments;                                                                                   \
    }

// open and openat take their mode only when they create; read in the function itself, whose arguments they are.
#define MODE_AFTER(flags)                                                                                              \
    mode_t mode = 0;                                                                                                   \
    if (takesMode(flags)) {                                                                                            \
        va_list more;                                                                                                  \
        va_start(more, flags);                                                                                         \
        mode = va_arg(more, mode_t);                                                                                   \
        va_end(more);                                                                                                  \
    }
// The mode is always forwarded, 0 when the flags create nothing, and the C library reads the third
// argument only for creating flags, so that 0 goes unread. look comes before the real call, so a
// held folder delays the open itself and abort mode ends the program before the file is touched.
#define GUARDED_OPEN(name)                                                                                             \
    extern "C" int name(const char *path, int flags, ...)                                                              \
    {                                                                                                                  \
        MODE_AFTER(flags)                                                                                              \
        FileCallGuard::look(FileCallGuard::Open, #name, path);                                                         \
        return REAL(name)(path, flags, mode);                                                                          \
    }
// Works as open does, with the descriptor of the folder that a relative path starts from. look
// passes any path not beginning with '/' unchecked, so openat(folder, "name") is neither told nor
// held, whatever folder names.
#define GUARDED_OPENAT(name)                                                                                           \
    extern "C" int name(int folder, const char *path, int flags, ...)                                                  \
    {                                                                                                                  \
        MODE_AFTER(flags)                                                                                              \
        FileCallGuard::look(FileCallGuard::Open, #name, path);                                                         \
        return REAL(name)(folder, path, flags, mode);                                                                  \
    }

// Each line below defines one C function of the same name and signature, which the dynamic linker
// binds ahead of the C library's. The trailing noexcept matches the functions the C headers
// declare non-throwing, since a definition that differs from its declaration in that would not
// compile. Calls naming two paths look at the one created: link and linkat the new name, symlink
// and symlinkat the link rather than its target.
GUARDED_OPEN(open)
GUARDED_OPEN(open64)
GUARDED_OPENAT(openat)
GUARDED_OPENAT(openat64)
GUARDED(int, __open_2, Open, (const char *path, int flags), path, (path, flags))
GUARDED(int, __open64_2, Open, (const char *path, int flags), path, (path, flags))
GUARDED(int, __openat_2, Open, (int folder, const char *path, int flags), path, (folder, path, flags))
GUARDED(int, __openat64_2, Open, (int folder, const char *path, int flags), path, (folder, path, flags))
GUARDED(int, creat, Open, (const char *path, mode_t mode), path, (path, mode))
GUARDED(int, creat64, Open, (const char *path, mode_t mode), path, (path, mode))
GUARDED(FILE *, fopen, Open, (const char *path, const char *how), path, (path, how))
GUARDED(FILE *, fopen64, Open, (const char *path, const char *how), path, (path, how))
GUARDED(FILE *, freopen, Open, (const char *path, const char *how, FILE *stream), path, (path, how, stream))
GUARDED(FILE *, freopen64, Open, (const char *path, const char *how, FILE *stream), path, (path, how, stream))

GUARDED(int, stat, Stat, (const char *path, struct stat *out), path, (path, out), noexcept)
GUARDED(int, stat64, Stat, (const char *path, struct stat64 *out), path, (path, out), noexcept)
GUARDED(int, lstat, Stat, (const char *path, struct stat *out), path, (path, out), noexcept)
GUARDED(int, lstat64, Stat, (const char *path, struct stat64 *out), path, (path, out), noexcept)
GUARDED(int, fstatat, Stat, (int folder, const char *path, struct stat *out, int flags), path,
        (folder, path, out, flags), noexcept)
GUARDED(int, fstatat64, Stat, (int folder, const char *path, struct stat64 *out, int flags), path,
        (folder, path, out, flags), noexcept)
GUARDED(int, statx, Stat, (int folder, const char *path, int flags, unsigned mask, struct statx *out), path,
        (folder, path, flags, mask, out), noexcept)

GUARDED(int, statfs, StatFs, (const char *path, struct statfs *out), path, (path, out), noexcept)
GUARDED(int, statfs64, StatFs, (const char *path, struct statfs64 *out), path, (path, out), noexcept)
GUARDED(int, statvfs, StatFs, (const char *path, struct statvfs *out), path, (path, out), noexcept)
GUARDED(int, statvfs64, StatFs, (const char *path, struct statvfs64 *out), path, (path, out), noexcept)

GUARDED(DIR *, opendir, List, (const char *path), path, (path))

GUARDED(int, access, Access, (const char *path, int how), path, (path, how), noexcept)
GUARDED(int, faccessat, Access, (int folder, const char *path, int how, int flags), path, (folder, path, how, flags),
        noexcept)
GUARDED(int, euidaccess, Access, (const char *path, int how), path, (path, how), noexcept)
GUARDED(int, eaccess, Access, (const char *path, int how), path, (path, how), noexcept)

GUARDED(ssize_t, readlink, Link, (const char *path, char *out, size_t size), path, (path, out, size), noexcept)
GUARDED(ssize_t, readlinkat, Link, (int folder, const char *path, char *out, size_t size), path,
        (folder, path, out, size), noexcept)
GUARDED(char *, realpath, Link, (const char *path, char *out), path, (path, out), noexcept)
GUARDED(char *, canonicalize_file_name, Link, (const char *path), path, (path), noexcept)

GUARDED(int, inotify_add_watch, Watch, (int watcher, const char *path, uint32_t mask), path, (watcher, path, mask),
        noexcept)

GUARDED(int, mkdir, Change, (const char *path, mode_t mode), path, (path, mode), noexcept)
GUARDED(int, mkdirat, Change, (int folder, const char *path, mode_t mode), path, (folder, path, mode), noexcept)
GUARDED(int, rmdir, Change, (const char *path), path, (path), noexcept)
GUARDED(int, unlink, Change, (const char *path), path, (path), noexcept)
GUARDED(int, unlinkat, Change, (int folder, const char *path, int flags), path, (folder, path, flags), noexcept)
GUARDED(int, link, Change, (const char *from, const char *to), to, (from, to), noexcept)
GUARDED(int, linkat, Change, (int fromFolder, const char *from, int toFolder, const char *to, int flags), to,
        (fromFolder, from, toFolder, to, flags), noexcept)
GUARDED(int, symlink, Change, (const char *target, const char *path), path, (target, path), noexcept)
GUARDED(int, symlinkat, Change, (const char *target, int folder, const char *path), path, (target, folder, path),
        noexcept)
GUARDED(int, chmod, Change, (const char *path, mode_t mode), path, (path, mode), noexcept)
GUARDED(int, truncate, Change, (const char *path, off_t size), path, (path, size), noexcept)
GUARDED(int, truncate64, Change, (const char *path, off64_t size), path, (path, size), noexcept)
GUARDED(int, utimensat, Change, (int folder, const char *path, const struct timespec times[2], int flags), path,
        (folder, path, times, flags), noexcept)

// A rename names two paths, both looked at.
extern "C" int rename(const char *from, const char *to) noexcept
{
    // Both paths go through look, each once: a rename from one held folder to another waits on the
    // first, then the second, and a rename within one folder adds two to its Change count in seen.
    FileCallGuard::look(FileCallGuard::Change, "rename", from);
    FileCallGuard::look(FileCallGuard::Change, "rename", to);
    // The call is forwarded only after both looks return, so neither path is touched while either
    // folder holds Change calls.
    return REAL(rename)(from, to);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to) noexcept
{
    // Works as rename does; the folder descriptors are not looked at, so relative from or to paths
    // pass unchecked.
    FileCallGuard::look(FileCallGuard::Change, "renameat", from);
    FileCallGuard::look(FileCallGuard::Change, "renameat", to);
    return REAL(renameat)(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) noexcept
{
    // The flags go to the C library untouched; the guard counts and holds renameat2 as a Change
    // call like the others, whatever the flags ask.
    FileCallGuard::look(FileCallGuard::Change, "renameat2", from);
    FileCallGuard::look(FileCallGuard::Change, "renameat2", to);
    return REAL(renameat2)(fromFolder, from, toFolder, to, flags);
}
