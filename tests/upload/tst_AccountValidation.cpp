/*
 * Drives the account-check dialogs against fake services. ValidationProgressDlg checks one account
 * and returns a code from start. ValidationAndResultDlg checks several accounts in turn, one row
 * per service bit, and reports whether all of them passed. Each FakeSNService is scripted with
 * steps or given an immediate refusal. heldThen and whenHeld let a test act on a dialog while a
 * check is held open, and MessageBoxScript answers and records the boxes a dialog raises. init and
 * cleanup build and drop a fresh DialogTestFixture around every test, so nothing carries over from
 * one test to the next.
 */
#include "DialogTestFixture.h"
#include "FakeSNService.h"
#include "FormChild.h"
#include "MessageBoxScript.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UploadDialogTesting.h"
#include "UploadErrorCode.h"
#include "UploadServiceBit.h"
#include "ValidationAndResultDlg.h"
#include "ValidationProgressDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

using Steps = QList<FakeStep>;
// Registers the step list with the meta-type system so QTest data tables can use it as a column
// type.
Q_DECLARE_METATYPE(Steps)

class tst_AccountValidation : public QObject
{
    Q_OBJECT

private:
    // Optional so that init can construct a new fixture for each test and cleanup can destroy it
    // before the next one.
    std::optional<DialogTestFixture> m_fixture;

private Q_SLOTS:
    void init()
    {
        m_fixture.emplace();
        // Opened pages are counted per test in missingGrantAsksAfterTheReportAndGoesOn, so the
        // record has to start empty.
        TestEnvironment::clearOpenedUrls();
    }
    void cleanup() { m_fixture.reset(); }

    void oneAccountEndsWithItsCheck_data();
    void oneAccountEndsWithItsCheck();
    void dismissedCheckIsCancelledAndFails();
    void rowsOfTheCheckedServicesOnly();
    void failedRows_data();
    void failedRows();
    void refusalAtOnceMovesOnToTheNextService();
    void missingGrantAsksAfterTheReportAndGoesOn_data();
    void missingGrantAsksAfterTheReportAndGoesOn();
    void escapeCancelsTheRunningCheckAndTheRest();
    void okClosesAndDeletes();
    void realProviderRows();
};

namespace {

const AccountRecord kTeacher{QStringLiteral("kept"), QStringLiteral("teacher"), QStringLiteral("password")};

// Reads the text of the dialog's label with the given object name, found through formChild.
QString label(const QWidget &dialog, const char *name)
{
    return formChild<QLabel>(dialog, name)->text();
}

// The services of a several-account check, by bit, and the dialog run the way the upload service runs it.
struct Validation
{
    // Builds one fake service per bit, named by uploadServiceName, all with the same account. It
    // then shows the dialog with the other services' rows hidden and its size fixed to what the
    // remaining rows need.
    explicit Validation(const QList<uint> &bits)
    {
        QMap<uint, AccountRecord> accounts;
        for (uint bit : bits) {
            services[bit] = std::make_unique<FakeSNService>(uploadServiceName(bit));
            accounts.insert(bit, kTeacher);
        }
        dialog = new ValidationAndResultDlg(accounts, nullptr);
        dialog->hideUncheckedRows();
        dialog->adjustSize();
        dialog->setFixedSize(dialog->size());
        dialog->show();
    }
    // The dialog may already have deleted itself; the guarded pointer is then null and deleting it
    // does nothing.
    ~Validation() { delete dialog.data(); }

    FakeSNService &service(uint bit) { return *services.at(bit); }
    // Checks every account in ascending bit order; answers the dialog's all-valid flag.
    bool run()
    {
        // std::map iterates in ascending key order, so services are checked by ascending bit. The
        // loop stops once the dialog has gone, as it does after Escape.
        for (const auto &[bit, service] : services) {
            if (!dialog)
                break;
            dialog->start(service.get(), kTeacher, bit);
        }
        // A dialog that deleted itself counts as not all valid.
        return dialog && dialog->isAllValid();
    }

