#include "DestinationWatch.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// While it lives, the process can open no more files, as a file system that refuses a second open of a file
// being written (some network and user-space mounts) refuses the watch's.
class OpensRefused
{
public:
    OpensRefused()
    {
        getrlimit(RLIMIT_NOFILE, &m_before);
        // The lowest free number is the one the next open would get: with the limit there, none is left.
        const int lowest = ::dup(STDIN_FILENO);
        ::close(lowest);
        rlimit refused = m_before;
        refused.rlim_cur = rlim_t(lowest);
        m_set = setrlimit(RLIMIT_NOFILE, &refused) == 0;
    }
    ~OpensRefused() { setrlimit(RLIMIT_NOFILE, &m_before); }
    OpensRefused(const OpensRefused &) = delete;
    OpensRefused &operator=(const OpensRefused &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};

} // namespace

class TestDestinationWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removalIsJudgedByIdentity_data();
    void removalIsJudgedByIdentity();
};

void TestDestinationWatch::removalIsJudgedByIdentity_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stillThere");
    QTest::newRow("nothing changed") << "none" << true;
    QTest::newRow("the file removed") << "file removed" << false;
    QTest::newRow("the file replaced under its name") << "file replaced" << false;
    QTest::newRow("the file renamed away") << "file renamed" << false;
    QTest::newRow("the folder removed") << "folder removed" << false;
    QTest::newRow("the folder removed and made again") << "folder made again" << false;
}

void TestDestinationWatch::removalIsJudgedByIdentity()
{
    QFETCH(QString, change);
    QFETCH(bool, stillThere);
    QTemporaryDir top;
    const QString folder = top.filePath("media");
    QVERIFY(QDir().mkpath(folder));
    const QString name = folder + "/Quillo-2026-12-13_00-00-00.avi";
    // The recording's writer, holding its file open as long as it writes.
    QFile written(name);
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(written.write("RIFF") == 4);
    // What the writer knows of its open file, looked at anew for each check. Nothing under a refusal of opens
    // calls into Qt's objects: the sanitizers' own checks of such calls need a descriptor.
    const int writtenFd = written.handle();
    const auto status = [writtenFd] {
        struct stat open;
        if (::fstat(writtenFd, &open) != 0)
            open.st_nlink = 0;
        return open;
    };
    const QByteArray path = QFile::encodeName(name);
    {
        const OpensRefused refused;
        QVERIFY(refused.isSet());
        QCOMPARE(::open(path.constData(), O_RDONLY | O_CLOEXEC), -1);
        QVERIFY(DestinationWatch::stillThere(name, status()));
    }
    if (change == QLatin1String("file removed")) {
        QVERIFY(QFile::remove(name));
    } else if (change == QLatin1String("file replaced")) {
        QSaveFile other(name);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another program's file");
        QVERIFY(other.commit());
    } else if (change == QLatin1String("file renamed")) {
        QVERIFY(QFile::rename(name, name + ".old"));
    } else if (change.startsWith(QLatin1String("folder"))) {
        QVERIFY(QDir(folder).removeRecursively());
        if (change == QLatin1String("folder made again")) {
            QVERIFY(QDir().mkpath(folder));
            QFile again(name);
            QVERIFY(again.open(QIODevice::WriteOnly));
        }
    }
    const OpensRefused refused;
    QCOMPARE(DestinationWatch::stillThere(name, status()), stillThere);
}

QUILLO_TEST_MAIN(TestDestinationWatch)
#include "tst_DestinationWatch.moc"
