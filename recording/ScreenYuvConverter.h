#pragma once

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;
class QImage;

// Converts a screen picture (32-bit pixels B, G, R, X in memory) into a YUV 4:2:0 frame in one pass over its
// rows, where the scaler takes several: at the picture's own size, and shrunk in both directions with the
// area filter (each pixel of the frame the mean of the screen area it covers, as the scaler's SWS_AREA
// gives it). BT.601 in studio range; the chroma of each 2x2 block of the frame is the mean of its four
// pixels, as the scaler gives it when it takes chroma from every pixel. The frame stays within a step of
// the scaler's own.
class ScreenYuvConverter
{
public:
    // Which of the processor's vector instructions are used. Baseline: only those every x86-64 processor
    // has, at the picture's own size; the shrinking needs AVX2.
    enum class Instructions { Best, Baseline };

    explicit ScreenYuvConverter(Instructions instructions = Instructions::Best);

    // Whether pictures of the source size can be converted into frames of the target size: both even, and
    // the same or smaller in both directions. Sets up the filter for them.
    bool prepare(QSize source, QSize target);
    // A picture of the prepared source size into a YUV 4:2:0 frame of the prepared target size.
    void convert(const QImage &picture, AVFrame *target);

private:
    // The area filter of one direction: for each output, the first input it covers and the share of each
    // input from there on, in 15 fraction bits.
    struct AreaFilter
    {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<int16_t> weights;
        // Weights kept per output, padded with zeros.
        int taps = 0;
    };
    static bool makeAreaFilter(int source, int target, int tapsMultiple, int outputsMultiple, AreaFilter *filter);
    void shrink(const QImage &picture, AVFrame *target);

    bool m_wide;
    QSize m_source;
    QSize m_target;
    AreaFilter m_rows;
    AreaFilter m_columns;
    // One row shrunk down (all the picture's columns), and two shrunk across: 16-bit channels B, G, R, X.
    std::vector<int16_t> m_shrunkDown;
    std::vector<int16_t> m_shrunk[2];
    // The columns laid out for the vector code: where each output's inputs start (in 16-bit channels of a
    // row), and for each output each tap's weight four times.
    std::vector<std::ptrdiff_t> m_columnStarts;
    std::vector<int16_t> m_columnWeights;
};