    // Owns the fakes, keyed by bit, so each outlives every start call made on it.
    std::map<uint, std::unique_ptr<FakeSNService>> services;
    // Guarded so that it becomes null, rather than dangling, when the dialog deletes itself.
    QPointer<ValidationAndResultDlg> dialog;
};

// Maps a service bit to the object name of its status label. Any bit not listed, Dropbox included,
// falls to the Dropbox row.
const char *rowLabel(uint bit)
{
    switch (bit) {
    case SERVICE_YOUTUBE:
        return "labYouTube";
    case SERVICE_FACEBOOK:
        return "labFacebook";
    case SERVICE_PICASA:
        return "labPicasa";
    case SERVICE_TWITPIC:
        return "labTwitpic";
    default:
        return "labDropbox";
    }
}

// Row text shown for an account that passed its check.
const QString kValidated = QStringLiteral("Validated Account!");

} // namespace

void tst_AccountValidation::oneAccountEndsWithItsCheck_data()
{
    // A non-zero refusal makes the access call fail at once with that code, and the script goes
    // unused. Zero runs the script instead.
    QTest::addColumn<int>("refusal");
    QTest::addColumn<Steps>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("finalStatus");
    QTest::newRow("accepted") << 0 << Steps{FakeStep::connecting(), FakeStep::working(), FakeStep::complete()} << 0
                              << "Authentication Compelete!";
    QTest::newRow("no grant") << 0 << Steps{FakeStep::working(), FakeStep::fail(SN_ERR_AUTHORIZATION)}
                              << int(SN_ERR_AUTHORIZATION) << "Authentication Failed!";
    // Here the exit code is the refusal itself, with no job steps run.
    QTest::newRow("refused at once") << int(SN_ERR_CREDENTIALS_REFUSED) << Steps{} << int(SN_ERR_CREDENTIALS_REFUSED)
                                     << "Authentication Failed!";
}

void tst_AccountValidation::oneAccountEndsWithItsCheck()
{
    QFETCH(int, refusal);
    QFETCH(Steps, script);
    FakeSNService service(QStringLiteral("picasa"));
    if (refusal)
        service.refuseNext(FakeSNService::OP_ACCESS, refusal);
    else
        service.scriptNext(FakeSNService::OP_ACCESS, script);

    ValidationProgressDlg dialog(&service, nullptr);
    // start returns only when the check has ended, and its code is compared with the exitCode
    // column.
    QTEST(dialog.start(kTeacher), "exitCode");
    QTEST(label(dialog, "lblStatus"), "finalStatus");
    // Every row makes exactly one access call, the refused row included, and that call carries the
    // account passed to start.
    QCOMPARE(service.functionsCalled(), QStringList{QStringLiteral("startAccessJob")});
    QCOMPARE(service.calls().value(0).account.userName, kTeacher.userName);
}

