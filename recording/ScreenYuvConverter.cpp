#include "ScreenYuvConverter.h"

#include <QImage>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The AVX2 code is compiled for that instruction set function by function and run only where the processor
// announces it, so the program still runs on any x86-64 processor.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_VECTORS 1
#define AVX2_CODE __attribute__((target("avx2")))
// The short loops over a step's registers are written as loops but meant flat: rolled up, the compiler
// keeps the registers in memory.
#define UNROLLED _Pragma("GCC unroll 8")
#endif

namespace {

// The BT.601 matrix in studio range (Y 16-235, U and V 16-240), as the scaler converts a screen, in
// fixed point with 15 fraction bits: the largest that keeps every coefficient a 16-bit integer for the
// vector multiply-add.
constexpr int kFractionBits = 15;
constexpr int fixedPoint(double value)
{
    return int(value * (1 << kFractionBits) + (value < 0 ? -0.5 : 0.5));
}
// Studio range: 219 steps of luma above 16, 224 of chroma around 128.
constexpr int kLumaRange = 219;
constexpr int kChromaRange = 224;
constexpr int kYR = fixedPoint(0.299 * kLumaRange / 255);
constexpr int kYG = fixedPoint(0.587 * kLumaRange / 255);
constexpr int kYB = fixedPoint(0.114 * kLumaRange / 255);
constexpr int kUR = fixedPoint(-0.168736 * kChromaRange / 255);
constexpr int kUG = fixedPoint(-0.331264 * kChromaRange / 255);
constexpr int kUB = fixedPoint(0.5 * kChromaRange / 255);
constexpr int kVR = fixedPoint(0.5 * kChromaRange / 255);
constexpr int kVG = fixedPoint(-0.418688 * kChromaRange / 255);
constexpr int kVB = fixedPoint(-0.081312 * kChromaRange / 255);

// Channels as the conversion takes them: a screen's 8-bit channels (no fraction bits), or shrunk ones with
// kShrunkBits fraction bits. Black's luma and the chroma of grey, with the half that rounds; the chroma of
// a 2x2 block is taken from its four pixels' sum, two bits more.
constexpr int lumaShift(int channelBits)
{
    return kFractionBits + channelBits;
}
constexpr int lumaOffset(int channelBits)
{
    return (16 << lumaShift(channelBits)) + (1 << (lumaShift(channelBits) - 1));
}
constexpr int chromaShift(int channelBits)
{
    return kFractionBits + 2 + channelBits;
}
constexpr int chromaOffset(int channelBits)
{
    return (128 << chromaShift(channelBits)) + (1 << (chromaShift(channelBits) - 1));
}

// The area filter's sums keep 7 fraction bits: a channel shifted up by 7 (at most 32640) is the most that
// fits a signed 16-bit lane of the vector code's rounding multiply.
constexpr int kPassBits = 7;
// A shrunk pixel keeps 5 fraction bits: the sum of a 2x2 block's channels (at most 4 * 255 * 32 = 32640)
// then still fits a signed 16-bit lane of the multiply-add that gives its chroma. The rounding of 1/64 of
// a step is far below that of the frame's 8-bit samples.
constexpr int kShrunkBits = 5;
// The filter's weights, in 15 fraction bits: the rounding multiply's own, and finer than the scaler's 14.
constexpr int kWeightBits = 15;
constexpr int kWholeWeight = 1 << kWeightBits;
// Inputs one output of the area filter may cover: 8 take a picture down to a seventh of its size (a
// 3840-wide screen into a 640-wide recording needs 7); a greater reduction goes through the scaler.
constexpr int kMaxTaps = 8;
// The vector code takes four inputs of a row, and writes four outputs, at a time.
constexpr int kColumnStep = 4;
// Channels a pixel: B, G, R and the unused X.
constexpr int kChannels = 4;

// Columns from `from` on of a pair of rows, one block of 2x2 pixels at a time: the reference the vector
// code follows step for step, and the columns it leaves over.
template<int ChannelBits, typename Channel>
void convertColumns(const Channel *top, const Channel *bottom, int from, int width, uint8_t *yTop, uint8_t *yBottom,
                    uint8_t *u, uint8_t *v)
{
    auto luma = [](const Channel *pixel) {
        return uint8_t((kYR * pixel[2] + kYG * pixel[1] + kYB * pixel[0] + lumaOffset(ChannelBits))
                       >> lumaShift(ChannelBits));
    };
    for (int x = from; x < width; x += 2) {
        const Channel *block[4] = {top + kChannels * x, top + kChannels * (x + 1), bottom + kChannels * x,
                                   bottom + kChannels * (x + 1)};
        yTop[x] = luma(block[0]);
        yTop[x + 1] = luma(block[1]);
        yBottom[x] = luma(block[2]);
        yBottom[x + 1] = luma(block[3]);
        int b = 0;
        int g = 0;
        int r = 0;
        for (const Channel *pixel : block) {
            b += pixel[0];
            g += pixel[1];
            r += pixel[2];
        }
        u[x / 2] = uint8_t((kUR * r + kUG * g + kUB * b + chromaOffset(ChannelBits)) >> chromaShift(ChannelBits));
        v[x / 2] = uint8_t((kVR * r + kVG * g + kVB * b + chromaOffset(ChannelBits)) >> chromaShift(ChannelBits));
    }
}

#if defined(__SSE2__)
// Columns handled a step at a time by the SSE2 code: sixteen, one register of luma a row.
constexpr int kSse2Columns = 16;

// Adds the two 32-bit halves of each pixel's multiply-add: lanes 0 and 1 of a, then of b, hold one pixel.
__m128i pairSums(__m128i a, __m128i b)
{
    const __m128 first = _mm_castsi128_ps(a);
    const __m128 second = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Four pixels' luma as 32-bit values, from their channels widened to 16 bits (two pixels a register).
__m128i luma4(__m128i firstTwo, __m128i nextTwo)
{
    const __m128i coefficients = _mm_setr_epi16(kYB, kYG, kYR, 0, kYB, kYG, kYR, 0);
    const __m128i sums = pairSums(_mm_madd_epi16(firstTwo, coefficients), _mm_madd_epi16(nextTwo, coefficients));
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(lumaOffset(0))), lumaShift(0));
}

