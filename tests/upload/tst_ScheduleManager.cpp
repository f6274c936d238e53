/*
 * Tests ScheduleManager against a FakeScheduleHost, whose fake services are scripted per service
 * to hold, progress, succeed or fail uploads. Most tests first write a schedule file with seed(),
 * then build the manager. Its constructor loads that file and may ask the overdue question, so
 * MessageBoxScript and ModalAnswerer must be in place before construction whenever an answer
 * matters. After that, the tests drive the manager through addJob, the buttons and the row views,
 * and read the file back with stored() to check what was saved. Uploads run on the event loop, so
 * QTRY checks wait for their reports.
 */
#include "DialogTestFixture.h"
#include "FakeScheduleHost.h"
#include "MediaFileStore.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "ScheduleFile.h"
#include "ScheduleItem.h"
#include "ScheduleItemView.h"
#include "ScheduleManager.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UploadErrorCode.h"
#include "UploadNowOrReschedule.h"
#include "UploadServiceBit.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeView>

#include <optional>

// The upload manager: its rows, the buttons, the schedule file across restarts, the overdue question at
// start-up and the exit question.
class tst_ScheduleManager : public QObject
{
    Q_OBJECT

private:
    // The media the jobs upload lie in the fixture's folder, the user's; the schedule file in a folder of the
    // program's own data, as the service keeps it.
    std::optional<DialogTestFixture> m_fixture;
    // A fresh temporary folder under the program's local data location for each test, removed
    // again in cleanup.
    std::optional<QTemporaryDir> m_data;
    // Valid only between init and cleanup, while m_data holds a folder.
    QString dataFolder() const { return m_data->path(); }

private Q_SLOTS:
    void init();
    void cleanup();
    void rowsShowEachState_data();
    void rowsShowEachState();
    void addJobQueuesOnePerServiceInBitOrder();
    void addJobWithNoServiceStillSaves();
    void onlyFinishedRowsCanBeCleared();
    void rowButtonCancelsOrRetries();
    void outcomesAreReportedAndSaved();
    void confirmExitAnswers_data();
    void confirmExitAnswers();
    void aScheduleFileThatCannotBeWrittenIsSaid();
    void overdueJobsAtStartUp_data();
    void overdueJobsAtStartUp();
    void jobsSurviveARestart();
    void rowPictureFollowsTheThumbnail();
    void outlivesTheWindowActiveAtItsStart();
    void screenshots();
};