void tst_AccountValidation::dismissedCheckIsCancelledAndFails()
{
    FakeSNService service(QStringLiteral("youtube"));
    // The access job holds after it starts. whenHeld runs the lambda during that hold, before the
    // job would complete.
    service.scriptNext(FakeSNService::OP_ACCESS, heldThen(FakeStep::complete()));
    ValidationProgressDlg dialog(&service, nullptr);
    QPointer<FakeJob> job;
    QString statusWhileChecking;
    whenHeld(service, [&] {
        job = service.lastJob();
        statusWhileChecking = label(dialog, "lblStatus");
        QVERIFY(!Screenshot::save(&dialog, QStringLiteral("checking-one")).isEmpty());
        // Escape dismisses the dialog while its check is still held.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    // Not checked, so not valid: the caller must not go on as if it were.
    QCOMPARE(dialog.start(kTeacher), int(SN_ERR_CANCELLED));
    QCOMPARE(statusWhileChecking, QStringLiteral("Authenticating"));
    // The job is either gone already or must report that it ended before its scripted end.
    QVERIFY(!job || job->endedEarly());
}

void tst_AccountValidation::rowsOfTheCheckedServicesOnly()
{
    Validation v({SERVICE_YOUTUBE, SERVICE_DROPBOX});
    // Only Dropbox is held. YouTube has no script and is expected to validate at once, so its row
    // is final while Dropbox still runs.
    v.service(SERVICE_DROPBOX).scriptNext(FakeSNService::OP_ACCESS, heldThen(FakeStep::complete()));
    bool okWhileSecondRuns = true;
    QString firstRowMeanwhile;
    QString secondRowMeanwhile;
    whenHeld(v.service(SERVICE_DROPBOX), [&] {
        // OK must stay disabled while any check is running.
        okWhileSecondRuns = formChild<QPushButton>(*v.dialog, "okButton")->isEnabled();
        firstRowMeanwhile = label(*v.dialog, "labYouTube");
        // Waits for the row to reach its in-progress text before reading it.
        QTRY_COMPARE(label(*v.dialog, "labDropbox"), QStringLiteral("Authenticating..."));
        secondRowMeanwhile = label(*v.dialog, "labDropbox");
        // Releases the held job so it completes and run can return.
        v.service(SERVICE_DROPBOX).lastJob()->resume();
    });

    QVERIFY(v.run());

    QVERIFY(!okWhileSecondRuns);
    QCOMPARE(firstRowMeanwhile, kValidated);
    QCOMPARE(secondRowMeanwhile, QStringLiteral("Authenticating..."));
    QVERIFY(formChild<QPushButton>(*v.dialog, "okButton")->isEnabled());
    QCOMPARE(label(*v.dialog, "labYouTube"), kValidated);
    QCOMPARE(label(*v.dialog, "labDropbox"), kValidated);
    // Only the two checked services' label pairs are shown; the pairs of the three other services
    // stay hidden.
    for (const char *shown : {"labYouTube", "youtubeLabel", "labDropbox", "dropboxLabel"})
        QVERIFY2(formChild<QLabel>(*v.dialog, shown)->isVisible(), shown);
    for (const char *hidden :
         {"labFacebook", "facebookLabel", "labPicasa", "picasaLabel", "labTwitpic", "twitpicLabel"})
        QVERIFY2(formChild<QLabel>(*v.dialog, hidden)->isHidden(), hidden);
    QVERIFY(!Screenshot::save(v.dialog, QStringLiteral("two-validated")).isEmpty());
}

void tst_AccountValidation::failedRows_data()
{
    // In each row a non-zero refusal fails the access call at once. Otherwise the job connects and
    // then fails with code.
    QTest::addColumn<uint>("bit");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("rowText");
    QTest::newRow("refused credentials") << uint(SERVICE_PICASA) << "teacher" << 0 << int(SN_ERR_CREDENTIALS_REFUSED_2)
                                         << "<font color='red'>The user name or password is incorrect.</font>";
    QTest::newRow("timed out") << uint(SERVICE_DROPBOX) << "teacher" << 0 << int(SN_ERR_TIMED_OUT)
                               << "<font color='red'>Social network access timed out.</font>";
    // The user name holds '@', and the expected row text for this refusal names that character.
    QTest::newRow("video sharing refuses '@' at once")
        << uint(SERVICE_YOUTUBE) << "teacher@school.example" << int(SN_ERR_CREDENTIALS_REFUSED) << 0
        << "<font color='red'>Youtube access cannot user account with '@'!</font>";
    QTest::newRow("other refusal at once")
        << uint(SERVICE_YOUTUBE) << "teacher" << int(SN_ERR_PROTOCOL) << 0
        << "<font color='red'>Social network protocol error. Please contact us.</font>";
}

void tst_AccountValidation::failedRows()
{
    QFETCH(uint, bit);
    QFETCH(QString, userName);
    QFETCH(int, refusal);
    QFETCH(int, code);
    FakeSNService service(uploadServiceName(bit));
    if (refusal)
        service.refuseNext(FakeSNService::OP_ACCESS, refusal);
    else
        service.scriptNext(FakeSNService::OP_ACCESS, {FakeStep::connecting(), FakeStep::fail(code)});
    // Created on the heap with a guard because the dialog may delete itself. Deleting through the
    // guard does nothing if it already has.
    ValidationAndResultDlg *dialog = new ValidationAndResultDlg({{bit, kTeacher}}, nullptr);
    QPointer<ValidationAndResultDlg> guard(dialog);
    dialog->show();

    // The account passed here, not the one given to the constructor, carries the row's user name.
    dialog->start(&service, {QString(), userName, QStringLiteral("password")}, bit);

    QVERIFY(!dialog->isAllValid());
    QTEST(label(*dialog, rowLabel(bit)), "rowText");
    // OK is enabled once the only check has failed, so the user can close the report.
    QVERIFY(formChild<QPushButton>(*dialog, "okButton")->isEnabled());
    delete guard.data();
}

void tst_AccountValidation::refusalAtOnceMovesOnToTheNextService()
{
    Validation v({SERVICE_YOUTUBE, SERVICE_PICASA});
    // YouTube's access call is refused at once. run still goes on to Picasa, which makes its one
    // access call and validates, while the overall result stays false.
    v.service(SERVICE_YOUTUBE).refuseNext(FakeSNService::OP_ACCESS, SN_ERR_CREDENTIALS_REFUSED);
    QVERIFY(!v.run());
    QCOMPARE(v.service(SERVICE_PICASA).functionsCalled(), QStringList{QStringLiteral("startAccessJob")});
    QCOMPARE(label(*v.dialog, "labPicasa"), kValidated);
}

void tst_AccountValidation::missingGrantAsksAfterTheReportAndGoesOn_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("pagesOpened");
    // Yes is expected to open one page and request a token for YouTube; No opens none.
    QTest::newRow("grant") << QMessageBox::Yes << 1;
    QTest::newRow("decline") << QMessageBox::No << 0;
}

void tst_AccountValidation::missingGrantAsksAfterTheReportAndGoesOn()
{
    QFETCH(QMessageBox::StandardButton, answer);
    MessageBoxScript boxes;
    boxes.answerNext(answer);
    Validation v({SERVICE_YOUTUBE, SERVICE_PICASA, SERVICE_DROPBOX});
    // YouTube fails for lack of authorization with no earlier step, which is what raises the
    // permission question.
    v.service(SERVICE_YOUTUBE).scriptNext(FakeSNService::OP_ACCESS, {FakeStep::fail(SN_ERR_AUTHORIZATION)});
    // The question comes 1 ms after the failed row, while the next service is still being checked.
    v.service(SERVICE_PICASA).scriptNext(FakeSNService::OP_ACCESS, {FakeStep::wait(200), FakeStep::complete()});

    QVERIFY(!v.run());

    // Exactly one question is shown, parented to the check dialog, however many services follow.
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().parent, v.dialog.data());
    QCOMPARE(boxes.shown().first().title, QStringLiteral("Warning"));
    QCOMPARE(boxes.lastText(), QStringLiteral("Quillo does not have permission to upload files to your account. Do "
                                              "you want to grant permission to Quillo?"));
    QCOMPARE(label(*v.dialog, "labYouTube"), QStringLiteral("<font color='red'>Authorization failed.</font>"));
    QCOMPARE(label(*v.dialog, "labPicasa"), kValidated);
    QCOMPARE(label(*v.dialog, "labDropbox"), kValidated);
    QTEST(int(TestEnvironment::openedUrls().size()), "pagesOpened");
    // The token is requested only when the user granted permission.
    QCOMPARE(v.service(SERVICE_YOUTUBE).functionsCalled().contains(QStringLiteral("requestToken")),
             answer == QMessageBox::Yes);
}

