// The design view's own mouse and key handling: selection by click and band, dragging the
// selection as one undo entry, panning, wheel zoom, hover and keys; and who sees an event first.
#include "viewinputfixture.h"

#include "canvas/CADEventHandler.h"
#include "canvas/items/Cursor.h"
#include "canvas/items/ElementItem.h"

#include "cad2d/ElementGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <doctest/doctest.h>

#include <QGraphicsRectItem>

#include <cmath>

using canvastests::InputFixture;

namespace {

// A, B ungrouped; C and D one group; L on a locked layer. Squares of 10 mm.
struct Design : InputFixture
{
    // C and D carry the same group string, which is what ties them together in the selection
    // tests. The batch is run last so that the view knows the elements before the first event;
    // until then it works with stale data.
    Design()
    {
        add("A", 0, 0);
        add("B", 30, 0);
        add("C", 60, 0)->setGroups({"{g}"});
        add("D", 90, 0)->setGroups({"{g}"});
        add("L", 0, 30, locked);
        doctests::runBatch();
    }
    // Back to the design as made: nothing selected, no history, normal mode, every snap on.
    void reset(const QStringList& selection = {})
    {
        // Undoing comes before clearing, because the undo entries are what brings moved elements
        // back. The recorded calls are emptied last, so that nothing done during the reset shows
        // up in a test's expectations.
        while (doc.canUndo())
            doc.undo();
        doc.clearUndo();
        view.guiNormal();
        view.setSnapOptions(SnapOptions{});
        select(selection);
        window.calls.clear();
    }
    std::shared_ptr<DocElementEx> element(const QString& name) const
    {
        for (const auto& e : doc.elements())
            if (names.at(e.get()) == name)
                return e;
        // An unknown name gives a null pointer here, and an empty rectangle in bounds().
        return {};
    }
    QRectF bounds(const QString& name) const
    {
        for (const auto& e : doc.elements())
            if (names.at(e.get()) == name)
                return e->geometry()->boundingRect();
        return {};
    }
};

// Points on the outlines, and one farther than the hit band (12.5 pixels) from all of them.
const QPointF onA(5, 0), onB(35, 0), onC(65, 0), onD(95, 0), onL(5, 30), empty(20, -20);

} // namespace

TEST_CASE("view input: clicks and Shift clicks select")
{
    struct Case
    {
        const char* what;
        QStringList before;
        QPointF at;
        bool shift;
        QStringList after;
    };
    // A group is selected and removed as a whole, whichever member is clicked. Clicking the locked
    // element still clears the old selection, just as empty space does.
    const Case cases[] = {
        {"empty space clears", {"A", "B"}, empty, false, {}},
        {"empty space with Shift keeps", {"A", "B"}, empty, true, {"A", "B"}},
        {"an unselected element replaces the selection", {"A"}, onB, false, {"B"}},
        {"a selected element keeps the selection", {"A", "B"}, onA, false, {"A", "B"}},
        {"a grouped element brings its group", {"A"}, onC, false, {"C", "D"}},
        {"Shift adds an unselected element", {"A"}, onB, true, {"A", "B"}},
        {"Shift removes a selected element", {"A", "B"}, onA, true, {"B"}},
        {"Shift adds a whole group", {"A"}, onD, true, {"A", "C", "D"}},
        {"Shift removes a whole group", {"A", "C", "D"}, onC, true, {"A"}},
        {"a locked element is hit but not selected", {"A"}, onL, false, {}},
    };
    // All cases share one design, so each has to begin with a reset to its own starting selection.
    Design f;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.reset(c.before);
        f.click(c.at, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        CHECK(f.selected() == c.after);
        // Selecting is not an undoable step.
        CHECK(f.doc.undoStack().undoList().isEmpty());
    }
}

