/*
 * Checks snapping in a CADView, from the candidate lists up to the marker on screen. A fixture
 * joins a document, a scene and a view, and the tests either write points straight into the view's
 * lists or let the view collect them from the document's elements. computeSnap picks one
 * candidate, applySnap stores such a pick in a mouse event record, and updateSnapLabel shows a
 * point in the scene. The distances depend on the pixel size, because the reach is fixed in pixels
 * but compared in scene units.
 */
#include "snaptest.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/Cursor.h"

#include <doctest/doctest.h>

#include <QMouseEvent>

using namespace canvastests;

namespace {

// A view at half a millimetre per pixel, so the 20 pixel reach is 10 mm.
struct SnapFixture
{
    SnapFixture()
    {
        scene.attachDocument(&doc);
        view.setPixelSize(0.5);
    }
    // The member order matters: the view is built on the scene, so the scene has to be constructed
    // first, and destruction runs in reverse, view before scene before document.
    ListDocument doc;
    DocScene scene{0, 0, 400, 400};
    CADView view{&scene};
};

SnapPoint pt(double x, double y, std::int32_t kind)
{
    return SnapPoint{x, y, kind};
}

} // namespace

TEST_CASE("snapping: ties, the reach and the switches")
{
    struct Case
    {
        const char* name;
        // Grid spacing in scene units; zero or a negative value means there is no grid at all.
        double grid;
        SnapOptions options;
        // The three lists in their order of precedence on equal distance: command, then selection,
        // then element. The grid comes before all of them.
        QVector<SnapPoint> command, selection, element;
        bool excludeSelection;
        QPointF pointer;
        // A default SnapPoint stands for "nothing snapped".
        SnapPoint expected;
    };
    const SnapOptions all;
    // The switches are, in order, the master switch, the grid and the objects.
    const SnapOptions noGrid{true, false, true};
    // Most ties use the pointer (3, 4): it is 5 from (0, 0), from (6, 8) and from (0, 8), so only
    // precedence can decide. The reach cases use a 6-8-10 triangle: (50, 50) to (56, 58) is
    // exactly 10 and (56, 57.99) about 9.992. An element point needs a distance below 10, while a
    // grid node at exactly 10 still counts. A spacing of 1000 puts the nearest node some 70 away,
    // out of play.
    const Case cases[] = {
        {"grid beats an element point as near",
         100,
         all,
         {},
         {},
         {pt(6, 8, SnapPoint::End)},
         false,
         {3, 4},
         pt(0, 0, SnapPoint::Grid)},
        {"grid beats a command point as near",
         100,
         all,
         {pt(0, 8, SnapPoint::Node)},
         {},
         {},
         false,
         {3, 4},
         pt(0, 0, SnapPoint::Grid)},
        {"command beats element",
         0,
         all,
         {pt(6, 8, SnapPoint::Node)},
         {},
         {pt(0, 0, SnapPoint::End)},
         false,
         {3, 4},
         pt(6, 8, SnapPoint::Node)},
        {"command beats selection",
         0,
         noGrid,
         {pt(6, 8, SnapPoint::Node)},
         {pt(0, 0, SnapPoint::Center)},
         {},
         false,
         {3, 4},
         pt(6, 8, SnapPoint::Node)},
        {"selection beats element",
         0,
         noGrid,
         {},
         {pt(6, 8, SnapPoint::Center)},
         {pt(0, 0, SnapPoint::End)},
         false,
         {3, 4},
         pt(6, 8, SnapPoint::Center)},
        {"earlier point of a list wins a tie",
         0,
         noGrid,
         {},
         {},
         {pt(6, 8, SnapPoint::End), pt(0, 0, SnapPoint::Node)},
         false,
         {3, 4},
         pt(6, 8, SnapPoint::End)},
        {"strictly nearer wins",
         0,
         noGrid,
         {pt(6, 8, SnapPoint::Node)},
         {},
         {pt(1, 1, SnapPoint::End)},
         false,
         {3, 4},
         pt(1, 1, SnapPoint::End)},
        {"kind None points count",
         0,
         noGrid,
         {},
         {},
         {pt(3, 4, SnapPoint::None)},
         false,
         {3, 4},
         pt(3, 4, SnapPoint::None)},
        {"element point exactly at the reach is refused",
         1000,
         all,
         {},
         {},
         {pt(56, 58, SnapPoint::End)},
         false,
         {50, 50},
         SnapPoint()},
        {"element point just inside the reach is taken",
         1000,
         all,
         {},
         {},
         {pt(56, 57.99, SnapPoint::End)},
         false,
         {50, 50},
         pt(56, 57.99, SnapPoint::End)},
        {"grid node exactly at the reach is taken",
         100,
         all,
         {},
         {},
         {},
         false,
         {6, 8},
         pt(0, 0, SnapPoint::Grid)},
        {"grid node just outside the reach is not", 100, all, {}, {}, {}, false, {6, 8.01}, SnapPoint()},
        {"a spacing of zero has no grid", 0, all, {}, {}, {}, false, {0.1, 0.1}, SnapPoint()},
        {"a negative spacing has no grid", -5, all, {}, {}, {}, false, {0.1, 0.1}, SnapPoint()},
        {"master switch off: nothing snaps",
         100,
         SnapOptions{false, true, true},
         {pt(3, 4, SnapPoint::Node)},
         {},
         {},
         false,
         {3, 4},
         SnapPoint()},
        {"objects off: only the grid",
         100,
         SnapOptions{true, true, false},
         {pt(3, 4, SnapPoint::Node)},
         {},
         {},
         false,
         {3, 4},
         pt(0, 0, SnapPoint::Grid)},
        {"excluded selection is skipped",
         0,
         noGrid,
         {},
         {pt(3, 4, SnapPoint::Center)},
         {pt(5, 4, SnapPoint::End)},
         true,
         {3, 4},
         pt(5, 4, SnapPoint::End)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A new fixture for each case, so no command points or options carry over to the next one.
        SnapFixture f;
        f.doc.grid = c.grid;
        f.view.setSnapOptions(c.options);
        f.view.addCommandSnapPoints(c.command);
        // The caches are set directly, so that each case controls their order.
        const_cast<QVector<SnapPoint>&>(f.view.selectionSnapPoints()) = c.selection;
        // This writes into the view's own list through the reference the accessor returns. The
        // document has no elements here, so rebuilding the caches after this point would lose the
        // prepared points.
        const_cast<QVector<SnapPoint>&>(f.view.elementSnapPoints()) = c.element;
        const SnapPoint s = f.view.computeSnap(c.excludeSelection, c.pointer.x(), c.pointer.y());
        CHECK(s.kind == c.expected.kind);
        // Coordinates are compared on a miss too: the result must then match a default SnapPoint,
        // not the pointer position.
        CHECK(s.x == doctest::Approx(c.expected.x));
        CHECK(s.y == doctest::Approx(c.expected.y));
    }
}

TEST_CASE("snapping: the caches come from the document, the selection apart, hidden layers left out")
{
    SnapFixture f;
    auto selected = circle("sel", 50, 50, 20);
    auto near = circle("near", 52.5, 50, 20);
    auto hidden = circle("hidden", 150, 150, 20);
    auto hiddenSelected = circle("hiddenSel", 250, 250, 20);
    Layer off;
    off.visible = false;
    // Both circles on the invisible layer are treated differently later: the unselected one gives
    // no snap points, the selected one keeps its own.
    hidden->setLayer(off);
    hiddenSelected->setLayer(off);
    f.doc.elements = {selected, near, hidden, hiddenSelected};
    f.doc.selection = {hiddenSelected, selected};
    // The lists of the document were assigned directly, without any signal, so the view has to be
    // told to collect the points.
    f.view.rebuildSnapPoints();

    // Exact comparison works because the centres, 52.5 included, have exact binary values.
    auto hasCentre = [](const QVector<SnapPoint>& list, double x, double y) {
        for (const SnapPoint& p : list)
            if (p.kind == SnapPoint::Center && p.x == x && p.y == y)
                return true;
        return false;
    };
    CHECK(hasCentre(f.view.selectionSnapPoints(), 50, 50));
    CHECK(hasCentre(f.view.selectionSnapPoints(), 250, 250));
    CHECK(hasCentre(f.view.elementSnapPoints(), 52.5, 50));
    CHECK_FALSE(hasCentre(f.view.elementSnapPoints(), 150, 150));
    // A selected element must not appear in the element list as well, or excluding the selection
    // would still snap to it.
    CHECK_FALSE(hasCentre(f.view.elementSnapPoints(), 50, 50));

    // The selected centre under the pointer, an unselected one 5 pixels away.
    SnapPoint s = f.view.computeSnap(false, 50, 50);
    CHECK(s.kind == SnapPoint::Center);
    CHECK(s.x == 50);
    // With the selection excluded, the centre at distance 0 drops out and the one at 52.5, 2.5
    // units away, is the answer.
    s = f.view.computeSnap(true, 50, 50);
    CHECK(s.kind == SnapPoint::Center);
    CHECK(s.x == 52.5);
    // Nothing of the hidden element, while the hidden selected one still snaps.
    CHECK_FALSE(f.view.computeSnap(false, 150, 150).kind == SnapPoint::Center);
    CHECK(f.view.computeSnap(false, 250, 250).kind == SnapPoint::Center);

    // A document signal refreshes the caches; moves do not.
    f.doc.selection.clear();
    // Clearing the list emits nothing by itself. After the signal the former selection must have
    // moved over to the element list.
    emit f.doc.selectedElementsChanged();
    CHECK(f.view.selectionSnapPoints().isEmpty());
    CHECK(hasCentre(f.view.elementSnapPoints(), 50, 50));
}

TEST_CASE("snapping: the event record, its snap and the marker")
{
    // doctest runs the whole test case again for each SUBCASE, so each one starts with a fresh
    // view that has no marker yet.
    SnapFixture f;
    f.doc.grid = 10;
    f.view.resize(200, 200);

    SUBCASE("a press with the left and another button held is a left press")
    {
        struct Case
        {
            Qt::MouseButton button;
            Qt::MouseButtons held;
            QEvent::Type type;
            int expected;
        };
        // For a press the held buttons decide, not the button that caused the event: a right press
        // while the left is down counts as LeftPress, and a right press alone as OtherPress.
        const Case cases[] = {
            {Qt::RightButton, Qt::LeftButton | Qt::RightButton, QEvent::MouseButtonPress,
             CADMouseEvent::LeftPress},
            {Qt::RightButton, Qt::RightButton, QEvent::MouseButtonPress, CADMouseEvent::OtherPress},
            {Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, CADMouseEvent::LeftPress},
            {Qt::LeftButton, Qt::NoButton, QEvent::MouseButtonRelease, CADMouseEvent::Release},
            {Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonDblClick, CADMouseEvent::DoubleClick},
            {Qt::NoButton, Qt::NoButton, QEvent::MouseMove, CADMouseEvent::Move},
        };
        for (const Case& c : cases) {
            CAPTURE(c.expected);
            // The fractional position shows the rounding to whole pixels: (10.5, 20.4) becomes
            // (11, 20) before it is mapped to the scene. The keypad flag is added to show that it
            // is dropped from the record.
            const QMouseEvent ev(c.type, QPointF(10.5, 20.4), c.button, c.held,
                                 Qt::ControlModifier | Qt::KeypadModifier);
            const CADMouseEvent e = f.view.makeMouseEvent(ev);
            CHECK(e.type == c.expected);
            CHECK(e.view == &f.view);
            const QPointF expected = f.view.mapToScene(QPoint(11, 20));
            CHECK(e.x == expected.x());
            CHECK(e.y == expected.y());
            // Making the record does not snap. With a spacing of 10 a node is at most about 7.07
            // away, inside the reach of 10, so a snap made here would show.
            CHECK(e.snapX == e.x);
            CHECK(e.snapPoint.kind == SnapPoint::None);
            CHECK(e.pixelSize == 0.5);
            CHECK(e.modifiers == static_cast<std::uint64_t>(Qt::ControlModifier));
            // The flags follow the held buttons as well, so the release of the left button reports
            // it as up.
            CHECK(e.leftButton == bool(c.held & Qt::LeftButton));
            CHECK(e.rightButton == bool(c.held & Qt::RightButton));
            CHECK(e.wheelDelta == 0);
        }
    }

    SUBCASE("applySnap moves onto the point, and recomputes from the raw position")
    {
        CADMouseEvent e;
        e.view = &f.view;
        e.x = e.snapX = 21;
        e.y = e.snapY = 19;
        // The nearest node to (21, 19) is (20, 20). Only the snapped position changes; e.x and e.y
        // keep the raw one.
        CHECK(e.applySnap(false) == QPointF(20, 20));
        CHECK(e.snapPoint.kind == SnapPoint::Grid);
        CHECK(e.x == 21);
        f.view.setSnapOptions(SnapOptions{false, true, true});
        // With snapping off, the second call must return to (21, 19). Starting from the earlier
        // snapped position would leave it at (20, 20).
        CHECK(e.applySnap(false) == QPointF(21, 19));
        CHECK(e.snapPoint.kind == SnapPoint::None);
        CHECK(e.hitTolerance() == 10);
        // From (21, 19) to (27, 27) is 6 and 8, hence 10, and this limit is inclusive; 27.01 gives
        // about 10.008 and fails.
        CHECK(e.isWithinHitTolerance(27, 27)); // exactly 10 from the raw position
        CHECK_FALSE(e.isWithinHitTolerance(27, 27.01));
    }

    SUBCASE("the marker shows the label of the kind, and hides")
    {
        // The marker is created on first use, so there is none before the first label is shown.
        CHECK(f.view.snapMarker() == nullptr);
        f.view.updateSnapLabel(SnapPoint{4, 5, SnapPoint::EdgeAlt});
        Cursor* marker = f.view.snapMarker();
        REQUIRE(marker);
        CHECK(marker->scene() == &f.scene);
        CHECK(marker->isVisible());
        CHECK(marker->label() == "Edge");
        CHECK(marker->pos() == QPointF(4, 5));
        // The scale is ten times the pixel size, 0.5 * 10 = 5, which keeps the marker at one size
        // on screen.
        CHECK(marker->scale() == 5);
        CHECK(marker->zValue() == 335);
        f.view.updateSnapLabel(SnapPoint{1, 1, SnapPoint::Edge});
        CHECK(marker->label() == "Edge");
        // A new pixel size rescales the existing marker at once, without another updateSnapLabel.
        f.view.setPixelSize(0.1);
        CHECK(marker->scale() == doctest::Approx(1.0));
        f.view.updateSnapLabel(SnapPoint());
        CHECK_FALSE(marker->isVisible());
        f.view.updateSnapLabel(SnapPoint{1, 1, SnapPoint::Grid});
        CHECK(marker->isVisible());
        // Turning the master switch off hides a marker that is showing; no further label update is
        // needed.
        f.view.setSnapOptions(SnapOptions{false, true, true});
        CHECK_FALSE(marker->isVisible());
    }
}

TEST_CASE("snap points: the nearest valid point of a list")
{
    CHECK(findNearestSnapPoint({}, 1, 1).kind == SnapPoint::None);
    // Here a point of kind None is skipped even at distance 0, and the result is at the origin.
    // computeSnap, in contrast, accepts such points.
    const SnapPoint none = findNearestSnapPoint({pt(1, 1, SnapPoint::None)}, 1, 1);
    CHECK(none.kind == SnapPoint::None);
    CHECK(none.x == 0);
    CHECK(none.y == 0);
    // End and Node are both 2 away, so the earlier one in the list wins; the None point at
    // distance 0 does not take part.
    const SnapPoint first = findNearestSnapPoint(
        {pt(0, 0, SnapPoint::None), pt(2, 0, SnapPoint::End), pt(0, 2, SnapPoint::Node)}, 0, 0);
    CHECK(first.kind == SnapPoint::End);
}
