/*
 * Checks how CompositeModel fits a relief picture to the job. The item holds a pixmap child and
 * scales it by job width over picture width, again whenever the picture or the size changes, so
 * the two setters may come in either order. A picture without width has no such scale, and the
 * child is hidden instead.
 */
#include "canvas/items/CompositeModel.h"

#include <doctest/doctest.h>

#include <QGraphicsPixmapItem>
#include <QPixmap>

#include <cmath>

namespace {
QPixmap picture(int width, int height)
{
    QPixmap p(width, height);
    // A new QPixmap has undefined contents; only its size matters to these tests.
    p.fill(Qt::gray);
    return p;
}
} // namespace

TEST_CASE("relief picture: stretched to the job width, in proportion, from the origin")
{
    CompositeModel model;
    CHECK(model.zValue() == 15);
    CHECK(model.opacity() == 0.5);
    CHECK(model.boundingRect() == QRectF(0, 0, 100, 100));
    CHECK_FALSE(model.flags().testFlag(QGraphicsItem::ItemIsMovable));
    CHECK_FALSE(model.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    // The child exists from the start, before any picture is set.
    QGraphicsPixmapItem* child = model.pixmapItem();
    REQUIRE(child);
    CHECK(child->parentItem() == &model);

    struct Case
    {
        const char* order;
        bool sizeFirst;
    };
    for (const Case& c : {Case{"size, then picture", true}, Case{"picture, then size", false}}) {
        CAPTURE(c.order);
        CompositeModel m;
        if (c.sizeFirst)
            m.setDocumentSize(300, 200);
        m.setPixmap(picture(600, 400));
        if (!c.sizeFirst)
            m.setDocumentSize(300, 200);
        CHECK(m.boundingRect() == QRectF(0, 0, 300, 200));
        CHECK(m.pixmapItem()->scale() == 0.5);
        CHECK(m.pixmapItem()->isVisible());
        // Mapping through the child's scale gives its real extent in the parent: 600 x 400 at 300
        // / 600 = 0.5 covers 300 x 200.
        CHECK(m.mapRectFromItem(m.pixmapItem(), m.pixmapItem()->boundingRect()) == QRectF(0, 0, 300, 200));
    }

    // A picture of another shape keeps its proportions.
    model.setDocumentSize(300, 200);
    // The width alone sets the scale, 300 / 150 = 2, so the height becomes 600 and runs past the
    // job's 200.
    model.setPixmap(picture(150, 300));
    CHECK(model.pixmapItem()->scale() == 2.0);
    CHECK(model.mapRectFromItem(child, child->boundingRect()) == QRectF(0, 0, 300, 600));
}

TEST_CASE("relief picture: an empty picture hides the child instead of scaling by infinity")
{
    CompositeModel model;
    model.setDocumentSize(300, 200);
    model.setPixmap(picture(600, 400));
    REQUIRE(model.pixmapItem()->isVisible());
    model.setPixmap(QPixmap());
    CHECK_FALSE(model.pixmapItem()->isVisible());
    CHECK(std::isfinite(model.pixmapItem()->scale()));
    // Changing the size also computes the scale, so it needs the same guard against a width of
    // zero.
    model.setDocumentSize(100, 100); // no picture: still nothing to scale
    CHECK_FALSE(model.pixmapItem()->isVisible());
    CHECK(std::isfinite(model.pixmapItem()->scale()));
    // A real picture must bring the hidden child back, now at 100 / 50 = 2.
    model.setPixmap(picture(50, 50));
    CHECK(model.pixmapItem()->isVisible());
    CHECK(model.pixmapItem()->scale() == 2.0);
}
