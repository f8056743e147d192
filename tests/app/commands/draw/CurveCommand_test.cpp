// "CreatePolyline" and "CreateCurve" in the main window: nodes placed by clicks and drags on the
// view, closing on the first node, Done, Enter, Escape and the program's end.
#include "../support/CommandDriver.h"
#include "app/UndoActions.h"

#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"
#include "forms/draw/CreateCurveForm.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/PathGeometry.h"

#include <doctest/doctest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace cmdtests;

namespace {

// Insists that the path is the document's single element, so a test that leaves a second element
// behind fails here. It also works during a run, when the unfinished path is already in the
// document.
path onlyPath(CADDoc* doc)
{
    REQUIRE(doc->elements().size() == 1);
    auto g = std::dynamic_pointer_cast<const PathGeometry>(doc->elements().first()->geometry());
    REQUIRE(bool(g));
    return g->nodes();
}

// The end points of the drawn nodes, the closing record left out.
std::vector<Point2d> points(const path& p)
{
    std::vector<Point2d> out;
    for (int i = 0; i < p.pointCount(); ++i)
        out.push_back(p.node(i).point);
    return out;
}

// The sizes are required to match first, which keeps the index into both lists in range.
void checkPoints(const path& p, const std::vector<Point2d>& expected)
{
    const std::vector<Point2d> got = points(p);
    REQUIRE(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        CAPTURE(i);
        CHECK(got[i].x == doctest::Approx(expected[i].x));
        CHECK(got[i].y == doctest::Approx(expected[i].y));
    }
}

// Starts at 1 because a node describes the segment that arrives at it; node 0 has none.
void checkStraight(const path& p)
{
    for (int i = 1; i < p.pointCount(); ++i) {
        CAPTURE(i);
        CHECK(p.isStraight(i));
    }
}

// Works only while the command runs: the form is undocked when the run ends, and the REQUIRE then
// fails. The helpers below that read labels or press Done depend on it too.
CreateCurveForm* curveForm(CommandDriver& d)
{
    auto* form = qobject_cast<CreateCurveForm*>(d.dockedForm());
    REQUIRE(form);
    return form;
}

QString label(CommandDriver& d, const char* name)
{
    auto* l = curveForm(d)->findChild<QLabel*>(name);
    REQUIRE(l);
    return l->text();
}

// The form shows which click it waits for by enabling that step's hint and disabling the others,
// so the enabled state tells how far the run has got.
bool hintEnabled(CommandDriver& d, const char* name)
{
    auto* l = curveForm(d)->findChild<QLabel*>(name);
    REQUIRE(l);
    return l->isEnabled();
}

void pressDone(CommandDriver& d)
{
    auto* done = curveForm(d)->findChild<QPushButton*>("done");
    REQUIRE(done);
    done->click();
}

// In radians, from -pi to pi. Angles are compared by plain subtraction, which works because the
// tested directions, near 90 and 45 degrees, are far from the jump at pi.
double angleOf(const Point2d& v)
{
    return std::atan2(v.y, v.x);
}

} // namespace

TEST_CASE("polyline: three clicks and Done give an open path of straight segments; the span read-out follows "
          "the pointer from the last fixed node")
{
    CommandDriver d;
    d.setSnap(false, false);
    // The read-outs below are compared as text, so the display unit has to be fixed first.
    d.doc()->setDisplayMM(true);
    const CommandResult result = d.run("CreatePolyline", [&] {
        CHECK(label(d, "title") == "Create Polyline");
        CHECK(hintEnabled(d, "clickOneLabel"));
        d.click({0, 0});
        CHECK(hintEnabled(d, "clickTwoLabel"));
        CHECK_FALSE(hintEnabled(d, "clickOneLabel"));
        d.click({10, 0});
        d.click({10, 10});
        CHECK(hintEnabled(d, "clickThreeLabel"));
        // Nothing enters the history while nodes are being placed; the whole path becomes one undo
        // step at the end.
        CHECK(d.undoNames().isEmpty());
        // From the last fixed node (10, 10) the pointer is 3 right and 4 up: length 5, angle
        // atan(4/3) = 53.130 degrees.
        d.moveTo({13, 14});
        CHECK(label(d, "length") == "5.000");
        CHECK(label(d, "angle") == "53.130");
        CHECK(label(d, "distx") == "3.000");
        CHECK(label(d, "disty") == "4.000");
        // The rubber-band node is in the element while the run draws.
        CHECK(points(onlyPath(d.doc())).size() == 4);
        pressDone(d);
    });
    CHECK(result.status == CommandResult::Ok);
    const path p = onlyPath(d.doc());
    CHECK_FALSE(p.isClosed());
    checkPoints(p, {{0, 0}, {10, 0}, {10, 10}});
    checkStraight(p);
    CHECK(d.undoNames() == QStringList{"New Element"});
    CHECK(d.doc()->selectedElements() == d.doc()->elements());
    CHECK_FALSE(d.dockedForm());

    // One undo takes away the whole path, not just its last node, and one redo brings back all
    // three nodes.
    d.window().undo();
    CHECK(d.doc()->elements().isEmpty());
    d.window().undoActions().redo();
    checkPoints(onlyPath(d.doc()), {{0, 0}, {10, 0}, {10, 10}});
}

