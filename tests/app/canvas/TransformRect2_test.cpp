// The nine-handle frame: which press grabs which handle, and what moving, scaling and rotating
// drags make of the frame's transform. Handles of a 40 × 20 frame at the origin: 0 (20, 10),
// 1 (40, 10), 2 (40, 20), 3 (20, 20), 4 (0, 20), 5 (0, 10), 6 (0, 0), 7 (20, 0), 8 (40, 0).
#include "canvas/DragNode.h"
#include "canvas/TransformRect2.h"

#include <doctest/doctest.h>

#include <QGraphicsScene>
#include <QLineF>
#include <QSignalSpy>

namespace {

// A 40 × 20 frame at the origin, placed in a scene of its own. The scene takes ownership of the
// frame when it is added, so nothing here deletes it. Tests that need a mode other than moving set
// it after construction.
struct Frame
{
    Frame()
    {
        scene.addItem(frame);
        frame->setTransform(QTransform(), QRectF(0, 0, 40, 20));
    }
    // Press, one move, release; whether the press grabbed a handle.
    bool dragTo(QPointF from, QPointF to)
    {
        // The press may shift the point it is given onto the handle. Since from is a copy, the
        // caller's value stays as it was.
        if (!frame->beginDrag(from))
            return false;
        frame->drag(to);
        frame->endDrag();
        return true;
    }
    // Maps a point of the untransformed rectangle to where the frame's current transform puts it.
    QPointF at(QPointF item) const { return frame->mapToScene(item); }

    QGraphicsScene scene;
    TransformRect2* frame = new TransformRect2(nullptr);
};

bool near(QPointF a, QPointF b, double tol = 1e-9)
{
    return QLineF(a, b).length() < tol;
}

} // namespace

TEST_CASE("transform frame: a press grabs the first visible handle nearer than 7.5 scene units")
{
    struct Case
    {
        QPointF press;
        int mode;
        int grabbed; // -1: none
    };
    // The limit is exclusive: 7.49 away grabs, exactly 7.5 does not. The point (10, 5) is about
    // 11.2 from the four nearest handles and so hits none. In rotate mode the corners are 10 away
    // from (40, 10), while (40, 1) is only 1 from corner 8.
    const Case cases[] = {
        {{-7.49, 0}, TransformRect2::Move, 6},
        {{-7.5, 0}, TransformRect2::Move, -1},
        {{20, 20 + 7.49}, TransformRect2::Move, 3},
        {{20, 27.5}, TransformRect2::Move, -1},
        {{10, 5}, TransformRect2::Move, -1},
        {{40, 10}, TransformRect2::Move, 1},
        // Rotate mode hides the edge handles: the right middle is out of reach of the others.
        {{40, 10}, TransformRect2::Rotate, -1},
        {{40, 1}, TransformRect2::Rotate, 8},
    };
    for (const Case& c : cases) {
        CAPTURE(c.press);
        CAPTURE(c.mode);
        Frame f;
        f.frame->setMode(c.mode);
        QSignalSpy began(f.frame, &TransformRect2::beginTransform);
        // Passed as a variable because a successful press moves it onto the handle's scene
        // position; a miss leaves it alone.
        QPointF p = c.press;
        CHECK(f.frame->beginDrag(p) == (c.grabbed >= 0));
        CHECK(f.frame->activeHandle() == c.grabbed);
        CHECK(began.count() == (c.grabbed >= 0 ? 1 : 0));
        if (c.grabbed >= 0)
            CHECK(p == f.frame->handle(c.grabbed)->scenePos());
        else
            CHECK(p == c.press);
    }

    Frame small;
    small.frame->setTransform(QTransform(), QRectF(0, 0, 4, 2));
    // Corner 2 lies exactly here and the centre (2, 1) is about 2.24 away, yet handle 0 is
    // grabbed: the search takes the first handle in reach by index, not the closest.
    QPointF corner(4, 2); // every handle is in reach: the centre wins
    REQUIRE(small.frame->beginDrag(corner));
    CHECK(small.frame->activeHandle() == 0);

    Frame hidden;
    // Hiding the frame hides its child handles too, so a press right on the centre finds nothing
    // visible.
    hidden.frame->hide();
    QPointF centre(20, 10);
    CHECK_FALSE(hidden.frame->beginDrag(centre));
}

