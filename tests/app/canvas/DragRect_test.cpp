// The rectangle handles that place a mesh: drags handed over by a handler on a real design view
// (2 px per mm, snapping off) move, scale about the opposite handle and turn in 15° steps.
#include "viewinputfixture.h"

#include "canvas/CADEventHandler.h"
#include "canvas/DragNode.h"
#include "canvas/DragRect.h"
#include "canvas/items/TempItem.h"

#include <doctest/doctest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace canvastests;

namespace {

// Hands a drag to the rectangle the way a command does: the press starts it, moves follow.
class RectHandler : public CADEventHandler
{
public:
    // The hover test moves the pointer only half a unit, one pixel, and requires a running drag
    // afterwards, so no start distance may be left.
    explicit RectHandler(DragRect* rect) : rect(rect) { dragThreshold = 0; }
    // Keeps the press before passing the event on, because the rectangle has to pick its handle
    // from where the button went down, not from the later event that begins the drag.
    bool handleMouseEvent(CADMouseEvent ev) override
    {
        if (ev.type == CADMouseEvent::LeftPress)
            press = ev;
        return CADEventHandler::handleMouseEvent(ev);
    }
    // A press that hits nothing yields a null target and must be refused here: onDrag and
    // onDragEnd use the target without checking it.
    bool onBeginDrag(CADMouseEvent) override
    {
        target = rect->handleBeginDrag(press);
        return target != nullptr;
    }
    void onDrag(CADMouseEvent ev) override { target->onDrag(ev); }
    void onDragEnd(CADMouseEvent ev) override { target->onDragEnd(ev); }

    // Not owned; the rectangle has to outlive the handler.
    DragRect* rect;
    CADMouseEvent press;
    DragTargetPtr target;
};

struct RectFixture : InputFixture
{
    RectFixture() : rect(nullptr, &view), handler(&rect)
    {
        // With snapping on, pointer positions could be pulled elsewhere and the expected
        // transforms would no longer hold.
        view.setSnapOptions(SnapOptions{false, false, false});
        view.setEventHandler(&handler);
    }
    // The destructor body runs before the members are destroyed, so the view lets go of the
    // handler while it still exists.
    ~RectFixture() { view.removeEventHandler(&handler); }
    // Takes 0 to 8, and only while a transform is set: after reset() there are no handles.
    QPointF handlePos(int i) const { return rect.handles().at(i)->pos(); }
    // Press at from, move in steps to to, release there; the last reported transform.
    QTransform dragFrom(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QSignalSpy changed(&rect, &DragRect::transformChanged);
        press(from, modifiers);
        // From (60, 10) to (80, 20) the stops are (65, 12.5), (70, 15), (75, 17.5) and (80, 20),
        // so the last move already reaches the release point.
        for (int step = 1; step <= 4; ++step)
            moveTo(from + (to - from) * step / 4.0);
        release(to, modifiers);
        // A drag that reports nothing also comes back as the identity.
        return changed.isEmpty() ? QTransform() : changed.last().at(0).value<QTransform>();
    }

    // Declared before the handler, which is constructed with its address.
    DragRect rect;
    RectHandler handler;
};

// The default tolerance covers the rounding of pointer positions to whole pixels: half a pixel is
// 0.25 units here.
bool near(QPointF a, QPointF b, double tol = 0.3)
{
    return QLineF(a, b).length() < tol;
}

} // namespace

TEST_CASE("drag rectangle: setTransform lays out nine red handles, the outline and the rotation line")
{
    RectFixture f;
    // The pixel distances below rest on this: 40 px are 20 units and 25 px are 12.5.
    REQUIRE(f.view.pixelSize() == doctest::Approx(0.5));
    CHECK(!f.rect.handleBeginDrag(CADMouseEvent{}));
    QTransform model;
    model.translate(40, 0);
    REQUIRE(f.rect.setTransform(model, QRectF(0, 0, 20, 10)));
    REQUIRE(f.rect.handles().size() == 9);
    // The y axis points up, so the order is top row, the two side middles, bottom row, then the
    // rotation handle at 10 + 20 = 30. The centre has no handle.
    const QPointF expected[] = {{40, 10}, {50, 10}, {60, 10}, {40, 5}, {60, 5},
                                {40, 0},  {50, 0},  {60, 0},  {50, 30}};
    for (int i = 0; i < 9; ++i) {
        CAPTURE(i);
        CHECK(f.handlePos(i) == expected[i]);
        CHECK(f.rect.handles()[i]->color() == QColor(255, 0, 0));
    }
    // Reference point 8 is nearer than handle 8, but on the same line from the centre, so both
    // give the same angle.
    CHECK(f.rect.referencePoints()[8] == QPointF(50, 22.5)); // 25 px above the top middle
    const QVector<SnapPoint> snaps = f.rect.snapPoints();
    REQUIRE(snaps.size() == 9);
    CHECK(snaps[8].kind == SnapPoint::Drag);
    CHECK(f.rect.outlinePreview()->path().boundingRect() == QRectF(40, 0, 20, 10));
    CHECK(f.rect.rotationLine()->scene() == f.view.scene());

    f.rect.reset();
    CHECK(f.rect.handles().empty());
    CHECK_FALSE(f.rect.isActive());
    CHECK(!f.rect.outlinePreview());
}

