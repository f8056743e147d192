/*
 * Exercises preview items in a graphics scene through rendered pixels, geometry queries, change
 * signals and lifetime. The drawing cases create an item, set zoom and centre with look, then grab
 * an image and test pixels at mapped scene points, so look has to come before both grab and at.
 * The repaint case drains the scene's pending changes before it judges a setter. The lifetime case
 * drops the owning pointers in different orders and runs the deferred deletions itself to see when
 * an item really dies.
 */
#include "rendertest.h"

#include "canvas/items/TempItem.h"

#include "cad2d/CircleGeometry.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

using namespace canvastests;

namespace {

const QColor kGreen(0, 160, 0);
const QColor kWhite(Qt::white);

// Adds the points as given and never closes the polyline; a caller wanting a closed one must
// repeat the first point.
CPolyline2d line(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.Add(q);
    return p;
}

void flushDeletes()
{
    // The null receiver means every object. Naming the event type matters because the test has no
    // running event loop to carry out a deleteLater for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Whether the scene asked for a repaint since the last call.
bool repainted(QSignalSpy& changed)
{
    // The scene gathers updates on one pass of the event loop and reports them on the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Read before the clear, so each call reports only what arrived since the previous one.
    const bool any = !changed.isEmpty();
    changed.clear();
    return any;
}

} // namespace

TEST_CASE("preview path: polylines of fewer than two points are left out")
{
    QGraphicsScene scene;
    // One polyline with a single point and one with none: neither has a segment to draw, so the
    // path must stay empty.
    auto item = TempItem::create(&scene, {line({{1, 1}}), CPolyline2d()}, kGreen);
    CHECK(item->path().isEmpty());
    // The one-pixel margin round the origin.
    CHECK(item->boundingRect() == QRectF(-1, -1, 2, 2));
    CHECK(item->zValue() == 290);
    CHECK_FALSE(item->flags().testFlag(QGraphicsItem::ItemIsMovable));
    CHECK_FALSE(item->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    CHECK(item->acceptHoverEvents());
    CHECK(item->scene() == &scene);
}

TEST_CASE("preview path: open stays open, a repeated first point closes, filling uses the outline colour")
{
    struct Case
    {
        const char* name;
        bool closedPolyline;
        bool filled;
        bool closingEdge;
        bool inside;
    };
    const Case cases[] = {
        {"open", false, false, false, false},
        {"closed", true, false, true, false},
        {"closed and filled", true, true, true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        RenderView r;
        CPolyline2d p = line({{0, 0}, {20, 0}, {20, 20}});
        // The fourth point equals the first, which is what makes the preview treat the triangle as
        // closed.
        if (c.closedPolyline)
            p.Add(0, 0);
        auto item = TempItem::create(&r.scene, {p}, kGreen);
        item->setFilled(c.filled);
        r.look(4, QPointF(10, 10));
        const QImage image = r.grab();
        // The outline drawn in the colour, two pixels wide.
        CHECK(count(image, QRect(r.at(QPointF(10, 0)) - QPoint(0, 3), QSize(1, 7)), kGreen) >= 2);
        // The edge from the last point back to the first, and a point inside the triangle.
        const QPoint onClosing = r.at(QPointF(7, 7));
        // The closing edge runs along the diagonal from (20, 20) to (0, 0) and so passes through
        // (7, 7). The 5 × 5 window allows for rounding and antialiasing.
        CHECK((count(image, QRect(onClosing - QPoint(2, 2), QSize(5, 5)), kGreen) > 0) == c.closingEdge);
        // At 4 pixels per unit, (15, 5) is 20 pixels from the bottom and right edges, so only a
        // fill can colour it, not the outline.
        CHECK((image.pixelColor(r.at(QPointF(15, 5))) == kGreen) == c.inside);
        if (!c.inside)
            CHECK(image.pixelColor(r.at(QPointF(15, 5))) == kWhite);
    }
}

TEST_CASE("preview path from a shape, and its hit stroke two pixels wide at every zoom")
{
    RenderView r;
    auto item = TempItem::create(&r.scene, CircleGeometry::create(0, 0, 10), kGreen);
    CHECK(item->boundingRect().contains(QRectF(-10, -10, 20, 20)));
    for (double pixels : {1.0, 4.0, 8.0}) {
        CAPTURE(pixels);
        r.look(pixels, QPointF(0, 0));
        CHECK(item->pixelSize() == doctest::Approx(1 / pixels));
        // The circle is 20 wide; what remains is the overhang on both sides together. Two pixels
        // in all means one on each side, or 0.5 units at 4 pixels per unit.
        const double band = item->shape().boundingRect().width() - 20;
        CHECK(band * pixels == doctest::Approx(2).epsilon(0.05));
        // The limit lies one pixel outside the circle. At 4 pixels per unit it is 10.25, so 10.225
        // hits and 10.275 misses.
        CHECK(item->contains(QPointF(10 + 0.9 / pixels, 0)));
        CHECK_FALSE(item->contains(QPointF(10 + 1.1 / pixels, 0)));
        // The outline stays two pixels wide on screen.
        const QImage image = r.grab();
        const QPoint right = r.at(QPointF(10, 0));
        const auto runs = runsInRow(image, right.y(), kGreen);
        REQUIRE_FALSE(runs.isEmpty());
        // The row through the centre crosses the circle twice, and the last run is the right-hand
        // crossing. Both ends of a run are inclusive, hence the plus one.
        const int width = runs.last().second - runs.last().first + 1;
        CHECK(width >= 2);
        CHECK(width <= 3);
    }
    // Filling switches to a device cache for good.
    CHECK(item->cacheMode() == QGraphicsItem::NoCache);
    item->setFilled(true);
    CHECK(item->cacheMode() == QGraphicsItem::DeviceCoordinateCache);
    item->setFilled(false);
    CHECK(item->cacheMode() == QGraphicsItem::DeviceCoordinateCache);
}

TEST_CASE("preview marker: radius fixed in pixels, filled while highlighted")
{
    RenderView r;
    auto marker = TempMarkerItem::create(&r.scene, 6, kGreen);
    // Before any view has been set up the item assumes one scene unit per pixel; each look below
    // changes that.
    CHECK(marker->pixelSize() == 1.0);
    marker->setPos(5, 5);
    for (double pixels : {0.5, 3.0, 12.0}) {
        CAPTURE(pixels);
        r.look(pixels, QPointF(5, 5));
        CHECK(marker->pixelSize() == doctest::Approx(1 / pixels));
        // Radius 6 gives a 12 pixel diameter, which is 4 units at 3 pixels per unit. The hit shape
        // adds one pixel on each side, making 14.
        CHECK(marker->circle().boundingRect().width() * pixels == doctest::Approx(12));
        CHECK(marker->shape().boundingRect().width() * pixels == doctest::Approx(14).epsilon(0.05));
        const QImage image = r.grab();
        const QRect box = boxOf(image, kGreen);
        CHECK(box.width() >= 12);
        CHECK(box.width() <= 15);
        const QPoint centre = r.at(QPointF(5, 5));
        CHECK(image.pixelColor(centre) == kWhite);
        // The centre lies well inside the ring, so it turns green only through the fill. Switching
        // back at the end gives the next zoom an unfilled marker to start from.
        marker->setHighlighted(true);
        CHECK(r.grab().pixelColor(centre) == kGreen);
        marker->setHighlighted(false);
    }
    marker->onColorChanged(Qt::blue);
    CHECK(marker->color() == QColor(Qt::blue));
}

TEST_CASE("preview items: the same fill or highlight again asks for no repaint")
{
    QGraphicsScene scene;
    QGraphicsView view(&scene); // changes reach the scene's signal only while someone listens
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    auto item = TempItem::create(&scene, {line({{0, 0}, {10, 0}})}, kGreen);
    auto marker = TempMarkerItem::create(&scene, 5, kGreen);
    // Adding the two items caused changes of its own; they are thrown away here so that the first
    // check sees only the setter.
    repainted(changed);

    // A new item is unfilled, so this already repeats the current state.
    item->setFilled(false);
    CHECK_FALSE(repainted(changed));
    item->setFilled(true);
    CHECK(repainted(changed));
    item->setFilled(true);
    CHECK_FALSE(repainted(changed));

    marker->setHighlighted(false);
    CHECK_FALSE(repainted(changed));
    marker->setHighlighted(true);
    CHECK(repainted(changed));
    marker->setHighlighted(true);
    CHECK_FALSE(repainted(changed));
}

TEST_CASE("preview items leave the scene with their last pointer, and survive their scene")
{
    SUBCASE("last pointer dropped while the scene lives")
    {
        QGraphicsScene scene;
        auto item = TempItem::create(&scene, {line({{0, 0}, {10, 0}})}, kGreen);
        auto copy = item;
        // Watches the object without owning it, and becomes null when the item is destroyed.
        QPointer<TempItem> guard = item.get();
        item.reset();
        // The second pointer still holds the item, so dropping the first must not take it out of
        // the scene.
        CHECK(scene.items().size() == 1);
        copy.reset();
        CHECK(scene.items().isEmpty()); // before this function returns
        CHECK(guard);                   // deleted by the event loop
        flushDeletes();
        CHECK_FALSE(guard);

        auto marker = TempMarkerItem::create(&scene, 4, kGreen);
        QPointer<TempMarkerItem> markerGuard = marker.get();
        marker.reset();
        CHECK(scene.items().isEmpty());
        flushDeletes();
        CHECK_FALSE(markerGuard);
    }
    SUBCASE("the scene goes first, the pointers afterwards")
    {
        auto* scene = new QGraphicsScene;
        auto item = TempItem::create(scene, {line({{0, 0}, {10, 0}})}, kGreen);
        auto marker = TempMarkerItem::create(scene, 4, kGreen);
        delete scene; // takes its items along
        // The items are already destroyed with the scene, so releasing these pointers must neither
        // touch nor delete them a second time.
        item.reset();
        marker.reset();
        flushDeletes();
    }
    SUBCASE("an item taken out of its scene and put into another")
    {
        QGraphicsScene first, second;
        auto item = TempItem::create(&first, {line({{0, 0}, {10, 0}})}, kGreen);
        // The release has to act on the scene the item is in at that moment, not the one it was
        // created for.
        first.removeItem(item.get());
        second.addItem(item.get());
        QPointer<TempItem> guard = item.get();
        item.reset();
        flushDeletes();
        CHECK_FALSE(guard);
        CHECK(second.items().isEmpty());
    }
}
