/*
 * Drives the OAuth 2 client end to end against the emulated authorization server held by
 * SampleRig, and checks the OAuthProtocol helpers as pure functions. The end-to-end tests start a
 * token request through the rig's handle, open the page it returns with TestBrowser, and watch the
 * outcome in three places: the authorizationEnded signal, collected by Endings; the grant kept in
 * the account store, read by grantOf; and an access check job run by checkAccount. Faults queued
 * on the rig's server for a method and path replace the emulator's answer, which is how refusals,
 * stalls, trickles and oversized answers are produced. Timings are shortened through SNTimings on
 * the rig's manager before the request under test starts.
 */
#include "JobProbe.h"
#include "LogCapture.h"
#include "MemoryWatch.h"
#include "OAuthClient.h"
#include "OAuthGrant.h"
#include "OAuthProtocol.h"
#include "SNAccountStore.h"
#include "SNJob.h"
#include "SampleRig.h"
#include "TestBrowser.h"
#include "TestEnvironment.h"
#include "UploadErrorCode.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpSocket>

// Registering both types lets them serve as QTest data columns and be read back with QFETCH in the
// data-driven tests below.
Q_DECLARE_METATYPE(HttpFault)
Q_DECLARE_METATYPE(HttpReply)

// Our OAuth 2 client against the emulated authorization server: the consent round trip through a stand-in
// browser, renewals, refusals and the device login, and the protocol's messages as pure functions.
class tst_OAuthClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and each data row, so URLs opened by an earlier test never
    // satisfy the polling in requestToken.
    void init() { TestEnvironment::clearOpenedUrls(); }
    // Each _data slot fills rows for the slot of the same name, and QTest runs that slot once per
    // row.
    void codeFlowWithPkceAndState_data();
    void codeFlowWithPkceAndState();
    void listenerIgnoresStrangersAndServesLoopbackOnly();
    void refusedConsentLeavesNoGrant();
    void everyEndOfTheCodeExchangeIsReported_data();
    void everyEndOfTheCodeExchangeIsReported();
    void aRequestNobodyAnswersEndsAtItsDeadline();
    void aNewRequestReplacesTheUnfinishedOne();
    void expiringTokenIsRenewedOnceForAllJobs();
    void refusedRenewalRemovesTheGrant();
    void otherRefusalsKeepTheGrant_data();
    void otherRefusalsKeepTheGrant();
    void renewalAnswersAreBounded_data();
    void renewalAnswersAreBounded();
    void aRenewalAnsweredAfterTheAccountWentIsDropped();
    void unauthorizedAnswerRenewsOnce();
    void deviceLogin_data();
    void deviceLogin();
    void tokenAnswers_data();
    void tokenAnswers();
    void deviceAnswers_data();
    void deviceAnswers();
    void deviceCodes();
    void callbackTargets_data();
    void callbackTargets();
    void formBodiesSurviveFormDecoding();
};

namespace {

// Service name the rig registers under; Endings and grantOf filter by it, so activity for any
// other service is ignored.
const QString kService = QString::fromLatin1(SampleRig::kService);
// Default account label; requestToken, grantOf and checkAccount all use it unless a test passes
// another.
const QString kLabel = QStringLiteral("teacher");

using Page = TestBrowser::Page;

// Wrapper that lets tests read as a user opening a page; a status of 0 is what tests expect once
// no listener is left to answer.
Page browse(const QUrl &url)
{
    return TestBrowser::open(url);
}

// Runs a token request as the token dialog does: the page it answers is opened "in the browser".
QUrl requestToken(SampleRig &rig, const QString &label = kLabel)
{
    // Cleared first so the poll below waits for this request's page, not one left by an earlier
    // call in the same test; aNewRequestReplacesTheUnfinishedOne calls this twice in a row.
    TestEnvironment::clearOpenedUrls();
    JobProbe probe;
    // Only the label is filled; the first and third fields stay empty.
    AccountRecord account{QString(), label, QString()};
    SNJob *job = nullptr;
    // A nonzero return means the request never started; the empty QUrl returned then makes the
    // callers' isValid or path checks fail.
    if (rig.handle->requestToken(&account, &job, &probe) != 0)
        return {};
    // Waits up to ten seconds for the job; only an end of kind "completed" carries the redirect to
    // open.
    if (!QTest::qWaitFor([&probe] { return probe.hasEnded(); }, 10000)
        || probe.end().kind != QLatin1String("completed"))
        return {};
    // The job's result holds the page to show under "redirect"; it is opened through
    // QDesktopServices, and the test environment records that URL in openedUrls.
    QDesktopServices::openUrl(QUrl(probe.end().result.value(QStringLiteral("redirect")).toString()));
    // The browser stand-in has no signal: poll what was opened.
    if (!QTest::qWaitFor([] { return !TestEnvironment::openedUrls().isEmpty(); }, 5000))
        return {};
    // The first recorded URL is the consent or device page; value(0) yields an empty QUrl if
    // nothing is there.
    return TestEnvironment::openedUrls().value(0);
}

// Every end of an authorization, as (label, code).
class Endings : public QSignalSpy
{
public:
    // Connected at construction, so creating it before a request catches ends emitted inside
    // requestToken itself, such as the cancellation of a replaced request.
    explicit Endings(SampleRig &rig)
        : QSignalSpy(rig.manager.oauth(), &OAuthClient::authorizationEnded)
    {
    }

