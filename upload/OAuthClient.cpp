/*
 * Runs OAuth 2 grant requests and token renewals for accounts keyed by service and label, and
 * writes what they bring into the manager's account store. authorize() keeps one Authorization per
 * key in m_authorizations and takes one of two flows. In the code flow, a loopback listener
 * receives the redirect and exchangeCode() trades the code for a token. In the device flow, a
 * local page shows the user code while pollDevice() asks the service on a timer. Every HTTP call
 * goes through postForm(), and its handler looks the key up again and does nothing once the entry
 * is gone, so stopAuthorization() and shutdown() end work by removing the entry and aborting its
 * reply. refresh() shares one request among all callers for a key through m_refreshes.
 */
#include "OAuthClient.h"

#include "BoundedAnswer.h"
#include "OAuthGrant.h"
#include "OAuthLoopbackListener.h"
#include "OAuthProtocol.h"
#include "SNAccountStore.h"
#include "SNErrorMap.h"
#include "SocialNetworkManager.h"
#include "UploadErrorCode.h"
#include "UploadLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

// Token answers are a few hundred bytes; a longer one is not a token answer.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;
// RFC 8628: a "slow_down" answer adds this to the polling interval.
constexpr int kSlowDownStepMs = 5000;
// 32 random bytes give a 43-character verifier, the shortest RFC 7636 allows, with 256 bits of chance.
constexpr int kVerifierBytes = 32;
// 24 random bytes give a 32-character state value once base64url-encoded.
constexpr int kStateBytes = 24;

// Builds the key of m_authorizations and m_refreshes; the newline keeps, for example, ("ab", "c")
// and ("a", "bc") apart as long as the service name has no newline.
QString key(const QString &service, const QString &label)
{
    return service + QLatin1Char('\n') + label;
}

// What a token answer that brought no grant ends a request with.
int refusalCode(int status, const OAuthProtocol::TokenAnswer &answer)
{
    // The service does not take the code (used, expired, or not matching the verifier): no grant came.
    if (answer.error == QLatin1String("invalid_grant"))
        return SN_ERR_AUTHORIZATION;
    // Any other refusal is judged by its HTTP status alone.
    return SNErrorMap::httpStatusCode(status);
}

} // namespace

// One pending grant request, held by shared_ptr so that a handler which has looked it up keeps it
// alive even while stopAuthorization removes it; its timers are members, so they stop once the
// last owner lets it go.
struct OAuthClient::Authorization
{
    QString service;
    QString label;
    OAuthConfig config;
    // Owned by the client; it deletes itself once finished.
    QPointer<OAuthLoopbackListener> listener;
    // PKCE secret sent only in the code exchange; the consent URL carries just its challenge.
    QString verifier;
    // Sent again unchanged in the code exchange, so it is kept from the consent URL.
    QString redirectUri;
    // Single-shot; ends the request with SN_ERR_TIMED_OUT. The device flow restarts it with the
    // device code's lifetime.
    QTimer deadline;
    // Single-shot and restarted only after each poll answer, so at most one poll is in flight.
    QTimer pollTimer;
    QString deviceCode;
    int pollIntervalMs = 0;
    // The request now in flight, null between requests; stopAuthorization aborts it.
    QNetworkReply *reply = nullptr;
};

// Parented to the manager, which also supplies the network, the timings and the account store.
OAuthClient::OAuthClient(SocialNetworkManager *manager)
    : QObject(manager)
    , m_manager(manager)
{
}

OAuthClient::~OAuthClient()
{
    // Ends listeners and replies without emitting authorizationEnded or calling any done callback.
    shutdown();
}

void OAuthClient::shutdown()
{
    // Keys are copied first because stopAuthorization removes entries from the hash being walked.
    const QStringList ids = m_authorizations.keys();
    for (const QString &id : ids)
        stopAuthorization(id);
    // The map is emptied before aborting, so a refresh handler that still runs finds no entry and
    // returns without calling its waiters.
    const auto refreshes = std::exchange(m_refreshes, {});
    for (const Refresh &refresh : refreshes) {
        if (refresh.reply)
            refresh.reply->abort();
    }
}

