#pragma once

#include <QString>

// What a JPEG file's own markers say before a decoder trusts its header. The decoder believes the size the
// header claims: data that breaks off is filled with grey without a word, so a 17 kB file claiming 65000 x
// 65000 pixels is decoded, at the eighth it scales to, into 256 MiB of grey; and a progressive picture keeps
// every coefficient of the full size while it is read, whatever size it is read at (12 GB for that header).
// A reader of pictures the program did not write asks first. Reads the whole file: for a worker thread.
class JpegLayout
{
public:
    enum class Verdict {
        // Nothing speaks against decoding it; a file that is no JPEG is left to its reader.
        Decodable,
        // Its data ends before its end marker, or is too little to fill the size its header claims.
        Cut,
        // Its decoder would keep more than the working memory allowed: the picture is too large.
        TooLarge,
    };

    // workingMemoryBytes: what the decoder may keep besides the picture it returns; 0 for no limit.
    static Verdict judge(const QString &path, qint64 workingMemoryBytes);
};
