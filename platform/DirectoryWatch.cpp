/*
 * Watches one folder through an inotify instance that the object and every starter share through a
 * shared pointer, so the instance's descriptor stays open until the last of them is gone. The
 * constructor opens the instance without blocking and hangs a socket notifier on it. A starter
 * adds the folder's watch on whatever thread runs it, and started records its answer on the
 * object's thread. readEvents then drains the queued events, notes when the watch has ended and
 * sends one changed for each batch.
 */
#include "DirectoryWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What changes the folder's names or whether it can be read; a file written inside changes neither.
constexpr uint32_t kWatched = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// The watch is over: the folder went, or its file system was unmounted.
constexpr uint32_t kEnding = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

} // namespace

struct DirectoryWatch::Instance
{
    // When the instance cannot be opened, fd stays negative: the constructor makes no notifier and
    // every starter answers false.
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ~Instance()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

DirectoryWatch::DirectoryWatch(QObject *parent)
    : QObject(parent)
    , m_instance(std::make_shared<Instance>())
{
    if (m_instance->fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_instance->fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DirectoryWatch::readEvents);
}

DirectoryWatch::~DirectoryWatch() = default;

std::function<bool()> DirectoryWatch::starter(const QString &folder) const
{
    // The path is encoded here, on the caller's thread, and the shared pointer keeps the
    // descriptor open while the starter runs elsewhere.
    return [instance = m_instance, path = QFile::encodeName(folder)] {
        return instance->fd >= 0 && ::inotify_add_watch(instance->fd, path.constData(), kWatched | IN_ONLYDIR) >= 0;
    };
}

void DirectoryWatch::started(bool watching)
{
    m_started = watching;
}

void DirectoryWatch::readEvents()
{
    // Aligned so that the events cast out of it are aligned as inotify_event requires.
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        // The descriptor does not block, so read fails with EAGAIN once the queue is empty, and
        // that ends the loop.
        const ssize_t got = ::read(m_instance->fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & kEnding)
                m_ended = true;
            any = true;
            // Each record is its header followed by len bytes of name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // A single changed for the whole batch, however many events it held.
    if (any)
        Q_EMIT changed();
}
