// Its header holds a guarded pointer to the job class, which must be complete there.
#include "AccountSettingDlg.h"
#include "DialogTestFixture.h"
#include "FakeSNService.h"
#include "LogCapture.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "SNJob.h"
#include "ScheduleItem.h"
#include "ScheduleItemView.h"
#include "ScheduleManager.h"
#include "TestEnvironment.h"
#include "UploadDialogTesting.h"
#include "UploadErrorCode.h"
#include "UploadImpl.h"
#include "UploadServiceBit.h"
#include "ValidationAndResultDlg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

// The upload service's operations over scripted services: input checks, accounts, the access check with
// its branches, immediate uploads in service order, removals, queued uploads and the four signals.
class tst_UploadService : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so that init can build a fresh fixture before each test function and
    // cleanup can destroy it afterwards, once any left-over validation dialogs are gone.
    std::optional<DialogTestFixture> m_fixture;

private Q_SLOTS:
    void init();
    void cleanup();
    void inputChecks_data();
    void inputChecks();
    void accountNameWithAtSign_data();
    void accountNameWithAtSign();
    void setAccountBranches_data();
    void setAccountBranches();
    void unknownServiceBitsDoNothing();
    void verifyAccessPaths_data();
    void verifyAccessPaths();
    void validateAccounts();
    void immediateUploadOrder_data();
    void immediateUploadOrder();
    void overallProgressCountsOnlyTheServicesTakingTheFile();
    void removalPerService();
    void failedRemovalsAreTold();
    void queuedUploadsReportThroughTheSignals();
    void confirmExitAsksAboutPendingJobs();
};

namespace {

// The service over scripted handles, in the service-bit table's order.
class ScriptedService : public UploadImpl
{
public:
    // Passes the five handles and the folder straight to the base class, with an empty value for
    // its third argument; the handles must follow the order of kUploadServiceNames, which is how
    // Rig builds them.
    ScriptedService(const std::array<SNService *, 5> &handles, const QString &folder)
        : UploadImpl(handles, folder, {})
    {
    }
};

// Holds one scripted fake per entry of kUploadServiceNames, a temporary folder and the service
// built over them. Members are destroyed in reverse order, so the service, which holds only raw
// pointers to the fakes, goes before the fakes and the folder.
struct Rig
{
    Rig()
    {
        // Value-initialised, so any slot the loop does not fill stays null.
        std::array<SNService *, 5> handles{};
        for (size_t i = 0; i < kUploadServiceNames.size(); ++i) {
            // Each fake takes its table entry's name. Tests later hand that name to the fake's
            // account store and map it back to a bit with uploadServiceBit.
            fakes[i] = std::make_unique<FakeSNService>(kUploadServiceNames[i].name.toString());
            // The array keeps ownership; the service only receives the raw pointer.
            handles[i] = fakes[i].get();
        }
        // Built last, once every handle exists, and given the temporary folder's path.
        service = std::make_unique<ScriptedService>(handles, folder.path());
    }

    // Finds the fake by a linear search of the table for the bit. A bit with no entry stops the
    // whole test run through qFatal, which does not return, so no value is needed after the loop.
    FakeSNService &fake(uint bit)
    {
        for (size_t i = 0; i < kUploadServiceNames.size(); ++i) {
            if (kUploadServiceNames[i].bit == bit)
                return *fakes[i];
        }
        qFatal("no such service bit");
    }

    // Always writes media.png in the temporary folder, so a second call overwrites the first file
    // and returns the same path. Empty content leaves an existing file of size zero.
    QString file(const QByteArray &content)
    {
        const QString path = folder.filePath(QStringLiteral("media.png"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return path;
    }

    // Removed with its contents when the rig is destroyed, which comes after the service.
    QTemporaryDir folder;
    // Indexed like kUploadServiceNames, in the same order the handles are passed to the service.
    std::array<std::unique_ptr<FakeSNService>, 5> fakes;
    std::unique_ptr<UploadImpl> service;
};

// An account whose middle field is the user name, as the user-name comparison in
// setAccountBranches shows; the other two fields stay empty.
const AccountRecord kTeacher{QString(), QStringLiteral("teacher"), QString()};

} // namespace

void tst_UploadService::init()
{
    m_fixture.emplace();
}

void tst_UploadService::cleanup()
{
    // The validation dialog stays with its results until the user closes it.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Only validation dialogs are deleted; qobject_cast gives null for every other top-level
        // widget, and those stay.
        if (qobject_cast<ValidationAndResultDlg *>(widget))
            delete widget;
    }
    m_fixture.reset();
}

// Each row runs through both the image and the video check, so the expected code and box text must
// hold for both. The rows also fix the order of the checks: a description that is too long is
// reported even with no file and no title.
void tst_UploadService::inputChecks_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("descriptionLength");
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("box");