TEST_CASE("drag rectangle: drags by handle and mode")
{
    struct Case
    {
        const char* name;
        int mode;
        int handle; // -1: press at `from`
        QPointF from, to;
        QTransform expected;
    };
    // The last call applies first: x = 60 becomes 20, then 40, then 80, while (40, 0), the place
    // of handle 5, stays fixed.
    QTransform scale2;
    scale2.translate(40, 0);
    scale2.scale(2, 2);
    scale2.translate(-40, 0);
    // In the perpendicular case the pointer moves by (-4, 8) against the diagonal (20, 10); the
    // dot product is -80 + 80 = 0, so the size stays. In the move case the shift counts from the
    // handle's centre (60, 10), giving (10, 5), and not from the press at (61, 11), which would
    // give (9, 4).
    const Case cases[] = {
        {"scale: handle 2 to twice its distance from handle 5", DragRect::Scale, 2, {}, {80, 20}, scale2},
        {"scale: perpendicular to the diagonal keeps the size",
         DragRect::Scale,
         2,
         {},
         {56, 18},
         QTransform()},
        {"rotate mode: a corner gives the identity", DragRect::Rotate, 2, {}, {70, 30}, QTransform()},
        {"scale mode: a press inside moves from the press point",
         DragRect::Scale,
         -1,
         {52, 6},
         {57, 9},
         QTransform::fromTranslate(5, 3)},
        {"move mode: the handle's centre follows the pointer",
         DragRect::Move,
         -1,
         {61, 11},
         {70, 15},
         QTransform::fromTranslate(10, 5)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A new fixture for each case, so that no mode or transform carries over.
        RectFixture f;
        f.rect.setTransform(QTransform::fromTranslate(40, 0), QRectF(0, 0, 20, 10));
        f.rect.setMode(DragRect::drag_type(c.mode));
        const QPointF from = c.handle >= 0 ? f.handlePos(c.handle) : c.from;
        const QTransform t = f.dragFrom(from, c.to);
        // Three points off a common line fix an affine map completely.
        for (const QPointF p : {QPointF(40, 0), QPointF(60, 10), QPointF(47, 3)})
            CHECK(near(t.map(p), c.expected.map(p)));
        CHECK_FALSE(f.rect.isDragging());
        CHECK(f.rect.handleIndex() == -1);
    }
}

TEST_CASE("drag rectangle: handle 8 turns about the centre in any mode; Shift snaps the total to 15°")
{
    for (const bool shift : {false, true}) {
        CAPTURE(shift);
        RectFixture f;
        QTransform model;
        model.translate(50, 5);
        model.rotate(10);
        model.translate(-10, -5);
        f.rect.setTransform(model, QRectF(0, 0, 20, 10));
        CHECK(f.rect.rotation() == doctest::Approx(10).epsilon(1e-4));
        f.rect.setScale();
        // The midpoint of the top and bottom middles stays the centre however the rectangle is
        // turned; here it is (50, 5).
        const QPointF centre = (f.rect.referencePoints()[1] + f.rect.referencePoints()[6]) / 2;
        const QTransform raw22 = QTransform().rotate(22);
        // The factor 1.5 changes only the distance from the centre; the expected transform has no
        // scaling, so the angle alone may count.
        const QPointF to = centre + raw22.map(f.rect.referencePoints()[8] - centre) * 1.5;

        QWidget keys;
        if (shift)
            QTest::keyPress(&keys, Qt::Key_Shift, Qt::ShiftModifier);
        const QTransform t = f.dragFrom(f.handlePos(8), to);
        // Shift would otherwise stay held for whatever runs next.
        if (shift)
            QTest::keyRelease(&keys, Qt::Key_Shift, Qt::NoModifier);

        QTransform about;
        about.translate(centre.x(), centre.y());
        // Shift snaps the total, not the turn: 10 + 22 = 32 goes to 30, which leaves a turn of 20.
        about.rotate(shift ? 20 : 22);
        about.translate(-centre.x(), -centre.y());
        // The press lands on handle 8 within half a pixel, so the raw angle is 22° within 0.5°.
        const double tol = shift ? 0.01 : 0.3;
        // Snapping absorbs the press error, since 31.5 to 32.5 all round to 30; hence the much
        // tighter tolerance with Shift.
        for (const QPointF p : {QPointF(40, 0), QPointF(60, 10)})
            CHECK(near(t.map(p), about.map(p), tol));
    }
}

TEST_CASE("drag rectangle: a scale drag on a rectangle without width gives the identity")
{
    RectFixture f;
    // Without width, handle 3 and its opposite both lie at (40, 5), so there is no starting
    // distance to form a scale ratio from.
    f.rect.setTransform(QTransform::fromTranslate(40, 0), QRectF(0, 0, 0, 10));
    f.rect.setScale();
    // Handles 3 and 4 coincide; the first one takes the press.
    const QTransform t = f.dragFrom(f.handlePos(3), QPointF(60, 5));
    CHECK(t.isIdentity());
    CHECK(t.isInvertible());
}

TEST_CASE("drag rectangle: hovering highlights a handle only between drags; zoom keeps handle 8 at 40 px")
{
    RectFixture f;
    f.rect.setTransform(QTransform::fromTranslate(40, 0), QRectF(0, 0, 20, 10));
    f.rect.hoverAt(40, 10);
    CHECK(f.rect.handles()[0]->isHighlighted());
    f.rect.hoverAt(50, 5);
    CHECK_FALSE(f.rect.handles()[0]->isHighlighted());
    CHECK(f.view.viewport()->cursor().shape() == Qt::SizeAllCursor);

    f.press(f.handlePos(0));
    f.moveTo(QPointF(40.5, 10));
    REQUIRE(f.rect.isDragging());
    // The position is read now because the drag may have moved the handles.
    f.rect.hoverAt(f.handlePos(2).x(), f.handlePos(2).y());
    CHECK(f.view.viewport()->cursor().shape() == Qt::ArrowCursor);
    CHECK_FALSE(f.rect.handles()[2]->isHighlighted());
    f.rect.hoverAt(50, 5);
    CHECK(f.view.viewport()->cursor().shape() == Qt::SizeAllCursor);
    f.release(QPointF(40.5, 10));

    // Four pixels per unit make a pixel 0.25 units, so handle 8 must come in from 20 units to 10.
    f.view.setTransform(QTransform::fromScale(4, -4));
    f.view.updatePixelSize(false);
    f.rect.pixelSizeChanged(f.view.pixelSize());
    CHECK(QLineF(f.handlePos(1), f.handlePos(8)).length() == doctest::Approx(40 * 0.25));
}

TEST_CASE("drag node: state 4 paints blue, a selected node red, kind 2 two circles")
{
    auto render = [](DragNode2& node) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(20, 20);
        // Painted without style option or widget, so paint() must not rely on either.
        node.paint(&p, nullptr, nullptr);
        return image;
    };
    DragNode2 plain(3, 0, 0, 8);
    CHECK(plain.index() == 3);
    CHECK(plain.boundingRect() == QRectF(-8, -8, 16, 16));
    CHECK(plain.flags().testFlag(QGraphicsItem::ItemIgnoresTransformations));
    CHECK(render(plain).pixelColor(20, 20) == QColor(Qt::white)); // unfilled square
    plain.setState(4);
    CHECK(render(plain).pixelColor(20, 20) == QColor(Qt::blue));
    QGraphicsScene scene;
    scene.addItem(&plain);
    // Qt ignores setSelected() on an item without this flag. State 4 is still set, so the red
    // shows that selection wins over it.
    plain.setFlag(QGraphicsItem::ItemIsSelectable);
    plain.setSelected(true);
    CHECK(render(plain).pixelColor(20, 20) == QColor(Qt::red));
    // The scene owns its items and is destroyed before this stack node, so it would delete the
    // node if it still held it.
    scene.removeItem(&plain);

    DragNode2 ring(0, 0, 0, 8);
    ring.setShapeKind(2);
    ring.setHovered(true);
    const QImage filled = render(ring);
    CHECK(filled.pixelColor(20, 20) == QColor(Qt::black)); // hovered fills in the colour
    CHECK(filled.pixelColor(20, 14) == QColor(Qt::black));
    // This pixel is about 7 out on both axes: inside the square of half-width 8, but more than 8
    // from the centre.
    CHECK(filled.pixelColor(13, 13) == QColor(Qt::white)); // a circle, not the square
}

TEST_CASE("scene-unit drag node: radius follows the pixel size and the owner hears moves")
{
    // Declared before the scene, so it outlives the node that the scene deletes.
    struct Owner : DragNodeOwner
    {
        void nodeMoved(DragNode* n) override { moved << n->index(); }
        void nodeSelectionChanged(DragNode* n) override { selected << n->index(); }
        QList<int> moved, selected;
    } owner;
    QGraphicsScene scene;
    auto* node = new DragNode(nullptr, &owner, 7, 1, 2, 0.5);
    CHECK(node->boundingRect() == QRectF(-2, -2, 4, 4));
    node->setPos(3, 3); // not yet in a scene: nobody is told
    scene.addItem(node);
    node->setPos(4, 4);
    node->setSelected(true);
    // Only the second setPos() counts; adding the node to the scene reports no move either.
    CHECK(owner.moved == QList<int>{7});
    CHECK(owner.selected == QList<int>{7});
    node->setPixelSize(1.0);
    // The radius doubles with the pixel size, from 2 at 0.5 to 4 at 1.0, which is four pixels both
    // times.
    CHECK(node->boundingRect() == QRectF(-4, -4, 8, 8));
    node->setFixedRadius(3);
    CHECK(node->radius() == 3);
}