// Up means towards larger y. A's right edge is at x = 10: a downward band ending at x = 8 is 2 mm
// short and still takes A, while one ending at x = 5 is 5 mm short and does not. Without Shift, a
// band that takes nothing also clears the old selection.
TEST_CASE("view input: a band drawn up crosses, drawn down encloses with 20 pixels of slack")
{
    struct Case
    {
        const char* what;
        QStringList before;
        QPointF from, to;
        bool shift;
        QStringList after;
    };
    // Every band starts in empty space, more than the hit band away from any outline.
    const Case cases[] = {
        {"up, touching A", {"B"}, {-8, -8}, {2, 2}, false, {"A"}},
        {"up with Shift adds", {"B"}, {-8, -8}, {2, 2}, true, {"A", "B"}},
        {"down over the same corner takes nothing", {"B"}, {-8, 2}, {2, -8}, false, {}},
        {"down, short of A's far edges: the slack lets A in", {}, {-8, 18}, {8, 2}, false, {"A"}},
        {"down, farther short: beyond the slack", {}, {-8, 18}, {5, 2}, false, {}},
        {"down around A and B", {}, {-8, 18}, {48, -8}, false, {"A", "B"}},
        {"up touching C takes its group", {}, {52, -8}, {62, 2}, false, {"C", "D"}},
        {"a locked element in the band stays out", {}, {-8, 22}, {2, 32}, false, {}},
    };
    Design f;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.reset(c.before);
        const Qt::KeyboardModifiers m = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
        // The press already prepares the band, but a plain click must not flash it on screen.
        f.press(c.from, m);
        QGraphicsRectItem* band = f.view.rubberBand();
        REQUIRE(band);
        CHECK_FALSE(band->isVisible()); // hidden until the pointer moves
        f.moveTo(c.to);
        CHECK(band->isVisible());
        // The corners go through raw() because the pointer can only stand on whole pixels.
        // Normalising makes upward and downward bands compare alike.
        CHECK(band->rect() == QRectF(f.raw(c.from), f.raw(c.to)).normalized());
        f.release(c.to, m);
        CHECK_FALSE(band->isVisible());
        CHECK(f.selected() == c.after);
    }
}

TEST_CASE("view input: dragging the selection is one undo entry, snapping to others only")
{
    struct Case
    {
        const char* what;
        SnapOptions snap;
        QStringList selection;
        QPointF pressAt, moveTo;
        QPointF expectedShift; // NaN: the raw pointer travel
    };
    // Marks a case where no snap may happen, so that the expected shift is computed from the
    // pointer's travel at run time.
    const double raw = std::nan("");
    // In the second case the pointer ends near B's corner, so A's grabbed corner goes to exactly
    // (30, 0) and the shift is not (29.6, 0.3). In the third it ends near (10, 0), a corner of A
    // itself; snapping there would give a shift of (10, 0) instead of the raw travel.
    const Case cases[] = {
        {"no snap: both selected move with the pointer",
         {false, false, false},
         {"A", "B"},
         {0, 0},
         {10, 0},
         {10, 0}},
        {"onto another element's corner", {true, false, true}, {"A"}, {0, 0}, {29.6, 0.3}, {30, 0}},
        {"never onto its own corner", {true, false, true}, {"A"}, {0, 0}, {10.6, 0.4}, {raw, raw}},
    };
    Design f;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.reset(c.selection);
        f.view.setSnapOptions(c.snap);
        // Taken before the press, since the elements move during the drag and these are the only
        // record of where they were.
        const QRectF a0 = f.bounds("A"), b0 = f.bounds("B"), c0 = f.bounds("C");
        f.press(c.pressAt);
        // Several steps, one entry.
        f.moveTo((c.pressAt + c.moveTo) / 2);
        f.moveTo(c.moveTo);
        f.release(c.moveTo);
        const auto& entries = f.doc.undoStack().undoList();
        // Two moves and a release must merge into a single entry; REQUIRE also protects the
        // front() below.
        REQUIRE(entries.size() == 1);
        CHECK(entries.front()->name == "Change Geometry");
        // The number is the count of dragged elements, so the first case gives "commit 2".
        CHECK(f.window.calls == QStringList{QString("commit %1").arg(c.selection.size())});
        QPointF shift = c.expectedShift;
        // NaN compares unequal even to itself, so the marker can only be recognised with isnan.
        if (std::isnan(shift.x()))
            shift = f.raw(c.moveTo) - f.raw(c.pressAt);
        const QPointF moved = f.bounds("A").topLeft() - a0.topLeft();
        CHECK(moved.x() == doctest::Approx(shift.x()));
        CHECK(moved.y() == doctest::Approx(shift.y()));
        // B follows by the same shift when it was selected too and otherwise stays exactly where
        // it was.
        CHECK(f.bounds("B") == (c.selection.contains("B") ? b0.translated(shift) : b0));
        CHECK(f.bounds("C") == c0);

        // Ctrl+Z in the view goes to the window's undo.
        f.key(Qt::Key_Z, Qt::ControlModifier);
        CHECK(f.window.calls.last() == "undo");
        // One undo brings A all the way back, so no intermediate step of the drag was kept apart.
        CHECK(f.bounds("A") == a0);
    }
}

