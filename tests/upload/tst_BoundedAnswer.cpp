#include "BoundedAnswer.h"
#include "MemoryWatch.h"
#include "ScriptedReply.h"
#include "TestEnvironment.h"
#include "UploadBodyDevice.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>

// The bounded reading of an answer: on a hand-fed reply, in the orders the network gives only by chance, and
// on Qt's own replies from a server that sends faster than the reading thread takes.
class tst_BoundedAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOnceWithItsVerdict_data();
    void endsOnceWithItsVerdict();
    void holdsLittleWhileItsThreadIsBusy_data();
    void holdsLittleWhileItsThreadIsBusy();
};

namespace {

constexpr qint64 kCap = 100;
// Long enough never to end an answer in these tests.
constexpr int kDeadlineMs = 60000;

struct Ending
{
    BoundedAnswer::Failure failure;
    QByteArray body;
};

// The service answers' cap of the job engine.
constexpr qint64 kServiceCap = 4 * 1024 * 1024;
// How long the reading thread stays busy while the server sends: long enough for an unbounded reply to take
// in far more than kHeldLimit over loopback, even on a loaded machine.
constexpr int kBusyMs = 1000;
// Far above what a bounded reply and its socket hold, far below what a busy second lets in unbounded.
constexpr qint64 kHeldLimit = 16 * 1024 * 1024;
// Generous: a loaded machine's connection and reading.
constexpr int kWaitMs = 20000;

// Answers the one request it gets, when told, with a body that never ends, as fast as the connection takes
// it. It runs on a thread of its own: unlike the suite's local server, it goes on sending while the test's
// thread is busy.
class EndlessServer
{
public:
    EndlessServer()
        : m_server(new QTcpServer)
    {
        m_server->listen(QHostAddress::LocalHost);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server,
                         [this] { take(m_server->nextPendingConnection()); });
        QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
        m_server->moveToThread(&m_thread);
        m_thread.start();
    }

    ~EndlessServer()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/answer").arg(m_port)); }
    // The whole request is in, and nothing was answered yet.
    bool hasRequest() const { return m_requested; }
    qint64 sentBytes() const { return m_sent; }

    void startAnswer()
    {
        QMetaObject::invokeMethod(
            m_server, [this] { stream(); }, Qt::QueuedConnection);
    }

private:
    void take(QTcpSocket *socket)
    {
        m_socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_request += socket->readAll();
            const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qint64 bodyBytes = 0;
            for (const QByteArray &line : m_request.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    bodyBytes = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            m_requested = m_request.size() >= headEnd + 4 + bodyBytes;
        });
    }

    void stream()
    {
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        const auto more = [this] {
            // Whenever less than a few blocks wait to be sent: the server's own memory stays small.
            static const QByteArray block(256 * 1024, ' ');
            while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < 4 * block.size()
                   && m_socket->write(block) > 0)
                m_sent += block.size();
        };
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_socket, more);
        more();
    }

    QThread m_thread;
    // Lives on m_thread, with its connections, and goes when the thread ends.
    QTcpServer *m_server;
    quint16 m_port = 0;
    // Used on the server's thread only.
    QTcpSocket *m_socket = nullptr;
    QByteArray m_request;
    std::atomic<bool> m_requested = false;
    std::atomic<qint64> m_sent = 0;
};

enum RequestBody { NO_BODY, FORM, STREAMED };

} // namespace

void tst_BoundedAnswer::endsOnceWithItsVerdict_data()
{
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QByteArray>("withTheEnd");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("aborted");
    const QByteArray head(60, 'a');
    QTest::newRow("within, every byte announced") << head << QByteArray() << int(BoundedAnswer::WITHIN_BOUNDS) << false;
    QTest::newRow("within, its tail with the end")
        << head << QByteArray(kCap - head.size(), 'z') << int(BoundedAnswer::WITHIN_BOUNDS) << false;
    QTest::newRow("over, its tail with the end")
        << head << QByteArray(kCap - head.size() + 1, 'z') << int(BoundedAnswer::TOO_LONG) << false;
    QTest::newRow("over, all of it with the end")
        << QByteArray() << QByteArray(kCap + 1, 'z') << int(BoundedAnswer::TOO_LONG) << false;
    QTest::newRow("over as it arrives") << QByteArray(kCap + 1, 'a') << QByteArray() << int(BoundedAnswer::TOO_LONG)
                                        << true;
}

