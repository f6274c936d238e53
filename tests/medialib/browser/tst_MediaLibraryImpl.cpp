/*
 * Drives the media library service through its public calls, using a temporary folder, a fake
 * upload service and an answerer for modal dialogs, and checks the files, information files,
 * keyword index and upload calls that result. init marks a fresh temporary folder as a user
 * folder, prepares the store's cache folder there, creates the upload fake and takes one service
 * reference. cleanup undoes this in reverse so no state reaches the next test. Dialog tests go
 * through inDialog, which arms an answerer before the call that opens the information dialog and
 * then waits until it has acted. Upload outcomes are fed in by emitting the fake's signals, and
 * results are checked through fresh records read back from the store.
 */
#include "DialogWatchdog.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaInfoModifiedPanel.h"
#include "MediaLibraryDatabase.h"
#include "MediaLibraryImpl.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "UploadFake.h"
#include "UserFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The time the service waits before it hands a recording's jobs to the upload service, with room to spare.
constexpr int kJobsSubmittedMs = 3000;

// Lets a unique_ptr hold a record but end its hold through release instead of delete, so the
// record keeps the same reference counting the service uses.
struct RecordDeleter
{
    void operator()(MediaImpl *record) const { record->release(); }
};
using Record = std::unique_ptr<MediaImpl, RecordDeleter>;

// What the presenter does in the information dialog once it is on screen.
using DialogAction = std::function<void(QWidget *dialog)>;

// Finds the line edit by object name anywhere under the dialog and replaces its text. When the
// field is missing, QVERIFY2 marks the test failed with the field name and returns from this
// helper only.
void type(QWidget *dialog, const char *field, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field));
    QVERIFY2(edit, field);
    edit->setText(text);
}

// Looking the button up as a QAbstractButton reaches check boxes as well as push buttons. click()
// toggles a check box and emits clicked without mouse events, and the button does not need focus.
void click(QWidget *dialog, const char *button)
{
    auto *found = dialog->findChild<QAbstractButton *>(QLatin1String(button));
    QVERIFY2(found, button);
    found->click();
}

// A Save looks at its file off the GUI thread and goes on when the answer comes.
void saveAnswered(QWidget *dialog)
{
    // The cast succeeds only for the information panel. The QTRY loop then spins the event loop
    // until the panel reports no save in progress, so a result posted back to the GUI thread is
    // handled before the action returns.
    auto *panel = qobject_cast<MediaInfoModifiedPanel *>(dialog);
    QVERIFY(panel);
    QTRY_VERIFY(!panel->isSaving());
}

// The dialog's buttons by what they do (the form's names trade two of the roles).
const DialogAction save = [](QWidget *dialog) {
    click(dialog, "cancelBtn");
    saveAnswered(dialog);
};
const DialogAction cancel = [](QWidget *dialog) { click(dialog, "pushButton_save"); };
const DialogAction trash = [](QWidget *dialog) { click(dialog, "pushButton_trashCan"); };

// Builds a separate record for the path and fills it from the information file, so assertions see
// what reached the disk rather than a record the service still holds.
Record readBack(const QString &path)
{
    Record record(new MediaImpl(path));
    MediaFileStore::getInstance()->readInfo(record.get());
    return record;
}

// Takes a database reference for a single query and releases it before returning. Sorting gives a
// fixed order for comparing against expected path lists.
QStringList search(const QString &text)
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    QStringList found = index->searchKeywords(index->parseKeywords(text)).result().paths;
    MediaLibraryDatabase::release();
    found.sort();
    return found;
}

} // namespace

// Each slot is one test case; QTest runs init before each of them and cleanup after.
class TestMediaLibraryImpl : public QObject
{
    Q_OBJECT

private:
    // The optional members let init build fresh objects for every test and let cleanup destroy
    // them in a chosen order. The folder goes after the service and the upload fake.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<UploadFake> m_upload;
    // Emplaced first in init and reset last in cleanup, so it spans the whole test.
    std::optional<DialogWatchdog> m_watchdog;
    // Holds one counted reference from getInstance. cleanup releases it only when it is non-null,
    // so a test that releases it itself must set it to null.
    MediaLibraryImpl *m_service = nullptr;

