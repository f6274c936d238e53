/*
 * Tests the upload job engine against a local HTTP server that emulates a sample service.
 * SampleRig bundles the server, the emulation, a manager with its timings and endpoints, the
 * service handle and an account store. addFault makes the server misbehave on chosen requests, and
 * JobProbe records each job's reports and its single end. upload and checkAccount start a job
 * through the handle and wait for it to end. The data-driven tests check SNErrorMap's mapping of
 * transport errors, HTTP statuses and Retry-After values, and SNProvider::sameServer, with no
 * network involved. Stalling shares are imitated through UserFolders, and LatenessProbe measures
 * how long the GUI thread was held meanwhile.
 */
#include "JobProbe.h"
#include "LatenessProbe.h"
#include "LogCapture.h"
#include "NetworkJob.h"
#include "NetworkSNService.h"
#include "SNErrorMap.h"
#include "SNJob.h"
#include "SNProvider.h"
#include "SampleProvider.h"
#include "SampleRig.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UploadErrorCode.h"
#include "UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>

#include <limits>
#include <memory>

// Registers HttpFault for use as a column type in the data tables.
Q_DECLARE_METATYPE(HttpFault)

// The job engine against the local server: streaming, progress, resume, retries and back-off, stalls, and
// every failure mapped to the library's codes.
class tst_NetworkJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streamedUploadWithProgress();
    void tinyFileStillReachesHundredOnce();
    void resumeAfterDropsReassemblesTheFile();
    void expiredSessionStartsAgain();
    void createIsNeverSentTwice_data();
    void createIsNeverSentTwice();
    void faultsMapToCodes_data();
    void faultsMapToCodes();
    void stallTimesOut_data();
    void stallTimesOut();
    void refusedConnection();
    void fileChecks();
    void fileVanishingBetweenChunks();
    void fileCutShortWhileSent();
    void fileOnAShareThatStalls_data();
    void fileOnAShareThatStalls();
    void unconfiguredAndDiscontinuedServices();
    void scheduledUploadsWaitForASlot();
    void endpointsFromTheSettingsFile();
    void aDamagedSettingsFileSetsNoEndpoint();
    void shutdownEndsJobsWithoutReports();
    void transportErrors_data();
    void transportErrors();
    void statusCodes_data();
    void statusCodes();
    void retryAfter_data();
    void retryAfter();
    void answersAreBounded_data();
    void answersAreBounded();
    void tokenGoesOnlyToTheServicesServers_data();
    void tokenGoesOnlyToTheServicesServers();
    void sameServer_data();
    void sameServer();
};

namespace {

// Returns the whole file as bytes, to compare with what the service stored. A file that cannot be
// opened gives an empty array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Uploads path for the rig's granted account and waits for the end.
std::unique_ptr<JobProbe> upload(SampleRig &rig, const QString &path)
{
    auto probe = std::make_unique<JobProbe>();
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    SNJob *job = nullptr;
    // The probe is returned either way. If uploadFile refuses the call, the probe holds whatever
    // that call reported. A job still running after 20 s only draws a warning, leaving the test's
    // own checks to fail.
    if (rig.handle->uploadFile(&account, QStringLiteral("Quillo"), path, QStringLiteral("Lesson"), QString(), QString(),
                               {}, {}, &job, probe.get())
        != 0)
        return probe;
    if (!QTest::qWaitFor([&probe] { return probe->hasEnded(); }, 20000))
        qWarning("the job did not end");
    return probe;
}

// Works like upload but starts an account check, an access job, for the granted account.
std::unique_ptr<JobProbe> checkAccount(SampleRig &rig)
{
    auto probe = std::make_unique<JobProbe>();
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    SNJob *job = nullptr;
    if (rig.handle->startAccessJob(&account, &job, probe.get()) != 0)
        return probe;
    if (!QTest::qWaitFor([&probe] { return probe->hasEnded(); }, 20000))
        qWarning("the job did not end");
    return probe;
}

class LimitedProvider : public SampleProvider
{
public:
    // Caps images at 10 bytes and videos at 1000, so fileChecks can exceed the limit with an
    // 11-byte image.
    qint64 maximumFileSize(bool isVideo) const override { return isVideo ? 1000 : 10; }
};

class GoneProvider : public SampleProvider
{
public:
    // Marks the service discontinued; unconfiguredAndDiscontinuedServices expects its jobs to end
    // as unreachable.
    bool isDiscontinued() const override { return true; }
};

} // namespace

void tst_NetworkJob::streamedUploadWithProgress()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // An 8 MiB simple limit lies above the 3 MiB + 17 byte file, so it goes as the single POST to
    // /v1/files that the later checks read.
    rig.handle->setParameter(QStringLiteral("simple_limit"), QString::number(8 * 1024 * 1024));
    const QString path = rig.writeFile(QStringLiteral("lesson.avi"), 3 * 1024 * 1024 + 17);
    // The server reads the body slowly, so the upload lasts long enough for at least five progress
    // reports.
    rig.server.addFault("POST", QStringLiteral("/v1/files"), HttpFault::slowRead(128 * 1024, 5));

    const auto probe = upload(rig, path);
    QCOMPARE(probe->end().kind, QStringLiteral("uploaded"));
    QCOMPARE(rig.service.file(probe->end().id), contents(path));
    QCOMPARE(probe->end().url, rig.server.url(QStringLiteral("/view/") + probe->end().id).toString());
    const QList<int> percents = probe->percents();
    QVERIFY2(percents.size() >= 5, qPrintable(QStringLiteral("%1 progress reports").arg(percents.size())));
    QCOMPARE(percents.last(), 100);
    // 100 is reported exactly once, as the last percentage.
    QCOMPARE(percents.count(100), 1);
    const RecordedRequest posted = rig.server.requests("POST", QStringLiteral("/v1/files")).value(0);
    // The body is sent with a declared length equal to the file size, not with chunked transfer
    // encoding.
    QCOMPARE(posted.header("Content-Length").toLongLong(), QFile(path).size());
    QVERIFY(posted.header("Transfer-Encoding").isEmpty());
    // The bearer token is the one the emulation issued last.
    QCOMPARE(posted.header("Authorization"), "Bearer " + rig.service.oauth().lastAccessToken().toLatin1());
    QCOMPARE(posted.query().queryItemValue(QStringLiteral("name")), QStringLiteral("lesson.avi"));
}

