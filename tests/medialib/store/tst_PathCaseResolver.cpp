/*
 * Tests a resolver that turns a path spelled in any letter case into every path on disk whose
 * names match it when case is ignored. Each test builds files under a temporary folder with
 * touch(), asks the resolver, and compares the answer with expected full paths. One test changes
 * the disk between two batches, with and without read-ahead and with a zero or the default settle
 * time, and expects the second batch to see the change. Another covers case folding beyond ASCII
 * and long names. The last expects names looked up together, or on the resolver's threads through
 * a FolderLookup, to give what each gives alone.
 */
#include "PathCaseResolver.h"
#include "TestEnvironment.h"

#include <sys/stat.h>

namespace {

// Creates an empty file, making any missing parent folders first; a failed open fails the calling
// test with the path as message.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Returns the later of the modification and status-change times in nanoseconds, e.g. 2 s and 5 ns
// give 2000000005, so a change that moves only one of them still counts; a path stat() cannot read
// gives 0.
qint64 stampOf(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return std::max(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                    qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec);
}

// Waits until a change made now gets a later time stamp than every folder given, so a listing trusted
// at once (a library left alone long ago) can be told from the changed folder.
void waitForNewerStamp(const QString &scratch, const QStringList &folders)
{
    qint64 newest = 0;
    for (const QString &folder : folders)
        newest = std::max(newest, stampOf(folder));
    const QString probe = scratch + QStringLiteral("/probe");
    QDir().mkpath(scratch);
    QElapsedTimer timer;
    timer.start();
    // Each create and remove of the probe changes the scratch folder's stamps; qWait(1) lets at
    // least a millisecond pass between tries so a coarse clock can advance, and the loop gives up
    // after 5 s.
    while (stampOf(scratch) <= newest && timer.elapsed() < 5000) {
        QTest::qWait(1);
        touch(probe);
        QFile::remove(probe);
    }
    // Fails the test if in 5 s no change outran the folders' stamps.
    QVERIFY(stampOf(scratch) > newest);
}

} // namespace

class TestPathCaseResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterBatchSeesChangesOnDisk_data();
    void laterBatchSeesChangesOnDisk();
    void everySpellingIsFound_data();
    void everySpellingIsFound();
    void theNamesOfAFolderAreFoundTogether();
};

void TestPathCaseResolver::laterBatchSeesChangesOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("found");

    // Paths here are relative to the Media root; a step is an operation and its paths separated by
    // spaces, and steps are separated by ';'.
    QTest::newRow("file renamed in case") << "rename Trip/Boat.JPG Trip/BOAT.jpg" << QStringList{"Trip/BOAT.jpg"};
    QTest::newRow("file removed") << "remove Trip/Boat.JPG" << QStringList{};
    // The spelling that matches the wanted name exactly is expected first.
    QTest::newRow("second spelling added") << "create Trip/boat.jpg" << QStringList{"Trip/boat.jpg", "Trip/Boat.JPG"};
    // The wanted path trip/boat.jpg must now resolve through the renamed folder.
    QTest::newRow("folder renamed in case") << "rename Trip TRIP" << QStringList{"TRIP/Boat.JPG"};
    QTest::newRow("file replaced by one in another case")
        << "remove Trip/Boat.JPG;create Trip/boat.JPG" << QStringList{"Trip/boat.JPG"};
}