    // Each emission carries service, label and code as its first three arguments; ends for other
    // services are skipped. Example: an emission (kService, "teacher", 0) becomes the pair
    // ("teacher", 0).
    QList<QPair<QString, int>> all() const
    {
        QList<QPair<QString, int>> endings;
        for (const QList<QVariant> &ending : *this) {
            if (ending.at(0).toString() == kService)
                endings.append({ending.at(1).toString(), ending.at(2).toInt()});
        }
        return endings;
    }
};

// Rebuilds the grant from the parameters stored for the default label; tests treat an empty grant
// as no permission stored.
OAuthGrant grantOf(SampleRig &rig)
{
    return OAuthGrant::fromParams(rig.store->params(kService, kLabel));
}

// Starts an access job for the default label and waits up to ten seconds; if the job cannot start
// or never ends, a default Report comes back and the callers' kind or code comparison fails.
JobProbe::Report checkAccount(SampleRig &rig)
{
    JobProbe probe;
    AccountRecord account{QString(), kLabel, QString()};
    SNJob *job = nullptr;
    if (rig.handle->startAccessJob(&account, &job, &probe) != 0
        || !QTest::qWaitFor([&probe] { return probe.hasEnded(); }, 10000))
        return {};
    return probe.end();
}

} // namespace

// Codes carrying slashes, plus signs, percent signs, spaces and other reserved characters are
// handed out by the emulator; the flow must still end with one exchange and a stored grant for
// each.
void tst_OAuthClient::codeFlowWithPkceAndState_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("slash and plus") << QStringLiteral("4/0Ab+Cd/Ef==");
    QTest::newRow("plain") << QStringLiteral("abc123");
    QTest::newRow("reserved characters") << QStringLiteral("a%b&c=d e?f#g");
}

void tst_OAuthClient::codeFlowWithPkceAndState()
{
    QFETCH(QString, code);
    // Captures log output for the whole flow; it is searched at the end for leaked secrets.
    LogCapture log;
    SampleRig rig;
    rig.service.oauth().setNextCode(code);

    // The consent URL must point at the emulator's authorize endpoint on the rig server's own
    // port.
    const QUrl consent = requestToken(rig);
    QCOMPARE(consent.path(), QStringLiteral("/oauth/authorize"));
    QCOMPARE(consent.port(), int(rig.server.port()));
    const QUrlQuery asked(consent);
    // Offline access asks for a renewal token, which the grant is later expected to carry.
    QCOMPARE(asked.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
    QCOMPARE(asked.queryItemValue(QStringLiteral("scope")), QStringLiteral("files.write"));
    // A PKCE challenge is the unpadded base64url of a 32-byte SHA-256 digest: 32 bytes make
    // ceil(32 * 4 / 3) = 43 characters.
    QVERIFY(asked.queryItemValue(QStringLiteral("code_challenge")).size() == 43);

    const Page back = browse(consent);
    QCOMPARE(back.status, 200);
    QCOMPARE(back.url.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(back.body.contains("Quillo has received permission; return to Quillo and press OK."));
    // The exchange finishes asynchronously, so QTRY polls until the access token is stored.
    QTRY_VERIFY(!grantOf(rig).accessToken.isEmpty());
    QCOMPARE(rig.service.oauth().exchangeCount(), 1);
    const OAuthGrant grant = grantOf(rig);
    QCOMPARE(grant.accessToken, rig.service.oauth().lastAccessToken());
    QCOMPARE(grant.refreshToken, rig.service.oauth().lastRefreshToken());
    QCOMPARE(grant.clientId, QString::fromLatin1(SampleServiceEmulation::kClientId));
    // Expiry must lie at least 3500 seconds ahead, showing that a lifetime of about an hour was
    // taken from the answer while allowing for time spent in the test.
    QVERIFY(grant.expiresAt > QDateTime::currentDateTimeUtc().addSecs(3500));
    // The grant waits for its label; the account is usable once stored under it.
    QVERIFY(rig.store->storedAccount(kService).userName.isEmpty());
    // Usability is asked with only the label set, as before any user name is stored.
    QVERIFY(rig.handle->isAccountUsable({QString(), kLabel, QString()}));

    // The user presses OK again: the check finds the grant, and storing the account binds it.
    const JobProbe::Report checked = checkAccount(rig);
    QCOMPARE(checked.kind, QStringLiteral("completed"));
    // The access check reads the user's id from the service, user-7 in the emulator.
    QCOMPARE(checked.result.value(QStringLiteral("id")).toString(), QStringLiteral("user-7"));
    // The third field carries the typed user name; storing under the label writes the service's id
    // into the same parameter set that holds the grant.
    rig.handle->addAccount({QString(), kLabel, QStringLiteral("typed")});
    QCOMPARE(rig.store->params(kService, kLabel).value(QStringLiteral("account.id")), QStringLiteral("user-7"));
    QCOMPARE(grantOf(rig).refreshToken, rig.service.oauth().lastRefreshToken());
    // Binding must reuse the entry holding the grant rather than add a second one.
    QCOMPARE(rig.store->entries().size(), 1);

    // Nothing secret reached the log.
    for (const QString &secret : {grant.accessToken, grant.refreshToken, code})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    // The log still records the outcome, only without token or code values.
    QVERIFY(log.contains(QStringLiteral("sample granted permission")));
}

void tst_OAuthClient::listenerIgnoresStrangersAndServesLoopbackOnly()
{
    SampleRig rig;
    const QUrl consent = requestToken(rig);
    // The redirect_uri sits percent-encoded inside the consent query, so it is read fully decoded
    // before being parsed as a URL.
    const QUrl redirect(QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));

    QUrl favicon = redirect;
    // A path other than the callback gets 404 and must leave the pending request alone.
    favicon.setPath(QStringLiteral("/favicon.ico"));
    QCOMPARE(browse(favicon).status, 404);
    QUrl forged = redirect;
    // The right path with a state the client never issued also gets 404, and no code exchange
    // follows, as the count below shows.
    forged.setQuery(QStringLiteral("code=stolen&state=guess"));
    QCOMPARE(browse(forged).status, 404);
    QCOMPARE(rig.service.oauth().exchangeCount(), 0);

    // The listener is not reachable from another address of this machine.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, quint16(redirect.port()));
        // A connection that fails within two seconds counts as unreachable; the address is printed
        // if it connects.
        QVERIFY2(!socket.waitForConnected(2000), qPrintable(address.toString()));
    }

    // The real consent still completes after the strangers, so their requests did not close the
    // listener.
    QCOMPARE(browse(consent).status, 200);
    QTRY_VERIFY(!grantOf(rig).isEmpty());
    QCOMPARE(rig.service.oauth().exchangeCount(), 1);
}