QNetworkReply *OAuthClient::postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                     ReplyHandler handler)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are not followed: a 3xx comes back as its own status, which every caller treats as
    // a non-2xx answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A transfer that stalls longer than interactiveStallMs is aborted.
    request.setTransferTimeout(m_manager->timings().interactiveStallMs);
    QNetworkReply *reply = m_manager->network()->post(request, OAuthProtocol::formBody(fields));
    // Caps the body at kMaxAnswerBytes and the whole answer at answerDeadlineMs, and reports
    // through ended.
    auto *answer = new BoundedAnswer(reply, kMaxAnswerBytes, m_manager->timings().answerDeadlineMs);
    connect(answer, &BoundedAnswer::ended, this,
            [reply, url, handler = std::move(handler)](BoundedAnswer::Failure failure, const QByteArray &body) {
                // The reply is released whatever the outcome; handlers receive only status, body
                // and a transport code, never the reply.
                reply->deleteLater();
                // An answer cut off at a bound has a status but no usable body: it counts as no answer.
                if (failure != BoundedAnswer::WITHIN_BOUNDS) {
                    const bool tooLong = failure == BoundedAnswer::TOO_LONG;
                    uploadLog(LogSystem::LOG_ERROR, "OAuthClient - the answer of %s %s", qUtf8Printable(url.host()),
                              tooLong ? "is too long; the connection is dropped" : "did not end in time");
                    // For example, a TOO_LONG answer reaches the handler as (0, empty,
                    // SN_ERR_DISCONNECTED).
                    handler(0, {}, tooLong ? SN_ERR_DISCONNECTED : SN_ERR_TIMED_OUT);
                    return;
                }
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // So is an answer whose connection broke or stalled before its end: what came may read as a
                // whole one.
                const int transport = SNErrorMap::transportCode(reply->error());
                // A status of 0 means no HTTP answer arrived at all.
                const bool broken = status == 0 || transport == SN_ERR_DISCONNECTED || transport == SN_ERR_TIMED_OUT;
                // For example, a 200 whose connection dropped arrives as (200, empty,
                // SN_ERR_DISCONNECTED); any other reply error leaves transport 0 and keeps the
                // body, so the handler judges it by status and content.
                handler(status, broken ? QByteArray() : body, broken ? transport : 0);
            });
    // Returned so the caller can store it in Authorization::reply or Refresh::reply and abort it
    // later.
    return reply;
}

void OAuthClient::authorize(const QString &service, const QString &label, const OAuthConfig &config, PageReady ready)
{
    // One request per service at a time: the user is at one consent page, and a service that takes only
    // registered redirect ports needs the port of the request before.
    const QStringList pending = m_authorizations.keys();
    for (const QString &other : pending) {
        if (m_authorizations.value(other)->service == service)
            finishAuthorization(other, SN_ERR_CANCELLED);
    }
    // The loop above has already ended any request of this service, so the insert below never
    // replaces a live entry with this key; a replaced request was reported with SN_ERR_CANCELLED.
    const QString id = key(service, label);
    auto authorization = std::make_shared<Authorization>();
    authorization->service = service;
    authorization->label = label;
    authorization->config = config;
    // Parented to the client; the Authorization holds only a QPointer to it.
    authorization->listener = new OAuthLoopbackListener(this);
    authorization->deadline.setSingleShot(true);
    connect(&authorization->deadline, &QTimer::timeout, this, [this, id] {
        uploadLog(LogSystem::LOG_NOTICE, "OAuthClient::authorize - no grant came back in time");
        finishAuthorization(id, SN_ERR_TIMED_OUT);
    });
    // The deadline covers the user's whole time in the browser, not only the network calls.
    authorization->deadline.start(m_manager->timings().grantWaitMs);
    m_authorizations.insert(id, authorization);
    // If a device request is stopped before its first answer, ready is never called;
    // authorizationEnded still reports the end, except at shutdown.
    if (config.flow == OAuthConfig::FLOW_DEVICE)
        startDeviceFlow(*authorization, std::move(ready));
    else
        startCodeFlow(*authorization, std::move(ready));
}

