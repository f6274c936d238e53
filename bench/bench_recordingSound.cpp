// The microphone's sound in a recording made while the machine is busy, against what the source sent.
// Starts a sound server of its own with a 440 Hz tone as its default input, records it through the
// program's own microphone beside a stand-in screen for the given time (a 5 s pause a third of the way in,
// as a user makes one), and records the same input with parec meanwhile. Prints the longest run of quiet
// samples in the file and in parec's copy (the source's own), and how far the tone in the file ends from
// its picture's end (the source's clock is the machine's here, so this shows the dating, not drift). Run it beside other work (a -j8 build) to see what a busy machine does; the load average is
// printed beside the figures.
// Usage: bench_recordingSound [seconds, default 60]
#include "AviProbe.h"
#include "BenchSupport.h"
#include "MicrophoneAudioSource.h"
#include "RecordingFakes.h"
#include "SteadyRecordingClock.h"
#include "WinAVIRecordingImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>

using namespace BenchSupport;

namespace {

constexpr int kRate = 8000;
// The tone is louder than this but where it crosses zero, for a sample or two.
constexpr int kQuiet = 300;
// The user's pause: as long as the one the fault was first seen with.
constexpr int kPauseMs = 5000;

bool pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The longest run of quiet samples from the tone's first loud one on, in ms; every step-th sample is the
// first channel's.
double longestQuietMs(const QByteArray &sound, int step)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qint64 count = sound.size() / 2 / step;
    bool heard = false;
    qint64 quiet = 0;
    qint64 longest = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (qAbs(samples[i * step]) > kQuiet) {
            heard = true;
            quiet = 0;
        } else if (heard) {
            longest = qMax(longest, ++quiet);
        }
    }
    return longest * 1000.0 / kRate;
}

// Where the tone ends in the file, in ms: the writer fills the sound up to the picture's end with silence
// where the microphone delivered less, so the sound's length alone does not show its offset.
double toneEndMs(const QByteArray &sound)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    qint64 frame = sound.size() / 4;
    while (frame > 0 && qAbs(samples[2 * (frame - 1)]) <= kQuiet)
        --frame;
    return frame * 1000.0 / kRate;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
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
    while (!pactl({"info"}) && waited.elapsed() < 20000)
        QThread::msleep(100);
    if (!pactl({"load-module", "module-sine-source", "source_name=tone", "rate=8000", "frequency=440"})
        || !pactl({"set-default-source", "tone"})) {
        std::fprintf(stderr, "no sound server with a tone (see %s)\n", qPrintable(dir.filePath("pulseaudio.log")));
        ::kill(server, SIGTERM);
        return 1;
    }
    const QByteArray loadBefore = loadAverage();

    const pid_t parec = spawn({"parec", "-d", "tone", "--raw", "--rate=8000", "--channels=1", "--format=s16le"},
                              dir.filePath("parec.raw").toLocal8Bit());
    const QString file = dir.filePath("Quillo-bench.avi");
    const QSize size(320, 180);
    WinAVIRecordingImpl writer;
    writer.setBackends({std::make_shared<SteadyRecordingClock>(), std::make_shared<FakeGrabber>(size),
                        std::make_shared<MicrophoneAudioSource>(), nullptr});
    writer.setFileName(file);
    if (!writer.initialize(0, size.width(), size.height(), -1)) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
    }
    writer.prepareVideo(QString());
    writer.markStart();
    const qint64 pauseAt = seconds * 1000 / 3;
    bool paused = false;
    QElapsedTimer recorded;
    recorded.start();
    while (recorded.elapsed() < seconds * 1000 + kPauseMs) {
        if (!paused && recorded.elapsed() >= pauseAt) {
            writer.togglePause();
            QThread::msleep(kPauseMs);
            writer.togglePause();
            paused = true;
        }
        writer.writeFrame(QString());
        writer.sleepUntilNextSlot();
    }
    writer.markEnd();
    writer.finalize();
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
    const AviProbe probe(files.first());
    const QByteArray sound = probe.audioSamples();
    const double videoMs = AviProbe::contents(files.first()).videoSlots * 40.0;
    const double soundMs = sound.size() / 4 * 1000.0 / kRate;
    QFile sent(dir.filePath("parec.raw"));
    const QByteArray source = sent.open(QIODevice::ReadOnly) ? sent.readAll() : QByteArray();
    std::printf("%d s of a 440 Hz tone with a %d s pause; load average before %s, after %s\n", seconds, kPauseMs / 1000,
                loadBefore.constData(), loadAfter.constData());
    std::printf("longest quiet run: file %.1f ms, the source's own (parec, %.1f s) %.1f ms\n", longestQuietMs(sound, 2),
                source.size() / 2.0 / kRate, longestQuietMs(source, 1));
    std::printf("picture %.0f ms, sound %.1f ms, the tone up to %.1f ms: it ends %+.1f ms from the picture's end\n",
                videoMs, soundMs, toneEndMs(sound), toneEndMs(sound) - videoMs);
    return 0;
}
