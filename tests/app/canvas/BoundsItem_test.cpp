#include "rendertest.h"
#include "snaptest.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/BoundsItem.h"

#include <doctest/doctest.h>

using namespace canvastests;

namespace {

// A view whose pixel size is half a millimetre: the hit tolerance is 10 mm.
struct Frame
{
    Frame()
    {
        bounds.setRect(QRectF(0, 0, 100, 50));
        bounds.setCentre(QPointF(50, 25));
    }
    ListDocument doc;
    DocScene scene{0, 0, 100, 100, &doc};
    CADView view{&scene};
    bool halfMillimetre = (view.setPixelSize(0.5), true);
    BoundsItem bounds{&view};
};

} // namespace

TEST_CASE("selection frame: which axes a grab scales, on both sides of the hit tolerance")
{
    Frame f;
    REQUIRE(f.view.hitTolerance() == 10.0);
    CHECK(f.bounds.pixelSize() == 0.5);
    CHECK(f.bounds.zValue() == 315);
    struct Case
    {
        QPointF at;
        QPointF axes;
    };
    const Case cases[] = {
        {{0, 25}, {1, 0}},                           // middle left
        {{109.9, 25}, {1, 0}},                       // middle right, just inside the tolerance
        {{110, 25}, {1, 1}},                         // exactly at the tolerance: outside
        {{50, 0}, {0, 1}},                           // bottom middle
        {{50, 59}, {0, 1}},                          // top middle
        {{0, 0}, {1, 1}},                            // a corner
        {{100, 50}, {1, 1}},   {{300, 300}, {1, 1}}, // far from everything
    };
    for (const Case& c : cases) {
        CAPTURE(c.at);
        CHECK(f.bounds.scaleAxesAt(c.at.x(), c.at.y()) == c.axes);
    }
}

TEST_CASE("selection frame: the grabbed handle gives its opposite as the anchor, middles first")
{
    Frame f;
    struct Case
    {
        QPointF at;
        bool found;
        QPointF anchor;
    };
    const Case cases[] = {
        {{1, 49}, true, {100, 0}},    // top left
        {{50, 51}, true, {50, 0}},    // top middle
        {{99, 50}, true, {0, 0}},     // top right
        {{0, 24}, true, {100, 25}},   // middle left
        {{101, 25}, true, {0, 25}},   // middle right
        {{0, -1}, true, {100, 50}},   // bottom left
        {{50, -9.9}, true, {50, 50}}, // bottom middle, just inside
        {{50, -10}, false, {-7, -7}}, // exactly at the tolerance
        {{100, 0}, true, {0, 50}},    // bottom right
        {{200, 200}, false, {-7, -7}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.at);
        QPointF anchor(-7, -7);
        CHECK(f.bounds.pickHandle(c.at.x(), c.at.y(), anchor) == c.found);
        CHECK(anchor == c.anchor);
    }

    // A frame a few pixels tall: the top left corner lies within reach too, the middle wins.
    f.bounds.setRect(QRectF(0, 0, 100, 2));
    QPointF anchor;
    REQUIRE(f.bounds.pickHandle(0, 1.5, anchor));
    CHECK(anchor == QPointF(100, 1));
    CHECK(f.bounds.scaleAxesAt(0, 1.5) == QPointF(1, 0));
}

TEST_CASE("selection frame: snap points, the centre first unless hidden")
{
    Frame f;
    const QVector<SnapPoint> all = f.bounds.snapPoints();
    REQUIRE(all.size() == 9);
    CHECK(all[0].kind == SnapPoint::Center);
    CHECK(QPointF(all[0].x, all[0].y) == QPointF(50, 25));
    const QVector<QPointF> expected{{0, 50},  {100, 50}, {0, 0},  {100, 0},
                                    {50, 50}, {50, 0},   {0, 25}, {100, 25}};
    for (int i = 0; i < 8; ++i) {
        CAPTURE(i);
        CHECK(QPointF(all[i + 1].x, all[i + 1].y) == expected[i]);
        CHECK(all[i + 1].kind == (i < 4 ? SnapPoint::Corner : SnapPoint::EdgeAlt));
        CHECK(snapPointLabel(all[i + 1].kind) == (i < 4 ? "Corner" : "Edge"));
    }
    f.bounds.setHideCentre(true);
    const QVector<SnapPoint> without = f.bounds.snapPoints();
    REQUIRE(without.size() == 8);
    CHECK(without[0].kind == SnapPoint::Corner);
}

TEST_CASE("selection frame: drawn in pixels, the centre marker only when shown")
{
    RenderView r;
    ListDocument doc;
    DocScene designScene(0, 0, 100, 100, &doc);
    CADView cad(&designScene);
    auto* bounds = new BoundsItem(&cad);
    r.scene.addItem(bounds);
    bounds->setRect(QRectF(0, 0, 40, 20));
    bounds->setCentre(QPointF(20, 10));
    r.look(4, QPointF(20, 10));
    // Ten pixels of handle beyond every side, and round the centre.
    CHECK(bounds->boundingRect() == QRectF(-2.5, -2.5, 45, 25));
    const QImage image = r.grab();
    const QColor black(Qt::black);
    // Handles: 10 pixels wide squares centred on the corners.
    const QPoint corner = r.at(QPointF(0, 0));
    CHECK(image.pixelColor(corner + QPoint(-5, 0)) == black);
    CHECK(image.pixelColor(corner + QPoint(-8, 0)) != black);
    // Centre circles of 10 and 5 pixels radius.
    const QPoint centre = r.at(QPointF(20, 10));
    const auto ring = runsInRow(image, centre.y(), black);
    CHECK(count(image, QRect(centre - QPoint(11, 0), QSize(3, 1)), black) > 0);
    CHECK(count(image, QRect(centre - QPoint(6, 0), QSize(3, 1)), black) > 0);
    CHECK(image.pixelColor(centre) != black);
    bounds->setHideCentre(true);
    const QImage hidden = r.grab();
    CHECK(count(hidden, QRect(centre - QPoint(11, 0), QSize(3, 1)), black) == 0);
    CHECK(count(hidden, QRect(centre - QPoint(6, 0), QSize(3, 1)), black) == 0);
    CHECK(ring.size() > 2);
}