// Sixteen pixels of a row: their luma stored, their channels widened to 16 bits returned (two a register).
void lumaRow(const uchar *row, uint8_t *luma, __m128i wide[8])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i values[4];
    for (int i = 0; i < 4; ++i) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row) + i);
        wide[2 * i] = _mm_unpacklo_epi8(four, zero);
        wide[2 * i + 1] = _mm_unpackhi_epi8(four, zero);
        values[i] = luma4(wide[2 * i], wide[2 * i + 1]);
    }
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values[0], values[1]),
                                            _mm_packs_epi32(values[2], values[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(luma), packed);
}

// Eight 2x2 blocks' chroma, from the widened channels of their two rows, stored as 8 bytes each.
void chroma8(const __m128i top[8], const __m128i bottom[8], uint8_t *u, uint8_t *v)
{
    const __m128i uCoefficients = _mm_setr_epi16(kUB, kUG, kUR, 0, kUB, kUG, kUR, 0);
    const __m128i vCoefficients = _mm_setr_epi16(kVB, kVG, kVR, 0, kVB, kVG, kVR, 0);
    __m128i uMadd[4];
    __m128i vMadd[4];
    for (int i = 0; i < 4; ++i) {
        // Two columns of two pixels each, summed down and then across: the channel sums of two blocks.
        const __m128i left = _mm_add_epi16(top[2 * i], bottom[2 * i]);
        const __m128i right = _mm_add_epi16(top[2 * i + 1], bottom[2 * i + 1]);
        const __m128i blocks = _mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
        uMadd[i] = _mm_madd_epi16(blocks, uCoefficients);
        vMadd[i] = _mm_madd_epi16(blocks, vCoefficients);
    }
    const __m128i offset = _mm_set1_epi32(chromaOffset(0));
    auto pack = [&offset](const __m128i madd[4]) {
        const __m128i first = _mm_srai_epi32(_mm_add_epi32(pairSums(madd[0], madd[1]), offset), chromaShift(0));
        const __m128i second = _mm_srai_epi32(_mm_add_epi32(pairSums(madd[2], madd[3]), offset), chromaShift(0));
        const __m128i words = _mm_packs_epi32(first, second);
        return _mm_packus_epi16(words, words);
    };
    _mm_storel_epi64(reinterpret_cast<__m128i *>(u), pack(uMadd));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(v), pack(vMadd));
}

