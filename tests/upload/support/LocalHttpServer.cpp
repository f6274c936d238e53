/*
 * Serves HTTP/1.1 on loopback for tests by giving each accepted socket a Connection that moves
 * from HEADERS to BODY to WAITING, then back to HEADERS on keep-alive or on to CLOSED. readFrom
 * drives readHeaders and readBody on every readyRead or throttle tick. readHeaders records the
 * request and picks at most one scripted fault, finishRequest chooses the reply from that fault or
 * the newest matching route, and answer writes it. Faults bend this path at fixed points. Each
 * connection points into m_requests by index, and that index is checked against the list's size
 * because clearRecords can empty it.
 */
#include "LocalHttpServer.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace {

// Small enough that a server that stops reading soon holds the client back, large enough for speed.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// Caps each head line read and the bytes that may wait without a complete line; past it the
// connection is aborted.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// An endless answer is written in blocks of this size whenever less than kStreamBacklog waits to be sent:
// as fast as the client reads, without the server's own memory growing.
constexpr qint64 kStreamBlock = 256 * 1024;
constexpr qint64 kStreamBacklog = 1024 * 1024;
// What a dripping answer announces: far more than it will ever send.
constexpr qint64 kDripLength = 1024 * 1024 * 1024;

// Unknown statuses get the generic phrase "Status"; 308 is given "Resume Incomplete" rather than
// the standard phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 308:
        return "Resume Incomplete";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// The query is dropped, so a target of "/up?x=1" gives "/up".
QString RecordedRequest::path() const
{
    return QUrl(QString::fromLatin1(target)).path();
}

QUrlQuery RecordedRequest::query() const
{
    return QUrlQuery(QUrl(QString::fromLatin1(target)));
}

// Case-insensitive and the first match wins; a missing header gives an empty array, which
// readHeaders turns into Content-Length 0 and keep-alive.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// '+' becomes a space before percent-decoding, so an encoded "%2B" stays a plus; pairs without '='
// are skipped and the first matching name wins. Example: body "a=1&b=x+y%21" with name "b" gives
// "x y!".
QString RecordedRequest::formValue(const QString &name) const
{
    const QList<QByteArray> pairs = body.split('&');
    for (QByteArray pair : pairs) {
        pair.replace('+', ' ');
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))) == name)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return {};
}

// A body that is not a JSON object gives an empty object.
QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpReply HttpReply::json(int status, const QJsonObject &object)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Only Content-Type is set here; answer adds Content-Length from the body itself.
    reply.header("Content-Type", "application/json");
    return reply;
}

HttpReply HttpReply::text(int status, const QByteArray &body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.header("Content-Type", "text/plain");
    return reply;
}

// Fields a kind does not use stay at zero; bytes and ms mean different things per kind, e.g. bytes
// per tick and tick length for SLOW_READ.
HttpFault HttpFault::make(Kind kind, qint64 bytes, int ms)
{
    HttpFault fault;
    fault.kind = kind;
    fault.bytes = bytes;
    fault.ms = ms;
    return fault;
}

HttpFault HttpFault::replyWith(const HttpReply &reply)
{
    HttpFault fault = make(REPLY);
    fault.reply = reply;
    return fault;
}

HttpFault HttpFault::delayReply(int ms)
{
    return make(DELAY_REPLY, 0, ms);
}

HttpFault HttpFault::stallAfterBodyBytes(qint64 bytes)
{
    return make(STALL_AFTER_BODY_BYTES, bytes);
}

HttpFault HttpFault::dropAfterBodyBytes(qint64 bytes)
{
    return make(DROP_AFTER_BODY_BYTES, bytes);
}

HttpFault HttpFault::closeAfterHeaders()
{
    return make(CLOSE_AFTER_HEADERS);
}

HttpFault HttpFault::closeBeforeReply()
{
    return make(CLOSE_BEFORE_REPLY);
}

HttpFault HttpFault::notHttp(const QByteArray &raw)
{
    HttpFault fault = make(NOT_HTTP);
    fault.raw = raw;
    return fault;
}

HttpFault HttpFault::hangAfter(const QByteArray &raw)
{
    HttpFault fault = make(HANG_AFTER);
    fault.raw = raw;
    return fault;
}

HttpFault HttpFault::slowRead(qint64 bytesPerTick, int tickMs)
{
    return make(SLOW_READ, bytesPerTick, tickMs);
}

HttpFault HttpFault::endlessReply()
{
    return make(ENDLESS_REPLY);
}

