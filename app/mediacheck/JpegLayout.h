#pragma once

#include <QString>

// What a JPEG file's own data says before a decoder trusts its header. The decoder believes the size the
// header claims: data that breaks off, or ends (end marker and all) before the last block of that size, is
// filled with grey without a word, so a 17 kB file claiming 65000 x 65000 pixels is decoded, at the eighth it
// scales to, into 256 MiB of grey; and a progressive picture keeps every coefficient of the full size while it
// is read, whatever size it is read at (12 GB for that header). Each scan's data is walked block by block as
// its decoder reads it, without the arithmetic (a 12000 x 12000 photo in 0.1 s, progressive in 0.6 s; the
// refining scans' memory of which coefficients are set, one bit each, 27 MB for that progressive one), so a
// file whose scans are whole is a picture even without its end marker. A reader of pictures the program did
// not write asks first. Reads the whole file: for a worker thread.
class JpegLayout
{
public:
    enum class Verdict {
        // Nothing speaks against decoding it; a file that is no JPEG is left to its reader.
        Decodable,
        // Its data cannot fill the size its header claims: a scan breaks off or ends before its last block, or
        // a component never gets its first coefficients.
        Cut,
        // Its decoder would keep more than the working memory allowed: the picture is too large.
        TooLarge,
    };

    // workingMemoryBytes: what the decoder may keep besides the picture it returns; 0 for no limit. keeps, when
    // given, is set to what it keeps for a decodable file (0 for a file that is no JPEG).
    static Verdict judge(const QString &path, qint64 workingMemoryBytes, qint64 *keeps = nullptr);
};