void tst_AccountValidation::escapeCancelsTheRunningCheckAndTheRest()
{
    Validation v({SERVICE_YOUTUBE, SERVICE_PICASA, SERVICE_DROPBOX});
    // Picasa is held. YouTube has already run before it, and Dropbox, after it, has not.
    v.service(SERVICE_PICASA).scriptNext(FakeSNService::OP_ACCESS, heldThen(FakeStep::complete()));
    QPointer<FakeJob> held;
    whenHeld(v.service(SERVICE_PICASA), [&] {
        held = v.service(SERVICE_PICASA).lastJob();
        QVERIFY(!Screenshot::save(v.dialog, QStringLiteral("checking-several")).isEmpty());
        // Escape cancels the held Picasa check and dismisses the dialog.
        QTest::keyClick(v.dialog.data(), Qt::Key_Escape);
    });

    // The dialog must outlive the check that waits inside it, and then go.
    for (const auto &[bit, service] : v.services)
        v.dialog->start(service.get(), kTeacher, bit);
    // Unlike run, the loop above does not stop when the dialog goes. So the dialog must still
    // exist after every start returns, hidden and not all valid.
    QVERIFY(v.dialog);
    QVERIFY(!v.dialog->isAllValid());
    QVERIFY(v.dialog->isHidden());

    QVERIFY(!held || held->endedEarly());
    // Dropbox's start, made after the cancel, made no call on its service.
    QVERIFY(v.service(SERVICE_DROPBOX).functionsCalled().isEmpty());
    // The dialog deletes itself later from the event loop, so the guard is polled until it clears.
    QTRY_VERIFY(!v.dialog);
}

