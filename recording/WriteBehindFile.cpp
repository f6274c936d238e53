#include "WriteBehindFile.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// One call to the disk takes pieces that follow on up to this much: a share that answers each call late (a
// network round trip, a FUSE request) is asked as seldom as possible, while a call stays short enough that
// its progress shows within a second on a slow disk.
constexpr qint64 kBytesPerCall = 4 * 1024 * 1024;
// Pieces joined into one call: the muxer hands over a packet in a few pieces, so this covers the pieces of
// several seconds of sound and picture.
constexpr int kPiecesPerCall = 256;
static_assert(kPiecesPerCall <= IOV_MAX);

std::atomic<qint64> pendingBytes{0};
std::atomic<qint64> writtenBytes{0};

QMutex hookMutex;
WriteBehindFile::WriteHook writeHook;

} // namespace

WriteBehindFile::WriteBehindFile(int fd, const QString &fileName)
    : m_fd(fd)
    , m_fileName(fileName)
    , m_thread([this] { run(); })
{
}

WriteBehindFile::~WriteBehindFile()
{
    if (!m_closed)
        close();
}

void WriteBehindFile::write(qint64 offset, const char *data, qint64 bytes)
{
    if (bytes <= 0)
        return;
    QMutexLocker locker(&m_mutex);
    if (m_error != 0 || m_closing)
        return;
    const bool keepingUp = m_queue.isEmpty() && !m_writing;
    m_queue.append(Piece{offset, QByteArray(data, bytes)});
    const quint64 piece = ++m_queuedPieces;
    pendingBytes += bytes;
    m_changed.wakeAll();
    if (!keepingUp)
        return;
    const QDeadlineTimer deadline(kKeepUpWaitMs);
    while (m_writtenPieces < piece && m_error == 0 && !deadline.hasExpired())
        m_changed.wait(&m_mutex, deadline);
}

void WriteBehindFile::run()
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (m_queue.isEmpty() && !m_closing)
            m_changed.wait(&m_mutex);
        if (m_queue.isEmpty())
            return;
        const QList<Piece> pieces = std::exchange(m_queue, {});
        const quint64 last = m_queuedPieces;
        m_writing = true;
        locker.unlock();
        const int error = writeOut(pieces);
        locker.relock();
        m_writing = false;
        m_writtenPieces = last;
        if (error != 0) {
            m_error = error;
            // What follows a failed write cannot be put in its place: it is given up with it.
            for (const Piece &piece : std::as_const(m_queue))
                pendingBytes -= piece.data.size();
            m_queue.clear();
        }
        m_changed.wakeAll();
    }
}

int WriteBehindFile::writeOut(const QList<Piece> &pieces)
{
    int error = 0;
    for (qsizetype first = 0; first < pieces.size();) {
        // The pieces that follow on from the first, up to one call's worth.
        iovec vectors[kPiecesPerCall];
        int count = 0;
        qint64 bytes = 0;
        qsizetype next = first;
        while (next < pieces.size() && count < kPiecesPerCall && bytes < kBytesPerCall
               && (count == 0 || pieces.at(next).offset == pieces.at(first).offset + bytes)) {
            vectors[count].iov_base = const_cast<char *>(pieces.at(next).data.constData());
            vectors[count].iov_len = size_t(pieces.at(next).data.size());
            bytes += pieces.at(next).data.size();
            ++count;
            ++next;
        }
        if (error == 0) {
            WriteHook hook;
            {
                QMutexLocker hookLocker(&hookMutex);
                hook = writeHook;
            }
            if (hook)
                error = hook(m_fileName);
        }
        // A call may write part of what it was given: the rest follows from where it stopped.
        qint64 done = 0;
        int vector = 0;
        while (error == 0 && done < bytes) {
            const ssize_t written = ::pwritev(m_fd, vectors + vector, count - vector,
                                              off_t(pieces.at(first).offset + done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                error = written == 0 ? EIO : errno;
                break;
            }
            done += written;
            writtenBytes += written;
            for (qint64 left = written; left > 0 && vector < count;) {
                const qint64 inVector = qint64(vectors[vector].iov_len);
                if (left < inVector) {
                    vectors[vector].iov_base = static_cast<char *>(vectors[vector].iov_base) + left;
                    vectors[vector].iov_len = size_t(inVector - left);
                    left = 0;
                } else {
                    left -= inVector;
                    ++vector;
                }
            }
        }
        pendingBytes -= bytes;
        first = next;
    }
    return error;
}

bool WriteBehindFile::close(qint64 truncateTo)
{
    {
        QMutexLocker locker(&m_mutex);
        m_closing = true;
        m_changed.wakeAll();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_closed = true;
    bool ok = m_error == 0;
    if (ok && truncateTo >= 0)
        ok = ::ftruncate(m_fd, off_t(truncateTo)) == 0;
    ok = ::close(m_fd) == 0 && ok;
    return ok;
}

qint64 WriteBehindFile::pendingInProcess()
{
    return pendingBytes;
}

qint64 WriteBehindFile::writtenInProcess()
{
    return writtenBytes;
}

void WriteBehindFile::setWriteHook(WriteHook hook)
{
    QMutexLocker locker(&hookMutex);
    writeHook = std::move(hook);
}
