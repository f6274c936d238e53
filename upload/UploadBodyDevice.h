#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

// The body of one request, handed to QNetworkAccessManager: a range of a file, or a few bytes. A file's bytes
// are read a little ahead of the socket on the threads of the file's mount (PathWorkers), one piece at a time,
// never on the GUI thread, which takes only what was read: the file is the user's and may lie on a share that
// stalls, which then holds the transfer (until the job's stall limit) but not the window. Never the whole file
// in memory. It is sequential and cannot be rewound, so the network layer can never send a body a second time
// on its own after a dropped connection: it reports the drop, and the job engine decides whether the request
// may go again.
class UploadBodyDevice : public QIODevice
{
    Q_OBJECT

public:
    // prefix and suffix go before and after the file's bytes. A file that cannot be opened, is shorter than
    // offset + length or fails while read is told by unreadable(); the body then gives nothing more.
    static UploadBodyDevice *forFile(const QString &path, qint64 offset, qint64 length, QObject *parent,
                                     const QByteArray &prefix = {}, const QByteArray &suffix = {});
    static UploadBodyDevice *forBytes(const QByteArray &bytes, QObject *parent);
    ~UploadBodyDevice() override;

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return m_length; }
    qint64 bytesAvailable() const override;

Q_SIGNALS:
    void unreadable();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Feed;

    explicit UploadBodyDevice(QObject *parent);
    // Has the next piece read when little of the file is left ahead of the socket.
    void readAheadIfLow();
    // On the GUI thread, after a piece was read or the reading failed.
    void takeFed();
    static void readPiece(const std::shared_ptr<Feed> &feed);

    std::shared_ptr<Feed> m_feed;
    // The bytes before the file's (all of them without a file), and after them.
    QByteArray m_bytes;
    QByteArray m_suffix;
    qint64 m_length = 0;
    qint64 m_done = 0;
};