void tst_OAuthClient::refusedConsentLeavesNoGrant()
{
    SampleRig rig;
    const Endings endings(rig);
    // The emulator refuses the next consent, so the browser comes back with an error in place of a
    // code.
    rig.service.oauth().denyNextAuthorization();
    const Page back = browse(requestToken(rig));
    QCOMPARE(back.status, 200);
    QVERIFY(back.body.contains("Quillo did not receive permission."));
    // Exactly one end, with the authorization error, for the default label.
    QTRY_COMPARE(endings.all(), (QList<QPair<QString, int>>{{kLabel, int(SN_ERR_AUTHORIZATION)}}));
    QVERIFY(grantOf(rig).isEmpty());
    // A later access check reports the same authorization error, since nothing was stored to use.
    QCOMPARE(checkAccount(rig).code, int(SN_ERR_AUTHORIZATION));
}

void tst_OAuthClient::everyEndOfTheCodeExchangeIsReported_data()
{
    QTest::addColumn<QList<HttpFault>>("faults");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("code");
    // The stall limit of the rig, where a row does not hang on it.
    const int stall = SampleRig::quickTimings().interactiveStallMs;
    using Faults = QList<HttpFault>;
    // Wraps one reply as a single fault, for rows answered once.
    const auto answer = [](const HttpReply &reply) { return Faults{HttpFault::replyWith(reply)}; };
    // Builds an OAuth error body of the form {"error": name} with the given HTTP status.
    const auto error = [&answer](int status, const char *name) {
        return answer(HttpReply::json(status, {{QStringLiteral("error"), QString::fromLatin1(name)}}));
    };
    // An answer that says it is longer than what comes of it.
    const auto shortOf = [](const QByteArray &body) {
        // Announces 100 bytes more than are sent: for a 30-byte body the header says
        // Content-Length 130.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size() + 100) + "\r\n\r\n" + body;
    };
    // The connection closes after what came: the network layer may send the request again once.
    const auto cutOff = [&shortOf](const QByteArray &body) { return Faults(2, HttpFault::notHttp(shortOf(body))); };
    // A complete token answer; the rows below cut it short, pad it or leave it hanging.
    const QByteArray granted = R"({"access_token":"at-9","refresh_token":"rt-9","expires_in":3600})";
    // Baseline: no fault, the emulator answers, and the end code is 0.
    QTest::newRow("granted") << Faults{} << 60000 << stall << 0;
    // The cap ends an endless answer long before a deadline a busy machine could reach.
    QTest::newRow("endless, at full socket speed")
        << Faults{HttpFault::endlessReply()} << 60000 << stall << int(SN_ERR_DISCONNECTED);
    // With a one-second deadline the trickle ends as timed out, while the stall limit does not
    // fire because bytes keep arriving.
    QTest::newRow("dripping, a byte at a time")
        << Faults{HttpFault::dripReply(20)} << 1000 << stall << int(SN_ERR_TIMED_OUT);
    // A valid JSON body followed by 70 KiB of spaces: the whole answer arrives, yet its size alone
    // ends the read as disconnected.
    QTest::newRow("over the cap, all of it with the end")
        << answer(HttpReply::text(200, granted + QByteArray(70 * 1024, ' '))) << 60000 << stall
        << int(SN_ERR_DISCONNECTED);
    // The first 30 bytes of the granted answer are not whole JSON; the short read is reported as a
    // disconnect, not a protocol error.
    QTest::newRow("cut off mid-body") << cutOff(granted.left(30)) << 60000 << stall << int(SN_ERR_DISCONNECTED);
    // Here the bytes that came are complete JSON, yet fewer than announced, and they still must
    // not be taken as a grant.
    QTest::newRow("cut off where what came reads whole")
        << cutOff(granted) << 60000 << stall << int(SN_ERR_DISCONNECTED);
    // Ended by the stall limit; the deadline is further off.
    QTest::newRow("stalled where what came reads whole")
        << Faults{HttpFault::hangAfter(shortOf(granted))} << 60000 << 300 << int(SN_ERR_TIMED_OUT);
    // invalid_grant and invalid_client refuse the permission itself, while invalid_request below
    // maps to a protocol error.
    QTest::newRow("code refused") << error(400, "invalid_grant") << 60000 << stall << int(SN_ERR_AUTHORIZATION);
    QTest::newRow("client refused") << error(401, "invalid_client") << 60000 << stall << int(SN_ERR_AUTHORIZATION);
    QTest::newRow("request refused") << error(400, "invalid_request") << 60000 << stall << int(SN_ERR_PROTOCOL);
    // slow_down with status 429 maps to its own too-often code.
    QTest::newRow("too often") << error(429, "slow_down") << 60000 << stall << int(SN_ERR_TOO_OFTEN);
    // A 500 counts as a protocol error, whereas the 503 below counts as unreachable.
    QTest::newRow("server error") << answer(HttpReply::json(500, {})) << 60000 << stall << int(SN_ERR_PROTOCOL);
    QTest::newRow("service unavailable") << answer(HttpReply::text(503, "down")) << 60000 << stall
                                         << int(SN_ERR_UNREACHABLE);
    QTest::newRow("not JSON") << answer(HttpReply::text(200, "<html>")) << 60000 << stall << int(SN_ERR_PROTOCOL);
    // A 200 answer without access_token, like the following rows with fields of the wrong JSON
    // type, counts as a protocol error.
    QTest::newRow("no token") << answer(HttpReply::json(200,
                                                        {{QStringLiteral("token_type"), QStringLiteral("bearer")}}))
                              << 60000 << stall << int(SN_ERR_PROTOCOL);
    QTest::newRow("numeric access token") << answer(HttpReply::json(200, {{QStringLiteral("access_token"), 12345}}))
                                          << 60000 << stall << int(SN_ERR_PROTOCOL);
    QTest::newRow("renewal token in a list")
        << answer(HttpReply::json(200, {{QStringLiteral("access_token"), QStringLiteral("at-9")},
                                        {QStringLiteral("refresh_token"), QJsonArray{QStringLiteral("rt-9")}}}))
        << 60000 << stall << int(SN_ERR_PROTOCOL);
}

