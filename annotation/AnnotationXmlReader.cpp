/*
 * Reads annotation documents written by AnnotationXmlWriter. open checks the root element; the
 * read methods then decode points, rectangles, colours, brushes and pens from elements whose
 * values are stored as attributes. Each element reader enters its element by name, checks every
 * attribute, and skips to the element's end, so the next read starts after it. Any failure raises
 * the stream's error and returns false. The return values of later reads also reflect an error
 * raised earlier, because they report !hasError().
 */
#include "AnnotationXmlReader.h"

#include "AnnotationXmlWriter.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QPen>
#include <QPointF>
#include <QRectF>

namespace {

QString orDefault(const QString &name, const char *fallback)
{
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

} // namespace

QString AnnotationXmlReader::invalidFormatText()
{
    return QCoreApplication::translate("QObject", "Unable to read due to invalid format.");
}

QString AnnotationXmlReader::corruptDataText()
{
    return QCoreApplication::translate("QObject", "Unable to read corrupt data.");
}

void AnnotationXmlReader::raiseCorruptData()
{
    raiseError(corruptDataText());
}

bool AnnotationXmlReader::open(QIODevice *device)
{
    setDevice(device);
    // With no start element, the result is whatever error the stream has reached at that point.
    if (!readNextStartElement())
        return !hasError();
    const QXmlStreamAttributes attrs = attributes();
    // The root element must be a document carrying the expected company and version attributes. A
    // root with no children leaves the reader at its end, without an error.
    if (name() == QLatin1String("document") && attrs.value(QLatin1String("company")) == QLatin1String("Lumo")
        && attrs.value(QLatin1String("version")) == QLatin1String("1.0"))
        readNextStartElement();
    else
        raiseError(invalidFormatText());
    return !hasError();
}

bool AnnotationXmlReader::readDouble(const QString &attribute, double &value, Range range)
{
    // The value is zeroed first, so a failed read always leaves 0 in it.
    value = 0;
    const QStringView text = attributes().value(attribute);
    if (text.isEmpty()) {
        raiseCorruptData();
        return false;
    }
    value = text.toDouble();
    // A number past the range of a double reads as infinite, "nan" as no number: neither lies within a range.
    if (!(value >= range.lowest && value <= range.highest)) {
        value = 0;
        raiseCorruptData();
    }
    return !hasError();
}

bool AnnotationXmlReader::readInt(const QString &attribute, int &value)
{
    value = 0;
    const QStringView text = attributes().value(attribute);
    if (text.isEmpty())
        raiseCorruptData();
    else
        value = text.toInt(nullptr, 10);
    return !hasError();
}

bool AnnotationXmlReader::enterElement(const QString &name)
{
    // Running out of start elements, such as reaching the parent's end, counts as corrupt data
    // just like a wrong name does.
    if (!readNextStartElement() || this->name() != name) {
        raiseCorruptData();
        return false;
    }
    return true;
}

bool AnnotationXmlReader::enterOrStay(const QString &name)
{
    // Lets readBrush and readPen accept an element that the caller has already entered.
    if (isStartElement()) {
        if (this->name() != name) {
            raiseCorruptData();
            return false;
        }
        return true;
    }
    return enterElement(name);
}

bool AnnotationXmlReader::readPoint(QPointF &point, const QString &name)
{
    if (!enterElement(orDefault(name, "point")))
        return false;
    double x = 0;
    double y = 0;
    if (!readDouble(QStringLiteral("x"), x, kCoordinates) || !readDouble(QStringLiteral("y"), y, kCoordinates))
        return false;
    point = QPointF(x, y);
    // Skipping to the element's end drops any extra content and places the reader after the
    // element.
    skipCurrentElement();
    return true;
}

bool AnnotationXmlReader::readRect(QRectF &rect, const QString &name)
{
    if (!enterElement(orDefault(name, "rect")))
        return false;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    if (!readDouble(QStringLiteral("x"), x, kCoordinates) || !readDouble(QStringLiteral("y"), y, kCoordinates)
        || !readDouble(QStringLiteral("w"), w, kCoordinates) || !readDouble(QStringLiteral("h"), h, kCoordinates))
        return false;
    rect = QRectF(x, y, w, h);
    skipCurrentElement();
    return true;
}

bool AnnotationXmlReader::readColor(QColor &color, const QString &name)
{
    if (!enterElement(orDefault(name, "color")))
        return false;
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    if (!readInt(QStringLiteral("r"), r) || !readInt(QStringLiteral("g"), g) || !readInt(QStringLiteral("b"), b)
        || !readInt(QStringLiteral("a"), a))
        return false;
    // Out-of-range components are clamped instead of refused. For example, r = 300 becomes 255 and
    // a = −5 becomes 0.
    color = QColor(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255), qBound(0, a, 255));
    skipCurrentElement();
    return true;
}

bool AnnotationXmlReader::readBrush(QBrush &brush, const QString &name)
{
    if (!enterOrStay(orDefault(name, "brush")))
        return false;
    int style = 0;
    if (!readInt(QStringLiteral("style"), style))
        return false;
    // A number that names no brush style is damage, not a style.
    if (style < Qt::NoBrush || style > Qt::TexturePattern) {
        raiseCorruptData();
        return false;
    }
    if (style == Qt::NoBrush) {
        brush = QBrush(Qt::NoBrush);
    } else {
        // Only solid fills are drawn; the stored style says no more than "filled".
        QColor color;
        // A style that has no colour leaves the colour default-constructed, and it still becomes a
        // solid brush.
        if (!AnnotationXmlWriter::brushStyleHasNoColor(Qt::BrushStyle(style)) && !readColor(color))
            return false;
        brush = QBrush(color, Qt::SolidPattern);
    }
    skipCurrentElement();
    return true;
}

bool AnnotationXmlReader::readPen(QPen &pen, const QString &name)
{
    if (!enterOrStay(orDefault(name, "pen")))
        return false;
    int style = 0;
    double width = 0;
    QColor color;
    if (!readInt(QStringLiteral("style"), style) || !readDouble(QStringLiteral("width"), width, kPenWidths)
        || !readColor(color))
        return false;
    // The style is checked only after the width and colour have been read, so any error in those
    // is reported first.
    if (style < Qt::NoPen || style > Qt::CustomDashLine) {
        raiseCorruptData();
        return false;
    }
    // The caps and joins are always round, whatever pen was written.
    pen = QPen(QBrush(color, Qt::SolidPattern), width, Qt::PenStyle(style), Qt::RoundCap, Qt::RoundJoin);
    skipCurrentElement();
    return true;
}