namespace {

// One job record as seed writes it, with its time given relative to the host's clock.
struct Stored
{
    QString path;
    uint service;
    // Negative values put the job in the past, which makes a pending job overdue at start-up.
    qint64 secondsFromNow;
    // A JOB_* value, stored as a 32-bit integer.
    int state;
    // The link a succeeded job reports; the rows show it as "Please click here".
    QString result;
};

// Writes the schedule file as a previous run left it.
void seed(const QString &folder, FakeScheduleHost &host, const QList<Stored> &jobs)
{
    // Writes the fields in the order ScheduleItem reads them back. The boolean is true for ".avi"
    // paths, matching the tests that pass true to addJob for clips.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Must match the version the loader uses, or the streamed QDateTime and strings would be
    // encoded differently.
    stream.setVersion(ScheduleItem::kRecordStreamVersion);
    for (const Stored &job : jobs)
        stream << job.path << qint32(job.service) << job.path.endsWith(QStringLiteral(".avi"))
               << host.currentDateTime().addSecs(job.secondsFromNow) << QStringLiteral("title") << QString()
               << QString() << QStringList() << qint32(job.state) << job.result;
    // The folder may not exist yet when seed runs before any manager.
    QDir().mkpath(folder);
    QFile file(ScheduleFile(folder).path());
    // A failing QVERIFY here only leaves this helper; the test is still marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::vector<std::unique_ptr<ScheduleItem>> stored(const QString &folder, FakeScheduleHost &host)
{
    // Loads a separate copy from disk, so the checks see what was written, not the manager's own
    // list in memory.
    return ScheduleFile(folder).load(&host);
}

QPushButton *button(ScheduleManager &manager, const char *name)
{
    return manager.findChild<QPushButton *>(QString::fromLatin1(name));
}

QTreeView *tree(ScheduleManager &manager)
{
    return manager.findChild<QTreeView *>(QStringLiteral("treeView"));
}

int uploadCalls(FakeScheduleHost &host)
{
    // Counts lines in the host's call log that contain " upload", with its leading space, to tell
    // how many uploads started.
    return int(host.allCalls().filter(QStringLiteral(" upload")).size());
}

const QString kUrl = QStringLiteral("https://example.test/s/done.png");

} // namespace

void tst_ScheduleManager::init()
{
    // The fixture holds the media files; "Schedule" names its folder.
    m_fixture.emplace(QStringLiteral("Schedule"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The parent folder must exist before QTemporaryDir can create the folder inside it.
    QVERIFY(QDir().mkpath(data));
    // The XXXXXX is replaced with random characters, so each test gets a folder of its own.
    m_data.emplace(data + QStringLiteral("/Schedule-XXXXXX"));
    QVERIFY(m_data->isValid());
}

void tst_ScheduleManager::cleanup()
{
    // The data folder goes first, then the fixture, the reverse of their creation in init.
    m_data.reset();
    m_fixture.reset();
}

void tst_ScheduleManager::rowsShowEachState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<bool>("progressShown");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("cancelMode");
    QTest::addColumn<bool>("buttonShown");

    // Queued rows expect this prefix followed by the formatted time; rowsShowEachState adds that
    // time from the item itself.
    QTest::newRow("queued") << int(JOB_QUEUED) << QStringLiteral("Queued") << false
                            << QStringLiteral("It will upload at ") << true << true;
    QTest::newRow("uploading") << int(JOB_UPLOADING) << QStringLiteral("Uploading") << true << QString() << true
                               << true;
    QTest::newRow("canceled") << int(JOB_CANCELED) << QStringLiteral("Canceled") << false << QString() << false << true;
    QTest::newRow("failed") << int(JOB_FAILED) << QStringLiteral("Failed") << false << QString() << false << true;
    // A succeeded row has nothing to cancel or retry, so its button is hidden.
    QTest::newRow("succeeded") << int(JOB_SUCCEEDED) << QStringLiteral("Succeeded") << false
                               << QStringLiteral("Please click <a href=\"%1\">here</a>").arg(kUrl) << false << false;
}

void tst_ScheduleManager::rowsShowEachState()
{
    QFETCH(int, state);
    QFETCH(QString, stateText);
    QFETCH(bool, progressShown);
    QFETCH(QString, line);
    QFETCH(bool, cancelMode);
    QFETCH(bool, buttonShown);

    FakeScheduleHost host;
    seed(dataFolder(), host,
         {{QStringLiteral("/m/lesson one.png"), SERVICE_PICASA, 3600, state,
           state == JOB_SUCCEEDED ? kUrl : QString()}});
    MessageBoxScript boxes;
    ScheduleManager manager(&host, dataFolder());
    QVERIFY(boxes.shown().isEmpty());
    ScheduleItemView *view = manager.viewAt(0);
    QVERIFY(view);
    QCOMPARE(view->titleText(), QStringLiteral("lesson one.png"));
    QCOMPARE(view->stateText(), stateText);
    QCOMPARE(view->isProgressShown(), progressShown);
    // A queued row's line ends with the item's own time in the format the row uses.
    if (state == JOB_QUEUED)
        QCOMPARE(view->lineText(),
                 line + manager.items().at(0)->time().toString(QStringLiteral("<b>hh:mm </b><i>dd/MM/yyyy</i>")));
    else if (!progressShown)
        QCOMPARE(view->lineText(), line);
    QCOMPARE(view->isInCancelMode(), cancelMode);
    QCOMPARE(view->isButtonShown(), buttonShown);
    // The path does not exist, so this is the placeholder picture at row size.
    QCOMPARE(view->thumbnailImage().size(), QSize(70, 70));
}

void tst_ScheduleManager::addJobQueuesOnePerServiceInBitOrder()
{
    FakeScheduleHost host;
    ScheduleManager manager(&host, dataFolder());
    const QDateTime later = host.currentDateTime().addDays(1);
    // The services are passed in one order, but one item each is created in the order of the
    // expected list below.
    manager.addJob({{SERVICE_DROPBOX, later}, {SERVICE_YOUTUBE, later.addSecs(60)}, {SERVICE_PICASA, later}},
                   QStringLiteral("/m/clip.avi"), true, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("D"),
                   {QStringLiteral("k")});
    QList<int> order;
    for (ScheduleItem *item : manager.items()) {
        order.append(item->service());
        QCOMPARE(item->state(), int(JOB_QUEUED));
        // A future time arms a timer, so nothing is uploaded yet.
        QVERIFY(item->armedInterval() > 0);
    }
    QCOMPARE(order, (QList<int>{SERVICE_YOUTUBE, SERVICE_PICASA, SERVICE_DROPBOX}));
    QCOMPARE(uploadCalls(host), 0);

    const auto saved = stored(dataFolder(), host);
    QCOMPARE(saved.size(), size_t(3));
    QCOMPARE(saved[0]->service(), int(SERVICE_YOUTUBE));
    // Each saved record keeps its own time; the first one here is a minute after the others.
    QCOMPARE(saved[0]->time(), later.addSecs(60));
    QCOMPARE(saved[2]->service(), int(SERVICE_DROPBOX));

    // A time already past uploads at once.
    manager.addJob({{SERVICE_TWITPIC, host.currentDateTime().addSecs(-5)}}, QStringLiteral("/m/b.png"), false, {}, {},
                   {}, {});
    QCOMPARE(uploadCalls(host), 1);
    QCOMPARE(manager.items().last()->state(), int(JOB_UPLOADING));
}

void tst_ScheduleManager::addJobWithNoServiceStillSaves()
{
    FakeScheduleHost host;
    ScheduleManager manager(&host, dataFolder());
    QVERIFY(!QFile::exists(manager.scheduleFilePath()));
    // An empty service list creates no item but still writes the schedule file, here with zero
    // bytes.
    manager.addJob({}, QStringLiteral("/m/a.png"), false, {}, {}, {}, {});
    QVERIFY(manager.items().isEmpty());
    QVERIFY(QFile::exists(manager.scheduleFilePath()));
    QCOMPARE(QFileInfo(manager.scheduleFilePath()).size(), 0);
}

void tst_ScheduleManager::onlyFinishedRowsCanBeCleared()
{
    FakeScheduleHost host;
    seed(dataFolder(), host,
         {{QStringLiteral("/m/q.png"), SERVICE_PICASA, 3600, JOB_QUEUED, {}},
          {QStringLiteral("/m/c.png"), SERVICE_PICASA, -60, JOB_CANCELED, {}},
          {QStringLiteral("/m/u.png"), SERVICE_PICASA, 7200, JOB_UPLOADING, {}},
          {QStringLiteral("/m/f.png"), SERVICE_PICASA, -60, JOB_FAILED, {}},
          {QStringLiteral("/m/s.png"), SERVICE_PICASA, -60, JOB_SUCCEEDED, kUrl}});
    ScheduleManager manager(&host, dataFolder());
    QPushButton *clear = button(manager, "btnClear");
    QVERIFY(!clear->isEnabled());

    tree(manager)->selectAll();
    // Of the five rows, only the three finished ones (canceled, failed, succeeded) can be
    // selected, and Clear is enabled only while one of them is selected.
    QCOMPARE(tree(manager)->selectionModel()->selectedRows().size(), 3);
    QVERIFY(clear->isEnabled());
    tree(manager)->clearSelection();
    QVERIFY(!clear->isEnabled());

    // Clear takes the selected finished row.
    tree(manager)->selectionModel()->select(tree(manager)->model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    clear->click();
    QStringList paths;
    for (ScheduleItem *item : manager.items())
        paths.append(item->path());
    QCOMPARE(paths, (QStringList{"/m/q.png", "/m/u.png", "/m/f.png", "/m/s.png"}));
    QCOMPARE(stored(dataFolder(), host).size(), size_t(4));
    // The rows and their widgets stayed in step.
    QCOMPARE(manager.viewAt(1)->titleText(), QStringLiteral("u.png"));

    // Clear All removes every finished job and keeps the queued and uploading ones.
    button(manager, "btnClearAll")->click();
    paths.clear();
    for (ScheduleItem *item : manager.items())
        paths.append(item->path());
    QCOMPARE(paths, (QStringList{"/m/q.png", "/m/u.png"}));
    QCOMPARE(tree(manager)->model()->rowCount(), 2);
    QCOMPARE(manager.viewAt(1)->titleText(), QStringLiteral("u.png"));

    // Only pending jobs left: nothing goes, and the file is still written.
    QFile::remove(manager.scheduleFilePath());
    button(manager, "btnClearAll")->click();
    QCOMPARE(manager.items().size(), 2);
    QCOMPARE(stored(dataFolder(), host).size(), size_t(2));
}

void tst_ScheduleManager::rowButtonCancelsOrRetries()
{
    FakeScheduleHost host;
    FakeSNService *service = host.fake(SERVICE_DROPBOX);
    // Each upload reports 20 % and then holds, so the job stays under way until it is cancelled.
    service->setDefaultScript(FakeSNService::OP_UPLOAD, {FakeStep::progress(20), FakeStep::hold()});
    ScheduleManager manager(&host, dataFolder());
    // Due now, so the upload starts at once.
    manager.addJob({{SERVICE_DROPBOX, host.currentDateTime()}}, QStringLiteral("/m/a.png"), false, {}, {}, {}, {});
    ScheduleItem *item = manager.items().at(0);
    ScheduleItemView *view = manager.viewAt(0);
    QTRY_COMPARE(view->progress(), 20);
    QVERIFY(view->isProgressShown());

    // Cancelling an upload under way: the cancel is reported at once, the library's end as a failure.
    view->emitCancelRetryPressed();
    QCOMPARE(item->state(), int(JOB_CANCELED));
    QCOMPARE(host.reports(), QStringList{QStringLiteral("cancelled 16 /m/a.png")});
    QTRY_COMPARE(host.reports().size(), 2);
    QCOMPARE(host.reports().at(1), QStringLiteral("failed 16 /m/a.png"));
    QCOMPARE(stored(dataFolder(), host).at(0)->state(), int(JOB_CANCELED));
    QVERIFY(!view->isInCancelMode());

    // The retry uploads again.
    host.clearReports();
    view->emitCancelRetryPressed();
    QCOMPARE(item->state(), int(JOB_UPLOADING));
    QCOMPARE(host.reports(), QStringList{QStringLiteral("retry 16 /m/a.png")});
    // One call for the first upload and one for the retry.
    QCOMPARE(uploadCalls(host), 2);
    QVERIFY(view->isInCancelMode());
    QCOMPARE(stored(dataFolder(), host).at(0)->state(), int(JOB_UPLOADING));
}

void tst_ScheduleManager::outcomesAreReportedAndSaved()
{
    FakeScheduleHost host;
    // scriptNext applies only to the service's next upload; later uploads fall back to the
    // default.
    host.fake(SERVICE_DROPBOX)
        ->scriptNext(FakeSNService::OP_UPLOAD, {FakeStep::uploaded(QStringLiteral("a.png"), kUrl)});
    host.fake(SERVICE_YOUTUBE)->scriptNext(FakeSNService::OP_UPLOAD, {FakeStep::fail(SN_ERR_TOO_OFTEN)});
    ScheduleManager manager(&host, dataFolder());
    manager.addJob({{SERVICE_DROPBOX, host.currentDateTime()}, {SERVICE_YOUTUBE, host.currentDateTime()}},
                   QStringLiteral("/m/a.png"), false, {}, {}, {}, {});
    QTRY_COMPARE(host.reports().size(), 2);
    // Both jobs start at once; the failure is expected to be reported before the success.
    QCOMPARE(host.reports(), (QStringList{QStringLiteral("failed 1 /m/a.png"),
                                          QStringLiteral("succeeded 16 /m/a.png a.png %1").arg(kUrl)}));
    // Row 0 is the failing job, since rows follow service order rather than the order passed. Its
    // error text is shown in red, and the button stays enabled for a retry.
    QCOMPARE(manager.viewAt(0)->lineText(),
             QStringLiteral("<font color='red'>You are trying too often. Please try again later.</font>"));
    QVERIFY(manager.viewAt(0)->isButtonEnabled());
    QCOMPARE(manager.viewAt(1)->lineText(), QStringLiteral("Please click <a href=\"%1\">here</a>").arg(kUrl));
    const auto saved = stored(dataFolder(), host);
    QCOMPARE(saved.at(0)->state(), int(JOB_FAILED));
    QCOMPARE(saved.at(1)->state(), int(JOB_SUCCEEDED));
    QCOMPARE(saved.at(1)->result(), kUrl);
}

void tst_ScheduleManager::confirmExitAnswers_data()
{
    // NoButton stands for the question being closed without a choice.
    QTest::addColumn<int>("pendingState"); // 0: only finished jobs
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");

    QTest::newRow("nothing pending") << 0 << int(QMessageBox::Yes) << 0;
    QTest::newRow("queued, yes") << int(JOB_QUEUED) << int(QMessageBox::Yes) << 1000;
    QTest::newRow("queued, no") << int(JOB_QUEUED) << int(QMessageBox::No) << -3000;
    QTest::newRow("uploading, closed") << int(JOB_UPLOADING) << int(QMessageBox::NoButton) << -1;
}

void tst_ScheduleManager::confirmExitAnswers()
{
    QFETCH(int, pendingState);
    QFETCH(int, answer);
    QFETCH(int, result);

    FakeScheduleHost host;
    QList<Stored> jobs{{QStringLiteral("/m/s.png"), SERVICE_PICASA, -60, JOB_SUCCEEDED, kUrl},
                       {QStringLiteral("/m/f.png"), SERVICE_PICASA, -60, JOB_FAILED, {}}};
    // The pending job is an hour ahead, so start-up asks nothing and only the exit question can
    // appear.
    if (pendingState)
        jobs.append({QStringLiteral("/m/p.png"), SERVICE_PICASA, 3600, pendingState, {}});
    seed(dataFolder(), host, jobs);
    ScheduleManager manager(&host, dataFolder());
    MessageBoxScript boxes;
    boxes.answerNext(QMessageBox::StandardButton(answer));
    // The expected returns are 0 with nothing pending, 1000 for Yes, −3000 for No and −1 when the
    // box is closed.
    QCOMPARE(manager.confirmExit(), result);
    QCOMPARE(boxes.shown().size(), pendingState ? 1 : 0);
    if (pendingState) {
        const MessageBoxes::Request &box = boxes.shown().at(0);
        QCOMPARE(box.text, QStringLiteral("Do you really want to exit Quillo?"));
        QCOMPARE(box.informativeText, QStringLiteral("There are jobs scheduled to be uploaded."));
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QVERIFY(box.fromService);
    }
}

void tst_ScheduleManager::aScheduleFileThatCannotBeWrittenIsSaid()
{
    // A file where the data folder should be: the folder cannot be made, so neither can the schedule file.
    const QString folder = dataFolder() + QStringLiteral("/data");
    // An ordinary file at the folder's path makes creating the folder, and so the schedule file,
    // fail.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeScheduleHost host;
    ScheduleManager manager(&host, folder);
    auto *warning = manager.findChild<QLabel *>(QStringLiteral("lblSaveFailed"));
    QVERIFY(warning);
    // Loading alone does not write, so the warning is hidden until a save fails.
    QVERIFY(warning->isHidden());
    const QDateTime later = host.currentDateTime().addDays(1);
    manager.addJob({{SERVICE_PICASA, later}}, QStringLiteral("/m/Photosynthesis worksheet.png"), false,
                   QStringLiteral("T"), {}, {}, {});
    QVERIFY(!warning->isHidden());
    manager.showWindow();
    QVERIFY(!Screenshot::save(&manager, QStringLiteral("schedule-queue-unsaved")).isEmpty());

    {
        MessageBoxScript boxes;
        boxes.answerNext(QMessageBox::No);
        QCOMPARE(manager.confirmExit(), -3000);
        QCOMPARE(boxes.shown().at(0).informativeText,
                 QStringLiteral("There are jobs scheduled to be uploaded. The upload list could not be saved: they "
                                "will be lost."));
    }

    // The next change tries again.
    QVERIFY(QFile::remove(folder));
    manager.addJob({{SERVICE_DROPBOX, later}}, QStringLiteral("/m/b.png"), false, QStringLiteral("T"), {}, {}, {});
    QVERIFY(warning->isHidden());
    QCOMPARE(stored(folder, host).size(), size_t(2));
    MessageBoxScript boxes;
    boxes.answerNext(QMessageBox::No);
    manager.confirmExit();
    QCOMPARE(boxes.shown().at(0).informativeText, QStringLiteral("There are jobs scheduled to be uploaded."));
}

void tst_ScheduleManager::overdueJobsAtStartUp_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("dialog"); // 0 not shown, 1 accepted with tomorrow, 2 closed, 3 accepted with an hour ago
    QTest::addColumn<bool>("uploaded");

    QTest::newRow("yes uploads now") << int(QMessageBox::Yes) << 0 << true;
    QTest::newRow("closing the question uploads now") << int(QMessageBox::NoButton) << 0 << true;
    QTest::newRow("no, then a new time") << int(QMessageBox::No) << 1 << false;
    QTest::newRow("no, then closing the dialog") << int(QMessageBox::No) << 2 << true;
    QTest::newRow("no, then a time already past") << int(QMessageBox::No) << 3 << true;
}

void tst_ScheduleManager::overdueJobsAtStartUp()
{
    QFETCH(int, answer);
    QFETCH(int, dialog);
    QFETCH(bool, uploaded);

    FakeScheduleHost host;
    // Every upload holds, so a started job stays in the uploading state for the checks.
    host.fake(SERVICE_DROPBOX)->setDefaultScript(FakeSNService::OP_UPLOAD, {FakeStep::hold()});
    // Row 0 is queued and overdue, row 1 is three days ahead, row 2 was cancelled and row 3 was
    // uploading when the last run stopped; rows 0 and 3 count as overdue.
    seed(dataFolder(), host,
         {{QStringLiteral("/m/late.png"), SERVICE_DROPBOX, -7200, JOB_QUEUED, {}},
          {QStringLiteral("/m/later.png"), SERVICE_DROPBOX, 3 * 86400, JOB_QUEUED, {}},
          {QStringLiteral("/m/stopped.png"), SERVICE_DROPBOX, -7200, JOB_CANCELED, {}},
          {QStringLiteral("/m/broken.png"), SERVICE_DROPBOX, -7200, JOB_UPLOADING, {}}});

    // A fixed time tomorrow, 09:15, so the new schedule can be compared exactly.
    const QDateTime tomorrow = QDateTime(host.currentDateTime().date().addDays(1), QTime(9, 15));
    // The dialog offers no day before today, so in the first hour of a day "an hour ago" is today's start.
    const QDateTime now = host.currentDateTime();
    // At 00:20, for example, now − 3600 s is 23:20 yesterday. The start of today, 00:00, is later,
    // so qMax picks it and the time still lies in the past.
    const QDateTime hourAgo = qMax(now.addSecs(-3600), QDateTime(now.date(), QTime(0, 0)));
    MessageBoxScript boxes;
    boxes.answerNext(QMessageBox::StandardButton(answer));
    bool minimumHeld = false;
    // Runs when the reschedule dialog opens as a modal inside the manager's constructor.
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *reschedule = qobject_cast<UploadNowOrReschedule *>(modal);
        QVERIFY(reschedule);
        // No day before today can be picked.
        reschedule->dateEdit()->setDate(QDate::currentDate().addDays(-1));
        minimumHeld = reschedule->dateEdit()->date() == QDate::currentDate();
        QCOMPARE(reschedule->timeEdit()->displayFormat(), QStringLiteral("hh:mm AP"));
        if (dialog == 2) {
            // Rejecting the dialog uploads the overdue jobs now, as the "closed" row expects.
            reschedule->reject();
            return;
        }
        // An hour ago is already past, so the jobs upload at once, just as if no new time had been
        // picked.
        const QDateTime chosen = dialog == 1 ? tomorrow : hourAgo;
        reschedule->dateEdit()->setDate(chosen.date());
        reschedule->timeEdit()->setTime(chosen.time());
        reschedule->findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
    });
    // The question and the dialog both happen inside this constructor, so every check below sees
    // their outcome.
    ScheduleManager manager(&host, dataFolder());

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().at(0).text, QStringLiteral("There are pending jobs passed the schedule."));
    QCOMPARE(boxes.shown().at(0).informativeText, QStringLiteral("Do you want to upload them immediately?"));
    // The dialog appears only after No to the question.
    QCOMPARE(answerer.answered(), dialog != 0);
    if (dialog)
        QVERIFY(minimumHeld);

    const QList<ScheduleItem *> items = manager.items();
    // The two overdue pending jobs either upload now or wait for the new time.
    QCOMPARE(uploadCalls(host), uploaded ? 2 : 0);
    for (const int row : {0, 3})
        QCOMPARE(items.at(row)->state(), uploaded ? int(JOB_UPLOADING) : int(JOB_QUEUED));
    // The job far ahead keeps its own time; the one the user cancelled stays cancelled.
    QCOMPARE(items.at(1)->state(), int(JOB_QUEUED));
    // The job three days ahead keeps its armed timer whatever the answer.
    QVERIFY(items.at(1)->armedInterval() > 0);
    QCOMPARE(items.at(2)->state(), int(JOB_CANCELED));
    if (dialog == 1) {
        // Only a new future time is written back; the cancelled record is saved unchanged.
        const auto saved = stored(dataFolder(), host);
        QCOMPARE(saved.at(0)->time(), tomorrow);
        QCOMPARE(saved.at(3)->time(), tomorrow);
        QCOMPARE(saved.at(3)->state(), int(JOB_QUEUED));
        QCOMPARE(saved.at(2)->state(), int(JOB_CANCELED));
        QVERIFY(manager.viewAt(0)->lineText().contains(tomorrow.toString(QStringLiteral("dd/MM/yyyy"))));
    }
}

