#pragma once

// The last part of the program's end, once its own state is safe (the window's settings written, the index's
// writes stored, recordings finished): the application object's post routines, the pools and the statics
// still wait for their threads, and a thread that a stalled network share holds in the kernel answers after
// minutes, or never. Armed by main at that point, the end goes on as usual, but the process ends by _exit
// within a deadline whatever is left, and at once when a worker that cannot be stopped would otherwise be torn
// down under its running thread. Not armed (tests, the window still open), nothing changes.
class BoundedEnd
{
public:
    // From now on the process ends with code within limitMs at the latest. Armed once; a later call does
    // nothing.
    static void arm(int limitMs, int code);
    static bool isArmed();
    // Call once the application object exists, before anything adds a post routine of its own: the shared
    // pool, which the application object waits for without a deadline after every post routine, gets
    // poolWaitMs once the end is armed, and the process ends at once past it.
    static void boundSharedPoolWait(int poolWaitMs);
    // A worker (what names it) did not stop within its deadline, and the teardown would pull its state from
    // under it: ends the process at once with the armed code when armed, else returns and the caller goes on
    // as before.
    static void abandon(const char *what);

private:
    // Says on the standard error why the process ends without its teardown, and ends it.
    [[noreturn]] static void endNow(const char *why, const char *what);
};
