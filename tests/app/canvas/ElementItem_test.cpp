/*
 * Tests how a document element is drawn, hit, selected, edited and repainted on a graphics scene,
 * and how DocScene looks its items up. ItemFixture puts an item in a plain scene and wires the
 * document's and the element's signals to it, so a test changes the model and then looks at the
 * item. Looks are judged by rendering to a 100 by 100 image and counting pixels of one colour in a
 * box. Repaints need a real, exposed view, whose paint events are collected while a change runs.
 * The lookup test at the end uses DocScene itself instead of the fixture.
 */
#include "snaptest.h"

#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace canvastests;

namespace {

const QColor kOrange(255, 102, 0);
const QColor kMagenta(255, 0, 255);
const QColor kBlack(0, 0, 0);

// One scene unit per image pixel, y down as in the image.
QImage render(QGraphicsScene& scene)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
    return image;
}

// How many pixels of the colour in the box.
int count(const QImage& image, const QRect& box, const QColor& colour)
{
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops: a 5 by 40 box visits 200 pixels. The box must lie inside the image, since
    // pixelColor() has no pixel to give beyond it. The match is exact, so blended edge pixels do
    // not count.
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

struct ItemFixture
{
    // The scene takes ownership of the item. The three connections are what let the item follow
    // later changes of selection, geometry and layer; the tests rely on them when they change only
    // the document or the element.
    ElementItem* add(const std::shared_ptr<DocElementEx>& element, double pixelSize = 1.0)
    {
        auto* item = new ElementItem(&doc, element);
        item->setPixelSize(pixelSize);
        scene.addItem(item);
        QObject::connect(&doc, &SceneDocument::selectionChanged, item, &ElementItem::onDocSelectionChanged);
        QObject::connect(element.get(), &DocElementEx::geometryChanged, item,
                         &ElementItem::onGeometryChanged);
        QObject::connect(element.get(), &DocElementEx::layerChanged, item, &ElementItem::onLayerChanged);
        return item;
    }
    // Declared before the scene, so it is destroyed after it: the items the scene deletes hold a
    // pointer to this document.
    ListDocument doc;
    QGraphicsScene scene;
};

Layer coloured(int r, int g, int b)
{
    Layer layer;
    layer.red = r;
    layer.green = g;
    layer.blue = b;
    return layer;
}

} // namespace

TEST_CASE("element item: outline colours by closure, layer colour and selection")
{
    const QRect leftSide(18, 30, 5, 40); // around x = 20 of the square, clear of corners
    struct Case
    {
        const char* name;
        Layer layer;
        bool open;
        QColor expected;
    };
    // Black (0, 0, 0) counts as no colour, and then closure decides between black and magenta. (0,
    // 0, 1) is the smallest step away from it and must already be taken as a real colour.
    const Case cases[] = {
        {"closed, unset colour: black", coloured(0, 0, 0), false, kBlack},
        {"open, unset colour: magenta", coloured(0, 0, 0), true, kMagenta},
        {"open, colour (0, 0, 1): that colour", coloured(0, 0, 1), true, QColor(0, 0, 1)},
        {"closed, red layer", coloured(255, 0, 0), false, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ItemFixture f;
        // A polyline is closed when its last point repeats the first. The open shape also runs
        // along x = 20 from 80 to 20, so the same box fits both.
        auto e = c.open ? polyline("e", {{20, 80}, {20, 20}, {80, 20}})
                        : polyline("e", {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}});
        e->setLayer(c.layer);
        f.add(e);
        const QImage image = render(f.scene);
        // A line one pixel wide gives 40 matches over the 40 rows; 35 leaves a little slack for
        // rasterizing.
        CHECK(count(image, leftSide, c.expected) >= 35);
        // Every one of the 20 by 20 pixels in the middle stays white, so the outline is not
        // filled.
        CHECK(count(image, QRect(40, 40, 20, 20), Qt::white) == 400);
    }
}

