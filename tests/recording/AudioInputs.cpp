#include "AudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

int AudioInputs::indexOf(const QString &description)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i).description() == description)
            return int(i);
    }
    return -1;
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
