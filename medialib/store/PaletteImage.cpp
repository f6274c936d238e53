/*
 * Tells from the reader's header, before decoding, whether the picture is 1-bit or 8-bit indexed.
 */
#include "PaletteImage.h"

#include <QImageReader>

bool PaletteImage::isPalette(const QImageReader &reader)
{
    const QImage::Format format = reader.imageFormat();
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}