void tst_BoundedAnswer::endsOnceWithItsVerdict()
{
    QFETCH(QByteArray, announced);
    QFETCH(QByteArray, withTheEnd);
    QFETCH(int, failure);
    QFETCH(bool, aborted);
    ScriptedReply reply;
    auto *answer = new BoundedAnswer(&reply, kCap, kDeadlineMs);
    QList<Ending> endings;
    connect(answer, &BoundedAnswer::ended, this,
            [&endings, &reply](BoundedAnswer::Failure how, const QByteArray &body) {
                QVERIFY(reply.isFinished());
                endings.append({how, body});
            });

    if (!announced.isEmpty())
        reply.arrive(announced, true);
    reply.arrive(withTheEnd, false);
    reply.end();

    QCOMPARE(endings.size(), 1);
    QCOMPARE(int(endings.first().failure), failure);
    QCOMPARE(endings.first().body, failure == BoundedAnswer::WITHIN_BOUNDS ? announced + withTheEnd : QByteArray());
    QCOMPARE(reply.wasAborted(), aborted);
}

void tst_BoundedAnswer::holdsLittleWhileItsThreadIsBusy_data()
{
    QTest::addColumn<int>("body");
    QTest::newRow("no body, as a look-up is sent") << int(NO_BODY);
    QTest::newRow("a form, as the sign-in posts it") << int(FORM);
    QTest::newRow("a streamed body, as the job engine sends one") << int(STREAMED);
}

// Qt reads the answer on a thread of its own. Whatever it takes in while the reading thread is busy waits in
// memory; the bound must hold it back from the first byte, as Qt starts a request with a body only later.
void tst_BoundedAnswer::holdsLittleWhileItsThreadIsBusy()
{
    QFETCH(int, body);
    EndlessServer server;
    QNetworkAccessManager network;
    QNetworkRequest request(server.url());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = "grant_type=authorization_code&code=c1";
    QNetworkReply *reply = nullptr;
    if (body == NO_BODY) {
        reply = network.sendCustomRequest(request, "GET");
    } else if (body == FORM) {
        reply = network.post(request, form);
    } else {
        UploadBodyDevice *device = UploadBodyDevice::forBytes(form, nullptr);
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = network.sendCustomRequest(request, "POST", device);
        device->setParent(reply);
    }
    auto *answer = new BoundedAnswer(reply, kServiceCap, kDeadlineMs);
    QList<BoundedAnswer::Failure> endings;
    connect(answer, &BoundedAnswer::ended, this,
            [&endings](BoundedAnswer::Failure how, const QByteArray &) { endings.append(how); });
    QVERIFY(QTest::qWaitFor([&server] { return server.hasRequest(); }, kWaitMs));

    const qint64 before = MemoryWatch::residentBytes();
    server.startAnswer();
    qint64 rise = 0;
    const QDeadlineTimer busy(kBusyMs);
    const QDeadlineTimer giveUp(kWaitMs);
    while ((!busy.hasExpired() || server.sentBytes() == 0) && !giveUp.hasExpired() && rise < kHeldLimit) {
        QThread::msleep(5);
        rise = qMax(rise, MemoryWatch::residentBytes() - before);
    }
    qInfo("memory rose by at most %lld KiB while the server sent %lld KiB", rise / 1024, server.sentBytes() / 1024);
    QVERIFY2(rise < kHeldLimit, qPrintable(QStringLiteral("%1 KiB held while the server sent %2 KiB")
                                               .arg(rise / 1024)
                                               .arg(server.sentBytes() / 1024)));
    QVERIFY(server.sentBytes() > 0);

    // Free again, the thread reads up to the cap and drops the connection.
    QTRY_COMPARE_WITH_TIMEOUT(endings, QList<BoundedAnswer::Failure>{BoundedAnswer::TOO_LONG}, kWaitMs);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
}

QUILLO_TEST_MAIN(tst_BoundedAnswer)
#include "tst_BoundedAnswer.moc"
