// Measures the media library's thumbnails: image thumbnails of a folder of 1,000 full-HD photos through the
// thread manager (at most three workers), with an empty cache and again with every thumbnail cached; of 20
// camera photos of 4000 x 3000 written in one scan and 20 written progressive, as cameras and phones write
// them; each set beside vipsthumbnail making 60-pixel PNG thumbnails of the same files in one run of its own
// (Debian's libvips-tools; without it the bench says so and goes on); video thumbnails of 20 recordings, one
// after the other as the thumbnail view asks for them; and what the GUI thread does for a folder of 500 video
// rows: finding the videos whose thumbnail is missing or older than the file, and taking in one finished
// video's row.
//     bin/bench_thumbnails [images] [videos] [video rows] [camera photos]
#include "BenchSupport.h"
#include "MediaFileStore.h"
#include "MediaImpl.h"
#include "MediaLibTableModel.h"
#include "MediaThumbnailCreator.h"
#include "TestEnvironment.h"
#include "TestMedia.h"
#include "ThreadManager.h"
#include "ThumbnailImage.h"
#include "VideoThumbnailGenerator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultImages = 1000;
constexpr int kDefaultVideos = 20;
// A folder of hundreds of clips, as a class's recordings of a term make.
constexpr int kDefaultVideoRows = 500;
// Enough single decodes to average out the disk cache and the clock.
constexpr int kFullDecodeSamples = 30;
// Enough camera photos of each kind that three workers keep busy and the processor time averages out.
constexpr int kDefaultCameraPhotos = 20;
// A 12-megapixel camera's photos, at the quality such cameras write.
const QSize kCameraSize(4000, 3000);
constexpr int kCameraQuality = 92;
// A camera sensor's grain, which makes its photos the 4 MB they are at that size.
constexpr int kCameraGrain = 12;
const QSize kFullHd(1920, 1080);
constexpr int kFullHdGrain = 4;
constexpr int kFullHdQuality = 90;

QString cpuName()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("model name"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("unknown");
}

// A photo-like picture: a sky-to-ground gradient, a few dozen soft shapes in varying colours, a line of text
// and noise of up to grain levels, so that it compresses like a photo (some 300 KB for full HD at quality 90
// with a grain of 4).
QImage photo(int seed, QSize size, int grain)
{
    QRandomGenerator random(seed);
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv(seed * 7 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 7 + 90) % 360, 160, 90));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 150, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(w), random.bounded(h)), random.bounded(40, 300) * w / 1920,
                            random.bounded(40, 300) * h / 1080);
    }
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 48 * h / 1080));
    painter.drawText(QRect(0, h * 5 / 6, w, h / 9), Qt::AlignCenter, QStringLiteral("Field trip, photo %1").arg(seed));
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(2 * grain + 1)) - grain;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// Writes count photos named prefix_0000.jpg... into folder, at once on every core; their paths.
QStringList writePhotos(const QString &folder, const QString &prefix, int count, QSize size, int grain, int quality,
                        bool progressive)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("%1/%2_%3.jpg").arg(folder, prefix).arg(i, 4, 10, QLatin1Char('0')));
    QtConcurrent::blockingMap(paths, [size, grain, quality, progressive](const QString &path) {
        QImageWriter writer(path, "jpg");
        writer.setQuality(quality);
        writer.setProgressiveScanWrite(progressive);
        writer.write(photo(QFileInfo(path).baseName().section(QLatin1Char('_'), -1).toInt(), size, grain));
    });
    return paths;
}

double averageKiB(const QStringList &paths)
{
    qint64 bytes = 0;
    for (const QString &path : paths)
        bytes += QFileInfo(path).size();
    return bytes / 1024.0 / qMax(1, int(paths.size()));
}

// Processor time the whole process has used so far, user and system, in milliseconds. On a shared machine
// the wall time of a phase depends on what else runs; its processor time hardly does.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Timing
{
    double wallMs;
    double cpuMs;
};

