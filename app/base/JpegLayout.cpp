#include "JpegLayout.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstring>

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
    // Huffman-coded blocks of 8 x 8, baseline, extended or progressive: each block of a first scan costs at
    // least one bit. (Arithmetic coding codes a block in far less; lossless and hierarchical files have none.)
    bool huffmanBlocks() const { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

    // A component's size in blocks, as the decoder lays it out.
    qint64 blocksWide(const Component &c) const { return (width * c.h + hMax * 8 - 1) / (hMax * 8); }
    qint64 blocksHigh(const Component &c) const { return (height * c.v + vMax * 8 - 1) / (vMax * 8); }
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

// The ids of the components a scan header names.
QList<int> readScan(const QByteArray &segment)
{
    QList<int> ids;
    const int count = segment.isEmpty() ? 0 : uchar(segment.at(0));
    for (int i = 0; i < count && 2 + 2 * i < segment.size(); ++i)
        ids.append(uchar(segment.at(1 + 2 * i)));
    return ids;
}

// Whether the first scan's data can fill the frame: one bit at least for each of its units (a block of one
// component, or a unit of every component's blocks side by side).
bool firstScanFills(const Frame &frame, const QList<int> &scanIds, qint64 scanBytes)
{
    if (!frame.huffmanBlocks() || frame.width == 0 || frame.height == 0)
        return true;
    qint64 units = 0;
    if (scanIds.size() > 1) {
        units = ((frame.width + frame.hMax * 8 - 1) / (frame.hMax * 8))
                * ((frame.height + frame.vMax * 8 - 1) / (frame.vMax * 8));
    } else {
        for (const Component &c : frame.components) {
            if (!scanIds.isEmpty() && c.id == scanIds.first())
                units = frame.blocksWide(c) * frame.blocksHigh(c);
        }
    }
    return scanBytes * 8 >= units;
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

} // namespace

JpegLayout::Verdict JpegLayout::judge(const QString &path, qint64 workingMemoryBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Verdict::Decodable;
    ByteStream in(file);
    if (in.next() != 0xFF || in.next() != 0xD8)
        return Verdict::Decodable;

    Frame frame;
    bool haveFrame = false;
    int scans = 0;
    QList<int> firstScanIds;
    qint64 firstScanBytes = 0;
    bool inScan = false;
    for (;;) {
        // Between segments the next marker follows at once (bytes before it are passed over, as the decoder
        // does); in a scan's data 0xFF is followed by 0 (a data byte) or a restart marker until the scan ends.
        const qint64 passed = in.passToMarkerByte();
        if (passed < 0)
            return Verdict::Cut;
        int code = in.next();
        while (code == 0xFF)
            code = in.next();
        if (code < 0)
            return Verdict::Cut;
        if (inScan) {
            const bool stillInScan = code == 0x00 || isRestart(code);
            if (scans == 1)
                firstScanBytes += passed + (stillInScan ? 2 : 0);
            if (stillInScan)
                continue;
            inScan = false;
        }
        if (code == 0xD9) {
            // A file without a frame or a scan is refused by its decoder.
            if (!haveFrame || scans == 0)
                return Verdict::Decodable;
            if (!firstScanFills(frame, firstScanIds, firstScanBytes))
                return Verdict::Cut;
            if (workingMemoryBytes > 0 && workingMemory(frame, int(firstScanIds.size())) > workingMemoryBytes)
                return Verdict::TooLarge;
            return Verdict::Decodable;
        }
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
        if (isFrameMarker(code) && !haveFrame) {
            const QByteArray segment = in.take(length - 2);
            if (segment.size() < length - 2)
                return Verdict::Cut;
            // A frame header that does not add up is refused by the decoder itself.
            if (!readFrame(segment, code, frame))
                return Verdict::Decodable;
            haveFrame = true;
        } else if (code == 0xDA) {
            const QByteArray segment = in.take(length - 2);
            if (segment.size() < length - 2)
                return Verdict::Cut;
            if (++scans == 1)
                firstScanIds = readScan(segment);
            inScan = true;
        } else if (!in.skip(length - 2)) {
            return Verdict::Cut;
        }
    }
}
