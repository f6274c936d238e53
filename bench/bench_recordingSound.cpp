// The microphone's sound in a recording made while the machine is busy, against what the source sent.
// Starts a sound server of its own whose default input is a pipe this program feeds, as a microphone
// delivers, with a 440 Hz tone that is louder for 20 ms at each whole second of its clock; records it
// through the program's own microphone beside a stand-in screen whose every picture names the tick it was
// grabbed at, for the given time, with a pause a third of the way in that comes from another thread than
// the frames' at whatever moment of a slot, as a user's does; and records the same input with parec
// meanwhile. Prints the longest run of quiet samples inside the file's sound and inside parec's copy (the
// source's own), where each loud mark lies in the file against the moment it was fed, after the recorded
// time before it, and the sound's offset from its picture: each mark's place against the place of the
// picture of its moment, before the pause and after it. Run it beside other work (a -j8 build) to see what
// a busy machine does; the load average is printed beside the figures. The input is fed by a process of
// its own, either as a microphone delivers (steady, the default) or in two-second blocks, each the sound of
// the two seconds before it, as some sources hand theirs over (blocks); with stops, the program itself is
// stopped (SIGSTOP) for 0.8 s that many times spread over the recording, as a starved machine holds its
// reader up while the input goes on; or the sound server's own sine source (sine), which hands its sound over
// in two-second blocks too but carries no marks, so that only its silences are measured.
// Usage: bench_recordingSound [seconds, default 60] [pause seconds, default 5] [steady|blocks|sine]
//                             [stops, default 0]
//        bench_recordingSound --feed <pipe> <block ms, 0 for steady> <monotonic ms to start at>
#include "AudioInputs.h"
#include "AviProbe.h"
#include "BenchSupport.h"
#include "MicrophoneAudioSource.h"
#include "RecordingFakes.h"
#include "StampedPicture.h"
#include "SteadyRecordingClock.h"
#include "WinAVIRecordingImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <numbers>

using namespace BenchSupport;

namespace {

// The recording's own rate, so the sound server hands the input over as it was fed.
constexpr int kRate = 8000;
// The tone's level, and the mark's: a sample above kMarkLevel belongs to a mark.
constexpr double kToneLevel = 8000;
constexpr double kMarkedLevel = 24000;
constexpr int kMarkLevel = 16000;
// Long enough to be found whatever its phase, short against the second between two marks.
constexpr int kMarkMs = 20;
// The tone is louder than this but where it crosses zero, for a sample or two.
constexpr int kQuiet = 300;
// One picture slot of the recording.
constexpr int kSlotMs = 40;
// The user's pause when none is given: as long as the one the sound's gap was first seen with.
constexpr int kPauseSeconds = 5;
// A block source's blocks, as the sound server's sine source hands its sound over.
constexpr int kBlockMs = 2000;
// How long each stop of the program lasts: as long as the reads of blocks were seen to be held up.
constexpr int kStopMs = 800;
// The feeder starts this long after it is asked to, so that the program notes the same start on its clock.
constexpr int kFeedLeadMs = 500;

qint16 toneSample(qint64 n)
{
    const bool marked = n / (kRate / 1000) % 1000 < kMarkMs && n >= kRate;
    return qint16(std::lround((marked ? kMarkedLevel : kToneLevel) * std::sin(2 * std::numbers::pi * 440 * n / kRate)));
}

// The monotonic clock in ms, the same in every process.
qint64 monotonicMs()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

// Feeds the pipe from startMs of the monotonic clock on, until the program ends it: as a microphone captures,
// each sample at its moment, what a held-up feeder missed at once when it runs again; or, with blockMs, each
// block of that length once it is complete.
int feed(const QString &pipe, int blockMs, qint64 startMs)
{
    QFile out(pipe);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    const qint64 blockSamples = qint64(blockMs) * (kRate / 1000);
    qint64 written = 0;
    for (;;) {
        const qint64 elapsed = monotonicMs() - startMs;
        qint64 due = qMax<qint64>(elapsed, 0) * (kRate / 1000);
        if (blockSamples > 0)
            due = due / blockSamples * blockSamples;
        QByteArray chunk;
        for (; written < due; ++written) {
            const qint16 sample = toneSample(written);
            chunk.append(reinterpret_cast<const char *>(&sample), 2);
        }
        if (!chunk.isEmpty() && out.write(chunk) != chunk.size())
            return 1;
        QThread::msleep(elapsed < 0 ? quint32(-elapsed) : 10);
    }
}

// The longest run of quiet samples between loud ones, in ms; every step-th sample is the first channel's.
double longestQuietMs(const QByteArray &sound, int step)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 count = sound.size() / 2 / step;
    qint64 lastLoud = -1;
    qint64 longest = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (qAbs(samples[i * step]) <= kQuiet)
            continue;
        if (lastLoud >= 0)
            longest = qMax(longest, i - lastLoud - 1);
        lastLoud = i;
    }
    return longest * 1000.0 / kRate;
}

