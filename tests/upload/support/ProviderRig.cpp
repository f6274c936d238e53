/*
 * Runs one registered provider's jobs against its emulation on the local server. The constructor
 * wires the manager to a memory store and quick timings, points every given role at the server's
 * base address, takes the service handle and marks the folder as the user's; the destructor
 * unmarks it. Each job method makes a JobProbe on the stack, starts one job with it and hands the
 * start code to waitForEnd. waitForEnd reports a refusal, the probe's end, or an empty report when
 * the wait runs out. requestToken also opens the returned redirect and waits for TestEnvironment
 * to record the opened address.
 */
#include "ProviderRig.h"

#include "OAuthGrant.h"
#include "OAuthServerEmulation.h"
#include "SNJob.h"
#include "SampleRig.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Long enough for a few megabytes with retries on a loaded machine, in a plain build; a job that hangs still
// fails the test.
constexpr int kJobWaitMs = 30000;
// An opened address is caught as soon as the event loop runs; this only ends the wait for one never opened.
constexpr int kOpenedUrlWaitMs = 5000;

// A record with the label as its only non-empty field, the form in which the tests name an
// account.
AccountRecord teacher(const QString &label = QStringLiteral("teacher"))
{
    return {QString(), label, QString()};
}

// started is the start call's return value. A nonzero value means no job began, and it comes back
// as kind "refused" with that code, so it is told apart from the empty report of a wait that ran
// out. For example, started 5 gives {kind "refused", code 5}.
JobProbe::Report waitForEnd(JobProbe &probe, int started)
{
    if (started != 0) {
        JobProbe::Report refused;
        refused.kind = QStringLiteral("refused");
        refused.code = started;
        return refused;
    }
    // The limit grows with the test time scale: at a scale of 2, the wait is 60000 ms.
    if (!QTest::qWaitFor([&probe] { return probe.hasEnded(); }, kJobWaitMs * TestTimeScale::total()))
        return {};
    return probe.end();
}

} // namespace

ProviderRig::ProviderRig(const QString &name, SocialNetworkManager::ProviderFactory factory, const QStringList &roles)
    : store(new MemoryAccountStore)
    , serviceName(name)
{
    manager.setAccountStore(store);
    manager.setTimings(SampleRig::quickTimings());
    manager.registerProvider(name, std::move(factory));
    // Every role gets the same base address, server.url(QString()), so the emulation has to tell
    // the roles apart by path.
    for (const QString &role : roles)
        manager.setEndpoint(name, role, server.url(QString()));
    handle = manager.service(name);
    // The files uploaded are the user's: the program's GUI thread may make no call on them.
    UserFolders::mark(folder.path());
}

ProviderRig::~ProviderRig()
{
    UserFolders::unmark(folder.path());
}

void ProviderRig::addGrantedAccount(OAuthServerEmulation &oauth, const QString &clientId, const QString &label)
{
    store->addAccount(serviceName, teacher(label));
    OAuthGrant grant;
    const auto [access, refresh] = oauth.issueTokens();
    grant.accessToken = access;
    grant.refreshToken = refresh;
    grant.clientId = clientId;
    // Expiry one hour from now, far past any wait in the rig.
    grant.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    QMap<QString, QString> params;
    grant.writeTo(params);
    store->setParams(serviceName, label, params);
}

QString ProviderRig::writeFile(const QString &name, qint64 size)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Seeded from the size, so a given size yields the same bytes on every run and contents() can
    // be compared against the server's copy.
    QRandomGenerator random(static_cast<quint32>(size));
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        // block.size() / 4 is 16384 32-bit words, which fill the whole 64 KiB block. Only the last
        // write is cut short: for size 100000 the loop writes 65536 and then 34464 bytes.
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        written += file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    return path;
}

QByteArray ProviderRig::contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

JobProbe::Report ProviderRig::checkAccount(const QString &label)
{
    JobProbe probe;
    AccountRecord account = teacher(label);
    SNJob *job = nullptr;
    return waitForEnd(probe, handle->startAccessJob(&account, &job, &probe));
}

JobProbe::Report ProviderRig::upload(const QString &path, bool isVideo, const QString &title,
                                     const QString &description, const QStringList &keywords)
{
    JobProbe probe;
    AccountRecord account = teacher();
    SNJob *job = nullptr;
    // kAppText goes in as the application text of the upload.
    const QString app = QString::fromLatin1(kAppText);
    const int started =
        isVideo
            ? handle->uploadVideoFile(&account, app, path, title, QString(), description, keywords, {}, &job, &probe)
            : handle->uploadFile(&account, app, path, title, QString(), description, keywords, {}, &job, &probe);
    return waitForEnd(probe, started);
}

JobProbe::Report ProviderRig::uploadScheduled(const QString &path, bool isVideo)
{
    JobProbe probe;
    SNJob *job = nullptr;
    const QString app = QString::fromLatin1(kAppText);
    // No account is passed here; the scheduled calls use the stored one, with the fixed title
    // "Lesson".
    const int started =
        isVideo ? handle->uploadVideo(app, path, QStringLiteral("Lesson"), QString(), QString(), {}, {}, &job, &probe)
                : handle->uploadImage(app, path, QStringLiteral("Lesson"), QString(), QString(), {}, {}, &job, &probe);
    return waitForEnd(probe, started);
}

JobProbe::Report ProviderRig::remove(const QString &path)
{
    JobProbe probe;
    SNJob *job = nullptr;
    return waitForEnd(probe, handle->removeFile(path, &job, &probe));
}

QUrl ProviderRig::requestToken(const QString &label)
{
    // Cleared first, so the address returned is one opened by this request.
    TestEnvironment::clearOpenedUrls();
    JobProbe probe;
    AccountRecord account = teacher(label);
    SNJob *job = nullptr;
    const JobProbe::Report end = waitForEnd(probe, handle->requestToken(&account, &job, &probe));
    // The "redirect" entry is read only from a completed report; any other end gives an empty
    // address.
    if (end.kind != QLatin1String("completed"))
        return {};
    // The wait below relies on TestEnvironment recording this open instead of a browser showing
    // it.
    QDesktopServices::openUrl(QUrl(end.result.value(QStringLiteral("redirect")).toString()));
    if (!QTest::qWaitFor([] { return !TestEnvironment::openedUrls().isEmpty(); },
                         kOpenedUrlWaitMs * TestTimeScale::total()))
        return {};
    // The first address recorded after the clear.
    return TestEnvironment::openedUrls().value(0);
}