TEST_CASE("transform frame: scale drags act about the opposite point and never mirror")
{
    struct Case
    {
        const char* name;
        QPointF from, to;
        double sx, sy; // expected scale about the anchor
        QPointF anchor;
        bool changes;
    };
    // A corner scales both axes by one factor, an edge only its own axis. Halving the right edge
    // takes 40 to 20 and ignores the vertical move to 3. Pulling a corner through its anchor to
    // (-80, -40) gives 2, not -2. The drag to (-10, 20) is perpendicular to the diagonal (40, 20),
    // as -400 + 400 = 0, so the factor would be zero and the frame is left as it is. For the top
    // edge, 4e-5 / 20 is 2e-6, while 1e-9 / 20 falls below the smallest factor, 1e-6.
    const Case cases[] = {
        {"corner to twice its distance", {40, 20}, {80, 40}, 2, 2, {0, 0}, true},
        {"corner pulled through its anchor grows again", {40, 20}, {-80, -40}, 2, 2, {0, 0}, true},
        {"pointer projected onto the anchor: unchanged", {40, 20}, {-10, 20}, 1, 1, {0, 0}, false},
        {"right edge to half", {40, 10}, {20, 3}, 0.5, 1, {0, 10}, true},
        {"top edge just above the clamp", {20, 20}, {20, 4e-5}, 1, 2e-6, {20, 0}, true},
        {"top edge below the clamp", {20, 20}, {20, 1e-9}, 1, 1e-6, {20, 0}, true},
        {"left edge onto the anchor: unchanged", {0, 10}, {40, 10}, 1, 1, {40, 10}, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Frame f;
        f.frame->setMode(TransformRect2::Scale);
        QSignalSpy updates(f.frame, &TransformRect2::updateTransform);
        QSignalSpy ends(f.frame, &TransformRect2::endTransform);
        REQUIRE(f.dragTo(c.from, c.to));
        // A drag that changes nothing emits no update, yet its release still reports one end.
        CHECK(updates.count() == (c.changes ? 1 : 0));
        CHECK(ends.count() == 1);
        const QTransform t = f.frame->transform();
        // With scale(0) the tolerance is purely relative. The default would allow an absolute
        // error of about 1e-9, a full thousandth of the smallest factor 1e-6.
        CHECK(t.m11() == doctest::Approx(c.sx).epsilon(1e-9).scale(0));
        CHECK(t.m22() == doctest::Approx(c.sy).epsilon(1e-9).scale(0));
        CHECK(t.m11() > 0);
        CHECK(t.m22() > 0);
        // The opposite point must stay put, which the two factors alone would not show.
        CHECK(near(t.map(c.anchor), c.anchor, 1e-6));
    }
}

TEST_CASE("transform frame: move mode follows the grabbed handle; a zero step emits nothing")
{
    Frame f;
    QSignalSpy updates(f.frame, &TransformRect2::updateTransform);
    QSignalSpy ends(f.frame, &TransformRect2::endTransform);
    QPointF press(41, 21); // corner 2, pressed 1.4 off
    REQUIRE(f.frame->beginDrag(press));
    CHECK(press == QPointF(40, 20));
    // The drag starts from the handle, not from the raw press, so a move to (40, 20) is a zero
    // step.
    f.frame->drag(QPointF(40, 20));
    CHECK(updates.isEmpty());
    f.frame->drag(QPointF(50, 25));
    REQUIRE(updates.count() == 1);
    // Measured from the snapped corner: (50, 25) minus (40, 20). From the raw press it would have
    // been (9, 4).
    CHECK(f.frame->transform() == QTransform::fromTranslate(10, 5));
    REQUIRE(f.frame->endDrag());
    REQUIRE(ends.count() == 1);
    CHECK(ends[0][0].value<QTransform>() == QTransform::fromTranslate(10, 5));
    CHECK(f.frame->activeHandle() == -1);
    // Once the drag is over, a further release or move is refused and changes nothing.
    CHECK_FALSE(f.frame->endDrag());
    CHECK_FALSE(f.frame->drag(QPointF(0, 0)));

    // A release right after the press still ends the drag with the unchanged transform.
    QPointF again(50, 25);
    // Corner 2 now stands at (50, 25), because the earlier drag moved the frame by (10, 5).
    REQUIRE(f.frame->beginDrag(again));
    REQUIRE(f.frame->endDrag());
    CHECK(ends.count() == 2);

    // Resetting the placement mid-drag ends it silently.
    QPointF third(50, 25);
    REQUIRE(f.frame->beginDrag(third));
    f.frame->setTransform(QTransform(), QRectF(0, 0, 40, 20));
    CHECK_FALSE(f.frame->isDragging());
    CHECK_FALSE(f.frame->endDrag());
    // Still two: the reset dropped the drag without emitting an end signal, and the late release
    // added none.
    CHECK(ends.count() == 2);
}

TEST_CASE("transform frame: rotate mode turns about a pivot moved by the centre handle")
{
    Frame f;
    f.frame->setMode(TransformRect2::Rotate);
    // The mode changes the handles' looks as well: centre, corners and the hidden edge handles
    // each have their own kind.
    CHECK(f.frame->handle(0)->shapeKind() == 2);
    CHECK(f.frame->handle(2)->shapeKind() == 1);
    CHECK_FALSE(f.frame->handle(1)->isVisible());
    CHECK(f.frame->handle(1)->shapeKind() == 0);
    QSignalSpy updates(f.frame, &TransformRect2::updateTransform);
    QSignalSpy pivotSignal(f.frame, &TransformRect2::centerPointMoved);

    // The pivot goes to (-10, 0) without a transform change.
    CHECK(f.dragTo(QPointF(20, 10), QPointF(-10, 0)));
    CHECK(updates.isEmpty());
    CHECK(f.frame->centrePoint() == QPointF(-10, 0));
    CHECK(f.frame->handle(0)->scenePos() == QPointF(-10, 0));

    // Corner 2 turned a quarter counter-clockwise about the pivot.
    CHECK(f.dragTo(QPointF(40, 20), QPointF(-30, 50)));
    CHECK(updates.count() == 1);
    CHECK(pivotSignal.isEmpty());
    // Seen from the pivot (-10, 0), the corner is at (50, 20). A quarter turn makes that (-20,
    // 50), which is (-30, 50) in the scene.
    CHECK(near(f.at(QPointF(40, 20)), QPointF(-30, 50), 1e-4));
    CHECK(near(f.frame->handle(0)->scenePos(), QPointF(-10, 0), 1e-4));
    // The handles stay on the rotated rectangle and are counter-rotated by its angle.
    for (int i = 1; i < TransformRect2::kHandleCount; ++i) {
        CAPTURE(i);
        // Undoing the frame's 90 degrees means a turn by -90, so the cosine in m11 is 0 and the
        // sine in m12 is -1. The loop leaves out handle 0, which stands on the pivot rather than
        // on the rectangle.
        const QTransform own = f.frame->handle(i)->transform();
        CHECK(own.m11() == doctest::Approx(0).epsilon(1e-6));
        CHECK(own.m12() == doctest::Approx(-1).epsilon(1e-6));
    }
    CHECK(near(f.frame->handle(8)->scenePos(), f.at(QPointF(40, 0)), 1e-9));

    // A new mode puts the pivot back at the centre.
    f.frame->setMode(TransformRect2::Rotate);
    // Setting the mode the frame already has still resets the pivot, here to the centre of the
    // rotated rectangle.
    CHECK(near(f.frame->centrePoint(), f.at(QPointF(20, 10)), 1e-9));
}

TEST_CASE("transform frame model: presses are always taken, moves and releases only while dragging")
{
    QGraphicsScene scene;
    auto* frame = new TransformRectModel(nullptr, nullptr);
    scene.addItem(frame);
    frame->setTransform(QTransform(), QRectF(0, 0, 40, 20));
    QSignalSpy away(frame, &TransformRectModel::clickedAway);
    CADMouseEvent ev;
    ev.type = CADMouseEvent::Move;
    // Before any press there is no drag, so a move and a release are both left for others to
    // handle.
    CHECK_FALSE(frame->handleMouseEvent(ev));
    ev.type = CADMouseEvent::Release;
    CHECK_FALSE(frame->handleMouseEvent(ev));
    ev.type = CADMouseEvent::LeftPress;
    ev.x = 10;
    ev.y = 5;
    // This press misses every handle, yet it is taken and reported as a click away from the frame.
    CHECK(frame->handleMouseEvent(ev));
    CHECK(away.count() == 1);
    ev.x = 20;
    ev.y = 10;
    // A press on the centre handle starts a drag, so the count of clicks away stays at one.
    CHECK(frame->handleMouseEvent(ev));
    CHECK(away.count() == 1);
    ev.type = CADMouseEvent::Move;
    // Only x changes; y is still 10 from the press, which makes the step (5, 0).
    ev.x = 25;
    CHECK(frame->handleMouseEvent(ev));
    for (const int other :
         {int(CADMouseEvent::OtherPress), int(CADMouseEvent::DoubleClick), int(CADMouseEvent::Wheel)}) {
        // Refused even in the middle of a drag, and without ending it: the release below is still
        // accepted.
        ev.type = other;
        CHECK_FALSE(frame->handleMouseEvent(ev));
    }
    ev.type = CADMouseEvent::Release;
    CHECK(frame->handleMouseEvent(ev));
    CHECK(frame->transform() == QTransform::fromTranslate(5, 0));
}
