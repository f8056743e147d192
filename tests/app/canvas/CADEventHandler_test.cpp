// The view's event handler: clicks and drags out of the raw events, and at most one handler.
#include "../document/docfixture.h"

#include "canvas/CADEventHandler.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"

#include <doctest/doctest.h>

#include <QStringList>

namespace {

// Logs each callback as a word, so a test can compare the whole sequence at once. acceptDrag is
// the answer given to the question whether a drag may begin.
class Recorder : public CADEventHandler
{
public:
    QStringList calls;
    bool acceptDrag = false;
    void attached() override { calls << "attached"; }
    void detached(CADView*) override { calls << "detached"; }
    bool onOtherPress() override
    {
        calls << "other";
        return true;
    }
    bool onClick(CADMouseEvent) override
    {
        calls << "click";
        return true;
    }
    bool onBeginDrag(CADMouseEvent) override
    {
        calls << "begin";
        return acceptDrag;
    }
    void onDrag(CADMouseEvent) override { calls << "drag"; }
    void onDragEnd(CADMouseEvent ev) override
    {
        // The missed release test expects a plain "end", so the handler must pass a Release even
        // when a Move ended the drag.
        calls << (ev.type == CADMouseEvent::Release ? "end" : "end?");
    }
};

// Pixel size 0.5: one pixel is half a unit.
CADMouseEvent ev(int type, double xPixels, bool left = false)
{
    CADMouseEvent e;
    e.type = type;
    e.pixelSize = 0.5;
    // For example 6 pixels become x = 3, and the handler has to divide by pixelSize to get the 6
    // back.
    e.x = xPixels * 0.5;
    e.snapX = 100; // travel is measured on the raw position, never the snapped one
    // This is the state of the button during the event, so a release leaves it false.
    e.leftButton = left;
    return e;
}

} // namespace

// Each subcase runs the test from the top with a fresh Recorder, so no log carries over.
TEST_CASE("event handler: clicks, drags and the missed release")
{
    using E = CADMouseEvent;
    Recorder h;
    SUBCASE("press, 1 pixel, release: a click")
    {
        CHECK(h.handleMouseEvent(ev(E::LeftPress, 0, true)));
        CHECK(h.handleMouseEvent(ev(E::Move, 1, true)));
        CHECK(h.handleMouseEvent(ev(E::Release, 1)));
        CHECK(h.calls == QStringList{"click"});
    }
    SUBCASE("2 pixels is not yet a drag, past it asks until the drag is taken")
    {
        h.handleMouseEvent(ev(E::LeftPress, 0, true));
        // The limit itself still counts as a click: 1 unit / 0.5 = 2 pixels asks nothing, 3 pixels
        // does.
        h.handleMouseEvent(ev(E::Move, 2, true));
        CHECK(h.calls.isEmpty());
        h.handleMouseEvent(ev(E::Move, 3, true));
        h.handleMouseEvent(ev(E::Move, 4, true));
        CHECK(h.calls == QStringList{"begin", "begin"});
        h.acceptDrag = true;
        // The move on which the drag is accepted gives only "begin"; "drag" starts with the next
        // move.
        h.handleMouseEvent(ev(E::Move, 5, true));
        CHECK(h.isDragging());
        h.handleMouseEvent(ev(E::Move, 6, true));
        CHECK(h.handleMouseEvent(ev(E::Release, 6)));
        CHECK(h.calls == QStringList{"begin", "begin", "begin", "drag", "end"});
        CHECK_FALSE(h.isDragging());
    }
    SUBCASE("declined drags end in a click")
    {
        h.handleMouseEvent(ev(E::LeftPress, 0, true));
        h.handleMouseEvent(ev(E::Move, 10, true));
        h.handleMouseEvent(ev(E::Release, 10));
        // Since no drag was taken, the release counts as a click even after 10 pixels of travel.
        CHECK(h.calls == QStringList{"begin", "click"});
    }
    SUBCASE("a move with no button held ends the gesture like a release")
    {
        h.acceptDrag = true;
        h.handleMouseEvent(ev(E::LeftPress, 0, true));
        h.handleMouseEvent(ev(E::Move, 5, true));
        // The button came up where the view could not see it. The handler consumes this move and
        // ends the drag once, so the next move finds no gesture.
        CHECK(h.handleMouseEvent(ev(E::Move, 6, false)));
        CHECK(h.calls == QStringList{"begin", "end"});
        CHECK_FALSE(h.isPressed());
        CHECK_FALSE(h.handleMouseEvent(ev(E::Move, 7, false))); // no gesture: left to the view
    }
    SUBCASE("another button, double clicks and the wheel go to the view")
    {
        CHECK_FALSE(h.handleMouseEvent(ev(E::OtherPress, 0)));
        CHECK_FALSE(h.handleMouseEvent(ev(E::DoubleClick, 0)));
        CHECK_FALSE(h.handleMouseEvent(ev(E::Wheel, 0)));
        CHECK_FALSE(h.handleMouseEvent(ev(E::Release, 0)));
        // onOtherPress returned true, yet the event was still reported as unhandled above. The
        // release without a press gives no click.
        CHECK(h.calls == QStringList{"other"});
    }
}

TEST_CASE("event handler: one at a time on the view, never owned by it")
{
    doctests::DocFixture f;
    CADView view(f.doc->scene());
    Recorder first;
    Recorder second;
    view.setEventHandler(&first);
    CHECK(view.eventHandler() == &first);
    CHECK(first.view() == &view);
    view.setEventHandler(&second);
    CHECK(view.eventHandler() == &second);
    // Installing a second handler detaches the first, which must then forget its view.
    CHECK(first.view() == nullptr);
    CHECK(first.calls == QStringList{"attached", "detached"});
    CHECK(second.calls == QStringList{"attached"});

    // Removing reports whether the installed one was meant; it goes either way.
    CHECK_FALSE(view.removeEventHandler(&first));
    // The call named first while second was installed: it returned false and still emptied the
    // slot, so second has to be installed again below.
    CHECK(view.eventHandler() == nullptr);
    view.setEventHandler(&second);
    CHECK(view.removeEventHandler(&second));

    // A handler destroyed while installed leaves the view without one.
    {
        CADEventHandlerCallback callback;
        int attached = 0, detached = 0;
        callback.onAttached = [&] { ++attached; };
        callback.onDetached = [&](CADView*) { ++detached; };
        callback.onEvent = [](CADMouseEvent) { return true; };
        view.setEventHandler(&callback);
        CHECK(attached == 1);
        CHECK(callback.handleMouseEvent(CADMouseEvent()));
        view.setEventHandler(nullptr);
        CHECK(detached == 1);
        // Installed once more so that the end of this block destroys the callback while the view
        // still points to it.
        view.setEventHandler(&callback);
    }
    CHECK(view.eventHandler() == nullptr);

    CADEventHandlerCallback empty;
    // With no onEvent set the event counts as unhandled; calling an empty std::function would
    // throw.
    CHECK_FALSE(empty.handleMouseEvent(CADMouseEvent()));
}
