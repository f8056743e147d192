// The circle, rectangle and polygon commands in the main window: scripted with parameters, and
// drawn with two clicks on the view.
#include "app/UndoActions.h"
#include "support/CommandDriver.h"

#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include <doctest/doctest.h>

#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <memory>

using namespace cmdtests;

namespace {

using ElementPtr = std::shared_ptr<DocElementEx>;

// Reads the newest element as the expected shape. Both steps are REQUIREs, so an empty document or
// another type of geometry ends the test case before a null pointer is used. A shape still being
// drawn is already in the document, so the checks built on this also work in the middle of a
// command.
template <class G> std::shared_ptr<const G> lastAs(CADDoc* doc)
{
    REQUIRE_FALSE(doc->elements().isEmpty());
    auto g = std::dynamic_pointer_cast<const G>(doc->elements().last()->geometry());
    REQUIRE(bool(g));
    return g;
}

// Approx scales its tolerance by one plus the larger value, so comparing with an expected 0 still
// leaves a small margin.
void checkCircle(CADDoc* doc, double cx, double cy, double r)
{
    auto c = lastAs<CircleGeometry>(doc);
    CHECK(c->center().x == doctest::Approx(cx));
    CHECK(c->center().y == doctest::Approx(cy));
    CHECK(c->radius() == doctest::Approx(r));
}

// Rotation is compared exactly with 0, also for polygons drawn towards a point off the horizontal
// axis: the direction of the second click is not kept as a rotation.
void checkPolygon(CADDoc* doc, double cx, double cy, double r, int sides)
{
    auto p = lastAs<RegularPolygonGeometry>(doc);
    CHECK(p->center().x == doctest::Approx(cx));
    CHECK(p->center().y == doctest::Approx(cy));
    CHECK(p->radius() == doctest::Approx(r));
    CHECK(p->numSides() == sides);
    CHECK(p->rotation() == 0.0);
}

// The rectangle's covered box (corners in any order) and its corner radius.
void checkRect(CADDoc* doc, double x0, double y0, double x1, double y1, double radius)
{
    auto r = lastAs<RectangleGeometry>(doc);
    // Which corner comes first depends on how the rectangle was made, so the smaller and larger
    // coordinates are compared instead of the corners themselves.
    const Point2d a = r->corner1(), b = r->corner2();
    CHECK(std::min(a.x, b.x) == doctest::Approx(x0));
    CHECK(std::min(a.y, b.y) == doctest::Approx(y0));
    CHECK(std::max(a.x, b.x) == doctest::Approx(x1));
    CHECK(std::max(a.y, b.y) == doctest::Approx(y1));
    CHECK(r->cornerRadius() == doctest::Approx(radius));
    // The type stays Square even when the corner radius is not zero, as in the drawn rectangle
    // with radius 1.25.
    CHECK(r->cornerType() == RectangleGeometry::Square);
    CHECK(r->rotation() == 0.0);
}

// Returns the first push button found in the docked form, so it may only be used while a command
// has its form up; otherwise the REQUIRE ends the test case.
QPushButton* doneButton(CommandDriver& d)
{
    QWidget* form = d.dockedForm();
    REQUIRE(form);
    auto* button = form->findChild<QPushButton*>();
    REQUIRE(button);
    return button;
}

} // namespace

