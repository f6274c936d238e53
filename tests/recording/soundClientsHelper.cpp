// Lives as the program does with a microphone the sound server keeps suspended: the recording service with
// its volume controller, its list of microphones and its level meter on that microphone, then the service's
// last release; just before the application object goes it tells how many of the program's own sound-server
// connections are still open, and how many other connections of the process there are (the media
// framework's own client, whose end among the statics is not safe), and ends as the program does.
// Usage: soundClientsHelper <input description>
// Prints "connections left: N, others: M".
#include "AudioInputs.h"
#include "RecordingImpl.h"
#include "SettingImpl.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// The server notices a closed connection a moment after it closes; a loaded machine may make it a long one.
constexpr int kServerNoticeMs = 5000;

// This process's connections the server lists, those under the name the program's own clients give
// themselves (own) or under another (the media framework's client goes by a name of its own).
int connections(bool own)
{
    QByteArray listing;
    if (!AudioInputs::pactl({QStringLiteral("list"), QStringLiteral("clients")}, &listing))
        return -1;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QRegularExpression name(QStringLiteral("application\\.name = \"Quillo\""));
    const QRegularExpression process(QStringLiteral("application\\.process\\.id = \"%1\"").arg(pid));
    int count = 0;
    for (const QString &client : QString::fromUtf8(listing).split(QStringLiteral("Client #"))) {
        if (client.contains(process) && client.contains(name) == own)
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundClientsHelper <input description>\n");
        return 2;
    }
    const QString description = QString::fromLocal8Bit(argv[1]);
    SettingIntf *settings = SettingImpl::getInstance();
    settings->setAudioSource(description);
    settings->release();

    RecordingIntf *service = RecordingImpl::getInstance();
    service->audioSources();
    service->getVolume();
    if (service->startAudioMonitor() == 0)
        service->stopAudioMonitor();
    service->release();

    int left = connections(true);
    const QDeadlineTimer noticed(kServerNoticeMs);
    while (left != 0 && !noticed.hasExpired()) {
        QThread::msleep(50);
        left = connections(true);
    }
    std::printf("connections left: %d, others: %d\n", left, connections(false));
    std::fflush(stdout);
    return 0;
}
