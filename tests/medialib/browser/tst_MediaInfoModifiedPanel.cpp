/*
 * Tests the media information dialog: how it fills its form from a record, how ticking a service
 * asks the upload service, what Save renames, copies and hands to the upload check, and how every
 * way of closing leaves the record. Each test builds a panel, calls loadMedia, and then either
 * inspects the widgets directly or runs the dialog modally through runDialog, whose callback plays
 * the user's actions while exec() waits. Each test gets a fresh UploadFake as the upload service,
 * recording its calls and giving scripted answers, and MessageBoxScript records every box the
 * dialog shows. Files live in one temporary folder for the whole class, and cleanup empties it
 * between tests.
 */
#include "DialogTestFixture.h"
#include "DialogWatchdog.h"
#include "FakeSNService.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaInfoModifiedPanel.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "Screenshot.h"
#include "SettingImpl.h"
#include "TestEnvironment.h"
#include "UploadAccess.h"
#include "UploadFake.h"
#include "UploadImpl.h"
#include "UploadServiceBit.h"
#include "UserFolders.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <memory>
#include <optional>

namespace {

using Panel = MediaInfoModifiedPanel;

// Long enough for a look the share did not hold to have been answered on a loaded machine.
constexpr int kStalledMs = 1000;

// The real upload service over scripted handles, whose access to every service is granted: its own checks of
// what a Save hands it run as in the program.
class GrantingUploadService : public UploadImpl
{
public:
    // Hands the five service handles and the accounts folder to the real UploadImpl, with an empty
    // third argument.
    GrantingUploadService(const std::array<SNService *, 5> &handles, const QString &folder)
        : UploadImpl(handles, folder, {})
    {
    }
    // Grants every service without asking, so ticking a box never opens an access dialog and the
    // Save's own upload checks are what the test exercises.
    bool verifyAccess(uint, QWidget *) override { return true; }
};

// The service bits with the names of their widgets in the form.
struct ServiceWidgets
{
    // Matched against the MediaImpl SERVICE_ constants by box() and link().
    uint bit;
    // Object name of the service's QCheckBox in the form.
    const char *box;
    // Object name of the service's link QPushButton in the form.
    const char *link;
};
// Five rows, one per service box and link; tests that loop over every service loop over this
// table.
const ServiceWidgets kServices[] = {
    {MediaImpl::SERVICE_YOUTUBE, "checkBox_YouTube", "btnYouTube"},
    {MediaImpl::SERVICE_FACEBOOK, "checkBox_Facebook", "btnFacebook"},
    {MediaImpl::SERVICE_PICASA, "checkBox_Picasa", "btnPicasa"},
    {MediaImpl::SERVICE_TWITPIC, "checkBox_Twitter", "btnTwitpic"},
    {MediaImpl::SERVICE_DROPBOX, "checkBox_DropBox", "btnDropBox"},
};

// A record and its one test reference, given back at the end of the test.
struct RecordDeleter
{
    // Gives back the reference the test took with new MediaImpl. The closing tests expect
    // refCount() to be 1 after the dialog ends, so this is the last one they count on.
    void operator()(MediaImpl *record) const { record->release(); }
};
using Record = std::unique_ptr<MediaImpl, RecordDeleter>;

// Linear search of kServices. A bit not in the table gives nullptr, and every caller dereferences
// the result at once, so only listed bits may be passed.
QCheckBox *box(const Panel &panel, uint bit)
{
    // findChild also gives nullptr if the form has no box of that name. Unlike widget(), this
    // helper does not stop the run in that case.
    for (const ServiceWidgets &service : kServices) {
        if (service.bit == bit)
            return panel.findChild<QCheckBox *>(QLatin1String(service.box));
    }
    return nullptr;
}

// Same lookup as box(), returning the service's link button instead.
QPushButton *link(const Panel &panel, uint bit)
{
    for (const ServiceWidgets &service : kServices) {
        if (service.bit == bit)
            return panel.findChild<QPushButton *>(QLatin1String(service.link));
    }
    return nullptr;
}

// Finds a named child of the given type anywhere under the panel.
template<typename T>
T *widget(const Panel &panel, const char *name)
{
    T *found = panel.findChild<T *>(QLatin1String(name));
    // qFatal ends the whole test process, not just the current test, so a renamed form widget
    // stops every later test as well.
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// The form's Save button is the widget named cancelBtn. formAsTheDialogSetsItUp checks that it
// reads "Save" and is the default button.
QPushButton *saveButton(const Panel &panel)
{
    return widget<QPushButton>(panel, "cancelBtn");
}

// Save, as the user clicks it, and the look at the file it asks for answered.
void clickSave(Panel &panel)
{
    // The click starts the Save, whose look at the file may still be running when click() returns.
    saveButton(panel)->click();
    // QTRY_VERIFY keeps processing events until isSaving() turns false, so any rename, message box
    // or close the Save causes has happened before the caller goes on.
    QTRY_VERIFY(!panel.isSaving());
}

// The button named pushButton_save reads "Cancel" in the form, and the tests use it to close the
// dialog with ResultClose.
QPushButton *cancelButton(const Panel &panel)
{
    return widget<QPushButton>(panel, "pushButton_save");
}

// Every text field the tests touch is a QLineEdit, descriptionTextBox included.
QLineEdit *field(const Panel &panel, const char *name)
{
    return widget<QLineEdit>(panel, name);
}

// Runs the dialog modally; inside runs once it is on screen, as the user's actions.
int runDialog(Panel &panel, const std::function<void()> &inside)
{
    // Guards the modal run so that a dialog nobody closes ends the test instead of hanging it.
    DialogWatchdog watchdog;
    // Runs inside once the dialog is on screen. The callback must close the dialog itself, or let
    // the dialog close on its own, for exec() to return.
    ModalAnswerer answerer([&inside](QWidget *) { inside(); });
    // exec() blocks in its own event loop until the dialog closes, and returns the dialog's result
    // code.
    const int result = panel.exec();
    // If the callback never ran, the dialog was never shown modally. The test is failed, but the
    // result is still returned to the caller.
    if (!answerer.answered())
        QTest::qFail("the dialog was not answered", __FILE__, __LINE__);
    return result;
}

} // namespace

// Each private slot is one test. initTestCase runs once, and init and cleanup run around every
// test.
class TestMediaInfoModifiedPanel : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and created once. Only files are removed between tests, so subfolders
    // made during a test stay unless the test removes them.
    QTemporaryDir m_dir;
    // Recreated per test so that recorded calls and scripted answers never leak between tests.
    // withoutAnUploadServiceNothingCanBeChosen resets it early and then expects
    // UploadAccess::service() to be null.
    std::unique_ptr<UploadFake> m_upload;
    // Every test runs under one: a box the dialog opens outside runDialog (a real upload service asking for
    // access, a refusal) must not hang the run either.
    std::optional<DialogTestFixture> m_fixture;

