#include "FileStampCheck.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Longer than a look's interval and a loaded machine's delays together.
constexpr int kLookTimeoutMs = 5000;

} // namespace

class TestFileStampCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The looks at shown files run on the threads of their mount, never on the global pool, whose threads Qt's
    // drawing waits for and others may hold: with every thread of that pool held, a file changed since it was
    // shown is still told.
    void aChangedFileIsToldWhileTheGlobalPoolIsHeld()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture");
        file.close();

        QThreadPool *global = QThreadPool::globalInstance();
        const int threads = global->maxThreadCount();
        QSemaphore released;
        global->setMaxThreadCount(1);
        global->start([&released] { released.acquire(); });
        const auto restore = qScopeGuard([&] {
            released.release();
            global->waitForDone();
            global->setMaxThreadCount(threads);
        });

        FileStampCheck check([path] { return QHash<QString, QString>{{path, QStringLiteral("as shown before")}}; });
        QList<QFileInfo> told;
        connect(&check, &FileStampCheck::changed, this, [&told](const QList<QFileInfo> &files) { told += files; });
        check.start();
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), kLookTimeoutMs);
        QCOMPARE(told.first().filePath(), path);
        QCOMPARE(told.first().size(), qint64(7));
    }
};

QUILLO_TEST_MAIN(TestFileStampCheck)
#include "tst_FileStampCheck.moc"