// The token dialog has long closed when the browser brings the code back: whatever its exchange comes to
// reaches the sign-in client's users at once, and a failed one leaves the account without permission.
void tst_OAuthClient::everyEndOfTheCodeExchangeIsReported()
{
    QFETCH(QList<HttpFault>, faults);
    QFETCH(int, deadlineMs);
    QFETCH(int, stallMs);
    QFETCH(int, code);
    SampleRig rig;
    // Starts from the rig's quick timings and overrides only the two limits a row varies.
    SNTimings timings = SampleRig::quickTimings();
    timings.answerDeadlineMs = deadlineMs;
    timings.interactiveStallMs = stallMs;
    rig.manager.setTimings(timings);
    // Faults are queued in order on the token endpoint, so a two-fault row answers both the first
    // attempt and its repeat.
    for (const HttpFault &fault : faults)
        rig.server.addFault("POST", QStringLiteral("/oauth/token"), fault);
    const Endings endings(rig);
    const QUrl consent = requestToken(rig);
    // Nothing may end while the user has yet to come back from the browser.
    QVERIFY(endings.isEmpty());

    // Watches memory from here on, so the peak covers reading the token answer.
    const MemoryWatch memory;
    QCOMPARE(browse(consent).status, 200);
    // Generous: it catches an end that is never reported, long before the grant's own deadline.
    QTRY_VERIFY_WITH_TIMEOUT(!endings.isEmpty(), 10000);
    QCOMPARE(endings.all(), (QList<QPair<QString, int>>{{kLabel, code}}));
    // A grant is stored only on success; every failing row must leave none behind.
    QCOMPARE(grantOf(rig).isEmpty(), code != 0);
    QCOMPARE(rig.handle->isAccountUsable({QString(), kLabel, QString()}), code == 0);
    // The peak rise must stay below the rig's answer bound even for the endless reply; the
    // measured rise is printed on failure.
    QVERIFY2(memory.peakRise() < SampleRig::kAnswerMemoryBound, qPrintable(QString::number(memory.peakRise())));
    // Once only: nothing further comes of the request.
    QTest::qWait(50);
    QCOMPARE(endings.size(), 1);
}

void tst_OAuthClient::aRequestNobodyAnswersEndsAtItsDeadline()
{
    SampleRig rig;
    SNTimings timings = SampleRig::quickTimings();
    // With a 200 ms wait and no browsing at all, the request ends as timed out.
    timings.grantWaitMs = 200;
    rig.manager.setTimings(timings);
    const Endings endings(rig);
    const QUrl consent = requestToken(rig);
    QTRY_COMPARE(endings.all(), (QList<QPair<QString, int>>{{kLabel, int(SN_ERR_TIMED_OUT)}}));
    // The listener is gone with it.
    QCOMPARE(browse(consent).status, 0);

    // A request the library drops as it shuts down is not reported: nobody is left to hear of it.
    timings.grantWaitMs = 20000;
    // Long enough that only the shutdown below can end this second request.
    rig.manager.setTimings(timings);
    QVERIFY(requestToken(rig).isValid());
    // Shutting the client down drops the pending request, and the end count stays at the single
    // timeout.
    rig.manager.oauth()->shutdown();
    QTest::qWait(50);
    QCOMPARE(endings.size(), 1);
}

void tst_OAuthClient::aNewRequestReplacesTheUnfinishedOne()
{
    SampleRig rig;
    const Endings endings(rig);
    const QUrl first = requestToken(rig, QStringLiteral("first"));
    // A second request while the first is pending cancels the first at once, so Endings sees it
    // before any browsing.
    const QUrl second = requestToken(rig, QStringLiteral("second"));
    QVERIFY(first.isValid() && second.isValid());
    QCOMPARE(endings.all(), (QList<QPair<QString, int>>{{QStringLiteral("first"), int(SN_ERR_CANCELLED)}}));
    // The first listener is gone: the browser coming back from the first consent finds nobody.
    QCOMPARE(browse(first).status, 0);
    // The second request's listener is live and its consent completes.
    QCOMPARE(browse(second).status, 200);
    QTRY_VERIFY(!OAuthGrant::fromParams(rig.store->params(kService, QStringLiteral("second"))).isEmpty());
    // Nothing was stored under the cancelled label.
    QVERIFY(rig.store->params(kService, QStringLiteral("first")).isEmpty());
    // The second end, after the cancellation, is success for the second label.
    QCOMPARE(endings.all().value(1), (QPair<QString, int>(QStringLiteral("second"), 0)));
}

