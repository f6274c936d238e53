/*
 * Tests the folder tree model, whose listings run on worker threads, with one pool per mount. Each
 * test builds folders in a fresh fixture, adds them as roots, asks for listings through fetchMore
 * or reveal, and waits on the listed, folderOnWay and revealed signals. UserFolders holds make a
 * folder's file calls stall, so a test can watch a pending listing and then release it. Cleanup
 * releases every hold before it drops the tester and the model, and gives the owner's rights back
 * so the fixture can remove its folder. Cases that need a folder the process cannot read are
 * skipped where ReadRestrictedApplication reports no restriction.
 */
#include "DialogTestFixture.h"
#include "FolderTreeModel.h"
#include "PathWorkers.h"
#include "ReadRestrictedApplication.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <optional>

namespace {

// A listing on an idle disk answers in milliseconds; this allows for a machine busy with builds.
constexpr int kAnswerMs = 10000;
// Only the owner's bits are set. Cleanup uses this value to undo the permission cases, and the
// data rows pass it as the "all" column.
constexpr QFileDevice::Permissions kAllRights = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner;

// The shown names of the rows below parent.
QStringList rowNames(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    // Column 0's display text is read, so a reading row shows as its placeholder text, not as a
    // folder name.
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    return names;
}

// Makes a fixture's entries below folder: "name/" a folder, "name" an empty file, "name->target" a link.
void makeEntries(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        // The part before "->" names the entry. For "Linked->Real" the path is folder/Linked; for
        // "Lessons/" the trailing slash stays in the path, and mkpath accepts it.
        const QString path = QDir(folder).filePath(entry.section(QStringLiteral("->"), 0, 0));
        if (entry.contains(QStringLiteral("->"))) {
            // The target text is used as given, so "Dangling->Gone" leaves a link whose target
            // does not exist, which the model must leave out.
            QVERIFY(QFile::link(entry.section(QStringLiteral("->"), 1), path));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            // Opening for writing creates the empty file. A failing QVERIFY here returns only from
            // this helper, after it has recorded the failure.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
}

} // namespace

// The folder tree's listings on the folders' own threads: what a folder shows, a listing that is late or fails,
// and the way to a folder listed one folder after another.
class TestFolderTreeModel : public QObject
{
    Q_OBJECT

private:
    // The fixture, model and tester are optional so init can build fresh ones for every test and
    // cleanup can end them in a set order.
    std::optional<DialogTestFixture> m_fixture;
    std::optional<FolderTreeModel> m_model;
    // Emplaced only by testStructure. It keeps a pointer to the model, so it must go before the
    // model does.
    std::optional<QAbstractItemModelTester> m_tester;

    // Checks the model's structure from now on. The tester asks for every folder's listing it can, so it comes
    // in once the folders a test follows were asked for.
    void testStructure() { m_tester.emplace(&*m_model, QAbstractItemModelTester::FailureReportingMode::QtTest); }

    // Lists the folder at index and waits for the answer.
    bool listAndWait(const QModelIndex &folder)
    {
        // The spy exists before fetchMore, so it also catches a signal emitted during the call
        // itself.
        QSignalSpy listed(&*m_model, &FolderTreeModel::listed);
        m_model->fetchMore(folder);
        // wait() waits for a new emission, so a signal that came during fetchMore makes it time
        // out; the non-empty spy still counts as an answer.
        return listed.wait(kAnswerMs) || !listed.isEmpty();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture.emplace(QStringLiteral("Tree"));
        // A default model has no roots; each test adds its own.
        m_model.emplace();
    }

    void cleanup()
    {
        // Releasing the holds first lets any blocked worker return before the model it reports to
        // is destroyed.
        UserFolders::releaseAll();
        // The tester goes before the model it watches.
        m_tester.reset();
        m_model.reset();
        // The owner may always give the rights back, so that the folder can be removed.
        QFile::setPermissions(m_fixture->folder(), kAllRights);
        // The fixture goes last, once its folder can be deleted again.
        m_fixture.reset();
    }