void tst_NetworkJob::tinyFileStillReachesHundredOnce()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // A 10-byte file goes in one step, yet progress must still end with a single 100, and the
    // probe's rules must hold.
    const auto probe = upload(rig, rig.writeFile(QStringLiteral("tiny.jpg"), 10));
    QCOMPARE(probe->end().kind, QStringLiteral("uploaded"));
    QCOMPARE(probe->percents().count(100), 1);
    QCOMPARE(probe->percents().last(), 100);
    QVERIFY(probe->rulesKept());
}

void tst_NetworkJob::resumeAfterDropsReassemblesTheFile()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // A 1000-byte simple limit forces the session path. 256 KiB chunks split the 1048699-byte file
    // (1024 * 1024 + 123) into five chunks: four full ones and a last one of 123 bytes.
    rig.handle->setParameter(QStringLiteral("simple_limit"), QStringLiteral("1000"));
    rig.handle->setParameter(QStringLiteral("chunk_size"), QString::number(256 * 1024));
    const QString path = rig.writeFile(QStringLiteral("lesson.avi"), 1024 * 1024 + 123);
    const QString sessions = QStringLiteral("/v1/sessions/*");
    // The second chunk is cut twice in a row, then a later one once.
    rig.server.addFault("PUT", sessions, HttpFault::dropAfterBodyBytes(100000), 2);
    rig.server.addFault("PUT", sessions, HttpFault::dropAfterBodyBytes(5000), 4);
    rig.server.addFault("PUT", sessions, HttpFault::closeAfterHeaders(), 7);

    const auto probe = upload(rig, path);
    QCOMPARE(probe->end().kind, QStringLiteral("uploaded"));
    QCOMPARE(rig.service.file(probe->end().id), contents(path));
    // The resumed upload stayed within one session: one stored file and a single session POST.
    QCOMPARE(rig.service.fileCount(), 1);
    QCOMPARE(rig.server.requests("POST", QStringLiteral("/v1/sessions")).size(), 1);
    // After each cut the job asked how far the server got and went on from there, mid-chunk.
    QStringList ranges;
    const QList<RecordedRequest> puts = rig.server.requests("PUT", sessions);
    for (const RecordedRequest &put : puts)
        ranges.append(QString::fromLatin1(put.header("Content-Range")));
    QVERIFY2(ranges.count(QStringLiteral("bytes */1048699")) >= 3, qPrintable(ranges.join(QLatin1Char('|'))));
    // 362144 = 262144 + 100000, where a cut 100000 bytes into the second chunk leaves off. 624287
    // - 362144 + 1 = 262144, so a full chunk's length was sent from that mid-chunk point.
    QVERIFY2(ranges.contains(QStringLiteral("bytes 362144-624287/1048699")), qPrintable(ranges.join(QLatin1Char('|'))));
    // However many times the upload resumed, 100 is reported only once.
    QCOMPARE(probe->percents().count(100), 1);
}

void tst_NetworkJob::expiredSessionStartsAgain()
{
    SampleRig rig;
    rig.addGrantedAccount();
    rig.handle->setParameter(QStringLiteral("simple_limit"), QStringLiteral("1000"));
    // 300 KiB in 100 KiB chunks makes three chunks.
    rig.handle->setParameter(QStringLiteral("chunk_size"), QString::number(100 * 1024));
    const QString path = rig.writeFile(QStringLiteral("lesson.avi"), 300 * 1024);
    // A 404 on a session PUT marks the session as expired. The job opens a second session, seen as
    // two session POSTs, and still stores the whole file.
    rig.server.addFault("PUT", QStringLiteral("/v1/sessions/*"), HttpFault::replyWith(HttpReply::json(404, {})), 2);

    const auto probe = upload(rig, path);
    QCOMPARE(probe->end().kind, QStringLiteral("uploaded"));
    QCOMPARE(rig.service.file(probe->end().id), contents(path));
    QCOMPARE(rig.server.requests("POST", QStringLiteral("/v1/sessions")).size(), 2);
}

void tst_NetworkJob::createIsNeverSentTwice_data()
{
    QTest::addColumn<HttpFault>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stored");
    // The create request may already have reached the server, so it is never repeated. In the
    // "taken, then closed" row the server stored the file (stored 1), yet the job still reports a
    // disconnection.
    QTest::newRow("dropped mid-body") << HttpFault::dropAfterBodyBytes(50000) << int(SN_ERR_DISCONNECTED) << 0;
    QTest::newRow("taken, then closed without answer")
        << HttpFault::closeBeforeReply() << int(SN_ERR_DISCONNECTED) << 1;
    // 500 and 503 are not retried for the create, unlike for the account check in
    // faultsMapToCodes.
    QTest::newRow("server error") << HttpFault::replyWith(HttpReply::json(500, {})) << int(SN_ERR_PROTOCOL) << 0;
    QTest::newRow("server unavailable") << HttpFault::replyWith(HttpReply::json(503, {})) << int(SN_ERR_UNREACHABLE)
                                        << 0;
    QTest::newRow("not HTTP") << HttpFault::notHttp("SSH-2.0-OpenSSH_9.2\r\n") << int(SN_ERR_DISCONNECTED) << 0;
}