    // Writes the five bytes "media". saveRenamesAndCopiesTheFields relies on this when it expects
    // a size of 5 in the upload check's arguments.
    QString touch(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // qFail records the failure but does not return, so the write below still runs on the
        // unopened file.
        if (!file.open(QIODevice::WriteOnly))
            QTest::qFail(qPrintable(QStringLiteral("cannot write %1").arg(path)), __FILE__, __LINE__);
        file.write("media");
        return path;
    }
    // Creates a file of that name and a record over it. The Record takes ownership of the test's
    // one reference.
    Record record(const QString &name) { return Record(new MediaImpl(touch(name))); }

private Q_SLOTS:
    // Marks the temporary folder with UserFolders and creates the media store's cache folder
    // there, once for all tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        UserFolders::mark(m_dir.path());
        MediaFileStore::getInstance()->makeCacheFolder(m_dir.path());
    }

    // The fixture is created before anything else in the test, so even a box opened outside
    // runDialog cannot hang the run.
    void init()
    {
        m_fixture.emplace();
        m_upload = std::make_unique<UploadFake>();
        // Clears the URLs opened so far, so linksOpenTheirPages counts only the pages its own
        // clicks opened.
        TestEnvironment::clearOpenedUrls();
    }

    // The fixture is torn down first, then the upload fake is released and the folder's files are
    // removed. Without this, for example, a Talk.avi left by one test would turn another test's
    // rename into a replace question.
    void cleanup()
    {
        m_fixture.reset();
        m_upload.reset();
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

    // Checks the form as built, before any record is loaded.
    void formAsTheDialogSetsItUp()
    {
        Panel panel;
        // Minimum and maximum size are equal, so the 513 by 400 dialog cannot be resized.
        QCOMPARE(panel.size(), QSize(513, 400));
        QCOMPARE(panel.minimumSize(), panel.maximumSize());
        QVERIFY(panel.windowFlags().testFlag(Qt::Tool));
        QVERIFY(panel.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Save/Publish image"));
        // The form's two outer buttons trade roles.
        QCOMPARE(saveButton(panel)->text(), QStringLiteral("Save"));
        QVERIFY(saveButton(panel)->isDefault());
        QCOMPARE(cancelButton(panel)->text(), QStringLiteral("Cancel"));
        QVERIFY(!cancelButton(panel)->isDefault());
        // The date editor's calendar popup has its own style sheet, compared here as an exact
        // string.
        QCOMPARE(widget<QDateEdit>(panel, "uploadDateEdit")->calendarWidget()->styleSheet(),
                 QStringLiteral("QWidget{color: black;}"));
    }

    // The shown name drops only the last suffix ("trip.2024.jpg" shows as "trip.2024"). A trailing
    // "_1" is dropped only when the record is loaded as part of a split recording. An empty title
    // shows the shown name.
    void fieldsFromTheRecord_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("multiFile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("titled") << "Lesson.avi" << false << "Waves"
                                << "Lesson"
                                << "Waves";
        QTest::newRow("untitled takes the name") << "Lesson.avi" << false << ""
                                                 << "Lesson"
                                                 << "Lesson";
        QTest::newRow("first part of a split recording") << "Lesson_1.avi" << true << ""
                                                         << "Lesson"
                                                         << "Lesson";
        QTest::newRow("single file keeps its _1") << "Lesson_1.avi" << false << ""
                                                  << "Lesson_1"
                                                  << "Lesson_1";
        QTest::newRow("last suffix only") << "trip.2024.jpg" << false << ""
                                          << "trip.2024"
                                          << "trip.2024";
    }
    // Loads a record with the row's name and title, plus fixed author, description and keywords,
    // and checks each field.
    void fieldsFromTheRecord()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, multiFile);
        QFETCH(QString, title);
        QFETCH(QString, shownName);
        QFETCH(QString, shownTitle);
        Record media = record(fileName);
        media->setTitle(title);
        media->setAuthor(QStringLiteral("Ms Lee"));
        media->setDescription(QStringLiteral("Second lesson"));
        media->setKeywords(QStringLiteral("sea, waves"));
        Panel panel;
        panel.loadMedia(media.get(), multiFile);
        QCOMPARE(field(panel, "lineEdit_fileName")->text(), shownName);
        QCOMPARE(field(panel, "lineEdit_title")->text(), shownTitle);
        // The keywords "sea, waves" are shown joined by a bare comma.
        QCOMPARE(field(panel, "lineEdit_keyword")->text(), QStringLiteral("sea,waves"));
        QCOMPARE(field(panel, "lineEdit_auth_name")->text(), QStringLiteral("Ms Lee"));
        QCOMPARE(field(panel, "descriptionTextBox")->text(), QStringLiteral("Second lesson"));
        // Folder path plus name stay within 240 characters.
        const QFileInfo file(media->path());
        // The name field's limit is 240 minus the folder path's length minus the suffix's length.
        // With a 40-character folder and "avi", the limit is 197.
        QCOMPARE(field(panel, "lineEdit_fileName")->maxLength(),
                 240 - int(file.absolutePath().size()) - int(file.suffix().size()));
        // The upload date starts at today, and no earlier date can be picked.
        QCOMPARE(widget<QDateEdit>(panel, "uploadDateEdit")->date(), QDate::currentDate());
        QCOMPARE(widget<QDateEdit>(panel, "uploadDateEdit")->minimumDate(), QDate::currentDate());
        // Two references while the panel is alive: the test's own and the one the loaded panel
        // holds.
        QCOMPARE(media->refCount(), 2);
    }

    // YouTube's box and link are shown only for a video. The window title says image or video by
    // the file's kind.
    void serviceBoxesAndLinks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("youTubeShown");
        QTest::newRow("image") << "board.jpg"
                               << "Save/Publish image" << false;
        QTest::newRow("video") << "lesson.avi"
                               << "Save/Publish video" << true;
    }
    // Sets three service states and checks how each is drawn.
    void serviceBoxesAndLinks()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(bool, youTubeShown);
        Record media = record(fileName);
        // Queued to Picasa and Dropbox, published on Facebook, nothing yet elsewhere.
        media->setUploadStatus(MediaImpl::SERVICE_PICASA, MediaImpl::STATUS_QUEUED);
        media->setUploadStatus(MediaImpl::SERVICE_DROPBOX, MediaImpl::STATUS_QUEUED);
        media->setUploadStatus(MediaImpl::SERVICE_FACEBOOK, MediaImpl::STATUS_UPLOADED);
        const QUrl page(QStringLiteral("https://social.example/photo?id=7&size=big"));
        media->setFacebookUrl(page);
        Panel panel;
        panel.loadMedia(media.get());
        QCOMPARE(panel.windowTitle(), title);

        // A queued service shows ticked but disabled, with both box and link disabled.
        for (uint queued : {MediaImpl::SERVICE_PICASA, MediaImpl::SERVICE_DROPBOX}) {
            QVERIFY(!box(panel, queued)->isHidden());
            QVERIFY(box(panel, queued)->isChecked());
            QVERIFY(!box(panel, queued)->isEnabled());
            QVERIFY(!link(panel, queued)->isEnabled());
        }
        // An uploaded service hides its box. Its link is enabled and its tooltip is the page's
        // URL.
        QVERIFY(box(panel, MediaImpl::SERVICE_FACEBOOK)->isHidden());
        QVERIFY(link(panel, MediaImpl::SERVICE_FACEBOOK)->isEnabled());
        QCOMPARE(link(panel, MediaImpl::SERVICE_FACEBOOK)->toolTip(), page.toString());
        // A service with no status shows unticked and can be ticked.
        QVERIFY(!box(panel, MediaImpl::SERVICE_TWITPIC)->isChecked());
        QVERIFY(box(panel, MediaImpl::SERVICE_TWITPIC)->isEnabled());
        QCOMPARE(!box(panel, MediaImpl::SERVICE_YOUTUBE)->isHidden(), youTubeShown);
        QCOMPARE(!link(panel, MediaImpl::SERVICE_YOUTUBE)->isHidden(), youTubeShown);
        // Loading changes no status.
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_QUEUED));
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_TWITPIC), int(MediaImpl::STATUS_NONE));
    }

    // Checks that a link opens the record's page for that service.
    void linksOpenTheirPages()
    {
        Record media = record(QStringLiteral("lesson.avi"));
        const QUrl page(QStringLiteral("https://video.example/watch?v=abc"));
        media->setYoutubeUrl(page);
        Panel panel;
        panel.loadMedia(media.get());
        link(panel, MediaImpl::SERVICE_YOUTUBE)->click();
        // TestEnvironment records the URLs the dialog asks to open, so here exactly the one
        // YouTube page.
        QCOMPARE(TestEnvironment::openedUrls(), QList<QUrl>{page});
        // A service without a page opens nothing.
        panel.onClickDropBox();
        QCOMPARE(TestEnvironment::openedUrls().size(), 1);
    }

    // The upload fake answers verifyAccess with the row's value.
    void tickingAskTheUploadService_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }
    // Ticking a service's box asks the upload service for access, and the answer decides the box
    // and the record's status.
    void tickingAskTheUploadService()
    {
        QFETCH(bool, granted);
        m_upload->setAnswer(QStringLiteral("verifyAccess"), granted);
        Record media = record(QStringLiteral("board.jpg"));
        Panel panel;
        panel.loadMedia(media.get());
        box(panel, MediaImpl::SERVICE_TWITPIC)->setChecked(true);
        // verifyAccess receives the service bit and the panel as the parent for any question it
        // asks.
        QCOMPARE(m_upload->lastArgs(QStringLiteral("verifyAccess")),
                 (QVariantList{uint(MediaImpl::SERVICE_TWITPIC), QVariant::fromValue<QWidget *>(&panel)}));
        // A refusal unticks the box again, and the status stays NONE. A grant keeps the tick and
        // marks the service CHOSEN at once.
        QCOMPARE(box(panel, MediaImpl::SERVICE_TWITPIC)->isChecked(), granted);
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_TWITPIC),
                 int(granted ? MediaImpl::STATUS_CHOSEN : MediaImpl::STATUS_NONE));
        // Unticking takes CHOSEN back to NONE.
        box(panel, MediaImpl::SERVICE_TWITPIC)->setChecked(false);
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_TWITPIC), int(MediaImpl::STATUS_NONE));
    }

    // Only services ticked at Save time reach the upload check, and only they end up CHOSEN.
    void saveSubmitsOnlyWhatIsTicked()
    {
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        // A "chosen" status read from the file shows unticked, so it is not sent, and it is not kept.
        Record media = record(QStringLiteral("lesson.avi"));
        // A CHOSEN status stored in the record is loaded unticked, and loading leaves it unchanged
        // until Save.
        media->setUploadStatus(MediaImpl::SERVICE_FACEBOOK, MediaImpl::STATUS_CHOSEN);
        Panel panel;
        panel.loadMedia(media.get());
        QVERIFY(!box(panel, MediaImpl::SERVICE_FACEBOOK)->isChecked());
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_FACEBOOK), int(MediaImpl::STATUS_CHOSEN));
        const int result = runDialog(panel, [&] {
            box(panel, MediaImpl::SERVICE_PICASA)->setChecked(true);
            clickSave(panel);
        });
        QCOMPARE(result, int(Panel::ResultSave));
        // The first argument of the upload check is the service bit, here Picasa alone.
        QCOMPARE(m_upload->lastArgs(QStringLiteral("checkVideoUploadInputs")).value(0).toUInt(),
                 uint(MediaImpl::SERVICE_PICASA));
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_CHOSEN));
        // Save clears the CHOSEN status that was never ticked.
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_FACEBOOK), int(MediaImpl::STATUS_NONE));
    }

    // The four ways to close without Save, each with the result exec() returns: trash, Cancel,
    // Escape and the window's close button.
    void closingWithoutSaveChoosesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("trash") << "trash" << int(Panel::ResultTrash);
        QTest::newRow("cancel") << "cancel" << int(Panel::ResultClose);
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("window close button") << "close" << int(QDialog::Rejected);
    }
    // Ticks a service inside the dialog, closes it one of the four ways, and checks what is left
    // behind.
    void closingWithoutSaveChoosesNothing()
    {
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        // However the dialog closes without Save, it gives the record back, stops watching the file and
        // leaves no service "chosen".
        QFETCH(QString, how);
        QFETCH(int, result);
        Record media = record(QStringLiteral("lesson.avi"));
        media->setUploadStatus(MediaImpl::SERVICE_FACEBOOK, MediaImpl::STATUS_CHOSEN);
        Panel panel;
        panel.loadMedia(media.get());
        const int ended = runDialog(panel, [&] {
            box(panel, MediaImpl::SERVICE_DROPBOX)->setChecked(true);
            QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_DROPBOX), int(MediaImpl::STATUS_CHOSEN));
            if (how == QLatin1String("trash"))
                widget<QPushButton>(panel, "pushButton_trashCan")->click();
            else if (how == QLatin1String("cancel"))
                cancelButton(panel)->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(&panel, Qt::Key_Escape);
            else
                panel.close();
        });
        QCOMPARE(ended, result);
        // Back to the test's one reference: the panel gave its reference back on closing.
        QCOMPARE(media->refCount(), 1);
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_DROPBOX), int(MediaImpl::STATUS_NONE));
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_FACEBOOK), int(MediaImpl::STATUS_NONE));
        // No upload check runs without Save.
        QCOMPARE(m_upload->count(QStringLiteral("checkVideoUploadInputs")), 0);

        // The file moved or deleted later by the browser stirs no hidden dialog.
        MessageBoxScript boxes;
        // The dialog is hidden now. Removing its file must show no box within the 200 ms wait, so
        // the file watch ended with the dialog.
        QVERIFY(QFile::remove(media->path()));
        QTest::qWait(200);
        QVERIFY(boxes.shown().isEmpty());
    }

    // Deleting the shown file while the dialog is open ends it with ResultClose and one "File
    // error" box.
    void fileDeletedWhileOpenEndsTheDialog()
    {
        Record media = record(QStringLiteral("board.jpg"));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        const int result = runDialog(panel, [&] {
            // A change of content is no reason to close.
            QFile file(media->path());
            // Appending changes the file's content but not its existence. After 100 ms the dialog
            // must still be on screen.
            QVERIFY(file.open(QIODevice::Append));
            file.write("more");
            file.close();
            QTest::qWait(100);
            QVERIFY(panel.isVisible());
            // The removal then closes the dialog from within exec(), which is how runDialog
            // returns.
            QVERIFY(QFile::remove(media->path()));
        });
        QCOMPARE(result, int(Panel::ResultClose));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("File error"));
        QCOMPARE(boxes.lastText(), QStringLiteral("File does not exist"));
        // Closing on a deleted file also gives the record's reference back.
        QCOMPARE(media->refCount(), 1);
    }

    // With a split recording, the typed name "Talk" is saved as "Talk_1.avi" and the title "Intro"
    // as "Intro_1". A single file keeps them as typed.
    void saveRenamesAndCopiesTheFields_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("multiFile");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("savedTitle");
        QTest::newRow("single file") << "Lesson.avi" << false << "Talk.avi"
                                     << "Intro";
        QTest::newRow("split recording") << "Lesson_1.avi" << true << "Talk_1.avi"
                                         << "Intro_1";
    }
    // Fills every field, picks tomorrow at 9:30, saves, and checks the renamed file, the record
    // and the upload check's arguments.
    void saveRenamesAndCopiesTheFields()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, multiFile);
        QFETCH(QString, savedName);
        QFETCH(QString, savedTitle);
        Record media = record(fileName);
        Panel panel;
        panel.loadMedia(media.get(), multiFile);
        const QDate tomorrow = QDate::currentDate().addDays(1);
        const int result = runDialog(panel, [&] {
            field(panel, "lineEdit_fileName")->setText(QStringLiteral("Talk"));
            field(panel, "lineEdit_title")->setText(QStringLiteral("Intro"));
            // Keywords are split on commas and trimmed, empty items are dropped and exact
            // duplicates removed, so the list becomes "sea" and "Sea", case kept.
            field(panel, "lineEdit_keyword")->setText(QStringLiteral(" sea, Sea ,,sea"));
            field(panel, "lineEdit_auth_name")->setText(QStringLiteral("Ms Lee"));
            field(panel, "descriptionTextBox")->setText(QStringLiteral("Waves and tides"));
            widget<QDateEdit>(panel, "uploadDateEdit")->setDate(tomorrow);
            widget<QTimeEdit>(panel, "uploadTimeEdit")->setTime(QTime(9, 30));
            clickSave(panel);
        });
        QCOMPARE(result, int(Panel::ResultSave));
        const QString renamed = m_dir.filePath(savedName);
        QVERIFY(QFileInfo::exists(renamed));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(fileName)));
        QCOMPARE(media->path(), renamed);
        QCOMPARE(media->title(), savedTitle);
        QCOMPARE(media->keywords(), (QStringList{QStringLiteral("sea"), QStringLiteral("Sea")}));
        QCOMPARE(media->author(), QStringLiteral("Ms Lee"));
        QCOMPARE(media->description(), QStringLiteral("Waves and tides"));
        // The upload time is the picked date and time together.
        QCOMPARE(media->uploadTime(), QDateTime(tomorrow, QTime(9, 30)));
        // With no service ticked, the first argument is 0. The rest are the new path, the
        // five-byte size written by touch, the saved title, author, description and keyword list.
        QCOMPARE(m_upload->lastArgs(QStringLiteral("checkVideoUploadInputs")),
                 (QVariantList{0u, renamed, qint64(5), savedTitle, QStringLiteral("Ms Lee"),
                               QStringLiteral("Waves and tides"),
                               QStringList{QStringLiteral("sea"), QStringLiteral("Sea")}}));
        // getInstance hands out a reference, which release() gives back after the check.
        SettingImpl *settings = SettingImpl::getInstance();
        // Save also stores the chosen time as the "Upload Time" setting.
        QCOMPARE(settings->value(QStringLiteral("Upload Time")).toTime(), QTime(9, 30));
        settings->release();
        QCOMPARE(media->refCount(), 1);
    }

    // The upload's check of a Save with a service chosen takes the file's size from the Save's look on the
    // file's threads: a file on a share that stalls holds that look, never the window, and an empty file is
    // refused once the share answers.
    void uploadCheckOfAStalledFileLeavesTheWindowFree()
    {
        // Folder for the real service's account data, removed at the end of the test.
        QTemporaryDir accounts;
        std::array<std::unique_ptr<FakeSNService>, 5> fakes;
        std::array<SNService *, 5> handles{};
        // One FakeSNService per upload service name, all owned by fakes so that they outlive the
        // service built on them.
        for (size_t i = 0; i < kUploadServiceNames.size(); ++i) {
            fakes[i] = std::make_unique<FakeSNService>(kUploadServiceNames[i].name.toString());
            handles[i] = fakes[i].get();
        }
        // The real UploadImpl, so the empty-file refusal comes from the program's own check rather
        // than the fake.
        GrantingUploadService service(handles, accounts.path());
        // The dialog reaches this service instead of the per-test fake until the provider is
        // cleared below. That is done before service goes out of scope at the end of the function.
        UploadAccess::setProvider([&service] { return static_cast<UploadIntf *>(&service); });
        const QString path = m_dir.filePath(QStringLiteral("empty.avi"));
        // Opening for writing creates the file, and the temporary QFile closes it at once, so its
        // size is zero.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        Record media(new MediaImpl(path));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        const int result = runDialog(panel, [&] {
            box(panel, MediaImpl::SERVICE_DROPBOX)->setChecked(true);
            // From here on, opens and stats under the test folder stall until released, as on a
            // share that stops answering.
            UserFolders::hold(m_dir.path(), FileCallGuard::Open | FileCallGuard::Stat);
            // A plain click rather than clickSave, which would wait for the held look to finish.
            saveButton(panel)->click();
            // The window goes on while the share holds the look (and the guard ends the test at a call of its own).
            QTest::qWait(kStalledMs);
            // After one second the Save is still waiting on the file, yet the window keeps
            // handling events and has shown no box.
            QVERIFY(panel.isSaving());
            QVERIFY(boxes.shown().isEmpty());
            UserFolders::release(m_dir.path());
            // The wait scales with the test time scale. At a scale of 1 it is 1000 × 1 × 10 = 10
            // seconds.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.lastText(), QStringLiteral("File size is zero!"),
                                      kStalledMs * TestTimeScale::total() * 10);
            // The refusal keeps the dialog open, so Cancel closes it and exec() returns
            // ResultClose.
            QVERIFY(panel.isVisible());
            cancelButton(panel)->click();
        });
        UploadAccess::setProvider({});
        QCOMPARE(result, int(Panel::ResultClose));
        // Only the zero-size refusal was shown.
        QCOMPARE(boxes.shown().size(), 1);
    }

    // The first two refusals close the dialog. An empty name leaves it open for correction.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("file gone") << "gone"
                                   << "File does not exist." << false;
        QTest::newRow("file in use") << "in use"
                                     << "File is in use." << false;
        QTest::newRow("empty name") << "empty name"
                                    << "File name cannot be empty." << true;
    }
    // Makes Save fail in the row's way and checks the message, whether the dialog closed, and that
    // no upload check ran.
    void saveRefusals()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        QFETCH(bool, staysOpen);
        Record media = record(QStringLiteral("lesson.avi"));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        int result = -1;
        runDialog(panel, [&] {
            if (problem == QLatin1String("gone")) {
                // Removed just before Save, before the watch has told the dialog.
                const QString path = media->path();
                QFile::remove(path);
                clickSave(panel);
            } else if (problem == QLatin1String("in use")) {
                // What cannot be opened for writing: a folder standing where the file was (root opens any file).
                QFile::remove(media->path());
                // A folder at the file's path cannot be opened for writing, so Save sees the file
                // as in use. It is removed again right after the Save.
                QDir().mkdir(media->path());
                clickSave(panel);
                QDir().rmdir(media->path());
            } else {
                field(panel, "lineEdit_fileName")->clear();
                clickSave(panel);
            }
            // The result is read before any Cancel click below, which would change it. -1 means
            // the dialog was still open.
            result = panel.isVisible() ? -1 : panel.result();
            if (panel.isVisible())
                cancelButton(panel)->click();
        });
        QVERIFY(!boxes.shown().isEmpty());
        QCOMPARE(boxes.shown().first().text, message);
        // The refusal boxes have no title.
        QCOMPARE(boxes.shown().first().title, QString());
        if (problem == QLatin1String("in use")) {
            // Which file, and what lets the next Save through.
            const QString details = boxes.shown().first().informativeText;
            // The informative text names the file in the platform's separators and tells how to
            // save again.
            QVERIFY2(details.contains(QDir::toNativeSeparators(media->path())), qPrintable(details));
            QVERIFY2(details.contains(QStringLiteral("then open the file's information again and save")),
                     qPrintable(details));
        }
        QCOMPARE(result, staysOpen ? -1 : int(Panel::ResultClose));
        // A refused Save never reaches the upload check.
        QCOMPARE(m_upload->count(QStringLiteral("checkVideoUploadInputs")), 0);
    }

    // The answer MessageBoxScript gives to the replace question.
    void replaceQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }
    // Renaming onto an existing file asks before replacing it.
    void replaceQuestion()
    {
        QFETCH(int, answer);
        Record media = record(QStringLiteral("lesson.avi"));
        const QString other = touch(QStringLiteral("Talk.avi"));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        // The scripted answer is given to the next box shown, here the replace question.
        boxes.answerNext(QMessageBox::StandardButton(answer));
        bool stayedOpen = false;
        const int result = runDialog(panel, [&] {
            field(panel, "lineEdit_fileName")->setText(QStringLiteral("Talk"));
            clickSave(panel);
            stayedOpen = panel.isVisible();
            if (stayedOpen) {
                // After No, the name field holds the record's own name again, fully selected for
                // retyping.
                QCOMPARE(field(panel, "lineEdit_fileName")->text(), QStringLiteral("lesson"));
                QCOMPARE(field(panel, "lineEdit_fileName")->selectedText(), QStringLiteral("lesson"));
                cancelButton(panel)->click();
            }
        });
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Rename file"));
        QCOMPARE(boxes.lastText(), QStringLiteral("Destination file exists. Do you want to replace it?"));
        // The question offers Yes and No, with No as the default.
        QCOMPARE(boxes.shown().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(boxes.shown().first().defaultButton, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            // After Yes, the record now points at the replaced file's path and the old name is
            // gone.
            QCOMPARE(result, int(Panel::ResultSave));
            QCOMPARE(media->path(), other);
            QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("lesson.avi"))));
        } else {
            // After No, both files remain and the record keeps its path.
            QVERIFY(stayedOpen);
            QVERIFY(QFileInfo::exists(other));
            QCOMPARE(media->path(), m_dir.filePath(QStringLiteral("lesson.avi")));
        }
    }

    // A new name that differs from the record's own only in letter case is saved without any
    // question.
    void letterCaseOfTheOwnNameAsksNothing()
    {
        Record media = record(QStringLiteral("lesson.avi"));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        const int result = runDialog(panel, [&] {
            field(panel, "lineEdit_fileName")->setText(QStringLiteral("Lesson"));
            clickSave(panel);
        });
        QCOMPARE(result, int(Panel::ResultSave));
        QVERIFY(boxes.shown().isEmpty());
    }

    // The upload check fails, the dialog stays open on the already renamed file, and the file
    // watch follows the rename.
    void failedInputCheckKeepsTheRenamedFileOpen()
    {
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        // The upload service's own warning runs an event loop of its own, as a message box does, after the
        // file was renamed under the dialog's watch.
        m_upload->setAnswerFunction(QStringLiteral("checkVideoUploadInputs"), [](const QVariantList &) {
            QTest::qWait(300);
            return QVariant(-2000);
        });
        Record media = record(QStringLiteral("board.jpg"));
        Panel panel;
        panel.loadMedia(media.get());
        MessageBoxScript boxes;
        bool stayedOpen = false;
        const int result = runDialog(panel, [&] {
            field(panel, "lineEdit_fileName")->setText(QStringLiteral("Tides"));
            box(panel, MediaImpl::SERVICE_PICASA)->setChecked(true);
            // A 1025-character description is typed in.
            field(panel, "descriptionTextBox")->setText(QString(1025, QLatin1Char('x')));
            clickSave(panel);
            stayedOpen = panel.isVisible();
            // After the failed check, focus is on the title field.
            QCOMPARE(QApplication::focusWidget(), field(panel, "lineEdit_title"));
            // The rename happened before the check, so the file is at its new name.
            QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("Tides.jpg"))));
            // The watch follows the file: deleting it now still ends the dialog.
            QFile::remove(m_dir.filePath(QStringLiteral("Tides.jpg")));
        });
        QVERIFY(stayedOpen);
        QCOMPARE(result, int(Panel::ResultClose));
        QCOMPARE(boxes.lastText(), QStringLiteral("File does not exist"));
        // The only box recorded is the file error: the fake's answer opened none.
        QCOMPARE(boxes.shown().size(), 1);
    }

    // An upload outcome stored while the dialog is open is picked up by reloadUploadState without
    // losing the user's edits.
    void uploadFinishingWhileOpenRefreshesInPlace()
    {
        m_upload->setAnswer(QStringLiteral("verifyAccess"), true);
        MediaFileStore *store = MediaFileStore::getInstance();
        Record media = record(QStringLiteral("lesson.avi"));
        media->setUploadStatus(MediaImpl::SERVICE_YOUTUBE, MediaImpl::STATUS_QUEUED);
        // Stores the record's information so the second record below can read it back.
        store->writeInfo(media.get());
        Panel panel;
        panel.loadMedia(media.get());
        const QUrl page(QStringLiteral("https://video.example/watch?v=done"));
        const int result = runDialog(panel, [&] {
            field(panel, "lineEdit_title")->setText(QStringLiteral("Edited title"));
            box(panel, MediaImpl::SERVICE_DROPBOX)->setChecked(true);
            // Meanwhile the upload succeeds and its outcome is stored in the information file.
            auto *stored = new MediaImpl(media->path());
            store->readInfo(stored);
            stored->setUploadStatus(MediaImpl::SERVICE_YOUTUBE, MediaImpl::STATUS_UPLOADED);
            stored->setYoutubeUrl(page);
            stored->setYoutubeID(QStringLiteral("Y-42"));
            store->writeInfo(stored);
            stored->release();
            // Refreshes only the upload state: the link turns live and the box hides, while the
            // edited title and the Dropbox tick stay.
            panel.reloadUploadState();

            QVERIFY(link(panel, MediaImpl::SERVICE_YOUTUBE)->isEnabled());
            QCOMPARE(link(panel, MediaImpl::SERVICE_YOUTUBE)->toolTip(), page.toString());
            QVERIFY(box(panel, MediaImpl::SERVICE_YOUTUBE)->isHidden());
            QCOMPARE(field(panel, "lineEdit_title")->text(), QStringLiteral("Edited title"));
            QVERIFY(box(panel, MediaImpl::SERVICE_DROPBOX)->isChecked());
            Screenshot::save(&panel, QStringLiteral("information-after-upload"));
            clickSave(panel);
        });
        QCOMPARE(result, int(Panel::ResultSave));
        QCOMPARE(media->title(), QStringLiteral("Edited title"));
        QCOMPARE(media->youtubeUrl(), page);
        QCOMPARE(media->youtubeID(), QStringLiteral("Y-42"));
        // The saved record carries both the edited title and the stored upload outcome, and only
        // Dropbox goes to the upload check.
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_YOUTUBE), int(MediaImpl::STATUS_UPLOADED));
        QCOMPARE(m_upload->lastArgs(QStringLiteral("checkVideoUploadInputs")).value(0).toUInt(),
                 uint(MediaImpl::SERVICE_DROPBOX));
    }

    // Same as above but without reloadUploadState. Save itself picks up the stored Picasa outcome
    // rather than writing back the record as loaded.
    void saveNeverWritesBackAStaleRecord()
    {
        // Even when nobody told the dialog, what Save hands back carries the stored outcome of an upload.
        MediaFileStore *store = MediaFileStore::getInstance();
        Record media = record(QStringLiteral("board.jpg"));
        media->setUploadStatus(MediaImpl::SERVICE_PICASA, MediaImpl::STATUS_QUEUED);
        store->writeInfo(media.get());
        Panel panel;
        panel.loadMedia(media.get());
        const QUrl page(QStringLiteral("https://photos.example/p/9"));
        const int result = runDialog(panel, [&] {
            auto *stored = new MediaImpl(media->path());
            store->readInfo(stored);
            stored->setUploadStatus(MediaImpl::SERVICE_PICASA, MediaImpl::STATUS_UPLOADED);
            stored->setPicasaUrl(page);
            store->writeInfo(stored);
            stored->release();
            clickSave(panel);
        });
        QCOMPARE(result, int(Panel::ResultSave));
        QCOMPARE(media->picasaUrl(), page);
        QCOMPARE(media->uploadStatus(MediaImpl::SERVICE_PICASA), int(MediaImpl::STATUS_UPLOADED));
    }

    // Without an upload service, no service box is shown. Existing links still work, and Save
    // still succeeds.
    void withoutAnUploadServiceNothingCanBeChosen()
    {
        m_upload.reset();
        QCOMPARE(UploadAccess::service(), nullptr);
        Record media = record(QStringLiteral("lesson.avi"));
        const QUrl page(QStringLiteral("https://video.example/watch?v=old"));
        media->setYoutubeUrl(page);
        Panel panel;
        panel.loadMedia(media.get());
        for (const ServiceWidgets &service : kServices)
            QVERIFY(box(panel, service.bit)->isHidden());
        QVERIFY(link(panel, MediaImpl::SERVICE_YOUTUBE)->isEnabled());
        const int result = runDialog(panel, [&] { clickSave(panel); });
        QCOMPARE(result, int(Panel::ResultSave));
    }

    // The earliest time follows the chosen date. A later date allows 00:00, and today allows
    // nothing before now.
    void dateLimitsTheTime()
    {
        Record media = record(QStringLiteral("board.jpg"));
        Panel panel;
        panel.loadMedia(media.get());
        auto *date = widget<QDateEdit>(panel, "uploadDateEdit");
        auto *time = widget<QTimeEdit>(panel, "uploadTimeEdit");
        date->setDate(QDate::currentDate().addDays(2));
        QCOMPARE(time->minimumTime(), QTime(0, 0));
        const QTime before = QTime::currentTime();
        date->setDate(QDate::currentDate());
        // The minimum must lie between one second before the date was set and the moment of the
        // check.
        QVERIFY(time->minimumTime() >= before.addSecs(-1));
        QVERIFY(time->minimumTime() <= QTime::currentTime());
    }

    // The information mode shows the record without allowing edits. Setting the editing mode back
    // and loading again restores the editing form.
    void publishInformationModeIsReadOnly()
    {
        Record media = record(QStringLiteral("lesson.avi"));
        Panel panel;
        // The mode is set before loadMedia both times.
        panel.setMode(Panel::ModePublishInformation);
        panel.loadMedia(media.get());
        QCOMPARE(panel.windowTitle(), QStringLiteral("Delete video"));
        QCOMPARE(widget<QLabel>(panel, "publishSettingLabel")->text(), QStringLiteral("Publish Information"));
        for (const char *name :
             {"lineEdit_fileName", "lineEdit_title", "lineEdit_auth_name", "lineEdit_keyword", "descriptionTextBox"})
            QVERIFY(!field(panel, name)->isEnabled());
        QVERIFY(widget<QDateEdit>(panel, "uploadDateEdit")->isHidden());
        QVERIFY(widget<QTimeEdit>(panel, "uploadTimeEdit")->isHidden());
        QVERIFY(widget<QLabel>(panel, "label")->isHidden());
        for (const ServiceWidgets &service : kServices)
            QVERIFY(!box(panel, service.bit)->isEnabled());
        // Save is disabled, while trash and Cancel stay usable.
        QVERIFY(!saveButton(panel)->isEnabled());
        QVERIFY(widget<QPushButton>(panel, "pushButton_trashCan")->isEnabled());
        QVERIFY(cancelButton(panel)->isEnabled());

        panel.setMode(Panel::ModePublishSetting);
        panel.loadMedia(media.get());
        QCOMPARE(panel.windowTitle(), QStringLiteral("Save/Publish video"));
        QVERIFY(saveButton(panel)->isEnabled());
        QVERIFY(field(panel, "lineEdit_title")->isEnabled());
        QVERIFY(!widget<QDateEdit>(panel, "uploadDateEdit")->isHidden());
    }

    // isShowingFile is true only while the dialog is on screen, and matches the path exactly,
    // letter case included.
    void isShowingFileOnlyWhileShown()
    {
        Record media = record(QStringLiteral("lesson.avi"));
        Panel panel;
        panel.loadMedia(media.get());
        QVERIFY(!panel.isShowingFile(media->path()));
        runDialog(panel, [&] {
            QVERIFY(panel.isShowingFile(media->path()));
            QVERIFY(!panel.isShowingFile(media->path().toUpper()));
            cancelButton(panel)->click();
        });
        QVERIFY(!panel.isShowingFile(media->path()));
    }

    // Saves a picture of a split video with queued and uploaded services. onClickClose then closes
    // the panel shown for the picture.
    void screenshotOfALoadedVideo()
    {
        Record media = record(QStringLiteral("Waves and tides_1.avi"));
        media->setTitle(QStringLiteral("Waves and tides"));
        media->setAuthor(QStringLiteral("Ms Lee"));
        media->setKeywords(QStringLiteral("sea, physics, waves"));
        media->setDescription(QStringLiteral("Second lesson of the waves unit"));
        media->setUploadStatus(MediaImpl::SERVICE_DROPBOX, MediaImpl::STATUS_QUEUED);
        media->setFacebookUrl(QUrl(QStringLiteral("https://social.example/v/1")));
        media->setUploadStatus(MediaImpl::SERVICE_FACEBOOK, MediaImpl::STATUS_UPLOADED);
        Panel panel;
        panel.loadMedia(media.get(), true);
        QVERIFY(!DialogTestFixture::showForPicture(&panel, QStringLiteral("information-loaded")).isEmpty());
        panel.onClickClose();
    }
};

QUILLO_TEST_MAIN(TestMediaInfoModifiedPanel)
#include "tst_MediaInfoModifiedPanel.moc"
