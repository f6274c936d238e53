/*
 * Test helpers that find a sound server input's id by its description and run the pactl tool.
 */
#include "AudioInputs.h"

#include "PulseMixerBackend.h"

#include <QProcess>

QByteArray AudioInputs::idOf(const QString &description)
{
    // A connection of its own: the list as the server has it now.
    PulseMixerBackend server;
    const QList<AudioInput> inputs = server.inputs();
    for (const AudioInput &input : inputs) {
        if (input.description == description)
            return input.id;
    }
    return QByteArray();
}

bool AudioInputs::pactl(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // Success needs pactl to end within 10 s with exit code 0; output is still filled in when it
    // fails.
    const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return ok;
}
