#include "JpegLayout.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// One read of the file; large enough that a 10 MB photo takes a few hundred.
constexpr qint64 kBlockBytes = 64 * 1024;
// A block of 8 x 8 coefficients of two bytes each, as the decoder keeps it.
constexpr qint64 kCoefficientBlockBytes = 64 * 2;

// Reads a file front to back in blocks. Not mapped: a file cut short by another program while it is read
// would end a mapped reading with SIGBUS.
class ByteStream
{
public:
    explicit ByteStream(QFile &file)
        : m_file(file)
    {
    }

    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (m_at == m_buffer.size() && !refill())
            return -1;
        return uchar(m_buffer.at(m_at++));
    }

    // The next count bytes; fewer at the end of the file.
    QByteArray take(qint64 count)
    {
        QByteArray bytes;
        while (bytes.size() < count) {
            if (m_at == m_buffer.size() && !refill())
                break;
            const qint64 part = std::min<qint64>(count - bytes.size(), m_buffer.size() - m_at);
            bytes.append(m_buffer.constData() + m_at, part);
            m_at += part;
        }
        return bytes;
    }

    // Passes over count bytes; false when the file ends first.
    bool skip(qint64 count)
    {
        const qint64 buffered = m_buffer.size() - m_at;
        if (count <= buffered) {
            m_at += count;
            return true;
        }
        const qint64 target = m_file.pos() + count - buffered;
        m_buffer.clear();
        m_at = 0;
        return target <= m_file.size() && m_file.seek(target);
    }

    // Passes over the bytes up to the next 0xFF and that byte; answers how many came before it, or -1 when the
    // file ends first.
    qint64 passToMarkerByte()
    {
        qint64 passed = 0;
        for (;;) {
            if (m_at == m_buffer.size() && !refill())
                return -1;
            const char *from = m_buffer.constData() + m_at;
            const qint64 left = m_buffer.size() - m_at;
            if (const void *found = std::memchr(from, 0xFF, size_t(left))) {
                const qint64 before = static_cast<const char *>(found) - from;
                m_at += before + 1;
                return passed + before;
            }
            passed += left;
            m_at = m_buffer.size();
        }
    }

private:
    bool refill()
    {
        m_buffer = m_file.read(kBlockBytes);
        m_at = 0;
        return !m_buffer.isEmpty();
    }

    QFile &m_file;
    QByteArray m_buffer;
    qint64 m_at = 0;
};

struct Component
{
    int id = 0;
    int h = 1;
    int v = 1;
};

struct Frame
{
    int marker = 0;
    qint64 width = 0;
    qint64 height = 0;
    QList<Component> components;
    int hMax = 1;
    int vMax = 1;

