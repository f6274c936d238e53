#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QNetworkReply;

// Reads a service's answer as it arrives and keeps it within bounds: at most maxBytes of body, and the
// whole answer within deadlineMs of its first byte. Qt would otherwise buffer whatever a server sends (its
// progress signals are withheld while data comes faster than the event loop takes it), so an endless
// answer fills the memory, and a server that drips bytes keeps a request open for ever. Past either bound
// the reply is aborted. Lives as a child of the reply, made at once after the request and before the event
// loop runs again (the bound on what Qt holds is set from there); its users act on ended(), never on the
// reply's own finished, which comes before the last bytes are read and judged.
class BoundedAnswer : public QObject
{
    Q_OBJECT

public:
    enum Failure { WITHIN_BOUNDS, TOO_LONG, TOO_LATE };

    BoundedAnswer(QNetworkReply *reply, qint64 maxBytes, int deadlineMs);

Q_SIGNALS:
    // Bytes of the answer arrived (for stall timers).
    void received();
    // Once, when the reply has finished: the whole body when it kept within bounds, else which bound it
    // broke and no body. The reply's status and headers are still there to read.
    void ended(BoundedAnswer::Failure failure, const QByteArray &body);

private:
    void read();
    void exceed(Failure failure);

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    QByteArray m_body;
    Failure m_failure = WITHIN_BOUNDS;
    QTimer m_deadline;
};
