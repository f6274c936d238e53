#include "PictureColour.h"

#include <QImage>

QColor PictureColour::centreOf(const QString &path)
{
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool PictureColour::isRed(const QColor &colour)
{
    return colour.red() > 180 && colour.blue() < 80;
}

bool PictureColour::isBlue(const QColor &colour)
{
    return colour.blue() > 180 && colour.red() < 80;
}