// Columns from `from` on of a pair of a screen's rows, sixteen at a time; returns the first column left over.
int convertColumnsSse2(const uchar *top, const uchar *bottom, int from, int width, uint8_t *yTop, uint8_t *yBottom,
                       uint8_t *u, uint8_t *v)
{
    int x = from;
    for (; x + kSse2Columns <= width; x += kSse2Columns) {
        __m128i wideTop[8];
        __m128i wideBottom[8];
        lumaRow(top + kChannels * x, yTop + x, wideTop);
        lumaRow(bottom + kChannels * x, yBottom + x, wideBottom);
        chroma8(wideTop, wideBottom, u + x / 2, v + x / 2);
    }
    return x;
}
#endif

#if defined(WIDE_VECTORS)
// Columns handled a step at a time by the AVX2 conversion: 32, one register of luma a row.
constexpr int kWideColumns = 32;

// Four pixels of a row with their channels as 16-bit lanes: a screen's 8-bit channels widened, or shrunk
// channels as they are.
AVX2_CODE inline __m256i fourPixels(const uchar *pixels)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels)));
}

AVX2_CODE inline __m256i fourPixels(const int16_t *pixels)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels));
}

// A row of the matrix applied to the four pixels (or blocks) of each of two registers, rounded and shifted
// down to 32-bit values: the low 128 bits' pixels of the first register and then of the second in the low
// half, the high 128 bits' in the high half.
template<int Shift>
AVX2_CODE inline __m256i matrixRow(__m256i first, __m256i second, __m256i coefficients, __m256i offset)
{
    const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(first, coefficients),
                                           _mm256_madd_epi16(second, coefficients));
    return _mm256_srai_epi32(_mm256_add_epi32(sums, offset), Shift);
}

// The luma of 32 pixels given as 16-bit channels, four pixels a register, stored in order.
template<int ChannelBits>
AVX2_CODE inline void luma32(const __m256i pixels[8], uint8_t *luma)
{
    const __m256i coefficients = _mm256_setr_epi16(kYB, kYG, kYR, 0, kYB, kYG, kYR, 0, kYB, kYG, kYR, 0, kYB, kYG, kYR,
                                                   0);
    const __m256i offset = _mm256_set1_epi32(lumaOffset(ChannelBits));
    __m256i values[4];
    // Pixels 0 1 4 5 in the low half, 2 3 6 7 in the high half.
    UNROLLED
    for (int i = 0; i < 4; ++i)
        values[i] = matrixRow<lumaShift(ChannelBits)>(pixels[2 * i], pixels[2 * i + 1], coefficients, offset);
    // Packed within each half, the pixels come as 0 1 4 5 8 9 ... and 2 3 6 7 10 11 ...: put back in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(values[0], values[1]),
                                               _mm256_packs_epi32(values[2], values[3]));
    const __m256i quads = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5, 2, 3, 6, 7,
                                           8, 9, 12, 13, 10, 11, 14, 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma), _mm256_shuffle_epi8(quads, order));
}

