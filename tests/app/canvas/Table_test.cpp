#include "rendertest.h"

#include "canvas/items/RulerBar.h"
#include "canvas/items/Table.h"
#include "canvas/items/Zero.h"

#include <doctest/doctest.h>

#include <cmath>

using namespace canvastests;

namespace {
const QColor kGridGrey(Qt::lightGray);
const QColor kBorderGrey(Qt::darkGray);
const QColor kWhite(Qt::white);
const QColor kRed(Qt::red);
} // namespace

TEST_CASE("stock table: grid lines strictly inside, none for a spacing that never fits")
{
    struct Case
    {
        double width, height, spacing;
        bool visible;
        int vertical, horizontal;
    };
    const Case cases[] = {
        {30, 23, 10, true, 2, 2},   // three spacings wide: lines at 1 and 2 spacings, none on the edge
        {10, 23, 10, true, 0, 2},   // exactly one spacing
        {5, 23, 10, true, 0, 2},    // narrower than one spacing
        {30.5, 10, 10, true, 3, 0}, // just over three spacings; exactly one spacing tall
        {29.5, 9.5, 10, true, 2, 0}, {30, 23, 0, true, 0, 0}, // no spacing: nothing to step by
        {30, 23, -5, true, 0, 0},                             // a negative spacing would never reach the edge
        {30, 23, 1e-12, true, 0, 0},                          // a grey wash of lines too fine to see
        {30, 23, 10, false, 0, 0},                            // grid hidden
    };
    for (const Case& c : cases) {
        CAPTURE(c.width);
        CAPTURE(c.height);
        CAPTURE(c.spacing);
        CAPTURE(c.visible);
        RenderView r;
        auto* table = new Table;
        r.scene.addItem(table);
        table->setWidth(c.width);
        table->setHeight(c.height);
        table->setGridSpacing(c.spacing);
        table->setGridVisible(c.visible);
        CHECK(table->boundingRect() == QRectF(0, 0, c.width, c.height));
        r.look(4, QPointF(c.width / 2, c.height / 2));
        const QImage image = r.grab();
        // A row and a column off every grid line.
        const int row = r.at(QPointF(0, 0.43 * std::min(c.height, 10.0))).y();
        const int column = r.at(QPointF(0.43 * std::min(c.width, 10.0), 0)).x();
        CHECK(runsInRow(image, row, kGridGrey).size() == c.vertical);
        CHECK(runsInColumn(image, column, kGridGrey).size() == c.horizontal);

        // The dark outline shows outside the stock only: the white fill covers its inner half.
        const QPoint corner = r.at(QPointF(0, 0));
        CHECK(image.pixelColor(corner.x() - 1, row) == kBorderGrey);
        CHECK(image.pixelColor(corner.x() - 3, row) == kWhite); // the view's own background
        CHECK(image.pixelColor(corner.x() + 1, row) == kWhite);
        CHECK(image.pixelColor(column, corner.y() + 1) == kBorderGrey);
        CHECK(image.pixelColor(column, corner.y() - 1) == kWhite);
    }
}

TEST_CASE("stock table: rectangle where the item stands, display only, under everything")
{
    Table table;
    CHECK(table.width() == 406.4);
    CHECK(table.height() == 406.4);
    CHECK(table.gridSpacing() == 5.0);
    CHECK(table.gridVisible());
    CHECK(table.zValue() == 0);
    CHECK_FALSE(table.flags().testFlag(QGraphicsItem::ItemIsMovable));
    CHECK_FALSE(table.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    table.setWidth(300);
    table.setHeight(-200);
    CHECK(table.boundingRect() == QRectF(0, -200, 300, 200));
    table.setPos(-10, 5);
    CHECK(table.tableRect() == QRectF(-10, -195, 300, 200));
}

TEST_CASE("zero marker: 14 pixels wide and centred on the program zero at every zoom")
{
    for (double pixels : {0.5, 2.0, 8.0}) {
        CAPTURE(pixels);
        RenderView r;
        auto* zero = new Zero;
        r.scene.addItem(zero);
        zero->setPos(50, 50);
        r.look(pixels, QPointF(50, 50));
        CHECK(zero->boundingRect().width() * pixels == doctest::Approx(14));
        const QImage image = r.grab();
        const QPoint centre = r.at(QPointF(50, 50));
        const QRect box = boxOf(image, kRed);
        CHECK(box.width() >= 14);
        CHECK(box.width() <= 15);
        CHECK(box.height() >= 14);
        CHECK(box.height() <= 15);
        CHECK(std::abs(box.center().x() - centre.x()) <= 1);
        CHECK(std::abs(box.center().y() - centre.y()) <= 1);
        // Two opposite quarters are filled, the other two are empty inside the circle.
        const bool q1 = image.pixelColor(centre + QPoint(3, -3)) == kRed;
        const bool q2 = image.pixelColor(centre + QPoint(-3, -3)) == kRed;
        const bool q3 = image.pixelColor(centre + QPoint(-3, 3)) == kRed;
        const bool q4 = image.pixelColor(centre + QPoint(3, 3)) == kRed;
        CHECK(q1 == q3);
        CHECK(q2 == q4);
        CHECK(q1 != q2);
    }
}

TEST_CASE("ruler bar: a red filled rectangle that is its own bounds")
{
    RenderView r;
    auto* bar = new RulerBar;
    r.scene.addItem(bar);
    CHECK(bar->boundingRect().isEmpty());
    bar->setRect(QRectF(0, 0, 5, 10));
    CHECK(bar->boundingRect() == QRectF(0, 0, 5, 10));
    r.look(4, QPointF(2.5, 5));
    const QRect box = boxOf(r.grab(), kRed);
    CHECK(box.width() >= 20);
    CHECK(box.width() <= 21);
    CHECK(box.height() >= 40);
    CHECK(box.height() <= 41);
}