void tst_OAuthClient::expiringTokenIsRenewedOnceForAllJobs()
{
    SampleRig rig;
    // Ends within the renewal margin.
    rig.addGrantedAccount(kLabel, 30);
    // Kept to show that the renewal replaced the token.
    const QString oldToken = grantOf(rig).accessToken;
    JobProbe first;
    JobProbe second;
    AccountRecord account{QString(), kLabel, QString()};
    SNJob *job = nullptr;
    // Two jobs on the same account start back to back, before any renewal could finish.
    QCOMPARE(rig.handle->startAccessJob(&account, &job, &first), 0);
    QCOMPARE(rig.handle->startAccessJob(&account, &job, &second), 0);
    QTRY_VERIFY(first.hasEnded() && second.hasEnded());
    QCOMPARE(first.end().kind, QStringLiteral("completed"));
    QCOMPARE(second.end().kind, QStringLiteral("completed"));
    // Both jobs waited on one renewal: the emulator counted a single refresh.
    QCOMPARE(rig.service.oauth().refreshCount(), 1);
    QVERIFY(grantOf(rig).accessToken != oldToken);
    QVERIFY(grantOf(rig).expiresAt > QDateTime::currentDateTimeUtc().addSecs(3500));
    // Every /v1/me request, from either job, carried the renewed token, so neither ran with the
    // expiring one.
    for (const RecordedRequest &request : rig.server.requests("GET", QStringLiteral("/v1/me")))
        QCOMPARE(request.header("Authorization"), "Bearer " + grantOf(rig).accessToken.toLatin1());
}

void tst_OAuthClient::refusedRenewalRemovesTheGrant()
{
    SampleRig rig;
    rig.addGrantedAccount(kLabel, 30);
    // Adds an account id to the stored parameters, as a bound account has, to show that it
    // outlives the refused renewal.
    rig.store->setParams(kService, kLabel, [&rig] {
        QMap<QString, QString> params = rig.store->params(kService, kLabel);
        params.insert(QStringLiteral("account.id"), QStringLiteral("user-7"));
        return params;
    }());
    // Every renewal token is now refused, so the renewal needed by the near-expiry grant fails.
    rig.service.oauth().revokeRefreshTokens();
    QCOMPARE(checkAccount(rig).code, int(SN_ERR_AUTHORIZATION));
    QVERIFY(grantOf(rig).isEmpty());
    // Only the grant is removed; the account id stays in place.
    QCOMPARE(rig.store->params(kService, kLabel).value(QStringLiteral("account.id")), QStringLiteral("user-7"));
    QVERIFY(!rig.handle->isAccountUsable(rig.store->storedAccount(kService)));
    // The failed renewal stops the job before any call to the service.
    QVERIFY(rig.server.requests("GET", QStringLiteral("/v1/me")).isEmpty());
}

void tst_OAuthClient::otherRefusalsKeepTheGrant_data()
{
    QTest::addColumn<HttpReply>("answer");
    // invalid_client comes with 400 or 401 here; neither this nor a malformed request says the
    // renewal token is bad, so the grant is kept.
    QTest::newRow("400, rotated client secret")
        << HttpReply::json(400, {{QStringLiteral("error"), QStringLiteral("invalid_client")}});
    QTest::newRow("401, rotated client secret")
        << HttpReply::json(401, {{QStringLiteral("error"), QStringLiteral("invalid_client")}});
    QTest::newRow("400, malformed request")
        << HttpReply::json(400, {{QStringLiteral("error"), QStringLiteral("invalid_request")}});
    // A 401 with an HTML body is not an OAuth answer at all.
    QTest::newRow("401 from a proxy") << HttpReply::text(401, "<html>sign in to the network</html>");
    // Read as something else, the first would go out as "Bearer 12345" and the second lose the renewal token.
    QTest::newRow("200, numeric access token") << HttpReply::json(200, {{QStringLiteral("access_token"), 12345}});
    QTest::newRow("200, renewal token in a list")
        << HttpReply::json(200, {{QStringLiteral("access_token"), QStringLiteral("at-new")},
                                 {QStringLiteral("refresh_token"), QJsonArray{QStringLiteral("rt-new")}}});
}

void tst_OAuthClient::otherRefusalsKeepTheGrant()
{
    QFETCH(HttpReply, answer);
    SampleRig rig;
    rig.addGrantedAccount(kLabel, 30);
    const OAuthGrant before = grantOf(rig);
    rig.server.addFault("POST", QStringLiteral("/oauth/token"), HttpFault::replyWith(answer));
    // Each of these answers ends the check as a protocol error, not an authorization error.
    QCOMPARE(checkAccount(rig).code, int(SN_ERR_PROTOCOL));
    // Both tokens stay untouched, so the account remains usable.
    QCOMPARE(grantOf(rig).refreshToken, before.refreshToken);
    QCOMPARE(grantOf(rig).accessToken, before.accessToken);
    QVERIFY(rig.handle->isAccountUsable(rig.store->storedAccount(kService)));
    // The next check renews with the kept grant.
    QCOMPARE(checkAccount(rig).kind, QStringLiteral("completed"));
}

void tst_OAuthClient::renewalAnswersAreBounded_data()
{
    QTest::addColumn<HttpFault>("fault");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("code");
    // The cap ends an endless answer long before a deadline a busy machine could reach.
    QTest::newRow("endless, at full socket speed") << HttpFault::endlessReply() << 60000 << int(SN_ERR_DISCONNECTED);
    // A one-second deadline, so the trickle rather than the size cap ends the read.
    QTest::newRow("dripping, a byte at a time") << HttpFault::dripReply(20) << 1000 << int(SN_ERR_TIMED_OUT);
}

