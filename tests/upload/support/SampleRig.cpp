/*
 * Builds the rig for engine tests. The sample service emulation runs on the server, and the
 * manager gets a memory store and quick timings. The sample provider is registered under kService,
 * its four roles point at the server, and its client id is set to the emulation's. quickTimings is
 * the shared source of short waits, which ProviderRig uses as well. checkBoundedAnswer changes the
 * timings and the server's behaviour for one account check, then checks how that check ends and
 * how much memory rose while it ran.
 */
#include "SampleRig.h"

#include "JobProbe.h"
#include "MemoryWatch.h"
#include "OAuthGrant.h"
#include "SampleProvider.h"
#include "TestTimeScale.h"
#include "UserFolders.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

SampleRig::SampleRig()
    : service(server)
    , store(new MemoryAccountStore)
{
    manager.setAccountStore(store);
    manager.setTimings(quickTimings());
    manager.registerProvider(QString::fromLatin1(kService), [] { return std::make_unique<SampleProvider>(); });
    // All four roles share the server's base address.
    for (const char *role : {"auth", "token", "api", "content"})
        manager.setEndpoint(QString::fromLatin1(kService), QString::fromLatin1(role), server.url(QString()));
    handle = manager.service(QString::fromLatin1(kService));
    // The same client id the grants below carry, which is what the emulation issues tokens for.
    handle->setParameter(QStringLiteral("client_id"), QString::fromLatin1(SampleServiceEmulation::kClientId));
    // The files uploaded are the user's: the program's GUI thread may make no call on them.
    UserFolders::mark(folder.path());
}

SampleRig::~SampleRig()
{
    UserFolders::unmark(folder.path());
}

SNTimings SampleRig::quickTimings()
{
    SNTimings timings;
    // Five back-off steps, doubling from 10 ms to 160 ms.
    timings.backoffMs = {10, 20, 40, 80, 160};
    timings.retryAfterCapMs = 2000;
    // Limits that a working exchange never meets: a busy machine or the sanitized build answers later, and a
    // stall ended there would be the test's clock, not the program (a shared link late under load came back
    // empty).
    timings.interactiveStallMs = 5000 * TestTimeScale::total();
    timings.scheduledStallMs = 5000 * TestTimeScale::total();
    timings.grantWaitMs = 20000 * TestTimeScale::total();
    // Device-flow polls every 20 ms.
    timings.devicePollMs = 20;
    return timings;
}

AccountRecord SampleRig::addGrantedAccount(const QString &label, int lifetimeSeconds)
{
    const AccountRecord account{QString(), label, QString()};
    store->addAccount(QString::fromLatin1(kService), account);
    OAuthGrant grant;
    const auto [access, refresh] = service.oauth().issueTokens();
    grant.accessToken = access;
    grant.refreshToken = refresh;
    grant.clientId = QString::fromLatin1(SampleServiceEmulation::kClientId);
    grant.expiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetimeSeconds);
    QMap<QString, QString> params;
    grant.writeTo(params);
    store->setParams(QString::fromLatin1(kService), label, params);
    // Returns the record as the store gives it back for the service, which is the form the engine
    // reads.
    return store->storedAccount(QString::fromLatin1(kService));
}

QString SampleRig::writeFile(const QString &name, qint64 size)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Same seeding as ProviderRig::writeFile: the size picks the bytes.
    QRandomGenerator random(static_cast<quint32>(size));
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        written += file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    return path;
}

void SampleRig::checkBoundedAnswer(const QByteArray &method, const QString &path, const HttpFault &fault,
                                   int deadlineMs, int code)
{
    // The quick timings with only the answer deadline changed. They are set before the job starts,
    // so this check runs under them.
    SNTimings timings = quickTimings();
    timings.answerDeadlineMs = deadlineMs;
    manager.setTimings(timings);
    server.addFault(method, path, fault);
    // Made before the job starts, so peakRise covers the whole exchange.
    const MemoryWatch memory;
    QElapsedTimer clock;
    clock.start();
    JobProbe probe;
    AccountRecord account{QString(), QStringLiteral("teacher"), QString()};
    SNJob *job = nullptr;
    // On failure, QCOMPARE and QVERIFY2 return from this helper only, not from the calling test.
    QCOMPARE(handle->startAccessJob(&account, &job, &probe), 0);
    // Generous deadline: it catches a job that goes on reading.
    constexpr int kPlainEndMs = 10000;
    QVERIFY2(QTest::qWaitFor([&probe] { return probe.hasEnded(); }, kPlainEndMs * TestTimeScale::total()),
             qPrintable(QStringLiteral("still running after %1 ms").arg(clock.elapsed())));
    QCOMPARE(probe.end().code, code);
    qInfo("ended after %lld ms; memory rose by at most %lld KiB while the server sent %lld bytes", clock.elapsed(),
          memory.peakRise() / 1024, server.streamedBytes());
    // The bound is 32 MiB of peak rise, measured while the server kept streaming.
    QVERIFY2(memory.peakRise() < kAnswerMemoryBound, qPrintable(QString::number(memory.peakRise())));
}
