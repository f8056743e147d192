// "Fillet", the corner tool, run through the window: the corners it offers, hover and click, its
// own undo steps, Escape and redo taking them all back, and the Design tab's "Corner Tool" button
// on the real view.
#include "../support/CommandDriver.h"
#include "app/UndoActions.h"
#include "edittests.h"
#include "filletdriver.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/items/TempItem.h"
#include "commands/edit/shaping/CmdFillet.h"
#include "document/CADDoc.h"
#include "forms/edit/FilletForm.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include "conditionwait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <doctest/doctest.h>

using namespace cmdtests;
using namespace edittests;

namespace {

// The lookup is repeated on each call, and REQUIRE ends the test if the name is unknown or belongs
// to another type. The command outlives its run, so the tests can still read its corners, preview
// and step count once the run is over.
CmdFillet& command()
{
    auto* c = dynamic_cast<CmdFillet*>(CadCommandEx::findCommand("Fillet", nullptr));
    REQUIRE(c);
    return *c;
}

// Takes two opposite corners and gives the element a fresh id. The element is not in a document
// until the test adds it.
std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

// Turns both kinds of snapping off, so that pointer positions reach the command as written. The
// reach checks differ by 0.2 mm and would mean nothing if a position were snapped first.
struct FilletDriver : FilletFormDriver<FilletForm>
{
    FilletDriver() { setSnap(false, false); }

    // Undo and redo as the window's menu entries ask for them.
    void windowUndo() { window().undo(); }
    // Goes through the window's undo actions and not the document's redo, because the running
    // command has to get its say: a redo asked for here ends the run.
    void windowRedo() { window().undoActions().redo(); }
};

} // namespace

TEST_CASE("fillet: an open right angle offers its middle corner; hover previews it, the click rounds it "
          "and nothing is offered after")
{
    FilletDriver d;
    auto corner = pathElement({{-10, -10}, {10, -10}, {10, 10}});
    d.place({corner});
    // A copy of the nodes, kept because the click later gives the element new geometry.
    const path before = pathOf(corner)->nodes();
    const CommandResult r = d.run("Fillet", [&] {
        // The radius carries over from one run to the next in the same process, so it is typed
        // here to make the result independent of the tests run before. At 5 it fits both sides,
        // which are 20 long.
        d.typeRadius("5");
        REQUIRE(command().corners().size() == 1);
        CHECK(command().corners()[0].node == 1);
        CHECK(d.countText() == "1 Valid corner found");
        TempMarkerItem* marker = command().corners()[0].marker.get();
        REQUIRE(marker);
        CHECK(marker->pos() == QPointF(10, -10));
        CHECK(marker->color() == QColor(0, 0, 255));
        CHECK(marker->size() == 4);

        // The pick reach is 20 screen pixels: 2 mm at 0.1 mm a pixel, on both sides.
        d.moveTo({10 - 2.1, -10});
        // 2.1 mm is just outside the reach; -1 means that no corner is hovered, and without one
        // there is no preview either.
        CHECK(command().hovered() == -1);
        CHECK_FALSE(bool(command().preview()));
        CHECK_FALSE(marker->isHighlighted());
        d.moveTo({10 - 1.9, -10});
        CHECK(command().hovered() == 0);
        CHECK(marker->isHighlighted());
        REQUIRE(bool(command().preview()));
        CHECK(command().preview()->color() == QColor(0, 0, 255));

        // A click away from the marker changes nothing.
        d.click({0, 5});
        CHECK(samePath(pathOf(corner)->nodes(), before));

        // The click need not hit the corner itself: 1.9 mm off is within reach, and the fillet is
        // still built about the node.
        d.click({10 - 1.9, -10});
        CHECK(command().ownSteps() == 1);
        CHECK(command().corners().empty());
        CHECK(d.countText() == "No valid corners found");
        d.key(Qt::Key_Return);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.dockedForm() == nullptr);
    const path after = pathOf(corner)->nodes();
    // The middle node gives way to the two tangent points: start, (5, -10), (10, -5), end. The
    // first of them is 10 - 5 = 5 along x.
    CHECK(after.nodeCount() == 4);
    CHECK(after.node(1).point.Distance(Point2d(5, -10)) < 1e-9);
    CHECK(after.lastPoint().IsIdentical(Point2d(10, 10)));
    CHECK(d.undoNames().last() == "Change Geometry");
    CHECK(d.doc()->lastUndoTag() == CmdFillet::kName);
    // Enter keeps it; the run's markers are gone.
    CHECK(command().corners().empty());
}

TEST_CASE("fillet: among a rectangle, a circle, text and a curve only the rectangle's four straight corners "
          "are offered, each once")
{
    FilletDriver d;
    auto rect = rectangle(-20, -10, 0, 0);
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(10, 10, 5));
    auto text = DocElementEx::create(
        DocElementEx::newId(), TextGeometry::create(QTransform::fromTranslate(5, -15), "I", QFont(), 10, 0));
    // The middle node at (-7, 9) has a curve on one side and a line on the other, so it must not
    // count as a straight corner.
    path curve;
    curve.moveTo(0, 5);
    curve.cubicTo(-10, 5, -3, 9, -7, 9);
    curve.lineTo(-10, 15);
    auto curved = createPathElement(curve);
    d.place({rect, circle, text, curved});
    // Without an outline from the text, the count of four below would say nothing about text being
    // left out.
    REQUIRE(text->geometry()->pathCount() == 1);
    d.run("Fillet", [&] {
        d.typeRadius("1");
        CHECK(command().corners().size() == 4);
        CHECK(d.countText() == "4 Valid corners found");
        for (const auto& corner : command().corners())
            CHECK(corner.element == rect);
        // Rounded at one corner, the rectangle becomes a path.
        d.click({-20, -10});
        // The fillet takes 1 mm off two sides, leaving 19 and 9, so the neighbouring corners still
        // have room for their own.
        CHECK(command().corners().size() == 3);
        d.key(Qt::Key_Return);
    });
    const auto rounded = pathOf(rect);
    REQUIRE(bool(rounded));
    CHECK(rounded->nodes().isClosed());
    // The arc stays inside the old corner and the tangent points lie on the sides, so the bounds
    // do not change.
    CHECK(rounded->boundingRect() == QRectF(-20, -10, 20, 10));
}