void tst_ScheduleManager::jobsSurviveARestart()
{
    FakeScheduleHost host;
    // Progress reaches 30 % and then holds, so the job is still uploading when the first manager
    // is destroyed.
    host.fake(SERVICE_YOUTUBE)->setDefaultScript(FakeSNService::OP_UPLOAD, {FakeStep::progress(30), FakeStep::hold()});
    MessageBoxScript boxes;
    {
        // The scope ends this manager while its upload is held, as an exit would.
        ScheduleManager manager(&host, dataFolder());
        manager.addJob({{SERVICE_PICASA, host.currentDateTime().addDays(40)}}, QStringLiteral("/m/a.png"), false,
                       QStringLiteral("T"), {}, {}, {QStringLiteral("k")});
        manager.addJob({{SERVICE_YOUTUBE, host.currentDateTime()}}, QStringLiteral("/m/b.avi"), true, {}, {}, {}, {});
        QTRY_COMPARE(manager.viewAt(1)->progress(), 30);
    }
    // Destroying the manager asks nothing.
    QVERIFY(boxes.shown().isEmpty());

    // The upload cut off by the exit is due again: the next start asks about it.
    boxes.answerNext(QMessageBox::Yes);
    // The uploading job was due at once, so it is overdue at this start; answering Yes uploads it
    // again.
    ScheduleManager again(&host, dataFolder());
    QCOMPARE(boxes.shown().size(), 1);
    const QList<ScheduleItem *> items = again.items();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0)->path(), QStringLiteral("/m/a.png"));
    QCOMPARE(items.at(0)->state(), int(JOB_QUEUED));
    QCOMPARE(items.at(0)->keywords(), QStringList{QStringLiteral("k")});
    // 40 days is 3,456,000,000 ms, more than a signed 32-bit interval holds, and the test expects
    // the timer capped at kLongestArmMs.
    QCOMPARE(items.at(0)->armedInterval(), int(ScheduleItem::kLongestArmMs));
    QCOMPARE(items.at(1)->state(), int(JOB_UPLOADING));
    // One upload call before the restart and one after it.
    QCOMPARE(host.fake(SERVICE_YOUTUBE)->calls().size(), 2);
}