void tst_NetworkJob::createIsNeverSentTwice()
{
    QFETCH(HttpFault, fault);
    QFETCH(int, code);
    QFETCH(int, stored);
    SampleRig rig;
    rig.addGrantedAccount();
    rig.server.addFault("POST", QStringLiteral("/v1/files"), fault);
    const auto probe = upload(rig, rig.writeFile(QStringLiteral("a.jpg"), 200 * 1024));
    QCOMPARE(probe->end().code, code);
    // Exactly one POST is sent, whatever the fault.
    QCOMPARE(rig.server.requests("POST", QStringLiteral("/v1/files")).size(), 1);
    QCOMPARE(rig.service.fileCount(), stored);
}

void tst_NetworkJob::faultsMapToCodes_data()
{
    QTest::addColumn<QList<HttpFault>>("faults");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("requests");
    // status builds a bodiless JSON reply with the given status code; rateLimited adds a
    // Retry-After header to a 429.
    const auto status = [](int value) { return HttpFault::replyWith(HttpReply::json(value, {})); };
    const auto rateLimited = [](const QByteArray &after) {
        return HttpFault::replyWith(HttpReply::json(429, {}).header("Retry-After", after));
    };
    using Faults = QList<HttpFault>;
    QTest::newRow("400") << Faults{status(400)} << int(SN_ERR_PROTOCOL) << 1;
    QTest::newRow("403") << Faults{status(403)} << int(SN_ERR_PRIVILEGE) << 1;
    QTest::newRow("404") << Faults{status(404)} << int(SN_ERR_PROTOCOL) << 1;
    QTest::newRow("409") << Faults{status(409)} << int(SN_ERR_PROTOCOL) << 1;
    QTest::newRow("413") << Faults{status(413)} << int(SN_ERR_FILE_TOO_LARGE) << 1;
    // A zero Retry-After is waited out, and the second request succeeds.
    QTest::newRow("429 waited out once") << Faults{rateLimited("0")} << 0 << 2;
    // A second 429 in a row ends the job.
    QTest::newRow("429 twice") << Faults{rateLimited("0"), rateLimited("0")} << int(SN_ERR_TOO_OFTEN) << 2;
    // A 120 s Retry-After is too long to wait, so the job fails after one request.
    QTest::newRow("429 for too long") << Faults{rateLimited("120")} << int(SN_ERR_TOO_OFTEN) << 1;
    // A 429 without Retry-After is not retried.
    QTest::newRow("429 without a time") << Faults{status(429)} << int(SN_ERR_TOO_OFTEN) << 1;
    QTest::newRow("503 once") << Faults{status(503)} << 0 << 2;
    // 500 is retried until six requests have been sent, then mapped to a protocol error. 502 is
    // retried the same way and mapped to unreachable.
    QTest::newRow("500 until the tries are used up") << Faults(6, status(500)) << int(SN_ERR_PROTOCOL) << 6;
    QTest::newRow("502 until the tries are used up") << Faults(6, status(502)) << int(SN_ERR_UNREACHABLE) << 6;
    // The network layer itself sends a bodiless request again once when its connection closes early, so
    // these count connections rather than tries.
    QTest::newRow("closed after the headers, twice") << Faults(2, HttpFault::closeAfterHeaders()) << 0 << -1;
    QTest::newRow("closed until the tries are used up")
        << Faults(60, HttpFault::closeAfterHeaders()) << int(SN_ERR_DISCONNECTED) << -1;
    QTest::newRow("never HTTP") << Faults(60, HttpFault::notHttp("SSH-2.0-OpenSSH_9.2\r\n")) << int(SN_ERR_DISCONNECTED)
                                << -1;
    QTest::newRow("unreadable answer") << Faults{HttpFault::replyWith(HttpReply::text(200, "<html>"))}
                                       << int(SN_ERR_PROTOCOL) << 1;
    // A 401 makes the job renew its token and send the request once more.
    QTest::newRow("401 with a token the server dropped: renewed, sent again") << Faults{status(401)} << 0 << 2;
}

void tst_NetworkJob::faultsMapToCodes()
{
    QFETCH(QList<HttpFault>, faults);
    QFETCH(int, code);
    QFETCH(int, requests);
    SampleRig rig;
    rig.addGrantedAccount();
    for (int i = 0; i < faults.size(); ++i)
        rig.server.addFault("GET", QStringLiteral("/v1/me"), faults[i], 1);
    const auto probe = checkAccount(rig);
    QCOMPARE(probe->end().code, code);
    // Code 0 must end as completed, and any other code as failed.
    QCOMPARE(probe->end().kind, code == 0 ? QStringLiteral("completed") : QStringLiteral("failed"));
    // A negative count skips the request tally for rows where the network layer's own resends make
    // it unreliable.
    if (requests >= 0)
        QCOMPARE(rig.server.requests("GET", QStringLiteral("/v1/me")).size(), requests);
    // Exactly one end is reported, whatever the fault.
    QCOMPARE(probe->endCount(), 1);
}

void tst_NetworkJob::stallTimesOut_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<bool>("whileSending");
    QTest::newRow("immediate, server stops reading") << false << true;
    QTest::newRow("immediate, server never answers") << false << false;
    QTest::newRow("scheduled, server stops reading") << true << true;
}

