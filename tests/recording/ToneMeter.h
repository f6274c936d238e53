#pragma once

#include <QByteArray>
#include <QList>

// Which tones a recording's sound holds, piece by piece: a Goertzel filter per frequency over the sound
// decoded from the file (8 kHz, stereo, 16-bit), so a test tells one microphone's tone from another's.
class ToneMeter
{
public:
    // The sound is judged in pieces this long: 800 sample frames, in which 300, 440 and 660 Hz each fill
    // whole periods, so none of them leaks into another's filter.
    static constexpr int kPieceMs = 100;
    // A tone counts as heard from this amplitude on (of 32767): far above the rounding noise of silence, far
    // below a test source's tone.
    static constexpr double kHeardAmplitude = 500;

    // The amplitude of the tone of that frequency in the left channel of stereo 16-bit sample frames.
    static double amplitude(const qint16 *frames, qsizetype count, double frequency);
    // For each piece of the sound in order, the loudest of the frequencies heard in it, or 0 for none.
    static QList<int> tones(const QByteArray &samples, const QList<int> &frequencies);
};
