#include "FileCallGuard.h"
#include "MediaLibraryDatabase.h"
#include "MountLook.h"
#include "PrivateMount.h"
#include "TestEnvironment.h"
#include "UserFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <thread>

namespace {

// The writer's wait for a stalled share's first look, with room for a loaded machine; far below the guard's
// longest hold, which a writer held by the share would wait out.
constexpr int kAnswerMs = MountLook::kAnswerMs + 6000;
// The program's end, whatever a share holds.
constexpr int kEndBoundMs = 2000;
// Slower than the end's checks (every 50 ms), well within the writer's wait for a disk at the end.
constexpr int kSlowAnswerMs = 300;

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

QStringList found(MediaLibraryDatabase *index, const QString &word)
{
    QStringList paths = index->searchKeywords({word}).result().paths;
    paths.sort();
    return paths;
}

} // namespace

// A network share whose listings and looks stall, stood in for by the guard's held calls on a mount of its own:
// the keyword index's writer goes on with other folders and the window's keywords meanwhile, removes nothing of
// the share's for what it could not see, takes the share's folder up again once it answers, and ends in time.
class TestIndexStalledShare : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_root;
    std::optional<PrivateMount> m_mount;
    QString m_local;
    QString m_share;

    // A file of a local folder of the user's, made now.
    QString localFile() const
    {
        const QString file = m_local + QStringLiteral("/desk.jpg");
        touch(file);
        return file;
    }

private Q_SLOTS:
    void init()
    {
        m_root.emplace(QDir::tempPath() + QStringLiteral("/Stalled-XXXXXX"));
        m_local = m_root->path() + QStringLiteral("/Media/Local");
        m_share = m_root->path() + QStringLiteral("/Media/Share");
        QVERIFY(QDir().mkpath(m_local));
        QVERIFY(QDir().mkpath(m_share));
        touch(m_share + QStringLiteral("/harbour.jpg"));
        touch(m_share + QStringLiteral("/quay.jpg"));
        // Its own mount, as a share's is: its threads and its stall are its own.
        m_mount.emplace(PrivateMount::bind(m_share, m_share));
        if (!m_mount->isMounted())
            return;
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        for (const QString &name : {QStringLiteral("harbour.jpg"), QStringLiteral("quay.jpg")})
            QVERIFY(index->addFileByPath(m_share + QLatin1Char('/') + name, {QStringLiteral("sea")}));
        QVERIFY(index->waitForWrites());
    }

    void cleanup()
    {
        UserFolders::releaseAll();
        // The threads the share held answer now; the mount goes once they have.
        QTRY_VERIFY_WITH_TIMEOUT(!MountLook::stalled(m_share), kAnswerMs);
        m_mount.reset();
        m_root.reset();
    }

    // The share's folder synced and a batch of its changes followed (a file added, and one a watch took for
    // removed) while it stalls; meanwhile a local folder is synced and a local file gets keywords.
    void otherFoldersAndKeywordsGoOnWhileAShareStalls()
    {
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        const QString local = localFile();
        const QString newOnShare = m_share + QStringLiteral("/pier.jpg");
        touch(newOnShare);
        UserFolders::hold(m_share, FileCallGuard::Every);

        QFuture<QStringList> shareSync = index->syncFolderInBackground(QDir(m_share));
        index->followChangesInBackground({newOnShare}, {m_share + QStringLiteral("/quay.jpg")},
                                         [](const QString &) { return QStringList{QStringLiteral("sea")}; });
        QElapsedTimer clock;
        clock.start();
        QFuture<QStringList> localSync = index->syncFolderInBackground(QDir(m_local));
        index->updateKeywords(local, {QStringLiteral("paper")});
        QVERIFY(index->waitForWrites());
        QVERIFY2(clock.elapsed() < kAnswerMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(localSync.isFinished());
        QCOMPARE(shareSync.result(), QStringList());
        QCOMPARE(found(index, QStringLiteral("paper")), QStringList{local});
        QCOMPARE(found(index, QStringLiteral("desk")), QStringList{local});
        // A search whose hits lie on the share leaves them out, as for a folder that cannot be read.
        QCOMPARE(found(index, QStringLiteral("sea")), QStringList());
        QVERIFY(UserFolders::waiting(m_share) > 0);

        // Nothing of the share's went for what the writer could not see (the file taken for removed is there):
        // its rows are there once it answers, and its new file is taken up then.
        UserFolders::release(m_share);
        const QStringList share{m_share + QStringLiteral("/harbour.jpg"), newOnShare,
                                m_share + QStringLiteral("/quay.jpg")};
        QTRY_COMPARE_WITH_TIMEOUT(found(index, QStringLiteral("sea")), share, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(found(index, QStringLiteral("pier")), QStringList{newOnShare}, kAnswerMs);
    }

    // The program ends while a sync and a removal wait on the share: the writer stores what it was handed and ends
    // within the end's bound, not the share's stall.
    void theEndDoesNotWaitForAStalledShare()
    {
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        const QString local = localFile();
        UserFolders::hold(m_share, FileCallGuard::Every);
        index->syncFolderInBackground(QDir(m_share));
        QTRY_VERIFY(UserFolders::waiting(m_share) > 0);
        index->removeFile(m_share + QStringLiteral("/harbour.jpg"));
        index->updateKeywords(local, {QStringLiteral("paper")});
        QElapsedTimer clock;
        clock.start();
        // The event loop's end, where the index stores what it was handed.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QVERIFY2(clock.elapsed() < kEndBoundMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(found(index, QStringLiteral("paper")), QStringList{local});
    }

    // The program ends while the disk of a file just given keywords is slow to answer, as on a loaded machine:
    // what the writer was handed is stored all the same.
    void theEndStoresWhatASlowDiskAnswers()
    {
        MediaLibraryDatabase *index = MediaLibraryDatabase::getInstance();
        const auto release = qScopeGuard([] { MediaLibraryDatabase::release(); });
        const QString local = localFile();
        UserFolders::hold(m_local, FileCallGuard::Every);
        index->updateKeywords(local, {QStringLiteral("paper")});
        QTRY_VERIFY(UserFolders::waiting(m_local) > 0);
        std::thread answer([this] {
            QThread::msleep(kSlowAnswerMs);
            UserFolders::release(m_local);
        });
        const auto answered = qScopeGuard([&answer] { answer.join(); });
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QCOMPARE(found(index, QStringLiteral("paper")), QStringList{local});
    }
};

QUILLO_TEST_MAIN_PRIVATE_MOUNTS(TestIndexStalledShare)
#include "tst_IndexStalledShare.moc"