    // Non-empty content, so rows using it get a file whose size is above zero.
    const QByteArray bytes("picture");
    const QString limit = QStringLiteral("Picasa's description limit is 1000 characters.");
    // 1000 characters is exactly the photo service's limit, and it passes.
    QTest::newRow("all fine") << uint(SERVICE_PICASA | SERVICE_DROPBOX) << 1000 << bytes << true << QStringLiteral("T")
                              << 0 << QString();
    // With 1025 characters, no file and an empty title, only the description warning comes, so
    // that check runs before the file and title checks.
    QTest::newRow("photo description too long, before anything else")
        << uint(SERVICE_PICASA) << 1025 << QByteArray() << false << QString() << -1 << limit;
    // The service would cut these to its limit without a word.
    QTest::newRow("photo description just over the service's limit")
        << uint(SERVICE_PICASA | SERVICE_DROPBOX) << 1001 << bytes << true << QStringLiteral("T") << -1 << limit;
    // 5000 characters pass when the photo service is not in the mask, because the limit is checked
    // only for that service.
    QTest::newRow("long description elsewhere")
        << uint(SERVICE_DROPBOX | SERVICE_YOUTUBE) << 5000 << bytes << true << QStringLiteral("T") << 0 << QString();
    // A path that is never created has size 0 from QFileInfo, so it gives the same code and
    // message as an empty file.
    QTest::newRow("missing file") << uint(SERVICE_DROPBOX) << 0 << QByteArray() << false << QStringLiteral("T") << -1
                                  << QStringLiteral("File size is zero!");
    QTest::newRow("empty file") << uint(SERVICE_DROPBOX) << 0 << QByteArray() << true << QStringLiteral("T") << -1
                                << QStringLiteral("File size is zero!");
    // A missing title has its own code, -2000, rather than the -1 of the other refusals.
    QTest::newRow("no title") << uint(SERVICE_DROPBOX) << 0 << bytes << true << QString() << -2000
                              << QStringLiteral("Title is required!");
}

void tst_UploadService::inputChecks()
{
    QFETCH(uint, mask);
    QFETCH(int, descriptionLength);
    QFETCH(QByteArray, content);
    QFETCH(bool, fileExists);
    QFETCH(QString, title);
    QFETCH(int, result);
    QFETCH(QString, box);

    Rig rig;
    // Without a file, the path points at gone.png, which nothing creates in the fresh folder.
    const QString path = fileExists ? rig.file(content) : rig.folder.filePath(QStringLiteral("gone.png"));
    // As the caller's look off the GUI thread finds it; a missing file has none.
    const qint64 size = QFileInfo(path).size();
    // A string of descriptionLength copies of 'd'; for example, the row just over the limit gets
    // 1001 characters.
    const QString description(descriptionLength, QLatin1Char('d'));
    for (const bool video : {false, true}) {
        // Made inside the loop, so each check is compared only with the boxes its own call showed.
        MessageBoxScript boxes;
        const int answer = video ? rig.service->checkVideoUploadInputs(mask, path, size, title, {}, description, {})
                                 : rig.service->checkImageUploadInputs(mask, path, size, title, {}, description, {});
        QCOMPARE(answer, result);
        QCOMPARE(boxes.lastText(), box);
        // Checked only when a box is expected, since shown() would have no first entry otherwise.
        if (!box.isEmpty())
            QCOMPARE(boxes.shown().at(0).title, QStringLiteral("Warning"));
    }
}

// Only the video-sharing service refuses a name with '@', and it returns -1001. The file-hosting
// row shows that the same name passes elsewhere.
void tst_UploadService::accountNameWithAtSign_data()
{
    QTest::addColumn<uint>("service");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<int>("result");
    QTest::newRow("video sharing with @") << uint(SERVICE_YOUTUBE) << QStringLiteral("t@school.test") << -1001;
    QTest::newRow("video sharing without") << uint(SERVICE_YOUTUBE) << QStringLiteral("teacher") << 0;
    QTest::newRow("file hosting with @") << uint(SERVICE_DROPBOX) << QStringLiteral("t@school.test") << 0;
}