HttpFault HttpFault::dripReply(int tickMs)
{
    return make(DRIP_REPLY, 0, tickMs);
}

// Per-socket state, a child of the server; the socket is its child, so deleting it removes both.
struct LocalHttpServer::Connection : QObject
{
    enum State { HEADERS, BODY, WAITING, CLOSED };

    QTcpSocket *socket = nullptr;
    int serial = 0;
    State state = HEADERS;
    QList<QByteArray> head;
    // Index of the current request in m_requests; -1 until the first head is complete.
    qsizetype record = -1;
    qint64 bodyRemaining = 0;
    qint64 bodyReceived = 0;
    bool keepAlive = true;
    std::optional<HttpFault> fault;
    // Ticks every fault->ms for SLOW_READ, refilling budget, the bytes the body may still take
    // this tick.
    QTimer throttle;
    qint64 budget = 0;
    // Writes a DRIP_REPLY's bytes.
    QTimer drip;
};

// Port 0 lets the system pick a free port; a failed listen shows only through isListening.
LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

LocalHttpServer::~LocalHttpServer()
{
    m_server.close();
    for (Connection *connection : std::as_const(m_connections))
        connection->socket->abort();
}

QUrl LocalHttpServer::url(const QString &path) const
{
    // The path is appended as given, so it should start with "/".
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    // finishRequest searches routes from the back, which is what makes a later route win.
    m_routes.append({method, path, std::move(handler)});
}

void LocalHttpServer::addFault(const QByteArray &method, const QString &path, const HttpFault &fault, int nth)
{
    // nth is kept as a countdown that readHeaders decrements for each matching request.
    m_faults.append({method, path, nth, fault});
}

QList<RecordedRequest> LocalHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_requests) {
        if (matches(method, path, request.method, request.path()))
            found.append(request);
    }
    return found;
}

bool LocalHttpServer::matches(const QByteArray &method, const QString &path, const QByteArray &requestMethod,
                              const QString &requestPath)
{
    if (method != "*" && method != requestMethod)
        return false;
    if (path.endsWith(QLatin1Char('*')))
        return requestPath.startsWith(path.chopped(1));
    return requestPath == path;
}

void LocalHttpServer::onNewConnection()
{
    // Drains every pending connection, as one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *connection = new Connection;
        connection->setParent(this);
        socket->setParent(connection);
        socket->setReadBufferSize(kSocketReadBuffer);
        connection->socket = socket;
        connection->serial = ++m_connectionCount;
        m_connections.append(connection);
        // The lambdas may run after the connection's deleteLater, so each checks the guard first.
        QPointer<Connection> guard(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, guard] {
            if (guard)
                readFrom(guard);
        });
        // Reports a half-received body, then marks CLOSED so no further reading or streaming
        // touches it.
        connect(socket, &QTcpSocket::disconnected, this, [this, guard] {
            if (!guard)
                return;
            notifyIncomplete(guard);
            guard->state = Connection::CLOSED;
            m_connections.removeAll(guard.data());
            guard->deleteLater();
        });
        // Data already buffered raises no new readyRead, so the tick restarts reading itself after
        // refilling the budget.
        connect(&connection->throttle, &QTimer::timeout, this, [this, guard] {
            if (!guard || !guard->fault)
                return;
            guard->budget = guard->fault->bytes;
            readFrom(guard);
        });
    }
}

// Loops so that several pipelined requests already buffered are all handled in one call. It
// returns when the head is incomplete or a body step made no progress (no data, a stall, or an
// empty budget). WAITING and CLOSED end the loop, and answer's return to HEADERS continues it.
void LocalHttpServer::readFrom(Connection *connection)
{
    while (connection->state == Connection::HEADERS || connection->state == Connection::BODY) {
        if (connection->state == Connection::HEADERS && !readHeaders(connection))
            return;
        if (connection->state != Connection::BODY)
            continue;
        const qint64 before = connection->bodyRemaining;
        readBody(connection);
        if (connection->state == Connection::BODY && connection->bodyRemaining == before)
            return;
    }
}

