#include "AudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

QByteArray AudioInputs::idOf(const QString &description)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &input : inputs) {
        if (input.description() == description)
            return input.id();
    }
    return QByteArray();
}

bool AudioInputs::pactl(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return ok;
}
