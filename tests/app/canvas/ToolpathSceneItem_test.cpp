/*
 * Checks how a toolpath item draws, bounds itself and manages its tab handles, mostly by counting
 * coloured pixels in a grabbed view. Contours, enabled state and hover are pushed in through the
 * item's on...Changed methods, then look fixes the zoom and grab renders the result. Tab handles
 * are child items rebuilt from each list of locations. The last case compares the item's picture
 * with a plain reference item that draws every point, allowing a small share of differing pixels.
 */
#include "rendertest.h"

#include "canvas/items/TabNode.h"
#include "canvas/items/ToolpathSceneItem.h"

#include <doctest/doctest.h>

#include <QPainter>
#include <QPen>
#include <QPointer>

#include <cmath>

using namespace canvastests;

namespace {

const QColor kBlue(Qt::blue);
const QColor kRed(Qt::red);
const QColor kBlack(Qt::black);

// Draws every point of its polylines as the toolpath item's pen does.
class EveryPoint : public QGraphicsItem
{
public:
    // Takes the list by value and moves it in, so the reference keeps its own contours.
    explicit EveryPoint(QVector<QPolygonF> lines) : m_lines(std::move(lines)) {}
    QRectF boundingRect() const override
    {
        QRectF r;
        for (const QPolygonF& l : m_lines)
            r |= l.boundingRect();
        // The bounds of the points leave out the pen's own width. At the coarsest zoom used here,
        // one pixel per unit, a margin of one unit covers the half pixel that sticks out.
        return r.adjusted(-1, -1, 1, 1);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        QPen pen(Qt::blue, 1);
        // A cosmetic pen keeps its width in pixels at every zoom; otherwise this line would be 200
        // pixels thick at the closest look.
        pen.setCosmetic(true);
        painter->setPen(pen);
        for (const QPolygonF& l : m_lines)
            painter->drawPolyline(l);
    }

private:
    QVector<QPolygonF> m_lines;
};

// Four points but three edges: bottom, right and top. The left side stays open, which lets a test
// detect an unwanted closing edge.
QVector<QPolygonF> square()
{
    return {QPolygonF(QVector<QPointF>{{0, 0}, {20, 0}, {20, 20}, {0, 20}})};
}

} // namespace

TEST_CASE("toolpath item: blue and thin, red and twice as wide while hovered, nothing while disabled")
{
    struct Case
    {
        bool enabled, hovered;
        QColor colour;
        int width; // pixels across the bottom edge; 0: nothing drawn
    };
    const Case cases[] = {
        {true, false, kBlue, 1},
        {true, true, kRed, 2},
        {false, false, kBlue, 0},
        {false, true, kRed, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.enabled);
        CAPTURE(c.hovered);
        RenderView r;
        auto* item = new ToolpathSceneItem("tp");
        r.scene.addItem(item);
        item->onRenderContoursChanged(square());
        item->onEnabledChanged(c.enabled);
        item->onHoverChanged(c.hovered);
        r.look(4, QPointF(10, 10));
        const QImage image = r.grab();
        const QPoint bottom = r.at(QPointF(10, 0));
        const auto runs = runsInColumn(image, bottom.x(), c.colour);
        if (c.width == 0) {
            // Both colours are searched, since a disabled item must not draw in its normal colour
            // or its hover colour.
            CHECK(boxOf(image, kBlue).isEmpty());
            CHECK(boxOf(image, kRed).isEmpty());
            // Enabled again, it draws the same contours without being given them anew.
            item->onEnabledChanged(true);
            CHECK_FALSE(boxOf(r.grab(), c.colour).isEmpty());
            continue;
        }
        // The column at x = 10 crosses the edges at y = 0 and y = 20 and nothing else.
        REQUIRE(runs.size() == 2); // the bottom and the top edge
        CHECK(runs.first().second - runs.first().first + 1 == c.width);
        // Drawn as an open polyline: no closing edge from the last point back to the first.
        const QPoint left = r.at(QPointF(0, 10));
        // The row at y = 10 meets the right edge only; a closing edge at x = 0 would add a second
        // run.
        CHECK(runsInRow(image, left.y(), c.colour).size() == 1);
    }
}

TEST_CASE("toolpath item: bounds from its contours, a valid fallback from the origin otherwise")
{
    ToolpathSceneItem item("tp");
    CHECK(item.zValue() == 295);
    CHECK(item.toolpathId() == "tp");
    CHECK(item.isToolpathEnabled());
    CHECK_FALSE(item.isHovered());
    // Without contours the bounds are a unit square, so the rectangle is valid even when there is
    // nothing to draw.
    CHECK(item.boundingRect() == QRectF(0, 0, 1, 1));

    item.onRenderContoursChanged(
        {QPolygonF(QVector<QPointF>{{-5, 2}, {4, 2}}), QPolygonF(QVector<QPointF>{{1, 3}, {7, 9}})});
    // The union of both contours: x from -5 to 7 is 12 wide, y from 2 to 9 is 7 high.
    CHECK(item.boundingRect() == QRectF(-5, 2, 12, 7));

    struct Case
    {
        QVector<QPolygonF> contours;
        QRectF expected;
    };
    // Contours without width or height would give an empty rectangle. The fallback starts at the
    // origin and reaches to the right and bottom extremes, so a line from (2, 5) to (30, 5) gives
    // 30 × 5. Where those extremes are negative, it is the unit square again.
    const Case flat[] = {
        {{QPolygonF(QVector<QPointF>{{2, 5}, {30, 5}})}, QRectF(0, 0, 30, 5)},    // horizontal
        {{QPolygonF(QVector<QPointF>{{8, 1}, {8, 40}})}, QRectF(0, 0, 8, 40)},    // vertical
        {{QPolygonF(QVector<QPointF>{{-8, -1}, {-8, -40}})}, QRectF(0, 0, 1, 1)}, // below the origin
        {{QPolygonF(QVector<QPointF>{{3, 3}})}, QRectF(0, 0, 3, 3)},              // one point
    };
    for (const Case& c : flat) {
        CAPTURE(c.expected);
        item.onRenderContoursChanged(c.contours);
        const QRectF b = item.boundingRect();
        CHECK(b == c.expected);
        CHECK(b.topLeft() == QPointF(0, 0));
        CHECK(b.isValid());
    }
}