TEST_CASE("element item: selected is orange and 2 pixels wide, last-selected dashed")
{
    ItemFixture f;
    auto e = polyline("e", {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}});
    e->setLayer(coloured(0, 0, 255));
    ElementItem* item = f.add(e);
    // Setting the list alone tells nobody; the item picks the selection up on the signal. It must
    // not report that selection back, or the two would echo each other.
    f.doc.selection = {e};
    emit f.doc.selectionChanged();
    REQUIRE(item->isSelected());
    CHECK(f.doc.asked.isEmpty()); // the document already agreed

    const QRect side(17, 30, 7, 40);
    QImage image = render(f.scene);
    // Two columns along the whole side, and no blue left.
    CHECK(count(image, side, kOrange) >= 78);
    CHECK(count(image, QRect(0, 0, 100, 100), QColor(0, 0, 255)) == 0);

    f.doc.highlighted = {"e"};
    emit f.doc.selectionChanged();
    CHECK(item->isShownHighlighted());
    image = render(f.scene);
    const int dashed = count(image, side, kOrange);
    // A solid side gives about 80 orange pixels (2 columns by 40 rows). Dashes have to land
    // clearly between nothing and that.
    CHECK(dashed > 10);
    CHECK(dashed < 70); // gaps along the side

    // A selection made on the canvas is handed to the document.
    f.doc.selection.clear();
    f.doc.highlighted.clear();
    // The document was emptied without a signal, so the item is still selected here. Deselecting
    // it matches what the document already holds and asks for nothing; only the selecting call
    // leaves an entry, "e+".
    item->setSelected(false);
    item->setSelected(true);
    CHECK(f.doc.asked == QStringList{"e+"});
}

TEST_CASE("element item: open ends get squares, tab marks are drawn")
{
    ItemFixture f;
    auto e = polyline("e", {{20, 50}, {80, 50}});
    // Four scene units per square at a pixel size of 2.
    f.add(e, 2.0);
    const QImage image = render(f.scene);
    // Beside the line at both ends, nothing beside its middle.
    for (const int x : {20, 80}) {
        CAPTURE(x);
        // Rows 49 and 51 lie just above and below the line at y = 50, so magenta there can only
        // come from the end squares.
        CHECK(count(image, QRect(x - 1, 49, 3, 1), kMagenta) >= 2);
        CHECK(count(image, QRect(x - 1, 51, 3, 1), kMagenta) >= 2);
    }
    CHECK(count(image, QRect(40, 48, 20, 2), kMagenta) == 0);
    CHECK(count(image, QRect(40, 51, 20, 2), kMagenta) == 0);

    ItemFixture g;
    Tab tab;
    // The topmost point of the circle with centre (50, 50) and radius 30, so the mark sits well
    // away from the lower half checked last.
    tab.pos = Point2d(50, 20);
    auto withTab = DocElementEx::create("t", CircleGeometry::create(50, 50, 30, {tab}));
    withTab->setLayer(coloured(0, 0, 255));
    g.add(withTab);
    const QImage tabs = render(g.scene);
    // The square's sides and a diagonal, black over the blue outline.
    CHECK(count(tabs, QRect(44, 16, 2, 8), kBlack) >= 7);
    CHECK(count(tabs, QRect(54, 16, 2, 8), kBlack) >= 7);
    CHECK(count(tabs, QRect(46, 16, 2, 2), kBlack) >= 1);
    CHECK(count(tabs, QRect(0, 60, 100, 40), kBlack) == 0);
}

TEST_CASE("element item: the hit band is 25 pixels wide at every zoom")
{
    ItemFixture f;
    auto e = polyline("e", {{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}});
    ElementItem* item = f.add(e);
    struct Case
    {
        double pixelSize;
        double offset;
        bool hits;
    };
    // Half of 25 pixels is 12.5, which is 1.25 units at a pixel size of 0.1 and 0.125 at 0.01. The
    // offsets lie just inside and outside those limits, and are tried on both sides of the top
    // edge.
    const Case cases[] = {{0.1, 1.2, true}, {0.1, 1.3, false}, {0.01, 1.2, false}, {0.01, 0.12, true}};
    for (const Case& c : cases) {
        CAPTURE(c.pixelSize);
        CAPTURE(c.offset);
        item->setPixelSize(c.pixelSize);
        CHECK(item->contains(QPointF(25, -c.offset)) == c.hits);
        CHECK(item->contains(QPointF(25, c.offset)) == c.hits);
        // The bounding rectangle grows by 10 pixels on each side: at 0.1 that is one unit, giving
        // (-1, -1, 52, 52).
        CHECK(item->boundingRect() ==
              QRectF(-10 * c.pixelSize, -10 * c.pixelSize, 50 + 20 * c.pixelSize, 50 + 20 * c.pixelSize));
    }

    // A circle's centre picks it too.
    auto round = circle("c", 200, 200, 50);
    ElementItem* ring = f.add(round, 0.1);
    CHECK(ring->contains(QPointF(200, 201)));
    // This point is 30 from the centre and 20 from the outline, so the area between the two does
    // not pick the circle.
    CHECK_FALSE(ring->contains(QPointF(200, 230)));

    // The band is made when asked for: once asked, a new geometry still moves it along.
    round->setGeometry(round->geometry()->translated(100, 0));
    CHECK(ring->contains(QPointF(300, 201)));
    CHECK_FALSE(ring->contains(QPointF(200, 201)));
    CHECK(ring->boundingRect().center().x() == doctest::Approx(300));
}

