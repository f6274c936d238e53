/*
 * Runs one service operation (token, account check, upload or removal) over HTTP for a provider
 * and turns its outcome into the library's results and error codes. start() checks the manager,
 * build options and account label; for an upload it first examines the file on its mount's worker
 * threads, then makes sure the grant is fresh and hands control to the provider by kind. The
 * provider calls send(), which keeps the request and its callbacks in m_pending, and transmit()
 * issues it, adding the bearer token only for the service's own servers. onFinished() handles
 * stalls, oversized or late answers, 401 renewal, 429 waits and transient statuses itself, and
 * passes any other answer to the provider's handler. Only one reply is current, m_reply, so
 * signals from replaced replies are ignored, and a single-shot stall timer restarted on every sign
 * of activity either fails a file look or aborts the reply.
 */
#include "NetworkJob.h"

#include "NetworkSNService.h"
#include "OAuthClient.h"
#include "OAuthGrant.h"
#include "PathWorkers.h"
#include "SNAccountStore.h"
#include "SNErrorMap.h"
#include "SNProvider.h"
#include "SNUploadJobListener.h"
#include "SocialNetworkManager.h"
#include "UploadBodyDevice.h"
#include "UploadErrorCode.h"
#include "UploadLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// The answers of the services are small JSON documents; a longer one is not an answer we can use, and
// reading it would only fill the memory.
constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

} // namespace

NetworkJob::NetworkJob(Kind kind, NetworkSNService *service, const QString &label, SNAccessJobListener *listener,
                       QObject *parent)
    : SNJob(listener, parent)
    , m_kind(kind)
    , m_service(service)
    , m_label(label)
{
    // Single-shot so that each restart measures a fresh interval since the last activity; onStall
    // decides whether that means a stalled file look or a stalled reply.
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &NetworkJob::onStall);
}

NetworkJob::NetworkJob(const Upload &upload, NetworkSNService *service, const QString &label,
                       SNUploadJobListener *listener, QObject *parent)
    : SNJob(listener, parent)
    , m_kind(KIND_UPLOAD)
    , m_service(service)
    , m_label(label)
    , m_upload(upload)
{
    // The upload kind is fixed here, and the upload description is copied into m_upload for the
    // provider to read.
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &NetworkJob::onStall);
}

NetworkJob::~NetworkJob()
{
    // Aborts and schedules deletion of any reply still under way, disconnected from this job
    // first, so the reply cannot reach a job that is being destroyed.
    dropReply();
}

const SNServiceContext &NetworkJob::service() const
{
    return *m_service;
}

QString NetworkJob::accountValue(const QString &key) const
{
    const SNAccountStore *store = m_service->manager()->accountStore();
    // Values are keyed by service name and account label; without an account store every key reads
    // as an empty string.
    return store ? store->params(m_service->name(), m_label).value(key) : QString();
}

void NetworkJob::setAccountValue(const QString &key, const QString &value)
{
    SNAccountStore *store = m_service->manager()->accountStore();
    if (!store)
        return;
    // Reads the whole map, changes one key and writes it back, so the account's other keys, the
    // grant among them, are kept; without a store nothing is written.
    QMap<QString, QString> params = store->params(m_service->name(), m_label);
    params.insert(key, value);
    store->setParams(m_service->name(), m_label, params);
}