bool LocalHttpServer::readHeaders(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxHeadBytes).trimmed();
        // Blank lines before a request are skipped; a blank line after head lines ends the head.
        if (line.isEmpty() && connection->head.isEmpty())
            continue;
        if (!line.isEmpty()) {
            connection->head.append(line);
            continue;
        }
        // The head is complete.
        const QList<QByteArray> requestLine = connection->head.takeFirst().split(' ');
        RecordedRequest request;
        request.connection = connection->serial;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (const QByteArray &headerLine : std::as_const(connection->head)) {
            const qsizetype colon = headerLine.indexOf(':');
            if (colon > 0)
                request.headers.append({headerLine.left(colon).trimmed(), headerLine.mid(colon + 1).trimmed()});
        }
        connection->head.clear();
        // A missing or malformed Content-Length reads as 0, meaning no body; chunked bodies are
        // not read.
        connection->bodyRemaining = request.header("Content-Length").toLongLong();
        connection->bodyReceived = 0;
        connection->keepAlive = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
        connection->fault.reset();
        // Every fault that matches counts this request; the first one due hits it, and any other due at the
        // same time waits for the next matching request.
        for (qsizetype i = 0; i < m_faults.size();) {
            ScriptedFault &scripted = m_faults[i];
            if (!matches(scripted.method, scripted.path, request.method, request.path()) || --scripted.remaining > 0) {
                ++i;
            } else if (connection->fault) {
                scripted.remaining = 1;
                ++i;
            } else {
                connection->fault = m_faults.takeAt(i).fault;
            }
        }
        // Recorded before any body arrives, so a dropped or stalled request keeps what came.
        m_requests.append(request);
        connection->record = m_requests.size() - 1;
        if (connection->fault && connection->fault->kind == HttpFault::CLOSE_AFTER_HEADERS) {
            close(connection, false);
            // Returning false stops readFrom on the closed connection.
            return false;
        }
        if (connection->fault && connection->fault->kind == HttpFault::SLOW_READ) {
            // The first tick's budget is given at once instead of after one interval.
            connection->budget = connection->fault->bytes;
            connection->throttle.start(connection->fault->ms);
        }
        if (connection->bodyRemaining > 0) {
            connection->state = Connection::BODY;
        } else {
            finishRequest(connection);
        }
        return true;
    }
    // No complete line yet and more than the cap buffered: the head is treated as too long.
    if (socket->bytesAvailable() > kMaxHeadBytes)
        close(connection, true);
    return false;
}

void LocalHttpServer::readBody(Connection *connection)
{
    // Reads no more than is buffered and still owed, then applies the fault's cap. Example:
    // DROP_AFTER_BODY_BYTES 1000 with 600 received and 800 buffered allows 400, after which the
    // body is short and the connection is aborted. A stall cap of 0 reads nothing, the socket's 64
    // KiB read buffer fills and the client's sending stops.
    qint64 allowed = qMin(connection->socket->bytesAvailable(), connection->bodyRemaining);
    const std::optional<HttpFault> &fault = connection->fault;
    if (fault && (fault->kind == HttpFault::STALL_AFTER_BODY_BYTES || fault->kind == HttpFault::DROP_AFTER_BODY_BYTES))
        allowed = qMin(allowed, qMax<qint64>(0, fault->bytes - connection->bodyReceived));
    if (fault && fault->kind == HttpFault::SLOW_READ)
        allowed = qMin(allowed, connection->budget);
    if (allowed > 0) {
        const QByteArray data = connection->socket->read(allowed);
        connection->bodyReceived += data.size();
        connection->bodyRemaining -= data.size();
        if (fault && fault->kind == HttpFault::SLOW_READ)
            connection->budget -= data.size();
        // clearRecords may have emptied the list since the head was recorded.
        if (connection->record < m_requests.size())
            m_requests[connection->record].body += data;
    }
    if (fault && fault->kind == HttpFault::DROP_AFTER_BODY_BYTES && connection->bodyReceived >= fault->bytes
        && connection->bodyRemaining > 0) {
        close(connection, true);
        return;
    }
    if (connection->bodyRemaining == 0)
        finishRequest(connection);
}

