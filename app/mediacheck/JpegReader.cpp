#include "JpegReader.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
// The JPEG library's header needs the C library's standard input and output declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// One read of the file; a 10 MB photo takes some 150.
constexpr qint64 kBlockBytes = 64 * 1024;
// A block of 8 x 8 coefficients, as the decoder keeps it.
constexpr qint64 kCoefficientBlockBytes = DCTSIZE2 * qint64(sizeof(JCOEF));
// Rows asked of the library at once: a row of blocks at the largest sampling (4 blocks of 8 lines) comes in
// one call, so that its rows are not handed over one call at a time.
constexpr int kRowsPerCall = 32;
// A JPEG's first marker, which the library does not name.
constexpr uchar kStartMarker = 0xD8;
// The library scales while it decodes by M/8.
constexpr int kScaleDenominator = 8;
// The end marker the source gives where the file ends, as the library's own sources do: a scan's decoder
// then stops at it as at any marker, and warns if it needed bits past it.
constexpr std::array<JOCTET, 2> kFakeEnd = {0xFF, JPEG_EOI};
// Qt's 32-bit pixels as bytes in memory.
constexpr J_COLOR_SPACE kRgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
// The bytes of a pixel the CMYK rows come in.
constexpr int kCmykBytes = 4;
// The bytes of a decoded pixel: a grey picture comes in one, every other in 32 bits.
constexpr int kGreyBytes = 1;
constexpr int kRgbBytes = 4;

} // namespace

struct JpegReader::Private
{
    // The error manager: an error, or a sign that the data ran out, ends the decode at the last setjmp.
    struct Errors : jpeg_error_mgr
    {
        Private *owner = nullptr;
        std::jmp_buf jump;
    };
    // The source: the file in blocks, a fake end marker where it ends.
    struct Source : jpeg_source_mgr
    {
        Private *owner = nullptr;
    };

    explicit Private(const QString &path, qint64 limit)
        : file(path)
        , limitBytes(limit)
    {
    }

    static Private *of(j_common_ptr common) { return static_cast<Errors *>(common->err)->owner; }
    static Private *of(j_decompress_ptr decompress) { return static_cast<Source *>(decompress->src)->owner; }

    // Runs step with the library's errors caught; false when one ended it.
    template<typename Step>
    bool guarded(Step &&step)
    {
        // Nothing with a destructor lives between here and a library call that may jump back.
        if (setjmp(errors.jump) != 0)
            return false;
        step();
        return true;
    }

    // The data ran out before the picture it claims: the file is cut. Ends the decode.
    [[noreturn]] void cut() { std::longjmp(errors.jump, 1); }

    static void errorExit(j_common_ptr common)
    {
        Private *self = of(common);
        const int code = common->err->msg_code;
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            self->refusedForMemory = true;
        std::longjmp(self->errors.jump, 1);
    }

    // Warnings and traces, which the library passes through here whether or not they are printed.
    static void emitMessage(j_common_ptr common, int level)
    {
        Private *self = of(common);
        const int code = common->err->msg_code;
        // The entropy decoder needed bits past a marker: the scan's data ended before its last block. Damaged
        // data is decoded as the library decodes it; only data that runs out is no picture.
        if (level < 0 && code == JWRN_HIT_MARKER)
            self->cut();
        // A scan's header, read whole: the components its first coefficients are for.
        if (code == JTRC_SOS_PARAMS)
            self->scanStarted(reinterpret_cast<j_decompress_ptr>(common));
    }

    static void outputMessage(j_common_ptr) {}

    static void initSource(j_decompress_ptr) {}
    static void termSource(j_decompress_ptr) {}

    static boolean fillInputBuffer(j_decompress_ptr decompress)
    {
        Private *self = of(decompress);
        const qint64 read = self->file.read(reinterpret_cast<char *>(self->buffer.data()), kBlockBytes);
        if (read > 0) {
            self->source.next_input_byte = self->buffer.data();
            self->source.bytes_in_buffer = size_t(read);
            return TRUE;
        }
        // The library takes the end marker given at the end of the file as a marker, where it looks for one
        // (between segments, or in a scan's data), and asks for nothing more; it asks again only when it
        // read the marker as the data of a segment that the file cuts short.
        if (self->pastEnd)
            self->cut();
        self->pastEnd = true;
        self->source.next_input_byte = kFakeEnd.data();
        self->source.bytes_in_buffer = kFakeEnd.size();
        return TRUE;
    }