void OAuthClient::startCodeFlow(Authorization &authorization, PageReady ready)
{
    const QString id = key(authorization.service, authorization.label);
    // Listens on one of the configured redirect ports, since a service may accept only registered
    // redirect addresses.
    if (!authorization.listener->listen(authorization.config.redirectPorts)) {
        uploadLog(LogSystem::LOG_ERROR, "OAuthClient::authorize - no loopback port free for %s",
                  qUtf8Printable(authorization.service));
        // The failure is reported twice, through authorizationEnded and through ready, with the
        // same code.
        finishAuthorization(id, SN_ERR_CANNOT_CONNECT);
        ready(SN_ERR_CANNOT_CONNECT, {});
        return;
    }
    // A fresh verifier and state for each request.
    authorization.verifier = OAuthProtocol::randomToken(kVerifierBytes);
    const QString state = OAuthProtocol::randomToken(kStateBytes);
    authorization.redirectUri = authorization.listener->address(authorization.config.redirectPath).toString();
    // The listener gets the path and state to compare the browser's callback against.
    authorization.listener->expectCallback(authorization.config.redirectPath, state);
    connect(authorization.listener, &OAuthLoopbackListener::callbackReceived, this,
            [this, id](const QString &code, const QString &error) {
                // An empty code means the service sent back an error instead of a grant; the error
                // text is cut to 64 characters for the log.
                if (code.isEmpty()) {
                    uploadLog(LogSystem::LOG_NOTICE, "OAuthClient::authorize - permission not given (%s)",
                              qUtf8Printable(error.left(64)));
                    finishAuthorization(id, SN_ERR_AUTHORIZATION);
                    return;
                }
                // exchangeCode looks the request up again, so a callback arriving after the
                // request ended does nothing.
                exchangeCode(id, code);
            });
    // The consent URL carries the S256 challenge of the verifier, never the verifier itself.
    ready(0, OAuthProtocol::authorizationUrl(authorization.config, authorization.redirectUri, state,
                                             OAuthProtocol::pkceChallenge(authorization.verifier)));
}

void OAuthClient::exchangeCode(const QString &id, const QString &code)
{
    const auto found = m_authorizations.value(id);
    // The request may have ended by deadline or replacement before the callback came.
    if (!found)
        return;
    Authorization &authorization = *found;
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), authorization.redirectUri},
        {QStringLiteral("client_id"), authorization.config.clientId},
        {QStringLiteral("code_verifier"), authorization.verifier},
    };
    // The secret is sent only when configured; without it the verifier alone ties the exchange to
    // this request.
    if (!authorization.config.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), authorization.config.clientSecret});
    authorization.reply =
        postForm(authorization.config.tokenUrl, fields, [this, id](int status, const QByteArray &body, int transport) {
            const auto current = m_authorizations.value(id);
            if (!current)
                return;
            // Cleared so that stopAuthorization does not abort a reply that has already ended.
            current->reply = nullptr;
            const OAuthProtocol::TokenAnswer answer = OAuthProtocol::parseTokenAnswer(status, body);
            // A transport failure outranks the status: for example, a stalled answer ends the
            // request with SN_ERR_TIMED_OUT even when a status was seen.
            int result = transport;
            if (result == 0 && answer.ok) {
                storeGrant(current->service, current->label, current->config.clientId, answer.accessToken,
                           answer.refreshToken, answer.scope, answer.expiresIn);
            } else {
                if (result == 0)
                    result = refusalCode(status, answer);
                uploadLog(LogSystem::LOG_ERROR,
                          "OAuthClient::exchangeCode - the code of %s brought no grant: status %d %s (0x%08X)",
                          qUtf8Printable(current->service), status, qUtf8Printable(answer.error.left(64)),
                          static_cast<uint>(result));
            }
            // Every outcome ends the request; 0 is reported after storeGrant.
            finishAuthorization(id, result);
        });
}