namespace {

// What a viewport is asked to repaint.
struct PaintedRegion : QObject
{
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the event go on to the viewport, which still paints as usual.
        return false;
    }
};

// Shows a view of the fixture's scene, lets it settle, runs CHANGE and returns what the viewport
// then repaints, in scene units.
QRegion repaintedBy(ItemFixture& f, const std::function<void()>& change)
{
    QGraphicsView view(&f.scene);
    view.setSceneRect(0, 0, 100, 100);
    view.resize(200, 200);
    PaintedRegion painted;
    view.viewport()->installEventFilter(&painted);
    view.show();
    REQUIRE(QTest::qWaitForWindowExposed(&view, tsupport::kConditionWaitMs));
    REQUIRE(QTest::qWaitFor([&] { return !painted.region.isEmpty(); }, 60000));
    // Drops the paints of the first showing, so that what is collected from here on comes after
    // the change.
    painted.region = QRegion();

    change();
    REQUIRE(QTest::qWaitFor([&] { return !painted.region.isEmpty(); }, 60000));
    QRegion repainted;
    // toAlignedRect() rounds outwards, so the result may be slightly larger than what was painted
    // but never smaller.
    for (const QRect& r : painted.region)
        repainted += view.mapToScene(r).boundingRect().toAlignedRect();
    return repainted;
}

} // namespace

TEST_CASE("element item: a new geometry repaints where the shape was and where it is now")
{
    ItemFixture f;
    auto e = circle("c", 20, 20, 5);
    f.add(e);
    const QRegion repainted = repaintedBy(f, [&] { e->setGeometry(e->geometry()->translated(40, 0)); });
    // The circle's outline before and after, and a place it never was.
    CHECK(repainted.contains(QRect(15, 15, 10, 10)));
    // QRegion::contains() with a rectangle is already true when the two overlap; these checks
    // prove that each place was touched, not that it was covered completely.
    CHECK(repainted.contains(QRect(55, 15, 10, 10)));
    CHECK_FALSE(repainted.intersects(QRect(20, 60, 10, 10)));
}

TEST_CASE("element item: a new colour, a reset and an applied transform repaint the item")
{
    ItemFixture f;
    auto e = circle("c", 20, 20, 5);
    ElementItem* item = f.add(e);
    const QRect atElement(15, 15, 10, 10);
    const QRect moved(55, 15, 10, 10);

    // doctest runs the whole test case again for each subcase, so each starts with a fresh fixture
    // and an unmoved circle.
    SUBCASE("a layer of another colour")
    {
        CHECK(repaintedBy(f, [&] { e->setLayer(coloured(255, 0, 255)); }).contains(atElement));
    }
    SUBCASE("a reset of a moved working geometry: both places")
    {
        // Moved before the view opens, so this repaint is not counted. The reset must then clear
        // the circle at x = 55 to 65 and draw it again at 15 to 25.
        item->setGeometry(e->geometry()->translated(40, 0));
        const QRegion repainted = repaintedBy(f, [&] { item->resetGeometry(); });
        CHECK(repainted.contains(atElement));
        CHECK(repainted.contains(moved));
    }
    SUBCASE("a transform folded into the working geometry")
    {
        // The transform already shows the circle at the moved place when the view opens; folding
        // it into the geometry keeps it there, so that is where the repaint is expected.
        item->setTransform(QTransform::fromTranslate(40, 0));
        CHECK(repaintedBy(f, [&] { item->applyTransform(); }).contains(moved));
    }
}

