/*
 * Keeps one copy of the program per user and key by holding a QLockFile in the runtime folder, and
 * lets a later copy hand its message to the one running. The copy that takes the lock listens on a
 * local socket named from the key, the user id and a hash of the lock's path. A copy that finds
 * the lock held marks itself running and, through sendMessage, connects to that socket and sends
 * one UTF-8 message behind a 4-byte length. The listener answers with one acknowledging byte and
 * closes. Peers are limited in number and time so that none can hold the listener.
 */
#include "InstanceGuard.h"

#include "OsalLog.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

// A peer that connects and then says nothing is dropped after this long, so it cannot hold a slot.
constexpr int kPeerTimeoutMs = 5000;
// More simultaneous peers than this are not a second start of the program; the extra ones are refused.
constexpr int kMaxPeers = 8;
// Pause between connection attempts while the first copy is still starting and not yet listening.
constexpr int kConnectRetryMs = 50;
// Written back only after a whole message has been taken, and sendMessage counts the message as
// delivered only on this byte.
constexpr char kAcknowledge = 'A';

// XDG_RUNTIME_DIR when it names an existing folder, otherwise Qt's temporary folder.
QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

} // namespace

InstanceGuard::InstanceGuard(const QString &key, QObject *parent)
    : QObject(parent)
{
    const QString uid = QString::number(::getuid());
    const QString lockPath = QDir(runtimeFolder()).filePath(QStringLiteral("%1-%2.lock").arg(key, uid));
    // The lock's path goes into the socket's name, so copies that use different lock files also
    // listen on different names. The user id in the lock's name keeps different users' copies
    // apart.
    const QByteArray pathHash = QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    m_socketName = QStringLiteral("%1-%2-%3").arg(key, uid, QString::fromLatin1(pathHash));

    m_lock = std::make_unique<QLockFile>(lockPath);
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    qint64 earlierHolder = 0;
    QString earlierHost;
    QString earlierApplication;
    // Read before tryLock, so the previous holder's process and host can still be logged once the
    // lock is taken over.
    const bool leftBehind = m_lock->getLockInfo(&earlierHolder, &earlierHost, &earlierApplication);
    // A timeout of 0 makes a single attempt, with no wait.
    if (m_lock->tryLock(0)) {
        // A lock that was there and is ours now was left by a copy that did not end normally (killed or
        // crashed): worth a line when looking into what happened before this start.
        if (leftBehind)
            osalLog(LogSystem::LOG_WARNING,
                    "InstanceGuard - took over the lock %s left by process %lld of %s, which is no longer running",
                    qUtf8Printable(lockPath), static_cast<long long>(earlierHolder), qUtf8Printable(earlierHost));
        listen();
        return;
    }
    // Only a lock held by a live process marks another copy as running; that copy already listens,
    // so this one does not.
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_running = true;
        return;
    }
    // Any other failure, such as a folder that cannot be written, lets this copy run and listen
    // without the check.
    qWarning("InstanceGuard - cannot create the lock file %s; starting without the single-instance check",
             qPrintable(lockPath));
    listen();
}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::isRunning() const
{
    return m_running;
}

QString InstanceGuard::socketName() const
{
    return m_socketName;
}

void InstanceGuard::listen()
{
    m_server = new QLocalServer(this);
    // The abstract namespace leaves no socket file behind, so a copy that crashed leaves nothing
    // to clean up.
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnection);
    if (!m_server->listen(m_socketName))
        qWarning("InstanceGuard - cannot listen on %s: %s", qPrintable(m_socketName),
                 qPrintable(m_server->errorString()));
}

void InstanceGuard::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The accepted sockets are the server's children, so this count includes the new socket;
        // past kMaxPeers the new socket is dropped unread.
        if (m_server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size() > kMaxPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // readyRead can arrive once for each chunk; readFrom waits until the whole message is
        // there.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The timer's context is the socket, so the timer goes away with a socket that ended
        // sooner.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Bytes can already be buffered when the socket is taken, and those bring no further
        // readyRead.
        readFrom(socket);
    }
}

// The length is read in QDataStream's default big-endian order. For example, "hi" is 00 00 00 02
// 'h' 'i': Complete, with used 6.
InstanceGuard::MessageParse InstanceGuard::parseMessage(const QByteArray &received, QString *message, qint64 *used)
{
    constexpr qint64 headerSize = sizeof(quint32);
    if (received.size() < headerSize)
        return MessageParse::Incomplete;
    QDataStream header(received.left(headerSize));
    quint32 length = 0;
    header >> length;
    // An oversized length is refused before its body arrives, so a peer cannot make the listener
    // wait for or buffer it.
    if (length > quint32(kMaxMessageBytes))
        return MessageParse::Refused;
    if (received.size() < headerSize + qint64(length))
        return MessageParse::Incomplete;
    *message = QString::fromUtf8(received.mid(headerSize, length));
    *used = headerSize + length;
    return MessageParse::Complete;
}

void InstanceGuard::readFrom(QLocalSocket *socket)
{
    QString message;
    qint64 used = 0;
    // peek leaves the bytes in the socket, so a partial message stays buffered until it is
    // complete; no more than one message is looked at.
    switch (parseMessage(socket->peek(sizeof(quint32) + kMaxMessageBytes), &message, &used)) {
    case MessageParse::Incomplete:
        return;
    case MessageParse::Refused:
        socket->abort();
        socket->deleteLater();
        return;
    case MessageParse::Complete:
        break;
    }
    socket->skip(used);
    socket->write(&kAcknowledge, 1);
    socket->flush();
    // One message for each connection.
    socket->disconnectFromServer();
    emit messageReceived(message);
}

bool InstanceGuard::sendMessage(const QString &text, int timeoutMs)
{
    const QByteArray payload = text.toUtf8();
    // The listener would refuse a message this large, so none is sent.
    if (payload.size() > kMaxMessageBytes)
        return false;
    // A single deadline covers connecting, writing and waiting for the acknowledgement.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    for (;;) {
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        // The running copy may hold the lock before it listens, so the connection is retried every
        // 50 ms until the deadline.
        QThread::msleep(qMin<qint64>(kConnectRetryMs, deadline.remainingTime()));
    }
    QByteArray packet;
    QDataStream out(&packet, QIODevice::WriteOnly);
    out << quint32(payload.size());
    packet.append(payload);
    socket.write(packet);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char answer = 0;
    socket.getChar(&answer);
    // Any byte but the acknowledgement counts as not delivered.
    return answer == kAcknowledge;
}
