#include "DialogTestFixture.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibSortFilterModel.h"
#include "MediaLibTableItemDelegate.h"
#include "MediaLibTableModel.h"
#include "MediaLibTableView.h"
#include "MediaLibraryImpl.h"
#include "MediaViewOperations.h"
#include "MenuChooser.h"
#include "ModalAnswerer.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

class TestMediaLibTableView : public QObject
{
    Q_OBJECT

private:
    std::optional<DialogTestFixture> m_fixture;
    QWidget m_window;
    MediaLibraryImpl *m_service = nullptr;

    QString makeFile(const QString &relative, qint64 size = 1)
    {
        return TestMedia::writeFile(m_fixture->filePath(relative), QByteArray(size, '\0'));
    }
    // A model listing the folder as the panel lists one.
    std::unique_ptr<MediaLibTableModel> listing(const QString &folder)
    {
        auto model = std::make_unique<MediaLibTableModel>(m_service);
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const int row = model->rowCount();
            const int type = entry.isDir() ? int(MediaImpl::TYPE_FOLDER)
                                           : MediaImpl::mediaTypeForName(entry.absoluteFilePath());
            model->insertRows(row, 1);
            model->setData(model->index(row, 0), entry.absoluteFilePath());
            model->setData(model->index(row, 1), type);
            if (type != MediaImpl::TYPE_FOLDER) {
                model->setData(model->index(row, 2), QDateTime());
                model->setData(model->index(row, 3), qint64(-1));
                model->setData(model->index(row, 5), qint64(0));
            }
        }
        return model;
    }
    static QStringList shownNames(const MediaLibTableView &view)
    {
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            names.append(view.model()->index(row, 0).data().toString());
        return names;
    }
    static bool opensMenu(MediaLibTableView &view, const QPoint &at)
    {
        bool opened = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&opened] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        closer.start(20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        return opened;
    }
    static void setUpLikeThePanel(MediaLibTableView &view)
    {
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.verticalHeader()->hide();
        view.setDragEnabled(true);
        view.setContextMenuPolicy(Qt::DefaultContextMenu);
        QObject::connect(&view, &QTableView::doubleClicked, &view, &MediaLibTableView::doubleClickedOnMediaLib);
        QObject::connect(&view, &QTableView::clicked, &view, &MediaLibTableView::clickedOnInfoCol);
    }
    // The view set up as the panel's, on the screen, listing the folder; null when it never showed.
    std::unique_ptr<MediaLibTableModel> showListing(MediaLibTableView &view, const QString &folder)
    {
        setUpLikeThePanel(view);
        view.resize(500, 300);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return nullptr;
        auto model = listing(folder);
        view.setModel(model.get());
        view.changeCurDir(folder);
        return model;
    }

