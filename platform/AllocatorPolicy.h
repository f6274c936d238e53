#pragma once

// How the C library's allocator treats the program's memory. The program runs all day and handles pictures
// of 2 to 33 MB (camera frames, 4K stills, screen grabs, recorded and played video frames) on many threads;
// the allocator's defaults keep what such pictures leave behind instead of giving it back to the system.
class AllocatorPolicy
{
public:
    // Once, first thing in main(), before any thread exists: the settings are read by every arena made later.
    // A setting the administrator gave through the environment (GLIBC_TUNABLES, or glibc's older variable
    // of its own) is left as it is. Logs, for each setting, what the allocator answered or that it was left.
    static void apply();
    // Gives the system back what the allocator holds free, once a large working set is gone. Holds the
    // allocator's lock while it walks the heap (23-32 ms after a 1080p video here): for a worker, not the GUI
    // thread.
    static void giveBackFreed();
};
