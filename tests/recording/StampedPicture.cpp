#include "StampedPicture.h"

#include <QPainter>

namespace {

constexpr int kColumns = 8;
constexpr int kRows = 4;
// A cell's middle is read: its edges blur into the neighbours under the encoder.
constexpr int kMarginDivisor = 4;
// Brightness (0-255) a cell's middle must pass to be white, or stay below to be black; the encoder moves
// large even areas by a few steps at most.
constexpr int kWhiteAbove = 192;
constexpr int kBlackBelow = 64;

QRect cell(QSize size, int bit)
{
    const int column = bit % kColumns;
    const int row = bit / kColumns;
    const int left = column * size.width() / kColumns;
    const int top = row * size.height() / kRows;
    return QRect(left, top, (column + 1) * size.width() / kColumns - left, (row + 1) * size.height() / kRows - top);
}

} // namespace

void StampedPicture::paint(QImage *picture, quint32 tick)
{
    QPainter painter(picture);
    for (int bit = 0; bit < kColumns * kRows; ++bit)
        painter.fillRect(cell(picture->size(), bit), (tick >> bit) & 1 ? Qt::white : Qt::black);
}

quint32 StampedPicture::tick(const QImage &picture, bool *ok)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    quint32 tick = 0;
    bool clear = true;
    for (int bit = 0; bit < kColumns * kRows; ++bit) {
        const QRect whole = cell(grey.size(), bit);
        const QRect middle =
            whole.marginsRemoved(QMargins(whole.width() / kMarginDivisor, whole.height() / kMarginDivisor,
                                          whole.width() / kMarginDivisor, whole.height() / kMarginDivisor));
        qint64 sum = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y) {
            const uchar *line = grey.constScanLine(y);
            for (int x = middle.left(); x <= middle.right(); ++x)
                sum += line[x];
        }
        const qint64 mean = sum / qMax(qint64(1), qint64(middle.width()) * middle.height());
        if (mean > kWhiteAbove)
            tick |= quint32(1) << bit;
        else if (mean >= kBlackBelow)
            clear = false;
    }
    if (ok)
        *ok = clear;
    return tick;
}