    void aFolderShowsItsSubFolders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("readable");
        // The permissions column is an int, so the flags are cast to match the QFETCH type.
        const int all = int(kAllRights);
        QTest::newRow("files left out") << QStringList{"Lessons/", "notes.txt", "board.jpg"} << all
                                        << QStringList{"Lessons"} << true;
        QTest::newRow("hidden folders left out")
            << QStringList{".cache/", "Visible/", ".hidden.jpg"} << all << QStringList{"Visible"} << true;
        // The order is case-insensitive and number-aware: "img9" comes before "img10", and "b"
        // sits between "A" and "C".
        QTest::newRow("sorted as the library sorts names") << QStringList{"b/", "img10/", "A/", "img9/", "C/"} << all
                                                           << QStringList{"A", "b", "C", "img9", "img10"} << true;
        // Only Linked points at a folder. ToFile points at a file and Dangling at nothing, so
        // neither gets a row.
        QTest::newRow("a link to a folder is a folder of its own name")
            << QStringList{"Real/", "notes.txt", "Linked->Real", "ToFile->notes.txt", "Dangling->Gone"} << all
            << QStringList{"Linked", "Real"} << true;
        QTest::newRow("empty") << QStringList{} << all << QStringList{} << true;
        // With no rights the listing fails and shows no rows.
        QTest::newRow("unreadable") << QStringList{"Lessons/"} << 0 << QStringList{} << false;
        // Execute and write without read: the folder can be entered, but its names cannot be read,
        // so the listing fails.
        QTest::newRow("entries but not the names")
            << QStringList{"Lessons/"} << int(QFileDevice::ExeOwner | QFileDevice::WriteOwner) << QStringList{}
            << false;
    }
    void aFolderShowsItsSubFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, permissions);
        QFETCH(QStringList, shown);
        QFETCH(bool, readable);
        // A root process reads folders whatever their permission bits, so restricted rows are
        // meaningful only when that power was given up.
        if (permissions != int(kAllRights) && !ReadRestrictedApplication::restricted())
            QSKIP("the capabilities that let root read any folder cannot be given up here");
        const QString folder = m_fixture->folder();
        makeEntries(folder, entries);
        // Rights are taken from the root folder only after its entries exist, because makeEntries
        // needs to write there.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(permissions)));
        m_model->addRoot(folder, QStringLiteral("Root"));
        const QModelIndex root = m_model->index(0, 0);
        // Before it is listed, a folder claims children and can fetch them, so a view shows an
        // expander on it.
        QVERIFY(m_model->hasChildren(root));
        QVERIFY(m_model->canFetchMore(root));

        QVERIFY(listAndWait(root));
        // The tester comes in only now, so its own fetches do not ask for the listings this test
        // follows first.
        testStructure();
        QCOMPARE(rowNames(*m_model, root), shown);
        QCOMPARE(m_model->listingOf(root),
                 readable ? FolderTreeModel::Listing::Listed : FolderTreeModel::Listing::Failed);
        // Once listed, hasChildren follows the real rows: an empty or failed listing reports none.
        QCOMPARE(m_model->hasChildren(root), !shown.isEmpty());
        QVERIFY(!m_model->canFetchMore(root));
        for (int row = 0; row < shown.size(); ++row) {
            const QModelIndex child = m_model->index(row, 0, root);
            QCOMPARE(m_model->pathOf(child), folder + QLatin1Char('/') + shown.at(row));
            // Folder rows can be selected, unlike the reading row checked in the late-listing
            // test.
            QCOMPARE(child.flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // A child not yet listed again claims children until its own listing answers.
            QVERIFY(m_model->hasChildren(child));
        }
    }

    // Given file patterns, a folder shows the files that match them too, after its sub-folders: files without
    // rows of their own below them, never listed.
    void filesMatchingThePatternsFollowTheFolders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        const QStringList none;
        QTest::newRow("other files left out")
            << QStringList{"Lessons/", "notes.txt", "board.jpg", "clip.avi", "Art/", "scan.png"}
            << QStringList{"Art", "Lessons"} << QStringList{"board.jpg", "scan.png"};
        // "photo.jpeg" matches neither pattern, while upper- and mixed-case names still match, so
        // matching ignores case.
        QTest::newRow("any letter case") << QStringList{"SCAN.PNG", "Board.Jpg", "photo.jpeg"} << none
                                         << QStringList{"Board.Jpg", "SCAN.PNG"};
        QTest::newRow("hidden ones left out")
            << QStringList{".thumbs/", ".old.png", "new.png"} << none << QStringList{"new.png"};
        QTest::newRow("sorted as the library sorts names")
            << QStringList{"img10.png", "img9.png", "B.jpg", "a.png"} << none
            << QStringList{"a.png", "B.jpg", "img9.png", "img10.png"};
        // Type decides a row: a folder whose name matches a pattern stays a folder, not a file.
        QTest::newRow("a folder named as a picture is a folder")
            << QStringList{"album.png/"} << QStringList{"album.png"} << none;
        // A link to a matching file counts as a file under its own name; the dangling link is left
        // out.
        QTest::newRow("a link to a picture is a file of its own name")
            << QStringList{"real.png", "linked.png->real.png", "dangling.png->gone.png"} << none
            << QStringList{"linked.png", "real.png"};
    }
    void filesMatchingThePatternsFollowTheFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        const QString folder = m_fixture->folder();
        makeEntries(folder, entries);
        m_model->setFilePatterns({QStringLiteral("*.png"), QStringLiteral("*.jpg")});
        m_model->addRoot(folder, QStringLiteral("Root"));
        const QModelIndex root = m_model->index(0, 0);

        QVERIFY(listAndWait(root));
        testStructure();
        // All folder rows come first, then the file rows, each group sorted on its own.
        QCOMPARE(rowNames(*m_model, root), folders + files);
        for (int row = 0; row < m_model->rowCount(root); ++row) {
            const QModelIndex child = m_model->index(row, 0, root);
            // Given the layout checked just before, any row at or past the folder count is a file.
            const bool file = row >= folders.size();
            QCOMPARE(m_model->isFile(child), file);
            QCOMPARE(m_model->pathOf(child), folder + QLatin1Char('/') + child.data().toString());
            QCOMPARE(m_model->hasChildren(child), !file);
            // A file row never offers a listing.
            if (file)
                QVERIFY(!m_model->canFetchMore(child));
        }
    }

    // A listing that stalls shows its reading row once late, holds no other folder's, and gives way to the
    // folders when it answers.
    void aLateListingShowsItsReadingRowUntilItAnswers()
    {
        const QString share = m_fixture->makeFolder(QStringLiteral("Share"));
        m_fixture->makeFolder(QStringLiteral("Share/Pupils"));
        m_fixture->makeFolder(QStringLiteral("Share/Exams"));
        const QString local = m_fixture->makeFolder(QStringLiteral("Local"));
        m_fixture->makeFolder(QStringLiteral("Local/Slides"));
        m_model->addRoot(share, QStringLiteral("Share"));
        m_model->addRoot(local, QStringLiteral("Local"));
        const QModelIndex shareRow = m_model->index(0, 0);
        const QModelIndex localRow = m_model->index(1, 0);
        const auto release = qScopeGuard([share] { UserFolders::release(share); });
        // List holds only the share's listing calls, so the local folder's listing is free to run.
        UserFolders::hold(share, FileCallGuard::List);

        // The clock starts before the request, so an elapsed time of at least kLateMs shows the
        // reading row came no sooner than the late threshold.
        QElapsedTimer clock;
        clock.start();
        m_model->fetchMore(shareRow);
        // This waits until a worker is really blocked inside the share's listing, not merely
        // queued.
        QTRY_VERIFY(UserFolders::waiting(share) > 0);
        // The local folder answers while the share still stalls, showing that one stalled listing
        // holds no other folder.
        QVERIFY(listAndWait(localRow));
        testStructure();
        QCOMPARE(rowNames(*m_model, localRow), QStringList{"Slides"});
        // The single row that appears under the share is the placeholder, since its listing has
        // not answered.
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(shareRow), 1, kAnswerMs);
        QVERIFY(clock.elapsed() >= FolderTreeModel::kLateMs);
        const QModelIndex reading = m_model->index(0, 0, shareRow);
        QCOMPARE(reading.data().toString(), QStringLiteral("Reading this folder..."));
        // The placeholder has no flags, so it cannot be selected or used as a folder.
        QCOMPARE(reading.flags(), Qt::NoItemFlags);
        QVERIFY(m_model->pathOf(reading).isEmpty());
        QVERIFY(!m_model->hasChildren(reading));
        QCOMPARE(m_model->listingOf(shareRow), FolderTreeModel::Listing::Pending);

        // The spy is made before the release so it cannot miss the answer.
        QSignalSpy listed(&*m_model, &FolderTreeModel::listed);
        UserFolders::release(share);
        QVERIFY(listed.wait(kAnswerMs));
        QCOMPARE(rowNames(*m_model, shareRow), QStringList({"Exams", "Pupils"}));
        QCOMPARE(m_model->listingOf(shareRow), FolderTreeModel::Listing::Listed);
    }

    // A share that stalls takes every thread of its mount; listings asked for beyond them wait in the queue, and
    // a model that goes (its box closed) leaves none of them to run when the share answers.
    void aModelThatGoesSkipsItsQueuedListings()
    {
        const QString share = m_fixture->makeFolder(QStringLiteral("Share"));
        // Two more folders than the mount has threads: all of these folders sit on the share's
        // mount.
        const int folders = PathWorkers::kThreadsPerMount + 2;
        for (int i = 0; i < folders; ++i)
            m_model->addRoot(m_fixture->makeFolder(QStringLiteral("Share/Class %1").arg(i)), QString::number(i));
        const auto release = qScopeGuard([share] { UserFolders::release(share); });
        UserFolders::hold(share, FileCallGuard::List);
        for (int i = 0; i < folders; ++i)
            m_model->fetchMore(m_model->index(i, 0));
        // Exactly kThreadsPerMount listings block in the share; the other two wait in the pool's
        // queue.
        QTRY_COMPARE_WITH_TIMEOUT(UserFolders::waiting(share), PathWorkers::kThreadsPerMount, kAnswerMs);

        // The model goes while its workers are blocked and its other listings are still queued.
        m_model.reset();
        UserFolders::release(share);
        // The pool must drain after the release, or the count below could still grow.
        QVERIFY(PathWorkers::poolFor(share)->waitForDone(kAnswerMs));
        // Only the listings that had already started reached the guard; the two queued ones were
        // dropped unrun.
        QCOMPARE(UserFolders::seen(share, FileCallGuard::List), (unsigned long)PathWorkers::kThreadsPerMount);
    }

    // The way to a folder is listed one folder after another, each on its parent's answer; a hidden folder on
    // it, which no listing shows, gets its row.
    void aRevealListsTheWayOneFolderAfterAnother()
    {
        const QString root = m_fixture->folder();
        const QString term = m_fixture->makeFolder(QStringLiteral("Term"));
        const QString hidden = m_fixture->makeFolder(QStringLiteral("Term/.quillo"));
        const QString target = m_fixture->makeFolder(QStringLiteral("Term/.quillo/Media"));
        m_fixture->makeFolder(QStringLiteral("Term/.quillo/Media/Week 1"));
        m_fixture->makeFolder(QStringLiteral("Term/Art"));
        m_fixture->makeFolder(QStringLiteral("Term/Zoo"));
        // "/" takes row 0 and the fixture folder row 1. Both hold the target, but the reveal must
        // start from the nearer root, row 1.
        m_model->addRoot(QStringLiteral("/"), QStringLiteral("/"));
        m_model->addRoot(root, QStringLiteral("Root"));
        QSignalSpy onWay(&*m_model, &FolderTreeModel::folderOnWay);
        QSignalSpy revealed(&*m_model, &FolderTreeModel::revealed);
        const auto release = qScopeGuard([term] { UserFolders::release(term); });
        // Holding both the hidden folder and Term lets the test see that the walk stops at Term
        // until Term answers.
        UserFolders::hold(term, FileCallGuard::List);
        UserFolders::hold(hidden, FileCallGuard::List);

        m_model->reveal(target + QLatin1Char('/'));
        QTRY_VERIFY_WITH_TIMEOUT(UserFolders::waiting(term) > 0, kAnswerMs);
        // From the nearest root, not from "/"; nothing below the folder it waits for was asked for.
        QCOMPARE(m_model->listingOf(m_model->index(0, 0)), FolderTreeModel::Listing::NotAsked);
        // So far the walk has reached the root, which answered, and Term, which is still pending.
        QCOMPARE(onWay.size(), 2);
        QCOMPARE(m_model->pathOf(onWay.at(0).at(0).value<QModelIndex>()), root);
        QCOMPARE(m_model->pathOf(onWay.at(1).at(0).value<QModelIndex>()), term);
        QCOMPARE(m_model->listingOf(onWay.at(1).at(0).value<QModelIndex>()), FolderTreeModel::Listing::Pending);
        // No listing call has yet reached the hidden folder, so nothing past the folder being
        // waited on was asked for.
        QCOMPARE(UserFolders::seen(hidden, FileCallGuard::List), 0ul);
        QVERIFY(revealed.isEmpty());

        UserFolders::release(term);
        UserFolders::release(hidden);
        QVERIFY(revealed.wait(kAnswerMs));
        QStringList way;
        for (const QList<QVariant> &signal : std::as_const(onWay))
            way.append(m_model->pathOf(signal.at(0).value<QModelIndex>()));
        // Once released, the walk goes on to the hidden folder; the target itself is never listed.
        QCOMPARE(way, QStringList({root, term, hidden}));
        // The fixture folder holds only Term, so Term is row 0 under the root in row 1.
        const QModelIndex termRow = m_model->index(0, 0, m_model->index(1, 0));
        // ".quillo" has a row although listings leave hidden folders out, because it lies on the
        // way; it sorts before "Art".
        QCOMPARE(rowNames(*m_model, termRow), QStringList({".quillo", "Art", "Zoo"}));
        const QModelIndex targetRow = revealed.at(0).at(0).value<QModelIndex>();
        QCOMPARE(m_model->pathOf(targetRow), target);
        // The target sits under the hidden folder's row, the first row below Term.
        QCOMPARE(m_model->parent(targetRow), m_model->index(0, 0, termRow));
        // The folder revealed is shown, not listed: a view expanding it asks for that.
        QCOMPARE(m_model->listingOf(targetRow), FolderTreeModel::Listing::NotAsked);
    }

    // Where a listing cannot tell whether the next folder on the way is there, the folder gets its row; where it
    // can and lacks it, none is made up.
    void aRevealPassesWhatListingsCannotShow_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("revealed");
        // Term keeps execute but loses read: its listing fails, yet Media still gets a row, and
        // the reveal completes.
        QTest::newRow("below a folder that may be passed but not read")
            << QStringList{"Term/Media/"} << QStringLiteral("Term") << QStringLiteral("Term/Media")
            << QStringList{"Media"} << true;
        // Term can be read and has no "Missing", so no row is made up and no reveal is signalled.
        QTest::newRow("a folder not there") << QStringList{"Term/Art/"} << QString()
                                            << QStringLiteral("Term/Missing/Week 1") << QStringList{"Art"} << false;
        // "notes" is a file, so the model makes no folder row for it.
        QTest::newRow("a file where a folder is looked for")
            << QStringList{"Term/Art/", "Term/notes"} << QString() << QStringLiteral("Term/notes") << QStringList{"Art"}
            << false;
    }
    void aRevealPassesWhatListingsCannotShow()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, locked);
        QFETCH(QString, target);
        QFETCH(QStringList, shown);
        QFETCH(bool, revealed);
        if (!locked.isEmpty() && !ReadRestrictedApplication::restricted())
            QSKIP("the capabilities that let root read any folder cannot be given up here");
        const QString root = m_fixture->folder();
        makeEntries(root, entries);
        const QString term = m_fixture->filePath(QStringLiteral("Term"));
        // Cleanup restores only the fixture's top folder; this guard gives Term its rights back so
        // the folder can be removed.
        const auto unlock = qScopeGuard([term] { QFile::setPermissions(term, kAllRights); });
        if (!locked.isEmpty())
            QVERIFY(QFile::setPermissions(m_fixture->filePath(locked), QFileDevice::ExeOwner));
        m_model->addRoot(root, QStringLiteral("Root"));
        QSignalSpy revealedSpy(&*m_model, &FolderTreeModel::revealed);

        m_model->reveal(m_fixture->filePath(target));
        // The fixture folder holds only Term, so one row below the root means Term has its row.
        QTRY_COMPARE_WITH_TIMEOUT(m_model->rowCount(m_model->index(0, 0)), 1, kAnswerMs);
        const QModelIndex termRow = m_model->index(0, 0, m_model->index(0, 0));
        // The test waits until Term's listing has answered, either way, before looking at its
        // rows.
        QTRY_VERIFY_WITH_TIMEOUT(m_model->listingOf(termRow) != FolderTreeModel::Listing::Pending, kAnswerMs);
        QCOMPARE(m_model->listingOf(termRow),
                 locked.isEmpty() ? FolderTreeModel::Listing::Listed : FolderTreeModel::Listing::Failed);
        QCOMPARE(rowNames(*m_model, termRow), shown);
        if (revealed) {
            QTRY_COMPARE(revealedSpy.size(), 1);
            QCOMPARE(m_model->pathOf(revealedSpy.at(0).at(0).value<QModelIndex>()), m_fixture->filePath(target));
        } else {
            // The answer that ended the reveal was taken: nothing comes after it.
            QTest::qWait(50);
            // The 50 ms pause gives a wrongly queued signal a chance to arrive before the spy is
            // checked.
            QVERIFY(revealedSpy.isEmpty());
        }
    }

    void aPathNoRootHoldsRevealsNothing()
    {
        m_model->addRoot(m_fixture->makeFolder(QStringLiteral("Root")), QStringLiteral("Root"));
        QSignalSpy onWay(&*m_model, &FolderTreeModel::folderOnWay);
        QSignalSpy revealed(&*m_model, &FolderTreeModel::revealed);
        // "Rooted" shares its first letters with "Root" but is not below it; only a prefix that
        // ends at a path separator counts.
        m_model->reveal(m_fixture->filePath(QStringLiteral("Rooted")));
        // The pause gives queued work time to run, so the empty spies show that nothing was
        // started.
        QTest::qWait(50);
        QVERIFY(onWay.isEmpty());
        QVERIFY(revealed.isEmpty());
        // The root was not even listed, so the reveal gave up before asking for any folder.
        QCOMPARE(m_model->listingOf(m_model->index(0, 0)), FolderTreeModel::Listing::NotAsked);
    }
};

// ReadRestrictedApplication is the application class here, and the tests ask it whether the
// unreadable-folder cases can run.
QUILLO_TEST_MAIN_APP(TestFolderTreeModel, ReadRestrictedApplication)
#include "tst_FolderTreeModel.moc"
