#include "FrameGrabCallback.h"
#include "MediaFileStore.h"
#include "MessageBoxScript.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "VideoImpl.h"
#include "VideoThumbnailGenerator.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every open and look at a file the process makes, whoever makes it (the player, FFmpeg, Qt), passes here:
// the program exports these functions (ENABLE_EXPORTS), so the libraries' calls bind to them before the C
// library's. The watched path is noted when the window's thread asks for it, and its opens stall, as on a
// share that stops answering, until released.
struct FileCalls
{
    QMutex mutex;
    QWaitCondition released;
    QByteArray watched;
    bool stalling = false;
    int stalledOpens = 0;
    QStringList onWindowThread;
} calls;

void noteCall(const char *call, const char *path, bool opens)
{
    if (!path || calls.watched.isEmpty() || calls.watched != path)
        return;
    QMutexLocker locker(&calls.mutex);
    // The window's thread is never held here, so that a call it should not make fails the test instead of
    // hanging it.
    if (::gettid() == ::getpid()) {
        calls.onWindowThread.append(QStringLiteral("%1 %2").arg(QLatin1String(call), QString::fromLocal8Bit(path)));
        return;
    }
    if (!opens || !calls.stalling)
        return;
    ++calls.stalledOpens;
    while (calls.stalling)
        calls.released.wait(&calls.mutex);
    --calls.stalledOpens;
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall("open", path, true);
    static const auto next = real<int (*)(const char *, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall("open", path, true);
    static const auto next = real<int (*)(const char *, int, ...)>("open64");
    return next(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall("open", path, true);
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat");
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall("open", path, true);
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat64");
    return next(folder, path, flags, mode);
}

int stat(const char *path, struct stat *status)
{
    noteCall("stat", path, false);
    static const auto next = real<int (*)(const char *, struct stat *)>("stat");
    return next(path, status);
}

int lstat(const char *path, struct stat *status)
{
    noteCall("stat", path, false);
    static const auto next = real<int (*)(const char *, struct stat *)>("lstat");
    return next(path, status);
}

int fstatat(int folder, const char *path, struct stat *status, int flags)
{
    noteCall("stat", path, false);
    static const auto next = real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    return next(folder, path, status, flags);
}

int statx(int folder, const char *path, int flags, unsigned int mask, struct statx *status)
{
    noteCall("stat", path, false);
    static const auto next = real<int (*)(int, const char *, int, unsigned int, struct statx *)>("statx");
    return next(folder, path, flags, mask, status);
}

int access(const char *path, int mode)
{
    noteCall("access", path, false);
    static const auto next = real<int (*)(const char *, int)>("access");
    return next(path, mode);
}

} // extern "C"

// A video whose file stalls in the kernel costs its own playback and its own thumbnail, never the window: the
// window's thread makes no open, look or read of a video's file, waits for none, and other videos play meanwhile.
class TestStalledVideo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QWidget m_parent;
    QString m_stalled, m_other;

    void watch(const QString &path)
    {
        QMutexLocker locker(&calls.mutex);
        calls.watched = QFile::encodeName(path);
    }
    void stall(bool on)
    {
        QMutexLocker locker(&calls.mutex);
        calls.stalling = on;
        if (!on)
            calls.released.wakeAll();
    }
    int stalledOpens()
    {
        QMutexLocker locker(&calls.mutex);
        return calls.stalledOpens;
    }
    // The calls of one kind ("open", "stat", "access") the window's thread made on the watched path, or all.
    QStringList windowThreadCalls(const QString &kind = QString())
    {
        QMutexLocker locker(&calls.mutex);
        return calls.onWindowThread.filter(QRegularExpression(QLatin1Char('^') + kind));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_stalled = TestMedia::writeAvi(m_dir.path(), QStringLiteral("OnTheShare.avi"), 2);
        m_other = TestMedia::writeAvi(m_dir.path(), QStringLiteral("Local.avi"), 2);
        QVERIFY(!m_stalled.isEmpty() && !m_other.isEmpty());
        watch(m_stalled);
        MediaFileStore::getInstance()->makeCacheFolder(m_dir.path());
        // The players here may wait seconds for the processor on a machine busy with other work.
        WinMediaService::setStallTimeoutForTest(60000);
    }

    void cleanup()
    {
        stall(false);
        watch(m_stalled);
        QMutexLocker locker(&calls.mutex);
        calls.onWindowThread.clear();
    }

    void cleanupTestCase()
    {
        calls.watched.clear();
        stall(false);
    }

    void playingAVideoWhoseOpenStallsHoldsNothing()
    {
        MessageBoxScript boxes;
        stall(true);
        VideoImpl stalled(&m_parent);
        QElapsedTimer attach;
        attach.start();
        QCOMPARE(stalled.attachVideo(m_stalled), int(VideoImpl::VIDEO_OK));
        QCOMPARE(stalled.start(), int(VideoImpl::VIDEO_OK));
        const qint64 attachMs = attach.elapsed();
        // The attach waited its short while for the look at the file, no longer, and did not wait for the open.
        QVERIFY2(attachMs < 2000, qPrintable(QString::number(attachMs)));
        QTRY_VERIFY_WITH_TIMEOUT(stalledOpens() > 0, 5000);
        QCOMPARE(stalled.mediaService()->mediaStatus(), WinMediaService::STATUS_BUFFERING);

        // Longer than playing may go without progress: a file still being looked at is not taken for a stalled
        // playback.
        stalled.mediaService()->setStallTimeout(200);
        QTest::qWait(600);
        QCOMPARE(stalled.mediaService()->mediaStatus(), WinMediaService::STATUS_BUFFERING);
        // Once it answers, its player may take its time to start on a machine busy with other work.
        stalled.mediaService()->setStallTimeout(60000);

        // Another video plays meanwhile.
        VideoImpl other(&m_parent);
        FrameGrabCallback frames;
        frames.setFpsHint(0);
        QCOMPARE(other.attachVideo(m_other), int(VideoImpl::VIDEO_OK));
        QVERIFY(other.mediaService()->setGrabberCallback(&frames));
        QCOMPARE(other.start(), int(VideoImpl::VIDEO_OK));
        QTRY_VERIFY_WITH_TIMEOUT(frames.hasFrame(), 30000);
        QVERIFY(stalledOpens() > 0);
        other.mediaService()->setGrabberCallback(nullptr);

        // Once the share answers, the stalled video plays as it was asked to.
        stall(false);
        QTRY_VERIFY_WITH_TIMEOUT(stalled.mediaService()->position() >= 500, 30000);
        QCOMPARE(boxes.shown().size(), 0);
        QCOMPARE(windowThreadCalls(), QStringList());
    }

    // The thumbnail is made by the thumbnailer program: the video is opened in the window's process not at
    // all. (The length found is stored through the store's information file, whose index entry looks at the
    // file as it is written: the store's, not the thumbnail's.)
    void makingAThumbnailOpensNothingOnTheWindowThread()
    {
        VideoThumbnailGenerator generator;
        QSignalSpy complete(&generator, &VideoThumbnailGenerator::createThumbnailComplete);
        generator.createThumbnails({m_stalled});
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QVERIFY(QFileInfo::exists(MediaFileStore::getInstance()->thumbnailPath(m_stalled)));
        QCOMPARE(windowThreadCalls(QStringLiteral("open")), QStringList());
    }

    // A file that answers only after its attach did, and then turns out not to be a video, has its box then,
    // and the window is told the playback is over.
    void aFileFoundUnplayableLateHasItsBoxThen()
    {
        const QString junk = TestMedia::writeFile(m_dir.filePath(QStringLiteral("Slow junk.avi")),
                                                  QByteArray(4096, '\x17'));
        QVERIFY(!junk.isEmpty());
        watch(junk);
        stall(true);
        MessageBoxScript boxes;
        VideoImpl video(&m_parent);
        QSignalSpy aborted(&video, &VideoIntf::aborted);
        QCOMPARE(video.attachVideo(junk), int(VideoImpl::VIDEO_OK));
        QCOMPARE(video.start(), int(VideoImpl::VIDEO_OK));
        QTRY_VERIFY_WITH_TIMEOUT(stalledOpens() > 0, 5000);
        QCOMPARE(boxes.shown().size(), 0);
        stall(false);
        QTRY_COMPARE_WITH_TIMEOUT(aborted.size(), 1, 30000);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Can't Play Video!"));
        QCOMPARE(video.actionStatus(), 0u);
        QCOMPARE(windowThreadCalls(), QStringList());
    }

    // A video closed while its file stalls is left to its player's thread: the window goes on at once.
    void closingAVideoWhoseOpenStallsWaitsForNothing()
    {
        stall(true);
        auto stalled = std::make_unique<VideoImpl>(&m_parent);
        QCOMPARE(stalled->attachVideo(m_stalled), int(VideoImpl::VIDEO_OK));
        QTRY_VERIFY_WITH_TIMEOUT(stalledOpens() > 0, 5000);
        QElapsedTimer closing;
        closing.start();
        QCOMPARE(stalled->attachVideo(QString()), int(VideoImpl::VIDEO_NOT_FOUND));
        stalled.reset();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(stalledOpens() > 0);
        stall(false);
        QCOMPARE(windowThreadCalls(), QStringList());
    }
};

QUILLO_TEST_MAIN(TestStalledVideo)
#include "tst_StalledVideo.moc"
