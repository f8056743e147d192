/*
 * Checks a picture item twice: first its properties as constructed, then the pixels it gives when
 * rendered. The second test marks the top row of a picture in red and reads one column of the
 * rendered image, which shows both the orientation and the blending with the white background.
 */
#include "rendertest.h"

#include "canvas/items/BackgroundImage.h"

#include <doctest/doctest.h>

#include <QGraphicsPixmapItem>
#include <QPen>

using namespace canvastests;

TEST_CASE("background picture: a half transparent picture under a dashed grey frame")
{
    BackgroundImage item;
    CHECK(item.zValue() == 10);
    CHECK(item.rect() == QRectF(10, 10, 100, 100));
    CHECK(item.pen().color() == QColor(Qt::gray));
    CHECK(item.pen().style() == Qt::DashLine);
    CHECK(item.pen().isCosmetic());
    CHECK_FALSE(item.flags().testFlag(QGraphicsItem::ItemIsMovable));
    CHECK_FALSE(item.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    REQUIRE(item.pixmapItem());
    CHECK(item.pixmapItem()->parentItem() == &item);
    CHECK(item.pixmapItem()->opacity() == 0.5);
    CHECK(item.pixmapItem()->shapeMode() == QGraphicsPixmapItem::BoundingRectShape);

    // A picture that makes no pixmap changes nothing.
    item.setImage(QImage());
    // The null image leaves the constructor's default frame in place instead of shrinking it to
    // nothing.
    CHECK(item.rect() == QRectF(10, 10, 100, 100));
    CHECK(item.pixmapItem()->pixmap().isNull());
}

TEST_CASE("background picture: its first row lies along the top edge of the frame")
{
    RenderView r(300, 200);
    auto* item = new BackgroundImage;
    r.scene.addItem(item);
    // Only row 0 is red, so a picture drawn upside down would show its red pixel last.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int x = 0; x < 200; ++x)
        picture.setPixelColor(x, 0, Qt::red);
    item->setImage(picture);
    CHECK(item->rect() == QRectF(0, 0, 200, 100));
    r.look(1, QPointF(100, 50));
    const QImage image = r.grab();
    // Half transparent over the white background: the picture's rows, top to bottom on screen.
    const int x = r.at(QPointF(100, 50)).x();
    QVector<QColor> column;
    int first = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // The blended red and blue keep a saturation above 0, so this drops just background and
        // frame.
        if (c == QColor(Qt::white) || c.saturation() == 0) // the background, or the grey frame
            continue;
        if (first < 0)
            first = y;
        column.append(c);
    }
    REQUIRE(column.size() == 100);
    // Scene y points up, so the frame's top edge is at y = 100, not 0.
    CHECK(std::abs(first - r.at(QPointF(100, 100)).y()) <= 1);
    // Half of 0 plus half of the white 255 is 127.5, which shows as 128.
    CHECK(column[0] == QColor(255, 128, 128));
    for (int i = 1; i < 100; ++i) {
        CAPTURE(i);
        CHECK(column[i] == QColor(128, 128, 255));
    }
}
