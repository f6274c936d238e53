/*
 * Splits interleaved stereo 16-bit sound into pieces of kPieceMs and, for each piece, runs a
 * Goertzel filter per asked frequency over the left channel, keeping the loudest one that reaches
 * kHeardAmplitude.
 */
#include "ToneMeter.h"

#include <cmath>

namespace {

constexpr int kRate = 8000;
constexpr int kChannels = 2;

} // namespace

double ToneMeter::amplitude(const qint16 *frames, qsizetype count, double frequency)
{
    if (count <= 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
    double previous = 0;
    double beforePrevious = 0;
    for (qsizetype frame = 0; frame < count; ++frame) {
        // Only the left sample of each frame is read: the index steps over kChannels samples.
        const double current = frames[frame * kChannels] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious
                         - coefficient * previous * beforePrevious;
    // The last two states give the tone's power, scaled to a peak amplitude by 2 / count; qMax
    // keeps rounding from taking a negative root.
    return 2 * std::sqrt(qMax(power, 0.0)) / double(count);
}

QList<int> ToneMeter::tones(const QByteArray &samples, const QList<int> &frequencies)
{
    const auto *frames = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype count = samples.size() / qsizetype(sizeof(qint16) * kChannels);
    // 100 ms at 8000 Hz is 800 frames; a trailing part shorter than a piece is not judged.
    const qsizetype piece = kRate * kPieceMs / 1000;
    QList<int> heard;
    for (qsizetype first = 0; first + piece <= count; first += piece) {
        int loudest = 0;
        double loudestAmplitude = kHeardAmplitude;
        for (const int frequency : frequencies) {
            const double level = amplitude(frames + first * kChannels, piece, frequency);
            if (level >= loudestAmplitude) {
                loudest = frequency;
                loudestAmplitude = level;
            }
        }
        heard.append(loudest);
    }
    return heard;
}