// Where the marks begin in stereo sound, in ms.
QList<double> marks(const QByteArray &sound)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 frames = sound.size() / 4;
    QList<double> found;
    qint64 last = -kRate;
    for (qint64 i = 0; i < frames; ++i) {
        if (qAbs(samples[2 * i]) <= kMarkLevel)
            continue;
        if (i - last > kRate / 2)
            found.append(i * 1000.0 / kRate);
        last = i;
    }
    return found;
}

// Where the picture of a moment lies in the file, in ms: the place of the last picture grabbed before it,
// moved on by the time between the two; -1 when no picture of the same run came before it.
double pictureMs(const QList<QPair<quint32, qint64>> &pictures, quint32 tick, quint32 runFrom)
{
    double place = -1;
    for (const auto &[grabbed, slot] : pictures) {
        if (qint32(grabbed - runFrom) >= 0 && qint32(tick - grabbed) >= 0)
            place = slot * double(kSlotMs) + qint32(tick - grabbed);
    }
    return place;
}

double mean(const QList<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.isEmpty() ? 0 : sum / values.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--feed")
        return feed(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toLongLong());
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const int pauseMs = (argc > 2 ? QByteArray(argv[2]).toInt() : kPauseSeconds) * 1000;
    const bool blocks = argc > 3 && QByteArray(argv[3]) == "blocks";
    const bool sine = argc > 3 && QByteArray(argv[3]) == "sine";
    const int stops = argc > 4 ? QByteArray(argv[4]).toInt() : 0;
    QTemporaryDir dir;
    const QString runtime = dir.filePath("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    const pid_t server = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--disallow-exit", "-L", "module-native-protocol-unix", "-L",
                                "module-null-sink sink_name=spk"},
                               dir.filePath("pulseaudio.log").toLocal8Bit());
    QElapsedTimer waited;
    waited.start();
    while (!AudioInputs::pactl({"info"}) && waited.elapsed() < 20000)
        QThread::msleep(100);
    const QString pipe = runtime + "/mic.fifo";
    const QStringList input =
        sine ? QStringList{"load-module", "module-sine-source", "source_name=tone",
                           "rate=8000",   "frequency=440",      "source_properties=device.description=QuilloBenchTone"}
             : QStringList{"load-module",      "module-pipe-source",
                           "source_name=tone", "file=" + pipe,
                           "format=s16le",     "rate=8000",
                           "channels=1",       "source_properties=device.description=QuilloBenchTone"};
    if (!AudioInputs::pactl(input) || !AudioInputs::pactl({"set-default-source", "tone"})) {
        std::fprintf(stderr, "no sound server with a fed input (see %s)\n", qPrintable(dir.filePath("pulseaudio.log")));
        ::kill(server, SIGTERM);
        return 1;
    }
    const QByteArray loadBefore = loadAverage();

    auto clock = std::make_shared<SteadyRecordingClock>();
    // Outside this process, so that a stop of the program's reader does not stop its input.
    const quint32 fedFrom = clock->nowMs() + kFeedLeadMs;
    const pid_t feeder = sine ? 0
                              : spawn({QCoreApplication::applicationFilePath().toLocal8Bit(), "--feed",
                                       pipe.toLocal8Bit(), QByteArray::number(blocks ? kBlockMs : 0),
                                       QByteArray::number(monotonicMs() + kFeedLeadMs)});
    const pid_t parec = spawn({"parec", "-d", "tone", "--raw", "--rate=8000", "--channels=1", "--format=s16le"},
                              dir.filePath("parec.raw").toLocal8Bit());
    const QSize size(320, 180);
    WinAVIRecordingImpl writer;
    auto grabber = std::make_shared<FakeGrabber>(size);
    grabber->stampClock = clock.get();
    writer.setBackends({clock, grabber, std::make_shared<MicrophoneAudioSource>(), nullptr});
    writer.setFileName(dir.filePath("Quillo-bench.avi"));
    if (!writer.initialize(0, size.width(), size.height(), AudioInputs::idOf("QuilloBenchTone"))) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
    }
    writer.prepareVideo(QString());
    const quint32 startMs = clock->nowMs();
    writer.markStart();
    // The frames on a thread of their own, as the recording thread grabs them; the pause from this one.
    std::atomic<bool> stopFrames{false};
    std::unique_ptr<QThread> frames(QThread::create([&] {
        while (!stopFrames) {
            writer.writeFrame(QString());
            writer.sleepUntilNextSlot();
        }
    }));
    frames->start(QThread::HighPriority);
    // The stops, spread over the whole run, pause included, each at any moment of a block.
    pid_t stopper = 0;
    if (stops > 0) {
        QByteArray script;
        const int runMs = seconds * 1000 + pauseMs;
        int fromMs = 0;
        for (int stop = 1; stop <= stops; ++stop) {
            const int atMs = runMs * stop / (stops + 1) + int(QRandomGenerator::global()->bounded(quint32(kBlockMs)));
            script += QStringLiteral("sleep %1; kill -STOP %2; sleep %3; kill -CONT %2; ")
                          .arg(double(atMs - fromMs) / 1000.0)
                          .arg(::getpid())
                          .arg(double(kStopMs) / 1000.0)
                          .toLatin1();
            fromMs = atMs + kStopMs;
        }
        stopper = spawn({"sh", "-c", script});
    }
    // At any moment of a slot, as a user's click comes, not in step with the frames' own sleeps.
    QThread::msleep(quint32(seconds * 1000 / 3) + QRandomGenerator::global()->bounded(quint32(kSlotMs)));
    const quint32 pausedFrom = clock->nowMs();
    writer.togglePause();
    QThread::msleep(quint32(pauseMs));
    const quint32 pausedUntil = clock->nowMs();
    writer.togglePause();
    QThread::msleep(quint32(seconds * 1000 - seconds * 1000 / 3));
    writer.markEnd();
    stopFrames = true;
    frames->wait();
    writer.finalize();
    if (feeder > 0) {
        ::kill(feeder, SIGTERM);
        ::waitpid(feeder, nullptr, 0);
    }
    if (stopper > 0) {
        ::kill(stopper, SIGTERM);
        ::waitpid(stopper, nullptr, 0);
    }
    ::kill(parec, SIGTERM);
    ::waitpid(parec, nullptr, 0);
    const QByteArray loadAfter = loadAverage();
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);

    const QStringList files = writer.recordedFiles();
    if (files.isEmpty()) {
        std::fprintf(stderr, "no file was recorded\n");
        return 1;
    }
    const QByteArray sound = AviProbe(files.first()).audioSamples();
    const double videoMs = AviProbe::contents(files.first()).videoSlots * double(kSlotMs);
    QFile sent(dir.filePath("parec.raw"));
    const QByteArray source = sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray();
    std::printf("%d s of a 440 Hz tone, %s, with a %d s pause and %d stops of the program for %d ms; load "
                "average before %s, after %s\n",
                seconds,
                sine     ? "the server's sine source"
                : blocks ? "in 2 s blocks"
                         : "steady",
                pauseMs / 1000, stops, kStopMs, loadBefore.constData(), loadAfter.constData());
    std::printf("longest quiet run inside the sound: file %.1f ms, the source's own (parec, %.1f s) %.1f ms\n",
                longestQuietMs(sound, 2), source.size() / 2.0 / kRate, longestQuietMs(source, 1));
    if (sine)
        return 0;
    // Each mark's place in the file against the recorded time at the moment it was fed.
    const QList<double> found = marks(sound);
    const AviProbe probe(files.first());
    const QList<AviProbe::Packet> packets = probe.packets("video");
    const QList<QImage> images = probe.videoFrames();
    QList<QPair<quint32, qint64>> pictures;
    for (qsizetype i = 0; i < qMin(images.size(), packets.size()); ++i) {
        bool ok = false;
        const quint32 grabbed = StampedPicture::tick(images.at(i), &ok);
        if (ok)
            pictures.append({grabbed, packets.at(i).pts});
    }
    QList<double> beforePause;
    QList<double> afterPause;
    int matched = 0;
    double worst = 0;
    double last = 0;
    for (qint64 second = 1;; ++second) {
        const quint32 fedMs = fedFrom + quint32(second * 1000);
        if (qint32(fedMs - startMs) < 0)
            continue;
        if (qint32(fedMs - pausedFrom) >= 0 && qint32(fedMs - pausedUntil) < 0)
            continue;
        const double expected = qint32(fedMs - startMs)
                                - (qint32(fedMs - pausedUntil) >= 0 ? pausedUntil - pausedFrom : 0);
        if (expected > videoMs - kMarkMs)
            break;
        double nearest = -1e9;
        for (double place : found)
            nearest = qAbs(place - expected) < qAbs(nearest - expected) ? place : nearest;
        if (qAbs(nearest - expected) > 500) {
            std::printf("the mark fed at %.0f ms of recorded time is missing\n", expected);
            continue;
        }
        ++matched;
        last = nearest - expected;
        worst = qAbs(last) > qAbs(worst) ? last : worst;
        const bool afterResume = qint32(fedMs - pausedUntil) >= 0;
        const double picture = pictureMs(pictures, fedMs, afterResume ? pausedUntil : startMs);
        if (picture >= 0)
            (afterResume ? afterPause : beforePause).append(nearest - picture);
    }
    std::printf("picture %.0f ms, sound %.1f ms; %d marks: sound after its picture by %+.1f ms at the end, %+.1f ms "
                "at the most\n",
                videoMs, sound.size() / 4 * 1000.0 / kRate, matched, last, worst);
    std::printf("sound after its picture: %+.1f ms before the pause (%lld marks), %+.1f ms after it (%lld marks); "
                "after minus before %+.1f ms\n",
                mean(beforePause), qlonglong(beforePause.size()), mean(afterPause), qlonglong(afterPause.size()),
                mean(afterPause) - mean(beforePause));
    return 0;
}