TEST_CASE("view input: a drag in select-only mode moves nothing; a click on the selection pushes nothing")
{
    Design f;
    f.select({"A"});
    const QRectF a0 = f.bounds("A");
    // A is already selected, so in normal mode this same gesture would drag it.
    f.view.guiSelectOnly();
    f.press(onA);
    f.moveTo(onA + QPointF(10, 0));
    f.release(onA + QPointF(10, 0));
    CHECK(f.bounds("A") == a0);
    CHECK(f.doc.undoStack().undoList().isEmpty());
    CHECK(f.window.calls.isEmpty());

    f.view.guiNormal();
    // A press on a selected element could start a drag; with no movement it must leave neither an
    // entry nor a changed selection.
    f.click(onA);
    CHECK(f.doc.undoStack().undoList().isEmpty());
    CHECK(f.selected() == QStringList{"A"});
}

TEST_CASE("view input: the right button pans with the grabbed point under the pointer")
{
    Design f;
    f.select({"A"});
    const QPoint start(200, 200);
    const QPointF grabbed = f.view.mapToScene(start);
    // Shows the marker first, so that the check after the press has something to see disappear.
    f.view.updateSnapLabel(SnapPoint{1, 1, SnapPoint::Grid});
    f.mouse(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    CHECK_FALSE(f.view.snapMarker()->isVisible());
    // Each step is measured from the start point, not from the previous step, so errors that add
    // up over several moves would show. The last one goes back past the start.
    for (const QPoint step : {QPoint(10, 5), QPoint(30, 20), QPoint(-15, 40)}) {
        CAPTURE(step);
        f.mouse(QEvent::MouseMove, start + step, Qt::NoButton, Qt::RightButton);
        const QPointF now = f.view.mapFromScene(grabbed);
        // Scrolling works in whole pixels, hence the tolerance of one.
        CHECK(std::abs(now.x() - (start + step).x()) <= 1.0);
        CHECK(std::abs(now.y() - (start + step).y()) <= 1.0);
        CHECK_FALSE(f.view.snapMarker()->isVisible());
    }
    f.mouse(QEvent::MouseButtonRelease, start + QPoint(-15, 40), Qt::RightButton, Qt::NoButton);
    CHECK(f.view.pixelSize() == doctest::Approx(0.5));
    CHECK(f.selected() == QStringList{"A"});
    CHECK(f.doc.undoStack().undoList().isEmpty());
}

TEST_CASE("view input: the wheel zooms about the pointer, within finite limits")
{
    Design f;
    const QPoint p(120, 250);

    SUBCASE("one notch each way, the point under the pointer kept")
    {
        struct Case
        {
            int delta;
            double factor;
        };
        // The factor is linear in the delta, 1 + 0.06 * delta / 120: 240 gives 1.12, not 1.06
        // squared. Each case goes on from the zoom the previous one left, so only the ratio is
        // checked.
        for (const Case c : {Case{120, 1.06}, Case{-120, 0.94}, Case{240, 1.12}}) {
            CAPTURE(c.delta);
            const double before = f.view.pixelSize();
            const QPointF under = f.view.mapToScene(p);
            f.wheel(p, c.delta);
            // Zooming in makes a pixel cover less of the scene, so the old size divided by the new
            // one is the factor.
            CHECK(before / f.view.pixelSize() == doctest::Approx(c.factor));
            const QPointF now = f.view.mapFromScene(under);
            CHECK(std::abs(now.x() - p.x()) <= 1.0);
            CHECK(std::abs(now.y() - p.y()) <= 1.0);
        }
    }

    SUBCASE("a delta of 0, or one that would turn the view over, does nothing")
    {
        const QTransform before = f.view.transform();
        f.wheel(p, 0);
        // By the linear rule this is 1 - 0.06 * 2000 / 120 = 0, a scale that cannot be inverted;
        // larger turns would give a negative one.
        f.wheel(p, -2000);
        CHECK(f.view.transform() == before);
    }

    SUBCASE("the pixel size stops at its limits, and steps short of them are whole")
    {
        struct Case
        {
            const char* what;
            double pixelSize;
            int delta;
            double after;
        };
        // A step that would overshoot lands on the limit itself. Going in, 1.1e-5 / 1.06 =
        // 1.038e-5 is still allowed but 1.03e-5 / 1.06 = 0.972e-5 is not; going out, 0.9e4 / 0.94
        // = 9574 is allowed and 0.97e4 / 0.94 = 10319 is not.
        const Case cases[] = {
            {"in, short of the finest", 1.1e-5, 120, 1.1e-5 / 1.06},
            {"in, past the finest", 1.03e-5, 120, CADView::kMinPixelSize},
            {"in, at the finest", CADView::kMinPixelSize, 120, CADView::kMinPixelSize},
            {"out, short of the coarsest", 0.9e4, -120, 0.9e4 / 0.94},
            {"out, past the coarsest", 0.97e4, -120, CADView::kMaxPixelSize},
            {"out, at the coarsest", CADView::kMaxPixelSize, -120, CADView::kMaxPixelSize},
        };
        for (const Case& c : cases) {
            CAPTURE(c.what);
            f.view.setTransform(QTransform::fromScale(1.0 / c.pixelSize, -1.0 / c.pixelSize));
            f.view.updatePixelSize(false);
            f.wheel(p, c.delta);
            // Approx adds 1 to the magnitude when it scales its tolerance, so the default of about
            // 1.2e-5 would accept nearly anything at the fine end. The smaller epsilon makes those
            // cases count.
            CHECK(f.view.pixelSize() == doctest::Approx(c.after).epsilon(1e-9));
            CHECK(std::isfinite(f.view.transform().m11()));
        }
    }
}

TEST_CASE("view input: arrows nudge by the grid, keys select, Escape clears, N asks for node editing")
{
    struct Case
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList selection;
        // 1 puts the view in select-only mode before the key. There the arrows, Ctrl+A and Ctrl+Z
        // are dead, while Escape and N still work.
        int mode;
        QPointF shiftA; // how far A moved
        QStringList after;
        QStringList calls;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    const QPointF still(0, 0);
    const Case cases[] = {
        {"Left", Qt::Key_Left, none, {"A"}, 0, {-6, 0}, {"A"}, {"nudge -6 0"}},
        {"Right", Qt::Key_Right, none, {"A"}, 0, {6, 0}, {"A"}, {"nudge 6 0"}},
        {"Up increases y", Qt::Key_Up, none, {"A"}, 0, {0, 6}, {"A"}, {"nudge 0 6"}},
        {"Down", Qt::Key_Down, none, {"A"}, 0, {0, -6}, {"A"}, {"nudge 0 -6"}},
        {"Shift+Right a tenth", Qt::Key_Right, shift, {"A"}, 0, {0.6, 0}, {"A"}, {"nudge 0.6 0"}},
        {"Shift+Up a tenth", Qt::Key_Up, shift, {"A"}, 0, {0, 0.6}, {"A"}, {"nudge 0 0.6"}},
        {"an arrow with nothing selected", Qt::Key_Left, none, {}, 0, still, {}, {}},
        {"an arrow in select-only mode", Qt::Key_Left, none, {"A"}, 1, still, {"A"}, {}},
        {"Ctrl+A selects every element but the locked",
         Qt::Key_A,
         ctrl,
         {},
         0,
         still,
         {"A", "B", "C", "D"},
         {}},
        {"Ctrl+Shift+A does nothing", Qt::Key_A, ctrl | shift, {}, 0, still, {}, {}},
        {"Ctrl+A in select-only mode does nothing", Qt::Key_A, ctrl, {}, 1, still, {}, {}},
        {"Ctrl+Z undoes through the window", Qt::Key_Z, ctrl, {"A"}, 0, still, {"A"}, {"undo"}},
        {"Ctrl+Shift+Z does nothing", Qt::Key_Z, ctrl | shift, {"A"}, 0, still, {"A"}, {}},
        {"Ctrl+Z in select-only mode does nothing", Qt::Key_Z, ctrl, {"A"}, 1, still, {"A"}, {}},
        {"Escape clears, even in select-only mode", Qt::Key_Escape, none, {"A", "B"}, 1, still, {}, {}},
        {"N with a selection", Qt::Key_N, none, {"A"}, 1, still, {"A"}, {"run EditNode[]"}},
        {"N with nothing selected", Qt::Key_N, none, {}, 0, still, {}, {}},
    };
    Design f;
    // Sets the step the table relies on: a plain arrow moves by 6 and Shift by a tenth of that,
    // 0.6.
    f.doc.setGridSpacing(6);
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.reset(c.selection);
        // Has to follow the reset, which switches back to normal mode.
        if (c.mode == 1)
            f.view.guiSelectOnly();
        const QRectF a0 = f.bounds("A");
        f.key(c.key, c.modifiers);
        CHECK(f.window.calls == c.calls);
        CHECK(f.selected() == c.after);
        const QPointF moved = f.bounds("A").topLeft() - a0.topLeft();
        CHECK(moved.x() == doctest::Approx(c.shiftA.x()));
        CHECK(moved.y() == doctest::Approx(c.shiftA.y()));
        // value(0) gives an empty string when no call was made, so that case needs no test of its
        // own. A nudge leaves exactly one entry, and the other keys leave none.
        CHECK(f.doc.undoStack().undoList().size() == (c.calls.value(0).startsWith("nudge") ? 1 : 0));
    }
}