void tst_OAuthClient::renewalAnswersAreBounded()
{
    QFETCH(HttpFault, fault);
    QFETCH(int, deadlineMs);
    QFETCH(int, code);
    SampleRig rig;
    rig.addGrantedAccount(kLabel, 30);
    const OAuthGrant before = grantOf(rig);
    rig.checkBoundedAnswer("POST", QStringLiteral("/oauth/token"), fault, deadlineMs, code);
    // Whatever ended the read, the stored renewal token is not replaced.
    QCOMPARE(grantOf(rig).refreshToken, before.refreshToken);
}

void tst_OAuthClient::aRenewalAnsweredAfterTheAccountWentIsDropped()
{
    SampleRig rig;
    rig.addGrantedAccount(kLabel, 30);
    // The token endpoint answers only after 300 ms, leaving time to remove the account while the
    // renewal is in flight.
    rig.server.addFault("POST", QStringLiteral("/oauth/token"), HttpFault::delayReply(300));
    JobProbe probe;
    AccountRecord account{QString(), kLabel, QString()};
    SNJob *job = nullptr;
    QCOMPARE(rig.handle->startAccessJob(&account, &job, &probe), 0);
    // Waits until the renewal request has reached the server before removing the account.
    QTRY_VERIFY(!rig.server.requests("POST", QStringLiteral("/oauth/token")).isEmpty());
    rig.store->removeAccount(kService);
    QTRY_VERIFY(probe.hasEnded());
    // The late renewal answer is dropped, and the job ends with an authorization error.
    QCOMPARE(probe.end().code, int(SN_ERR_AUTHORIZATION));
    // The late answer must not write a grant back under the removed account, nor leave any store
    // entry.
    QVERIFY(rig.store->params(kService, kLabel).isEmpty());
    QVERIFY(rig.store->entries().isEmpty());
}

void tst_OAuthClient::unauthorizedAnswerRenewsOnce()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // The service dropped the access token before its time.
    rig.service.oauth().revokeAccessTokens();
    // The first /v1/me call is refused, one renewal follows, and the repeat succeeds: two requests
    // and one refresh.
    QCOMPARE(checkAccount(rig).kind, QStringLiteral("completed"));
    QCOMPARE(rig.service.oauth().refreshCount(), 1);
    QCOMPARE(rig.server.requests("GET", QStringLiteral("/v1/me")).size(), 2);

    // Refused again after the renewal: the account no longer lets us in.
    rig.server.addFault("GET", QStringLiteral("/v1/me"), HttpFault::replyWith(HttpReply::json(401, {})), 1);
    rig.server.addFault("GET", QStringLiteral("/v1/me"), HttpFault::replyWith(HttpReply::json(401, {})), 1);
    QCOMPARE(checkAccount(rig).code, int(SN_ERR_AUTHORIZATION));
    // The second check renewed once more and then gave up rather than renewing again.
    QCOMPARE(rig.service.oauth().refreshCount(), 2);
}

void tst_OAuthClient::deviceLogin_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");
    // Each row ends the device login a different way in the emulator, with the end code expected
    // for it.
    QTest::newRow("approved") << QStringLiteral("approve") << 0;
    QTest::newRow("denied") << QStringLiteral("deny") << int(SN_ERR_AUTHORIZATION);
    QTest::newRow("expired") << QStringLiteral("expire") << int(SN_ERR_TIMED_OUT);
}

void tst_OAuthClient::deviceLogin()
{
    QFETCH(QString, answer);
    QFETCH(int, code);
    SampleRig rig;
    const Endings endings(rig);
    // Selects the device flow; the page opened is a local one that shows the user code.
    rig.handle->setParameter(QStringLiteral("flow"), QStringLiteral("device"));
    const QUrl local = requestToken(rig);
    QCOMPARE(local.host(), QStringLiteral("127.0.0.1"));
    const Page page = browse(local);
    QCOMPARE(page.status, 200);
    // The page must show both the user code and the emulator's verification address.
    QVERIFY(page.body.contains(rig.service.oauth().userCode().toUtf8()));
    QVERIFY(page.body.contains(rig.server.url(QStringLiteral("/device")).toEncoded()));

    // The user has not entered the code yet: the client keeps asking.
    const auto polls = [&rig] { return rig.server.requests("POST", QStringLiteral("/oauth/token")).size(); };
    // At least two polls of the token endpoint show that polling continues while authorization is
    // pending.
    QTRY_VERIFY(polls() >= 2);
    QVERIFY(grantOf(rig).isEmpty());
    if (answer == QLatin1String("approve"))
        rig.service.oauth().approveDevice();
    else if (answer == QLatin1String("deny"))
        rig.service.oauth().denyDevice();
    else
        rig.service.oauth().expireDevice();
    QTRY_COMPARE(endings.all(), (QList<QPair<QString, int>>{{kLabel, code}}));
    if (code == 0) {
        QTRY_VERIFY(!grantOf(rig).isEmpty());
        QCOMPARE(checkAccount(rig).kind, QStringLiteral("completed"));
    } else {
        // For a failed login polling must stop: the count taken after 100 ms does not grow over
        // the next 100 ms.
        QTest::qWait(100);
        const qsizetype ended = polls();
        QTest::qWait(100);
        QCOMPARE(polls(), ended);
        QVERIFY(grantOf(rig).isEmpty());
    }
}

