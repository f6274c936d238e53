#pragma once

class QImageReader;

// Pictures made of palette entries (a 1-bit scan, an 8-bit palette), as scanned worksheets often are, are read
// and reduced in a way of their own: the image reader's decode at a smaller size, and the toolkit's smoothed
// reduction by a large factor, squeeze the result back into a palette of their own making, which turns a
// 1-bit picture into a black-and-white dither or plain black. Such a picture is read whole, and reduced
// without smoothing or once turned into 32-bit pixels.
class PaletteImage
{
public:
    // Whether the reader's picture is one, as its header tells before it is read.
    static bool isPalette(const QImageReader &reader);
};