TEST_CASE("scripted shapes: parameters, their messages and the refused values")
{
    CommandDriver d;
    struct Row
    {
        const char* name;
        QStringList parameters;
        const char* error; // null: made, and checked by check
        // Left empty in the rows that expect an error. Calling an empty function would throw, so
        // the loop moves on before reaching it.
        std::function<void(CADDoc*)> check;
    };
    // Rectangles are given as centre, width and height: 10 20 30 40 covers x from 10 - 15 = -5 to
    // 25 and y from 20 - 20 = 0 to 40. A width of -4 covers the same box as 4, a fifth parameter
    // is ignored, and zero size is accepted. Words that are not numbers count as 0 for a circle,
    // while nan, inf and the overflowing 1e400 are refused. For a polygon's sides, 3 and 50 are
    // the accepted ends, and text such as six gets the range message.
    const Row rows[] = {
        {"CreateRectangle",
         {"10", "20", "30", "40"},
         nullptr,
         [](CADDoc* doc) { checkRect(doc, -5, 0, 25, 40, 0); }},
        {"CreateRectangle", {"10", "20", "30"}, "Command requires 4 parameters.", {}},
        {"CreateRectangle",
         {"0", "0", "-4", "6", "ignored"},
         nullptr,
         [](CADDoc* doc) { checkRect(doc, -2, -3, 2, 3, 0); }},
        {"CreateRectangle",
         {"0", "0", "0", "0"},
         nullptr,
         [](CADDoc* doc) { checkRect(doc, 0, 0, 0, 0, 0); }},
        {"CreateCircle", {"1", "2"}, "Incorrect number of parameters for editing.", {}},
        {"CreateCircle", {"1"}, "Incorrect number of parameters for editing.", {}},
        {"CreateCircle", {"x", "y", "z"}, nullptr, [](CADDoc* doc) { checkCircle(doc, 0, 0, 0); }},
        {"CreateCircle",
         {"1.5", "-2", "2.25"},
         nullptr,
         [](CADDoc* doc) { checkCircle(doc, 1.5, -2, 2.25); }},
        // The circle keeps a negative radius as its size.
        {"CreateCircle", {"0", "0", "-5"}, nullptr, [](CADDoc* doc) { checkCircle(doc, 0, 0, 5); }},
        {"CreateCircle", {"nan", "0", "1"}, "Parameters must be finite numbers.", {}},
        {"CreateCircle", {"0", "0", "inf"}, "Parameters must be finite numbers.", {}},
        {"CreateRectangle", {"0", "0", "1", "-inf"}, "Parameters must be finite numbers.", {}},
        {"CreateRectangle", {"1e400", "0", "1", "1"}, "Parameters must be finite numbers.", {}},
        {"CreatePolygon", {"0", "0", "10"}, "Incorrect number of parameters passed for edit.", {}},
        {"CreatePolygon",
         {"0", "0", "10", "5"},
         nullptr,
         [](CADDoc* doc) { checkPolygon(doc, 0, 0, 10, 5); }},
        {"CreatePolygon", {"1", "2", "3", "3"}, nullptr, [](CADDoc* doc) { checkPolygon(doc, 1, 2, 3, 3); }},
        {"CreatePolygon",
         {"1", "2", "3", "50"},
         nullptr,
         [](CADDoc* doc) { checkPolygon(doc, 1, 2, 3, 50); }},
        {"CreatePolygon", {"0", "0", "10", "2"}, "'Number of Sides' must be between 3 and 50", {}},
        {"CreatePolygon", {"0", "0", "10", "51"}, "'Number of Sides' must be between 3 and 50", {}},
        {"CreatePolygon", {"0", "0", "10", "1e9"}, "'Number of Sides' must be between 3 and 50", {}},
        {"CreatePolygon", {"0", "0", "10", "1000000000"}, "'Number of Sides' must be between 3 and 50", {}},
        {"CreatePolygon", {"0", "0", "10", "six"}, "'Number of Sides' must be between 3 and 50", {}},
        {"CreatePolygon", {"0", "0", "nan", "5"}, "Parameters must be finite numbers.", {}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CAPTURE(row.parameters.join(' ').toStdString());
        // The rows share one document that keeps growing, so history and count are taken afresh
        // for each row and compared as differences.
        const QStringList undoBefore = d.undoNames();
        const int countBefore = d.doc()->elements().size();
        // Emptied per row, so an earlier error box cannot be taken for this row's.
        d.boxes().clear();
        const CommandResult result = d.run(row.name, row.parameters);
        if (row.error) {
            CHECK(result.status == CommandResult::Error);
            CHECK(result.message == row.error);
            CHECK(d.boxes() == QStringList{QString("Error: ") + row.error});
            // A refused command must leave neither an element nor an undo step behind.
            CHECK(d.doc()->elements().size() == countBefore);
            CHECK(d.undoNames() == undoBefore);
            continue;
        }
        CHECK(result.status == CommandResult::Ok);
        CHECK(d.boxes().isEmpty());
        // A REQUIRE, because the row's check reads the last element and would otherwise look at
        // the shape of an earlier row.
        REQUIRE(d.doc()->elements().size() == countBefore + 1);
        CHECK(d.undoNames() == undoBefore + QStringList{"New Element"});
        row.check(d.doc());
    }
}

TEST_CASE("a scripted shape joins the selection, and one undo takes it away")
{
    CommandDriver d;
    REQUIRE(d.run("CreateCircle", {"0", "0", "5"}).status == CommandResult::Ok);
    const ElementPtr first = d.doc()->elements().last();
    REQUIRE(d.run("CreatePolygon", {"20", "0", "5", "4"}).status == CommandResult::Ok);
    const ElementPtr second = d.doc()->elements().last();
    // Scripted shapes add to the selection, unlike drawn ones, which end up selected alone.
    CHECK(d.doc()->selectedElements().size() == 2);
    CHECK(d.doc()->selectedElements().contains(first));
    CHECK(d.doc()->selectedElements().contains(second));
    // Takes back only the newest shape; the circle and its own undo step remain.
    d.window().undo();
    CHECK(d.doc()->elements() == CADDoc::ElementList{first});
    CHECK(d.undoNames() == QStringList{"New Element"});
}

// The callback given to run plays the user while the command is active. The first click puts a
// shape of default size into the document, pointer moves resize it, and the second click fixes it
// and ends the command. doctest enters the case again for each subcase, so each one starts with a
// new driver and document.
TEST_CASE("two clicks draw: Shift circle, Control and Shift rectangle, hexagon; the form follows the steps")
{
    CommandDriver d;
    // The clicks land where they are sent.
    d.setSnap(false, false);
    SUBCASE("circle with Shift: the first click is a corner of the bounding square")
    {
        const CommandResult result = d.run("CreateCircle", [&] {
            REQUIRE(d.dockedForm());
            CHECK(d.doc()->elements().isEmpty());
            d.click({0, 0});
            REQUIRE(d.doc()->elements().size() == 1);
            // Before the pointer moves, the new circle has the default radius 1 around the click.
            checkCircle(d.doc(), 0, 0, 1);
            // The shape is in the document but has no undo step until the command finishes.
            CHECK(d.undoNames().isEmpty());
            // The pointer moved with no button sizes the shape; the mode is read at each event.
            d.moveTo({3, 4});
            // Centre mode: the distance from (0, 0) to (3, 4) is 5.
            checkCircle(d.doc(), 0, 0, 5);
            d.moveTo({10, 4}, Qt::NoButton, Qt::ShiftModifier);
            // With Shift the square from (0, 0) towards (10, 4) takes the shorter extent, 4, as
            // its side, so the centre is (2, 2) and the radius 2.
            checkCircle(d.doc(), 2, 2, 2);
            d.click({10, 4}, Qt::ShiftModifier);
        });
        CHECK(result.status == CommandResult::Ok);
        checkCircle(d.doc(), 2, 2, 2);
    }
    SUBCASE("rectangle with Control: the first click is the centre")
    {
        // The radius lives in the application object and not in the driver, so it outlasts a
        // subcase; the rectangle subcases each set it before drawing.
        QuarvelApp::instance()->setLastRectangleRadius(0.5);
        d.run("CreateRectangle", [&] {
            d.click({0, 0});
            // The default rectangle is 1 by 1 and centred on the click.
            checkRect(d.doc(), -0.5, -0.5, 0.5, 0.5, 0.5);
            // The setting is read at every event.
            QuarvelApp::instance()->setLastRectangleRadius(1.25);
            d.click({5, -3}, Qt::ControlModifier);
        });
        // Half sizes are the distances from the centre, 5 and 3, so the box runs from (-5, -3) to
        // (5, 3), with the radius set between the clicks.
        checkRect(d.doc(), -5, -3, 5, 3, 1.25);
    }
    SUBCASE("rectangle with Shift, and two corners without")
    {
        QuarvelApp::instance()->setLastRectangleRadius(0);
        d.run("CreateRectangle", [&] {
            d.click({1, 1});
            d.click({4, 3}, Qt::ShiftModifier);
        });
        // Shift also grows from the centre here: from (1, 1) to (4, 3) the half sizes are 3 and 2,
        // giving (-2, -1) to (4, 3).
        checkRect(d.doc(), -2, -1, 4, 3, 0);
        d.run("CreateRectangle", [&] {
            d.click({1, 1});
            d.click({4, 3});
        });
        // The same clicks without a key are two opposite corners.
        checkRect(d.doc(), 1, 1, 4, 3, 0);
    }
    SUBCASE("hexagon by centre and vertex, and a second click on the first point")
    {
        d.run("CreatePolygon", [&] {
            d.click({1, 1});
            checkPolygon(d.doc(), 1, 1, 1, 6);
            d.click({4, 5});
        });
        // The radius is the distance from (1, 1) to (4, 5): 3 across and 4 up give 5.
        checkPolygon(d.doc(), 1, 1, 5, 6);
        d.run("CreatePolygon", [&] {
            d.click({-2, -2});
            d.click({-2, -2});
        });
        // A second click on the centre is not refused; it finishes a polygon of radius 0.
        checkPolygon(d.doc(), -2, -2, 0, 6);
    }
    // Every finished run: one "New Element" per shape, the new shape alone selected, the form gone.
    CHECK_FALSE(d.dockedForm());
    CHECK(d.window().leftStack()->currentIndex() == 0);
    // Holds for one run or two, so neither the preview nor its resizing may add a step of its own.
    CHECK(d.undoNames().size() == d.doc()->elements().size());
    for (const QString& name : d.undoNames())
        CHECK(name == "New Element");
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{d.doc()->elements().last()});
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("a press, a drag and a release act as one click at the release; no preview while held")
{
    CommandDriver d;
    d.setSnap(false, false);
    d.run("CreateCircle", [&] {
        // 5 mm is 50 pixels: far beyond the 2 pixel click threshold.
        d.drag({1, 1}, {6, 1});
        // The centre is where the button was released, not where it was pressed, and the size is
        // still the default.
        checkCircle(d.doc(), 6, 1, 1);
        d.moveTo({8, 1});
        checkCircle(d.doc(), 6, 1, 2);
        d.press({8, 1});
        d.moveTo({10, 1}, Qt::LeftButton);
        d.moveTo({13, 1}, Qt::LeftButton);
        // The radius stays at the 2 set before the press, although the pointer has moved on to x =
        // 13 with the button held.
        checkCircle(d.doc(), 6, 1, 2);
        d.release({13, 1});
    });
    // Sized by the release point: 13 - 6 = 7.
    checkCircle(d.doc(), 6, 1, 7);
    CHECK(d.undoNames() == QStringList{"New Element"});
}

TEST_CASE("ending before the second click: Escape, Done and the program's end leave the history as it was")
{
    CommandDriver d;
    d.setSnap(false, false);
    // Gives the document one element and one undo step beforehand, so an ending that takes back
    // too much would show.
    REQUIRE(d.run("CreateCircle", {"0", "0", "2"}).status == CommandResult::Ok);
    const QStringList before = d.undoNames();
    const CADDoc::ElementList elements = d.doc()->elements();

    struct Ending
    {
        const char* what;
        std::function<void(CommandDriver&)> end;
    };
    // Two endings come from the user through the window; the third ends the running commands from
    // outside, through the command manager.
    const Ending endings[] = {
        {"Escape", [](CommandDriver& dr) { dr.key(Qt::Key_Escape); }},
        {"Done", [](CommandDriver& dr) { doneButton(dr)->click(); }},
        {"forceEnd", [](CommandDriver&) { CommandManager::endAllCommands(); }},
    };
    for (const char* name : {"CreateCircle", "CreateRectangle", "CreatePolygon"}) {
        for (const Ending& ending : endings) {
            CAPTURE(name);
            CAPTURE(ending.what);
            const CommandResult result = d.run(name, [&] {
                d.click({5, 5});
                REQUIRE(d.doc()->elements().size() == elements.size() + 1);
                ending.end(d);
                // Checked inside the callback: the unfinished shape has to be gone as soon as the
                // ending returns, not only once run has come back.
                CHECK(d.doc()->elements() == elements);
            });
            // Giving up is an ordinary end with no message, not an error.
            CHECK(result.status == CommandResult::Ok);
            CHECK(result.message.empty());
            CHECK(d.undoNames() == before);
            // The dropped shape must not be offered for redo either.
            CHECK(d.redoNames().isEmpty());
            CHECK(d.doc()->elements() == elements);
            CHECK_FALSE(d.dockedForm());
        }
    }
    // Before any click there is nothing to take back.
    CHECK(d.run("CreateRectangle", [&] { d.key(Qt::Key_Escape); }).status == CommandResult::Ok);
    CHECK(d.undoNames() == before);
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("while sizing, Enter, a right click and the window's undo change nothing; afterwards undo and redo "
          "take the same element out and back")
{
    CommandDriver d;
    d.setSnap(false, false);
    ElementPtr made;
    d.run("CreatePolygon", [&] {
        d.click({0, 0});
        d.moveTo({2, 0});
        // None of these four inputs may finish, resize or remove the shape. The press and release
        // are both sent, so they form a whole right click.
        d.key(Qt::Key_Return);
        d.press({2, 0}, Qt::NoModifier, Qt::RightButton);
        d.release({2, 0}, Qt::NoModifier, Qt::RightButton);
        d.window().undo();
        REQUIRE(d.doc()->elements().size() == 1);
        checkPolygon(d.doc(), 0, 0, 2, 6);
        // The command must still be running, or the next click would not finish the polygon.
        CHECK(d.current());
        d.click({3, 0});
        // Kept so that the redo can be compared with this very element and not just with an equal
        // shape.
        made = d.doc()->elements().last();
    });
    checkPolygon(d.doc(), 0, 0, 3, 6);
    d.window().undo();
    CHECK(d.doc()->elements().isEmpty());
    // One undo empties the history, so the sizing steps were never recorded separately.
    CHECK(d.undoNames().isEmpty());
    CHECK(d.redoNames() == QStringList{"New Element"});
    d.window().undoActions().redo();
    CHECK(d.doc()->elements() == CADDoc::ElementList{made});
    CHECK(d.undoNames() == QStringList{"New Element"});
}

TEST_CASE("snapping: the shape being drawn is no target; other shapes and grid nodes within 20 pixels are")
{
    CommandDriver d;
    // The first flag turns on snapping to the grid, the second snapping to other shapes.
    d.setSnap(false, true);
    // A circle of radius 1 at (20, 0); the run clears the selection, so it is a target.
    REQUIRE(d.run("CreateCircle", {"20", "0", "1"}).status == CommandResult::Ok);
    d.run("CreateCircle", [&] {
        d.click({0, 0});
        // Within reach of the new circle's own centre and quadrants, which are left out.
        d.click({0.5, 0.5});
    });
    // The click stayed where it was sent. Snapping to the new circle's centre would have given
    // radius 0, and to one of its quadrants radius 1.
    checkCircle(d.doc(), 0, 0, std::hypot(0.5, 0.5));
    d.run("CreateCircle", [&] {
        d.click({0, 0});
        // 1.5 mm (15 px) from the other circle's quadrant (19, 0).
        d.click({17.5, 0});
    });
    // The click at 17.5 was pulled to the quadrant at 19, so the radius is 19.
    checkCircle(d.doc(), 0, 0, 19);

    // Shapes are switched off here, so the circles left from above cannot attract the clicks.
    d.setSnap(true, false);
    d.doc()->setGridSpacing(12.7);
    struct Row
    {
        QPointF second;
        double radius;
    };
    // The node (12.7, 0): 1.9 mm away is within the 2 mm reach, 2.1 mm is not.
    const Row rows[] = {{{10.8, 0}, 12.7}, {{10.6, 0}, 10.6}, {{12.0, 0.5}, 12.7}};
    for (const Row& row : rows) {
        CAPTURE(row.second.x());
        d.run("CreateCircle", [&] {
            d.click({0, 0});
            d.click(row.second);
        });
        checkCircle(d.doc(), 0, 0, row.radius);
    }
}

// The commands are executed directly on a window that offers no place for their form. No clicks
// are sent, so a command that waited for one would never return.
TEST_CASE("a window that docks no form: the interactive run ends at once and makes nothing")
{
    doctests::DocFixture f;
    RecordingWindow window;
    for (const char* name : {"CreateCircle", "CreateRectangle", "CreatePolygon"}) {
        CAPTURE(name);
        CadCommandEx* command = CadCommandEx::findCommand(name, nullptr);
        REQUIRE(command);
        CHECK(command->execute(&window, f.doc.get(), CadCommandContext{name, {}}).status ==
              CommandResult::Ok);
        // Returning is not enough: the command must not count itself as still running.
        CHECK_FALSE(command->isRunning());
    }
    CHECK(f.doc->elements().isEmpty());
    // The early end is silent, with no call recorded on the window.
    CHECK(window.calls.isEmpty());
}