void tst_OAuthClient::tokenAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("expiresIn");
    QTest::newRow("granted") << 200 << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":3599})")
                             << true << "" << qint64(3599);
    // A lifetime sent as a numeric string is accepted: "60" reads as 60 seconds.
    QTest::newRow("lifetime as text") << 200 << QByteArray(R"({"access_token":"a","expires_in":"60"})") << true << ""
                                      << qint64(60);
    // Without expires_in the lifetime reads as -1.
    QTest::newRow("no lifetime") << 200 << QByteArray(R"({"access_token":"a"})") << true << "" << qint64(-1);
    QTest::newRow("refused grant") << 400 << QByteArray(R"({"error":"invalid_grant"})") << false << "invalid_grant"
                                   << qint64(-1);
    // An error field wins even with status 200 and a token present.
    QTest::newRow("error with 200") << 200 << QByteArray(R"({"error":"slow_down","access_token":"a"})") << false
                                    << "slow_down" << qint64(-1);
    // An error object gives its type field as the error name.
    QTest::newRow("graph error object") << 400 << QByteArray(R"({"error":{"type":"OAuthException","code":190}})")
                                        << false << "OAuthException" << qint64(-1);
    // No access token and no error: refused, with an empty error name.
    QTest::newRow("no token") << 200 << QByteArray(R"({"token_type":"bearer"})") << false << "" << qint64(-1);
    // A field of the wrong type is not read as something else: the answer is refused as unreadable.
    QTest::newRow("numeric token") << 200 << QByteArray(R"({"access_token":12345})") << false << "" << qint64(-1);
    QTest::newRow("token in a list") << 200 << QByteArray(R"({"access_token":["a"]})") << false << "" << qint64(-1);
    QTest::newRow("renewal token in a list")
        << 200 << QByteArray(R"({"access_token":"a","refresh_token":["r"]})") << false << "" << qint64(-1);
    QTest::newRow("numeric renewal token")
        << 200 << QByteArray(R"({"access_token":"a","refresh_token":7})") << false << "" << qint64(-1);
    QTest::newRow("null renewal token") << 200 << QByteArray(R"({"access_token":"a","refresh_token":null})") << false
                                        << "" << qint64(-1);
    QTest::newRow("scope in a list") << 200 << QByteArray(R"({"access_token":"a","scope":["files.write"]})") << false
                                     << "" << qint64(-1);
    // Text that is not a number is refused, unlike the "60" row.
    QTest::newRow("lifetime in words") << 200 << QByteArray(R"({"access_token":"a","expires_in":"an hour"})") << false
                                       << "" << qint64(-1);
    QTest::newRow("lifetime as an object")
        << 200 << QByteArray(R"({"access_token":"a","expires_in":{"s":60}})") << false << "" << qint64(-1);
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << "" << qint64(-1);
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << false << "" << qint64(-1);
}

void tst_OAuthClient::tokenAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(qint64, expiresIn);
    const OAuthProtocol::TokenAnswer answer = OAuthProtocol::parseTokenAnswer(status, body);
    QCOMPARE(answer.ok, ok);
    QCOMPARE(answer.error, error);
    // expiresIn is compared only for accepted answers; its value in refused rows is not checked.
    if (ok)
        QCOMPARE(answer.expiresIn, expiresIn);
}

void tst_OAuthClient::deviceAnswers_data()
{
    QTest::addColumn<int>("dialect");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("state");
    // The dialect decides how a poll error is read: an error string in the RFC 8628 dialect, an
    // object with numeric codes in the graph dialect.
    const int rfc = OAuthConfig::DEVICE_RFC8628;
    const int graph = OAuthConfig::DEVICE_GRAPH;
    QTest::newRow("rfc pending") << rfc << 400 << QByteArray(R"({"error":"authorization_pending"})")
                                 << int(OAuthProtocol::POLL_PENDING);
    QTest::newRow("rfc slow down") << rfc << 400 << QByteArray(R"({"error":"slow_down"})")
                                   << int(OAuthProtocol::POLL_SLOW_DOWN);
    QTest::newRow("rfc denied") << rfc << 400 << QByteArray(R"({"error":"access_denied"})")
                                << int(OAuthProtocol::POLL_DENIED);
    QTest::newRow("rfc expired") << rfc << 400 << QByteArray(R"({"error":"expired_token"})")
                                 << int(OAuthProtocol::POLL_EXPIRED);
    QTest::newRow("rfc granted") << rfc << 200 << QByteArray(R"({"access_token":"a"})")
                                 << int(OAuthProtocol::POLL_GRANTED);
    // An error name the dialect does not know ends polling as failed.
    QTest::newRow("rfc unknown") << rfc << 400 << QByteArray(R"({"error":"what"})") << int(OAuthProtocol::POLL_FAILED);
    QTest::newRow("graph pending") << graph << 400 << QByteArray(R"({"error":{"code":31,"error_subcode":1349174}})")
                                   << int(OAuthProtocol::POLL_PENDING);
    QTest::newRow("graph slow down") << graph << 400 << QByteArray(R"({"error":{"code":17,"error_subcode":1349172}})")
                                     << int(OAuthProtocol::POLL_SLOW_DOWN);
    QTest::newRow("graph expired") << graph << 400 << QByteArray(R"({"error":{"code":463,"error_subcode":1349152}})")
                                   << int(OAuthProtocol::POLL_EXPIRED);
    // A graph error object without a subcode counts as failed.
    QTest::newRow("graph other error") << graph << 400 << QByteArray(R"({"error":{"code":190}})")
                                       << int(OAuthProtocol::POLL_FAILED);
    QTest::newRow("graph granted") << graph << 200 << QByteArray(R"({"access_token":"a","expires_in":5183944})")
                                   << int(OAuthProtocol::POLL_GRANTED);
}

void tst_OAuthClient::deviceAnswers()
{
    QFETCH(int, dialect);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, state);
    // The dialect travels as an int column and is cast back to the enum.
    QCOMPARE(int(OAuthProtocol::parseDevicePoll(status, body, OAuthConfig::DeviceDialect(dialect)).state), state);
}

