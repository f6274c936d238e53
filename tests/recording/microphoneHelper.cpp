// Opens a sound server input as a recording and as the level meter do, twice, and then ends as the program
// does, tearing its sound client down.
// Usage: microphoneHelper <input description>
// Prints "round N: opened|given up|failed, threads T" after each round, T the process's threads once both
// have let the input go.
#include "AudioInputs.h"
#include "MicrophoneAudioSource.h"
#include "WinAudioLevelReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <limits>

namespace {

// The process's threads, leaving out those still ending: a thread waited for may take a moment to be gone.
qsizetype settledThreadCount()
{
    qsizetype fewest = std::numeric_limits<qsizetype>::max();
    for (int sample = 0; sample < 20; ++sample) {
        fewest = qMin(fewest,
                      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        QThread::msleep(25);
    }
    return fewest;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: microphoneHelper <input description>\n");
        return 2;
    }
    const QString description = QString::fromLocal8Bit(argv[1]);
    const QByteArray device = AudioInputs::idOf(description);
    if (device.isEmpty()) {
        std::fprintf(stderr, "no input %s\n", argv[1]);
        return 2;
    }
    for (int round = 1; round <= 2; ++round) {
        MicrophoneAudioSource microphone;
        const bool opened = microphone.start(device, 4096, nullptr, [](const char *, qint64, quint32) {});
        const bool givenUp = microphone.stalled();
        microphone.stop();
        {
            WinAudioLevelReporter meter;
            if (meter.start(description) && meter.run())
                meter.stop();
        }
        std::printf("round %d: %s, threads %d\n", round,
                    opened    ? "opened"
                    : givenUp ? "given up"
                              : "failed",
                    int(settledThreadCount()));
        std::fflush(stdout);
    }
    return 0;
}
