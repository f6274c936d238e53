#pragma once

#include <QImage>
#include <QtGlobal>

// A picture that names the tick it was grabbed at, in 32 black or white cells (8 across, 4 down, the
// lowest bit first): cells that large come through the lossy encoder, so the file shows which moment each
// picture it holds was taken at.
class StampedPicture
{
public:
    static void paint(QImage *picture, quint32 tick);
    // The tick a decoded picture names; false in *ok when a cell is neither black nor white.
    static quint32 tick(const QImage &picture, bool *ok = nullptr);
};
