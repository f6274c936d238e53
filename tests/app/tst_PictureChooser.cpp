#include "AnnotationImpl.h"
#include "CanvasEditor.h"
#include "CanvasView.h"
#include "DialogTestFixture.h"
#include "FolderTreeModel.h"
#include "FormChild.h"
#include "ModalAnswerer.h"
#include "PictureChooser.h"
#include "QuilloServices.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <optional>

namespace {

// A listing on an idle disk answers in milliseconds; this allows for a machine busy with builds.
constexpr int kAnswerMs = 10000;

const QString kCaption = QStringLiteral("Open Image");
const QString kFilter = QStringLiteral("All Image Files (*.bmp *.jpg *.jpeg *.gif *.tif *.png)");

// The box's widgets a user reaches.
struct Form
{
    explicit Form(const QWidget *chooser)
        : tree(formChild<QTreeView>(*chooser, "fileTree"))
        , filter(formChild<QLabel>(*chooser, "filterText"))
        , open(formChild<QDialogButtonBox>(*chooser, "buttons")->button(QDialogButtonBox::Open))
    {
    }
    // The row named name below parent; invalid while it has none.
    QModelIndex rowNamed(const QModelIndex &parent, const QString &name) const
    {
        for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
            const QModelIndex index = tree->model()->index(row, 0, parent);
            if (index.data().toString() == name)
                return index;
        }
        return {};
    }
    QStringList namesBelow(const QModelIndex &parent) const
    {
        QStringList names;
        for (int row = 0; row < tree->model()->rowCount(parent); ++row)
            names.append(tree->model()->index(row, 0, parent).data().toString());
        return names;
    }
    // The start folder's row, once the box has revealed it: the tree's current row.
    QModelIndex start() const { return tree->currentIndex(); }
    void select(const QStringList &names) const
    {
        tree->selectionModel()->clearSelection();
        for (const QString &name : names)
            tree->selectionModel()->select(rowNamed(start(), name), QItemSelectionModel::Select);
    }

    QTreeView *tree;
    QLabel *filter;
    QPushButton *open;
};

void makePicture(const QString &path, const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(path));
}

void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// The box the drawing asks for picture files with: the start folder's pictures below its sub-folders, several
// chosen at once, and a share that stalls holding its own row alone; the application installs it for the
// drawing. Its GUI thread looks at none of the files (the test's folders are the user's to the guard).
class TestPictureChooser : public QObject
{
    Q_OBJECT

private:
    std::optional<DialogTestFixture> m_fixture;
    QString m_start;

private Q_SLOTS:
    void init()
    {
        m_fixture.emplace(QStringLiteral("Pictures"));
        m_start = m_fixture->makeFolder(QStringLiteral("Lessons"));
        m_fixture->makeFolder(QStringLiteral("Lessons/Week 1"));
        makePicture(m_fixture->filePath(QStringLiteral("Lessons/board.png")), QSize(40, 30));
        makePicture(m_fixture->filePath(QStringLiteral("Lessons/atlas.jpg")), QSize(20, 10));
        makeFile(m_fixture->filePath(QStringLiteral("Lessons/notes.txt")));
    }

    void cleanup()
    {
        UserFolders::releaseAll();
        m_fixture.reset();
    }

    void opensAtTheStartFolderWithItsPictures()
    {
        PictureChooser chooser(kCaption, m_start, kFilter);
        const Form form(&chooser);
        QCOMPARE(chooser.windowTitle(), kCaption);
        QCOMPARE(form.filter->text(), kFilter);
        chooser.show();

        QTRY_COMPARE_WITH_TIMEOUT(form.start().data(FolderTreeModel::PathRole).toString(), m_start, kAnswerMs);
        QVERIFY(form.tree->isExpanded(form.start()));
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(form.start()), QStringList({"Week 1", "atlas.jpg", "board.png"}),
                                  kAnswerMs);
        QVERIFY(form.tree->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!form.open->isEnabled());

