/*
 * Holds the bytes fed by arrive() in m_pending and hands them out from readData. Because the
 * device is unbuffered, bytesAvailable reflects m_pending directly. end() and abort() share
 * finish(), and each checks isFinished first, so finished is emitted at most once.
 */
#include "ScriptedReply.h"

#include <cstring>

ScriptedReply::ScriptedReply(QObject *parent)
    : QNetworkReply(parent)
{
    // Unbuffered, so QIODevice reads nothing ahead and each read comes straight from m_pending.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void ScriptedReply::arrive(const QByteArray &bytes, bool announced)
{
    m_pending += bytes;
    if (announced)
        Q_EMIT readyRead();
}

void ScriptedReply::end()
{
    if (!isFinished())
        finish();
}

void ScriptedReply::abort()
{
    if (isFinished())
        return;
    m_aborted = true;
    // The error is set and errorOccurred emitted before finished, the order Qt's replies keep on
    // abort.
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    Q_EMIT errorOccurred(OperationCanceledError);
    finish();
}

qint64 ScriptedReply::bytesAvailable() const
{
    return m_pending.size() + QNetworkReply::bytesAvailable();
}

qint64 ScriptedReply::readData(char *data, qint64 maxSize)
{
    const qint64 taken = qMin<qint64>(maxSize, m_pending.size());
    std::memcpy(data, m_pending.constData(), static_cast<size_t>(taken));
    m_pending.remove(0, taken);
    return taken;
}

void ScriptedReply::finish()
{
    setFinished(true);
    Q_EMIT finished();
}