TEST_CASE("fillet: of two corners within reach of the pointer the later one is previewed and rounded")
{
    FilletDriver d;
    auto first = pathElement({{-10, 0}, {0, 0}, {0, 10}});
    // The same path moved up by 1, which puts the two corners at (0, 0) and (0, 1). The pointer at
    // (0, 0.5) is equally far from both, so distance cannot decide between them.
    auto second = pathElement({{-10, 1}, {0, 1}, {0, 11}});
    d.place({first, second});
    const path untouched = pathOf(first)->nodes();
    d.run("Fillet", [&] {
        d.typeRadius("2");
        REQUIRE(command().corners().size() == 2);
        d.moveTo({0, 0.5});
        CHECK(command().hovered() == 1);
        // Both markers in reach light up, although just one corner is hovered and would be
        // rounded.
        CHECK(command().corners()[0].marker->isHighlighted());
        CHECK(command().corners()[1].marker->isHighlighted());
        d.click({0, 0.5});
        d.key(Qt::Key_Return);
    });
    // The first path keeps its three nodes; the second has four, so the one click rounded one
    // corner.
    CHECK(samePath(pathOf(first)->nodes(), untouched));
    CHECK(pathOf(second)->nodes().nodeCount() == 4);
}

TEST_CASE("fillet: undo takes back the run's fillets one by one and then nothing; Escape takes back all "
          "and leaves no redo")
{
    FilletDriver d;
    auto rect = rectangle(-10, -10, 10, 10);
    d.place({rect});
    const ElementGeometryPtr original = rect->geometry();

    // doctest runs the test case from the top for each subcase, so every one of them starts with a
    // new driver and an untouched rectangle.
    SUBCASE("undo, undo, and a third undo does nothing")
    {
        ElementGeometryPtr afterFirst;
        d.run("Fillet", [&] {
            d.typeRadius("3");
            d.click({10, -10});
            afterFirst = rect->geometry();
            d.click({10, 10});
            CHECK(command().ownSteps() == 2);
            // Counted with both fillets on the stack, so entries - 2 is the length before the run.
            const int entries = d.undoNames().size();
            d.windowUndo();
            // The extra parentheses hand doctest a plain bool, so it does not try to take the
            // comparison apart and print the geometry pointers.
            CHECK((rect->geometry() == afterFirst));
            CHECK(command().ownSteps() == 1);
            CHECK(command().corners().size() == 3);
            d.windowUndo();
            CHECK((rect->geometry() == original));
            CHECK(command().corners().size() == 4);
            CHECK(d.undoNames().size() == entries - 2);
            // The run has no steps of its own left, so this undo must neither reach into older
            // entries nor end the command.
            d.windowUndo();
            CHECK((rect->geometry() == original));
            CHECK(d.undoNames().size() == entries - 2);
            CHECK(d.current() != nullptr);
            d.key(Qt::Key_Return);
        });
    }
    SUBCASE("Escape after two fillets")
    {
        d.run("Fillet", [&] {
            d.typeRadius("3");
            d.click({10, -10});
            d.click({10, 10});
            // A corner under the pointer: its preview must not outlive the run.
            d.moveTo({-10, -10});
            CHECK(bool(command().preview()));
            d.key(Qt::Key_Escape);
        });
        CHECK((rect->geometry() == original));
        CHECK(d.doc()->lastUndoTag() != CmdFillet::kName);
        // Taking the fillets back by plain undo would leave them in the redo list; after Escape
        // they must not come back.
        CHECK(d.redoNames().isEmpty());
        CHECK_FALSE(bool(command().preview()));
        CHECK(command().corners().empty());
    }
    SUBCASE("the form's Cancel after two fillets")
    {
        d.run("Fillet", [&] {
            d.typeRadius("3");
            d.click({10, -10});
            d.click({10, 10});
            // Calls the slot behind the Cancel button directly; the outcome has to match that of
            // Escape.
            d.form()->on_buttonBox_rejected();
        });
        CHECK((rect->geometry() == original));
        CHECK(d.redoNames().isEmpty());
    }
    SUBCASE("the form's Ok keeps both")
    {
        d.run("Fillet", [&] {
            d.typeRadius("3");
            d.click({10, -10});
            d.click({10, 10});
            d.form()->on_buttonBox_accepted();
        });
        // Compares the last two entries alone, so anything that was on the stack before them does
        // not matter.
        CHECK(d.undoNames().mid(d.undoNames().size() - 2) ==
              QStringList{"Change Geometry", "Change Geometry"});
        d.doc()->undo();
        d.doc()->undo();
        CHECK((rect->geometry() == original));
    }
}

