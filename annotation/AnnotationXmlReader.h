#pragma once

#include <QXmlStreamReader>

class QBrush;
class QColor;
class QPen;
class QPointF;
class QRectF;

// Reads an annotation document: checks the root, then offers the value encodings that the canvas and
// the graphics read their elements with. Every failure raises the reader's error, which is the only
// report of what went wrong.
class AnnotationXmlReader : public QXmlStreamReader
{
public:
    AnnotationXmlReader() = default;

    // Checks the "document" root and stands on its first child element.
    bool open(QIODevice *device);

    // The span a number of a document may take; one outside it (or no number at all) is corrupt data. Each
    // holds what the program's own drawings hold with room to spare, and keeps the geometry built from it
    // (a pen's stroke and its end decorations, 2.5 pen widths long, the item's transform) far inside the range
    // Qt's paths compute in: past 1e128 they drop points, and their clipping crashes on what overflows.
    struct Range
    {
        double lowest;
        double highest;
    };
    // Positions, points, line ends and rectangles, in scene pixels: a drawing lies over a picture or a camera
    // view a few thousand pixels wide (a 4K still is 3840), so a million either way leaves room for anything
    // moved off it.
    static constexpr Range kCoordinates{-1e6, 1e6};
    // Ten times the thickest pen the panels offer (99).
    static constexpr Range kPenWidths{0, 1000};
    // Stacking order: the next graphic goes one above the highest, and a double counts in ones up to 2^53.
    static constexpr Range kDepths{-9007199254740992.0, 9007199254740992.0};
    static constexpr Range kOpacities{0, 1};
    // A graphic from a thousandth to a thousand times its drawn size; scaling it back multiplies its points
    // by the inverse, which stays within reach of the coordinates.
    static constexpr Range kScales{0.001, 1000};
    // The program keeps a graphic's rotation within a turn either way. A rotation is applied as its difference
    // from the stored one, which two angles far apart within a double's range would make infinite.
    static constexpr Range kRotations{-360, 360};

    bool readDouble(const QString &attribute, double &value, Range range);
    bool readInt(const QString &attribute, int &value);
    bool readPoint(QPointF &point, const QString &name = QString());
    bool readRect(QRectF &rect, const QString &name = QString());
    bool readColor(QColor &color, const QString &name = QString());
    // These two read the current element when the reader already stands on one.
    bool readBrush(QBrush &brush, const QString &name = QString());
    bool readPen(QPen &pen, const QString &name = QString());

    // Advances to the next start element and checks its name; raises the corrupt-data error otherwise.
    bool enterElement(const QString &name);
    void raiseCorruptData();

    static QString invalidFormatText();
    static QString corruptDataText();

private:
    bool enterOrStay(const QString &name);
};
