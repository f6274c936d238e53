#include "FrameScaler.h"

#include <QImage>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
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
// Black's luma and the chroma of grey, with the half that rounds; the chroma of a 2x2 block is taken
// from its four pixels' sum, two bits more.
constexpr int kLumaOffset = (16 << kFractionBits) + (1 << (kFractionBits - 1));
constexpr int kChromaShift = kFractionBits + 2;
constexpr int kChromaOffset = (128 << kChromaShift) + (1 << (kChromaShift - 1));

struct Pixel
{
    int b;
    int g;
    int r;
};

Pixel pixelAt(const uchar *row, int x)
{
    return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
}

uint8_t lumaOf(Pixel p)
{
    return uint8_t((kYR * p.r + kYG * p.g + kYB * p.b + kLumaOffset) >> kFractionBits);
}

// Columns from `from` on of a pair of rows, one pixel at a time.
void convertColumns(const uchar *top, const uchar *bottom, int from, int width, uint8_t *yTop, uint8_t *yBottom,
                    uint8_t *u, uint8_t *v)
{
    for (int x = from; x < width; x += 2) {
        const Pixel block[4] = {pixelAt(top, x), pixelAt(top, x + 1), pixelAt(bottom, x), pixelAt(bottom, x + 1)};
        yTop[x] = lumaOf(block[0]);
        yTop[x + 1] = lumaOf(block[1]);
        yBottom[x] = lumaOf(block[2]);
        yBottom[x + 1] = lumaOf(block[3]);
        int r = 0;
        int g = 0;
        int b = 0;
        for (const Pixel &p : block) {
            r += p.r;
            g += p.g;
            b += p.b;
        }
        u[x / 2] = uint8_t((kUR * r + kUG * g + kUB * b + kChromaOffset) >> kChromaShift);
        v[x / 2] = uint8_t((kVR * r + kVG * g + kVB * b + kChromaOffset) >> kChromaShift);
    }
}

#if defined(__SSE2__)
// Columns handled a step at a time by the vector code: sixteen, one register of luma a row.
constexpr int kVectorColumns = 16;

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
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kLumaOffset)), kFractionBits);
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
    const __m128i offset = _mm_set1_epi32(kChromaOffset);
    auto pack = [&offset](const __m128i madd[4]) {
        const __m128i first = _mm_srai_epi32(_mm_add_epi32(pairSums(madd[0], madd[1]), offset), kChromaShift);
        const __m128i second = _mm_srai_epi32(_mm_add_epi32(pairSums(madd[2], madd[3]), offset), kChromaShift);
        const __m128i words = _mm_packs_epi32(first, second);
        return _mm_packus_epi16(words, words);
    };
    _mm_storel_epi64(reinterpret_cast<__m128i *>(u), pack(uMadd));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(v), pack(vMadd));
}
#endif

// A screen picture already of the frame's size, converted to YUV 4:2:0 in one pass: the luma of every
// pixel and the mean chroma of every 2x2 block, within a step of what the scaler gives, which takes four
// passes over each row (luma, chroma, then each filtered twice) for 33 million instructions a 1080p frame
// against 19 here. Width and height must be even.
void convertToYuv420(const QImage &picture, AVFrame *target)
{
    const int width = picture.width();
    for (int y = 0; y < picture.height(); y += 2) {
        const uchar *top = picture.constScanLine(y);
        const uchar *bottom = picture.constScanLine(y + 1);
        uint8_t *yTop = target->data[0] + qsizetype(y) * target->linesize[0];
        uint8_t *yBottom = yTop + target->linesize[0];
        uint8_t *u = target->data[1] + qsizetype(y / 2) * target->linesize[1];
        uint8_t *v = target->data[2] + qsizetype(y / 2) * target->linesize[2];
        int x = 0;
#if defined(__SSE2__)
        for (; x + kVectorColumns <= width; x += kVectorColumns) {
            __m128i wideTop[8];
            __m128i wideBottom[8];
            lumaRow(top + 4 * x, yTop + x, wideTop);
            lumaRow(bottom + 4 * x, yBottom + x, wideBottom);
            chroma8(wideTop, wideBottom, u + x / 2, v + x / 2);
        }
#endif
        convertColumns(top, bottom, x, width, yTop, yBottom, u, v);
    }
}