// Runs one thumbnail creator per image through the manager, as the tiles of a folder do.
Timing runImages(const QStringList &images)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    std::vector<std::unique_ptr<MediaThumbnailCreator>> creators;
    for (const QString &image : images) {
        creators.push_back(std::make_unique<MediaThumbnailCreator>(store));
        creators.back()->setImagePath(image);
    }
    // The creators report on their own threads; the count is kept there and the waiting loop told once.
    QEventLoop allDone;
    std::atomic<int> left{int(creators.size())};
    for (const auto &creator : creators) {
        QObject::connect(
            creator.get(), &QThread::finished, creator.get(),
            [&] {
                if (--left == 0)
                    QMetaObject::invokeMethod(&allDone, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    for (const auto &creator : creators)
        ThreadManager::getInstance()->addThread(creator.get());
    if (!creators.empty())
        allDone.exec();
    const Timing timing{clock.nsecsElapsed() / 1e6, processCpuMs() - cpuBefore};
    for (const auto &creator : creators)
        ThreadManager::getInstance()->removeThread(creator.get());
    return timing;
}

int countThumbnails(const QStringList &media)
{
    int made = 0;
    for (const QString &path : media)
        made += MediaFileStore::getInstance()->hasThumbnail(path) ? 1 : 0;
    return made;
}

// Processor time vipsthumbnail takes for 60-pixel PNG thumbnails of the files, in one run for all of them
// (its start counted once), in milliseconds; negative when it is missing or fails.
double vipsCpuMs(const QStringList &images, const QString &outputFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty())
        return -1;
    QDir().mkpath(outputFolder);
    std::vector<QByteArray> arguments{"vipsthumbnail", "--size", "60", "-o",
                                      QFile::encodeName(outputFolder + QStringLiteral("/%s.png"))};
    for (const QString &image : images)
        arguments.push_back(QFile::encodeName(image));
    int status = 0;
    const double seconds = BenchSupport::waitCpuSeconds(BenchSupport::spawn(arguments), &status);
    const bool made = QDir(outputFolder).entryList(QDir::Files).size() == images.size();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && made ? seconds * 1e3 : -1;
}

// vipsthumbnail's processor time for the same images, beside Quillo's.
void compareWithVips(const QString &name, const QStringList &images, double quilloCpuMs, const QString &folder)
{
    const double vips = vipsCpuMs(images, folder);
    if (vips < 0) {
        std::printf("%s: vipsthumbnail missing or failed (apt-get install libvips-tools): no comparison\n",
                    qPrintable(name));
    } else {
        std::printf("%s: vipsthumbnail processor %.2f ms each; Quillo takes %.2fx its processor time\n",
                    qPrintable(name), vips / qMax(1, int(images.size())), quilloCpuMs / vips);
    }
    std::fflush(stdout);
}

// Thumbnails of a set of photos with an empty cache, beside vipsthumbnail's of the same files.
void benchPhotoSet(const QString &name, const QStringList &images, const QString &vipsFolder)
{
    double load[1] = {0};
    getloadavg(load, 1);
    const Timing cold = runImages(images);
    const int count = qMax(1, int(images.size()));
    std::printf("%s: %.0f KB on average; thumbnails, cold cache: %.0f ms for %d (%.2f ms each), processor %.2f ms "
                "each, %d made (load %.1f)\n",
                qPrintable(name), averageKiB(images), cold.wallMs, int(images.size()), cold.wallMs / count,
                cold.cpuMs / count, countThumbnails(images), load[0]);
    compareWithVips(name, images, cold.cpuMs, vipsFolder);
}

// A folder of rows video files (a few bytes each: nothing is played), each with an information file and a
// thumbnail of the file as it is; the GUI thread's work for them, timed.
void benchVideoRows(const QString &folder, int rows)
{
    MediaFileStore *store = MediaFileStore::getInstance();
    store->makeCacheFolder(folder);
    QImage picture(60, 45, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QStringList paths;
    for (int i = 0; i < rows; ++i) {
        const QString path = QStringLiteral("%1/Clip %2.avi").arg(folder).arg(i + 1);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("clip") != 4)
            return;
        file.close();
        MediaImpl record(path);
        record.setDuration(60000 + i);
        store->writeInfo(&record);
        ThumbnailImage::save(picture, store->thumbnailPath(path), ThumbnailImage::stampOf(path));
        paths.append(path);
    }
    QElapsedTimer clock;
    VideoThumbnailGenerator generator;
    clock.start();
    generator.createThumbnails(paths);
    const double lookMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    int present = 0;
    for (const QString &path : std::as_const(paths))
        present += QFileInfo::exists(path) && store->hasThumbnail(path) ? 1 : 0;
    const double existsMs = clock.nsecsElapsed() / 1e6;
    std::printf("video rows: which of %d need a thumbnail (GUI thread, every thumbnail current): %.1f ms "
                "(%.1f us each), %d queued; whether each has one at all, for comparison: %.1f ms (%d)\n",
                rows, lookMs, lookMs * 1000 / qMax(1, rows), int(generator.queuedVideos().size()), existsMs, present);

    MediaLibTableModel model(nullptr);
    model.loadFiles(paths);
    clock.restart();
    model.reloadVideoRecord(paths.at(rows / 2));
    const double oneMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    for (const QString &path : std::as_const(paths))
        model.reloadVideoRecord(path);
    const double everyMs = clock.nsecsElapsed() / 1e6;
    std::printf("video rows: one finished video's row at %d video rows: %.2f ms; every video row read again, as "
                "each finished video did before: %.1f ms\n",
                rows, oneMs, everyMs);
}

} // namespace

int main(int argc, char *argv[])
{
    // Its own HOME and data folders: the thumbnail cache and the information files land there.
    if (!TestEnvironment::prepare())
        return 1;
    QApplication app(argc, argv);
    const int imageCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultImages;
    const int videoCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : kDefaultVideos;
    const int videoRows = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : kDefaultVideoRows;
    const int cameraCount = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : kDefaultCameraPhotos;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "the ffmpeg command is needed to generate the videos\n");
        return 1;
    }
    std::printf("machine: %s, %d threads\n", qPrintable(cpuName()), QThread::idealThreadCount());

    const QString photos = TestEnvironment::home() + QStringLiteral("/Photos");
    const QString videos = TestEnvironment::home() + QStringLiteral("/Videos");
    QDir().mkpath(photos);
    QDir().mkpath(videos);
    MediaFileStore::getInstance()->makeCacheFolder(photos);
    MediaFileStore::getInstance()->makeCacheFolder(videos);

    std::printf("generating %d photos of 1920x1080 (JPEG quality 90)...\n", imageCount);
    std::fflush(stdout);
    const QStringList images = writePhotos(photos, QStringLiteral("IMG"), imageCount, kFullHd, kFullHdGrain,
                                           kFullHdQuality, false);
    std::printf("photos: %.0f KB on average\n", averageKiB(images));

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kFullDecodeSamples && i < imageCount; ++i)
        QImage(images.at(i)).size();
    std::printf("full decode of one photo (QImage, for comparison): %.1f ms\n",
                clock.nsecsElapsed() / 1e6 / qMin(kFullDecodeSamples, imageCount));

    // Load average of the last minute: the wall times below stretch with it when it exceeds the cores.
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("load average while measuring: %.1f\n", load[0]);
    const Timing cold = runImages(images);
    std::printf("image thumbnails, cold cache: %.0f ms for %d (%.2f ms each), processor %.2f ms each, %d made\n",
                cold.wallMs, imageCount, cold.wallMs / qMax(1, imageCount), cold.cpuMs / qMax(1, imageCount),
                countThumbnails(images));
    const Timing warm = runImages(images);
    std::printf("image thumbnails, warm cache: %.0f ms for %d (%.3f ms each), processor %.3f ms each\n", warm.wallMs,
                imageCount, warm.wallMs / qMax(1, imageCount), warm.cpuMs / qMax(1, imageCount));
    const QString vipsRoot = TestEnvironment::home() + QStringLiteral("/vips");
    compareWithVips(QStringLiteral("full-HD photos"), images, cold.cpuMs, vipsRoot + QStringLiteral("/full-hd"));

    const QString camera = TestEnvironment::home() + QStringLiteral("/Camera");
    QDir().mkpath(camera);
    MediaFileStore::getInstance()->makeCacheFolder(camera);
    std::printf("generating %d camera photos of %dx%d (JPEG quality %d) in one scan and %d progressive...\n",
                cameraCount, kCameraSize.width(), kCameraSize.height(), kCameraQuality, cameraCount);
    std::fflush(stdout);
    const QStringList baseline = writePhotos(camera, QStringLiteral("DSC"), cameraCount, kCameraSize, kCameraGrain,
                                             kCameraQuality, false);
    const QStringList progressive = writePhotos(camera, QStringLiteral("PROG"), cameraCount, kCameraSize, kCameraGrain,
                                                kCameraQuality, true);
    benchPhotoSet(QStringLiteral("camera photos, one scan"), baseline, vipsRoot + QStringLiteral("/baseline"));
    benchPhotoSet(QStringLiteral("camera photos, progressive"), progressive, vipsRoot + QStringLiteral("/progressive"));

    if (videoCount <= 0)
        return 0;
    std::printf("generating %d videos (8 s, 640x480, 25 fps, XVID with PCM sound)...\n", videoCount);
    std::fflush(stdout);
    QStringList clips;
    for (int i = 0; i < videoCount; ++i) {
        const QString clip = TestMedia::writeAvi(videos, QStringLiteral("Lesson %1.avi").arg(i + 1), 8, {640, 480});
        if (clip.isEmpty())
            return 1;
        clips.append(clip);
    }
    VideoThumbnailGenerator generator;
    QList<double> finishedAt;
    QObject::connect(&generator, &VideoThumbnailGenerator::createThumbnailComplete,
                     [&] { finishedAt.append(clock.nsecsElapsed() / 1e6); });
    clock.restart();
    generator.createThumbnails(clips);
    while (finishedAt.size() < videoCount && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (finishedAt.size() < videoCount) {
        std::fprintf(stderr, "only %d of %d video thumbnails finished\n", int(finishedAt.size()), videoCount);
        return 1;
    }
    double slowest = finishedAt.first();
    for (int i = 1; i < finishedAt.size(); ++i)
        slowest = qMax(slowest, finishedAt.at(i) - finishedAt.at(i - 1));
    const double afterFirst = videoCount > 1 ? (finishedAt.last() - finishedAt.first()) / (videoCount - 1) : 0;
    std::printf("video thumbnails: first %.0f ms (includes starting the thumbnailer), then %.0f ms each, "
                "slowest %.0f ms; %d made\n",
                finishedAt.first(), afterFirst, slowest, countThumbnails(clips));

    getloadavg(load, 1);
    std::printf("load average while measuring the video rows: %.1f\n", load[0]);
    const QString rows = TestEnvironment::home() + QStringLiteral("/Clips");
    QDir().mkpath(rows);
    benchVideoRows(rows, videoRows);
    return 0;
}
