// The layer fill: closed shapes filled, open lines left open, texture or plain grey.
#include "../document/docfixture.h"

#include "canvas/items/LayerItem.h"
#include "elements/DocElementEx.h"

#include <doctest/doctest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

TEST_CASE("layer item: closed outlines filled, open ones unclosed, grey without a texture")
{
    auto rect = doctests::square(0, 0, 20);
    auto open = createPolygonElement(QPolygonF(QVector<QPointF>{{30, 0}, {40, 0}, {40, 10}}));
    // The null pixmap is what brings about the grey fill checked below.
    LayerItem item(nullptr, QPolygonF(), QPixmap());
    CHECK(item.zValue() == 276);
    CHECK_FALSE(item.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    item.setGeometries({rect->geometry(), open->geometry()});

    // Each outline becomes a subpath of its own, in the order given. isClosed() compares a
    // polygon's first and last point, so the second one shows that no closing line was added.
    const QList<QPolygonF> parts = item.path().toSubpathPolygons();
    REQUIRE(parts.size() == 2);
    CHECK(parts[0].isClosed());
    CHECK_FALSE(parts[1].isClosed());
    CHECK(item.boundingRect() == QRectF(0, 0, 40, 20));
    CHECK(item.path().contains(QPointF(10, 10)));

    QImage image(50, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Called directly, without option or widget, so paint() has to manage without either.
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    CHECK(image.pixelColor(10, 10) == QColor(Qt::gray));
    // Between the square, which ends at x = 20, and the open line, which starts at 30.
    CHECK(image.pixelColor(25, 10) == QColor(Qt::white));

    // An empty list leaves nothing to fill.
    item.setGeometries({});
    // A new list replaces the shapes set before instead of adding to them.
    CHECK(item.path().isEmpty());
}

TEST_CASE("layer item: the wood-grain texture of the resources")
{
    QGraphicsScene owner;
    LayerItem item(&owner);
    CHECK(item.owner() == &owner);
    // This constructor is given no pixmap, so the item finds its texture itself. Without one the
    // colour checks below would mean nothing, hence the REQUIRE.
    REQUIRE_FALSE(item.texture().isNull());
    item.setGeometries({doctests::square(0, 0, 40)->geometry()});
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    const QColor c = image.pixelColor(20, 20);
    CHECK(c != QColor(Qt::white));
    CHECK(c != QColor(Qt::gray));
    CHECK(c.red() > c.blue()); // brown, not grey
}