void NetworkJob::start()
{
    // A job that has already ended, for example by cancel, is not started again.
    if (!isOpen())
        return;
    // Reported before the checks below, so the listener sees the job connecting even when it fails
    // at once.
    reportConnecting();
    SNProvider &provider = m_service->provider();
    const QString name = m_service->name();
    if (m_service->manager()->isShutDown() || provider.isDiscontinued()) {
        fail(SN_ERR_UNREACHABLE);
        return;
    }
    const QStringList missing = m_service->missingBuildOptions();
    if (!missing.isEmpty()) {
        uploadLog(LogSystem::LOG_ERROR, "NetworkJob::start - %s is not configured: build with %s set",
                  qUtf8Printable(name), qUtf8Printable(missing.join(QStringLiteral(", "))));
        fail(SN_ERR_NOT_CONFIGURED);
        return;
    }
    // Without an account label no grant can be looked up, so this is reported as refused
    // credentials.
    if (m_label.isEmpty()) {
        fail(SN_ERR_CREDENTIALS_REFUSED);
        return;
    }
    if (m_kind == KIND_TOKEN) {
        reportWorking();
        // The interactive authorization may answer after the job is deleted; the QPointer turns
        // that answer into a no-op. A negative code fails the job, otherwise the page URL becomes
        // the "redirect" result.
        QPointer<NetworkJob> self(this);
        m_service->manager()->oauth()->authorize(
            name, m_label, m_service->oauthConfig(), [self](int code, const QUrl &page) {
                if (!self)
                    return;
                if (code < 0)
                    self->fail(code);
                else
                    self->complete({{QStringLiteral("redirect"), page.toString()}});
            });
        return;
    }
    if (m_kind == KIND_UPLOAD) {
        // The file is the user's and may lie on a share that stalls: looked at on its mount's threads, the job
        // going on when the look answers (and not at all if it ended meanwhile). A look that takes the stall
        // limit ends the job as a transfer that moves nothing does.
        m_lookingAtFile = true;
        // The stall timer is reused for the file look; m_lookingAtFile makes onStall fail the job
        // directly, because there is no reply to abort yet.
        m_stallTimer.start(stallLimitMs());
        PathWorkers::answerTo(this, PathWorkers::run(m_upload.path, &NetworkJob::lookAt, m_upload.path),
                              [this](const FileLook &look) {
                                  // The look may answer after the job has ended, by cancel or by
                                  // the stall timer above; such an answer is dropped.
                                  if (!isOpen())
                                      return;
                                  m_lookingAtFile = false;
                                  m_stallTimer.stop();
                                  if (!look.readable) {
                                      fail(SN_ERR_FILE_NOT_FOUND);
                                      return;
                                  }
                                  m_fileSize = look.size;
                                  m_fileType = look.type;
                                  // The limit depends on whether the upload is a video; a file
                                  // over it fails before any grant or network work is done.
                                  if (m_fileSize > m_service->provider().maximumFileSize(m_upload.isVideo)) {
                                      fail(SN_ERR_FILE_TOO_LARGE);
                                      return;
                                  }
                                  startWithGrant();
                              });
        return;
    }
    startWithGrant();
}

// Static and touching no job state, since it runs on a worker thread; an unreadable path gives
// size 0 and an empty type.
NetworkJob::FileLook NetworkJob::lookAt(const QString &path)
{
    const QFileInfo file(path);
    FileLook look;
    look.readable = file.isFile() && file.isReadable();
    if (look.readable) {
        look.size = file.size();
        // By content where the name's ending does not settle it, as the services check it.
        look.type = QMimeDatabase().mimeTypeForFile(file).name();
    }
    return look;
}

void NetworkJob::startWithGrant()
{
    // Not forced: the grant is refreshed only when its token is empty or about to expire.
    withFreshGrant(false, [this] {
        reportWorking();
        runOperation();
    });
}

void NetworkJob::runOperation()
{
    SNProvider &provider = m_service->provider();
    switch (m_kind) {
    case KIND_ACCESS:
        provider.checkAccount(*this);
        break;
    case KIND_UPLOAD:
        // The total is at least 1, so a zero-byte file reports 0 of 1 rather than a total of 0.
        reportProgress(0, qMax<qint64>(m_fileSize, 1));
        provider.upload(*this);
        break;
    case KIND_REMOVE:
        provider.remove(*this, m_removalPath);
        break;
    case KIND_TOKEN:
        // Token jobs never get here: start() returns after the authorization call.
        break;
    }
}