void tst_ScheduleManager::rowPictureFollowsTheThumbnail()
{
    FakeScheduleHost host;
    const QString media = m_fixture->filePath(QStringLiteral("pics/board.png"));
    seed(dataFolder(), host, {{media, SERVICE_PICASA, 3600, JOB_QUEUED, {}}});
    ScheduleManager manager(&host, dataFolder());
    // Captured before any thumbnail file exists, so it is the placeholder.
    const QImage placeholder = manager.viewAt(0)->thumbnailImage();

    // The thumbnail file's path is taken from MediaFileStore for this media file.
    const QString thumbnail = MediaFileStore::getInstance()->thumbnailPath(media);
    QVERIFY(QDir().mkpath(QFileInfo(thumbnail).path()));
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QVERIFY(picture.save(thumbnail, "PNG"));
    // The row polls for the thumbnail, so the wait allows three poll periods.
    QTRY_VERIFY_WITH_TIMEOUT(manager.viewAt(0)->thumbnailImage() != placeholder, 3 * ScheduleItem::kThumbnailPollMs);
    // (35, 35) is the middle of the 70×70 row picture.
    QCOMPARE(manager.viewAt(0)->thumbnailImage().pixelColor(35, 35), QColor(Qt::darkRed));
}

void tst_ScheduleManager::outlivesTheWindowActiveAtItsStart()
{
    FakeScheduleHost host;
    // A dialog that is the active window while the manager is built, then destroyed, to show that
    // the manager lives on.
    auto passing = std::make_unique<QDialog>();
    passing->show();
    passing->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), passing.get());
    // The QPointer turns null if destroying the passing dialog also destroys the manager.
    QPointer<ScheduleManager> manager = new ScheduleManager(&host, dataFolder());
    passing.reset();
    QVERIFY(manager);
    manager->showWindow();
    QVERIFY(manager->isVisible());
    // Nothing else owns the manager here, so the test deletes it.
    delete manager;
}