private Q_SLOTS:
    void initTestCase() { m_service = static_cast<MediaLibraryImpl *>(MediaLibraryImpl::getInstance(&m_window)); }
    void cleanupTestCase() { m_service->release(); }
    void init()
    {
        m_fixture.emplace(QStringLiteral("Table"));
        MediaFileStore::getInstance()->makeCacheFolder(m_fixture->folder());
    }
    void cleanup() { m_fixture.reset(); }

    // The user's last header click survives entering another folder.
    void sortingSurvivesAChangeOfFolder()
    {
        makeFile(QStringLiteral("one/small.jpg"), 10);
        makeFile(QStringLiteral("one/big.jpg"), 500 * 1024);
        makeFile(QStringLiteral("one/mid.jpg"), 50 * 1024);
        makeFile(QStringLiteral("two/b.avi"), 4096);
        makeFile(QStringLiteral("two/a.avi"), 900 * 1024);
        QDir().mkpath(m_fixture->filePath(QStringLiteral("two/Sub")));

        MediaLibTableView view;
        view.resize(600, 300);
        view.show();
        auto first = listing(m_fixture->filePath(QStringLiteral("one")));
        view.setModel(first.get());
        view.changeCurDir(m_fixture->filePath(QStringLiteral("one")));
        QCOMPARE(shownNames(view), (QStringList{"big.jpg", "mid.jpg", "small.jpg"}));

        const QRect size = view.horizontalHeader()->geometry();
        const int sizeX = view.horizontalHeader()->sectionViewportPosition(3) + 5;
        QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(sizeX, size.height() / 2));
        if (view.horizontalHeader()->sortIndicatorOrder() != Qt::DescendingOrder)
            QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(sizeX, size.height() / 2));
        QCOMPARE(view.storedSortColumn(), 3);
        QCOMPARE(view.storedSortOrder(), Qt::DescendingOrder);
        QCOMPARE(shownNames(view), (QStringList{"big.jpg", "mid.jpg", "small.jpg"}));

        auto second = listing(m_fixture->filePath(QStringLiteral("two")));
        view.setModel(second.get());
        view.changeCurDir(m_fixture->filePath(QStringLiteral("two")));
        // Descending puts the folder last.
        QCOMPARE(shownNames(view), (QStringList{"a.avi", "b.avi", "Sub"}));
        QCOMPARE(view.currentFolder().absolutePath(), m_fixture->filePath(QStringLiteral("two")));
        QCOMPARE(view.nameDelegate()->currentFolderPath(), m_fixture->filePath(QStringLiteral("two")));
    }

    // The exact spelling is removed first; the row gives its record back once (the view does not again).
    void removeMediaRowByPath()
    {
        const QString lower = makeFile(QStringLiteral("a.jpg"));
        const QString upper = makeFile(QStringLiteral("A.JPG"));
        makeFile(QStringLiteral("b.jpg"));
        MediaLibTableView view;
        auto model = listing(m_fixture->folder());
        view.setModel(model.get());
        MediaImpl *upperRecord = nullptr;
        for (MediaImpl *record : model->mediaList()) {
            if (record->path() == upper)
                upperRecord = record;
        }
        QVERIFY(upperRecord);
        upperRecord->addRef();
        view.removeMediaRow(upper);
        QCOMPARE(upperRecord->refCount(), 1);
        upperRecord->release();
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(shownNames(view).contains(QStringLiteral("a.jpg")));
        view.removeMediaRow(m_fixture->filePath(QStringLiteral("B.JPG")));
        QCOMPARE(shownNames(view), QStringList{QStringLiteral("a.jpg")});
        view.removeMediaRow(m_fixture->filePath(QStringLiteral("none.jpg")));
        QCOMPARE(model->rowCount(), 1);
        Q_UNUSED(lower);
    }

    // Clicking the name of a selected row opens the editor, limited by the folder's path; a press below
    // the last row keeps the selection and holds no record.
    void clickingRenamesAndEmptySpaceKeepsSelection()
    {
        makeFile(QStringLiteral("pic.jpg"));
        makeFile(QStringLiteral("other.jpg"));
        MediaLibTableView view;
        const auto model = showListing(view, m_fixture->folder());
        QVERIFY(model);
        const QPoint name = view.visualRect(view.model()->index(1, 0)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, name);
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows().at(0).row(), 1);

        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(50, 250));
        QVERIFY(!view.pressedRecord());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(50, 250));
        QCOMPARE(view.selectionModel()->selectedRows().at(0).row(), 1);

        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, name);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = view.viewport()->findChild<QLineEdit *>()) && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("pic"));
        QCOMPARE(editor->maxLength(), 240 - int(m_fixture->folder().size()));
    }

    // In a deep folder the room left is shorter than the present name: the list's editor still shows all
    // of it, and a commit of the untouched name renames nothing.
    void deepFolderEditorKeepsThePresentName()
    {
        QString deep = QStringLiteral("deep");
        while (m_fixture->folder().size() + deep.size() < 215)
            deep += QStringLiteral("/unit");
        const QString base = QStringLiteral("experiment-with-light-and-shadow-week-3");
        const QString file = makeFile(deep + QLatin1Char('/') + base + QStringLiteral(".jpg"));
        const QString folder = QFileInfo(file).absolutePath();
        MediaFileStore::getInstance()->makeCacheFolder(folder);
        MediaLibTableView view;
        setUpLikeThePanel(view);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto model = listing(folder);
        view.setModel(model.get());
        view.changeCurDir(folder);
        view.edit(view.model()->index(0, 0));
        QPointer<QLineEdit> editor;
        QTRY_VERIFY((editor = view.viewport()->findChild<QLineEdit *>()) && editor->isVisible());
        QCOMPARE(editor->text(), base);
        QVERIFY(!Screenshot::save(&view, QStringLiteral("deep-folder-rename")).isEmpty());
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{base + QStringLiteral(".jpg")});
    }

    void menuOnlyOverRowsAndNotForDrives()
    {
        makeFile(QStringLiteral("pic.jpg"));
        MediaLibTableView view;
        setUpLikeThePanel(view);
        view.resize(500, 300);
        view.show();
        auto model = listing(m_fixture->folder());
        view.setModel(model.get());
        const QPoint row = view.visualRect(view.model()->index(0, 1)).center();
        QVERIFY(opensMenu(view, row));
        QVERIFY(!opensMenu(view, QPoint(50, 250)));

        MediaLibTableModel drives(m_service);
        drives.insertRows(0, 1);
        drives.setData(drives.index(0, 0), QStringLiteral("/"));
        drives.setData(drives.index(0, 1), int(MediaImpl::TYPE_FOLDER));
        view.setModel(&drives);
        QVERIFY(!opensMenu(view, row));
        view.setMenuEnabled(false);
        view.setModel(model.get());
        QVERIFY(!opensMenu(view, row));
    }

    // Another program changes the folder while the list's menu is open: the action chosen afterwards acts on
    // the file the menu was opened on, and on no file at all when that one went meanwhile.
    void theMenuActsOnTheFileItWasOpenedOn_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("goneMeanwhile");
        QTest::addColumn<QString>("actedOn");
        QTest::newRow("delete, a file above gone") << false << "p3.jpg"
                                                   << "p5.jpg";
        QTest::newRow("delete, its own file gone") << false << "p5.jpg" << QString();
        QTest::newRow("rename, a file above gone") << true << "p3.jpg"
                                                   << "p5.jpg";
        QTest::newRow("rename, its own file gone") << true << "p5.jpg" << QString();
    }
    void theMenuActsOnTheFileItWasOpenedOn()
    {
        QFETCH(bool, rename);
        QFETCH(QString, goneMeanwhile);
        QFETCH(QString, actedOn);
        const QStringList names{"p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg"};
        for (const QString &name : names)
            makeFile(name);
        MediaLibTableView view;
        const auto model = showListing(view, m_fixture->folder());
        QVERIFY(model);
        QCOMPARE(shownNames(view), names);

        QAction *chosen = rename ? view.operations()->renameAction() : view.operations()->deleteAction();
        // The delete view, should one open, is answered as the presenter confirming the delete.
        ModalAnswerer confirmer([](QWidget *dialog) {
            auto *trash = dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_trashCan"));
            QVERIFY(trash);
            trash->click();
        });
        bool removed = false;
        MenuChooser chooser([&](QMenu *menu) {
            const QString gone = m_fixture->filePath(goneMeanwhile);
            removed = QFile::remove(gone);
            // Its row goes as the folder's freshness takes it: by row number, the rows below moving up.
            view.removeMediaRow(gone);
            MenuChooser::choose(menu, chosen);
            return true;
        });
        const QPoint fifth = view.visualRect(view.model()->index(3, 1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, fifth, view.viewport()->mapToGlobal(fifth));
        QApplication::sendEvent(view.viewport(), &event);
        QVERIFY(chooser.menuSeen());
        QVERIFY(removed);

        QStringList kept = names;
        kept.removeOne(goneMeanwhile);
        // The editor is judged by the name it was opened on: on a loaded machine the focus the closing menu hands
        // back may come after it opened and close it again, which is no matter of the file it acts on.
        auto *editor = view.viewport()->findChild<QLineEdit *>();
        if (rename) {
            QCOMPARE(editor ? editor->text() + QStringLiteral(".jpg") : QString(), actedOn);
            if (editor)
                QTest::keyClick(editor, Qt::Key_Escape);
        } else {
            if (!actedOn.isEmpty())
                QTRY_VERIFY(confirmer.answered());
            QCOMPARE(confirmer.answered(), !actedOn.isEmpty());
            kept.removeOne(actedOn);
        }
        QTRY_COMPARE(QDir(m_fixture->folder()).entryList(QDir::Files, QDir::Name), kept);
    }

    // A mount change while the button is held rebuilds the drive list: the press goes with its row, and the
    // next move starts no drag from the freed record.
    void pressOutlivesNoDriveListRebuild()
    {
        MediaLibTableView view;
        setUpLikeThePanel(view);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MediaLibTableModel drives(m_service);
        const auto fill = [&drives](const QStringList &roots) {
            for (const QString &root : roots) {
                const int row = drives.rowCount();
                drives.insertRows(row, 1);
                drives.setData(drives.index(row, 0), root);
                drives.setData(drives.index(row, 1), int(MediaImpl::TYPE_FOLDER));
            }
        };
        fill({QStringLiteral("/"), m_fixture->folder()});
        view.setModel(&drives);
        const QPoint row = view.visualRect(view.model()->index(1, 0)).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, row);
        QVERIFY(view.pressedRecord());

        drives.clear();
        fill({QStringLiteral("/")});
        QVERIFY(!view.pressedRecord());
        const QPoint away = row + QPoint(QApplication::startDragDistance() * 3, 0);
        QMouseEvent move(QEvent::MouseMove, away, view.viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, away);
        QCOMPARE(drives.rowCount(), 1);
    }

    // Painting the header again and again leaves the process's pixmap cache to the pictures that are used again:
    // a picture put there under a name no later paint asks for would push them out.
    void headerPaintsKeepThePixmapCache()
    {
        makeFile(QStringLiteral("Lesson.jpg"));
        MediaLibTableView view;
        auto model = showListing(view, m_fixture->folder());
        QVERIFY(model);
        // Room for the picture kept and a few of the header's sections, so that any that pile up push it out.
        constexpr int kSmallCacheKb = 100;
        constexpr int kPaints = 50;
        const int limit = QPixmapCache::cacheLimit();
        QPixmapCache::setCacheLimit(kSmallCacheKb);
        QPixmap picture(64, 64);
        picture.fill(Qt::red);
        const QPixmapCache::Key kept = QPixmapCache::insert(picture);
        for (int paint = 0; paint < kPaints; ++paint)
            view.horizontalHeader()->grab();
        QPixmap found;
        const bool stillKept = QPixmapCache::find(kept, &found);
        QPixmapCache::setCacheLimit(limit);
        QVERIFY(stillKept);
    }

    // A picture of the list over a folder of folders, images and videos.
    void screenshot()
    {
        // ffmpeg writes the videos without an event loop running; a loaded machine needs more than the
        // usual limit.
        m_fixture->rearm(60000);
        QDir().mkpath(m_fixture->filePath(QStringLiteral("Field trip")));
        QDir().mkpath(m_fixture->filePath(QStringLiteral("Lessons 2026")));
        for (int i = 1; i <= 10; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 30, 160, 200));
            QVERIFY(image.save(m_fixture->folder() + QStringLiteral("/Snapshot_%1.jpg").arg(i)));
        }
        QVERIFY(!TestMedia::writeAvi(m_fixture->folder(), QStringLiteral("Recording 1.avi"), 3.0).isEmpty());
        QVERIFY(!TestMedia::writeWmv(m_fixture->folder(), QStringLiteral("Experiment.wmv"), 2.0).isEmpty());
        MediaLibTableView view;
        setUpLikeThePanel(view);
        QFont font = view.font();
        font.setPointSize(11);
        view.setFont(font);
        view.resize(560, 420);
        view.show();
        auto model = listing(m_fixture->folder());
        view.setModel(model.get());
        view.changeCurDir(m_fixture->folder());
        view.selectRow(3);
        QVERIFY(!Screenshot::save(&view, QStringLiteral("list-view")).isEmpty());
    }
};

QUILLO_TEST_MAIN(TestMediaLibTableView)
#include "tst_MediaLibTableView.moc"