void tst_UploadService::accountNameWithAtSign()
{
    QFETCH(uint, service);
    QFETCH(QString, userName);
    QFETCH(int, result);
    Rig rig;
    MessageBoxScript boxes;
    QCOMPARE(rig.service->checkAccountName(service, {QString(), userName, QString()}), result);
    // The warning text is expected only for a nonzero result; a name that passes shows nothing.
    QCOMPARE(boxes.lastText(), result ? QStringLiteral("Youtube access cannot user account with '@'!") : QString());
}

// Maps the stored and the given user name of the photo service to the calls the fake records.
// replaceAnswer is what the fake answers to replaceAccount.
void tst_UploadService::setAccountBranches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("replaceAnswer");
    QTest::addColumn<QStringList>("calls");

    // With nothing stored and nothing given, no call reaches the fake at all.
    QTest::newRow("none, none") << QString() << QString() << 0 << QStringList();
    QTest::newRow("none, new") << QString() << QStringLiteral("amy") << 0 << QStringList{QStringLiteral("addAccount")};
    QTest::newRow("stored, cleared") << QStringLiteral("amy") << QString() << 0
                                     << QStringList{QStringLiteral("removeAccount")};
    QTest::newRow("stored, replaced") << QStringLiteral("amy") << QStringLiteral("bob") << 0
                                      << QStringList{QStringLiteral("replaceAccount")};
    // When the fake answers SN_ERR_SET_PASSWORD_ONLY, the service follows the replacement with
    // setPassword.
    QTest::newRow("stored, same label") << QStringLiteral("amy") << QStringLiteral("amy")
                                        << int(SN_ERR_SET_PASSWORD_ONLY)
                                        << QStringList{QStringLiteral("replaceAccount"), QStringLiteral("setPassword")};
    // A refused replacement is not followed by setPassword, and setAccount still returns 0 below.
    QTest::newRow("stored, refused") << QStringLiteral("amy") << QStringLiteral("bob") << int(SN_ERR_PROTOCOL)
                                     << QStringList{QStringLiteral("replaceAccount")};
}

void tst_UploadService::setAccountBranches()
{
    QFETCH(QString, stored);
    QFETCH(QString, given);
    QFETCH(int, replaceAnswer);
    QFETCH(QStringList, calls);

    Rig rig;
    FakeSNService &fake = rig.fake(SERVICE_PICASA);
    // Seeds the fake's store directly, then checks that the service reads the stored name back
    // before setAccount runs.
    if (!stored.isEmpty()) {
        fake.store().addAccount(fake.name(), {QString(), stored, QString()});
        QCOMPARE(rig.service->account(SERVICE_PICASA).userName, stored);
    }
    fake.setReplaceAnswer(replaceAnswer);
    // Every row expects 0, whatever the fake answered.
    QCOMPARE(rig.service->setAccount(SERVICE_PICASA, {QString(), given, QStringLiteral("pw")}), 0);
    QCOMPARE(fake.functionsCalled(), calls);
}

// Each value must leave every fake untouched and show no box, while each call returns its empty or
// false answer.
void tst_UploadService::unknownServiceBitsDoNothing()
{
    Rig rig;
    MessageBoxScript boxes;
    // One entry is seeded, so the size check after the upload with mask 0 shows that the list is
    // left as it was.
    QList<UploadResult> results{UploadResult{}};
    for (const uint bit : {0u, 3u, 32u}) {
        QVERIFY(!rig.service->reloadAccount(bit));
        QVERIFY(rig.service->account(bit).userName.isEmpty());
        QCOMPARE(rig.service->setAccount(bit, kTeacher), 0);
        QVERIFY(!rig.service->verifyAccess(bit, nullptr));
        QVERIFY(!rig.service->showAccountSetting(bit, nullptr));
    }
    QCOMPARE(rig.service->uploadImageNow(0, QStringLiteral("/m/a.png"), QStringLiteral("T"), {}, {}, {}, results), 0);
    QCOMPARE(results.size(), 1);
    // An empty list of accounts to validate gives false.
    QVERIFY(!rig.service->validateAccounts({}, nullptr));
    for (const auto &fake : rig.fakes)
        QVERIFY(fake->functionsCalled().isEmpty());
    QVERIFY(boxes.shown().isEmpty());
}