void NetworkJob::withFreshGrant(bool force, const std::function<void()> &then)
{
    const SNAccountStore *store = m_service->manager()->accountStore();
    // With no store the map is empty, and isGrantUsable decides on that empty grant.
    const OAuthGrant grant = OAuthGrant::fromParams(store ? store->params(m_service->name(), m_label)
                                                          : QMap<QString, QString>());
    if (!m_service->isGrantUsable(grant)) {
        fail(SN_ERR_AUTHORIZATION);
        return;
    }
    const int marginMs = m_service->manager()->timings().refreshMarginMs;
    // For example, with a 60000 ms margin and 45 s left, msecsTo gives 45000 <= 60000, so the
    // token is refreshed first; a grant with no valid expiry never counts as ending.
    const bool ending = grant.expiresAt.isValid()
                        && QDateTime::currentDateTimeUtc().msecsTo(grant.expiresAt) <= marginMs;
    if (!force && !ending && !grant.accessToken.isEmpty()) {
        then();
        return;
    }
    QPointer<NetworkJob> self(this);
    m_service->manager()->oauth()->refresh(m_service->name(), m_label, m_service->oauthConfig(),
                                           [self, then](int code) {
                                               // Apart from being deleted, the job may have ended
                                               // while the refresh ran; then the continuation is
                                               // skipped.
                                               if (!self || !self->isOpen())
                                                   return;
                                               if (code < 0)
                                                   self->fail(code);
                                               else
                                                   then();
                                           });
}

void NetworkJob::send(const SNRequest &request, ResponseHandler onResponse, std::function<void()> onInterrupted)
{
    if (!isOpen())
        return;
    // A new request starts with cleared 401 and Retry-After flags; m_retries is not reset here, so
    // back-off tries carry across requests of one transfer.
    m_pending = Pending();
    m_pending.request = request;
    m_pending.onResponse = std::move(onResponse);
    m_pending.onInterrupted = std::move(onInterrupted);
    // The retry budget resets only when a file body starts beyond the last failed one. Example: a
    // body at offset 0 fails, so m_failedOffset is 0; the next body at offset 8 MiB resets
    // m_retries to 0 and m_failedOffset to -1, while a resend at offset 0 keeps counting.
    if (request.hasFileBody() && m_failedOffset >= 0 && request.fileOffset > m_failedOffset) {
        m_retries = 0;
        m_failedOffset = -1;
    }
    transmit();
}