    static void skipInputData(j_decompress_ptr decompress, long count)
    {
        Private *self = of(decompress);
        if (count <= 0)
            return;
        if (size_t(count) <= self->source.bytes_in_buffer) {
            self->source.next_input_byte += count;
            self->source.bytes_in_buffer -= size_t(count);
            return;
        }
        // A segment passed over that the file ends inside.
        const qint64 target = self->file.pos() + (count - qint64(self->source.bytes_in_buffer));
        if (self->pastEnd || target > self->fileSize || !self->file.seek(target))
            self->cut();
        self->source.bytes_in_buffer = 0;
    }

    void scanStarted(j_decompress_ptr decompress)
    {
        // The scan that brings a component its first coefficients, those of its blocks' mean colour.
        if (filled.size() != decompress->num_components)
            filled = QList<bool>(decompress->num_components, false);
        if (decompress->Ss != 0 || decompress->Ah != 0)
            return;
        for (int i = 0; i < decompress->comps_in_scan; ++i) {
            const int component = decompress->cur_comp_info[i]->component_index;
            if (component >= 0 && component < filled.size())
                filled[component] = true;
        }
    }

    bool readHeader()
    {
        info.err = jpeg_std_error(&errors);
        errors.owner = this;
        errors.error_exit = errorExit;
        errors.emit_message = emitMessage;
        errors.output_message = outputMessage;
        jpeg_create_decompress(&info);
        created = true;
        source.owner = this;
        source.init_source = initSource;
        source.fill_input_buffer = fillInputBuffer;
        source.skip_input_data = skipInputData;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = termSource;
        source.bytes_in_buffer = 0;
        source.next_input_byte = nullptr;
        info.src = &source;
        if (limitBytes > 0)
            info.mem->max_memory_to_use = long(std::min<qint64>(limitBytes, LONG_MAX));
        return guarded([this] { jpeg_read_header(&info, TRUE); });
    }

    // What the library keeps for a picture read in several scans, as its coefficient controller lays it out:
    // each component's blocks rounded up to whole units.
    qint64 coefficientBytes() const
    {
        const bool severalScans = info.progressive_mode || info.comps_in_scan < info.num_components;
        if (!severalScans)
            return 0;
        qint64 bytes = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            const qint64 wide = (qint64(component.width_in_blocks) + component.h_samp_factor - 1)
                                / component.h_samp_factor * component.h_samp_factor;
            const qint64 high = (qint64(component.height_in_blocks) + component.v_samp_factor - 1)
                                / component.v_samp_factor * component.v_samp_factor;
            bytes += wide * high * kCoefficientBlockBytes;
        }
        return bytes;
    }

    // The library's scale for the size asked, as Qt's reader chooses it, and the size it decodes at.
    void scaleFor(QSize asked)
    {
        info.scale_num = kScaleDenominator;
        info.scale_denom = kScaleDenominator;
        if (!asked.isEmpty() && info.image_width > 0 && info.image_height > 0) {
            const double factor = std::min(double(info.image_width) / asked.width(),
                                           double(info.image_height) / asked.height());
            info.scale_num = unsigned(std::clamp(int(std::ceil(kScaleDenominator / factor)), 1, kScaleDenominator));
        }
        guarded([this] { jpeg_calc_output_dimensions(&info); });
    }

    // The rows of the picture into image, which has the decoded size.
    void decodeRows(QImage &image)
    {
        const bool cmyk = info.out_color_space == JCS_CMYK;
        JSAMPARRAY cmykRows = nullptr;
        if (cmyk) {
            // From the library's pool: freed with it, also when an error jumps out of the decode.
            cmykRows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                 info.output_width * kCmykBytes, kRowsPerCall);
        }
        std::array<JSAMPROW, kRowsPerCall> rows{};
        while (info.output_scanline < info.output_height) {
            const int first = int(info.output_scanline);
            const int count = std::min<int>(kRowsPerCall, int(info.output_height) - first);
            for (int i = 0; i < count; ++i)
                rows[size_t(i)] = cmyk ? cmykRows[i] : image.scanLine(first + i);
            const int read = int(jpeg_read_scanlines(&info, rows.data(), JDIMENSION(count)));
            if (read <= 0)
                break;
            if (cmyk)
                fromCmyk(image, cmykRows, first, read);
        }
    }

    // Adobe's CMYK, which it stores inverted, as Qt's reader turns it into RGB.
    void fromCmyk(QImage &image, JSAMPARRAY cmykRows, int first, int count) const
    {
        for (int i = 0; i < count; ++i) {
            const JSAMPLE *in = cmykRows[i];
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(first + i));
            for (JDIMENSION x = 0; x < info.output_width; ++x, in += kCmykBytes) {
                const int k = in[3];
                out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }

    QFile file;
    qint64 fileSize = 0;
    const qint64 limitBytes;
    std::array<JOCTET, kBlockBytes> buffer{};
    jpeg_decompress_struct info{};
    Errors errors;
    Source source;
    bool created = false;
    bool jpeg = false;
    bool headerRead = false;
    bool pastEnd = false;
    bool refusedForMemory = false;
    bool readOnce = false;
    QList<bool> filled;
    QSize scaled;
    QImage::Format format = QImage::Format_Invalid;
    Verdict verdict = Verdict::Decodable;
};