void tst_NetworkJob::stallTimesOut()
{
    QFETCH(bool, scheduled);
    QFETCH(bool, whileSending);
    SampleRig rig;
    SNTimings timings = SampleRig::quickTimings();
    // Each kind of job has its own limit: the other one would not end the test in time.
    (scheduled ? timings.scheduledStallMs : timings.interactiveStallMs) = 300;
    rig.manager.setTimings(timings);
    rig.addGrantedAccount();
    rig.handle->setParameter(QStringLiteral("simple_limit"), QString::number(64 * 1024 * 1024));
    // When the server stops reading after 4096 body bytes, the file is 2 MiB so the sending has
    // somewhere to stall. When the server takes the body and holds its answer, 1000 bytes are
    // enough.
    const QString path = rig.writeFile(QStringLiteral("big.avi"), whileSending ? 2 * 1024 * 1024 : 1000);
    rig.server.addFault("POST", QStringLiteral("/v1/files"),
                        whileSending ? HttpFault::stallAfterBodyBytes(4096) : HttpFault::delayReply(20000));
    JobProbe probe;
    SNJob *job = nullptr;
    QElapsedTimer clock;
    clock.start();
    if (scheduled) {
        // Scheduled uploads take no account argument, so the account is added to the handle first.
        rig.handle->addAccount({QString(), QStringLiteral("teacher"), QString()});
        QCOMPARE(rig.handle->uploadVideo(QStringLiteral("Quillo"), path, QStringLiteral("t"), {}, {}, {}, {}, &job,
                                         &probe),
                 0);
    } else {
        AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
        QCOMPARE(rig.handle->uploadVideoFile(&account, QStringLiteral("Quillo"), path, QStringLiteral("t"), {}, {}, {},
                                             {}, &job, &probe),
                 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasEnded(), 10000);
    QCOMPARE(probe.end().code, int(SN_ERR_TIMED_OUT));
    // Ending well under 4 s shows that the 300 ms stall limit, not some other timeout, ended the
    // job.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    // The stalled POST is not retried.
    QCOMPARE(rig.server.requests("POST", QStringLiteral("/v1/files")).size(), 1);
}

void tst_NetworkJob::refusedConnection()
{
    SampleRig rig;
    rig.addGrantedAccount();
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server leaves nothing listening there,
    // so the connection is refused.
    QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // Points the sample service's api role at that closed port.
    rig.manager.setEndpoint(QString::fromLatin1(SampleRig::kService), QStringLiteral("api"),
                            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    QCOMPARE(checkAccount(rig)->end().code, int(SN_ERR_CANNOT_CONNECT));
}

void tst_NetworkJob::fileChecks()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // A missing path and a directory both end as file not found.
    QCOMPARE(upload(rig, rig.folder.filePath(QStringLiteral("missing.jpg")))->end().code, int(SN_ERR_FILE_NOT_FOUND));
    QCOMPARE(upload(rig, rig.folder.path())->end().code, int(SN_ERR_FILE_NOT_FOUND));

    // Sets up a second provider with LimitedProvider's limits, the emulation's client id and a
    // copy of the granted account's stored parameters.
    rig.manager.registerProvider(QStringLiteral("limited"), [] { return std::make_unique<LimitedProvider>(); });
    SNService *limited = rig.manager.service(QStringLiteral("limited"));
    limited->setParameter(QStringLiteral("client_id"), QString::fromLatin1(SampleServiceEmulation::kClientId));
    rig.store->setParams(QStringLiteral("limited"), QStringLiteral("teacher"),
                         rig.store->params(QString::fromLatin1(SampleRig::kService), QStringLiteral("teacher")));
    JobProbe probe;
    SNJob *job = nullptr;
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    QCOMPARE(limited->uploadFile(&account, {}, rig.writeFile(QStringLiteral("eleven.jpg"), 11), {}, {}, {}, {}, {},
                                 &job, &probe),
             0);
    QTRY_VERIFY(probe.hasEnded());
    QCOMPARE(probe.end().code, int(SN_ERR_FILE_TOO_LARGE));
    // The size check fails the job before any request reaches the server.
    QVERIFY(rig.server.requests().isEmpty());
}

void tst_NetworkJob::fileVanishingBetweenChunks()
{
    SampleRig rig;
    rig.addGrantedAccount();
    rig.handle->setParameter(QStringLiteral("simple_limit"), QStringLiteral("1000"));
    // 200 KiB in 64 KiB chunks needs four PUTs: 64 + 64 + 64 + 8 KiB.
    rig.handle->setParameter(QStringLiteral("chunk_size"), QString::number(64 * 1024));
    const QString path = rig.writeFile(QStringLiteral("lesson.avi"), 200 * 1024);
    // The file goes while the server takes the first chunk.
    rig.server.addFault("PUT", QStringLiteral("/v1/sessions/*"), HttpFault::delayReply(100));
    QTimer::singleShot(0, [&rig, path] {
        QTRY_VERIFY(!rig.server.requests("PUT", QStringLiteral("/v1/sessions/*")).isEmpty());
        QFile::remove(path);
    });
    const auto probe = upload(rig, path);
    QCOMPARE(probe->end().code, int(SN_ERR_FILE_NOT_FOUND));
    // No further PUT follows once the file has vanished.
    QCOMPARE(rig.server.requests("PUT", QStringLiteral("/v1/sessions/*")).size(), 1);
}

// Another program empties the file while its bytes are on their way: the job fails as a file that can no longer
// be read, at once, rather than sending a body shorter than it announced.
void tst_NetworkJob::fileCutShortWhileSent()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // A 16 MiB limit sends the 8 MiB file in one POST. The server reads it slowly, so the
    // truncation lands mid-body.
    rig.handle->setParameter(QStringLiteral("simple_limit"), QString::number(16 * 1024 * 1024));
    const QString path = rig.writeFile(QStringLiteral("lesson.avi"), 8 * 1024 * 1024);
    rig.server.addFault("POST", QStringLiteral("/v1/files"), HttpFault::slowRead(64 * 1024, 20));
    QTimer::singleShot(0, [&rig, path] {
        QTRY_VERIFY(!rig.server.requests("POST", QStringLiteral("/v1/files")).isEmpty());
        QVERIFY(QFile::resize(path, 0));
    });
    QElapsedTimer took;
    took.start();
    const auto probe = upload(rig, path);
    QCOMPARE(probe->end().code, int(SN_ERR_FILE_NOT_FOUND));
    // Ending before the interactive stall limit shows that the failure came from reading the file,
    // not from a stall.
    QVERIFY2(took.elapsed() < SampleRig::quickTimings().interactiveStallMs,
             qPrintable(QStringLiteral("ended after %1 ms").arg(took.elapsed())));
    // Nothing was stored.
    QVERIFY(rig.service.fileNames().isEmpty());
}