// One chroma plane of sixteen 2x2 blocks from their channel sums (blocks 0 2 1 3 in the first register,
// 4 6 5 7 in the next, ...), stored in order.
template<int ChannelBits>
AVX2_CODE inline void chromaPlane16(const __m256i blocks[4], __m256i coefficients, uint8_t *plane)
{
    const __m256i offset = _mm256_set1_epi32(chromaOffset(ChannelBits));
    __m256i values[2];
    // Blocks 0 2 4 6 in the low half, 1 3 5 7 in the high half.
    UNROLLED
    for (int i = 0; i < 2; ++i)
        values[i] = matrixRow<chromaShift(ChannelBits)>(blocks[2 * i], blocks[2 * i + 1], coefficients, offset);
    const __m256i words = _mm256_packs_epi32(values[0], values[1]);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // The even blocks in the low half, the odd ones in the high half: interleaved back in order.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(plane),
                     _mm_unpacklo_epi8(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}

// The chroma of the sixteen 2x2 blocks of 32 columns of a pair of rows.
template<int ChannelBits>
AVX2_CODE inline void chroma16(const __m256i top[8], const __m256i bottom[8], uint8_t *u, uint8_t *v)
{
    __m256i blocks[4];
    UNROLLED
    for (int i = 0; i < 4; ++i) {
        // Pixels summed down, then neighbours across: the blocks of pixels 0+1 and 4+5 in the low half,
        // 2+3 and 6+7 in the high half.
        const __m256i left = _mm256_add_epi16(top[2 * i], bottom[2 * i]);
        const __m256i right = _mm256_add_epi16(top[2 * i + 1], bottom[2 * i + 1]);
        blocks[i] = _mm256_add_epi16(_mm256_unpacklo_epi64(left, right), _mm256_unpackhi_epi64(left, right));
    }
    chromaPlane16<ChannelBits>(
        blocks, _mm256_setr_epi16(kUB, kUG, kUR, 0, kUB, kUG, kUR, 0, kUB, kUG, kUR, 0, kUB, kUG, kUR, 0), u);
    chromaPlane16<ChannelBits>(
        blocks, _mm256_setr_epi16(kVB, kVG, kVR, 0, kVB, kVG, kVR, 0, kVB, kVG, kVR, 0, kVB, kVG, kVR, 0), v);
}

// Columns of a pair of rows from the first on, 32 at a time; returns the first column left over.
template<int ChannelBits, typename Channel>
AVX2_CODE int convertColumnsAvx2(const Channel *top, const Channel *bottom, int width, uint8_t *yTop, uint8_t *yBottom,
                                 uint8_t *u, uint8_t *v)
{
    int x = 0;
    for (; x + kWideColumns <= width; x += kWideColumns) {
        __m256i topPixels[8];
        __m256i bottomPixels[8];
        UNROLLED
        for (int i = 0; i < 8; ++i) {
            topPixels[i] = fourPixels(top + kChannels * (x + kColumnStep * i));
            bottomPixels[i] = fourPixels(bottom + kChannels * (x + kColumnStep * i));
        }
        luma32<ChannelBits>(topPixels, yTop + x);
        luma32<ChannelBits>(bottomPixels, yBottom + x);
        chroma16<ChannelBits>(topPixels, bottomPixels, u + x / 2, v + x / 2);
    }
    return x;
}

// One output row of the area filter down the picture: the weighted sum of Count rows, every channel with
// kPassBits fraction bits.
template<int Count>
AVX2_CODE void shrinkDown(const uchar *const rows[], const int16_t weights[], int channels, int16_t *out)
{
    __m256i spread[Count];
    UNROLLED
    for (int t = 0; t < Count; ++t)
        spread[t] = _mm256_set1_epi16(weights[t]);
    constexpr int kStep = 16;
    int i = 0;
    for (; i + kStep <= channels; i += kStep) {
        __m256i sum = _mm256_setzero_si256();
        UNROLLED
        for (int t = 0; t < Count; ++t) {
            const __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t] + i)));
            sum = _mm256_add_epi16(sum, _mm256_mulhrs_epi16(_mm256_slli_epi16(wide, kPassBits), spread[t]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), sum);
    }
    // The rounding multiply's own arithmetic, for the channels past the last step.
    for (; i < channels; ++i) {
        int sum = 0;
        for (int t = 0; t < Count; ++t)
            sum += ((rows[t][i] << kPassBits) * weights[t] + (1 << (kWeightBits - 1))) >> kWeightBits;
        out[i] = int16_t(sum);
    }
}

using ShrinkDown = void (*)(const uchar *const rows[], const int16_t weights[], int channels, int16_t *out);

// The code for each count of rows an output covers.
template<int... Counts>
constexpr std::array<ShrinkDown, sizeof...(Counts) + 1> shrinkDownByCount(std::integer_sequence<int, Counts...>)
{
    return {nullptr, &shrinkDown<Counts + 1>...};
}
constexpr auto kShrinkDown = shrinkDownByCount(std::make_integer_sequence<int, kMaxTaps>());

