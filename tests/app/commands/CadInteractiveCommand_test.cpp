// Interactive commands: clicks against drags by the 2 pixel threshold, drag targets, the lost
// release, and snapping that leaves the dragged selection out.
#include "../canvas/snaptest.h"
#include "testcommands.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/DragTarget.h"
#include "commands/base/CadInteractiveCommand.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <functional>
#include <vector>

using E = CADMouseEvent;

namespace {

// Feeds hand-made mouse events to an interactive command and checks which handler they reach. The
// probe's handlers note the event's x in calls, so a test compares the whole order of calls at
// once, and the return of handleMouseEvent tells whether the command took the event. A gesture is
// a press, then moves, then a release, and setRunning has to come first, because a command that is
// not running takes nothing. The last test sends Qt mouse events through a CADView whose window
// names the probe as its current command.
class Probe : public CadInteractiveCommand
{
public:
    Probe() : CadInteractiveCommand(UndoAllowed) {}

    std::vector<std::string> commandNames() const override { return {"InteractiveProbe"}; }
    void forceEnd() override {}
    // The note holds scene units, not pixels: at half a millimetre per pixel, a move to 6 px reads
    // "move 3".
    bool handleMouseMove(CADMouseEvent& e) override
    {
        calls << QString("move %1").arg(e.x);
        return moveTaken;
    }
    bool handleRightClick(CADMouseEvent) override
    {
        calls << "right";
        return rightTaken;
    }
    bool handleClick(CADMouseEvent e) override
    {
        calls << QString("click %1").arg(e.x);
        // Kept apart from calls so that a test can see the type the handler was given, which for a
        // lost release is Release and not Move.
        clickTypes.push_back(e.type);
        return true;
    }
    // Both functions of the target capture this probe, so the target must not be called after the
    // probe is gone. A null return does not cancel the gesture: the next move asks again, and the
    // release then counts as a click.
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent e) override
    {
        calls << QString("begin %1").arg(e.x);
        if (!giveTarget)
            return nullptr;
        return std::make_shared<DragTargetFn>(
            [this](CADMouseEvent d) { calls << QString("drag %1").arg(d.x); },
            [this](CADMouseEvent d) { calls << QString("end %1").arg(d.x); });
    }

    // Runs inside execute, which lets a test act while the command is running. Tests that only
    // call setRunning leave it empty.
    std::function<void()> body;
    QStringList calls;
    std::vector<int> clickTypes;
    bool giveTarget = true;
    bool moveTaken = false;
    bool rightTaken = false;

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc*, CadCommandContext) override
    {
        if (body)
            body();
        return CommandResult::success();
    }
};

// A view at half a millimetre per pixel over a document the test fills by hand.
struct ViewFixture
{
    ViewFixture()
    {
        scene.attachDocument(&doc);
        view.setPixelSize(0.5);
    }
    // x and y in pixels from the scene origin.
    E ev(int type, double px, bool left = false, bool right = false, double py = 0.0)
    {
        E e;
        e.view = &view;
        e.type = type;
        e.x = e.snapX = px * view.pixelSize();
        e.y = e.snapY = py * view.pixelSize();
        e.pixelSize = view.pixelSize();
        e.leftButton = left;
        e.rightButton = right;
        return e;
    }
    // The order of these three matters: the scene refers to the document and the view to the
    // scene, and members are destroyed in reverse, so the user always goes before what it uses.
    canvastests::ListDocument doc;
    DocScene scene{0, 0, 400, 400};
    CADView view{&scene};
};

struct Step
{
    int type;
    // Counted from the scene origin, not from the step before.
    double px;
    bool left;
    bool right;
};

} // namespace

