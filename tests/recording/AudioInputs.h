#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The sound server's inputs as the program's microphone sees them.
class AudioInputs
{
public:
    // The input of that description, as an index among the inputs; -1 when there is none.
    static int indexOf(const QString &description);
    // Runs pactl with these arguments against the sound server; true when it succeeded. output, when
    // given, receives what it printed.
    static bool pactl(const QStringList &arguments, QByteArray *output = nullptr);
};