void LocalHttpServer::finishRequest(Connection *connection)
{
    connection->throttle.stop();
    // WAITING makes readFrom ignore further data until a reply is sent.
    connection->state = Connection::WAITING;
    RecordedRequest request;
    if (connection->record < m_requests.size()) {
        m_requests[connection->record].complete = true;
        request = m_requests[connection->record];
    }
    // A copy, as answer and close reset connection->fault.
    const std::optional<HttpFault> fault = connection->fault;
    if (fault && (fault->kind == HttpFault::ENDLESS_REPLY || fault->kind == HttpFault::DRIP_REPLY)) {
        stream(connection, *fault);
        return;
    }
    if (fault && fault->kind == HttpFault::NOT_HTTP) {
        connection->socket->write(fault->raw);
        close(connection, false);
        return;
    }
    if (fault && fault->kind == HttpFault::HANG_AFTER) {
        connection->socket->write(fault->raw);
        return;
    }
    // The fallback when neither a REPLY fault nor any route applies.
    HttpReply reply = HttpReply::text(404, "no route");
    if (fault && fault->kind == HttpFault::REPLY) {
        reply = fault->reply;
    } else {
        for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
            if (matches(m_routes[i].method, m_routes[i].path, request.method, request.path())) {
                reply = m_routes[i].handler(request);
                break;
            }
        }
    }
    // The server did what was asked, but its answer is lost.
    if (fault && fault->kind == HttpFault::CLOSE_BEFORE_REPLY) {
        // The route's handler has already run by now.
        close(connection, false);
        return;
    }
    if (fault && fault->kind == HttpFault::DELAY_REPLY) {
        QPointer<Connection> guard(connection);
        // The reply is captured by value; the guard and the WAITING check skip a connection that
        // closed meanwhile, and readFrom then handles data that arrived during the delay.
        QTimer::singleShot(fault->ms, this, [this, guard, reply] {
            if (!guard || guard->state != Connection::WAITING)
                return;
            answer(guard, reply);
            readFrom(guard);
        });
        return;
    }
    answer(connection, reply);
}

void LocalHttpServer::answer(Connection *connection, const HttpReply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Closes afterwards if the client asked to close or the reply carries "Connection: close".
    bool closeAfter = !connection->keepAlive;
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 && value.compare("close", Qt::CaseInsensitive) == 0)
            closeAfter = true;
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    connection->socket->write(head + reply.body);
    if (closeAfter) {
        close(connection, false);
        return;
    }
    // Ready for the next request on the same connection, with no fault carried over.
    connection->state = Connection::HEADERS;
    connection->fault.reset();
}

void LocalHttpServer::stream(Connection *connection, const HttpFault &fault)
{
    // ENDLESS_REPLY sends no length and closes the connection, so its body runs until the
    // connection ends; DRIP_REPLY announces kDripLength, so the client keeps waiting for more.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (fault.kind == HttpFault::DRIP_REPLY)
        head += "Content-Length: " + QByteArray::number(kDripLength) + "\r\n";
    else
        head += "Connection: close\r\n";
    connection->socket->write(head + "\r\n");
    QPointer<Connection> guard(connection);
    if (fault.kind == HttpFault::DRIP_REPLY) {
        // One space per tick, counted in streamedBytes.
        connect(&connection->drip, &QTimer::timeout, this, [this, guard] {
            if (!guard || guard->state == Connection::CLOSED)
                return;
            guard->socket->write(" ");
            ++m_streamedBytes;
        });
        connection->drip.start(fault.ms);
        return;
    }
    // Each bytesWritten refills the backlog, keeping pace with the client.
    connect(connection->socket, &QTcpSocket::bytesWritten, this, [this, guard] {
        if (guard)
            streamMore(guard);
    });
    streamMore(connection);
}

// Example: with 900 KiB pending one 256 KiB block goes out, bringing it to 1156 KiB, and writing
// waits for the next bytesWritten. A failed write stops it.
void LocalHttpServer::streamMore(Connection *connection)
{
    static const QByteArray block(kStreamBlock, ' ');
    QTcpSocket *socket = connection->socket;
    while (connection->state != Connection::CLOSED && socket->state() == QAbstractSocket::ConnectedState
           && socket->bytesToWrite() < kStreamBacklog) {
        if (socket->write(block) < 0)
            return;
        m_streamedBytes += block.size();
    }
}

void LocalHttpServer::notifyIncomplete(Connection *connection)
{
    // Only a request cut off mid-body counts; close sets CLOSED, so a later disconnected does not
    // report it twice.
    if (connection->state == Connection::BODY && m_incomplete && connection->record < m_requests.size())
        m_incomplete(m_requests[connection->record]);
}

void LocalHttpServer::close(Connection *connection, bool abortive)
{
    notifyIncomplete(connection);
    connection->throttle.stop();
    connection->state = Connection::CLOSED;
    // Abort resets at once and drops unsent data; disconnectFromHost sends pending data first, and
    // the socket is deleted through the disconnected handler.
    if (abortive)
        connection->socket->abort();
    else
        connection->socket->disconnectFromHost();
}
