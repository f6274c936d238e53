// A picture in the media folder, as the media pane reads it. A JPEG is read through the program's own reader
// at no more than a full-HD screen within the decode's memory limit, its data judged in that decode; that
// must end within the memory libFuzzer allows one input: a picture is never decoded at a size its data
// cannot fill, and a picture comes back exactly when its data was judged whole.
#include "FuzzSupport.h"

#include "JpegReader.h"

#include <QImage>

namespace {

// The media pane's decode limit and the screen it fits pictures to.
constexpr qint64 kDecodeLimitBytes = qint64(512) * 1024 * 1024;
const QSize kScreen(1920, 1080);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("picture.jpg"), bytes);
    JpegReader jpeg(path, kDecodeLimitBytes);
    FUZZ_CHECK(jpeg.isJpeg() == bytes.startsWith("\xFF\xD8"), "a file was taken for a JPEG by other than its start");
    if (!jpeg.isJpeg())
        return 0;
    const QSize raw = jpeg.size();
    if (raw.isValid() && (raw.width() > kScreen.width() || raw.height() > kScreen.height()))
        jpeg.setScaledSize(raw.scaled(kScreen, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage picture = jpeg.read();
    FUZZ_CHECK(picture.isNull() == (jpeg.verdict() != JpegReader::Verdict::Decodable),
               "a picture came back against its verdict");
    FUZZ_CHECK(picture.isNull() || picture.size() == (jpeg.scaledSize().isValid() ? jpeg.scaledSize() : raw),
               "a picture came back at another size than asked");
    return 0;
}