TEST_CASE("view input: hovering lights a whole group; double click on a lone text asks to edit it")
{
    Design f;
    // Collects the names of the lit items and sorts them, so that the order of items in the scene
    // does not matter.
    auto hovered = [&f] {
        QStringList out;
        for (ElementItem* item : f.doc.scene()->elementItems())
            if (item->isHovered())
                out << f.names.at(item->element().get());
        std::sort(out.begin(), out.end());
        return out;
    };
    // No button is held, since a move with the left button down belongs to a drag or a band.
    f.moveTo(onC, Qt::NoButton);
    CHECK(hovered() == QStringList{"C", "D"});
    f.moveTo(onA, Qt::NoButton);
    CHECK(hovered() == QStringList{"A"});
    f.moveTo(onL, Qt::NoButton); // locked layers are not hovered
    CHECK(hovered().isEmpty());
    f.moveTo(empty, Qt::NoButton);
    CHECK(hovered().isEmpty());

    f.mouse(QEvent::MouseButtonDblClick, f.px(onA), Qt::LeftButton, Qt::LeftButton);
    // A is not a text, so the double click asks for nothing.
    CHECK(f.window.calls.isEmpty());

    QFont font;
    font.setPointSize(20);
    auto text = DocElementEx::create(
        "text-1", TextGeometry::create(QTransform::fromTranslate(150, 0), "H", font, 20, 0));
    text->setLayer(Layer(QString()));
    f.doc.addElement(text);
    // The view has to learn of the new text before it can be hit.
    doctests::runBatch();
    const QRectF box = text->geometry()->boundingRect();
    // A font without an outline for the letter would leave no edge to click on.
    REQUIRE_FALSE(box.isEmpty());
    // A point on the glyph's outline: the left edge of the H.
    QPointF onText(box.left(), box.center().y());
    f.mouse(QEvent::MouseButtonDblClick, f.px(onText), Qt::LeftButton, Qt::LeftButton);
    // The request carries the element's id, so the command knows which text to open.
    CHECK(f.window.calls == QStringList{"run EditText[text-1]"});
}

