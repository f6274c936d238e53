#include "UploadBodyDevice.h"

#include "PathWorkers.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read on the file's mount threads: large enough that the hand-over to the GUI thread costs nothing beside
// the network (a 1 GB video is 4,000 pieces), small enough that a body's read-ahead (at most two pieces) is
// nothing in memory with every transfer the library runs at once.
constexpr qint64 kPieceBytes = 256 * 1024;

} // namespace

// What a body's reader and the body share; the reader holds it past the body's end.
struct UploadBodyDevice::Feed
{
    Feed(const QString &filePath, UploadBodyDevice *body, qint64 from, qint64 to)
        : path(filePath)
        , device(body)
        , next(from)
        , end(to)
    {
    }

    QMutex mutex;
    const QString path;
    // Null once the body is gone: the reader then closes the file and tells nobody.
    UploadBodyDevice *device;
    // Open from the first piece read until the last, or the failure.
    int fd = -1;
    // Where in the file the next piece starts, and where the range ends.
    qint64 next;
    const qint64 end;
    // Read and not yet taken by the socket.
    QByteArray ahead;
    bool reading = false;
    bool failed = false;
};

UploadBodyDevice::UploadBodyDevice(QObject *parent)
    : QIODevice(parent)
{
}

UploadBodyDevice::~UploadBodyDevice()
{
    if (!m_feed)
        return;
    int fd = -1;
    {
        const QMutexLocker lock(&m_feed->mutex);
        m_feed->device = nullptr;
        // A piece under way closes the file itself when it ends.
        if (!m_feed->reading)
            std::swap(fd, m_feed->fd);
    }
    // Closing a share's file may wait for the share as much as reading it.
    if (fd >= 0)
        PathWorkers::run(m_feed->path, [fd] { ::close(fd); });
}

UploadBodyDevice *UploadBodyDevice::forFile(const QString &path, qint64 offset, qint64 length, QObject *parent,
                                            const QByteArray &prefix, const QByteArray &suffix)
{
    if (offset < 0 || length < 0)
        return nullptr;
    auto *device = new UploadBodyDevice(parent);
    device->m_feed = std::make_shared<Feed>(path, device, offset, offset + length);
    device->m_bytes = prefix;
    device->m_suffix = suffix;
    device->m_length = prefix.size() + length + suffix.size();
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    device->readAheadIfLow();
    return device;
}

UploadBodyDevice *UploadBodyDevice::forBytes(const QByteArray &bytes, QObject *parent)
{
    auto *device = new UploadBodyDevice(parent);
    device->m_bytes = bytes;
    device->m_length = bytes.size();
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return device;
}

void UploadBodyDevice::readAheadIfLow()
{
    {
        const QMutexLocker lock(&m_feed->mutex);
        if (m_feed->reading || m_feed->failed || m_feed->next >= m_feed->end || m_feed->ahead.size() >= kPieceBytes)
            return;
        m_feed->reading = true;
    }
    PathWorkers::run(m_feed->path, &UploadBodyDevice::readPiece, m_feed);
}

void UploadBodyDevice::readPiece(const std::shared_ptr<Feed> &feed)
{
    int fd = -1;
    qint64 at = 0;
    qint64 wanted = 0;
    {
        const QMutexLocker lock(&feed->mutex);
        fd = feed->fd;
        at = feed->next;
        wanted = qMin(kPieceBytes, feed->end - feed->next);
    }
    bool sound = true;
    if (fd < 0) {
        fd = ::open(QFile::encodeName(feed->path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status
        {};
        sound = fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size >= feed->end;
    }
    QByteArray piece(sound ? wanted : 0, Qt::Uninitialized);
    qint64 got = 0;
    while (sound && got < wanted) {
        const ssize_t n = ::pread(fd, piece.data() + got, size_t(wanted - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        // A file that shrank under the upload fails it rather than sending a short body.
        sound = n > 0;
        got += qMax<ssize_t>(n, 0);
    }

    int closing = -1;
    {
        const QMutexLocker lock(&feed->mutex);
        feed->reading = false;
        if (sound) {
            feed->ahead += piece;
            feed->next += wanted;
        }
        feed->failed = !sound;
        if (!feed->device || !sound || feed->next >= feed->end)
            closing = fd;
        else
            feed->fd = fd;
        if (feed->device) {
            UploadBodyDevice *device = feed->device;
            // Posted while the body cannot go (it takes the lock as it goes), so the call finds it or is
            // dropped with it.
            QMetaObject::invokeMethod(
                device, [device] { device->takeFed(); }, Qt::QueuedConnection);
        }
    }
    if (closing >= 0)
        ::close(closing);
}

void UploadBodyDevice::takeFed()
{
    bool failed = false;
    {
        const QMutexLocker lock(&m_feed->mutex);
        failed = m_feed->failed;
    }
    if (failed)
        Q_EMIT unreadable();
    else
        Q_EMIT readyRead();
}

qint64 UploadBodyDevice::bytesAvailable() const
{
    const qint64 fileEnd = m_length - m_suffix.size();
    qint64 ready = qMax<qint64>(0, m_bytes.size() - m_done);
    if (m_done >= fileEnd) {
        ready += m_length - m_done;
    } else if (m_done >= m_bytes.size()) {
        const QMutexLocker lock(&m_feed->mutex);
        ready += m_feed->ahead.size();
    }
    return ready + QIODevice::bytesAvailable();
}

qint64 UploadBodyDevice::readData(char *data, qint64 maxSize)
{
    const qint64 wanted = qMin(maxSize, m_length - m_done);
    if (wanted <= 0)
        return -1;
    const qint64 fileEnd = m_length - m_suffix.size();
    qint64 got = 0;
    if (m_done < m_bytes.size()) {
        got = qMin(wanted, m_bytes.size() - m_done);
        memcpy(data, m_bytes.constData() + m_done, static_cast<size_t>(got));
    } else if (m_done < fileEnd) {
        {
            const QMutexLocker lock(&m_feed->mutex);
            got = qMin(qMin(wanted, fileEnd - m_done), m_feed->ahead.size());
            memcpy(data, m_feed->ahead.constData(), static_cast<size_t>(got));
            m_feed->ahead.remove(0, got);
        }
        readAheadIfLow();
        // Nothing read yet: the rest comes with readyRead().
        if (got == 0)
            return 0;
    } else {
        got = wanted;
        memcpy(data, m_suffix.constData() + (m_done - fileEnd), static_cast<size_t>(got));
    }
    m_done += got;
    return got;
}
