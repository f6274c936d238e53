#pragma once

#include "BaseGraphic.h"

#include <QGraphicsPixmapItem>

// A picture placed on the canvas, given decoded (a file's picture is read off the GUI thread), with the path
// of the file it came from when it came from one; it shrinks itself to fit the canvas when drawing finishes.
class ImageGraphic : public QGraphicsPixmapItem, public BaseGraphic
{
public:
    static constexpr unsigned kCapabilities = 0xF9F8;

    explicit ImageGraphic(const QPixmap &pixmap, const QString &path = QString(), QGraphicsItem *parent = nullptr);
    // A path alone would become a QPixmap through its implicit constructor, which decodes the file on the
    // calling thread: pictures are decoded elsewhere and handed over.
    ImageGraphic(const QString &, QGraphicsItem * = nullptr) = delete;
    ImageGraphic(const ImageGraphic &other);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // False without a picture.
    bool startDrawing(const QPointF &scenePos) override;
    bool continueDrawing(const QPointF &scenePos) override;
    // Shrinks a picture larger than the canvas to fit it, keeping its top-left corner in place.
    void finishDrawing() override;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
};
