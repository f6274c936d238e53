/*
 * Reads peak and current resident memory from /proc/self/status and restarts the peak through
 * /proc/self/clear_refs; each call opens and reads the file anew.
 */
#include "PeakMemory.h"

#include <QFile>

namespace {

// A field of /proc/self/status in KiB ("VmHWM:    1234 kB"); -1 when it cannot be read.
qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

void PeakMemory::restart()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 PeakMemory::peakKiB()
{
    return statusField("VmHWM:");
}

qint64 PeakMemory::residentKiB()
{
    return statusField("VmRSS:");
}