void tst_NetworkJob::fileOnAShareThatStalls_data()
{
    QTest::addColumn<uint>("held");
    QTest::addColumn<int>("end");
    // The look at the file as the job starts, and the reading of its bytes as they are sent; the share answers
    // after a while, the user cancels meanwhile, or it stalls past the job's stall limit.
    const auto look = uint(FileCallGuard::Stat);
    const auto body = uint(FileCallGuard::Open);
    // An end of 0 means the share answers later and the upload succeeds.
    QTest::newRow("look") << look << 0;
    QTest::newRow("body") << body << 0;
    QTest::newRow("look, cancelled meanwhile") << look << int(SN_ERR_CANCELLED);
    QTest::newRow("body, cancelled meanwhile") << body << int(SN_ERR_CANCELLED);
    QTest::newRow("look past the stall limit") << look << int(SN_ERR_TIMED_OUT);
    QTest::newRow("body past the stall limit") << body << int(SN_ERR_TIMED_OUT);
}

// The file to upload is the user's and may lie on a share that stops answering: the GUI thread makes no call on
// it (the guard ends the test on one), goes on turning while the share stalls, and the upload goes on when the
// share answers, or ends at once when cancelled meanwhile, the late answer changing nothing.
void tst_NetworkJob::fileOnAShareThatStalls()
{
    QFETCH(uint, held);
    QFETCH(int, end);
    SampleRig rig;
    // Longer than the wait below while the share stalls, however loaded the machine.
    constexpr int kStallLimitMs = 2000;
    SNTimings timings = SampleRig::quickTimings();
    timings.interactiveStallMs = kStallLimitMs;
    rig.manager.setTimings(timings);
    rig.addGrantedAccount();
    rig.handle->setParameter(QStringLiteral("simple_limit"), QString::number(8 * 1024 * 1024));
    const QString share = rig.folder.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(share));
    // 700 KiB + 3 bytes stays under the 8 MiB simple limit.
    const QString path = rig.writeFile(QStringLiteral("share/lesson.avi"), 700 * 1024 + 3);
    // Whatever the outcome, the share is released and unmarked so that later tests find it normal.
    const auto restore = qScopeGuard([share] {
        UserFolders::release(share);
        UserFolders::unmark(share);
    });
    // From here on, the chosen file call on the share blocks until it is released.
    UserFolders::hold(share, held);

    JobProbe probe;
    SNJob *job = nullptr;
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    QCOMPARE(rig.handle->uploadFile(&account, QStringLiteral("Quillo"), path, QStringLiteral("Lesson"), {}, {}, {}, {},
                                    &job, &probe),
             0);
    // Exactly one call is blocked on the share.
    QTRY_COMPARE(UserFolders::waiting(share), 1);

    {
        // The share stalls for longer than the GUI thread's own work could ever hold it.
        const LatenessProbe lateness(10);
        // The 600 ms wait is under the 2000 ms stall limit, so the job must still be running
        // afterwards.
        QTest::qWait(600);
        qInfo("the GUI thread held at most %.1f ms (late %.1f ms) while the share stalled", lateness.worstHeldMs(),
              lateness.worstMs());
        // The GUI thread must have kept turning, with no single hold of 300 ms or more.
        QVERIFY2(lateness.worstHeldMs() < 300,
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(lateness.worstHeldMs())));
    }
    // The job is still running: neither the stall limit nor a block on the GUI thread has ended
    // it.
    QVERIFY(!probe.hasEnded());

    // In the cancelled rows the job is cancelled while the share still blocks.
    if (end == int(SN_ERR_CANCELLED))
        job->cancel();
    if (end != 0) {
        // The timeout rows wait for the stall limit to pass, for up to twice its length.
        QTRY_VERIFY_WITH_TIMEOUT(probe.hasEnded(), 2 * kStallLimitMs);
        QCOMPARE(probe.end().code, end);
    }
    // Releasing the share lets the blocked call return late.
    UserFolders::release(share);
    if (end != 0) {
        // After the late answer returns, 100 ms more catches any second end or stored file it
        // might cause.
        QTRY_COMPARE(UserFolders::waiting(share), 0);
        QTest::qWait(100);
        QCOMPARE(probe.endCount(), 1);
        QVERIFY(rig.service.fileNames().isEmpty());
        return;
    }
    // With an end of 0, the upload completes once the share answers.
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasEnded(), 20000);
    QCOMPARE(probe.end().kind, QStringLiteral("uploaded"));
    QCOMPARE(rig.service.file(probe.end().id), contents(path));
    QVERIFY(probe.rulesKept());
}