void tst_OAuthClient::deviceCodes()
{
    const QByteArray rfc =
        R"({"device_code":"d","user_code":"U","verification_uri":"https://x.test/device","expires_in":600})";
    const OAuthProtocol::DeviceCode code = OAuthProtocol::parseDeviceCode(rfc, OAuthConfig::DEVICE_RFC8628);
    QVERIFY(code.ok);
    QCOMPARE(code.deviceCode, QStringLiteral("d"));
    // The RFC answer carries no interval, so the default of 5 seconds applies.
    QCOMPARE(code.intervalSeconds, 5);
    const QByteArray graph =
        R"({"code":"d","user_code":"U","verification_uri":"https://www.facebook.test/device","expires_in":420,"interval":9})";
    // In the graph dialect the device code comes in a field named "code", and the interval of 9 it
    // sends is taken as is.
    QCOMPARE(OAuthProtocol::parseDeviceCode(graph, OAuthConfig::DEVICE_GRAPH).intervalSeconds, 9);
    const QByteArray noUserCode = R"({"device_code":"d","verification_uri":"https://x.test/","expires_in":600})";
    // Without a user code the answer is refused.
    QVERIFY(!OAuthProtocol::parseDeviceCode(noUserCode, OAuthConfig::DEVICE_RFC8628).ok);
    const QByteArray script =
        R"json({"device_code":"d","user_code":"U","verification_uri":"javascript:alert(1)","expires_in":600})json";
    // A javascript: address is refused as a verification address.
    QVERIFY(!OAuthProtocol::parseDeviceCode(script, OAuthConfig::DEVICE_RFC8628).ok);
    // The scheme alone is no address a browser can go to.
    for (const char *address : {"https://www.face\\u0000book.test/device", "https:device", "https://"}) {
        const QByteArray broken = R"({"device_code":"d","user_code":"U","verification_uri":")" + QByteArray(address)
                                  + R"(","expires_in":600})";
        QVERIFY2(!OAuthProtocol::parseDeviceCode(broken, OAuthConfig::DEVICE_RFC8628).ok, address);
    }
    // Input that is not JSON at all is refused.
    QVERIFY(!OAuthProtocol::parseDeviceCode("garbage", OAuthConfig::DEVICE_RFC8628).ok);
}

void tst_OAuthClient::callbackTargets_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error");
    // %2F and %2B decode to / and +, giving 4/0Ab+Cd.
    QTest::newRow("encoded code") << QByteArray("/?code=4%2F0Ab%2BCd&state=s1") << true << "4/0Ab+Cd"
                                  << "s1"
                                  << "";
    // In a query, + stands for a space, so a+b yields "a b".
    QTest::newRow("plus is a space") << QByteArray("/?code=a+b&state=s") << true << "a b"
                                     << "s"
                                     << "";
    // An error parameter still matches the path and is reported together with its state.
    QTest::newRow("denied") << QByteArray("/?error=access_denied&state=s") << true << ""
                            << "s"
                            << "access_denied";
    QTest::newRow("icon") << QByteArray("/favicon.ico") << false << ""
                          << ""
                          << "";
    // An absolute-form target does not match the path /, even with a code in it.
    QTest::newRow("absolute target") << QByteArray("http://evil.test/?code=x") << false << ""
                                     << ""
                                     << "";
    // Malformed percent escapes do not match.
    QTest::newRow("garbage") << QByteArray("%%%") << false << ""
                             << ""
                             << "";
    // A browser percent-encodes every byte outside visible ASCII; a raw one would be dropped on the way
    // into an address and a different code handed on.
    QTest::newRow("raw control byte") << QByteArray("/?code=ab\x9e"
                                                    "cd&state=s")
                                      << false << ""
                                      << ""
                                      << "";
    // Each raw byte outside visible ASCII makes the whole target fail to match.
    QTest::newRow("raw latin-1 byte") << QByteArray("/?code=ab\xe9&state=s") << false << ""
                                      << ""
                                      << "";
    QTest::newRow("raw tab") << QByteArray("/?code=ab\tcd&state=s") << false << ""
                             << ""
                             << "";
}

void tst_OAuthClient::callbackTargets()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, matches);
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(QString, error);
    // Each target is parsed against the path /.
    const OAuthProtocol::Callback callback = OAuthProtocol::parseCallback(target, QStringLiteral("/"));
    QCOMPARE(callback.matchesPath, matches);
    QCOMPARE(callback.code, code);
    QCOMPARE(callback.state, state);
    QCOMPARE(callback.error, error);
}

void tst_OAuthClient::formBodiesSurviveFormDecoding()
{
    // The fields mix reserved characters, a URL, and a non-ASCII name with an empty value.
    const QList<QPair<QString, QString>> fields{{QStringLiteral("code"), QStringLiteral("4/0A+b c=&d%")},
                                                {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:5/")},
                                                {QStringLiteral("ü"), QString()}};
    const QByteArray body = OAuthProtocol::formBody(fields);
    // Plus, slash and space must all go out percent-encoded, so a form decoder cannot turn + into
    // a space.
    QVERIFY(!body.contains('+') && !body.contains('/') && !body.contains(' '));
    // Decoding the body returns the same fields in the same order.
    QCOMPARE(OAuthProtocol::parseForm(body), fields);
    // A fixed verifier and challenge pair checks the SHA-256 and unpadded base64url steps.
    QCOMPARE(OAuthProtocol::pkceChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // 32 random bytes encode to ceil(32 * 4 / 3) = 43 characters.
    const QString verifier = OAuthProtocol::randomToken(32);
    QCOMPARE(verifier.size(), 43);
    // Two draws must differ.
    QVERIFY(verifier != OAuthProtocol::randomToken(32));
}

QUILLO_TEST_MAIN(tst_OAuthClient)
#include "tst_OAuthClient.moc"