void NetworkJob::transmit()
{
    if (!isOpen())
        return;
    // One request at a time: whatever is still under way was given up by the provider.
    dropReply();
    // Read from m_pending, so a retry or a resend after renewal sends exactly the stored request.
    const SNRequest &request = m_pending.request;
    QNetworkRequest networkRequest(request.url);
    // The local test server, and the transfer and resume rules, are HTTP/1.1; redirects are answers the
    // provider reads (a resumable upload says "308 Resume Incomplete").
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Cookies are neither attached nor stored automatically; a provider that needs one sets the
    // header itself.
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (request.auth == SNRequest::AUTH_BEARER) {
        const SNAccountStore *store = m_service->manager()->accountStore();
        // The token is read from the store on every transmit, so a resend after a refresh carries
        // the new token.
        const OAuthGrant grant = OAuthGrant::fromParams(store ? store->params(m_service->name(), m_label)
                                                              : QMap<QString, QString>());
        if (grant.accessToken.isEmpty()) {
            fail(SN_ERR_AUTHORIZATION);
            return;
        }
        // Checked on every request, so a URL taken from an answer (an upload location, a redirect)
        // cannot receive the token unless it is one of the provider's token servers.
        if (!mayReceiveToken(request.url)) {
            uploadLog(LogSystem::LOG_ERROR,
                      "NetworkJob::send - %s://%s:%d is none of the service's servers; the token "
                      "is not sent there",
                      qUtf8Printable(request.url.scheme()), qUtf8Printable(request.url.host()), request.url.port());
            fail(SN_ERR_PROTOCOL);
            return;
        }
        networkRequest.setRawHeader("Authorization", "Bearer " + grant.accessToken.toLatin1());
    }

    UploadBodyDevice *body = nullptr;
    if (request.hasFileBody()) {
        // Created without a parent and reparented to the reply below, so the body lives exactly as
        // long as the reply that reads it.
        body = UploadBodyDevice::forFile(request.filePath, request.fileOffset, request.fileLength, nullptr,
                                         request.filePrefix, request.fileSuffix);
        if (!body) {
            uploadLog(LogSystem::LOG_ERROR, "NetworkJob::send - %s can no longer be read",
                      qUtf8Printable(request.filePath));
            fail(SN_ERR_FILE_NOT_FOUND);
            return;
        }
        // A read failure in the middle of a transfer ends the job as file not found.
        connect(body, &UploadBodyDevice::unreadable, this, [this, path = request.filePath] {
            uploadLog(LogSystem::LOG_ERROR, "NetworkJob::send - %s can no longer be read", qUtf8Printable(path));
            fail(SN_ERR_FILE_NOT_FOUND);
        });
    } else if (!request.bytes.isEmpty() || request.method == "POST" || request.method == "PUT") {
        // POST and PUT get a body device even with no bytes, so a Content-Length header is always
        // set for them.
        body = UploadBodyDevice::forBytes(request.bytes, nullptr);
    }
    if (body) {
        // The network layer reads the body as it sends instead of copying it into memory first,
        // which matters for large files.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        if (!request.contentType.isEmpty())
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    }

    // Cleared so that a stall of the previous reply is not reported for this one.
    m_stalled = false;
    QNetworkReply *reply = m_service->manager()->network()->sendCustomRequest(networkRequest, request.method, body);
    if (body)
        body->setParent(reply);
    m_reply = reply;
    // The answer's body is collected by BoundedAnswer within the size cap and deadline; its ended
    // signal, not the reply's, drives onFinished.
    auto *answer = new BoundedAnswer(reply, kMaxAnswerBytes, m_service->manager()->timings().answerDeadlineMs);
    // Each handler compares the reply with m_reply, so signals from a reply already replaced or
    // dropped change nothing.
    connect(answer, &BoundedAnswer::received, this, [this, reply] {
        if (reply == m_reply)
            m_stallTimer.start(stallLimitMs());
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64) {
        if (reply != m_reply)
            return;
        m_stallTimer.start(stallLimitMs());
        const SNRequest &current = m_pending.request;
        if (current.hasFileBody())
            reportProgress(current.fileOffset + qBound<qint64>(0, sent - current.filePrefix.size(), current.fileLength),
                           qMax<qint64>(m_fileSize, 1));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply)
            m_stallTimer.start(stallLimitMs());
    });
    connect(answer, &BoundedAnswer::ended, this,
            [this, reply](BoundedAnswer::Failure failure, const QByteArray &answerBody) {
                onFinished(reply, failure, answerBody);
            });
    // The first window covers connecting and the first bytes; each signal above restarts it.
    m_stallTimer.start(stallLimitMs());
}

bool NetworkJob::mayReceiveToken(const QUrl &url) const
{
    const QStringList roles = m_service->provider().tokenRoles();
    // The URL must match the server of an endpoint for one of the provider's token roles; with no
    // roles the token is never sent.
    return std::any_of(roles.cbegin(), roles.cend(), [this, &url](const QString &role) {
        return SNProvider::sameServer(url, m_service->endpoint(role));
    });
}

int NetworkJob::stallLimitMs() const
{
    const SNTimings &timings = m_service->manager()->timings();
    // Queued uploads use the scheduled limit, and everything else uses the interactive one.
    return isScheduledTransfer() ? timings.scheduledStallMs : timings.interactiveStallMs;
}