TEST_CASE("fillet: a redo during the run ends it with both fillets gone, and redoes nothing")
{
    FilletDriver d;
    auto rect = rectangle(-10, -10, 10, 10);
    d.place({rect});
    const ElementGeometryPtr original = rect->geometry();
    const CommandResult r = d.run("Fillet", [&] {
        d.typeRadius("3");
        d.click({10, -10});
        d.click({10, 10});
        d.windowUndo();
        // Makes sure there is something to redo; with an empty list the next call would prove
        // nothing.
        CHECK(d.redoNames() == QStringList{"Change Geometry"});
        // No key follows: the redo itself has to end the run. It also takes back the first fillet,
        // which was still in place.
        d.windowRedo();
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.current() == nullptr);
    CHECK((rect->geometry() == original));
    CHECK(d.redoNames().isEmpty());
    CHECK(d.doc()->lastUndoTag() != CmdFillet::kName);
}

TEST_CASE("fillet: an entry pushed by someone else during the run is not taken for a fillet by undo or "
          "Escape")
{
    FilletDriver d;
    auto rect = rectangle(-10, -10, 10, 10);
    d.place({rect});
    d.run("Fillet", [&] {
        d.typeRadius("3");
        d.click({10, -10});
        // Puts a foreign entry on top of the fillet while the run is still going.
        d.window().nudgeSelection(1, 0);
        REQUIRE(d.undoNames().size() == 2);
        d.windowUndo();
        CHECK(d.undoNames().size() == 2);
        // The step count stays at 1 because the undo was refused: the top entry is not the
        // command's own, and the fillet below it cannot be taken back first.
        CHECK(command().ownSteps() == 1);
        d.key(Qt::Key_Escape);
    });
    // Escape stops at the foreign entry: both stay.
    CHECK(d.undoNames().size() == 2);
    // The left edge was at -10 and the nudge moved it by 1. The fillet at (10, -10) does not touch
    // that edge, so -9 shows the nudge survived.
    CHECK(rect->geometry()->boundingRect().left() == doctest::Approx(-9));
}

TEST_CASE("fillet: a run that fillets nothing keeps the redo list it found")
{
    FilletDriver d;
    auto rect = rectangle(-10, -10, 10, 10);
    d.place({rect});
    // Pushed and undone to leave one redo entry. Escape clears the redo list after fillets, but
    // with no steps to take back it must leave this entry alone.
    d.doc()->pushUndo(createReplaceGeometryAction(rect, rect->geometry()->translated(1, 0)));
    d.doc()->undo();
    REQUIRE(d.redoNames().size() == 1);
    d.run("Fillet", [&] { d.key(Qt::Key_Escape); });
    CHECK(d.redoNames().size() == 1);
}

TEST_CASE("fillet: nothing selected is an error without a form; corners nowhere shows the empty count")
{
    FilletDriver d;
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 5));
    d.doc()->addElements({circle});
    // No steps are passed, because the run ends before a form opens. Adding the circle did not
    // select it.
    const CommandResult none = d.run("Fillet");
    CHECK(none.status == CommandResult::Error);
    CHECK(none.message == "No vectors selected");
    CHECK(d.boxes() == QStringList{"Error: No vectors selected"});

    d.doc()->setSelectedElements({circle});
    const CommandResult r = d.run("Fillet", [&] {
        CHECK(command().corners().empty());
        CHECK(d.countText() == "No valid corners found");
        // On the circle's outline, but with no corners on offer the click must not change
        // anything.
        d.click({5, 0});
        d.key(Qt::Key_Escape);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.undoNames().isEmpty());
}

