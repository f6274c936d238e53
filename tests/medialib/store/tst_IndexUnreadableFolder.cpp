#include "MediaLibraryDatabase.h"
#include "ReadRestrictedApplication.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The folder's mode as chmod sets it (Qt's permission flags are not the mode's bits).
bool setMode(const QString &folder, mode_t mode)
{
    return ::chmod(QFile::encodeName(folder).constData(), mode) == 0;
}

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// The index's rows as "folder|name|keyword", once its writer has done what it was handed, read through a
// connection of the test's own.
QStringList allRows()
{
    MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
    index->waitForWrites();
    MediaLibraryDatabase::release();
    QStringList rows;
    const QString name = QStringLiteral("test-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral("select dirPath, fileName, keyword from files order by dirPath, fileName, "
                                         "role, keyword"))) {
            while (query.next())
                rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()}
                            .join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

// A folder another program makes unreadable for a moment (its mode, or a share's I/O error) tells nothing about
// its files: a sync, a batch of another program's changes and a search each keep the rows of the files they
// cannot see, and find them again once the folder may be read. As an ordinary user: the test gives up the
// capabilities that let root read any folder.
class TestIndexUnreadableFolder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_media;
    QString m_folder;

private Q_SLOTS:
    void initTestCase()
    {
        if (!ReadRestrictedApplication::restricted())
            QSKIP("the capabilities that let root read any folder cannot be given up here");
    }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Lib-XXXXXX"));
        m_media = m_tmp->path() + QStringLiteral("/My Media");
        m_folder = m_media + QStringLiteral("/Pictures");
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        QVERIFY(index->waitForWrites());
        MediaLibraryDatabase::release();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("emptying"));
        db.setDatabaseName(MediaLibraryDatabase::databasePath());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("delete from files"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("emptying"));
    }

    void cleanup()
    {
        // The folders are the test's to remove again, whatever it left them as.
        for (const QString &folder : {m_folder, m_folder + QStringLiteral("/Day 1")})
            setMode(folder, 0700);
        m_tmp.reset();
    }

    void aFolderThatCannotBeReadKeepsItsRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("look");
        // 000: nothing in it may be looked at; 0311: its files may be reached by their exact names, but it may
        // not be listed.
        for (const int mode : {0000, 0311}) {
            const QString name = QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
            for (const char *look : {"sync", "batch", "search"})
                QTest::addRow("mode %s, %s", qPrintable(name), look) << mode << QString::fromLatin1(look);
        }
    }

    void aFolderThatCannotBeReadKeepsItsRows()
    {
        QFETCH(int, mode);
        QFETCH(QString, look);
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        // One name as the index keeps it, one in capitals, which only a listing finds.
        const QStringList files{m_folder + QStringLiteral("/sea.jpg"), m_folder + QStringLiteral("/Harbour.JPG")};
        for (const QString &file : files) {
            touch(file);
            QVERIFY(index->addFileByPath(file, {QStringLiteral("coast")}));
        }
        const QStringList before = allRows();
        QCOMPARE(before.size(), 4);

        QVERIFY(setMode(m_folder, mode_t(mode)));
        if (look == QLatin1String("sync")) {
            QCOMPARE(index->syncFolderInBackground(QDir(m_folder)).result(), QStringList());
        } else if (look == QLatin1String("batch")) {
            // As a folder watch that takes the refused listing for an empty folder reports it.
            index->followChangesInBackground({}, files, [](const QString &) { return QStringList(); })
                .waitForFinished();
        } else {
            const MediaLibraryDatabase::Hits hits = index->searchKeywords({QStringLiteral("coast")}).result();
            QVERIFY(!hits.failed);
            // The exact name may be reached through a folder that may be entered; nothing more.
            QCOMPARE(hits.paths, mode == 0311 ? QStringList{files.first()} : QStringList());
        }
        QCOMPARE(allRows(), before);

        QVERIFY(setMode(m_folder, 0700));
        QStringList found = index->searchKeywords({QStringLiteral("coast")}).result().paths;
        found.sort();
        QStringList expected = files;
        expected.sort();
        QCOMPARE(found, expected);
        QCOMPARE(allRows(), before);
    }

    // A sync of a folder above one that cannot be read: the rows below that one stay, as it may hold them.
    void rowsBelowAFolderThatCannotBeReadStay()
    {
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        const QString deep = m_folder + QStringLiteral("/Day 1/Morning/a.jpg");
        touch(deep);
        QVERIFY(index->addFileByPath(deep, {QStringLiteral("dawn")}));
        const QStringList before = allRows();
        QCOMPARE(before.size(), 2);
        QVERIFY(setMode(m_folder + QStringLiteral("/Day 1"), 0000));
        QCOMPARE(index->syncFolderInBackground(QDir(m_media)).result(), QStringList());
        QCOMPARE(index->syncFolderInBackground(QDir(m_folder)).result(), QStringList());
        QCOMPARE(allRows(), before);
    }
};

QUILLO_TEST_MAIN_APP(TestIndexUnreadableFolder, ReadRestrictedApplication)
#include "tst_IndexUnreadableFolder.moc"
