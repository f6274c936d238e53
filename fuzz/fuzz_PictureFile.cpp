// A picture in the media folder, as the media pane and the thumbnails read it. The look at a JPEG's markers
// ends on any bytes; a JPEG it lets through is decoded the way the media pane decodes it (at no more than a
// full-HD screen, within the decode's memory limit), which must end within the memory libFuzzer allows one
// input: a picture is never decoded at a size its data cannot fill.
#include "FuzzSupport.h"

#include "JpegLayout.h"

#include <QImage>
#include <QImageReader>

namespace {

// The media pane's decode limit and the screen it fits pictures to.
constexpr int kDecodeLimitMb = 512;
const QSize kScreen(1920, 1080);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("picture.jpg"), bytes);
    const JpegLayout::Verdict verdict = JpegLayout::judge(path, qint64(kDecodeLimitMb) * 1024 * 1024);
    FUZZ_CHECK(bytes.startsWith("\xFF\xD8") || verdict == JpegLayout::Verdict::Decodable,
               "a file that is no JPEG was judged by its markers");
    if (verdict != JpegLayout::Verdict::Decodable || !bytes.startsWith("\xFF\xD8"))
        return 0;

    QImageReader::setAllocationLimit(kDecodeLimitMb);
    QImageReader reader(path, "jpeg");
    const QSize raw = reader.size();
    if (raw.isValid() && (raw.width() > kScreen.width() || raw.height() > kScreen.height()))
        reader.setScaledSize(raw.scaled(kScreen, Qt::KeepAspectRatio));
    reader.read();
    return 0;
}
