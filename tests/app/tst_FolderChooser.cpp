#include "DialogTestFixture.h"
#include "FolderChooser.h"
#include "FolderTreeModel.h"
#include "FormChild.h"
#include "ModalAnswerer.h"
#include "Screenshot.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QtTest>

#include <optional>

namespace {

// A listing on an idle disk answers in milliseconds; this allows for a machine busy with builds.
constexpr int kAnswerMs = 10000;

// The box's widgets a user reaches.
struct Form
{
    explicit Form(const QWidget *chooser)
        : tree(formChild<QTreeView>(*chooser, "folderTree"))
        , path(formChild<QLineEdit>(*chooser, "folderPath"))
        , ok(formChild<QDialogButtonBox>(*chooser, "buttons")->button(QDialogButtonBox::Ok))
    {
    }
    // The row of the folder at path, found through the rows shown; invalid while it has none.
    QModelIndex rowOf(const QString &folder) const { return find(QModelIndex(), folder); }
    QStringList namesBelow(const QModelIndex &parent) const
    {
        QStringList names;
        for (int row = 0; row < tree->model()->rowCount(parent); ++row)
            names.append(tree->model()->index(row, 0, parent).data().toString());
        return names;
    }
    QString selected() const
    {
        const QModelIndexList rows = tree->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().data(FolderTreeModel::PathRole).toString() : QString();
    }

    QTreeView *tree;
    QLineEdit *path;
    QPushButton *ok;

private:
    QModelIndex find(const QModelIndex &parent, const QString &folder) const
    {
        const QAbstractItemModel *model = tree->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString at = index.data(FolderTreeModel::PathRole).toString();
            if (at == folder)
                return index;
            // Below the root nearest to it: home lies below "/" too.
            if (!at.isEmpty() && folder.startsWith(at.endsWith(QLatin1Char('/')) ? at : at + QLatin1Char('/'))) {
                const QModelIndex found = find(index, folder);
                if (found.isValid())
                    return found;
            }
        }
        return {};
    }
};

} // namespace

// The box the settings dialog chooses the media folder with: it opens at its start folder, answers while a share
// stalls, and gives back what the user chose or typed; its GUI thread looks at none of the folders (the test's
// folders are the user's to the guard over the GUI thread's file calls).
class TestFolderChooser : public QObject
{
    Q_OBJECT

private:
    std::optional<DialogTestFixture> m_fixture;

private Q_SLOTS:
    void init() { m_fixture.emplace(QStringLiteral("Chooser")); }

    void cleanup()
    {
        UserFolders::releaseAll();
        m_fixture.reset();
    }

    void opensExpandedAtTheStartFolder()
    {
        const QString start = m_fixture->makeFolder(QStringLiteral("School/Media"));
        m_fixture->makeFolder(QStringLiteral("School/Media/Week 2"));
        m_fixture->makeFolder(QStringLiteral("School/Media/Week 10"));
        m_fixture->makeFolder(QStringLiteral("School/Exams"));
        m_fixture->makeFolder(QStringLiteral("School/.trash"));
        FolderChooser chooser(start + QLatin1Char('/'));
        const Form form(&chooser);
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Find Directory"));
        QCOMPARE(form.namesBelow(QModelIndex()).mid(0, 2), QStringList({"/", QDir::homePath()}));
        QCOMPARE(form.path->text(), start);
        chooser.show();

        QTRY_COMPARE_WITH_TIMEOUT(form.selected(), start, kAnswerMs);
        const QModelIndex startRow = form.rowOf(start);
        QCOMPARE(form.tree->currentIndex(), startRow);
        QCOMPARE(form.rowOf(m_fixture->filePath(QStringLiteral("School"))), startRow.parent());
        // Below the home root, not below "/": a folder is shown once, where its nearest root leads.
        QCOMPARE(form.rowOf(QDir::homePath()).parent(), QModelIndex());
        for (QModelIndex folder = startRow; folder.isValid(); folder = folder.parent())
            QVERIFY(form.tree->isExpanded(folder));
        QCOMPARE(form.namesBelow(startRow.parent()), QStringList({"Exams", "Media"}));
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(startRow), QStringList({"Week 2", "Week 10"}), kAnswerMs);
        QCOMPARE(form.path->text(), start);
        QVERIFY(!Screenshot::save(&chooser, QStringLiteral("start-folder")).isEmpty());