namespace {

// Stands in for a running command: it notes what it is offered and answers with takes, which
// declines by default.
struct Taker : CommandInput
{
    bool handleMouseEvent(CADMouseEvent& e) override
    {
        seen << e.type;
        return takes;
    }
    bool handleKeyPress(CADKeyEvent k) override
    {
        keys << k.key;
        return takes;
    }
    bool takes = false;
    QVector<int> seen;
    QVector<int> keys;
};

} // namespace

TEST_CASE("view input: the running command first, then the handler, then the view")
{
    struct Case
    {
        const char* what;
        bool command, commandTakes, handler, handlerTakes;
        // The outcome expected for a click on B: whether the handler gets the events at all, and
        // whether the view selects B in the end.
        bool handlerSees, viewSelects;
    };
    const Case cases[] = {
        {"nobody else", false, false, false, false, false, true},
        {"the command takes it", true, true, true, true, false, false},
        {"the command declines, the handler takes it", true, false, true, true, true, false},
        {"both decline", true, false, true, false, true, true},
        {"only a handler, which takes it", false, false, true, true, true, false},
    };
    Design f;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.reset();
        f.window.command = nullptr;
        Taker command;
        command.takes = c.commandTakes;
        if (c.command)
            f.window.command = &command;
        CADEventHandlerCallback handler;
        QVector<int> handlerSaw;
        handler.onEvent = [&](CADMouseEvent e) {
            handlerSaw << e.type;
            return c.handlerTakes;
        };
        if (c.handler)
            f.view.setEventHandler(&handler);
        f.click(onB);
        // The command is offered both press and release even when it declines the press.
        CHECK(command.seen ==
              (c.command ? QVector<int>{CADMouseEvent::LeftPress, CADMouseEvent::Release} : QVector<int>{}));
        CHECK(handlerSaw == (c.handlerSees ? QVector<int>{CADMouseEvent::LeftPress, CADMouseEvent::Release}
                                           : QVector<int>{}));
        CHECK(f.selected() == (c.viewSelects ? QStringList{"B"} : QStringList{}));
        // Wheel turns: the command first with no delta, the handler with it.
        handlerSaw.clear();
        command.seen.clear();
        f.wheel(QPoint(100, 100), 120);
        CHECK(command.seen == (c.command ? QVector<int>{CADMouseEvent::Wheel} : QVector<int>{}));
        // The handler lives only for this round, so it is taken off the view before it goes out of
        // scope.
        f.view.setEventHandler(nullptr);
    }
    f.window.command = nullptr;
}