    // Creates any missing parent folders, writes the content and returns the full path. The QFile
    // closes on return, so the bytes are on disk before the service sees the file. An empty array
    // gives a zero-length file, as the skipping test needs.
    QString touch(const QString &name, const QByteArray &content = "media")
    {
        const QString path = m_dir->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(path)), __FILE__, __LINE__);
        file.write(content);
        return path;
    }

    // getInstance returns the interface; the cast reaches implementation calls such as
    // requestShowImage. A null parent leaves the service's widget without a parent.
    void makeService() { m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(nullptr)); }

    // Runs call, which opens the information dialog modally, and does action in it. Fails when no dialog
    // opened.
    void inDialog(const DialogAction &action, const std::function<void()> &call)
    {
        // The answerer is armed before call, because call may itself block in the dialog's modal
        // loop. For recordings the dialog opens later, and the wait below covers that.
        ModalAnswerer answerer([&action](QWidget *dialog) { action(dialog); });
        call();
        // A recording's dialog comes once its files have been looked at, off the GUI thread.
        QTRY_VERIFY2(answerer.answered(), "no dialog opened");
    }

    // Collects the first argument of each removeUploadedFiles call, in order; a negative index
    // picks the last one. With no such calls, maps.size() is 0, the index becomes -1 and value()
    // returns an empty map.
    QMap<uint, QString> removalMap(int index = -1) const
    {
        const QList<CallRecorder::Call> calls = m_upload->calls();
        QList<QMap<uint, QString>> maps;
        for (const CallRecorder::Call &call : calls) {
            if (call.name == QLatin1String("removeUploadedFiles"))
                maps.append(call.args.value(0).value<QMap<uint, QString>>());
        }
        return maps.value(index < 0 ? maps.size() - 1 : index);
    }