void OAuthClient::startDeviceFlow(Authorization &authorization, PageReady ready)
{
    const QString id = key(authorization.service, authorization.label);
    const OAuthConfig &config = authorization.config;
    QList<QPair<QString, QString>> fields;
    // The DEVICE_GRAPH dialect identifies the app by a client access token instead of client_id.
    if (config.deviceDialect == OAuthConfig::DEVICE_GRAPH)
        fields.append({QStringLiteral("access_token"), config.clientAccessToken});
    else
        fields.append({QStringLiteral("client_id"), config.clientId});
    if (!config.scope.isEmpty())
        fields.append({QStringLiteral("scope"), config.scope});
    authorization.reply = postForm(
        config.deviceCodeUrl, fields,
        [this, id, ready = std::move(ready)](int status, const QByteArray &body, int transport) {
            const auto current = m_authorizations.value(id);
            if (!current)
                return;
            current->reply = nullptr;
            const OAuthProtocol::DeviceCode device = OAuthProtocol::parseDeviceCode(body,
                                                                                    current->config.deviceDialect);
            // Checks run in order and the first failure decides; for example, a 200 whose device
            // answer lacks user_code gives SN_ERR_PROTOCOL.
            int code = 0;
            if (transport != 0)
                code = transport;
            else if (status < 200 || status >= 300)
                code = SNErrorMap::httpStatusCode(status);
            else if (!device.ok)
                code = SN_ERR_PROTOCOL;
            else if (!current->listener->listen({}))
                code = SN_ERR_CANNOT_CONNECT;
            if (code != 0) {
                uploadLog(LogSystem::LOG_ERROR, "OAuthClient::authorize - device login of %s failed: status %d",
                          qUtf8Printable(current->service), status);
                finishAuthorization(id, code);
                ready(code, {});
                return;
            }
            // The link and the user code come from the service and go into HTML, so both are
            // escaped.
            const QString link = device.verificationUrl.toString(QUrl::FullyEncoded).toHtmlEscaped();
            current->listener->servePage(
                QStringLiteral("/"),
                QStringLiteral(
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillo</title></head>"
                    "<body style=\"font-family: sans-serif; font-size: 16pt; margin: 3em;\">"
                    "<p>%1</p><p><a href=\"%2\">%2</a></p><p style=\"font-size: 32pt; letter-spacing: 0.2em;\">"
                    "<b>%3</b></p><p>%4</p></body></html>")
                    .arg(QCoreApplication::translate("OAuthClient", "Open this page and enter the code below:"), link,
                         device.userCode.toHtmlEscaped(),
                         QCoreApplication::translate("OAuthClient", "Then return to Quillo and press OK.")));
            current->deviceCode = device.deviceCode;
            const int devicePollMs = m_manager->timings().devicePollMs;
            // A devicePollMs of 0 or more overrides the service; with -1 and an interval of 5
            // seconds, polls come every 5000 ms.
            current->pollIntervalMs = devicePollMs >= 0 ? devicePollMs : device.intervalSeconds * 1000;
            // For example, grantWaitMs 600000 and expires_in 300 give 300000 ms, counted again
            // from now.
            const int lifetimeMs = qMin(m_manager->timings().grantWaitMs, device.expiresInSeconds * 1000);
            current->deadline.start(lifetimeMs);
            current->pollTimer.setSingleShot(true);
            // The connection is made once per request, because each Authorization has its own
            // pollTimer.
            connect(&current->pollTimer, &QTimer::timeout, this, [this, id] { pollDevice(id); });
            current->pollTimer.start(current->pollIntervalMs);
            // The user opens the local page, which shows the service's link and the code.
            ready(0, current->listener->address(QStringLiteral("/")));
        });
}