void NetworkJob::onStall()
{
    if (m_lookingAtFile) {
        uploadLog(LogSystem::LOG_ERROR, "NetworkJob - %s did not answer for %d ms", qUtf8Printable(m_upload.path),
                  stallLimitMs());
        fail(SN_ERR_TIMED_OUT);
        return;
    }
    // A timeout with no current reply, for example after onFinished, has nothing to abort.
    if (!m_reply)
        return;
    // Set before aborting, so when the aborted reply's end reaches onFinished it is reported as
    // timed out rather than as a network error.
    m_stalled = true;
    m_reply->abort();
}

void NetworkJob::onFinished(QNetworkReply *reply, BoundedAnswer::Failure failure, const QByteArray &body)
{
    // The ends of replaced or dropped replies are ignored here.
    if (reply != m_reply)
        return;
    m_stallTimer.stop();
    m_reply = nullptr;
    // deleteLater, because this runs from a signal of the reply's own chain.
    reply->deleteLater();
    // The reply is cleaned up even when the job has already ended; only the reporting is skipped.
    if (!isOpen())
        return;
    const SNRequest &request = m_pending.request;
    const QString what = QStringLiteral("%1 %2%3").arg(QString::fromLatin1(request.method), request.url.host(),
                                                       request.url.path());
    if (m_stalled) {
        uploadLog(LogSystem::LOG_ERROR, "NetworkJob - %s: nothing moved for %d ms", qUtf8Printable(what),
                  stallLimitMs());
        fail(SN_ERR_TIMED_OUT);
        return;
    }
    if (failure == BoundedAnswer::TOO_LONG) {
        uploadLog(LogSystem::LOG_ERROR,
                  "NetworkJob - %s: the answer is longer than %lld bytes; the connection is dropped",
                  qUtf8Printable(what), kMaxAnswerBytes);
        fail(SN_ERR_DISCONNECTED);
        return;
    }
    if (failure == BoundedAnswer::TOO_LATE) {
        uploadLog(LogSystem::LOG_ERROR, "NetworkJob - %s: the answer did not end within %d ms", qUtf8Printable(what),
                  m_service->manager()->timings().answerDeadlineMs);
        fail(SN_ERR_TIMED_OUT);
        return;
    }
    SNResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer arrived: interruptions go to the retry path as a
    // disconnection, and other errors are mapped to a code at once.
    if (response.status == 0) {
        const QNetworkReply::NetworkError error = reply->error();
        uploadLog(LogSystem::LOG_WARNING, "NetworkJob - %s: no answer (%d)", qUtf8Printable(what), int(error));
        if (SNErrorMap::isInterruption(error))
            retryLater(SN_ERR_DISCONNECTED, std::nullopt);
        else
            fail(SNErrorMap::transportCode(error));
        return;
    }
    response.headers = reply->rawHeaderPairs();
    response.body = body;
    uploadLog(LogSystem::LOG_INFO, "NetworkJob - %s: %d", qUtf8Printable(what), response.status);

    const std::optional<qint64> retryAfter = SNErrorMap::retryAfterMs(response.header("Retry-After"),
                                                                      QDateTime::currentDateTimeUtc());
    const qint64 retryAfterCap = m_service->manager()->timings().retryAfterCapMs;
    // Each request may trigger one forced refresh and resend; renewedAfter401 survives the resend
    // because transmit does not reset m_pending, so a second 401 fails.
    if (response.status == 401 && request.auth == SNRequest::AUTH_BEARER) {
        if (m_pending.renewedAfter401) {
            fail(SN_ERR_AUTHORIZATION);
            return;
        }
        m_pending.renewedAfter401 = true;
        withFreshGrant(true, [this] { transmit(); });
        return;
    }
    if (response.status == 429) {
        // A 429 says the request was not carried out, so even a request that creates something may go again.
        if (m_pending.waitedForRetryAfter || !retryAfter || *retryAfter > retryAfterCap) {
            fail(SN_ERR_TOO_OFTEN);
            return;
        }
        m_pending.waitedForRetryAfter = true;
        QTimer::singleShot(static_cast<int>(*retryAfter), this, [this] { transmit(); });
        return;
    }
    if (SNErrorMap::isTransientStatus(response.status)) {
        std::optional<qint64> wait;
        if (retryAfter && *retryAfter <= retryAfterCap)
            wait = retryAfter;
        // The provider's code for this answer is what the job fails with once the tries run out; a
        // Retry-After over the cap falls back to the back-off step.
        retryLater(m_service->provider().failureCode(response), wait);
        return;
    }
    // The handler usually sends the next request, which replaces m_pending while the handler runs.
    const ResponseHandler handler = std::move(m_pending.onResponse);
    if (handler)
        handler(response);
}