// Each row scripts the fake's access check and the user's answers. It then expects the result, the
// box texts in order, the fake's recorded calls and whether the account dialog opened.
void tst_UploadService::verifyAccessPaths_data()
{
    QTest::addColumn<uint>("service");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("refusal");       // the access check refused at once with this code; 0: the script runs
    QTest::addColumn<int>("failure");       // the access check's failure code; 0: it succeeds
    QTest::addColumn<bool>("dismiss");      // the user closes the check's box
    QTest::addColumn<int>("settingAnswer"); // the account dialog: 0 an account entered, -1 closed; 1 not expected
    QTest::addColumn<int>("grantAnswer");   // Yes or No to the permission question
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("settingOpened");

    const QStringList access{QStringLiteral("startAccessJob")};
    // What the account dialog does with the account the service accepted.
    const QStringList stored{QStringLiteral("replaceAccount"), QStringLiteral("setPassword")};
    const QString grantQuestion = QStringLiteral("Quillo does not have permission to upload files to your account. "
                                                 "Do you want to grant permission to Quillo?");
    // A usable account passes on the first check; settingAnswer 1 means the account dialog must
    // not appear.
    QTest::newRow("account works") << uint(SERVICE_YOUTUBE) << true << 0 << 0 << false << 1 << 0 << true
                                   << QStringList() << access << false;
    // With no usable account, the dialog opens first and the check runs after it. The account is
    // stored only after the check succeeds, so startAccessJob comes before replaceAccount and
    // setPassword.
    QTest::newRow("no account, one entered") << uint(SERVICE_PICASA) << false << 0 << 0 << false << 0 << 0 << true
                                             << QStringList() << access + stored << true;
    // Closing the dialog ends with false before any call reaches the fake.
    QTest::newRow("no account, dialog closed") << uint(SERVICE_PICASA) << false << 0 << 0 << false << -1 << 0 << false
                                               << QStringList() << QStringList() << true;
    // A refused credential opens the account dialog and the check runs again: two access jobs,
    // then the store calls, and the result is true.
    QTest::newRow("credentials refused") << uint(SERVICE_YOUTUBE) << true << 0 << int(SN_ERR_CREDENTIALS_REFUSED)
                                         << false << 0 << 0 << true << QStringList() << access + access + stored
                                         << true;
    // A time-out shows its message and gives false without opening the dialog.
    QTest::newRow("timed out") << uint(SERVICE_DROPBOX) << true << 0 << int(SN_ERR_TIMED_OUT) << false << 1 << 0
                               << false << QStringList{QStringLiteral("Social network access timed out.")} << access
                               << false;
    // A check refused at once through refuseNext still records startAccessJob and shows the
    // unreachable message.
    QTest::newRow("refused at once") << uint(SERVICE_PICASA) << true << int(SN_ERR_UNREACHABLE) << 0 << false << 1 << 0
                                     << false << QStringList{QStringLiteral("Social network is unreachable.")} << access
                                     << false;
    // A missing grant asks the permission question. Yes starts requestToken, yet verifyAccess
    // still returns false.
    QTest::newRow("no grant, granted") << uint(SERVICE_DROPBOX) << true << 0 << int(SN_ERR_AUTHORIZATION) << false << 1
                                       << int(QMessageBox::Yes) << false << QStringList{grantQuestion}
                                       << QStringList{QStringLiteral("startAccessJob"), QStringLiteral("requestToken")}
                                       << false;
    // With No, the access job stays the only call.
    QTest::newRow("no grant, declined") << uint(SERVICE_DROPBOX) << true << 0 << int(SN_ERR_AUTHORIZATION) << false << 1
                                        << int(QMessageBox::No) << false << QStringList{grantQuestion} << access
                                        << false;
    // Pressing Escape on the held check's box gives false and opens no dialog.
    QTest::newRow("check dismissed") << uint(SERVICE_YOUTUBE) << true << 0 << 0 << true << 1 << 0 << false
                                     << QStringList() << access << false;
}