void OAuthClient::pollDevice(const QString &id)
{
    const auto found = m_authorizations.value(id);
    if (!found)
        return;
    const OAuthConfig &config = found->config;
    QList<QPair<QString, QString>> fields;
    QUrl url;
    // DEVICE_GRAPH polls its own URL with the device code; the standard dialect sends a
    // device_code grant to the token URL.
    if (config.deviceDialect == OAuthConfig::DEVICE_GRAPH) {
        url = config.devicePollUrl;
        fields = {{QStringLiteral("access_token"), config.clientAccessToken},
                  {QStringLiteral("code"), found->deviceCode}};
    } else {
        url = config.tokenUrl;
        fields = {{QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
                  {QStringLiteral("device_code"), found->deviceCode},
                  {QStringLiteral("client_id"), config.clientId}};
        if (!config.clientSecret.isEmpty())
            fields.append({QStringLiteral("client_secret"), config.clientSecret});
    }
    found->reply = postForm(url, fields, [this, id](int status, const QByteArray &body, int transport) {
        const auto current = m_authorizations.value(id);
        if (!current)
            return;
        current->reply = nullptr;
        const OAuthProtocol::DevicePoll poll = OAuthProtocol::parseDevicePoll(status, body,
                                                                              current->config.deviceDialect);
        // The lambda takes current by reference so the log still reads the request while
        // finishAuthorization removes it from the map.
        const auto endWithout = [this, &current, &id](int code) {
            uploadLog(LogSystem::LOG_NOTICE, "OAuthClient::pollDevice - device login of %s ended without a grant",
                      qUtf8Printable(current->service));
            finishAuthorization(id, code);
        };
        switch (poll.state) {
        case OAuthProtocol::POLL_GRANTED:
            storeGrant(current->service, current->label, current->config.clientId, poll.token.accessToken,
                       poll.token.refreshToken, poll.token.scope, poll.token.expiresIn);
            finishAuthorization(id, 0);
            return;
        case OAuthProtocol::POLL_SLOW_DOWN:
            // The raise stays: consecutive slow_down answers take 5000 ms to 10000 and then to
            // 15000.
            current->pollIntervalMs += kSlowDownStepMs;
            break;
        case OAuthProtocol::POLL_PENDING:
            break;
        case OAuthProtocol::POLL_FAILED:
            // A dropped poll is tried again at the next turn; an answer we cannot read ends the login.
            if (transport != 0)
                break;
            // A failed DEVICE_GRAPH poll has an empty token answer, so its code comes from the
            // status alone.
            endWithout(refusalCode(status, poll.token));
            return;
        case OAuthProtocol::POLL_DENIED:
            endWithout(SN_ERR_AUTHORIZATION);
            return;
        case OAuthProtocol::POLL_EXPIRED:
            endWithout(SN_ERR_TIMED_OUT);
            return;
        }
        // The deadline still bounds the whole wait, however often this restarts.
        current->pollTimer.start(current->pollIntervalMs);
    });
}

void OAuthClient::storeGrant(const QString &service, const QString &label, const QString &clientId,
                             const QString &accessToken, const QString &refreshToken, const QString &scope,
                             qint64 expiresIn)
{
    SNAccountStore *store = m_manager->accountStore();
    // Without an account store nothing is written.
    if (!store)
        return;
    OAuthGrant grant;
    grant.accessToken = accessToken;
    grant.refreshToken = refreshToken;
    grant.scope = scope;
    grant.clientId = clientId;
    // A negative expiresIn, meaning the service gave no expires_in, leaves expiresAt unset.
    if (expiresIn >= 0)
        grant.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
    // A new grant may come from another account of the service: what was learnt about the old one goes.
    QMap<QString, QString> params;
    grant.writeTo(params);
    store->setParams(service, label, params);
    uploadLog(LogSystem::LOG_NOTICE, "OAuthClient - %s granted permission", qUtf8Printable(service));
}

std::shared_ptr<OAuthClient::Authorization> OAuthClient::stopAuthorization(const QString &id)
{
    // Taken out first, so the handler of the aborted reply finds no entry and returns.
    const auto authorization = m_authorizations.take(id);
    if (!authorization)
        return nullptr;
    if (authorization->reply)
        authorization->reply->abort();
    // The QPointer is null when the listener has already deleted itself.
    if (authorization->listener)
        authorization->listener->finish();
    // Returned so the caller can still read service and label after removal.
    return authorization;
}

void OAuthClient::finishAuthorization(const QString &id, int code)
{
    // Nothing is emitted for a request that has already ended, so each request is reported at most
    // once.
    if (const auto authorization = stopAuthorization(id))
        Q_EMIT authorizationEnded(authorization->service, authorization->label, code);
}

void OAuthClient::refresh(const QString &service, const QString &label, const OAuthConfig &config, Done done)
{
    const QString id = key(service, label);
    // A caller arriving during a renewal joins it and gets its result.
    auto running = m_refreshes.find(id);
    if (running != m_refreshes.end()) {
        running->waiting.append(std::move(done));
        return;
    }
    SNAccountStore *store = m_manager->accountStore();
    const OAuthGrant grant = OAuthGrant::fromParams(store ? store->params(service, label) : QMap<QString, QString>());
    // No refresh token, or no account store, answers SN_ERR_AUTHORIZATION at once, with no request
    // and no entry.
    if (grant.refreshToken.isEmpty()) {
        done(SN_ERR_AUTHORIZATION);
        return;
    }
    // The entry exists before the request goes out, so callers arriving meanwhile join it.
    Refresh &refresh = m_refreshes[id];
    refresh.waiting.append(std::move(done));
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), grant.refreshToken},
        {QStringLiteral("client_id"), config.clientId},
    };
    if (!config.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), config.clientSecret});
    refresh.reply = postForm(
        config.tokenUrl, fields, [this, id, service, label](int status, const QByteArray &body, int transport) {
            // The entry is gone after shutdown.
            if (!m_refreshes.contains(id))
                return;
            m_refreshes[id].reply = nullptr;
            SNAccountStore *accountStore = m_manager->accountStore();
            const OAuthProtocol::TokenAnswer answer = OAuthProtocol::parseTokenAnswer(status, body);
            // The store is read again at answer time, so params written during the renewal are
            // kept.
            QMap<QString, QString> params = accountStore ? accountStore->params(service, label)
                                                         : QMap<QString, QString>();
            OAuthGrant storedGrant = OAuthGrant::fromParams(params);
            // A transport failure leaves the stored grant unchanged.
            if (transport != 0) {
                finishRefresh(id, transport);
            } else if (storedGrant.isEmpty()) {
                // The account went while the renewal was under way: a token stored now would come back as a
                // pending grant nobody asked for.
                uploadLog(LogSystem::LOG_NOTICE, "OAuthClient::refresh - the %s account is gone; the answer is dropped",
                          qUtf8Printable(service));
                finishRefresh(id, SN_ERR_AUTHORIZATION);
            } else if (answer.ok) {
                storedGrant.accessToken = answer.accessToken;
                // The old refresh token is kept when the service does not send a new one.
                if (!answer.refreshToken.isEmpty())
                    storedGrant.refreshToken = answer.refreshToken;
                if (!answer.scope.isEmpty())
                    storedGrant.scope = answer.scope;
                // An answer without expires_in clears any earlier expiry.
                storedGrant.expiresAt = answer.expiresIn >= 0
                                            ? QDateTime::currentDateTimeUtc().addSecs(answer.expiresIn)
                                            : QDateTime();
                storedGrant.writeTo(params);
                accountStore->setParams(service, label, params);
                finishRefresh(id, 0);
            } else if (answer.error == QLatin1String("invalid_grant")) {
                // Only this refusal says the permission itself is gone; a 400 or 401 for anything else (a rotated
                // client secret, a malformed request, a proxy) fails the renewal and keeps the grant.
                uploadLog(LogSystem::LOG_NOTICE, "OAuthClient::refresh - %s no longer accepts the grant; it is removed",
                          qUtf8Printable(service));
                accountStore->setParams(service, label, OAuthGrant::withoutGrant(params));
                finishRefresh(id, SN_ERR_AUTHORIZATION);
            } else {
                uploadLog(LogSystem::LOG_ERROR, "OAuthClient::refresh - %s answered status %d %s",
                          qUtf8Printable(service), status, qUtf8Printable(answer.error.left(64)));
                // The grant is kept, so the refusal is not "no permission" (which would ask for a new one).
                const bool refused = status == 400 || status == 401;
                // For example, a 401 gives SN_ERR_PROTOCOL and a 503 gives httpStatusCode(503).
                finishRefresh(id, refused ? SN_ERR_PROTOCOL : SNErrorMap::httpStatusCode(status));
            }
        });
}

void OAuthClient::finishRefresh(const QString &id, int code)
{
    // Taken out before the waiters are called, so a waiter that calls refresh() again starts a new
    // renewal rather than joining this finished one.
    const Refresh refresh = m_refreshes.take(id);
    for (const Done &done : refresh.waiting)
        done(code);
}
