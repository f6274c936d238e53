#include "BoundedAnswer.h"

#include <QNetworkReply>

namespace {

// What Qt may hold for us between two reads: its network thread reads the socket no further until we take
// it, so the memory an answer costs stays at the cap plus this, however fast the server sends and however
// long this thread is busy.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

BoundedAnswer::BoundedAnswer(QNetworkReply *reply, qint64 maxBytes, int deadlineMs)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes)
{
    // Qt's network thread takes the size only for a request under way, and reads without a limit until it
    // has one. A request without a body is under way as soon as it is made: the size set here follows its
    // start at once. Qt starts a request with a body from the event loop, by a call it queued as it made the
    // reply: the size set here goes nowhere, and the one queued below, right behind that start, counts.
    // Either way the size is posted to that thread right behind the start, and it handles both before it has
    // connected, sent the request and read any answer.
    reply->setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
        this, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(deadlineMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { exceed(TOO_LATE); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_deadline.isActive())
            m_deadline.start();
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedAnswer::read);
    // The last bytes may come with the end, before any readyRead for them was handled.
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_deadline.stop();
        read();
        Q_EMIT ended(m_failure, m_body);
    });
}

void BoundedAnswer::read()
{
    if (m_failure != WITHIN_BOUNDS)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    if (m_body.size() + available > m_maxBytes) {
        exceed(TOO_LONG);
        return;
    }
    m_body += m_reply->read(available);
    Q_EMIT received();
}

void BoundedAnswer::exceed(Failure failure)
{
    if (m_failure != WITHIN_BOUNDS)
        return;
    m_failure = failure;
    m_body.clear();
    // A finished reply has nothing left to stop, but its answer broke the bound all the same.
    if (!m_reply->isFinished())
        m_reply->abort();
}