void tst_UploadService::verifyAccessPaths()
{
    QFETCH(uint, service);
    QFETCH(bool, usable);
    QFETCH(int, refusal);
    QFETCH(int, failure);
    QFETCH(bool, dismiss);
    QFETCH(int, settingAnswer);
    QFETCH(int, grantAnswer);
    QFETCH(bool, result);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, calls);
    QFETCH(bool, settingOpened);

    Rig rig;
    FakeSNService &fake = rig.fake(service);
    // The account is stored first, so every row starts with one the service knows; usable decides
    // whether it is taken as working.
    fake.store().addAccount(fake.name(), kTeacher);
    fake.setAccountUsable(usable);
    // Each row sets one kind of script; refusal wins over dismiss, and dismiss over failure,
    // should a row set more than one.
    if (refusal)
        fake.refuseNext(FakeSNService::OP_ACCESS, refusal);
    else if (dismiss)
        fake.scriptNext(FakeSNService::OP_ACCESS, heldThen(FakeStep::complete()));
    else if (failure)
        fake.scriptNext(FakeSNService::OP_ACCESS, {FakeStep::connecting(), FakeStep::fail(failure)});
    // When the fake holds the access job, Escape goes to whichever modal widget is active at that
    // moment.
    if (dismiss)
        whenHeld(fake, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    bool opened = false;
    // Other boxes may come first (the check's own); the account dialog is answered whenever it comes.
    QTimer poll;
    // A short interval, so the dialog is answered soon after it becomes the active modal widget.
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<AccountSettingDlg *>(QApplication::activeModalWidget());
        // Other modal boxes, or a dialog not yet shown, are left alone until the next tick.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped at once, so the same dialog is answered only a single time.
        poll.stop();
        opened = true;
        if (settingAnswer < 0) {
            dialog->reject();
            return;
        }
        // Only the user name is typed; the OK button then submits the dialog.
        dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral("teacher"));
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    poll.start();
    MessageBoxScript script;
    // Zero leaves the box script with no prepared answer.
    if (grantAnswer)
        script.answerNext(QMessageBox::StandardButton(grantAnswer));

    QCOMPARE(rig.service->verifyAccess(service, nullptr), result);
    QStringList shown;
    // Only the texts are compared, in the order the boxes appeared.
    for (const MessageBoxes::Request &request : script.shown())
        shown.append(request.text);
    QCOMPARE(shown, boxes);
    QCOMPARE(fake.functionsCalled(), calls);
    QCOMPARE(opened, settingOpened);
}

void tst_UploadService::validateAccounts()
{
    Rig rig;
    // The photo service's next access check is scripted to fail with refused credentials, while
    // the other services pass by default.
    rig.fake(SERVICE_PICASA).scriptNext(FakeSNService::OP_ACCESS, {FakeStep::fail(SN_ERR_CREDENTIALS_REFUSED)});
    // Both services pass, so the whole validation passes.
    QVERIFY(rig.service->validateAccounts({{SERVICE_YOUTUBE, kTeacher}, {SERVICE_DROPBOX, kTeacher}}, nullptr));
    // One failing service makes the whole validation fail.
    QVERIFY(!rig.service->validateAccounts({{SERVICE_YOUTUBE, kTeacher}, {SERVICE_PICASA, kTeacher}}, nullptr));
    // The video service was checked in both calls and the file-hosting service in one, so each
    // listed account is checked once per call.
    QCOMPARE(rig.fake(SERVICE_YOUTUBE).functionsCalled().size(), 2);
    QCOMPARE(rig.fake(SERVICE_DROPBOX).functionsCalled().size(), 1);
}

// The order of the tried services is fixed by the service, not by the mask. Pictures skip the
// video-sharing service, and videos skip the picture-posting one.
void tst_UploadService::immediateUploadOrder_data()
{
    QTest::addColumn<bool>("isVideo");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QList<int>>("order");

    const uint all = SERVICE_YOUTUBE | SERVICE_FACEBOOK | SERVICE_PICASA | SERVICE_TWITPIC | SERVICE_DROPBOX;
    QTest::newRow("image, every service")
        << false << all << QList<int>{SERVICE_FACEBOOK, SERVICE_PICASA, SERVICE_DROPBOX, SERVICE_TWITPIC};
    QTest::newRow("image, no video-only service")
        << false << uint(SERVICE_YOUTUBE | SERVICE_PICASA) << QList<int>{SERVICE_PICASA};
    QTest::newRow("video, every service")
        << true << all << QList<int>{SERVICE_YOUTUBE, SERVICE_FACEBOOK, SERVICE_PICASA, SERVICE_DROPBOX};
    // A mask holding only a service that takes no videos tries nothing, yet the call still returns
    // 0.
    QTest::newRow("video, picture posting only") << true << uint(SERVICE_TWITPIC) << QList<int>{};
}

