// Readies a capture as a count-down does, in a save folder whose calls stall (QUILLO_FILE_GUARD_HOLD holds it),
// and then ends as the program does, with the capture still waiting in that folder.
// Usage: stalledCaptureHelper <save folder>
// Prints "prepared" once the capture is on its way to the folder.
#include "AVIRecordingThread.h"
#include "RecordingFakes.h"
#include "SettingImpl.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stalledCaptureHelper <save folder>\n");
        return 2;
    }
    SettingImpl *settings = SettingImpl::getInstance();
    settings->setSavePath(QString::fromLocal8Bit(argv[1]));
    settings->release();
    const QSharedPointer<AVIRecordingThread> capture = AVIRecordingThread::getInstance();
    capture->setBackends({std::make_shared<ManualClock>(), std::make_shared<FakeGrabber>(QSize(160, 90)),
                          std::make_shared<FakeAudioSource>(), nullptr});
    capture->setFreeSpaceQuery([](const QString &) { return qint64(1) << 40; });
    if (!capture->prepareRecording(0, 160, 90, QByteArray()))
        return 3;
    // Long enough for the capture thread to reach its folder and be held there.
    QThread::msleep(300);
    std::printf("prepared\n");
    std::fflush(stdout);
    return 0;
}
