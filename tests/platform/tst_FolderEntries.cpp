#include "FolderEntries.h"
#include "TestEnvironment.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

class TestFolderEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every entry but "." and "..", each as what it names once links are followed: the listing the media
    // library's readings filter.
    void entriesComeWithTheirKinds()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", ".dot.jpg"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sub")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("to a.jpg"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Sub")), dir.filePath(QStringLiteral("to Sub"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.jpg")), dir.filePath(QStringLiteral("broken.jpg"))));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);

        QList<FolderEntries::Entry> entries;
        int error = -1;
        QVERIFY(FolderEntries::read(dir.path(), entries, &error));
        QCOMPARE(error, 0);
        QMap<QString, FolderEntries::Kind> kinds;
        for (const FolderEntries::Entry &entry : std::as_const(entries))
            kinds.insert(entry.name, entry.kind);
        const QMap<QString, FolderEntries::Kind> expected = {
            {QStringLiteral(".dot.jpg"), FolderEntries::Kind::File},
            {QStringLiteral("Sub"), FolderEntries::Kind::Folder},
            {QStringLiteral("a.jpg"), FolderEntries::Kind::File},
            {QStringLiteral("broken.jpg"), FolderEntries::Kind::Other},
            {QStringLiteral("pipe"), FolderEntries::Kind::Other},
            {QStringLiteral("to Sub"), FolderEntries::Kind::Folder},
            {QStringLiteral("to a.jpg"), FolderEntries::Kind::File},
        };
        QCOMPARE(kinds, expected);
        QCOMPARE(entries.size(), expected.size());
    }

    // A name that is not valid UTF-8 names no text: decoded with stand-in characters it would name another file
    // (one whose name holds those characters) or none. Such entries are never among the entries; asked for,
    // they come apart with their kinds.
    void namesThatAreNoTextComeApart()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        TestMedia::writeFileAt(folder + "/caf\xe9.jpg", "picture");
        QCOMPARE(::mkdir((folder + "/Trip \xe9t\xe9").constData(), 0700), 0);
        // Named with the stand-in character itself: a file of its own.
        TestMedia::writeFile(dir.filePath(QStringLiteral("caf\uFFFD.jpg")), "other picture");

        QList<FolderEntries::Entry> entries;
        QList<FolderEntries::Unnamed> unnamed;
        QVERIFY(FolderEntries::read(dir.path(), entries, nullptr, &unnamed));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("caf\uFFFD.jpg"));
        QMap<QByteArray, FolderEntries::Kind> kinds;
        for (const FolderEntries::Unnamed &entry : std::as_const(unnamed))
            kinds.insert(entry.name, entry.kind);
        const QMap<QByteArray, FolderEntries::Kind> expected = {
            {QByteArray("caf\xe9.jpg"), FolderEntries::Kind::File},
            {QByteArray("Trip \xe9t\xe9"), FolderEntries::Kind::Folder},
        };
        QCOMPARE(kinds, expected);
        QVERIFY(FolderEntries::read(dir.path(), entries));
        QCOMPARE(entries.size(), 1);
    }

    // A folder that cannot be read is told, not listed as empty; an empty one lists nothing and succeeds.
    void aFolderThatCannotBeReadIsTold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("gone") << "missing" << ENOENT;
        QTest::newRow("a file") << "notes.txt" << ENOTDIR;
        QTest::newRow("empty") << "Empty" << 0;
    }
    void aFolderThatCannotBeReadIsTold()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Empty")));
        QList<FolderEntries::Entry> entries{{QStringLiteral("left over"), FolderEntries::Kind::File}};
        int reported = -1;
        QCOMPARE(FolderEntries::read(dir.filePath(name), entries, &reported), error == 0);
        QCOMPARE(reported, error);
        QVERIFY(entries.isEmpty());
    }

    // Gone is what a searched folder lacks, or what lies below something gone or below a file; a link to
    // nothing is there.
    void whatIsGone_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("gone");
        QTest::newRow("a file") << "notes.txt" << false;
        QTest::newRow("a folder") << "Sub" << false;
        QTest::newRow("a link to nothing") << "broken.jpg" << false;
        QTest::newRow("a name the folder lacks") << "missing.jpg" << true;
        QTest::newRow("below a folder that is gone") << "Gone/a.jpg" << true;
        QTest::newRow("below a file") << "notes.txt/a.jpg" << true;
    }
    void whatIsGone()
    {
        QFETCH(QString, path);
        QFETCH(bool, gone);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sub")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.jpg")), dir.filePath(QStringLiteral("broken.jpg"))));
        QCOMPARE(FolderEntries::isGone(dir.filePath(path)), gone);
        QVERIFY(!FolderEntries::isGone(QString()));
    }
};

QUILLO_TEST_MAIN(TestFolderEntries)
#include "tst_FolderEntries.moc"
