#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The sound server's inputs as the program's microphone sees them.
class AudioInputs
{
public:
    // The id of the input of that description, as the program's microphone opens it; empty when there is none.
    static QByteArray idOf(const QString &description);
    // Runs pactl with these arguments against the sound server; true when it succeeded. output, when
    // given, receives what it printed.
    static bool pactl(const QStringList &arguments, QByteArray *output = nullptr);
};