TEST_CASE("polyline: a click on the first node closes the path and ends the run without Done")
{
    CommandDriver d;
    // doctest runs the test case once for each subcase, so each starts with a new driver, and the
    // checks after them apply to both.
    SUBCASE("exactly on it")
    {
        d.setSnap(false, false);
        d.run("CreatePolyline", [&] {
            d.click({0, 0});
            d.click({10, 0});
            d.click({10, 10});
            d.click({0, 0});
            // The form is gone before the callback returns, so it was the click itself that ended
            // the run.
            CHECK_FALSE(d.dockedForm());
        });
    }
    SUBCASE("within the snap reach of the first node, which the run offers as a snap point")
    {
        d.setSnap(false, true);
        d.run("CreatePolyline", [&] {
            d.click({0, 0});
            d.click({10, 0});
            d.click({10, 10});
            // About 0.7 away from the first node, too far to close the path without snapping. The
            // checks below want the closing node exactly on (0, 0), not where the click fell.
            d.click({0.5, 0.5});
            CHECK_FALSE(d.dockedForm());
        });
    }
    const path p = onlyPath(d.doc());
    CHECK(p.isClosed());
    checkPoints(p, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    checkStraight(p);
    CHECK(d.undoNames() == QStringList{"New Element"});
    CHECK(d.doc()->selectedElements() == d.doc()->elements());
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("ending early: Escape and the program's end throw the path away, Done and Enter on one node make "
          "nothing; the history stays as it was")
{
    CommandDriver d;
    d.setSnap(false, false);
    // An element and an undo step that were there before, so that "unchanged" can be told apart
    // from "emptied".
    REQUIRE(d.run("CreateCircle", {"50", "50", "2"}).status == CommandResult::Ok);
    const QStringList before = d.undoNames();
    const CADDoc::ElementList elements = d.doc()->elements();
    struct Ending
    {
        const char* what;
        int clicks;
        std::function<void(CommandDriver&)> end;
    };
    // The two endings that discard get three clicks, enough for a path that Done would have kept.
    // Done and Enter get one click or none, which leaves no segment to keep.
    const Ending endings[] = {
        {"Escape", 3, [](CommandDriver& dr) { dr.key(Qt::Key_Escape); }},
        {"forceEnd", 3, [](CommandDriver&) { CommandManager::endAllCommands(); }},
        {"Done", 1, [](CommandDriver& dr) { pressDone(dr); }},
        {"Enter", 1, [](CommandDriver& dr) { dr.key(Qt::Key_Return); }},
        {"Done before any node", 0, [](CommandDriver& dr) { pressDone(dr); }},
    };
    for (const char* name : {"CreatePolyline", "CreateCurve"}) {
        for (const Ending& ending : endings) {
            CAPTURE(name);
            CAPTURE(ending.what);
            const CommandResult result = d.run(name, [&] {
                // The clicks fall on (0, 0), (5, 3) and (10, 12); none returns to the first node,
                // so the path doesn't close by itself.
                for (int i = 0; i < ending.clicks; ++i)
                    d.click({5.0 * i, 3.0 * i * i});
                // The first click already puts the unfinished path into the document; before it
                // there is nothing to remove.
                CHECK(d.doc()->elements().size() == elements.size() + (ending.clicks > 0 ? 1 : 0));
                ending.end(d);
                // Checked inside the callback: the unfinished path has to be gone as soon as the
                // ending is handled, not only after the run returns.
                CHECK(d.doc()->elements() == elements);
            });
            CHECK(result.status == CommandResult::Ok);
            CHECK(d.undoNames() == before);
            // The discarded path must not be left behind as a step that redo could bring back.
            CHECK(d.redoNames().isEmpty());
            CHECK(d.doc()->elements() == elements);
            CHECK_FALSE(d.dockedForm());
        }
    }
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("curve: three clicks give a smooth path through them; Enter finishes like Done")
{
    CommandDriver d;
    d.setSnap(false, false);
    d.run("CreateCurve", [&] {
        CHECK(curveForm(d)->findChild<QGroupBox*>("spanBox")->isHidden());
        d.click({0, 0});
        d.click({10, 5});
        d.click({20, 0});
        d.key(Qt::Key_Return);
    });
    const path p = onlyPath(d.doc());
    checkPoints(p, {{0, 0}, {10, 5}, {20, 0}});
    // At the middle node the two handles are one straight tangent of equal arms.
    const Point2d mid = p.node(1).point;
    // A segment's handles are stored with the node it ends at. The handle arriving at node 1 is
    // therefore its own cp2, while the one leaving it is cp1 of node 2.
    const Point2d in = p.node(1).cp2 - mid;
    const Point2d out = p.node(2).cp1 - mid;
    // Without this, two handles of zero length would pass the check for opposite, equal arms.
    CHECK(out.Length() > 1.0);
    CHECK((in + out).Length() == doctest::Approx(0.0));
    // The flattened curve meets every click.
    bool closed = false;
    const CPolyline2d flat = d.doc()->elements().first()->geometry()->polyline(0, closed);
    for (const Point2d& q : {Point2d(0, 0), Point2d(10, 5), Point2d(20, 0)}) {
        double nearest = 1e9;
        for (const Point2d& f : flat.GetPoints())
            nearest = std::min(nearest, f.Distance(q));
        // The distance is taken to the flattened curve's vertices, so each click has to be a
        // vertex itself; a curve merely passing close by would fail.
        CHECK(nearest < 1e-9);
    }
    CHECK(d.undoNames() == QStringList{"New Element"});
}

TEST_CASE("drags: a curve node leaves along the dragged direction; a polyline drag is a straight segment")
{
    CommandDriver d;
    d.setSnap(false, false);
    SUBCASE("the second node of a curve, dragged upwards")
    {
        d.run("CreateCurve", [&] {
            d.click({0, 0});
            d.press({10, 0});
            // 3 pixels: the drag starts here, and here is the node.
            d.moveTo({10, 0.3}, Qt::LeftButton);
            d.moveTo({10, 3}, Qt::LeftButton);
            d.moveTo({10.2, 5}, Qt::LeftButton);
            d.release({10.2, 5});
            // The button is up, so this move must not turn the handle any more; the angles below
            // still point to the release at (10.2, 5).
            d.moveTo({15, 2});
            d.click({20, 0});
            pressDone(d);
        });
        const path p = onlyPath(d.doc());
        checkPoints(p, {{0, 0}, {10, 0.3}, {20, 0}});
        const Point2d node = p.node(1).point;
        const double dragged = angleOf(Point2d(10.2, 5) - node);
        CHECK(std::fabs(angleOf(p.node(2).cp1 - node) - dragged) < 1e-6);
        // The arriving handle lies on the opposite side of the node, so the vector from it to the
        // node has the dragged direction as well.
        CHECK(std::fabs(angleOf(node - p.node(1).cp2) - dragged) < 1e-6);
    }
    SUBCASE("the first node of a curve, dragged before any click")
    {
        d.run("CreateCurve", [&] {
            d.press({0, 0});
            d.moveTo({0, 0.3}, Qt::LeftButton);
            d.moveTo({3, 3.3}, Qt::LeftButton);
            d.release({3, 3.3});
            d.moveTo({8, 1});
            d.click({10, 0});
            pressDone(d);
        });
        const path p = onlyPath(d.doc());
        checkPoints(p, {{0, 0.3}, {10, 0}});
        // The node is where the drag began, (0, 0.3), and the release at (3, 3.3) is 3 right and 3
        // up from it: 45 degrees.
        CHECK(std::fabs(angleOf(p.node(1).cp1 - p.node(0).point) - M_PI / 4) < 1e-6);
    }
    SUBCASE("a polyline drag places its start and its release")
    {
        d.run("CreatePolyline", [&] {
            d.press({0, 0});
            d.moveTo({0.3, 0}, Qt::LeftButton);
            d.moveTo({6, 0}, Qt::LeftButton);
            // The release is further on than the last move at (6, 0), and it is the release that
            // places the node.
            d.release({10, 0});
            d.click({10, 10});
            pressDone(d);
        });
        const path p = onlyPath(d.doc());
        checkPoints(p, {{0.3, 0}, {10, 0}, {10, 10}});
        checkStraight(p);
    }
    CHECK(d.undoNames() == QStringList{"New Element"});
}

TEST_CASE("a double click places one node")
{
    CommandDriver d;
    d.setSnap(false, false);
    d.run("CreatePolyline", [&] {
        d.click({0, 0});
        // A double click as the window system sends it: a click, then the double click and its
        // release.
        d.click({10, 0});
        QWidget* viewport = d.view()->viewport();
        // If the double click placed a node of its own, a second (10, 0) would make four points
        // and the final check would fail on the count.
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, d.pixelAt({10, 0}));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, d.pixelAt({10, 0}));
        d.moveTo({10, 10});
        d.click({10, 10});
        pressDone(d);
    });
    checkPoints(onlyPath(d.doc()), {{0, 0}, {10, 0}, {10, 10}});
}