TEST_CASE("interactive command: clicks, drags, drag targets and the lost release")
{
    struct Case
    {
        const char* what;
        bool giveTarget;
        std::vector<Step> steps;
        QStringList calls;
        const char* consumed; // y or n per step
    };
    // The threshold is strict and counts from the press: 2.0 px is still a click, 2.5 px is a
    // drag. The move that crosses it becomes the begin event with its own position, 2.5 * 0.5 =
    // 1.25, and is not repeated as a drag call.
    const Case cases[] = {
        {"1.9 px is a click, given the release",
         true,
         {{E::LeftPress, 0, true, false}, {E::Move, 1.9, true, false}, {E::Release, 1.9, false, false}},
         {"click 0.95"},
         "yyy"},
        {"2.0 px is still a click",
         true,
         {{E::LeftPress, 0, true, false}, {E::Move, 2.0, true, false}, {E::Release, 2.0, false, false}},
         {"click 1"},
         "yyy"},
        {"2.5 px begins the drag with the move; the target gets the rest",
         true,
         {{E::LeftPress, 0, true, false},
          {E::Move, 2.5, true, false},
          {E::Move, 4, true, false},
          {E::Release, 4, false, false}},
         {"begin 1.25", "drag 2", "end 2"},
         "yyyy"},
        {"a null target asks again and the release becomes a click",
         false,
         {{E::LeftPress, 0, true, false},
          {E::Move, 2.5, true, false},
          {E::Move, 4, true, false},
          {E::Release, 4, false, false}},
         {"begin 1.25", "begin 2", "click 2"},
         "yyyy"},
        {"a move with no button ends the drag",
         true,
         {{E::LeftPress, 0, true, false}, {E::Move, 3, true, false}, {E::Move, 4, false, false}},
         {"begin 1.5", "end 2"},
         "yyy"},
        {"a move with no button ends the click",
         true,
         {{E::LeftPress, 0, true, false}, {E::Move, 1, false, false}},
         {"click 0.5"},
         "yy"},
        {"a move with the right button held is no lost release",
         true,
         {{E::LeftPress, 0, true, false}, {E::Move, 1, false, true}, {E::Release, 1, false, false}},
         {"click 0.5"},
         "yyy"},
        {"another button goes to handleRightClick; its release is not taken",
         true,
         {{E::OtherPress, 0, false, true}, {E::Release, 0, false, false}},
         {"right"},
         "nn"},
        {"moves with no press pending go to handleMouseMove",
         true,
         {{E::Move, 6, false, false}},
         {"move 3"},
         "n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ViewFixture f;
        // A spacing of 1000 leaves no grid point but the origin near these events. The calls note
        // x and not snapX, so even a snap to the origin would not change them.
        f.doc.grid = 1000;
        Probe probe;
        probe.setRunning();
        probe.giveTarget = c.giveTarget;
        QString consumed;
        for (const Step& s : c.steps) {
            // Not const: handleMouseEvent takes the event by reference and may write the snapped
            // position or another type into it.
            E e = f.ev(s.type, s.px, s.left, s.right);
            consumed += probe.handleMouseEvent(e) ? "y" : "n";
        }
        CHECK(probe.calls == c.calls);
        CHECK(consumed == QString(c.consumed));
        // Holds for every row, also for the drag that ended by a move without a button.
        CHECK_FALSE(probe.isDragging());
        probe.finishCommand();
    }
}

TEST_CASE("interactive command: the threshold in pixels of the view, snapping and what is never taken")
{
    // doctest runs the case anew for each subcase, so each has a fresh view and probe. The first
    // subcase stands before setRunning because it needs a command that is not running.
    ViewFixture f;
    Probe probe;

    SUBCASE("a command that is not running takes nothing and does not snap")
    {
        f.doc.grid = 10;
        E e = f.ev(E::LeftPress, 42);
        CHECK_FALSE(probe.handleMouseEvent(e));
        // x is 21 and the grid 10, so a running command would have moved snapX to 20.
        CHECK(e.snapX == e.x);
        CHECK(e.snapPoint.kind == SnapPoint::None);
        CHECK(probe.calls.isEmpty());
    }

    probe.setRunning();

    SUBCASE("the same scene distance counts as more pixels when zoomed in")
    {
        f.doc.grid = 1000;
        // The events do not set their own pixelSize in either round, so the different outcome can
        // only come from the view: 1.5 / 1.0 is 1.5 px, a click, and 1.5 / 0.5 is 3 px, a drag.
        for (double pixelSize : {1.0, 0.5}) {
            CAPTURE(pixelSize);
            f.view.setPixelSize(pixelSize);
            probe.calls.clear();
            E press;
            press.view = &f.view;
            press.type = E::LeftPress;
            E move = press;
            move.type = E::Move;
            move.leftButton = true;
            move.x = move.snapX = 1.5; // 1.5 px, then 3 px
            E up = move;
            up.type = E::Release;
            up.leftButton = false;
            probe.handleMouseEvent(press);
            probe.handleMouseEvent(move);
            probe.handleMouseEvent(up);
            CHECK(probe.calls ==
                  (pixelSize == 1.0 ? QStringList{"click 1.5"} : QStringList{"begin 1.5", "end 1.5"}));
        }
    }

    SUBCASE("double clicks and wheel turns are snapped and remembered, never taken")
    {
        f.doc.grid = 10;
        for (int type : {int(E::DoubleClick), int(E::Wheel)}) {
            CAPTURE(type);
            E e = f.ev(type, 42, false, false, 38); // (21, 19)
            CHECK_FALSE(probe.handleMouseEvent(e));
            CHECK(QPointF(e.snapX, e.snapY) == QPointF(20, 20));
            CHECK(e.snapPoint.kind == SnapPoint::Grid);
            // The raw position is remembered, not the grid point (20, 20) the event was snapped
            // to.
            CHECK(probe.lastMousePosition() == QPointF(21, 19));
        }
        CHECK(probe.calls.isEmpty());
    }

    SUBCASE("the lost release reads as a release afterwards")
    {
        f.doc.grid = 1000;
        E press = f.ev(E::LeftPress, 0, true);
        probe.handleMouseEvent(press);
        // The left button defaults to not held, and with a press pending that is how a lost
        // release shows itself.
        E lost = f.ev(E::Move, 1);
        CHECK(probe.handleMouseEvent(lost));
        // The type is rewritten in the caller's own event, so whoever handles it next sees a
        // release too.
        CHECK(lost.type == E::Release);
        CHECK(probe.clickTypes == std::vector<int>{E::Release});
    }

    SUBCASE("a drag never snaps to the selection's own points, but to other elements'")
    {
        f.doc.grid = 1000;
        auto dragged = canvastests::circle("dragged", 50, 50, 5);
        auto other = canvastests::circle("other", 80, 50, 5);
        f.doc.elements = {dragged, other};
        f.doc.selection = {dragged};
        // The lists were filled by hand, so the view collects its snap points only now, once
        // elements and selection are both in place.
        f.view.rebuildSnapPoints();

        E press = f.ev(E::LeftPress, 101, true, false, 100); // (50.5, 50)
        probe.handleMouseEvent(press);
        CHECK(QPointF(press.snapX, press.snapY) == QPointF(50, 50)); // no drag yet: the centre counts
        // 20 px from the press, far over the threshold, so this move begins the drag.
        E start = f.ev(E::Move, 121, true, false, 100);
        probe.handleMouseEvent(start);
        REQUIRE(probe.isDragging());
        // The same place as the press, which did snap to (50, 50). With the drag under way the
        // selected circle's centre no longer counts, and x stays 50.5.
        E own = f.ev(E::Move, 101, true, false, 100);
        probe.handleMouseEvent(own);
        CHECK(own.snapPoint.kind == SnapPoint::None);
        CHECK(own.snapX == 50.5);
        E near = f.ev(E::Move, 161, true, false, 100); // (80.5, 50)
        probe.handleMouseEvent(near);
        CHECK(QPointF(near.snapX, near.snapY) == QPointF(80, 50));
        E up = f.ev(E::Release, 161, false, false, 100);
        probe.handleMouseEvent(up);
        CHECK_FALSE(probe.isDragging());
    }
    probe.finishCommand();
}

TEST_CASE("interactive command: snap points of its own only while it runs")
{
    cmdtests::RecordingWindow window;
    Probe probe;
    probe.addSnapPoints({SnapPoint{1, 1, SnapPoint::Node}});
    CHECK(window.view()->commandSnapPoints().isEmpty());

    // No list has the size -1, so the checks below also fail if the body never ran.
    int during = -1;
    int afterClear = -1;
    probe.body = [&] {
        probe.addSnapPoints({SnapPoint{1, 1, SnapPoint::Node}, SnapPoint{2, 2, SnapPoint::End}});
        probe.addSnapPoints({SnapPoint{3, 3, SnapPoint::Node}});
        during = window.view()->commandSnapPoints().size();
        probe.clearSnapPoints();
        afterClear = window.view()->commandSnapPoints().size();
        // Left in the list when the body returns, so that the last check sees the end of the run
        // empty it and not clearSnapPoints.
        probe.addSnapPoints({SnapPoint{4, 4, SnapPoint::Node}});
    };
    CHECK(probe.execute(&window, nullptr, CadCommandContext()).status == 0);
    // Two points and one more. The point added before the run would make it four, so that one was
    // not kept for later.
    CHECK(during == 3);
    CHECK(afterClear == 0);
    CHECK(window.view()->commandSnapPoints().isEmpty()); // a completed run empties them
}

TEST_CASE("drag targets from functions")
{
    QStringList seen;
    E e;
    e.x = 7;
    const std::shared_ptr<DragTarget> plain =
        make_drag_target([&](E d) { seen << QString("drag %1").arg(d.x); });
    plain->onDrag(e);
    plain->onDragEnd(e); // an end step that does nothing
    CHECK(seen == QStringList{"drag 7"});

    DragTargetFn noEnd([&](E) { seen << "drag"; }, {});
    CHECK_THROWS_AS(noEnd.onDragEnd(e), std::bad_function_call);
    DragTargetFn noDrag({}, [&](E) { seen << "end"; });
    CHECK_THROWS_AS(noDrag.onDrag(e), std::bad_function_call);
}

namespace {

// A window whose running command is the probe.
struct ProbeHost : cmdtests::RecordingWindow
{
    CommandInput* currentCommand() const override { return command; }
    // Not owned; null until a test puts its own probe here, which must then outlive the events
    // sent.
    CommandInput* command = nullptr;
};

// Delivers at once, so the handlers have run when this returns. Qt wants the button that changed
// and the buttons still held: a move has NoButton with Left held, a release has Left with none
// held.
void sendMouse(CADView& view, QEvent::Type type, QPoint pixel, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, pixel, view.viewport()->mapToGlobal(pixel), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
}

} // namespace

TEST_CASE("interactive command: the design view hands it the mouse first")
{
    ProbeHost host;
    CADView& view = *host.view();
    view.setCommandWindow(&host);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(200, 200);
    // All snapping off, so that only the mouse distance decides the outcome.
    view.setSnapOptions(SnapOptions{false, false, false});
    Probe probe;
    probe.setRunning();
    host.command = &probe;

    const QPoint p(100, 100);
    // One pixel diagonally is 1.41 pixels: a click.
    sendMouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, p + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, p + QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
    // The size is required first because the next line indexes the list. The small move itself
    // leaves no call.
    REQUIRE(probe.calls.size() == 1);
    CHECK(probe.calls[0].startsWith("click"));

    probe.calls.clear();
    sendMouse(view, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, p + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, p + QPoint(6, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, p + QPoint(6, 0), Qt::LeftButton, Qt::NoButton);
    REQUIRE(probe.calls.size() == 3);
    // Only the start of the text is compared, as the number after it depends on how the view maps
    // pixels to the scene.
    CHECK(probe.calls[0].startsWith("begin"));
    CHECK(probe.calls[1].startsWith("drag"));
    CHECK(probe.calls[2].startsWith("end"));
    probe.finishCommand();
}