TEST_CASE("element item: a drag moves the working geometry, never the item or the element")
{
    ItemFixture f;
    auto e = polyline("e", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const ElementGeometryPtr original = e->geometry();
    ElementItem* item = f.add(e);
    CHECK_FALSE(item->isModified());

    // The item turns a new position into a shifted working geometry and stays at the origin
    // itself. The element keeps its geometry until the edit is committed.
    item->setPos(5, 3);
    CHECK(item->pos() == QPointF(0, 0));
    CHECK(item->workingGeometry()->boundingRect() == QRectF(5, 3, 10, 10));
    CHECK(item->isModified());
    CHECK((e->geometry() == original));

    // The same geometry again changes nothing; the element's new geometry clears the edit.
    item->onGeometryChanged(item->workingGeometry(), QString());
    CHECK(item->isModified());
    const ElementGeometryPtr committed = item->workingGeometry();
    // Reaches the item through geometryChanged. The working geometry now equals the element's, so
    // nothing is left to commit.
    e->setGeometry(committed);
    CHECK_FALSE(item->isModified());
    CHECK((item->workingGeometry() == committed));

    // Rotation is baked in as well, the item stays unrotated.
    item->setTransformOriginPoint(10, 8);
    item->setRotation(90);
    CHECK(item->rotation() == 0);
    CHECK(item->isModified());
    item->resetGeometry();
    CHECK((item->workingGeometry() == committed));
    CHECK_FALSE(item->isModified());
}

TEST_CASE("element item: hover, hidden layers and the stacking order")
{
    ItemFixture f;
    auto e = polyline("e", {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    Layer hidden;
    hidden.visible = false;
    // Set before the item exists, so the item has to read the layer when it is made; the later
    // change to a visible layer arrives by signal.
    e->setLayer(hidden);
    ElementItem* item = f.add(e);
    CHECK_FALSE(item->isVisible());
    CHECK(item->zValue() == 285);
    CHECK_FALSE(item->acceptHoverEvents());
    Layer shown;
    e->setLayer(shown);
    CHECK(item->isVisible());

    QSignalSpy spy(item, &ElementItem::hoverChanged);
    item->setHovered(true);
    item->setHovered(true);
    item->setHovered(false);
    // Three calls but two signals: repeating the current state emits nothing.
    REQUIRE(spy.size() == 2);
    CHECK(spy[0][0].toBool());
    CHECK_FALSE(spy[1][0].toBool());
}

TEST_CASE("design scene lookups: under a point, in a rectangle, all")
{
    ListDocument doc;
    DocScene scene(0, 0, 200, 200);
    auto big = polyline("big", {{38, 38}, {62, 38}, {62, 62}, {38, 62}, {38, 38}});
    auto small = polyline("small", {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}});
    auto locked = polyline("locked", {{41, 0}, {41, 100}});
    Layer lockedLayer;
    lockedLayer.locked = true;
    locked->setLayer(lockedLayer);
    for (const auto& e : {big, small, locked})
        scene.addElementItem(&doc, e);
    for (ElementItem* item : scene.allElementItems())
        item->setPixelSize(0.5); // a 12.5 mm band

    auto ids = [](const QVector<ElementItem*>& items) {
        QStringList out;
        for (ElementItem* i : items)
            out.append(i->elementId());
        return out;
    };
    // The point is 1 unit from the locked line, 2 from the small square and 4 from the big one,
    // all within the 6.25 of half a band. Passing true as the first argument leaves the locked
    // element out.
    CHECK(ids(scene.elementsAt(false, 42, 50)) == QStringList{"locked", "small", "big"});
    CHECK(ids(scene.elementsAt(true, 42, 50)) == QStringList{"small", "big"});
    CHECK(ids(scene.elementsAt(true, 150, 150)).isEmpty());
    CHECK(scene.selectedElementsAt(42, 50).isEmpty());
    scene.findElementItem("big")->setSelected(true);
    CHECK(ids(scene.selectedElementsAt(42, 50)) == QStringList{"big"});

    // The band reaches 6.25 mm past the small square: a margin of 7 takes it in, without
    // containedOnly the margin is ignored.
    const QRectF inner(40, 40, 20, 20);
    // The small square with its band spans 33.75 to 66.25. A margin of 7 widens the rectangle to
    // 33 to 67 and holds it, one of 6 gives 34 to 66 and does not. The big square starts at 31.75
    // and stays out both times.
    CHECK(ids(scene.elementsInRect(true, 7, inner)) == QStringList{"small"});
    CHECK(ids(scene.elementsInRect(true, 6, inner)).isEmpty());
    // Widened by 100 the rectangle would start at 50 and reach the squares, so an empty result
    // shows that the margin had no effect.
    CHECK(ids(scene.elementsInRect(false, 100, QRectF(150, 150, 10, 10))).isEmpty());
    CHECK(scene.allElementItems().size() == 3);
}