void tst_NetworkJob::unconfiguredAndDiscontinuedServices()
{
    LogCapture log;
    SampleRig rig;
    rig.addGrantedAccount();
    // An empty client_id leaves the service unconfigured, so the check fails with a log line and
    // sends no request.
    rig.handle->setParameter(QStringLiteral("client_id"), QString());
    QCOMPARE(checkAccount(rig)->end().code, int(SN_ERR_NOT_CONFIGURED));
    QVERIFY(log.contains(QStringLiteral("sample is not configured: build with client_id set")));
    QVERIFY(rig.server.requests().isEmpty());

    rig.manager.registerProvider(QStringLiteral("gone"), [] { return std::make_unique<GoneProvider>(); });
    SNService *gone = rig.manager.service(QStringLiteral("gone"));
    JobProbe probe;
    SNJob *job = nullptr;
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    // requestToken still accepts the call for a discontinued service; the job then ends as
    // unreachable.
    QCOMPARE(gone->requestToken(&account, &job, &probe), 0);
    QTRY_VERIFY(probe.hasEnded());
    QCOMPARE(probe.end().code, int(SN_ERR_UNREACHABLE));
}

void tst_NetworkJob::scheduledUploadsWaitForASlot()
{
    SampleRig rig;
    rig.manager.setStartupValues(100, 1);
    rig.manager.setTimings(SampleRig::quickTimings());
    rig.addGrantedAccount();
    // The scheduled uploads' file lies on a share that holds the first one's transfer until released.
    QVERIFY(QDir(rig.folder.path()).mkdir(QStringLiteral("share")));
    // Both scheduled uploads use the file on the share, and the immediate one uses a file outside
    // it.
    const QString scheduled = rig.writeFile(QStringLiteral("share/clip.avi"), 100 * 1024);
    const QString path = rig.writeFile(QStringLiteral("clip.avi"), 100 * 1024);
    const QString share = rig.folder.filePath(QStringLiteral("share"));
    const auto release = qScopeGuard([share] {
        UserFolders::release(share);
        UserFolders::unmark(share);
    });
    // Open is held, so the first scheduled transfer blocks on reading its file.
    UserFolders::hold(share, FileCallGuard::Open);
    JobProbe first;
    JobProbe second;
    JobProbe immediate;
    SNJob *job = nullptr;
    QCOMPARE(rig.handle->uploadImage(QStringLiteral("Quillo"), scheduled, QStringLiteral("a"), {}, {}, {}, {}, &job,
                                     &first),
             0);
    QCOMPARE(rig.handle->uploadImage(QStringLiteral("Quillo"), scheduled, QStringLiteral("b"), {}, {}, {}, {}, &job,
                                     &second),
             0);
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    QCOMPARE(rig.handle->uploadFile(&account, QStringLiteral("Quillo"), path, QStringLiteral("c"), {}, {}, {}, {}, &job,
                                    &immediate),
             0);
    // The immediate upload does not wait for the scheduled slot.
    QTRY_VERIFY(immediate.hasEnded());
    QCOMPARE(immediate.end().kind, QStringLiteral("uploaded"));
    // The first scheduled upload stays blocked, and the second has reported nothing at all: it is
    // waiting for a slot.
    QVERIFY(!first.hasEnded());
    QVERIFY(second.reports().isEmpty());
    UserFolders::release(share);
    QTRY_VERIFY(first.hasEnded());
    QTRY_VERIFY(second.hasEnded());
    // Once the share is released, the second upload starts, with connecting as its first report.
    QCOMPARE(second.kinds().first(), QStringLiteral("connecting"));
    QCOMPARE(first.end().kind, QStringLiteral("uploaded"));
    QCOMPARE(second.end().kind, QStringLiteral("uploaded"));
    // Three uploads give three stored files.
    QCOMPARE(rig.service.fileCount(), 3);
}

void tst_NetworkJob::endpointsFromTheSettingsFile()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // A second server with its own emulation, so an endpoint pointing at it can be told apart.
    LocalHttpServer elsewhere;
    SampleServiceEmulation other(elsewhere);
    // A demonstration points a role at another server through Settings.ini; the test seam wins over it.
    QSettings settings(SettingImpl::settingsFilePath(), QSettings::IniFormat);
    // Points the other service's api role at the second server through the settings file.
    settings.setValue(QStringLiteral("upload/other/api"), elsewhere.url(QStringLiteral("/")).toString());
    settings.sync();
    rig.manager.registerProvider(QStringLiteral("other"), [] { return std::make_unique<SampleProvider>(); });
    SNService *service = rig.manager.service(QStringLiteral("other"));
    service->setParameter(QStringLiteral("client_id"), QString::fromLatin1(SampleServiceEmulation::kClientId));
    auto *context = static_cast<NetworkSNService *>(service);
    // The api role follows the settings file, while content keeps its built-in address.
    QCOMPARE(context->endpoint(QStringLiteral("api"), QStringLiteral("/v1/me")),
             elsewhere.url(QStringLiteral("/v1/me")));
    QCOMPARE(context->endpoint(QStringLiteral("content")), QUrl(QStringLiteral("https://content.sample.invalid")));
    // setEndpoint overrides the settings file. A relative path joins under the base path, giving
    // /base/v1/me.
    rig.manager.setEndpoint(QStringLiteral("other"), QStringLiteral("api"), rig.server.url(QStringLiteral("/base/")));
    QCOMPARE(context->endpoint(QStringLiteral("api"), QStringLiteral("v1/me")),
             rig.server.url(QStringLiteral("/base/v1/me")));
    // Removes the upload group so that later tests see no override.
    settings.remove(QStringLiteral("upload"));
}