private Q_SLOTS:
    // Order matters: the folder is marked and its cache folder made, and the upload fake exists,
    // before the service is created.
    void init()
    {
        m_watchdog.emplace();
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        UserFolders::mark(m_dir->path());
        MediaFileStore::getInstance()->makeCacheFolder(m_dir->path());
        m_upload = std::make_unique<UploadFake>();
        makeService();
    }

    // Releases roughly in the reverse order of init. Clearing the playing video undoes what
    // aRefusedRemovalKeepsTheOnlineCopies sets on the store, which lives on across tests.
    void cleanup()
    {
        if (m_service)
            m_service->release();
        m_service = nullptr;
        MediaFileStore::getInstance()->setPlayingVideo(QString());
        m_upload.reset();
        UserFolders::unmarkAll();
        m_dir.reset();
        m_watchdog.reset();
    }

    // Checks that the service is a counted single instance. A second getInstance returns the same
    // object and keeps the first parent. Two releases are needed to destroy it, and its widget
    // goes with it. A later getInstance makes a new instance.
    void oneServiceIsCountedAndMadeAgainAfterTheLastRelease()
    {
        QWidget window;
        // The instance from init is dropped first, so that this test's getInstance creates one
        // with window as its parent.
        m_service->release();
        m_service = nullptr;

        MediaLibraryIntf *first = MediaLibraryImpl::getInstance(&window);
        QPointer<QWidget> panel = first->widget();
        QCOMPARE(panel->parentWidget(), &window);
        // A later call with a null parent returns the existing object and does not reparent it.
        QCOMPARE(MediaLibraryImpl::getInstance(nullptr), first);
        // QPointer clears itself when the object is destroyed, so it shows which release ends the
        // service.
        QPointer<MediaLibraryIntf> watched(first);
        first->release();
        QVERIFY(watched);
        first->release();
        QVERIFY(!watched);
        QVERIFY(!panel);

        makeService();
        QVERIFY(m_service->widget());
        QCOMPARE(m_service->widget()->parentWidget(), nullptr);
    }

    // Records are keyed by exact path. The same path returns the same object with its count raised
    // to 2, while a path that differs only in case gets a different record.
    void recordsAreSharedByExactPathUntilTheLastHolderGoes()
    {
        const QString path = touch(QStringLiteral("Board.jpg"));
        MediaIntf *first = m_service->getMedia(path);
        MediaIntf *again = m_service->acquireMedia(path);
        QCOMPARE(again, first);
        QCOMPARE(static_cast<MediaImpl *>(first)->refCount(), 2);
        MediaIntf *otherCase = m_service->getMedia(m_dir->filePath(QStringLiteral("board.jpg")));
        QVERIFY(otherCase != first);
        otherCase->release();
        first->release();
        again->release();
        // The record is gone; a new one is made rather than the old one handed out again.
        MediaIntf *fresh = m_service->getMedia(path);
        QCOMPARE(static_cast<MediaImpl *>(fresh)->refCount(), 1);
        QCOMPARE(fresh->path(), path);
        fresh->release();
    }

    // Releasing a record after the service has been destroyed must still work. makeService
    // restores the state that cleanup expects.
    void recordsOutliveTheService()
    {
        MediaIntf *media = m_service->getMedia(touch(QStringLiteral("a.jpg")));
        m_service->release();
        m_service = nullptr;
        media->release();
        makeService();
    }

    // Each request is forwarded as a signal that carries its argument, while launchUploadManager
    // reaches the upload fake as a showUploadManager call.
    void browserRequestsReachTheWindow()
    {
        QSignalSpy image(m_service, &MediaLibraryIntf::showImageRequested);
        QSignalSpy video(m_service, &MediaLibraryIntf::playVideoRequested);
        QSignalSpy closed(m_service, &MediaLibraryIntf::widgetClosed);
        QSignalSpy resized(m_service, &MediaLibraryIntf::widgetResized);
        Record media(new MediaImpl(touch(QStringLiteral("clip.avi"))));

        m_service->requestShowImage(QStringLiteral("/m/a.jpg"));
        m_service->requestPlayVideo(media.get());
        m_service->closeMediaLibPaenl();
        m_service->notifyWidgetResized();
        m_service->launchUploadManager();

        QCOMPARE(image.value(0).value(0).toString(), QStringLiteral("/m/a.jpg"));
        QCOMPARE(video.value(0).value(0).value<MediaIntf *>(), static_cast<MediaIntf *>(media.get()));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(resized.size(), 1);
        QCOMPARE(m_upload->count(QStringLiteral("showUploadManager")), 1);
    }

    // A file that was never uploaded must give an empty removal map. A file uploaded to YouTube
    // must give a map from that service to its id.
    void trashingAFileRemovesItThenItsOnlineCopies_data()
    {
        QTest::addColumn<QString>("youtubeId");
        QTest::addColumn<bool>("forDelete");
        QTest::newRow("never uploaded") << QString() << false;
        QTest::newRow("uploaded, from the delete action") << QStringLiteral("yt-7") << true;
    }
    void trashingAFileRemovesItThenItsOnlineCopies()
    {
        QFETCH(QString, youtubeId);
        QFETCH(bool, forDelete);
        const QString path = touch(QStringLiteral("clip.avi"));
        Record stored(new MediaImpl(path));
        stored->setYoutubeID(youtubeId);
        stored->setUploadStatus(MediaImpl::SERVICE_YOUTUBE, youtubeId.isEmpty() ? 2 : 3);
        // The information is written through a separate record, so the dialog's record loads it
        // from disk like any shown file.
        MediaFileStore::getInstance()->writeInfo(stored.get());

        Record shown(new MediaImpl(path));
        inDialog(trash, [&] {
            if (forDelete)
                m_service->showMediaInfoForDelete(shown.get());
            else
                m_service->showMediaInfo(shown.get());
        });
        QMap<uint, QString> expected;
        if (!youtubeId.isEmpty())
            expected.insert(MediaImpl::SERVICE_YOUTUBE, youtubeId);
        // Withdrawn once the removal is told and a look off the GUI thread has found the file gone.
        QTRY_COMPARE(m_upload->count(QStringLiteral("removeUploadedFiles")), 1);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!MediaFileStore::getInstance()->hasInfoFile(path));
        QCOMPARE(removalMap(), expected);
        // After the dialog, the test's own reference must be the only one left, so the service has
        // released every reference it took.
        QCOMPARE(shown->refCount(), 1);
    }

    // With the file set as the playing video, trashing is refused with a message, so the file, its
    // online copy and the stored id all remain.
    void aRefusedRemovalKeepsTheOnlineCopies()
    {
        const QString path = touch(QStringLiteral("clip.avi"));
        Record stored(new MediaImpl(path));
        stored->setYoutubeID(QStringLiteral("yt-7"));
        stored->setUploadStatus(MediaImpl::SERVICE_YOUTUBE, MediaImpl::STATUS_UPLOADED);
        MediaFileStore::getInstance()->writeInfo(stored.get());
        MediaFileStore::getInstance()->setPlayingVideo(path);

        MessageBoxScript boxes;
        Record shown(new MediaImpl(path));
        inDialog(trash, [&] { m_service->showMediaInfo(shown.get()); });
        QTRY_COMPARE(boxes.lastText(), QStringLiteral("This file is playing"));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(m_upload->count(QStringLiteral("removeUploadedFiles")), 0);
        QCOMPARE(readBack(path)->youtubeID(), QStringLiteral("yt-7"));
    }

    void savingQueuesTheChosenServicesAndWritesTheInformation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("queueCall");
        QTest::newRow("image") << "board.jpg"
                               << "queueImageUpload";
        QTest::newRow("video") << "clip.avi"
                               << "queueVideoUpload";
    }
    // A save with a title, a keyword and the Picasa box ticked queues one upload through the call
    // for the file's kind. Its arguments are a map from each chosen service to a time, then the
    // path and the title. The information file and the keyword index are written as well.
    void savingQueuesTheChosenServicesAndWritesTheInformation()
    {
        QFETCH(QString, name);
        QFETCH(QString, queueCall);
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        const QString path = touch(name);
        Record shown(new MediaImpl(path));
        inDialog(
            [](QWidget *dialog) {
                type(dialog, "lineEdit_title", QStringLiteral("Waves"));
                type(dialog, "lineEdit_keyword", QStringLiteral("sea"));
                click(dialog, "checkBox_Picasa");
                save(dialog);
            },
            [&] { m_service->showMediaInfo(shown.get()); });

        QCOMPARE(m_upload->count(queueCall), 1);
        const QVariantList args = m_upload->lastArgs(queueCall);
        const auto times = args.value(0).value<QMap<uint, QDateTime>>();
        QCOMPARE(times.keys(), QList<uint>{MediaImpl::SERVICE_PICASA});
        QCOMPARE(args.value(1).toString(), path);
        QCOMPARE(args.value(2).toString(), QStringLiteral("Waves"));
        Record stored = readBack(path);
        QCOMPARE(stored->title(), QStringLiteral("Waves"));
        QCOMPARE(stored->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_QUEUED));
        QCOMPARE(search(QStringLiteral("sea")), QStringList{path});
    }

    // The delete view opens with the title disabled. A later normal showing of the same record has
    // it enabled again, so the mode is reset between showings. Cancel leaves the file in place.
    void theDeleteViewEndsInThePublishMode()
    {
        const QString path = touch(QStringLiteral("board.jpg"));
        Record shown(new MediaImpl(path));
        bool titleEditable = true;
        inDialog(
            [&](QWidget *dialog) {
                titleEditable = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_title"))->isEnabled();
                cancel(dialog);
            },
            [&] { m_service->showMediaInfoForDelete(shown.get()); });
        QVERIFY(!titleEditable);
        inDialog(
            [&](QWidget *dialog) {
                titleEditable = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_title"))->isEnabled();
                cancel(dialog);
            },
            [&] { m_service->showMediaInfo(shown.get()); });
        QVERIFY(titleEditable);
        QVERIFY(QFileInfo::exists(path));
    }

    // Success marks the upload done, failure and cancel clear the status, and a retry queues it
    // again.
    void uploadOutcomesAreStored_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("status");
        QTest::newRow("success") << "success" << int(MediaImpl::STATUS_UPLOADED);
        QTest::newRow("failure") << "failure" << int(MediaImpl::STATUS_NONE);
        QTest::newRow("cancel") << "cancel" << int(MediaImpl::STATUS_NONE);
        QTest::newRow("retry") << "retry" << int(MediaImpl::STATUS_QUEUED);
    }
    // Each outcome must change only this service's status, and store the id and url only on
    // success, leaving the title and keywords written earlier untouched.
    void uploadOutcomesAreStored()
    {
        QFETCH(QString, outcome);
        QFETCH(int, status);
        const QString path = touch(QStringLiteral("board.jpg"));
        Record stored(new MediaImpl(path));
        stored->setTitle(QStringLiteral("Waves"));
        stored->setKeywords(QStringLiteral("sea"));
        stored->setUploadStatus(MediaImpl::SERVICE_PICASA, MediaImpl::STATUS_QUEUED);
        MediaFileStore::getInstance()->writeInfo(stored.get());

        const uint picasa = MediaImpl::SERVICE_PICASA;
        if (outcome == QLatin1String("success"))
            emit m_upload->uploadSucceeded(picasa, path, QStringLiteral("p-9"), QStringLiteral("https://p.example/9"));
        else if (outcome == QLatin1String("failure"))
            emit m_upload->uploadFailed(picasa, path);
        else if (outcome == QLatin1String("cancel"))
            emit m_upload->uploadCancelled(picasa, path);
        else
            emit m_upload->uploadRetryTriggered(picasa, path);

        Record after = readBack(path);
        QCOMPARE(after->uploadStatus(picasa), status);
        QCOMPARE(after->title(), QStringLiteral("Waves"));
        QCOMPARE(after->keywords(), QStringList{QStringLiteral("sea")});
        const bool succeeded = outcome == QLatin1String("success");
        QCOMPARE(after->picasaID(), succeeded ? QStringLiteral("p-9") : QString());
        QCOMPARE(after->picasaUrl(), succeeded ? QUrl(QStringLiteral("https://p.example/9")) : QUrl());
    }

    // An outcome that arrives while the dialog is open enables the link button at once. The
    // dialog's later save must keep the uploaded status and id rather than write back the queued
    // state it loaded.
    void anOutcomeShowsInTheOpenDialogAndSurvivesItsSave()
    {
        const QString path = touch(QStringLiteral("board.jpg"));
        Record stored(new MediaImpl(path));
        stored->setUploadStatus(MediaImpl::SERVICE_PICASA, MediaImpl::STATUS_QUEUED);
        MediaFileStore::getInstance()->writeInfo(stored.get());

        Record shown(new MediaImpl(path));
        bool linkEnabled = false;
        inDialog(
            [&](QWidget *dialog) {
                emit m_upload->uploadSucceeded(MediaImpl::SERVICE_PICASA, path, QStringLiteral("p-9"),
                                               QStringLiteral("https://p.example/9"));
                linkEnabled = dialog->findChild<QPushButton *>(QStringLiteral("btnPicasa"))->isEnabled();
                type(dialog, "lineEdit_title", QStringLiteral("Waves"));
                save(dialog);
            },
            [&] { m_service->showMediaInfo(shown.get()); });
        QVERIFY(linkEnabled);
        Record after = readBack(path);
        QCOMPARE(after->title(), QStringLiteral("Waves"));
        QCOMPARE(after->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_UPLOADED));
        QCOMPARE(after->picasaID(), QStringLiteral("p-9"));
    }

    // For example, "renamed and titled" turns A_1..A_3 into Lesson_1..Lesson_3 with titles
    // Math_1..Math_3. A file without a part number keeps its name, and its title is not checked.
    void recordedFilesAreNamedAfterTheFirst_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QStringList>("expectedTitles");
        QTest::newRow("one file") << QStringList{"A_1.avi"} << ""
                                  << "" << QStringList{"A_1.avi"} << QStringList{"A_1"};
        QTest::newRow("names kept") << QStringList{"A_1.avi", "A_2.avi"} << ""
                                    << "" << QStringList{"A_1.avi", "A_2.avi"} << QStringList{"A_1", "A_2"};
        QTest::newRow("renamed and titled") << QStringList{"A_1.avi", "A_2.avi", "A_3.avi"} << "Lesson"
                                            << "Math" << QStringList{"Lesson_1.avi", "Lesson_2.avi", "Lesson_3.avi"}
                                            << QStringList{"Math_1", "Math_2", "Math_3"};
        QTest::newRow("a further file without a part number")
            << QStringList{"A_1.avi", "extra.avi"} << "Lesson"
            << "Math" << QStringList{"Lesson_1.avi", "extra.avi"} << QStringList{"Math_1", ""};
    }
    // The details typed once in the recording dialog must reach every part: name and title with
    // each part's number, plus author, description and keywords, in the information file and in
    // the index.
    void recordedFilesAreNamedAfterTheFirst()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, newName);
        QFETCH(QString, newTitle);
        QFETCH(QStringList, expectedNames);
        QFETCH(QStringList, expectedTitles);
        QList<QString> files;
        for (const QString &name : names)
            files.append(touch(name));

        QString shownName;
        inDialog(
            [&](QWidget *dialog) {
                shownName = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_fileName"))->text();
                if (!newName.isEmpty())
                    type(dialog, "lineEdit_fileName", newName);
                if (!newTitle.isEmpty())
                    type(dialog, "lineEdit_title", newTitle);
                type(dialog, "lineEdit_auth_name", QStringLiteral("Ms Lee"));
                type(dialog, "lineEdit_keyword", QStringLiteral("waves, sea"));
                type(dialog, "descriptionTextBox", QStringLiteral("Second lesson"));
                save(dialog);
            },
            [&] { m_service->processRecordedFiles(files); });
        // Only a split recording's first part hides its "_1".
        QCOMPARE(shownName, names.size() > 1 ? QStringLiteral("A") : QStringLiteral("A_1"));
        // A part renamed is described once its rename is told.
        QTRY_COMPARE(search(QStringLiteral("waves")).size(), expectedNames.size());

        for (int i = 0; i < expectedNames.size(); ++i) {
            const QString path = m_dir->filePath(expectedNames[i]);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            Record stored = readBack(path);
            QVERIFY2(MediaFileStore::getInstance()->hasInfoFile(path), qPrintable(path));
            // An empty expected title skips the check, as for extra.avi.
            if (!expectedTitles[i].isEmpty())
                QCOMPARE(stored->title(), expectedTitles[i]);
            QCOMPARE(stored->author(), QStringLiteral("Ms Lee"));
            QCOMPARE(stored->description(), QStringLiteral("Second lesson"));
            QCOMPARE(stored->keywords(), QStringList({"waves", "sea"}));
        }
        // Repeated after the reads to show that no further entries appeared in the meantime.
        QCOMPARE(search(QStringLiteral("waves")).size(), expectedNames.size());
    }

    // Jobs are not sent at save but after a delay, so none are counted at first. Within
    // kJobsSubmittedMs each of the two parts gets one job with only YouTube in its time map, and
    // Picasa stays unqueued.
    void recordedFilesAreQueuedASecondLater()
    {
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        const QList<QString> files{touch(QStringLiteral("R_1.avi")), touch(QStringLiteral("R_2.avi"))};
        inDialog(
            [&](QWidget *dialog) {
                click(dialog, "checkBox_YouTube");
                save(dialog);
            },
            [&] { m_service->processRecordedFiles(files); });
        QCOMPARE(m_upload->count(QStringLiteral("queueVideoUpload")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_upload->count(QStringLiteral("queueVideoUpload")), 2, kJobsSubmittedMs);
        for (const QString &path : files) {
            Record stored = readBack(path);
            QCOMPARE(stored->uploadStatus(MediaImpl::SERVICE_YOUTUBE), int(MediaImpl::STATUS_QUEUED));
            QCOMPARE(stored->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_NONE));
        }
        const auto times =
            m_upload->lastArgs(QStringLiteral("queueVideoUpload")).value(0).value<QMap<uint, QDateTime>>();
        QCOMPARE(times.keys(), QList<uint>{MediaImpl::SERVICE_YOUTUBE});
    }

    // With no service ticked, a job is still submitted for the part, with an empty time map.
    void savingWithoutServicesSubmitsEmptyJobs()
    {
        const QList<QString> files{touch(QStringLiteral("R_1.avi"))};
        inDialog(save, [&] { m_service->processRecordedFiles(files); });
        QTRY_COMPARE_WITH_TIMEOUT(m_upload->count(QStringLiteral("queueVideoUpload")), 1, kJobsSubmittedMs);
        const auto times =
            m_upload->lastArgs(QStringLiteral("queueVideoUpload")).value(0).value<QMap<uint, QDateTime>>();
        QVERIFY(times.isEmpty());
    }

    // Cancel on the recording dialog still writes an information file for each part, but leaves
    // the ticked service unchosen. No job arrives within half the submission wait.
    void closingTheRecordingDialogStillFilesTheRecording()
    {
        const QList<QString> files{touch(QStringLiteral("R_1.avi")), touch(QStringLiteral("R_2.avi"))};
        inDialog(
            [&](QWidget *dialog) {
                type(dialog, "lineEdit_auth_name", QStringLiteral("Ms Lee"));
                click(dialog, "checkBox_YouTube");
                cancel(dialog);
            },
            [&] { m_service->processRecordedFiles(files); });
        for (const QString &path : files) {
            QVERIFY(QFileInfo::exists(path));
            QVERIFY(MediaFileStore::getInstance()->hasInfoFile(path));
            // A service ticked in a cancelled dialog is not left chosen for a later save.
            QCOMPARE(readBack(path)->uploadStatus(MediaImpl::SERVICE_YOUTUBE), int(MediaImpl::STATUS_NONE));
        }
        QTest::qWait(kJobsSubmittedMs / 2);
        QCOMPARE(m_upload->count(QStringLiteral("queueVideoUpload")), 0);
    }

    // Trash on the recording dialog deletes every part and asks for one removal per part. The
    // first map is empty because the part was never uploaded.
    void trashingARecordingRemovesAllItsFiles()
    {
        const QList<QString> files{touch(QStringLiteral("R_1.avi")), touch(QStringLiteral("R_2.avi"))};
        inDialog(trash, [&] { m_service->processRecordedFiles(files); });
        // Withdrawn once each removal is told and a look has found its file gone.
        QTRY_COMPARE(m_upload->count(QStringLiteral("removeUploadedFiles")), 2);
        for (const QString &path : files)
            QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(removalMap(0), (QMap<uint, QString>()));
    }

    // A zero-length part is left out: the dialog names the other part, and only that part gets an
    // information file.
    void emptyRecordedFilesAreSkipped()
    {
        const QString empty = touch(QStringLiteral("R_1.avi"), QByteArray());
        const QString real = touch(QStringLiteral("R_2.avi"));
        QString shownName;
        inDialog(
            [&](QWidget *dialog) {
                shownName = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_fileName"))->text();
                save(dialog);
            },
            [&] {
                m_service->processRecordedFiles({empty, real});
            });
        QCOMPARE(shownName, QStringLiteral("R_2"));
        QVERIFY(!MediaFileStore::getInstance()->hasInfoFile(empty));
        QVERIFY(MediaFileStore::getInstance()->hasInfoFile(real));

        // Nothing but empty or missing files: no dialog at all.
        ModalAnswerer answerer(cancel, 300);
        // A list holding only an empty file and a missing one, and an empty list, must open no
        // dialog during the wait.
        m_service->processRecordedFiles({empty, m_dir->filePath(QStringLiteral("gone.avi"))});
        m_service->processRecordedFiles({});
        QTest::qWait(400);
        QVERIFY(!answerer.answered());
    }

    // The service is made again after the upload fake is destroyed. Launching the manager and
    // filing a recording must then work without an upload service, and the information file is
    // still present after half the submission wait.
    void withoutAnUploadServiceRecordingsAreStillFiled()
    {
        m_service->release();
        m_service = nullptr;
        m_upload.reset();
        makeService();
        m_service->launchUploadManager();
        const QString path = touch(QStringLiteral("R_1.avi"));
        inDialog(save, [&] { m_service->processRecordedFiles({path}); });
        QVERIFY(MediaFileStore::getInstance()->hasInfoFile(path));
        QTest::qWait(kJobsSubmittedMs / 2);
        QVERIFY(MediaFileStore::getInstance()->hasInfoFile(path));
    }

    // The dialog is reused: a Delete clicked for one file leaves nothing behind for the next showing, where
    // Return saves (the focus starts on the name) and never trashes.
    void returnAfterAnEarlierDeleteSaves()
    {
        const QString first = touch(QStringLiteral("first.jpg"));
        const QString second = touch(QStringLiteral("second.jpg"));
        Record one(new MediaImpl(first));
        Record two(new MediaImpl(second));
        // QTest::mouseClick sends real mouse events, as a user's press would, instead of calling
        // click directly.
        const DialogAction clickDelete = [](QWidget *dialog) {
            auto *button = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_trashCan"));
            QTest::mouseClick(button, Qt::LeftButton);
        };
        inDialog(clickDelete, [&] { m_service->showMediaInfo(one.get()); });
        QTRY_VERIFY(!QFileInfo::exists(first));

        QString focused;
        inDialog(
            [&focused](QWidget *dialog) {
                focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
                // Return goes to the focused widget, or to the dialog when nothing has focus. If
                // Return left the dialog open, it is cancelled so the modal loop ends.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
                saveAnswered(dialog);
                if (dialog->isVisible())
                    cancel(dialog);
            },
            [&] { m_service->showMediaInfo(two.get()); });
        QVERIFY(QFileInfo::exists(second));
        // The second showing must start with focus on the name field, so Return acts as a save
        // there.
        QCOMPARE(focused, QStringLiteral("lineEdit_fileName"));
        QVERIFY(MediaFileStore::getInstance()->hasInfoFile(second));
    }

    // Information that cannot be written (a name too long for its information file) keeps the dialog open
    // with a message; the recording flow says so too. The file itself is kept either way.
    void informationThatCannotBeWrittenIsTold()
    {
        const QString path = touch(QString(248, QLatin1Char('n')) + QStringLiteral(".jpg"));
        Record shown(new MediaImpl(path));
        MessageBoxScript boxes;
        bool openAfterSave = false;
        inDialog(
            [&openAfterSave](QWidget *dialog) {
                type(dialog, "lineEdit_title", QStringLiteral("Waves"));
                save(dialog);
                // Visibility is read after the save has been answered, so an open dialog means the
                // save was refused.
                openAfterSave = dialog->isVisible();
                // Cancelling closes the refused dialog so that call returns.
                if (openAfterSave)
                    cancel(dialog);
            },
            [&] { m_service->showMediaInfo(shown.get()); });
        QVERIFY(openAfterSave);
        QCOMPARE(boxes.lastText(),
                 QStringLiteral("The title, keywords and description of this file could not be saved."));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(m_upload->count(QStringLiteral("queueImageUpload")), 0);

        const QString recording = touch(QString(248, QLatin1Char('r')) + QStringLiteral(".avi"));
        // Cancelling the recording dialog still tries to file the recording, and that attempt
        // produces the message checked below.
        inDialog(cancel, [&] { m_service->processRecordedFiles({recording}); });
        QCOMPARE(boxes.lastText(),
                 QStringLiteral("The recording was kept, but its title, keywords and description could not be saved."));
        QVERIFY(QFileInfo::exists(recording));
    }
};

QUILLO_TEST_MAIN(TestMediaLibraryImpl)
#include "tst_MediaLibraryImpl.moc"