JpegReader::JpegReader(const QString &path, qint64 limitBytes)
    : d(std::make_unique<Private>(path, limitBytes))
{
    if (!d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    d->fileSize = d->file.size();
    char start[2] = {};
    if (d->file.read(start, 2) != 2 || uchar(start[0]) != 0xFF || uchar(start[1]) != kStartMarker)
        return;
    d->jpeg = true;
    // The library reads the start marker itself.
    d->file.seek(0);
    d->headerRead = d->readHeader();
    if (!d->headerRead) {
        d->verdict = d->refusedForMemory ? Verdict::TooLarge : Verdict::Cut;
        return;
    }
    switch (d->info.out_color_space) {
    case JCS_GRAYSCALE:
        d->format = QImage::Format_Grayscale8;
        break;
    case JCS_RGB:
        d->info.out_color_space = kRgb32Space;
        d->format = QImage::Format_RGB32;
        break;
    case JCS_CMYK:
        d->format = QImage::Format_RGB32;
        break;
    default:
        break;
    }
    // Judged before the library allocates the coefficients: a picture too large to decode is not read on.
    if (d->limitBytes > 0 && d->coefficientBytes() > d->limitBytes)
        d->verdict = Verdict::TooLarge;
    // Arithmetic coding gives a scan's missing data as zeros without a word, so its data bounds neither the
    // picture nor the work of decoding it (a 113-byte file claiming 65000 x 63000 took seconds): such a
    // picture is judged as the readers that decode whole are, by its full size in 32-bit pixels.
    const qint64 fullBytes = qint64(d->info.image_width) * d->info.image_height * kRgbBytes;
    if (d->info.arith_code && d->limitBytes > 0 && fullBytes > d->limitBytes)
        d->verdict = Verdict::TooLarge;
    d->scaleFor(QSize());
}

JpegReader::~JpegReader()
{
    if (d->created)
        jpeg_destroy_decompress(&d->info);
}

bool JpegReader::isJpeg() const
{
    return d->jpeg;
}

QSize JpegReader::size() const
{
    return d->headerRead ? QSize(int(d->info.image_width), int(d->info.image_height)) : QSize();
}

QImage::Format JpegReader::imageFormat() const
{
    return d->format;
}

qint64 JpegReader::workingMemory() const
{
    return d->headerRead ? d->coefficientBytes() : 0;
}

void JpegReader::setScaledSize(QSize size)
{
    d->scaled = size;
    if (d->headerRead)
        d->scaleFor(size);
}

QSize JpegReader::scaledSize() const
{
    return d->scaled;
}

QSize JpegReader::decodedSize() const
{
    return d->headerRead ? QSize(int(d->info.output_width), int(d->info.output_height)) : QSize();
}

QImage JpegReader::read()
{
    if (!d->headerRead || d->readOnce || d->verdict != Verdict::Decodable)
        return QImage();
    d->readOnce = true;
    // Components the library gives in no form Qt's reader takes either (two, or five and more).
    if (d->format == QImage::Format_Invalid) {
        d->verdict = Verdict::Cut;
        return QImage();
    }
    const QSize decoded = decodedSize();
    const qint64 pictureBytes = qint64(decoded.width()) * decoded.height()
                                * (d->format == QImage::Format_Grayscale8 ? kGreyBytes : kRgbBytes);
    if (d->limitBytes > 0 && pictureBytes > d->limitBytes) {
        d->verdict = Verdict::TooLarge;
        return QImage();
    }
    QImage image(decoded, d->format);
    if (image.isNull()) {
        d->verdict = Verdict::TooLarge;
        return QImage();
    }
    // A picture read in several scans is read whole by the start, its scans' data judged; one in a single
    // scan as its rows are read.
    const bool started = d->guarded([this] { jpeg_start_decompress(&d->info); });
    const bool whole = started && !d->filled.contains(false) && d->guarded([this, &image] {
        d->decodeRows(image);
        jpeg_finish_decompress(&d->info);
    });
    // Arithmetic coding fills a scan's missing data with zeros without a word: past the file's end, nothing
    // tells whether its data was whole.
    if (!whole || (d->info.arith_code && d->pastEnd)) {
        d->verdict = d->refusedForMemory ? Verdict::TooLarge : Verdict::Cut;
        return QImage();
    }
    if (d->scaled.isValid() && d->scaled != decoded)
        return image.scaled(d->scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

JpegReader::Verdict JpegReader::verdict() const
{
    return d->verdict;
}