    bool progressive() const { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
    // Huffman-coded blocks of 8 x 8, baseline, extended or progressive, whose data is walked block by block.
    // (Arithmetic coding and lossless files are left to their decoder.)
    bool huffmanBlocks() const { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

    // A component's size in blocks, as the decoder lays it out.
    qint64 blocksWide(const Component &c) const { return (width * c.h + hMax * 8 - 1) / (hMax * 8); }
    qint64 blocksHigh(const Component &c) const { return (height * c.v + vMax * 8 - 1) / (vMax * 8); }
    // Units of a scan of several components: each holds every component's h x v blocks.
    qint64 unitsWide() const { return (width + hMax * 8 - 1) / (hMax * 8); }
    qint64 unitsHigh() const { return (height + vMax * 8 - 1) / (vMax * 8); }
};

bool isFrameMarker(int code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool isRestart(int code)
{
    return code >= 0xD0 && code <= 0xD7;
}

// The frame header's fields; false when they do not add up.
bool readFrame(const QByteArray &segment, int marker, Frame &frame)
{
    if (segment.size() < 6)
        return false;
    const auto byte = [&segment](int i) { return int(uchar(segment.at(i))); };
    frame.marker = marker;
    frame.height = (byte(1) << 8) | byte(2);
    frame.width = (byte(3) << 8) | byte(4);
    const int count = byte(5);
    if (count == 0 || segment.size() < 6 + 3 * count)
        return false;
    for (int i = 0; i < count; ++i) {
        const Component c{byte(6 + 3 * i), byte(7 + 3 * i) >> 4, byte(7 + 3 * i) & 15};
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
            return false;
        frame.components.append(c);
        frame.hMax = std::max(frame.hMax, c.h);
        frame.vMax = std::max(frame.vMax, c.v);
    }
    return true;
}

// What the decoder keeps besides the picture: a picture read in several scans (progressive, or a first scan
// that leaves components out) keeps every coefficient of its full size until the last scan.
qint64 workingMemory(const Frame &frame, int firstScanComponents)
{
    if (!frame.progressive() && firstScanComponents >= frame.components.size())
        return 0;
    qint64 bytes = 0;
    for (const Component &c : frame.components) {
        const qint64 wide = (frame.blocksWide(c) + c.h - 1) / c.h * c.h;
        const qint64 high = (frame.blocksHigh(c) + c.v - 1) / c.v * c.v;
        bytes += wide * high * kCoefficientBlockBytes;
    }
    return bytes;
}

// One Huffman table of a DHT segment, with a table of the codes up to kFastBits long for the common case.
struct HuffmanTable
{
    static constexpr int kFastBits = 9;

    bool defined = false;
    // The largest code of each length (-1 for none), and what to add to a code of that length for its symbol's
    // place in symbols.
    std::array<int, 17> maxCode{};
    std::array<int, 17> offset{};
    std::array<uchar, 256> symbols{};
    // For each kFastBits-bit prefix: its code's length in the high byte and its symbol in the low one; 0
    // where the code is longer.
    std::array<quint16, 1 << kFastBits> fast{};

    // From the 16 counts and the symbols of a DHT table; false when they do not make a code.
    bool build(const QByteArray &counts, const QByteArray &values)
    {
        int code = 0;
        int next = 0;
        fast.fill(0);
        for (int length = 1; length <= 16; ++length) {
            const int count = uchar(counts.at(length - 1));
            // A code of all ones is never given; more codes than the length holds is no code at all.
            if (code + count >= (1 << length))
                return false;
            offset[length] = next - code;
            maxCode[length] = count == 0 ? -1 : code + count - 1;
            for (int i = 0; i < count; ++i, ++code, ++next) {
                symbols[next] = uchar(values.at(next));
                if (length <= kFastBits) {
                    const int shift = kFastBits - length;
                    for (int fill = 0; fill < (1 << shift); ++fill)
                        fast[(code << shift) | fill] = quint16((length << 8) | symbols[next]);
                }
            }
            code <<= 1;
        }
        defined = true;
        return true;
    }
};

// The tables of the standard's annex K as a DHT segment, luminance (0) and chrominance (1), DC and AC: the
// decoder takes them for a table a file never defines, as motion-JPEG frames leave them out.
const char kStandardTables[] =
    "0000010501010101010100000000000000000102030405060708090a0b"
    "100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1"
    "f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768"
    "696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"
    "0100030101010101010101010000000000000102030405060708090a0b"
    "1100020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352"
    "f0156272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a6364656667"
    "68696a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2"
    "c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa";

// A DHT segment's tables into the four DC and four AC places; false when it does not add up.
bool readTables(const QByteArray &segment, std::array<HuffmanTable, 4> &dc, std::array<HuffmanTable, 4> &ac)
{
    qsizetype at = 0;
    while (at < segment.size()) {
        if (at + 17 > segment.size())
            return false;
        const int classAndId = uchar(segment.at(at));
        const QByteArray counts = segment.mid(at + 1, 16);
        int total = 0;
        for (const char count : counts)
            total += uchar(count);
        if ((classAndId >> 4) > 1 || (classAndId & 15) > 3 || total > 256 || at + 17 + total > segment.size())
            return false;
        HuffmanTable &table = (classAndId >> 4) == 0 ? dc[classAndId & 15] : ac[classAndId & 15];
        if (!table.build(counts, segment.mid(at + 17, total)))
            return false;
        at += 17 + total;
    }
    return true;
}

// What a scan header says.
struct Scan
{
    struct Part
    {
        int component = -1; // Its place in the frame's list.
        int dcTable = 0;
        int acTable = 0;
    };
    QList<Part> parts;
    int ss = 0;
    int se = 63;
    int ah = 0;
    int al = 0;
};

bool readScan(const QByteArray &segment, const Frame &frame, Scan &scan)
{
    const int count = segment.isEmpty() ? 0 : uchar(segment.at(0));
    if (count < 1 || count > 4 || segment.size() < 4 + 2 * count)
        return false;
    for (int i = 0; i < count; ++i) {
        Scan::Part part;
        const int id = uchar(segment.at(1 + 2 * i));
        for (qsizetype c = 0; c < frame.components.size(); ++c) {
            if (frame.components.at(c).id == id)
                part.component = int(c);
        }
        if (part.component < 0)
            return false;
        part.dcTable = uchar(segment.at(2 + 2 * i)) >> 4;
        part.acTable = uchar(segment.at(2 + 2 * i)) & 15;
        if (part.dcTable > 3 || part.acTable > 3)
            return false;
        scan.parts.append(part);
    }
    scan.ss = uchar(segment.at(1 + 2 * count));
    scan.se = uchar(segment.at(2 + 2 * count));
    scan.ah = uchar(segment.at(3 + 2 * count)) >> 4;
    scan.al = uchar(segment.at(3 + 2 * count)) & 15;
    return true;
}

// The bits of a scan's data, its stuffed zero bytes taken out, up to the marker that ends it. Past the data
// it gives ones, as the padding of a scan's last byte is; a code read into them means the data ran out.
class BitReader
{
public:
    explicit BitReader(ByteStream &in)
        : m_in(in)
    {
    }

    // The next count (up to 16) bits, not taken.
    int peek(int count)
    {
        while (m_count < count && !m_ended)
            fill();
        if (m_count >= count)
            return int((m_bits >> (m_count - count)) & ((1u << count) - 1));
        const int missing = count - m_count;
        return int(((m_bits << missing) | ((1u << missing) - 1)) & ((1u << count) - 1));
    }

    // Takes count bits; false when the data ends first.
    bool skip(int count)
    {
        if (count > m_count)
            peek(count);
        if (count > m_count)
            return false;
        m_count -= count;
        return true;
    }

    // Takes count bits as a number; -1 when the data ends first.
    int take(int count)
    {
        const int value = peek(count);
        return skip(count) ? value : -1;
    }

    // The next symbol of table, or -1 when the data ends first. Bits that are no code of it (damaged data) are
    // taken as the decoder takes them: seventeen, read as 0.
    int decode(const HuffmanTable &table)
    {
        const int bits = peek(16);
        const quint16 fast = table.fast[bits >> (16 - HuffmanTable::kFastBits)];
        if (fast != 0)
            return skip(fast >> 8) ? (fast & 0xFF) : -1;
        for (int length = HuffmanTable::kFastBits + 1; length <= 16; ++length) {
            const int code = bits >> (16 - length);
            if (code <= table.maxCode[length])
                return skip(length) ? table.symbols[code + table.offset[length]] : -1;
        }
        return skip(17) ? 0 : -1;
    }

    // At a restart: the bits left of the interval go, with any bytes before the marker, which must be a
    // restart marker; false when the data ends otherwise.
    bool restart()
    {
        while (!m_ended)
            fill();
        m_count = 0;
        if (!isRestart(m_marker))
            return false;
        m_ended = false;
        m_marker = -1;
        return true;
    }

    // Where the data stopped being read: the marker that ended it (-1 while it has not ended, or at the end
    // of the file).
    bool ended() const { return m_ended; }
    int marker() const { return m_marker; }

private:
    void fill()
    {
        int byte = m_in.next();
        if (byte == 0xFF) {
            int code = m_in.next();
            while (code == 0xFF)
                code = m_in.next();
            if (code != 0) {
                m_ended = true;
                m_marker = code;
                return;
            }
        }
        if (byte < 0) {
            m_ended = true;
            return;
        }
        m_bits = (m_bits << 8) | quint64(byte);
        m_count += 8;
    }

    ByteStream &m_in;
    quint64 m_bits = 0;
    int m_count = 0;
    bool m_ended = false;
    int m_marker = -1;
};

// Walks a scan's data unit by unit as its decoder reads it, without the arithmetic: whether the data holds
// every block of the size the frame claims. A progressive picture's refining scans read a bit more for each
// coefficient earlier scans made non-zero, so those are remembered, one bit a coefficient.
class ScanWalk
{
public:
    enum class Result {
        // Every unit was read.
        Whole,
        // The data ended first.
        Short,
        // A scan its decoder refuses (a table it lacks, steps that do not add up): not read.
        Unknown,
    };

    ScanWalk(const Frame &frame, const std::array<HuffmanTable, 4> &dc, const std::array<HuffmanTable, 4> &ac,
             int restartInterval, std::vector<std::vector<quint64>> &nonZero)
        : m_frame(frame)
        , m_dc(dc)
        , m_ac(ac)
        , m_restartInterval(restartInterval)
        , m_nonZero(nonZero)
    {
    }

    Result walk(const Scan &scan, BitReader &bits)
    {
        m_scan = &scan;
        m_bits = &bits;
        const bool progressive = m_frame.progressive();
        if (progressive ? scan.ss > scan.se || scan.se > 63 || (scan.ss == 0 && scan.se != 0)
                              || (scan.ss > 0 && scan.parts.size() != 1)
                        : scan.ss != 0 || scan.se != 63)
            return Result::Unknown;
        for (const Scan::Part &part : scan.parts) {
            const bool needsDc = scan.ss == 0 && scan.ah == 0;
            const bool needsAc = scan.se > 0;
            if ((needsDc && !m_dc[part.dcTable].defined) || (needsAc && !m_ac[part.acTable].defined))
                return Result::Unknown;
        }
        if (scan.ss > 0 && !remember(scan.parts.first().component))
            return Result::Unknown;

        qint64 unitsWide = m_frame.unitsWide();
        qint64 unitsHigh = m_frame.unitsHigh();
        if (scan.parts.size() == 1) {
            const Component &c = m_frame.components.at(scan.parts.first().component);
            unitsWide = m_frame.blocksWide(c);
            unitsHigh = m_frame.blocksHigh(c);
        }
        const qint64 units = unitsWide * unitsHigh;
        m_eobRun = 0;
        for (qint64 unit = 0; unit < units; ++unit) {
            if (m_restartInterval > 0 && unit > 0 && unit % m_restartInterval == 0) {
                if (!bits.restart())
                    return Result::Short;
                m_eobRun = 0;
            }
            for (const Scan::Part &part : scan.parts) {
                const Component &c = m_frame.components.at(part.component);
                const int blocks = scan.parts.size() == 1 ? 1 : c.h * c.v;
                for (int b = 0; b < blocks; ++b) {
                    const Result r = block(part, unit);
                    if (r != Result::Whole)
                        return r;
                }
            }
        }
        return Result::Whole;
    }

private:
    // The refining scans' memory of a component, made at its first scan of coefficients past the first; false
    // where it would pass kMemoryBytes.
    bool remember(int component)
    {
        std::vector<quint64> &flags = m_nonZero[size_t(component)];
        if (!flags.empty())
            return true;
        const Component &c = m_frame.components.at(component);
        const qint64 blocks = m_frame.blocksWide(c) * m_frame.blocksHigh(c);
        qint64 held = 0;
        for (const std::vector<quint64> &other : std::as_const(m_nonZero))
            held += qint64(other.size() * sizeof(quint64));
        if ((held + blocks * qint64(sizeof(quint64))) > kMemoryBytes)
            return false;
        flags.assign(size_t(blocks), 0);
        return true;
    }

    Result block(const Scan::Part &part, qint64 unit)
    {
        BitReader &bits = *m_bits;
        const Scan &scan = *m_scan;
        if (scan.ss == 0) {
            if (scan.ah != 0)
                return bits.skip(1) ? Result::Whole : Result::Short;
            const int size = bits.decode(m_dc[part.dcTable]);
            if (size < 0)
                return Result::Short;
            if (size > 16 || !bits.skip(size))
                return size > 16 ? Result::Unknown : Result::Short;
            if (scan.se == 0)
                return Result::Whole;
        }
        const HuffmanTable &table = m_ac[part.acTable];
        if (!m_frame.progressive()) {
            for (int k = 1; k < 64;) {
                const int symbol = bits.decode(table);
                if (symbol < 0)
                    return Result::Short;
                const int run = symbol >> 4;
                const int size = symbol & 15;
                if (size == 0 && run != 15)
                    break;
                if (!bits.skip(size))
                    return Result::Short;
                k += run + 1;
            }
            return Result::Whole;
        }
        quint64 &flags = m_nonZero[size_t(part.component)][size_t(unit)];
        return scan.ah == 0 ? firstAc(table, flags) : refineAc(table, flags);
    }

    // An end-of-band run: this block and the next ones are done; false when the data ends first.
    bool startEobRun(int run)
    {
        m_eobRun = 1 << run;
        if (run > 0) {
            const int more = m_bits->take(run);
            if (more < 0)
                return false;
            m_eobRun += more;
        }
        --m_eobRun;
        return true;
    }

    Result firstAc(const HuffmanTable &table, quint64 &flags)
    {
        if (m_eobRun > 0) {
            --m_eobRun;
            return Result::Whole;
        }
        for (int k = m_scan->ss; k <= m_scan->se;) {
            const int symbol = m_bits->decode(table);
            if (symbol < 0)
                return Result::Short;
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size == 0) {
                if (run == 15) {
                    k += 16;
                    continue;
                }
                return startEobRun(run) ? Result::Whole : Result::Short;
            }
            // A run past the block's end (damaged data) ends it, as the decoder reads it.
            k += run;
            if (!m_bits->skip(size))
                return Result::Short;
            if (k <= 63)
                flags |= quint64(1) << k;
            ++k;
        }
        return Result::Whole;
    }

    // As the decoder refines: a correction bit for each coefficient already non-zero that the run passes,
    // and at most one coefficient made non-zero.
    Result refineAc(const HuffmanTable &table, quint64 &flags)
    {
        int k = m_scan->ss;
        if (m_eobRun == 0) {
            for (; k <= m_scan->se; ++k) {
                const int symbol = m_bits->decode(table);
                if (symbol < 0)
                    return Result::Short;
                int run = symbol >> 4;
                const int size = symbol & 15;
                if (size != 0) {
                    // Any size other than 1 is damaged data, whose sign bit the decoder reads all the same.
                    if (!m_bits->skip(1))
                        return Result::Short;
                } else if (run != 15) {
                    if (!startEobRun(run))
                        return Result::Short;
                    ++m_eobRun;
                    break;
                }
                for (; k <= m_scan->se; ++k) {
                    if (flags & (quint64(1) << k)) {
                        if (!m_bits->skip(1))
                            return Result::Short;
                    } else if (--run < 0) {
                        break;
                    }
                }
                if (size != 0 && k <= 63)
                    flags |= quint64(1) << k;
            }
            if (m_eobRun == 0)
                return Result::Whole;
        }
        for (; k <= m_scan->se; ++k) {
            if ((flags & (quint64(1) << k)) && !m_bits->skip(1))
                return Result::Short;
        }
        --m_eobRun;
        return Result::Whole;
    }

    // What the refining scans' memory may take: a progressive picture within the decode limit's 512 MiB of
    // coefficients needs 32 MiB of it.
    static constexpr qint64 kMemoryBytes = qint64(64) << 20;

    const Frame &m_frame;
    const std::array<HuffmanTable, 4> &m_dc;
    const std::array<HuffmanTable, 4> &m_ac;
    const int m_restartInterval;
    std::vector<std::vector<quint64>> &m_nonZero;
    const Scan *m_scan = nullptr;
    BitReader *m_bits = nullptr;
    int m_eobRun = 0;
};

} // namespace

JpegLayout::Verdict JpegLayout::judge(const QString &path, qint64 workingMemoryBytes, qint64 *keeps)
{
    if (keeps)
        *keeps = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Verdict::Decodable;
    ByteStream in(file);
    if (in.next() != 0xFF || in.next() != 0xD8)
        return Verdict::Decodable;

    Frame frame;
    bool haveFrame = false;
    int scans = 0;
    qint64 working = 0;
    std::array<HuffmanTable, 4> dc;
    std::array<HuffmanTable, 4> ac;
    readTables(QByteArray::fromHex(kStandardTables), dc, ac);
    bool tablesRead = true;
    int restartInterval = 0;
    // For each component, one bit for each of its coefficients made non-zero so far (ScanWalk).
    std::vector<std::vector<quint64>> nonZero;
    // For each component: a whole scan gave it its first coefficients (the ones of its blocks' mean colour).
    QList<bool> filled;
    // In a scan's data that is passed over to the marker after it.
    bool inScan = false;
    // The last scan was walked to its end: a file that ends after it lacks only its end marker.
    bool lastScanWhole = false;
    // The marker a scan's walk ended at, read already.
    int next = -1;

    // The file read to its end marker or, where its data is whole, to its end.
    const auto complete = [&]() {
        // A file without a frame or a scan is refused by its decoder.
        if (!haveFrame || scans == 0)
            return Verdict::Decodable;
        if (frame.huffmanBlocks() && filled.contains(false))
            return Verdict::Cut;
        if (keeps)
            *keeps = working;
        return Verdict::Decodable;
    };
    const auto endOfFile = [&]() { return lastScanWhole ? complete() : Verdict::Cut; };

    for (;;) {
        int code = next;
        next = -1;
        if (code < 0) {
            // Between segments the next marker follows at once (bytes before it are passed over, as the decoder
            // does); in a scan's data 0xFF is followed by 0 (a data byte) or a restart marker until it ends.
            if (in.passToMarkerByte() < 0)
                return endOfFile();
            code = in.next();
            while (code == 0xFF)
                code = in.next();
            if (code < 0)
                return endOfFile();
            if (inScan && (code == 0x00 || isRestart(code)))
                continue;
            inScan = false;
        }
        if (code == 0xD9)
            return complete();
        // Markers that stand alone.
        if (code == 0x00 || code == 0x01 || isRestart(code) || code == 0xD8)
            continue;
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            return Verdict::Cut;
        const qint64 length = (high << 8) | low;
        if (length < 2)
            return Verdict::Decodable;
        const bool wanted = (isFrameMarker(code) && !haveFrame) || code == 0xC4 || code == 0xDD || code == 0xDA;
        if (!wanted) {
            if (!in.skip(length - 2))
                return Verdict::Cut;
            continue;
        }
        const QByteArray segment = in.take(length - 2);
        if (segment.size() < length - 2)
            return Verdict::Cut;
        if (isFrameMarker(code)) {
            // A frame header that does not add up is refused by the decoder itself.
            if (!readFrame(segment, code, frame))
                return Verdict::Decodable;
            haveFrame = true;
            filled = QList<bool>(frame.components.size(), false);
            nonZero.resize(size_t(frame.components.size()));
            continue;
        }
        if (code == 0xC4) {
            tablesRead = tablesRead && readTables(segment, dc, ac);
            continue;
        }
        if (code == 0xDD) {
            restartInterval = segment.size() >= 2 ? (uchar(segment.at(0)) << 8) | uchar(segment.at(1)) : 0;
            continue;
        }
        Scan scan;
        const bool scanRead = haveFrame && readScan(segment, frame, scan);
        if (++scans == 1 && haveFrame) {
            working = workingMemory(frame, scanRead ? int(scan.parts.size()) : int(frame.components.size()));
            // Judged before its data is walked: a picture too large to decode is not read to its end.
            if (workingMemoryBytes > 0 && working > workingMemoryBytes)
                return Verdict::TooLarge;
        }
        if (!scanRead || !tablesRead || !frame.huffmanBlocks() || frame.width == 0 || frame.height == 0) {
            inScan = true;
            lastScanWhole = false;
            continue;
        }
        BitReader bits(in);
        ScanWalk walk(frame, dc, ac, restartInterval, nonZero);
        switch (walk.walk(scan, bits)) {
        case ScanWalk::Result::Short:
            return Verdict::Cut;
        case ScanWalk::Result::Unknown:
            lastScanWhole = false;
            break;
        case ScanWalk::Result::Whole:
            lastScanWhole = true;
            if (scan.ss == 0 && scan.ah == 0) {
                for (const Scan::Part &part : std::as_const(scan.parts))
                    filled[part.component] = true;
            }
            break;
        }
        if (!bits.ended()) {
            inScan = true;
        } else if (bits.marker() < 0) {
            return endOfFile();
        } else {
            next = bits.marker();
            inScan = isRestart(next);
        }
    }
}