void NetworkJob::retryLater(int finalCode, std::optional<qint64> delayMs)
{
    const SNRequest &request = m_pending.request;
    const QList<int> &backoff = m_service->manager()->timings().backoffMs;
    // A resumable request may go again only when the provider gave a way to continue it;
    // RETRY_NEVER requests always fail.
    const bool mayGoAgain = request.retry == SNRequest::RETRY_REPEAT
                            || (request.retry == SNRequest::RETRY_RESUME && m_pending.onInterrupted);
    // The budget is the number of back-off steps. With steps {1000, 4000, 16000}, failures wait 1,
    // 4 and 16 s, and the fourth fails with finalCode.
    if (!mayGoAgain || m_retries >= backoff.size()) {
        fail(finalCode);
        return;
    }
    // A Retry-After within the cap replaces the step but still uses up a try.
    const int wait = static_cast<int>(delayMs.value_or(backoff[m_retries]));
    ++m_retries;
    if (request.hasFileBody())
        m_failedOffset = qMax(m_failedOffset, request.fileOffset);
    const bool resume = request.retry == SNRequest::RETRY_RESUME;
    QTimer::singleShot(wait, this, [this, resume] {
        if (!isOpen())
            return;
        if (resume) {
            // Copied before the call because the provider's continuation usually calls send(),
            // which replaces m_pending.
            const std::function<void()> continueTransfer = m_pending.onInterrupted;
            continueTransfer();
        } else
            transmit();
    });
}

void NetworkJob::complete(const QMap<QString, QVariant> &result)
{
    finishCompleted(result);
}

void NetworkJob::completeUpload(const QString &id, const QString &url)
{
    finishUploaded(id, url);
}

void NetworkJob::fail(int code)
{
    // Only the first failure of an open job is logged, and cancellations are not; finishFailed is
    // called either way.
    if (isOpen() && code != SN_ERR_CANCELLED)
        uploadLog(LogSystem::LOG_WARNING, "NetworkJob - a %s job failed: 0x%08X", qUtf8Printable(m_service->name()),
                  static_cast<uint>(code));
    finishFailed(code);
}

void NetworkJob::failWith(const SNResponse &response)
{
    fail(m_service->provider().failureCode(response));
}

void NetworkJob::after(int ms, std::function<void()> action)
{
    // The timer is owned by this job, so it is dropped if the job is deleted, and the isOpen check
    // skips actions of jobs that have ended.
    QTimer::singleShot(ms, this, [this, action = std::move(action)] {
        if (isOpen())
            action();
    });
}

void NetworkJob::dropReply()
{
    m_stallTimer.stop();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        // Disconnected before abort, so the reply's own signals no longer reach this job; the
        // BoundedAnswer's ended may still arrive, but onFinished ignores it because m_reply has
        // already been cleared.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NetworkJob::endWork()
{
    // Drops the reply before the manager is told, so no network signal reaches the job after it
    // has ended.
    dropReply();
    m_service->manager()->jobEnded(this);
}