        // A folder picked in the tree is the one the box gives back.
        const QModelIndex exams = form.rowOf(m_fixture->filePath(QStringLiteral("School/Exams")));
        form.tree->setCurrentIndex(exams);
        QCOMPARE(form.path->text(), QDir::toNativeSeparators(m_fixture->filePath(QStringLiteral("School/Exams"))));
        form.ok->click();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.chosenFolder(), m_fixture->filePath(QStringLiteral("School/Exams")));
    }

    // A share that stalls holds the row of its folder alone: the box answers at once, its other folders expand,
    // and the share's folders come when it answers.
    void aStalledShareHoldsOnlyItsOwnRow()
    {
        const QString share = m_fixture->makeFolder(QStringLiteral("Share"));
        const QString start = m_fixture->makeFolder(QStringLiteral("Share/Class 4"));
        m_fixture->makeFolder(QStringLiteral("Share/Class 3"));
        m_fixture->makeFolder(QStringLiteral("Local/Slides"));
        const auto release = qScopeGuard([share] { UserFolders::release(share); });
        UserFolders::hold(share, FileCallGuard::Every);

        {
            ModalAnswerer answerer(ModalAnswerer::accept());
            QCOMPARE(FolderChooser::choose(nullptr, start), start);
            QVERIFY(answerer.answered());
        }

        FolderChooser chooser(start);
        const Form form(&chooser);
        chooser.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.rowOf(share).isValid(), kAnswerMs);
        const QModelIndex shareRow = form.rowOf(share);
        QVERIFY(form.tree->isExpanded(shareRow));
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(shareRow), QStringList{"Reading this folder..."}, kAnswerMs);
        QVERIFY(!Screenshot::save(&chooser, QStringLiteral("stalled-share")).isEmpty());
        QVERIFY(form.selected().isEmpty());
        QCOMPARE(form.path->text(), start);

        const QString local = m_fixture->filePath(QStringLiteral("Local"));
        const QModelIndex localRow = form.rowOf(local);
        QVERIFY(localRow.isValid());
        form.tree->expand(localRow);
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(localRow), QStringList{"Slides"}, kAnswerMs);
        QCOMPARE(form.namesBelow(shareRow), QStringList{"Reading this folder..."});

        UserFolders::release(share);
        QTRY_COMPARE_WITH_TIMEOUT(form.namesBelow(shareRow), QStringList({"Class 3", "Class 4"}), kAnswerMs);
        QTRY_COMPARE(form.selected(), start);
        chooser.reject();
    }

    void theFieldGivesWhatWasTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("chosen");
        const QString home = QDir::homePath();
        QTest::newRow("a whole path, OK") << QStringLiteral("%1/Lessons") << false << QStringLiteral("%1/Lessons");
        QTest::newRow("a whole path, Enter") << QStringLiteral("%1/Lessons/") << true << QStringLiteral("%1/Lessons");
        QTest::newRow("a folder not there yet")
            << QStringLiteral("%1/New term") << true << QStringLiteral("%1/New term");
        QTest::newRow("from the start folder") << QStringLiteral("Lessons/../Art") << true << QStringLiteral("%1/Art");
        QTest::newRow("the home folder") << QStringLiteral("~/Pictures") << true << home + QStringLiteral("/Pictures");
        QTest::newRow("the start folder as it opened") << QString() << true << QStringLiteral("%1");
    }
    void theFieldGivesWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QString, chosen);
        const QString start = m_fixture->makeFolder(QStringLiteral("Start"));
        m_fixture->makeFolder(QStringLiteral("Start/Lessons"));
        typed.replace(QStringLiteral("%1"), start);
        chosen.replace(QStringLiteral("%1"), start);
        ModalAnswerer answerer([&typed, byEnter](QWidget *modal) {
            const Form form(modal);
            if (!typed.isEmpty()) {
                form.path->clear();
                QTest::keyClicks(form.path, typed);
            }
            if (byEnter)
                QTest::keyClick(form.path, Qt::Key_Return);
            else
                form.ok->click();
        });
        QCOMPARE(FolderChooser::choose(nullptr, start), chosen);
        QVERIFY(answerer.answered());
    }

    void cancelledOrEmptyGivesNothing()
    {
        const QString start = m_fixture->makeFolder(QStringLiteral("Start"));
        {
            ModalAnswerer answerer(ModalAnswerer::reject());
            QVERIFY(FolderChooser::choose(nullptr, start).isEmpty());
            QVERIFY(answerer.answered());
        }
        bool okEnabled = true;
        ModalAnswerer answerer([&okEnabled](QWidget *modal) {
            const Form form(modal);
            QTest::keyClick(form.path, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(form.path, Qt::Key_Delete);
            okEnabled = form.ok->isEnabled();
            // Enter with nothing typed does not end the box.
            QTest::keyClick(form.path, Qt::Key_Return);
            QVERIFY(modal->isVisible());
            static_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(FolderChooser::choose(nullptr, start).isEmpty());
        QVERIFY(answerer.answered());
        QVERIFY(!okEnabled);
    }

    // A parent that goes while the box runs takes it along; the call returns with nothing chosen.
    void aParentThatGoesEndsTheBox()
    {
        auto *parent = new QWidget;
        parent->show();
        ModalAnswerer answerer([parent](QWidget *) { parent->deleteLater(); });
        QVERIFY(FolderChooser::choose(parent, m_fixture->makeFolder(QStringLiteral("Start"))).isEmpty());
        QVERIFY(answerer.answered());
    }
};

QUILLO_TEST_MAIN(TestFolderChooser)
#include "tst_FolderChooser.moc"
