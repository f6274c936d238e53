#pragma once

#include "FileCallGuard.h"

#include <QString>

// The test's side of the guard over the GUI thread's file system calls (guard/FileCallGuard.h), by QString: the
// folders a test marks as the user's (its media folder, a drive, a share), on which the program's GUI thread may
// make no file system call, and shares that stop answering on demand.
//     void init() { ...; UserFolders::mark(m_root->path()); }
//     void cleanup() { UserFolders::releaseAll(); UserFolders::unmarkAll(); ... }
class UserFolders
{
public:
    static void mark(const QString &folder);
    static void unmark(const QString &folder);
    // Every mark goes but the media folder the program takes when none is chosen, the user's throughout.
    static void unmarkAll();
    // Marks that media folder; the test environment does so as it prepares.
    static void markMediaFolder();
    // The calls named (FileCallGuard::Call, or'ed) on paths at or below folder wait, on every thread, until
    // release; the folder is the user's meanwhile. The test's own looks from its GUI thread go through.
    static void hold(const QString &folder, unsigned calls);
    static void release(const QString &folder);
    static void releaseAll();
    // Threads held in a call on the folder just now.
    static int waiting(const QString &folder);
    // The calls of those kinds made on the folder since it was first held, by any thread.
    static unsigned long seen(const QString &folder, unsigned calls);

    // While one lives, the GUI thread's calls are the test's own, the program's helpers' included: for a test
    // that makes its fixtures or looks at the disk through the program's code.
    //     { const UserFolders::TestsOwn own; thumbnail = ThumbnailImage::stampOf(video); }
    class TestsOwn
    {
    public:
        TestsOwn() { FileCallGuard::beginTestsOwn(); }
        ~TestsOwn() { FileCallGuard::endTestsOwn(); }
        TestsOwn(const TestsOwn &) = delete;
        TestsOwn &operator=(const TestsOwn &) = delete;
    };
};