// Screen pictures come as 32-bit pixels B, G, R, X in memory (QImage's RGB32 on a little-endian machine).
AVPixelFormat sourceFormatOf(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return AV_PIX_FMT_BGR0;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return AV_PIX_FMT_RGB0;
    case QImage::Format_BGR888:
        return AV_PIX_FMT_BGR24;
    case QImage::Format_RGB888:
        return AV_PIX_FMT_RGB24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

void releasePicture(void *picture, uint8_t *)
{
    delete static_cast<QImage *>(picture);
}

// The frame refers to the picture's own pixels through a counted buffer that keeps the picture alive:
// swscale's frame interface copies a source frame that has no buffer (a screen's worth of memory
// allocated, filled and freed for every frame, which cost more than the scaling itself).
bool fillSourceFrame(const QImage &picture, AVPixelFormat format, AVFrame *source)
{
    auto *held = new QImage(picture);
    source->buf[0] = av_buffer_create(const_cast<uint8_t *>(held->constBits()), size_t(held->sizeInBytes()),
                                      &releasePicture, held, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) {
        delete held;
        return false;
    }
    source->format = format;
    source->width = picture.width();
    source->height = picture.height();
    source->data[0] = source->buf[0]->data;
    source->linesize[0] = int(picture.bytesPerLine());
    return true;
}

} // namespace

FrameScaler::FrameScaler(int width, int height, int pixelFormat, int threads)
    : m_width(width)
    , m_height(height)
    , m_pixelFormat(pixelFormat)
    , m_threads(threads)
{
}

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_context);
}

int FrameScaler::filterFlags()
{
    // Chroma taken from every pixel runs through the scaler's vector code; by default a screen's chroma is
    // first averaged pixel pair by pixel pair in plain C, which cost more than the rest of the conversion
    // (at 1080p 39 of 64 million instructions a frame, against 33 million in all with this flag). The
    // area filter then costs what the bilinear one does and comes closer to an exact conversion: at
    // 1024x576 the text's edges stay sharper, at full size the chroma is each 2x2 block's mean.
    return SWS_AREA | SWS_FULL_CHR_H_INP;
}

bool FrameScaler::prepare(const QImage &picture)
{
    const AVPixelFormat format = sourceFormatOf(picture);
    if (format == AV_PIX_FMT_NONE || picture.isNull())
        return false;
    if (m_context && picture.size() == m_sourceSize && format == m_sourceFormat)
        return true;
    sws_freeContext(m_context);
    m_context = sws_alloc_context();
    if (!m_context)
        return false;
    av_opt_set_int(m_context, "srcw", picture.width(), 0);
    av_opt_set_int(m_context, "srch", picture.height(), 0);
    av_opt_set_int(m_context, "src_format", format, 0);
    av_opt_set_int(m_context, "dstw", m_width, 0);
    av_opt_set_int(m_context, "dsth", m_height, 0);
    av_opt_set_int(m_context, "dst_format", m_pixelFormat, 0);
    av_opt_set_int(m_context, "sws_flags", filterFlags(), 0);
    av_opt_set_int(m_context, "threads", m_threads, 0);
    if (sws_init_context(m_context, nullptr, nullptr) < 0) {
        sws_freeContext(m_context);
        m_context = nullptr;
        return false;
    }
    m_sourceSize = picture.size();
    m_sourceFormat = format;
    return true;
}

bool FrameScaler::scale(const QImage &picture, AVFrame *target)
{
    // The recorder's own case, a screen recorded at its own size, goes through the converter above.
    if (m_pixelFormat == AV_PIX_FMT_YUV420P && target->format == AV_PIX_FMT_YUV420P
        && sourceFormatOf(picture) == AV_PIX_FMT_BGR0 && picture.size() == QSize(m_width, m_height)
        && target->width == m_width && target->height == m_height && m_width % 2 == 0 && m_height % 2 == 0) {
        convertToYuv420(picture, target);
        return true;
    }
    if (!prepare(picture))
        return false;
    AVFrame *source = av_frame_alloc();
    if (!source)
        return false;
    const int result = fillSourceFrame(picture, AVPixelFormat(m_sourceFormat), source)
                           ? sws_scale_frame(m_context, target, source)
                           : AVERROR(ENOMEM);
    av_frame_free(&source);
    return result >= 0;
}

bool FrameScaler::scale(const QImage &picture, uint8_t *const planes[], const int lineSizes[])
{
    if (!prepare(picture))
        return false;
    const uint8_t *sourcePlanes[4] = {picture.constBits(), nullptr, nullptr, nullptr};
    const int sourceLineSizes[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    return sws_scale(m_context, sourcePlanes, sourceLineSizes, 0, picture.height(), planes, lineSizes) == m_height;
}