TEST_CASE("main window: the Design tab's Corner Tool on a selected rectangle, a click on a corner marker of "
          "the view and Return leave one \"Change Geometry\" tagged Fillet")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto rect = rectangle(-20, -10, 20, 10);
    d.doc()->addElements({rect});
    d.doc()->setSelectedElements({rect});
    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    QCoreApplication::processEvents();

    QPushButton* button = window.findChild<QPushButton*>("fillet");
    REQUIRE(button);
    CHECK(button->isVisible());
    CHECK(button->toolTip() == "Corner Tool");
    bool offered = false;
    // Queued before the button is clicked, because the click does not return until the run is
    // over. The timer fires inside that run and sends the Return that ends it; placed after the
    // click, these steps would come too late.
    QTimer::singleShot(0, &window, [&] {
        // No radius is typed, so the count of four also relies on the starting radius fitting
        // sides of 40 and 20.
        offered = command().corners().size() == 4;
        d.click({20, 10});
        d.key(Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    CHECK(offered);
    CHECK(d.current() == nullptr);
    CHECK(d.undoNames().last() == "Change Geometry");
    CHECK(d.doc()->lastUndoTag() == CmdFillet::kName);
    REQUIRE(bool(pathOf(rect)));
    CHECK(pathOf(rect)->boundingRect() == QRectF(-20, -10, 40, 20));
}

TEST_CASE("main window: with grid and object snapping on, as a new design has them, one click on a corner "
          "marker fillets it, whether or not the pointer moved there first")
{
    for (const bool movedFirst : {false, true}) {
        CAPTURE(movedFirst);
        CommandDriver d;
        d.doc()->setDisplayMM(true);
        d.setSnap(true, true);
        // Keeps the marker off the grid: counted from the origin, the nearest grid point to (20,
        // 10) is (25, 0), about 11 mm away. A click snapped there would miss the marker.
        d.doc()->setGridSpacing(25.0);
        auto rect = rectangle(-20, -10, 20, 10);
        d.doc()->addElements({rect});
        d.doc()->setSelectedElements({rect});
        int before = 0;
        const CommandResult r = d.run("Fillet", [&] {
            before = d.doc()->undoStack().undoList().size();
            REQUIRE(command().corners().size() == 4);
            // Without the move, no corner has been hovered when the button goes down, so the click
            // has to find the corner from its own position.
            if (movedFirst)
                d.moveTo({20, 10});
            d.press({20, 10});
            d.release({20, 10});
            // Checked before Return, so the entry comes from this one press and release and not
            // from closing the run.
            CHECK(d.doc()->undoStack().undoList().size() == before + 1);
            CHECK(d.doc()->lastUndoTag() == CmdFillet::kName);
            d.key(Qt::Key_Return);
        });
        CHECK(r.status == CommandResult::Ok);
        // The rectangle became a path with one corner rounded: three corners are left.
        REQUIRE(bool(pathOf(rect)));
        CHECK(pathOf(rect)->boundingRect() == QRectF(-20, -10, 40, 20));
        CHECK(d.doc()->undoStack().undoList().size() >= 1);
    }
}