void tst_ScheduleManager::screenshots()
{
    FakeScheduleHost host;
    // The overdue upload shows 45 % and holds during the screenshot.
    host.fake(SERVICE_YOUTUBE)->setDefaultScript(FakeSNService::OP_UPLOAD, {FakeStep::progress(45), FakeStep::hold()});
    seed(dataFolder(), host,
         {{QStringLiteral("/m/Photosynthesis worksheet.png"), SERVICE_PICASA, 5400, JOB_QUEUED, {}},
          {QStringLiteral("/m/Fractions lesson.avi"), SERVICE_YOUTUBE, -60, JOB_UPLOADING, {}},
          {QStringLiteral("/m/Volcano model.jpg"), SERVICE_DROPBOX, -600, JOB_SUCCEEDED, kUrl},
          {QStringLiteral("/m/Class trip.avi"), SERVICE_TWITPIC, -900, JOB_CANCELED, {}}});
    // Only the next upload fails with file-too-large, so the job added below ends in the failed
    // state.
    host.fake(SERVICE_DROPBOX)->scriptNext(FakeSNService::OP_UPLOAD, {FakeStep::fail(SN_ERR_FILE_TOO_LARGE)});

    MessageBoxScript boxes;
    // No opens the reschedule dialog; the answerer captures it and accepts the time it offers.
    boxes.answerNext(QMessageBox::No);
    QString dialogShot;
    ModalAnswerer answerer([&](QWidget *modal) {
        dialogShot = Screenshot::save(modal, QStringLiteral("overdue-dialog"));
        modal->findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
    });
    ScheduleManager manager(&host, dataFolder());
    QVERIFY(!dialogShot.isEmpty());
    manager.addJob({{SERVICE_DROPBOX, host.currentDateTime()}}, QStringLiteral("/m/Science fair.avi"), true, {}, {}, {},
                   {});
    manager.showWindow();
    // Waits for the failure so the screenshot shows the failed row.
    QTRY_COMPARE(manager.items().last()->state(), int(JOB_FAILED));
    QVERIFY(!Screenshot::save(&manager, QStringLiteral("schedule-queue")).isEmpty());
}

QUILLO_TEST_MAIN(tst_ScheduleManager)
#include "tst_ScheduleManager.moc"