TEST_CASE("view input: a press the command takes still refreshes the snap caches; keys go to it first")
{
    Design f;
    Taker command;
    command.takes = true;
    f.window.command = &command;
    auto hasPoint = [&f](QPointF p) {
        for (const SnapPoint& s : f.view.elementSnapPoints())
            if (QPointF(s.x, s.y) == p)
                return true;
        return false;
    };
    // B's lower left corner, which no other element shares.
    REQUIRE(hasPoint(QPointF(30, 0)));
    // B moves, but the document's batch has not reached the view yet.
    auto b = f.element("B");
    // The batch is deliberately not run here, so the view's cache keeps the old corner, as the
    // next check confirms.
    b->setGeometry(b->geometry()->translated(100, 100));
    CHECK(hasPoint(QPointF(30, 0)));
    f.press(empty);
    // The cache was rebuilt although the command took the press: B's corner moved from (30, 0) by
    // (100, 100).
    CHECK(hasPoint(QPointF(130, 100)));
    CHECK_FALSE(hasPoint(QPointF(30, 0)));
    CHECK(f.selected().isEmpty());
    f.release(empty);

    f.select({"A"});
    f.key(Qt::Key_Left);
    CHECK(command.keys == QVector<int>{Qt::Key_Left});
    // The command took the arrow, so the selected A was not nudged.
    CHECK(f.window.calls.isEmpty());
    command.takes = false;
    f.key(Qt::Key_Left);
    // Once the command declines, the same key reaches the view and makes one nudge.
    CHECK(f.window.calls.size() == 1);
}