// One row shrunk across: each output the weighted sum of its inputs from the channel `first` gives on,
// four outputs at a time, brought from kPassBits to kShrunkBits fraction bits. Groups steps of four inputs
// an output; the row has as many zero pixels past its end.
template<int Groups>
AVX2_CODE void shrinkAcross(const int16_t *row, const std::ptrdiff_t *first, const int16_t *weights, int outputs,
                            int16_t *out)
{
    const __m256i half = _mm256_set1_epi16(1 << (kPassBits - kShrunkBits - 1));
    constexpr int kGroupLanes = kColumnStep * kChannels;
    for (int x = 0; x < outputs; x += kColumnStep) {
        __m256i sums[kColumnStep];
        UNROLLED
        for (int k = 0; k < kColumnStep; ++k) {
            const int16_t *in = row + first[x + k];
            const int16_t *spread = weights + (x + k) * Groups * kGroupLanes;
            sums[k] = _mm256_mulhrs_epi16(fourPixels(in), fourPixels(spread));
            UNROLLED
            for (int g = 1; g < Groups; ++g)
                sums[k] = _mm256_add_epi16(sums[k], _mm256_mulhrs_epi16(fourPixels(in + g * kGroupLanes),
                                                                        fourPixels(spread + g * kGroupLanes)));
        }
        // Each sum holds four inputs' shares of one output: added across, the four outputs side by side.
        const __m256i first2 = _mm256_add_epi16(_mm256_unpacklo_epi64(sums[0], sums[1]),
                                                _mm256_unpackhi_epi64(sums[0], sums[1]));
        const __m256i last2 = _mm256_add_epi16(_mm256_unpacklo_epi64(sums[2], sums[3]),
                                               _mm256_unpackhi_epi64(sums[2], sums[3]));
        const __m256i four = _mm256_add_epi16(_mm256_permute2x128_si256(first2, last2, 0x20),
                                              _mm256_permute2x128_si256(first2, last2, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + kChannels * x),
                            _mm256_srli_epi16(_mm256_add_epi16(four, half), kPassBits - kShrunkBits));
    }
}

using ShrinkAcross = void (*)(const int16_t *row, const std::ptrdiff_t *first, const int16_t *weights, int outputs,
                              int16_t *out);
// The code for each number of steps of four inputs an output covers.
constexpr ShrinkAcross kShrinkAcross[] = {nullptr, &shrinkAcross<1>, &shrinkAcross<2>};
static_assert(std::size(kShrinkAcross) == kMaxTaps / kColumnStep + 1);

#endif

bool hasAvx2()
{
#if defined(WIDE_VECTORS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

struct PlaneRows
{
    uint8_t *yTop;
    uint8_t *yBottom;
    uint8_t *u;
    uint8_t *v;
};

// The rows of a frame's planes that rows y and y + 1 of the picture go to.
PlaneRows planeRows(AVFrame *target, int y)
{
    uint8_t *yTop = target->data[0] + qsizetype(y) * target->linesize[0];
    return {yTop, yTop + target->linesize[0], target->data[1] + qsizetype(y / 2) * target->linesize[1],
            target->data[2] + qsizetype(y / 2) * target->linesize[2]};
}

} // namespace

ScreenYuvConverter::ScreenYuvConverter(Instructions instructions)
    : m_wide(instructions == Instructions::Best && hasAvx2())
{
}

bool ScreenYuvConverter::makeAreaFilter(int source, int target, int tapsMultiple, int outputsMultiple,
                                        AreaFilter *filter)
{
    // In units of 1/target of an input: output i covers [i * source, (i + 1) * source), input j covers
    // [j * target, (j + 1) * target).
    int taps = 0;
    for (int i = 0; i < target; ++i)
        taps = std::max(taps, int((qint64(i + 1) * source - 1) / target - qint64(i) * source / target + 1));
    taps = (taps + tapsMultiple - 1) / tapsMultiple * tapsMultiple;
    if (taps > kMaxTaps)
        return false;
    const int outputs = (target + outputsMultiple - 1) / outputsMultiple * outputsMultiple;
    filter->taps = taps;
    filter->first.assign(size_t(outputs), 0);
    filter->count.assign(size_t(outputs), 0);
    filter->weights.assign(size_t(outputs) * size_t(taps), 0);
    for (int i = 0; i < target; ++i) {
        const qint64 from = qint64(i) * source;
        const qint64 to = from + source;
        const int first = int(from / target);
        const int last = int((to - 1) / target);
        int16_t *weights = filter->weights.data() + size_t(i) * size_t(taps);
        int total = 0;
        int largest = 0;
        for (int j = first; j <= last; ++j) {
            const qint64 overlap = std::min(to, qint64(j + 1) * target) - std::max(from, qint64(j) * target);
            const int weight = int((overlap * kWholeWeight + source / 2) / source);
            weights[j - first] = int16_t(weight);
            total += weight;
            if (weight > weights[largest])
                largest = j - first;
        }
        // Rounded, the shares may miss the whole by a step or two: the largest takes up the difference, so
        // that a plain colour keeps its value. A share that came to the whole would not fit the vector
        // code's 16-bit lanes (it cannot while the size shrinks, but the filter is not built on that).
        const int corrected = weights[largest] + kWholeWeight - total;
        if (corrected >= kWholeWeight)
            return false;
        weights[largest] = int16_t(corrected);
        filter->first[size_t(i)] = first;
        filter->count[size_t(i)] = last - first + 1;
    }
    return true;
}