// Settings are read through the settings service, which trusts nothing in a file it finds damaged: the
// service's own addresses stay.
void tst_NetworkJob::aDamagedSettingsFileSetsNoEndpoint()
{
    SampleRig rig;
    rig.manager.registerProvider(QStringLiteral("other"), [] { return std::make_unique<SampleProvider>(); });
    auto *context = static_cast<NetworkSNService *>(rig.manager.service(QStringLiteral("other")));
    const QUrl builtIn = context->endpoint(QStringLiteral("api"));
    {
        // Kept in an inner scope so the settings object writes its value out, on destruction,
        // before the endpoint is read.
        QSettings settings(SettingImpl::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("upload/other/api"), QStringLiteral("http://127.0.0.1:9/"));
    }
    // A sound file is honoured.
    QCOMPARE(context->endpoint(QStringLiteral("api")), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    QFile file(SettingImpl::settingsFilePath());
    QVERIFY(file.open(QIODevice::Append));
    // Appends a line that the settings service reads as damage.
    file.write("junk=\xff\xfe\n");
    file.close();
    // Removes the damaged settings file when the test ends.
    const auto removeFile = qScopeGuard([] { QFile::remove(SettingImpl::settingsFilePath()); });
    // With the file damaged, the built-in address comes back in place of the file's override.
    QCOMPARE(context->endpoint(QStringLiteral("api")), builtIn);
}

void tst_NetworkJob::shutdownEndsJobsWithoutReports()
{
    SampleRig rig;
    rig.addGrantedAccount();
    // The POST's reply is held back, so the job is still running at shutdown.
    rig.server.addFault("POST", QStringLiteral("/v1/files"), HttpFault::delayReply(2000));
    JobProbe probe;
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    SNJob *job = nullptr;
    QCOMPARE(rig.handle->uploadFile(&account, {}, rig.writeFile(QStringLiteral("a.jpg"), 1000), {}, {}, {}, {}, {},
                                    &job, &probe),
             0);
    QPointer<SNJob> watch(job);
    QTRY_VERIFY(!rig.server.requests("POST", QStringLiteral("/v1/files")).isEmpty());
    // Counts the reports so far; shutdown must add none.
    const qsizetype before = probe.reports().size();
    rig.manager.shutdown();
    QTest::qWait(100);
    QCOMPARE(probe.reports().size(), before);
    // The holder may still cancel and release it.
    QVERIFY(watch);
    // cancel and release still work after shutdown. release deletes the job, which shows as the
    // guarded pointer clearing.
    job->cancel();
    job->release();
    QTRY_VERIFY(!watch);
    // After shutdown the account no longer counts as usable.
    QVERIFY(!rig.handle->isAccountUsable(account));
}

void tst_NetworkJob::transportErrors_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("interruption");
    // Host and network failures map to unreachable, refusals and failed handshakes to
    // cannot-connect, and closings to disconnected, which alone count as interruptions. Timeouts,
    // including a transfer timeout reported as a cancelled operation, map to timed out.
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << int(SN_ERR_UNREACHABLE) << false;
    QTest::newRow("network gone") << QNetworkReply::TemporaryNetworkFailureError << int(SN_ERR_UNREACHABLE) << false;
    QTest::newRow("no network session") << QNetworkReply::NetworkSessionFailedError << int(SN_ERR_UNREACHABLE) << false;
    QTest::newRow("proxy not found") << QNetworkReply::ProxyNotFoundError << int(SN_ERR_UNREACHABLE) << false;
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << int(SN_ERR_CANNOT_CONNECT) << false;
    QTest::newRow("TLS handshake") << QNetworkReply::SslHandshakeFailedError << int(SN_ERR_CANNOT_CONNECT) << false;
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << int(SN_ERR_CANNOT_CONNECT) << false;
    QTest::newRow("proxy wants a login") << QNetworkReply::ProxyAuthenticationRequiredError
                                         << int(SN_ERR_CANNOT_CONNECT) << false;
    QTest::newRow("closed by the host") << QNetworkReply::RemoteHostClosedError << int(SN_ERR_DISCONNECTED) << true;
    QTest::newRow("proxy closed") << QNetworkReply::ProxyConnectionClosedError << int(SN_ERR_DISCONNECTED) << true;
    QTest::newRow("body could not go again") << QNetworkReply::ContentReSendError << int(SN_ERR_DISCONNECTED) << true;
    QTest::newRow("timeout") << QNetworkReply::TimeoutError << int(SN_ERR_TIMED_OUT) << false;
    QTest::newRow("proxy timeout") << QNetworkReply::ProxyTimeoutError << int(SN_ERR_TIMED_OUT) << false;
    QTest::newRow("transfer timeout") << QNetworkReply::OperationCanceledError << int(SN_ERR_TIMED_OUT) << false;
    QTest::newRow("protocol failure") << QNetworkReply::ProtocolFailure << int(SN_ERR_PROTOCOL) << false;
    QTest::newRow("insecure redirect") << QNetworkReply::InsecureRedirectError << int(SN_ERR_PROTOCOL) << false;
}

void tst_NetworkJob::transportErrors()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, code);
    QFETCH(bool, interruption);
    // Both checks are pure mappings, tested without any network.
    QCOMPARE(SNErrorMap::transportCode(error), code);
    QCOMPARE(SNErrorMap::isInterruption(error), interruption);
}

void tst_NetworkJob::statusCodes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("transient");
    // In this table only 500, 502 and 504 are transient, and a 301 maps to a protocol error.
    QTest::newRow("400") << 400 << int(SN_ERR_PROTOCOL) << false;
    QTest::newRow("401") << 401 << int(SN_ERR_AUTHORIZATION) << false;
    QTest::newRow("403") << 403 << int(SN_ERR_PRIVILEGE) << false;
    QTest::newRow("408") << 408 << int(SN_ERR_TIMED_OUT) << false;
    QTest::newRow("413") << 413 << int(SN_ERR_FILE_TOO_LARGE) << false;
    QTest::newRow("429") << 429 << int(SN_ERR_TOO_OFTEN) << false;
    QTest::newRow("500") << 500 << int(SN_ERR_PROTOCOL) << true;
    QTest::newRow("502") << 502 << int(SN_ERR_UNREACHABLE) << true;
    QTest::newRow("504") << 504 << int(SN_ERR_UNREACHABLE) << true;
    QTest::newRow("301") << 301 << int(SN_ERR_PROTOCOL) << false;
}

