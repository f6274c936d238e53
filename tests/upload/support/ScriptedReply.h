#pragma once

#include <QByteArray>
#include <QNetworkReply>

// A network reply that the test feeds by hand, so that it can be driven in orders the network gives only
// by chance: the last bytes coming with the end, with no readyRead for them. It aborts as Qt's replies do,
// finishing at once with "operation cancelled".
class ScriptedReply : public QNetworkReply
{
    Q_OBJECT

public:
    explicit ScriptedReply(QObject *parent = nullptr);

    // Bytes arrive; readyRead tells of them only when announced.
    void arrive(const QByteArray &bytes, bool announced);
    // The answer is complete: the reply finishes.
    void end();
    bool wasAborted() const { return m_aborted; }

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void finish();

    QByteArray m_pending;
    bool m_aborted = false;
};