bool ScreenYuvConverter::prepare(QSize source, QSize target)
{
    if (source == m_source && target == m_target)
        return true;
    m_source = QSize();
    m_target = QSize();
    if (source.isEmpty() || target.isEmpty() || source.width() % 2 != 0 || source.height() % 2 != 0
        || target.width() % 2 != 0 || target.height() % 2 != 0) {
        return false;
    }
    if (source != target) {
        if (!m_wide || target.width() >= source.width() || target.height() >= source.height())
            return false;
        if (!makeAreaFilter(source.height(), target.height(), 1, 1, &m_rows)
            || !makeAreaFilter(source.width(), target.width(), kColumnStep, kColumnStep, &m_columns)) {
            return false;
        }
        // Where each output's inputs start in a row, and each weight once for every channel of the pixel it
        // weighs, as the vector code takes them.
        m_columnStarts.resize(m_columns.first.size());
        for (size_t i = 0; i < m_columns.first.size(); ++i)
            m_columnStarts[i] = std::ptrdiff_t(m_columns.first[i]) * kChannels;
        m_columnWeights.resize(m_columns.weights.size() * kChannels);
        for (size_t i = 0; i < m_columns.weights.size(); ++i)
            std::fill_n(m_columnWeights.begin() + qsizetype(i * kChannels), kChannels, m_columns.weights[i]);
        // The row shrunk down ends in zero pixels that the last outputs' padded taps read.
        m_shrunkDown.assign(size_t(source.width() + m_columns.taps) * kChannels, 0);
        for (std::vector<int16_t> &row : m_shrunk)
            row.assign(m_columns.first.size() * kChannels, 0);
    }
    m_source = source;
    m_target = target;
    return true;
}

void ScreenYuvConverter::convert(const QImage &picture, AVFrame *target)
{
    if (m_source != m_target) {
        shrink(picture, target);
        return;
    }
    const int width = m_source.width();
    for (int y = 0; y < m_source.height(); y += 2) {
        const uchar *top = picture.constScanLine(y);
        const uchar *bottom = picture.constScanLine(y + 1);
        const PlaneRows rows = planeRows(target, y);
        int x = 0;
#if defined(WIDE_VECTORS)
        if (m_wide)
            x = convertColumnsAvx2<0>(top, bottom, width, rows.yTop, rows.yBottom, rows.u, rows.v);
#endif
#if defined(__SSE2__)
        x = convertColumnsSse2(top, bottom, x, width, rows.yTop, rows.yBottom, rows.u, rows.v);
#endif
        convertColumns<0>(top, bottom, x, width, rows.yTop, rows.yBottom, rows.u, rows.v);
    }
}

void ScreenYuvConverter::shrink(const QImage &picture, AVFrame *target)
{
#if defined(WIDE_VECTORS)
    const int width = m_target.width();
    const int channels = m_source.width() * kChannels;
    const uchar *rows[kMaxTaps];
    for (int y = 0; y < m_target.height(); y += 2) {
        for (int half = 0; half < 2; ++half) {
            const size_t output = size_t(y + half);
            const int count = m_rows.count[output];
            for (int t = 0; t < count; ++t)
                rows[t] = picture.constScanLine(m_rows.first[output] + t);
            kShrinkDown[size_t(count)](rows, m_rows.weights.data() + output * size_t(m_rows.taps), channels,
                                       m_shrunkDown.data());
            kShrinkAcross[size_t(m_columns.taps / kColumnStep)](m_shrunkDown.data(), m_columnStarts.data(),
                                                                m_columnWeights.data(), int(m_columns.first.size()),
                                                                m_shrunk[half].data());
        }
        const int16_t *top = m_shrunk[0].data();
        const int16_t *bottom = m_shrunk[1].data();
        const PlaneRows out = planeRows(target, y);
        const int x = convertColumnsAvx2<kShrunkBits>(top, bottom, width, out.yTop, out.yBottom, out.u, out.v);
        convertColumns<kShrunkBits>(top, bottom, x, width, out.yTop, out.yBottom, out.u, out.v);
    }
#else
    Q_UNUSED(picture);
    Q_UNUSED(target);
#endif
}
