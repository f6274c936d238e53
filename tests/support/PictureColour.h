#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Tells what a written picture shows by its colour: a test makes its source of plain colours, and a
// thumbnail's centre tells which of them it was made from.
class PictureColour
{
public:
    // The colour at the centre of the picture file; invalid when it cannot be read.
    static QColor centreOf(const QString &path);
    // The colour at the centre of the picture; invalid for a null picture.
    static QColor centreOf(const QImage &picture);
    // Near pure red, or near pure blue, as a scaled and compressed picture of them still is.
    static bool isRed(const QColor &colour);
    static bool isBlue(const QColor &colour);
};