void tst_UploadService::immediateUploadOrder()
{
    QFETCH(bool, isVideo);
    QFETCH(uint, mask);
    QFETCH(QList<int>, order);

    Rig rig;
    // Every service gets an account, so no upload stops for want of one.
    for (const auto &fake : rig.fakes)
        fake->store().addAccount(fake->name(), kTeacher);
    rig.service->account(SERVICE_YOUTUBE);
    // Two entries are seeded on purpose. The exact comparison with order below, for example a
    // single entry for the image row without the video-only service, shows that the upload
    // replaces the list rather than adding to it.
    QList<UploadResult> results{UploadResult{}, UploadResult{}};
    const QString path = rig.file("picture");
    const int answer = isVideo ? rig.service->uploadVideoNow(mask, path, QStringLiteral("T"), {}, {}, {}, results)
                               : rig.service->uploadImageNow(mask, path, QStringLiteral("T"), {}, {}, {}, results);
    QCOMPARE(answer, 0);
    QList<int> tried;
    // Each result carries the service bit in code, the file path and whether the upload succeeded.
    for (const UploadResult &result : results) {
        tried.append(result.code);
        QCOMPARE(result.filePath, path);
        QVERIFY(result.succeeded);
    }
    QCOMPARE(tried, order);
    for (const auto &fake : rig.fakes) {
        // Maps the fake's name back to its bit, to learn whether that service was expected to take
        // the file.
        const bool used = order.contains(int(uploadServiceBit(fake->name())));
        // A used service records exactly one call, uploadVideoFile for videos and uploadFile for
        // pictures; the others record none.
        QCOMPARE(fake->functionsCalled(),
                 used ? QStringList{isVideo ? QStringLiteral("uploadVideoFile") : QStringLiteral("uploadFile")}
                      : QStringList());
    }
}

void tst_UploadService::overallProgressCountsOnlyTheServicesTakingTheFile()
{
    Rig rig;
    for (const auto &fake : rig.fakes)
        fake->store().addAccount(fake->name(), kTeacher);
    // The photo service reports full progress, pauses 50 ms so the bar can show it, then finishes.
    rig.fake(SERVICE_PICASA)
        .scriptNext(FakeSNService::OP_UPLOAD,
                    {FakeStep::progress(100), FakeStep::wait(50),
                     FakeStep::uploaded(QStringLiteral("p1"), QStringLiteral("https://x.test/p1"))});
    // Starts below any bar value, so a bar that never changes leaves it at -1.
    int highest = -1;
    // Guarded, so it turns null if the bar is destroyed; comparing against it keeps the same bar
    // from being connected twice.
    QPointer<QProgressBar> watched;
    QTimer finder;
    // The test holds no pointer to the window that owns the bar, so each tick searches all
    // top-level widgets for the bar by its object name.
    QObject::connect(&finder, &QTimer::timeout, &finder, [&highest, &watched] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *bar = widget->findChild<QProgressBar *>(QStringLiteral("overallSNProgressBar"));
            if (bar && bar != watched) {
                watched = bar;
                // The bar is the connection's context, so the lambda is dropped together with the
                // bar.
                QObject::connect(bar, &QProgressBar::valueChanged, bar,
                                 [&highest](int value) { highest = qMax(highest, value); });
            }
        }
    });
    // Runs every millisecond, so the bar is found before the photo service's progress arrives.
    finder.start(1);
    QList<UploadResult> results;
    // The video-sharing service takes no pictures: the picture goes to the photo service alone.
    QCOMPARE(rig.service->uploadImageNow(SERVICE_YOUTUBE | SERVICE_PICASA, rig.file("picture"), QStringLiteral("T"), {},
                                         {}, {}, results),
             0);
    // One result, because only the photo service took the file.
    QCOMPARE(results.size(), 1);
    // With one counted service at 100, the overall bar reaches 100. Were the video-sharing service
    // counted as well, the photo service's full progress would be only part of the whole.
    QCOMPARE(highest, 100);
}

