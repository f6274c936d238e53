/*
 * Runs MediaViewOperations against real files in a fixture folder that init creates and cleanup
 * drops, covering protected paths, the context menu, folder surveys, delete questions and dialogs,
 * drag data, and drops that copy or move through queued transfers. Each test builds its own
 * operations object on the parent widget made in init. Modal questions are scripted or recorded
 * through MessageBoxScript and ModalAnswerer. Work the operations send to other threads is awaited
 * with QTRY macros, or held back with TreeReaderHold or UserFolders::hold, so the order of GUI
 * events and background results can be checked step by step.
 */
#include "DeleteFolderDialog.h"
#include "DeleteInfoDialog.h"
#include "DialogTestFixture.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibraryDatabase.h"
#include "MediaViewOperations.h"
#include "MessageBoxScript.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "TreeReaderHold.h"
#include "UserFolders.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class TestMediaViewOperations : public QObject
{
    Q_OBJECT

private:
    // Optional so a new fixture is built in init and destroyed in cleanup for every test function,
    // not once for the whole object.
    std::optional<DialogTestFixture> m_fixture;
    // Parent widget handed to every MediaViewOperations; reset in cleanup before the fixture goes.
    std::unique_ptr<QWidget> m_view;

    // Only maps a relative name into the fixture folder; nothing is created on disk.
    QString path(const QString &relative) const { return m_fixture->filePath(relative); }
    // Writes the file and returns its full path; the default content is not empty, so contentOf
    // can tell a written file from a missing one.
    QString makeFile(const QString &relative, const QByteArray &content = "media")
    {
        return TestMedia::writeFile(path(relative), content);
    }
    // Stores a title, keywords and YouTube upload status for a file through the store's writeInfo,
    // after making the cache folder in the file's own folder; the survey, move and replace tests
    // depend on these records.
    static void describe(const QString &file, const QString &title, const QString &keywords = QString(),
                         int youtubeStatus = MediaImpl::STATUS_NONE)
    {
        MediaFileStore *store = MediaFileStore::getInstance();
        store->makeCacheFolder(QFileInfo(file).absolutePath());
        MediaImpl record(file);
        record.setTitle(title);
        record.setKeywords(keywords);
        record.setUploadStatus(MediaImpl::SERVICE_YOUTUBE, youtubeStatus);
        store->writeInfo(&record);
    }
    // Reads the stored information back through a fresh record, so a title that follows a move
    // proves the information file went with it.
    static QString titleOf(const QString &file)
    {
        MediaImpl record(file);
        MediaFileStore::getInstance()->readInfo(&record);
        return record.title();
    }
    // A file that cannot be opened gives an empty array, which never equals the non-empty contents
    // the tests compare against.
    static QByteArray contentOf(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Wraps the URLs in an owned QMimeData so the drag and drop calls get a raw pointer while the
    // test keeps ownership.
    static std::unique_ptr<QMimeData> urls(const QList<QUrl> &list)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls(list);
        return mime;
    }

private Q_SLOTS:
    // Clears the image shown full-size, because a shown image makes a move answer "This file is in
    // use".
    void init()
    {
        m_fixture.emplace(QStringLiteral("Ops"));
        m_view = std::make_unique<QWidget>();
        MediaFileStore::getInstance()->setShowingImage(QString());
    }
    // Held folders are released first, so no transfer thread stays blocked on a share after the
    // test ends; the shown image is cleared again for the next test.
    void cleanup()
    {
        UserFolders::releaseAll();
        MediaFileStore::getInstance()->setShowingImage(QString());
        m_view.reset();
        m_fixture.reset();
    }

    // An entry protects the path it holds and the folders above it, letter case aside.
    void protection_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("protectedPath");
        QTest::addColumn<QString>("warning");
        QTest::newRow("its folder") << "a" << true << "This folder is in use";
        QTest::newRow("the folder holding it") << "a/b" << true << "This folder is in use";
        QTest::newRow("the file itself") << "a/b/pic.jpg" << true << "This file is in use";
        // A file next to the protected one is not protected, and no box is shown, so the last text
        // stays empty.
        QTest::newRow("a neighbour") << "a/b/other.jpg" << false << "";
    }
    void protection()
    {
        QFETCH(QString, relative);
        makeFile(QStringLiteral("a/b/pic.jpg"));
        makeFile(QStringLiteral("a/b/other.jpg"));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        // Appending the same path twice keeps a single entry, as the size check below shows.
        operations.appendProtectedPath(path(QStringLiteral("a/b/pic.jpg")).toLower());
        operations.appendProtectedPath(path(QStringLiteral("a/b/pic.jpg")).toLower());
        QCOMPARE(operations.protectedPaths().size(), 1);
        MessageBoxScript boxes;
        // A row without the .jpg suffix names a folder, and the folder flag picks the folder
        // warning over the file warning.
        const bool folder = !relative.endsWith(QStringLiteral(".jpg"));
        QTEST(operations.isProtected(path(relative), folder), "protectedPath");
        // A protected hit shows its warning in a message box; the script records it instead of
        // blocking.
        QTEST(boxes.lastText(), "warning");
        // Once the entry is removed, no path in the table is protected any more, including the
        // folders above it.
        operations.removeProtectedPath(path(QStringLiteral("a/b/pic.jpg")).toLower());
        QVERIFY(!operations.isProtected(path(relative), folder));
    }

    void menuHasDeleteAndRename()
    {
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        // Exactly two actions, Delete then Rename; the new-folder action is not among them.
        QCOMPARE(operations.menu()->actions().size(), 2);
        QCOMPARE(operations.menu()->actions().at(0)->text(), QStringLiteral("Delete"));
        QCOMPARE(operations.menu()->actions().at(1)->text(), QStringLiteral("Rename"));
        // A plain file makes prepareMenu return true and enables Delete and Rename; the root "/"
        // makes it return false.
        QVERIFY(operations.prepareMenu(makeFile(QStringLiteral("x.jpg"))));
        QVERIFY(operations.deleteAction()->isEnabled() && operations.renameAction()->isEnabled());
        QVERIFY(!operations.newFolderAction()->isEnabled());
        QVERIFY(!operations.prepareMenu(QStringLiteral("/")));
    }

    // What the survey finds in a folder, per view rule; false only for visible, writable media never
    // chosen for upload.
    void survey_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<QList<int>>("counts"); // nonMedia, hidden, uploadedBefore, uploading, readOnly, total
        const int list = int(MediaViewOperations::SurveyRule::List);
        const int thumbs = int(MediaViewOperations::SurveyRule::Thumbnail);
        // The file in "sub" is counted too, so subfolders are surveyed, and ".JPG" counts as media
        // whatever the letter case.
        QTest::newRow("two plain JPEGs") << list << QStringList{"x/a.jpg", "x/sub/b.JPG"} << false
                                         << QList<int>{0, 0, 0, 0, 0, 2};
        // A hidden media file counts both as hidden and in the total.
        QTest::newRow("hidden JPEG") << list << QStringList{"x/.a.jpg"} << true << QList<int>{0, 1, 0, 0, 0, 1};
        QTest::newRow("text file") << list << QStringList{"x/notes.txt"} << true << QList<int>{1, 0, 0, 0, 0, 1};
        QTest::newRow("queued") << list << QStringList{"x/queued.avi"} << true << QList<int>{0, 0, 0, 1, 0, 1};
        QTest::newRow("uploaded") << list << QStringList{"x/up.png"} << true << QList<int>{0, 0, 1, 0, 0, 1};
        // The same .tif counts as media under the List rule but as non-media under the Thumbnail
        // rule, so it needs attention only among thumbnails.
        QTest::newRow(".tif in the list") << list << QStringList{"x/scan.tif"} << false << QList<int>{0, 0, 0, 0, 0, 1};
        QTest::newRow(".tif among thumbnails")
            << thumbs << QStringList{"x/scan.tif"} << true << QList<int>{1, 0, 0, 0, 0, 1};
    }
    void survey()
    {
        QFETCH(int, rule);
        QFETCH(QStringList, files);
        QFETCH(bool, attention);
        QFETCH(QList<int>, counts);
        for (const QString &file : files) {
            const QString made = makeFile(file);
            // Files named "queued" or "up." get an information record with an upload status, which
            // the survey then counts as uploading or as uploaded before.
            if (file.contains(QStringLiteral("queued")))
                describe(made, QString(), QString(), MediaImpl::STATUS_QUEUED);
            else if (file.contains(QStringLiteral("up.")))
                describe(made, QString(), QString(), MediaImpl::STATUS_UPLOADED);
        }
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule(rule));
        DeleteCounts found;
        const UserFolders::TestsOwn own;
        // The return value is the attention flag; the counts are filled into found.
        QCOMPARE(operations.countFolderContents(path(QStringLiteral("x")), found), attention);
        QCOMPARE((QList<int>{found.nonMedia, found.hiddenMedia, found.uploadedBefore, found.uploading, found.readOnly,
                             found.total}),
                 counts);
    }

    // A link inside the folder is one entry that is no media file; what lies behind it is not surveyed
    // (a link back up the tree would otherwise never end).
    void surveyNeverFollowsLinks()
    {
        makeFile(QStringLiteral("x/a.jpg"));
        for (const char *name : {"1.txt", "2.txt", "3.txt"})
            makeFile(QStringLiteral("outside/") + name);
        // The links are made inside "x": one points outside, one points back at "x" itself.
        QVERIFY(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("x/toOutside"))));
        QVERIFY(QFile::link(path(QStringLiteral("x")), path(QStringLiteral("x/loop"))));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        DeleteCounts found;
        const UserFolders::TestsOwn own;
        QVERIFY(operations.countFolderContents(path(QStringLiteral("x")), found));
        // Three entries: a.jpg and the two links. The three text files behind "toOutside" are not
        // counted, and the looping link is not walked into.
        QCOMPARE(found.total, 3);
        // The two links are the two non-media entries, since a link is not treated as a media
        // file.
        QCOMPARE(found.nonMedia, 2);
    }

    void deleteQuestionIsCut()
    {
        // "Do you want to delete \"" is 23 characters, so "Trip" with its closing quote makes 28
        // in all.
        QCOMPARE(MediaViewOperations::deleteQuestion(QStringLiteral("Trip")),
                 QStringLiteral("Do you want to delete \"Trip\""));
        const QString cut = MediaViewOperations::deleteQuestion(QString(60, QLatin1Char('n')));
        // With 60 characters, 74 = 23 + 47 kept + 3 for "..." + 1 closing quote, so the name is
        // cut to its first 47 characters.
        QCOMPARE(cut.size(), 74);
        QVERIFY(cut.endsWith(QStringLiteral("nnn...\"")));
        // 49 characters stay whole: 23 + 49 + 1 = 73, with no "..." added.
        QCOMPARE(MediaViewOperations::deleteQuestion(QString(49, QLatin1Char('n'))).size(), 73);
    }

    // A folder of plain media asks Yes/No (No keeps it); a link goes at once, without a question or a signal.
    void deletingFoldersAndLinks()
    {
        const QString folder = path(QStringLiteral("Trip"));
        makeFile(QStringLiteral("Trip/a.jpg"));
        const QString link = path(QStringLiteral("link.jpg"));
        // The link points at a file inside Trip, so removing the link must leave Trip/a.jpg in
        // place.
        QVERIFY(QFile::link(path(QStringLiteral("Trip/a.jpg")), link));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        QSignalSpy removed(&operations, &MediaViewOperations::fileRemoved);
        bool fileViewShown = false;
        const auto showFileDelete = [&fileViewShown] { fileViewShown = true; };

        MessageBoxScript boxes;
        MediaImpl linkRecord(link);
        // A link is deleted with no question and no file-delete view; only the link itself goes.
        operations.deleteRecord(&linkRecord, showFileDelete);
        // Looked at and removed as a link off the GUI thread.
        QTRY_VERIFY(!QFileInfo(link).isSymLink());
        QTRY_VERIFY(!operations.fileDeletePending());
        QVERIFY(QFile::exists(path(QStringLiteral("Trip/a.jpg"))));
        QVERIFY(boxes.shown().isEmpty());

        MediaImpl folderRecord(folder);
        // The answer is scripted before the call because the question shows only after the survey,
        // off the GUI thread, has come back.
        boxes.answerNext(QMessageBox::No);
        operations.deleteRecord(&folderRecord, showFileDelete);
        QTRY_VERIFY(!operations.folderDeletePending());
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).title, QStringLiteral("Delete..."));
        // No is the default button, so just accepting the box keeps the folder.
        QCOMPARE(boxes.shown().at(0).defaultButton, QMessageBox::No);
        QVERIFY(QFileInfo::exists(folder));

        boxes.answerNext(QMessageBox::Yes);
        operations.deleteRecord(&folderRecord, showFileDelete);
        QTRY_VERIFY(!operations.folderDeletePending());
        QVERIFY(!QFileInfo::exists(folder));
        // Neither the link nor the folder went through the file-delete view, and neither emitted
        // fileRemoved.
        QVERIFY(!fileViewShown);
        QCOMPARE(removed.size(), 0);
    }

    // The folder is surveyed on the tree reader, not on the GUI thread: with the reader held, the Delete returns
    // with no question, the window's events run, and a second Delete meanwhile adds no second question. What
    // arrives later asks as before, and asks nothing about a folder gone or for operations gone meanwhile.
    void folderSurveyWaitsForTheReader_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("questions");
        QTest::newRow("Delete twice") << "delete again" << 1;
        QTest::newRow("folder gone") << "remove folder" << 0;
        QTest::newRow("operations gone") << "destroy operations" << 0;
    }
    void folderSurveyWaitsForTheReader()
    {
        QFETCH(QString, meanwhile);
        const QString folder = path(QStringLiteral("Trip"));
        makeFile(QStringLiteral("Trip/a.jpg"));
        makeFile(QStringLiteral("kept.jpg"));
        auto operations = std::make_unique<MediaViewOperations>(m_view.get(), MediaViewOperations::SurveyRule::List);
        MessageBoxScript boxes;
        MediaImpl folderRecord(folder);
        // Holding the tree reader keeps the folder survey from running until the hold is reset.
        std::optional<TreeReaderHold> hold(std::in_place);
        operations->deleteRecord(&folderRecord, [] {});
        bool windowAnswered = false;
        // A zero-delay timer firing proves the event loop ran while the survey was still pending.
        QTimer::singleShot(0, [&windowAnswered] { windowAnswered = true; });
        QTRY_VERIFY(windowAnswered);
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(operations->folderDeletePending());
        // The second Delete is made while the first survey is pending; other rows remove the
        // folder or destroy the operations before the survey can report.
        if (meanwhile == QLatin1String("delete again"))
            operations->deleteRecord(&folderRecord, [] {});
        else if (meanwhile == QLatin1String("remove folder"))
            QVERIFY(QDir(folder).removeRecursively());
        else
            operations.reset();
        // Releasing the reader lets the held survey finish and report.
        hold.reset();
        if (operations)
            QTRY_VERIFY(!operations->folderDeletePending());
        else
            QTest::qWait(50);
        // One question for the repeated Delete and none for a folder or operations that are
        // already gone.
        QTEST(int(boxes.shown().size()), "questions");
        // The folder is still there unless this test removed it itself.
        QCOMPARE(QFileInfo::exists(folder), meanwhile != QLatin1String("remove folder"));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("kept.jpg"))));
    }

    // A folder needing attention gets the counts dialog once its survey has arrived, with the same counts.
    void countsDialogFollowsTheSurvey()
    {
        const QString folder = path(QStringLiteral("Trip"));
        makeFile(QStringLiteral("Trip/a.jpg"));
        makeFile(QStringLiteral("Trip/sub/notes.txt"));
        makeFile(QStringLiteral("Trip/.hidden.png"));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        MediaImpl folderRecord(folder);
        std::optional<TreeReaderHold> hold(std::in_place);
        QString shownCounts;
        // Every modal that opens is closed at once; if it is the counts dialog, its "label_4" text
        // is kept for the check below.
        ModalAnswerer answerer([&shownCounts](QWidget *shown) {
            if (auto *dialog = qobject_cast<DeleteInfoDialog *>(shown))
                shownCounts = dialog->findChild<QLabel *>(QStringLiteral("label_4"))->text();
            shown->close();
        });
        operations.deleteRecord(&folderRecord, [] {});
        // While the reader is held, Delete returns without showing the dialog.
        QVERIFY(shownCounts.isEmpty());
        hold.reset();
        QTRY_VERIFY(!operations.folderDeletePending());
        QVERIFY(answerer.answered());
        // Three files: a.jpg, sub/notes.txt and .hidden.png; the text file and the hidden image
        // make the folder need attention.
        QCOMPARE(shownCounts, QStringLiteral("\"Trip\" contains:  3 files"));
        // Closing the counts dialog deletes nothing.
        QVERIFY(QFileInfo::exists(folder));
    }

    // A file goes through the delete view; fileRemoved follows only when the file is really gone.
    void deletingAFileTellsWhenItIsGone()
    {
        const QString file = makeFile(QStringLiteral("pic.jpg"));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::Thumbnail);
        QSignalSpy removed(&operations, &MediaViewOperations::fileRemoved);
        MediaImpl record(file);
        // The file is looked at, before its view and after it, off the GUI thread.
        bool shown = false;
        // The callback opens no view and removes nothing, so the file remains and no fileRemoved
        // follows.
        operations.deleteRecord(&record, [&shown] { shown = true; });
        QTRY_VERIFY(shown && !operations.fileDeletePending());
        QCOMPARE(removed.size(), 0);
        // This time the callback removes the file, so fileRemoved is emitted once, carrying the
        // file's path.
        operations.deleteRecord(&record, [&file] { QFile::remove(file); });
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), file);
    }

    // The drag carries a file URL: other programs read the file, and names with '%' or '#' come back as
    // they are.
    void dragCarriesAFileUrl()
    {
        // '%' followed by hex digits and '#' would be misread if the path were parsed as URL text;
        // they must come back unchanged.
        const QString file = path(QStringLiteral("50%41 #1.jpg"));
        std::unique_ptr<QMimeData> mime(MediaViewOperations::dragData(file));
        QCOMPARE(mime->urls().size(), 1);
        QCOMPARE(mime->urls().at(0).scheme(), QStringLiteral("file"));
        QCOMPARE(mime->urls().at(0).toLocalFile(), file);
        QCOMPARE(MediaViewOperations::draggedPath(mime.get()), file);
        // A scheme-less URL, as other programs may send, reads back as its text.
        QCOMPARE(MediaViewOperations::draggedPath(urls({QUrl(QStringLiteral("/tmp/x.jpg"))}).get()),
                 QStringLiteral("/tmp/x.jpg"));
    }

    void dragEnterTakesOneMediaFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        // The suffix is matched whatever the letter case.
        QTest::newRow("one png") << QStringList{"/d/a.PNG"} << true;
        QTest::newRow("one video") << QStringList{"/d/a.wmv"} << true;
        // Exactly one URL is accepted; two are refused even when both are images.
        QTest::newRow("two files") << QStringList{"/d/a.png", "/d/b.png"} << false;
        QTest::newRow("a folder") << QStringList{"/d/folder"} << false;
        QTest::newRow("a text file") << QStringList{"/d/a.txt"} << false;
        QTest::newRow("nothing") << QStringList{} << false;
        // Remote schemes are refused even with a media suffix.
        QTest::newRow("a picture from a web page") << QStringList{"https://example.org/photos/a.jpg"} << false;
        QTest::newRow("a picture by ftp") << QStringList{"ftp://example.org/a.png"} << false;
    }
    void dragEnterTakesOneMediaFile()
    {
        QFETCH(QStringList, files);
        QList<QUrl> list;
        for (const QString &file : files)
            list.append(file.contains(QLatin1String("://")) ? QUrl(file) : QUrl::fromLocalFile(file));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        QTEST(operations.acceptsDrag(urls(list).get()), "accepted");
    }

    // A drop from outside queues a copy into the target; copies into the source's own folder are
    // numbered from Copy0-.
    void dropFromOutsideCopies()
    {
        const QString source = makeFile(QStringLiteral("pic.jpg"), "picture");
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        QSignalSpy changed(&operations, &MediaViewOperations::fileContentChanged);
        MessageBoxScript boxes;

        auto two = urls({QUrl::fromLocalFile(source), QUrl::fromLocalFile(source)});
        QDropEvent twoDrop(QPointF(1, 1), Qt::CopyAction, two.get(), Qt::LeftButton, Qt::NoModifier);
        // Two URLs are refused and drop returns false, so no copy is queued.
        QVERIFY(!operations.drop(&twoDrop, m_fixture->folder(), QString(), MediaImpl::TYPE_UNKNOWN));

        auto one = urls({QUrl::fromLocalFile(source)});
        QDropEvent oneDrop(QPointF(1, 1), Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
        // No source path and an unknown type mark a drop from outside; its target is the source's
        // own folder, so the copy is named Copy0-pic.jpg.
        QVERIFY(operations.drop(&oneDrop, m_fixture->folder(), QString(), MediaImpl::TYPE_UNKNOWN));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(contentOf(path(QStringLiteral("Copy0-pic.jpg"))), QByteArray("picture"));
        // Queues a second copy into the same folder; localCopyFile runs it on the spot, and the
        // next free number gives Copy1-pic.jpg.
        operations.queueTransfer(source, m_fixture->folder());
        QVERIFY(operations.localCopyFile());
        QVERIFY(QFile::exists(path(QStringLiteral("Copy1-pic.jpg"))));
        // fileContentChanged carries the target folder, not the file.
        QCOMPARE(changed.at(0).at(0).toString(), m_fixture->folder());
        QVERIFY(!operations.transferBusy());
    }

    // Moving the view's own item: refusals leave everything; a move into a folder never shown keeps the
    // file's information and its keywords in the index, at the new place only.
    void movingOwnItem()
    {
        const QString source = makeFile(QStringLiteral("from/pic.jpg"), "picture");
        describe(source, QStringLiteral("Volcano"), QStringLiteral("geology"));
        const QString target = path(QStringLiteral("never shown"));
        QDir().mkpath(target);
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        auto mime = urls({QUrl::fromLocalFile(source)});
        QDropEvent drop(QPointF(1, 1), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        MessageBoxScript boxes;

        // Onto its own folder: accepted, nothing happens.
        QVERIFY(operations.drop(&drop, path(QStringLiteral("FROM")), source, MediaImpl::TYPE_IMAGE));
        // The image shown full-size stays.
        MediaFileStore::getInstance()->setShowingImage(source);
        // With the source shown full-size, the move is refused with a warning while drop still
        // returns true.
        QVERIFY(operations.drop(&drop, target, source, MediaImpl::TYPE_IMAGE));
        QCOMPARE(boxes.lastText(), QStringLiteral("This file is in use"));
        MediaFileStore::getInstance()->setShowingImage(QString());
        // Waits twice the transfer delay so a transfer queued by mistake would have run by now.
        QTest::qWait(2 * MediaViewOperations::kTransferDelayMs);
        QVERIFY(QFile::exists(source));

        QSignalSpy changed(&operations, &MediaViewOperations::fileContentChanged);
        QVERIFY(operations.drop(&drop, target, source, MediaImpl::TYPE_IMAGE));
        // fileContentChanged signals that the move is done.
        QTRY_COMPARE(changed.size(), 1);
        const QString moved = target + QStringLiteral("/pic.jpg");
        QVERIFY(!QFile::exists(source));
        QCOMPARE(contentOf(moved), QByteArray("picture"));
        // The title arrives at the new place, so the information file moved with the picture.
        QCOMPARE(titleOf(moved), QStringLiteral("Volcano"));
        // The source's companions go with its removal, which the store makes on the file's mount threads.
        QTRY_VERIFY(!MediaFileStore::getInstance()->hasInfoFile(source));
        // Opens the index, searches the keyword and releases the index on every call, so each poll
        // of the QTRY below sees current rows.
        const auto indexed = [] {
            MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
            const QStringList paths = index->searchKeyword(QStringLiteral("geology")).result().paths;
            MediaLibraryDatabase::release();
            return paths;
        };
        // The old place's row goes with the removal too.
        QTRY_COMPARE(indexed().size(), 1);
        const QStringList found = indexed();
        QCOMPARE(QFileInfo(found.at(0)).fileName().toLower(), QStringLiteral("pic.jpg"));
        QVERIFY(found.at(0).contains(QStringLiteral("never shown"), Qt::CaseInsensitive));
    }

    // A drop onto a folder of a share that stalls returns at once: the destination is looked at, and the file
    // moved or copied, on transfer threads, the GUI thread looking at neither; once the share answers the
    // transfer goes on to its end.
    void dropOntoAStalledShare_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("the view's own item, moved") << true;
        QTest::newRow("a file from outside, copied") << false;
    }
    void dropOntoAStalledShare()
    {
        QFETCH(bool, own);
        const QString source = makeFile(QStringLiteral("from/pic.jpg"), "picture");
        const QString share = path(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(share));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        QSignalSpy changed(&operations, &MediaViewOperations::fileContentChanged);
        auto mime = urls({QUrl::fromLocalFile(source)});
        QDropEvent drop(QPointF(1, 1), own ? Qt::MoveAction : Qt::CopyAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
        MessageBoxScript boxes;
        // Holds stat and open calls on the share, so any thread that looks at it blocks until
        // released.
        UserFolders::hold(share, FileCallGuard::Stat | FileCallGuard::Open);
        bool heldWhileShown = false;
        // The copy's dialog shows while its look waits for the share.
        ModalAnswerer answerer([&](QWidget *) {
            heldWhileShown = QTest::qWaitFor([&] { return UserFolders::waiting(share) > 0; });
            UserFolders::release(share);
        });
        QVERIFY(operations.drop(&drop, share, own ? source : QString(),
                                own ? MediaImpl::TYPE_IMAGE : MediaImpl::TYPE_UNKNOWN));
        // A move shows no dialog: the test waits for a blocked thread, sees the transfer still
        // busy, and then releases the share.
        if (own) {
            QTRY_VERIFY(UserFolders::waiting(share) > 0);
            QVERIFY(operations.transferBusy());
            UserFolders::release(share);
        }
        QTRY_COMPARE(changed.size(), 1);
        // The dialog came up with the share held only for the copy.
        QCOMPARE(heldWhileShown, !own);
        QCOMPARE(boxes.lastText(), QStringLiteral("Completed"));
        QCOMPARE(contentOf(share + QStringLiteral("/pic.jpg")), QByteArray("picture"));
        // A copy keeps the source; a move removes it.
        QCOMPARE(QFile::exists(source), !own);
        QVERIFY(!operations.transferBusy());
    }

    void movingQueuedFileIsRefused()
    {
        const QString source = makeFile(QStringLiteral("from/clip.avi"));
        describe(source, QStringLiteral("Queued"), QString(), MediaImpl::STATUS_QUEUED);
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        auto mime = urls({QUrl::fromLocalFile(source)});
        QDropEvent drop(QPointF(1, 1), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        MessageBoxScript boxes;
        // The queued upload status refuses the move with its own message; drop still returns true
        // and the file stays.
        QVERIFY(operations.drop(&drop, m_fixture->folder(), source, MediaImpl::TYPE_VIDEO));
        QCOMPARE(boxes.lastText(), QStringLiteral("This file is in Upload queue"));
        QTest::qWait(2 * MediaViewOperations::kTransferDelayMs);
        QVERIFY(QFile::exists(source));
    }

    // Replacing a file: No keeps both; a failed move keeps the file it would have replaced with its
    // information, and the source with its own.
    void replacingAFile()
    {
        // Long enough that the transfer dialog refuses the destination path.
        QString deep = path(QStringLiteral("deep"));
        // Adds "/d" until the folder path is at least 236 characters; "/pic.jpg" then makes the
        // destination longer still.
        while (deep.size() < 236)
            deep += QStringLiteral("/d");
        const QString existing = deep + QStringLiteral("/pic.jpg");
        QDir().mkpath(deep);
        {
            QFile out(existing);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("old picture");
        }
        describe(existing, QStringLiteral("Old"));
        const QString source = makeFile(QStringLiteral("pic.jpg"), "new picture");
        describe(source, QStringLiteral("New"));
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        auto mime = urls({QUrl::fromLocalFile(source)});
        QDropEvent drop(QPointF(1, 1), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);

        MessageBoxScript boxes;
        QSignalSpy changed(&operations, &MediaViewOperations::fileContentChanged);
        // The question comes once the destination was looked at, off the GUI thread.
        boxes.answerNext(QMessageBox::No);
        QVERIFY(operations.drop(&drop, deep, source, MediaImpl::TYPE_IMAGE));
        QTRY_COMPARE(boxes.lastText(), QStringLiteral("Destination file exists. Do you want to replace?"));
        QTest::qWait(2 * MediaViewOperations::kTransferDelayMs);
        // One box only: No ends the move with nothing changed.
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(contentOf(source), QByteArray("new picture"));

        boxes.answerNext(QMessageBox::Yes);
        QVERIFY(operations.drop(&drop, deep, source, MediaImpl::TYPE_IMAGE));
        // The transfer dialog refuses the path with a message of its own.
        QTRY_COMPARE(boxes.shown().size(), 3);
        QCOMPARE(boxes.lastText(), QStringLiteral("Path is invalid"));
        // After the refusal no transfer is busy and no change was signalled; both files keep their
        // content and titles.
        QVERIFY(!operations.transferBusy());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(contentOf(existing), QByteArray("old picture"));
        QCOMPARE(titleOf(existing), QStringLiteral("Old"));
        QCOMPARE(contentOf(source), QByteArray("new picture"));
        QCOMPARE(titleOf(source), QStringLiteral("New"));
    }

    // The item's own folder by another spelling: the drop asks nothing and a move there is done with the
    // file, its information and its keywords all kept.
    void movingOntoItselfByAnotherSpelling_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("folder link") << "link";
        QTest::newRow("dot dot") << "from/../from";
        // Appended to the fixture path, the leading slash gives a doubled separator.
        QTest::newRow("doubled slash") << "/from";
    }
    void movingOntoItselfByAnotherSpelling()
    {
        QFETCH(QString, spelling);
        const QString source = makeFile(QStringLiteral("from/pic.jpg"), "picture");
        describe(source, QStringLiteral("Volcano"), QStringLiteral("geology"));
        QVERIFY(QFile::link(path(QStringLiteral("from")), path(QStringLiteral("link"))));
        const QString target = path(spelling);
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        auto mime = urls({QUrl::fromLocalFile(source)});
        QDropEvent drop(QPointF(1, 1), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        MessageBoxScript boxes;
        boxes.answerNext(QMessageBox::Yes);

        QVERIFY(operations.drop(&drop, target, source, MediaImpl::TYPE_IMAGE));
        QTest::qWait(2 * MediaViewOperations::kTransferDelayMs);
        // Yes was scripted, yet no question is asked when the target is the item's own folder.
        QCOMPARE(boxes.shown().size(), 0);

        // Running the move directly still succeeds and leaves the file, its information and its
        // keyword row at the source path.
        operations.queueTransfer(source, target);
        QVERIFY(operations.localMoveFile());
        QCOMPARE(contentOf(source), QByteArray("picture"));
        QCOMPARE(titleOf(source), QStringLiteral("Volcano"));
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const QStringList found = index->searchKeyword(QStringLiteral("geology")).result().paths;
        MediaLibraryDatabase::release();
        QVERIFY(found.contains(source));
    }

    void newFolderRequestNamesTheCurrentFolder()
    {
        MediaViewOperations operations(m_view.get(), MediaViewOperations::SurveyRule::List);
        // The current folder set here is what newFolderRequest carries as its QDir.
        operations.changeCurDir(m_fixture->folder());
        QSignalSpy requests(&operations, &MediaViewOperations::newFolderRequest);
        operations.newFolderAction()->trigger();
        QCOMPARE(requests.size(), 1);
        // Triggering the action emits exactly one request, naming the fixture folder.
        QCOMPARE(requests.at(0).at(0).value<QDir>().absolutePath(), m_fixture->folder());
    }
};

QUILLO_TEST_MAIN(TestMediaViewOperations)
#include "tst_MediaViewOperations.moc"