void TestPathCaseResolver::laterBatchSeesChangesOnDisk()
{
    QFETCH(QString, change);
    QFETCH(QStringList, found);

    // A resolver that trusts a listing at once, and one that waits for the folder to settle and so must
    // catch a change made within the same tick of the file system's clock as the listing; each with its
    // folders listed as they are looked in, and ahead of the look-ups.
    for (const auto &[settledAtOnce, ahead] :
         {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + QStringLiteral("/Media");
        touch(root + QStringLiteral("/Trip/Boat.JPG"));
        touch(root + QStringLiteral("/Trip/Sea.jpg"));
        // A zero settle time makes the resolver trust a listing at once.
        PathCaseResolver resolver(settledAtOnce ? std::chrono::nanoseconds(0) : PathCaseResolver::kSettleTime);
        const QString wanted = root + QStringLiteral("/trip/boat.jpg");
        // Read ahead through a spelling that differs from the disk's, so the read-ahead itself
        // must resolve case.
        if (ahead)
            resolver.readAhead(root + QStringLiteral("/TRIP"));
        QCOMPARE(resolver.resolve(wanted), QStringList{root + QStringLiteral("/Trip/Boat.JPG")});

        // Only the at-once resolver needs the change to carry a newer stamp; the settling resolver
        // is expected to catch a same-tick change on its own.
        if (settledAtOnce)
            waitForNewerStamp(tmp.path() + QStringLiteral("/scratch"), {root, root + QStringLiteral("/Trip")});
        for (const QString &step : change.split(QLatin1Char(';'))) {
            const QStringList words = step.split(QLatin1Char(' '));
            // Any step that is neither rename nor remove creates a file.
            if (words[0] == QLatin1String("rename"))
                QVERIFY(QFile::rename(root + QLatin1Char('/') + words[1], root + QLatin1Char('/') + words[2]));
            else if (words[0] == QLatin1String("remove"))
                QVERIFY(QFile::remove(root + QLatin1Char('/') + words[1]));
            else
                touch(root + QLatin1Char('/') + words[1]);
        }

        // The look-up after newBatch() is expected to reflect every change made above.
        resolver.newBatch();
        if (ahead)
            resolver.readAhead(root + QStringLiteral("/trip"));
        QStringList expected;
        for (const QString &path : std::as_const(found))
            expected << root + QLatin1Char('/') + path;
        QCOMPARE(resolver.resolve(wanted), expected);
    }
}

void TestPathCaseResolver::everySpellingIsFound_data()
{
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("found");

    // Names of another length, such as Boats.jpg or Boat.jp, are not matches.
    QTest::newRow("plain letters") << QStringList{"Boat.JPG", "boat.jpg", "Boats.jpg", "Boat.jp"} << "boat.jpg"
                                   << QStringList{"Boat.JPG", "boat.jpg"};
    // A plain A is not a case variant of the umlaut letter, so Apfel.jpg stays out.
    QTest::newRow("letters beyond ASCII")
        << QStringList{QStringLiteral("\u00C4pfel.jpg"), QStringLiteral("\u00E4pfel.JPG"), "Apfel.jpg"}
        << QStringLiteral("\u00E4pfel.jpg")
        << QStringList{QStringLiteral("\u00C4pfel.jpg"), QStringLiteral("\u00E4pfel.JPG")};
    // The Kelvin sign lower-cases to a plain k.
    QTest::newRow("a sign that lower-cases to ASCII")
        << QStringList{QStringLiteral("\u212Aelvin.jpg"), "Kelvin.jpg"} << "kelvin.jpg"
        << QStringList{QStringLiteral("\u212Aelvin.jpg"), "Kelvin.jpg"};
    // Names are hashed eight bytes at a time: capitals and other letters past the first eight.
    QTest::newRow("long names") << QStringList{"Holiday Snap 0001.JPG", "holiday snap 0001.jpg",
                                               "Holiday Snap 0002.JPG",
                                               QStringLiteral("Trip to the \u00DCberlingen.JPG"),
                                               QStringLiteral("trip to the \u00FCberlingen.jpg")}
                                << "HOLIDAY SNAP 0001.jpg"
                                << QStringList{"Holiday Snap 0001.JPG", "holiday snap 0001.jpg"};
    QTest::newRow("long names beyond ASCII")
        << QStringList{QStringLiteral("Trip to the \u00DCberlingen.JPG"),
                       QStringLiteral("trip to the \u00FCberlingen.jpg"), "Trip to the Uberlingen.jpg"}
        << QStringLiteral("TRIP TO THE \u00DCBERLINGEN.jpg")
        << QStringList{QStringLiteral("Trip to the \u00DCberlingen.JPG"),
                       QStringLiteral("trip to the \u00FCberlingen.jpg")};
    // A name that only begins with the wanted one, or is cut short of it, matches nothing.
    QTest::newRow("longer and shorter names") << QStringList{"Boat.jpg.bak", "Boa"} << "boat.jpg" << QStringList{};
}

void TestPathCaseResolver::everySpellingIsFound()
{
    QFETCH(QStringList, onDisk);
    QFETCH(QString, wanted);
    QFETCH(QStringList, found);
    QTemporaryDir tmp;
    for (const QString &name : std::as_const(onDisk))
        touch(tmp.path() + QLatin1Char('/') + name);
    PathCaseResolver resolver;
    QStringList result = resolver.resolve(tmp.path() + QLatin1Char('/') + wanted);
    // Both lists are sorted, so this test does not depend on the order of hits.
    result.sort();
    QStringList expected;
    for (const QString &name : std::as_const(found))
        expected << tmp.path() + QLatin1Char('/') + name;
    expected.sort();
    QCOMPARE(result, expected);
}

// A search looks up all its hits in a folder at once, on the resolver's threads: each name is found as alone.
void TestPathCaseResolver::theNamesOfAFolderAreFoundTogether()
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/Trip");
    // Inner/x.jpg also creates the sub-folder Inner, so a name with a slash can be looked up
    // through it.
    for (const char *name : {"Boat.JPG", "boat.jpg", "Sea.png", "Inner/x.jpg"})
        touch(folder + QLatin1Char('/') + name);
    // Besides files, the names include one that is missing, a folder, ".", an empty name and one
    // with a slash.
    const QStringList names{"boat.jpg", "BOAT.JPG", "sea.png", "gone.jpg", "inner", ".", "", "inner/X.jpg"};
    QList<QStringList> alone;
    // A fresh resolver for each name, so no result draws on a listing made for another name.
    for (const QString &name : names)
        alone.append(PathCaseResolver().resolveIn(tmp.path() + QStringLiteral("/trip"), name));
    QCOMPARE(alone.first(), (QStringList{folder + QStringLiteral("/boat.jpg"), folder + QStringLiteral("/Boat.JPG")}));
    QCOMPARE(alone.at(1), (QStringList{folder + QStringLiteral("/Boat.JPG"), folder + QStringLiteral("/boat.jpg")}));
    QCOMPARE(alone.at(3), QStringList());
    // The path inside the sub-folder resolves both the folder's and the file's case.
    QCOMPARE(alone.at(7), QStringList{folder + QStringLiteral("/Inner/x.jpg")});

    PathCaseResolver resolver;
    resolver.readAhead(tmp.path() + QStringLiteral("/trip"));
    // All names at once, after a read-ahead, must give exactly the lists found alone, in order.
    QCOMPARE(resolver.resolveAllIn(tmp.path() + QStringLiteral("/trip"), names), alone);

    resolver.newBatch();
    QStringList plain;
    QList<QStringList> plainAlone;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (PathCaseResolver::isPlainName(names.at(i))) {
            plain.append(names.at(i));
            plainAlone.append(alone.at(i));
        }
    }
    // The test expects five of the eight names to count as plain.
    QCOMPARE(plain.size(), 5);
    const PathCaseResolver::FolderLookup lookup = resolver.lookupIn(tmp.path() + QStringLiteral("/trip"));
    QList<QStringList> found;
    // waitForFinished() blocks until the lambda has run, so found is set before the comparison and
    // the captured references stay valid.
    resolver.runOnReaders([&] { found = lookup.resolve(plain); }).waitForFinished();
    QCOMPARE(found, plainAlone);
}

QUILLO_TEST_MAIN(TestPathCaseResolver)
#include "tst_PathCaseResolver.moc"
