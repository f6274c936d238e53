/*
 * Samples a picture's centre pixel and classes it as red or blue by fixed thresholds.
 */
#include "PictureColour.h"

QColor PictureColour::centreOf(const QString &path)
{
    return centreOf(QImage(path));
}

QColor PictureColour::centreOf(const QImage &picture)
{
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

bool PictureColour::isRed(const QColor &colour)
{
    // E.g. (200, 30, 60) is red; (170, 30, 60) is not.
    return colour.red() > 180 && colour.blue() < 80;
}

bool PictureColour::isBlue(const QColor &colour)
{
    return colour.blue() > 180 && colour.red() < 80;
}