// Services that can delete a copy themselves are called. The others get an Information box asking
// the user to delete it by hand.
void tst_UploadService::removalPerService()
{
    Rig rig;
    MessageBoxScript boxes;
    // The entry with 32 matches no service and is dropped without a box or a call.
    rig.service->removeUploadedFiles({{SERVICE_DROPBOX, QStringLiteral("clip.png")},
                                      {SERVICE_TWITPIC, QStringLiteral("t1")},
                                      {SERVICE_FACEBOOK, QStringLiteral("f1")},
                                      {SERVICE_PICASA, QStringLiteral("p1")},
                                      {SERVICE_YOUTUBE, QStringLiteral("v1")},
                                      {32, QStringLiteral("x")}});
    QStringList shown;
    for (const MessageBoxes::Request &request : boxes.shown()) {
        shown.append(request.text);
        QCOMPARE(request.title, QStringLiteral("Information"));
    }
    // The Facebook box comes first although Twitpic is listed first, so the boxes do not follow
    // the input order.
    QCOMPARE(shown, (QStringList{QStringLiteral("Please delete upload file from Facebook."),
                                 QStringLiteral("Please delete upload file from Twitpic.")}));
    // The video and photo services get the identifier as given.
    QCOMPARE(rig.fake(SERVICE_YOUTUBE).calls().at(0).arguments, QStringList{QStringLiteral("v1")});
    QCOMPARE(rig.fake(SERVICE_PICASA).calls().at(0).arguments, QStringList{QStringLiteral("p1")});
    // The file-hosting service gets the file name with a folder prefix added, as the expected
    // argument shows.
    QCOMPARE(rig.fake(SERVICE_DROPBOX).calls().at(0).arguments, QStringList{QStringLiteral("public/Quillo/clip.png")});
    // Services that the user is asked about in a box get no call.
    QVERIFY(rig.fake(SERVICE_FACEBOOK).calls().isEmpty());
    QVERIFY(rig.fake(SERVICE_TWITPIC).calls().isEmpty());
}

void tst_UploadService::failedRemovalsAreTold()
{
    Rig rig;
    LogCapture log;
    MessageBoxScript boxes;
    // The video and file-hosting removals fail; the photo removal is not scripted and succeeds.
    rig.fake(SERVICE_YOUTUBE).scriptNext(FakeSNService::OP_REMOVE, {FakeStep::fail(SN_ERR_DISCONNECTED)});
    rig.fake(SERVICE_DROPBOX).scriptNext(FakeSNService::OP_REMOVE, {FakeStep::fail(SN_ERR_TIMED_OUT)});
    rig.service->removeUploadedFiles({{SERVICE_YOUTUBE, QStringLiteral("v1")},
                                      {SERVICE_PICASA, QStringLiteral("p1")},
                                      {SERVICE_DROPBOX, QStringLiteral("clip.png")}});
    // Both failures are gathered into a single warning box; the success adds nothing to it.
    QCOMPARE(boxes.shown().size(), 1);
    const MessageBoxes::Request &box = boxes.shown().at(0);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text, QStringLiteral("These uploaded copies could not be removed and stay online:"));
    // One line per failure in input order, the video named with its kind and the file with its
    // full path, then a blank line and the advice.
    QCOMPARE(box.informativeText, QStringLiteral("Youtube: video v1\nDropbox: public/Quillo/clip.png\n\n"
                                                 "Please delete them on the service's website."));
    // The log names the service by its table name and the copy by the identifier as given, so the
    // file-hosting line has clip.png without the folder.
    QVERIFY(log.contains(QStringLiteral("the youtube copy v1 stays online")));
    QVERIFY(log.contains(QStringLiteral("the dropboxOAuth copy clip.png stays online")));
    // The removed photo copy is not logged.
    QVERIFY(!log.contains(QStringLiteral("copy p1")));

    // Nothing to tell when every copy went.
    MessageBoxScript quiet;
    // Uses a script of its own, so boxes from the first call do not count here.
    rig.service->removeUploadedFiles({{SERVICE_PICASA, QStringLiteral("p2")}});
    QVERIFY(quiet.shown().isEmpty());
}