TEST_CASE("toolpath item: tab handles replaced by each list, hidden until shown, 12 pixels at every zoom")
{
    RenderView r;
    auto* item = new ToolpathSceneItem("tp");
    r.scene.addItem(item);
    // Set before any handle exists, so the handles built later have to pick up the hidden state
    // from the item.
    item->setTabsVisible(false);
    item->onTabLocationsChanged({{1, 2}, {3, 4}});
    REQUIRE(item->tabs().size() == 2);
    QPointer<QGraphicsObject> itemGuard = item;
    // A copy of the pointers, used only until the next list replaces the handles they point to.
    const std::vector<TabNode*> first = item->tabs();
    for (TabNode* tab : first) {
        CHECK(tab->parentItem() == item);
        CHECK_FALSE(tab->isVisible());
        CHECK(tab->flags().testFlag(QGraphicsItem::ItemIsMovable));
        CHECK(tab->flags().testFlag(QGraphicsItem::ItemIsSelectable));
        CHECK(tab->acceptHoverEvents());
    }
    // Handles keep the order of the list: index 1 belongs to the second location.
    CHECK(first[1]->pos() == QPointF(3, 4));

    item->onTabLocationsChanged({{10, 10}});
    REQUIRE(item->tabs().size() == 1);
    CHECK(item->childItems().size() == 1); // the old handles are gone, not just hidden
    CHECK_FALSE(item->tabs()[0]->isVisible());
    item->setTabsVisible(true);
    CHECK(item->tabs()[0]->isVisible());

    for (double pixels : {0.5, 4.0, 10.0}) {
        CAPTURE(pixels);
        r.look(pixels, QPointF(10, 10));
        // The handle's size in scene units shrinks as the zoom grows: 24 units at 0.5 pixels per
        // unit, 1.2 units at 10.
        CHECK(item->tabs()[0]->boundingRect().width() * pixels == doctest::Approx(12));
        const QRect box = boxOf(r.grab(), kBlack);
        CHECK(box.width() >= 12);
        CHECK(box.width() <= 13);
    }
    // Selected, the handle turns red; moving it leaves the toolpath item as it was.
    TabNode* tab = item->tabs()[0];
    tab->setSelected(true);
    CHECK_FALSE(boxOf(r.grab(), kRed).isEmpty());
    tab->setPos(12, 12);
    CHECK(item->tabs()[0] == tab);
    tab->setHovered(true);
    CHECK(tab->isHovered());

    // An empty list removes the last handle, while the guard confirms that the parent item itself
    // survives.
    item->onTabLocationsChanged({});
    CHECK(item->tabs().empty());
    CHECK(item->childItems().isEmpty());
    CHECK(itemGuard);
}

TEST_CASE(
    "toolpath item: a dense contour looks the same as every point drawn, near and far, in part and whole")
{
    // Passes of a finishing toolpath: points every 0.05 mm along rows 0.5 mm apart.
    QVector<QPolygonF> passes;
    // Each of the 40 passes has 801 points over 40 units. At one pixel per unit about 20 points
    // share a pixel column; at 200 pixels per unit neighbours are 10 pixels apart, so both crowded
    // and sparse drawing are compared.
    for (int row = 0; row < 40; ++row) {
        QPolygonF pass;
        for (int i = 0; i <= 800; ++i)
            pass.append(QPointF(i * 0.05, row * 0.5 + 0.3 * std::sin(i * 0.05)));
        passes.append(pass);
    }
    const struct
    {
        double pixels;
        QPointF centre;
    } looks[] = {{1.0, {20, 10}}, {4.0, {20, 10}}, {20.0, {7, 3}}, {200.0, {31.3, 12.2}}};
    for (const auto& look : looks) {
        CAPTURE(look.pixels);
        canvastests::RenderView mine;
        auto* item = new ToolpathSceneItem("tp");
        item->onRenderContoursChanged(passes);
        mine.scene.addItem(item);
        mine.look(look.pixels, look.centre);
        const QImage drawn = mine.grab();

        // Every point, drawn straight onto the same view.
        canvastests::RenderView every;
        every.scene.addItem(new EveryPoint(passes));
        every.look(look.pixels, look.centre);
        const QImage reference = every.grab();

        int blue = 0, differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const bool a = drawn.pixelColor(x, y) == QColor(Qt::blue);
                const bool b = reference.pixelColor(x, y) == QColor(Qt::blue);
                // Counts the reference's blue pixels, while the next line counts pixels that are
                // blue in just one of the two images.
                blue += b;
                differ += a != b;
            }
        // Two blank images would agree perfectly, so the reference must show a real amount of line
        // before the comparison means anything.
        REQUIRE(blue > 100);
        // A quarter pixel off moves a pixel now and then, never the line.
        CHECK(differ <= blue / 20);
    }
}