void tst_NetworkJob::statusCodes()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(bool, transient);
    QCOMPARE(SNErrorMap::httpStatusCode(status), code);
    QCOMPARE(SNErrorMap::isTransientStatus(status), transient);
}

void tst_NetworkJob::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms");
    // Seconds become milliseconds: "7" gives 7000, and spaces around a number are allowed.
    QTest::newRow("seconds") << QByteArray("7") << qint64(7000);
    QTest::newRow("zero") << QByteArray(" 0 ") << qint64(0);
    // The reference time is 08:49:07 UTC. 08:50:37 is 90 s later, giving 90000, while 08:40:00 is
    // already past, giving 0.
    QTest::newRow("HTTP date 90 s ahead") << QByteArray("Sun, 06 Nov 1994 08:50:37 GMT") << qint64(90000);
    QTest::newRow("HTTP date passed") << QByteArray("Sun, 06 Nov 1994 08:40:00 GMT") << qint64(0);
    // Negative, unreadable or absent values give no value, which value_or reads as -1.
    QTest::newRow("negative") << QByteArray("-3") << qint64(-1);
    // A value no multiplication by 1000 survives must still read as "far too long", never as a short wait.
    QTest::newRow("beyond any clock") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
    QTest::newRow("garbage") << QByteArray("soon") << qint64(-1);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
}

void tst_NetworkJob::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    // A fixed clock lets the date rows give exact waits.
    const QDateTime now(QDate(1994, 11, 6), QTime(8, 49, 7), Qt::UTC);
    QCOMPARE(SNErrorMap::retryAfterMs(value, now).value_or(-1), ms);
}

void tst_NetworkJob::answersAreBounded_data()
{
    QTest::addColumn<HttpFault>("fault");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("code");
    // The cap ends an endless answer long before a deadline a busy machine could reach.
    QTest::newRow("endless, at full socket speed") << HttpFault::endlessReply() << 60000 << int(SN_ERR_DISCONNECTED);
    QTest::newRow("dripping, a byte at a time") << HttpFault::dripReply(20) << 1000 << int(SN_ERR_TIMED_OUT);
}

void tst_NetworkJob::answersAreBounded()
{
    QFETCH(HttpFault, fault);
    QFETCH(int, deadlineMs);
    QFETCH(int, code);
    SampleRig rig;
    rig.addGrantedAccount();
    // checkBoundedAnswer runs the account check against the faulty answer and compares the ending
    // code.
    rig.checkBoundedAnswer("GET", QStringLiteral("/v1/me"), fault, deadlineMs, code);
}

void tst_NetworkJob::tokenGoesOnlyToTheServicesServers_data()
{
    QTest::addColumn<bool>("otherPort");
    QTest::newRow("session on another port") << true;
    QTest::newRow("session on another host name") << false;
}

void tst_NetworkJob::tokenGoesOnlyToTheServicesServers()
{
    QFETCH(bool, otherPort);
    SampleRig rig;
    rig.addGrantedAccount();
    rig.handle->setParameter(QStringLiteral("simple_limit"), QStringLiteral("1000"));
    LocalHttpServer elsewhere;
    SampleServiceEmulation other(elsewhere);
    // The Location points either at another server's port or at the same port under the name
    // localhost.
    const QUrl session = otherPort ? elsewhere.url(QStringLiteral("/v1/sessions/s1"))
                                   : QUrl(QStringLiteral("http://localhost:%1/v1/sessions/s1").arg(rig.server.port()));
    // The session POST answers with that Location.
    rig.server.addFault("POST", QStringLiteral("/v1/sessions"),
                        HttpFault::replyWith(HttpReply::json(200, {}).header("Location", session.toEncoded())));

    const auto probe = upload(rig, rig.writeFile(QStringLiteral("clip.avi"), 5000));
    // The job refuses to follow it and ends with a protocol error. No request reaches the other
    // server and no session PUT is sent, so the token never leaves the service's servers.
    QCOMPARE(probe->end().code, int(SN_ERR_PROTOCOL));
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(rig.server.requests("PUT", QStringLiteral("/v1/sessions/*")).isEmpty());
}

void tst_NetworkJob::sameServer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("same");
    const QString api = QStringLiteral("https://api.example.test/v1");
    // Scheme, host ignoring case, and port with the scheme's default filled in must all match. An
    // explicit 443 matches https, http on 443 does not, and a host that merely begins with the
    // server's host is another host.
    QTest::newRow("same server, other path") << "https://api.example.test/upload?id=7" << api << true;
    QTest::newRow("port named") << "https://api.example.test:443/upload" << api << true;
    QTest::newRow("host in capitals") << "https://API.example.test/upload" << api << true;
    QTest::newRow("plain http") << "http://api.example.test/upload" << api << false;
    QTest::newRow("plain http on 443") << "http://api.example.test:443/upload" << api << false;
    QTest::newRow("another port") << "https://api.example.test:8443/upload" << api << false;
    QTest::newRow("another host") << "https://api.example.test.evil.test/upload" << api << false;
    // Addresses without a host never match, not even each other.
    QTest::newRow("no host") << "https:///upload"
                             << "https:///v1" << false;
    // Plain http matches when host and port are equal.
    QTest::newRow("local test server") << "http://127.0.0.1:8080/s"
                                       << "http://127.0.0.1:8080/" << true;
}

void tst_NetworkJob::sameServer()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    QFETCH(bool, same);
    QCOMPARE(SNProvider::sameServer(QUrl(address), QUrl(server)), same);
}

QUILLO_TEST_MAIN(tst_NetworkJob)
#include "tst_NetworkJob.moc"