void tst_UploadService::queuedUploadsReportThroughTheSignals()
{
    Rig rig;
    UploadIntf *service = rig.service.get();
    // The four spies are attached before anything is queued, so no emission is missed.
    QSignalSpy succeeded(service, &UploadIntf::uploadSucceeded);
    QSignalSpy failed(service, &UploadIntf::uploadFailed);
    QSignalSpy cancelled(service, &UploadIntf::uploadCancelled);
    QSignalSpy retried(service, &UploadIntf::uploadRetryTriggered);
    rig.fake(SERVICE_DROPBOX)
        .scriptNext(FakeSNService::OP_UPLOAD,
                    {FakeStep::uploaded(QStringLiteral("a.png"), QStringLiteral("https://x.test/a"))});
    rig.fake(SERVICE_PICASA).scriptNext(FakeSNService::OP_UPLOAD, {FakeStep::fail(SN_ERR_FILE_TOO_LARGE)});
    // Set as the default upload script, so the video upload holds and ends neither way during the
    // test.
    rig.fake(SERVICE_YOUTUBE).setDefaultScript(FakeSNService::OP_UPLOAD, {FakeStep::hold()});
    // The picture is due now on two services, while the video is due only a day later.
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(service->queueImageUpload({{SERVICE_DROPBOX, now}, {SERVICE_PICASA, now}}, QStringLiteral("/m/a.png"),
                                       QStringLiteral("T"), {}, {}, {}),
             0);
    QCOMPARE(service->queueVideoUpload({{SERVICE_YOUTUBE, now.addDays(1)}}, QStringLiteral("/m/b.avi"),
                                       QStringLiteral("T"), {}, {}, {}),
             0);
    // Waits until both picture uploads have ended, one way or the other.
    QTRY_COMPARE(succeeded.size() + failed.size(), 2);
    // A success carries the service bit, the local path, the identifier and the address.
    QCOMPARE(succeeded.at(0), (QList<QVariant>{uint(SERVICE_DROPBOX), QStringLiteral("/m/a.png"),
                                               QStringLiteral("a.png"), QStringLiteral("https://x.test/a")}));
    // A failure carries only the bit and the path.
    QCOMPARE(failed.at(0), (QList<QVariant>{uint(SERVICE_PICASA), QStringLiteral("/m/a.png")}));
    // The queued picture goes through uploadImage, not the uploadFile of an immediate upload.
    QCOMPARE(rig.fake(SERVICE_PICASA).calls().at(0).function, QStringLiteral("uploadImage"));

    ScheduleManager *manager = rig.service->scheduleManager();
    // The video is the third item, after the two picture items, so items follow the order in which
    // they were queued.
    QCOMPARE(manager->items().at(2)->isVideo(), true);
    // The first press cancels the waiting video; the second press on the same view retries it.
    manager->viewAt(2)->emitCancelRetryPressed();
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(cancelled.at(0), (QList<QVariant>{uint(SERVICE_YOUTUBE), QStringLiteral("/m/b.avi")}));
    manager->viewAt(2)->emitCancelRetryPressed();
    QCOMPARE(retried.size(), 1);
    QCOMPARE(rig.fake(SERVICE_YOUTUBE).calls().at(0).function, QStringLiteral("uploadVideo"));
}

void tst_UploadService::confirmExitAsksAboutPendingJobs()
{
    Rig rig;
    MessageBoxScript boxes;
    // With nothing queued, exit is allowed with 0 and no box, as the final count of two boxes
    // shows.
    QCOMPARE(rig.service->confirmExit(), 0);
    // Due a day later, so the job is still pending when exit is requested.
    rig.service->queueImageUpload({{SERVICE_DROPBOX, QDateTime::currentDateTime().addDays(1)}},
                                  QStringLiteral("/m/a.png"), QStringLiteral("T"), {}, {}, {});
    boxes.answerNext(QMessageBox::Yes);
    // Yes gives 1000 and No gives -3000, and each call asks the question again.
    QCOMPARE(rig.service->confirmExit(), 1000);
    boxes.answerNext(QMessageBox::No);
    QCOMPARE(rig.service->confirmExit(), -3000);
    QCOMPARE(boxes.shown().size(), 2);
}

QUILLO_TEST_MAIN(tst_UploadService)
#include "tst_UploadService.moc"