        // A folder is no picture; several pictures come in the tree's order, whichever was picked first.
        form.select({QStringLiteral("Week 1")});
        QVERIFY(!form.open->isEnabled());
        QVERIFY(chooser.chosenFiles().isEmpty());
        form.select({QStringLiteral("board.png"), QStringLiteral("Week 1"), QStringLiteral("atlas.jpg")});
        QVERIFY(form.open->isEnabled());
        QCOMPARE(chooser.chosenFiles(),
                 QStringList({m_start + QStringLiteral("/atlas.jpg"), m_start + QStringLiteral("/board.png")}));
        QVERIFY(!Screenshot::save(&chooser, QStringLiteral("picture-chooser")).isEmpty());
    }

    void givesWhatWasChosen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("two, Open") << QStringLiteral("open") << QStringList{"atlas.jpg", "board.png"};
        QTest::newRow("a double click on a picture") << QStringLiteral("double-click") << QStringList{"board.png"};
        QTest::newRow("cancelled") << QStringLiteral("cancel") << QStringList{};
    }
    void givesWhatWasChosen()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, chosen);
        ModalAnswerer answerer([&how](QWidget *modal) {
            const Form form(modal);
            QTRY_COMPARE_WITH_TIMEOUT(form.rowNamed(form.start(), QStringLiteral("board.png")).isValid(), true,
                                      kAnswerMs);
            if (how == QLatin1String("open")) {
                form.select({QStringLiteral("atlas.jpg"), QStringLiteral("board.png")});
                form.open->click();
            } else if (how == QLatin1String("double-click")) {
                const QModelIndex picture = form.rowNamed(form.start(), QStringLiteral("board.png"));
                form.tree->scrollTo(picture);
                const QPoint at = form.tree->visualRect(picture).center();
                // A double click is a press and a release, then the press that doubles it.
                QTest::mouseClick(form.tree->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(form.tree->viewport(), Qt::LeftButton, {}, at);
            } else {
                static_cast<QDialog *>(modal)->reject();
            }
        });
        QStringList paths;
        for (const QString &name : std::as_const(chosen))
            paths.append(m_start + QLatin1Char('/') + name);
        QCOMPARE(PictureChooser::choose(nullptr, kCaption, m_start, kFilter), paths);
        QVERIFY(answerer.answered());
    }

    // A start folder on a share that stalls: the box answers at once, its folder showing it is being read, and
    // the pictures come when the share answers.
    void aStalledShareHoldsOnlyItsOwnRow()
    {
        const auto release = qScopeGuard([this] { UserFolders::release(m_start); });
        UserFolders::hold(m_start, FileCallGuard::Every);
        PictureChooser chooser(kCaption, m_start, kFilter);
        const Form form(&chooser);
        chooser.show();
        QTRY_COMPARE_WITH_TIMEOUT(form.start().data(FolderTreeModel::PathRole).toString(), m_start, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(form.start()), QStringList{"Reading this folder..."}, kAnswerMs);
        QVERIFY(!Screenshot::save(&chooser, QStringLiteral("picture-chooser-stalled-share")).isEmpty());

        UserFolders::release(m_start);
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(form.start()), QStringList({"Week 1", "atlas.jpg", "board.png"}),
                                  kAnswerMs);
    }

    // The program's drawing asks with this box, at its caption and filter, and puts the pictures chosen on the
    // canvas in the order chosen.
    void theDrawingAsksWithThisBox()
    {
        AnnotationIntf *annotation = QuilloServices::system().annotation();
        const auto released = qScopeGuard([annotation] { annotation->release(); });
        QWidget window;
        window.resize(400, 300);
        QWidget *view = annotation->createCanvas(400, 300, &window, 0, false);
        QVERIFY(view);
        window.show();
        CanvasEditor *editor = AnnotationImpl::existing()->editor();
        editor->addView(static_cast<CanvasView *>(view));
        QString shownTitle;
        QString shownFilter;
        ModalAnswerer answerer([&](QWidget *modal) {
            const Form form(modal);
            shownTitle = modal->windowTitle();
            shownFilter = form.filter->text();
            QTRY_COMPARE_WITH_TIMEOUT(form.rowNamed(form.start(), QStringLiteral("board.png")).isValid(), true,
                                      kAnswerMs);
            form.select({QStringLiteral("board.png"), QStringLiteral("atlas.jpg")});
            form.open->click();
        });
        QString folder = m_start;
        editor->insertImageFile(folder);
        QVERIFY(answerer.answered());
        QCOMPARE(shownTitle, kCaption);
        QCOMPARE(shownFilter, kFilter);
        QGraphicsScene *canvas = static_cast<CanvasView *>(view)->scene();
        QTRY_COMPARE_WITH_TIMEOUT(canvas->items().size(), 2, kAnswerMs);
        const QList<QGraphicsItem *> pictures = canvas->items(Qt::AscendingOrder);
        QCOMPARE(static_cast<QGraphicsPixmapItem *>(pictures.at(0))->pixmap().size(), QSize(20, 10));
        QCOMPARE(static_cast<QGraphicsPixmapItem *>(pictures.at(1))->pixmap().size(), QSize(40, 30));
        QCOMPARE(editor->undoStack()->count(), 1);
        annotation->destroyCanvas(view);
    }

    void patternsOfAFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("named") << kFilter << QStringList{"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.tif", "*.png"};
        QTest::newRow("patterns alone") << QStringLiteral("*.png  *.jpg") << QStringList{"*.png", "*.jpg"};
        QTest::newRow("parentheses in the name")
            << QStringLiteral("Pictures (scanned) (*.tif)") << QStringList{"*.tif"};
    }
    void patternsOfAFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, patterns);
        QCOMPARE(PictureChooser::patternsOf(filter), patterns);
    }
};

QUILLO_TEST_MAIN(TestPictureChooser)
#include "tst_PictureChooser.moc"