void tst_AccountValidation::okClosesAndDeletes()
{
    Validation v({SERVICE_TWITPIC});
    // An unreachable service leaves a red row and an enabled OK button.
    v.service(SERVICE_TWITPIC).scriptNext(FakeSNService::OP_ACCESS, {FakeStep::fail(SN_ERR_UNREACHABLE)});
    QVERIFY(!v.run());
    QCOMPARE(label(*v.dialog, "labTwitpic"), QStringLiteral("<font color='red'>Social network is unreachable.</font>"));
    // Clicking OK closes the dialog, which then deletes itself; the guard is polled until it is
    // null.
    formChild<QPushButton>(*v.dialog, "okButton")->click();
    QTRY_VERIFY(!v.dialog);
}

void tst_AccountValidation::realProviderRows()
{
    // Runs the same dialogs through a real Dropbox provider rig instead of a fake service.
    DropboxRig dropbox;
    ProviderRig &rig = dropbox.rig;
    const AccountRecord teacher{QString(), QStringLiteral("teacher"), QStringLiteral("password")};
    const QMap<uint, AccountRecord> accounts{{SERVICE_DROPBOX, teacher}};

    // Without a grant the row fails and the user is asked; declined here.
    MessageBoxScript boxes;
    boxes.answerNext(QMessageBox::No);
    // Before any grant the row fails with an authorization failure. The question appears only
    // later, so its count is polled, and the No answer keeps the account ungranted.
    auto *refused = new ValidationAndResultDlg(accounts, nullptr);
    refused->show();
    refused->start(rig.handle, teacher, SERVICE_DROPBOX);
    QVERIFY(!refused->isAllValid());
    QCOMPARE(label(*refused, "labDropbox"), QStringLiteral("<font color='red'>Authorization failed.</font>"));
    QTRY_COMPARE(boxes.shown().size(), 1);
    delete refused;

    // After the grant, the same account validates in a new dialog and in the single-account
    // dialog, whose start returns 0.
    dropbox.grant();
    auto *checked = new ValidationAndResultDlg(accounts, nullptr);
    checked->show();
    checked->start(rig.handle, teacher, SERVICE_DROPBOX);
    QVERIFY(checked->isAllValid());
    QCOMPARE(label(*checked, "labDropbox"), kValidated);
    delete checked;

    ValidationProgressDlg one(rig.handle, nullptr);
    QCOMPARE(one.start(teacher), 0);
}

QUILLO_TEST_MAIN(tst_AccountValidation)
#include "tst_AccountValidation.moc"
