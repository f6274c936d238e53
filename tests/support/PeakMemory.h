#pragma once

#include <QtGlobal>

// The process's peak resident memory, from /proc: a test measures what one step took by starting the peak
// over before it and reading it after.
class PeakMemory
{
public:
    // Starts the peak over from the memory resident now. Where the kernel cannot (before Linux 4.0) the peak
    // since the process started stays, which only makes a test's bound stricter.
    static void restart();
    // The peak since the last restart, in KiB; -1 when it cannot be read.
    static qint64 peakKiB();
    // What is resident now, in KiB; -1 when it cannot be read.
    static qint64 residentKiB();
};
