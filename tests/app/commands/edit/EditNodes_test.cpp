// "EditNode" run through the window: overlays that follow the selection, clicks, drags and rubber
// bands, the node operations from keys and the right-click menu, each one undo entry, and document
// undo while the editor runs. At the driver's 0.1 mm a pixel a marker is 1 mm wide and a pick
// reaches 2 mm.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/nodes/CmdEditNodes.h"
#include "commands/edit/nodes/CurveEdit.h"
#include "commands/edit/nodes/NodeDragTargets.h"
#include "document/CADDoc.h"
#include "forms/edit/EditNodeForm.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"

#include "testsupport.h"

#include <QGraphicsScene>
#include <QTest>
#include <QTimer>

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>

using namespace cmdtests;
using namespace edittests;

namespace {

// Looks the command up by name. The cast gives null for a missing command or one of another type,
// and REQUIRE then ends the test case. The object is still there after a run, so tests may also
// ask it for its overlays once editing has ended.
CmdEditNodes& command()
{
    auto* c = dynamic_cast<CmdEditNodes*>(CadCommandEx::findCommand("EditNode", nullptr));
    REQUIRE(c);
    return *c;
}

// Checks the index, then looks the overlay up afresh. The list changes with the selection, so call
// this again after each selection change or undo instead of keeping the reference.
CurveEdit& overlay(std::size_t k)
{
    REQUIRE(command().overlays().size() > k);
    return *command().overlays()[k];
}

struct NodeDriver : CommandDriver
{
    // With both snap flags off, the expected positions in the tests depend only on where the
    // pointer goes.
    NodeDriver()
    {
        doc()->setDisplayMM(true);
        setSnap(false, false);
    }

    // The elements have to be in the document before they can be selected. Passing a smaller
    // second list leaves some of them without overlays at the start.
    void place(const CADDoc::ElementList& elements, const CADDoc::ElementList& selected)
    {
        doc()->addElements(elements);
        doc()->setSelectedElements(selected);
    }
};

// Reads the element's present geometry on each call, so the same call before and after an edit or
// undo shows the change. Only the first path is looked at.
Point2d nodeAt(const std::shared_ptr<DocElementEx>& e, int i)
{
    return e->geometry()->firstPath().node(i).point;
}

// Zero when the two vectors are parallel, whether they point the same way or opposite ways, and
// also when one of them has no length. Tests that need opposite handles therefore check length and
// direction separately.
double cross(const Point2d& a, const Point2d& b)
{
    return a.x * b.y - a.y * b.x;
}

std::shared_ptr<DocElementEx> circle(double x, double y, double r)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(x, y, r));
}

} // namespace

TEST_CASE("node editing: an empty selection is refused; overlays follow the selection and leave with the run")
{
    NodeDriver d;
    // Nothing has been placed yet, so the run ends at once with an error and needs no callback to
    // close it.
    const CommandResult refused = d.run("EditNode");
    CHECK(refused.status == CommandResult::Error);
    CHECK(d.boxes() == QStringList{"Error: The selected vectors are not valid for node editing."});

    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    auto b = pathElement({{0, 10}, {10, 10}}, false);
    auto rect =
        DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 40, 0, 50, 10, 0, 0));
    d.place({a, b, rect}, {a});
    QGraphicsScene* scene = d.doc()->scene();
    // The callback works on the live command: overlays can be inspected only while it runs, and
    // the key at its end is what lets run() return.
    const CommandResult r = d.run("EditNode", [&] {
        REQUIRE(qobject_cast<EditNodeForm*>(d.dockedForm()));
        REQUIRE(command().overlays().size() == 1);
        CHECK(overlay(0).element() == a);
        CHECK(overlay(0).scene() == scene);
        CHECK(overlay(0).markerSize() == doctest::Approx(1.0));
        CHECK(overlay(0).handleRadius() == doctest::Approx(1.0));
        CHECK_FALSE(overlay(0).anySelected());

        // selectElements adds to the selection, giving 1 + 2 = 3 overlays with the rectangle last;
        // setSelectedElements below replaces it and leaves one.
        d.doc()->selectElements({b, rect});
        REQUIRE(command().overlays().size() == 3);
        CHECK(overlay(2).element() == rect);
        d.doc()->setSelectedElements({rect});
        REQUIRE(command().overlays().size() == 1);
        CHECK(overlay(0).element() == rect);

        // A click far from every node selects what lies under the pointer instead.
        d.click({10, 0.05});
        // Path a has a node at (10, 0), but only the rectangle has an overlay here and its nearest
        // corner is 30 mm away. The click therefore counts as an element pick, not a node pick.
        REQUIRE(command().overlays().size() == 1);
        CHECK(overlay(0).element() == a);
        // A click on empty space clears the element selection and with it the overlays, yet the
        // editor keeps running until Escape.
        d.click({35, -20});
        CHECK(command().overlays().empty());
        CHECK(d.doc()->selectionCount() == 0);
        d.key(Qt::Key_Escape);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.dockedForm() == nullptr);
    CHECK(command().overlays().empty());
    // An overlay dropped from the command's list could still sit in the scene, so the scene is
    // searched as well.
    for (QGraphicsItem* item : scene->items())
        CHECK(dynamic_cast<CurveEdit*>(item) == nullptr);
}

TEST_CASE("node editing: D with nodes on two curves is one Delete Nodes entry that undo restores; deleting "
          "every node removes the element")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    auto b = pathElement({{0, 10}, {10, 10}, {20, 10}});
    d.place({a, b}, {a, b});
    d.run("EditNode", [&] {
        // Both clicks land 0.3 mm from a middle node, inside the marker. Shift on the second keeps
        // the first node selected although it belongs to another curve.
        d.click({10, 0.3});
        d.click({10, 10.3}, Qt::ShiftModifier);
        CHECK(overlay(0).isNodeSelected(1));
        CHECK(overlay(1).isNodeSelected(1));
        // Counting first makes the check independent of what the undo list already holds; one key
        // press must add exactly one entry for both curves.
        const int entries = d.undoNames().size();
        d.key(Qt::Key_D, Qt::NoModifier, "d");
        CHECK(d.undoNames().size() == entries + 1);
        CHECK(d.undoNames().last() == "Delete Nodes");
        CHECK(a->geometry()->firstPath().nodeCount() == 2);
        CHECK(b->geometry()->firstPath().nodeCount() == 2);

        // A single undo has to bring back both nodes, which shows that the two curves were changed
        // in the same step.
        d.window().undo();
        CHECK(a->geometry()->firstPath().nodeCount() == 3);
        CHECK(b->geometry()->firstPath().nodeCount() == 3);
        // The editor still runs, and its overlays show the restored curves.
        REQUIRE(command().overlays().size() == 2);
        CHECK(overlay(0).workingPath().nodeCount() == 3);

        // A rubber band from empty space around all of a's nodes replaces the node selection.
        d.drag({-3, -3}, {23, 3});
        // The band starts about 4.2 mm from node 0, beyond the 2 mm reach, so it does not become a
        // node drag. It covers y from -3 to 3 and so misses b's nodes at y = 10.
        CHECK(overlay(0).anySelected());
        CHECK_FALSE(overlay(1).anySelected());
        d.key(Qt::Key_D, Qt::NoModifier, "d");
        CHECK(d.undoNames().last() == "Delete Nodes");
        // With all three nodes gone, a leaves the document and its overlay leaves with it; b keeps
        // the one that remains. The undo must return the element itself, not a copy.
        CHECK_FALSE(d.doc()->elements().contains(a));
        CHECK(command().overlays().size() == 1);
        d.window().undo();
        CHECK(d.doc()->elements().contains(a));
        d.key(Qt::Key_Return);
    });
}

TEST_CASE("node editing: keys with nothing selected and clicks away from curves push nothing")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 5}});
    d.place({a}, {a});
    d.run("EditNode", [&] {
        // The whole list is compared, not its length, so an entry that was replaced or renamed
        // would show up too.
        const QStringList before = d.undoNames();
        for (int key : {Qt::Key_D, Qt::Key_S, Qt::Key_U, Qt::Key_V, Qt::Key_Right})
            d.key(key, Qt::NoModifier, QKeySequence(key).toString().toLower());
        d.moveTo({35, -20});
        d.key(Qt::Key_I, Qt::NoModifier, "i");
        d.key(Qt::Key_C, Qt::NoModifier, "c");
        CHECK(d.undoNames() == before);
        d.key(Qt::Key_Enter);
    });
}

TEST_CASE("node editing: smooth on node 0 of a closed path keeps the closing exact; cusp and sharp set "
          "their handles")
{
    NodeDriver d;
    // The outline lists its start point again at the end, so the corner at (0, 0) is held by two
    // nodes that must stay equal when either is edited.
    auto square = pathElement({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
    d.place({square}, {square});
    d.run("EditNode", [&] {
        d.click({0.2, 0.2});
        REQUIRE(overlay(0).isNodeSelected(0));
        d.key(Qt::Key_S, Qt::NoModifier, "s");
        CHECK(d.undoNames().last() == "Set Smooth");
        const path p = square->geometry()->firstPath();
        REQUIRE(p.isClosed());
        // In a closed path the last node but one repeats the point of node 0. The corner's
        // incoming handle is that node's cp2 and its outgoing handle is cp1 of node 1, because a
        // node stores the two control points of the segment that ends at it.
        const int last = p.nodeCount() - 2;
        CHECK(p.node(0).point.IsIdentical(p.node(last).point));
        CHECK(p.isSmooth(0));
        const Point2d q = p.node(0).point;
        const Point2d in = p.node(last).cp2 - q;
        const Point2d out = p.node(1).cp1 - q;
        // The cross product alone would also accept a handle of zero length or two handles on the
        // same side. The length check and the negative dot product below rule those out.
        CHECK(std::abs(cross(in, out)) < 1e-9);
        CHECK(in.Length() > 0.1);
        CHECK(in.x * out.x + in.y * out.y < 0); // on opposite sides of the node
        // The selection stays, carried by the new geometry.
        CHECK(overlay(0).isNodeSelected(0));

        // About 0.28 mm from node 2 at (10, 10), inside the marker. Without Shift the click
        // replaces the selection, so the next keys no longer touch node 0.
        d.click({10.2, 10.2});
        d.key(Qt::Key_U, Qt::NoModifier, "u");
        CHECK(d.undoNames().last() == "Toggle Cusp");
        const path cusp = square->geometry()->firstPath();
        CHECK(cusp.node(2).behaviour == pathNode::CUSP);
        // The cusp handles lie 3.3 mm from the corner along its two 10 mm sides: cp2 of node 2 at
        // (10, 6.7) and cp1 of node 3 at (6.7, 10).
        CHECK(cusp.node(2).cp2.Distance(Point2d(10, 10 - 3.3)) < 1e-9);
        CHECK(cusp.node(3).cp1.Distance(Point2d(10 - 3.3, 10)) < 1e-9);
        d.key(Qt::Key_V, Qt::NoModifier, "v");
        CHECK(d.undoNames().last() == "Set Sharp");
        const path sharp = square->geometry()->firstPath();
        // Sharp puts both handles exactly on the corner point, hence the identity check instead of
        // a tolerance.
        CHECK(sharp.node(2).cp2.IsIdentical(Point2d(10, 10)));
        CHECK(sharp.node(3).cp1.IsIdentical(Point2d(10, 10)));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: insert near a node only selects it; on a curve it splits the segment exactly")
{
    NodeDriver d;
    auto round = circle(0, 0, 10);
    d.place({round}, {round});
    // A copy taken before any edit; the split curve is compared with it at the end, when the
    // element already holds other geometry.
    const path original = round->geometry()->firstPath();
    d.run("EditNode", [&] {
        const int nodes = overlay(0).workingPath().nodeCount();
        const Point2d n1 = original.node(1).point;
        // Within the 1 mm marker of node 1: no new node, node 1 selected.
        d.moveTo({n1.x + 0.6, n1.y});
        d.key(Qt::Key_I, Qt::NoModifier, "i");
        // The key records an entry even though the node count stays the same and only the
        // selection changes.
        CHECK(d.undoNames().last() == "Insert Nodes");
        CHECK(round->geometry()->firstPath().nodeCount() == nodes);
        CHECK(overlay(0).isNodeSelected(1));

        // Halfway along the first quarter.
        const double a = 0.3;
        // At 0.3 radians on the 10 mm circle the pointer is near (9.55, 2.96), on the curve and
        // out of reach of the marker, so this time a node is added.
        d.moveTo({10 * std::cos(a), 10 * std::sin(a)});
        d.key(Qt::Key_I, Qt::NoModifier, "i");
        const path split = round->geometry()->firstPath();
        REQUIRE(split.nodeCount() == nodes + 1);
        d.key(Qt::Key_Escape);

        // The two halves trace the original segment: sampled by an outside Bezier evaluator.
        int segment = -1;
        // Up to the split both paths hold the same points, so the first index that differs is the
        // new node. For a split of segment 1, split node 1 is new and original node 1 has moved on
        // to index 2.
        for (int i = 1; i < original.nodeCount(); ++i)
            if (!original.node(i).point.IsIdentical(split.node(i).point)) {
                segment = i;
                break;
            }
        REQUIRE(segment > 0);
        std::ostringstream script;
        script.precision(17);
        auto c = [&](const Point2d& p) {
            std::ostringstream s;
            // Seventeen significant digits carry a double through text unchanged. The stream's
            // default of six would by itself cause errors larger than the 1e-9 allowed below.
            s.precision(17);
            s << "complex(" << p.x << "," << p.y << ")";
            return s.str();
        };
        // The original segment runs from node segment - 1 to o. Its halves run from that same
        // start to h1, and from h1 to h2.
        const pathNode& o = original.node(segment);
        const pathNode& h1 = split.node(segment);
        const pathNode& h2 = split.node(segment + 1);
        // The script finds the parameter t0 at which the original passes the new node: first the
        // best of 20001 samples, then repeated narrowing by thirds around it. It then compares
        // a(s) with o(s*t0) and b(s) with o(t0 + s*(1 - t0)) at 64 values of s and prints the
        // largest distance.
        script << "from svgelements import CubicBezier, Point\n"
               << "P=lambda z: Point(z.real, z.imag)\n"
               << "o=CubicBezier(P(" << c(original.node(segment - 1).point) << "),P(" << c(o.cp1) << "),P("
               << c(o.cp2) << "),P(" << c(o.point) << "))\n"
               << "a=CubicBezier(P(" << c(split.node(segment - 1).point) << "),P(" << c(h1.cp1) << "),P("
               << c(h1.cp2) << "),P(" << c(h1.point) << "))\n"
               << "b=CubicBezier(P(" << c(h1.point) << "),P(" << c(h2.cp1) << "),P(" << c(h2.cp2) << "),P("
               << c(h2.point) << "))\n"
               << "import math\n"
               // The split parameter: where the first half ends on the original.
               << "ts=[i/20000 for i in range(20001)]\n"
               << "t0=min(ts,key=lambda t:abs(o.point(t)-a.end))\n"
               << "lo,hi=max(0,t0-1e-4),min(1,t0+1e-4)\n"
               << "for _ in range(200):\n"
               << "  m1,m2=lo+(hi-lo)/3,hi-(hi-lo)/3\n"
               << "  if abs(o.point(m1)-a.end)<abs(o.point(m2)-a.end): hi=m2\n"
               << "  else: lo=m1\n"
               << "t0=(lo+hi)/2\n"
               << "err=0\n"
               << "for k in range(64):\n"
               << "  s=k/63\n"
               << "  err=max(err,abs(a.point(s)-o.point(s*t0)),abs(b.point(s)-o.point(t0+s*(1-t0))))\n"
               << "print(err)\n";
        const auto result = tsupport::RunPython(script.str());
        // This needs a Python that can import svgelements. If the script fails, its error output
        // becomes the failure message, and no attempt is made to read a number.
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        CHECK(std::stod(result.out) < 1e-9);
    });
}

TEST_CASE("node editing: cut opens a closed curve where it is cut and splits an open one")
{
    NodeDriver d;
    auto square = pathElement({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
    auto open = pathElement({{0, 20}, {10, 20}, {20, 20}});
    d.place({square, open}, {square, open});
    d.run("EditNode", [&] {
        // The pointer is 0.2 mm off the bottom edge, but the cut is expected on the curve itself,
        // at (5, 0). The opened path both starts and ends there.
        d.moveTo({5, 0.2});
        d.key(Qt::Key_C, Qt::NoModifier, "c");
        CHECK(d.undoNames().last() == "Insert Nodes");
        const path opened = square->geometry()->firstPath();
        CHECK_FALSE(opened.isClosed());
        CHECK(opened.firstPoint().Distance(Point2d(5, 0)) < 1e-9);
        CHECK(opened.lastPoint().Distance(Point2d(5, 0)) < 1e-9);

        // Taken before the second cut, because splitting an open curve adds one element while
        // opening the closed one added none.
        const int count = d.doc()->elements().size();
        d.moveTo({10, 20.1});
        d.key(Qt::Key_C, Qt::NoModifier, "c");
        CHECK(d.doc()->elements().size() == count + 1);
        // The pointer is 0.1 mm from the middle node, so the cut uses that node's own point. The
        // original element keeps the first half.
        CHECK(open->geometry()->firstPath().lastPoint().IsIdentical(Point2d(10, 20)));
        // One undo must both remove the added half and give the original its three nodes back.
        d.window().undo();
        CHECK(d.doc()->elements().size() == count);
        CHECK(open->geometry()->firstPath().nodeCount() == 3);
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: an unselected node is dragged alone, a selected one takes the whole node selection")
{
    // A drag starts with the first move beyond 2 pixels; the driver moves in 1 mm steps, so the
    // node under that first move is grabbed and the move is counted from there.
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    auto b = pathElement({{0, 10}, {10, 10}, {20, 10}});
    d.place({a, b}, {a, b});
    d.run("EditNode", [&] {
        // Selects a node on the other curve first, so that the drag can show it being left behind.
        d.click({10, 0});
        const int entries = d.undoNames().size();
        // The drag starts 1.5 mm from the node: within the 2 mm reach of a drag, outside the marker.
        d.drag({10, 10.5}, {10, 15.5});
        // The first step brings the pointer to y = 11.5, where the drag begins. From there to 15.5
        // is 4 mm, which takes the node from 10 to 14.
        CHECK(nodeAt(b, 1).Distance(Point2d(10, 14)) < 1e-9);
        CHECK(nodeAt(a, 1).IsIdentical(Point2d(10, 0)));
        REQUIRE(d.undoNames().size() == entries + 1);
        CHECK(d.undoNames().last() == "Node edit");
        // Grabbing an unselected node makes it the only selected one, also across curves.
        CHECK_FALSE(overlay(0).anySelected());
        CHECK(overlay(1).isNodeSelected(1));

        // Together with b's node 1, still selected from the drag, these two clicks make a
        // selection of three nodes on two curves.
        d.click({10, 0}, Qt::ShiftModifier);
        d.click({20, 10}, Qt::ShiftModifier);
        // Pressed 1 mm left of b's node 1 at (10, 14). The move counts from the first step at x =
        // 10, so each selected node shifts by 14 - 10 = 4 mm, the one at x = 20 going to 24.
        d.drag({9, 14}, {14, 14});
        CHECK(nodeAt(a, 1).Distance(Point2d(14, 0)) < 1e-9);
        CHECK(nodeAt(b, 1).Distance(Point2d(14, 14)) < 1e-9);
        CHECK(nodeAt(b, 2).Distance(Point2d(24, 10)) < 1e-9);
        CHECK(nodeAt(a, 0).IsIdentical(Point2d(0, 0)));
        CHECK(d.undoNames().size() == entries + 2);
        d.window().undo();
        CHECK(nodeAt(a, 1).IsIdentical(Point2d(10, 0)));
        CHECK(nodeAt(b, 2).IsIdentical(Point2d(20, 10)));
        // The overlay works on a path of its own, so it has to be checked separately from the
        // element after an undo.
        CHECK(overlay(0).workingPath().node(1).point.IsIdentical(Point2d(10, 0)));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: a smooth node's handle turns its opposite handle; cusp and sharp nodes keep it")
{
    NodeDriver d;
    auto round = circle(0, 0, 10);
    d.place({round}, {round});
    d.run("EditNode", [&] {
        // Node 1 of the circle is smooth; its handles reach well beyond the 2 mm node pick.
        const path before = round->geometry()->firstPath();
        // The node's incoming handle is its own cp2; the opposite, outgoing one is cp1 of node 2.
        // Both are compared relative to the node's position q, which must not move.
        const Point2d q = before.node(1).point;
        const Point2d handle = before.node(1).cp2;
        d.click({q.x, q.y});
        REQUIRE(overlay(0).isNodeSelected(1));
        REQUIRE(before.isSmooth(1));
        // Were the handle closer, the press could be taken for a pick of the node itself.
        REQUIRE(handle.Distance(q) > 3.0);
        // Pressed half a millimetre short, so that the drag starts within the 1 mm handle reach.
        d.drag({handle.x, handle.y - 0.5}, {handle.x, handle.y + 3});
        CHECK(d.undoNames().last() == "Node edit");
        path p = round->geometry()->firstPath();
        // Within the rounding of the pointer to a whole pixel.
        CHECK(p.node(1).cp2.Distance(Point2d(handle.x, handle.y + 3)) < 0.08);
        // Positions only have to match within 0.08 mm: half a pixel each way is 0.05 mm, or about
        // 0.071 mm on the diagonal. The handles' alignment is computed rather than pointed at, so
        // it is held to 1e-9.
        const Point2d in = p.node(1).cp2 - q;
        const Point2d out = p.node(2).cp1 - q;
        CHECK(std::abs(cross(in, out)) < 1e-9);
        // The opposite handle matches in length too, not only in direction.
        CHECK(in.Length() == doctest::Approx(out.Length()));
        CHECK(p.node(1).point.IsIdentical(q));

        d.key(Qt::Key_U, Qt::NoModifier, "u");
        p = round->geometry()->firstPath();
        // Read after the switch to cusp, so that only the following drag can account for a
        // difference.
        const Point2d cuspOut = p.node(2).cp1;
        const Point2d cuspIn = p.node(1).cp2;
        d.drag({cuspIn.x - 0.2, cuspIn.y - 0.5}, {cuspIn.x + 1, cuspIn.y + 2});
        p = round->geometry()->firstPath();
        CHECK(p.node(1).cp2.Distance(Point2d(cuspIn.x + 1, cuspIn.y + 2)) < 0.08);
        // On a cusp each handle moves alone, so the outgoing one must be exactly what it was, with
        // no tolerance.
        CHECK(p.node(2).cp1.IsIdentical(cuspOut));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: rubber bands select nodes, with Shift adding; without curves they select elements, "
          "up crossing and down enclosing")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    auto left = pathElement({{0, 15}, {10, 15}, {10, 25}, {0, 25}, {0, 15}}, true);
    auto right = pathElement({{25, 15}, {35, 15}, {35, 25}, {25, 25}, {25, 15}}, true);
    d.place({a, left, right}, {a});
    d.run("EditNode", [&] {
        d.click({0, 0});
        // The band starts about 3.6 mm from node 2, outside the drag reach. Shift keeps node 0
        // while node 2 is added; node 1 at x = 10 lies outside the box.
        d.drag({18, -3}, {23, 3}, Qt::ShiftModifier);
        CHECK(overlay(0).isNodeSelected(0));
        CHECK_FALSE(overlay(0).isNodeSelected(1));
        CHECK(overlay(0).isNodeSelected(2));
        // Without Shift the band replaces the selection, so only node 1, the one inside x 8 to 12,
        // is left.
        d.drag({8, -3}, {12, 3});
        CHECK_FALSE(overlay(0).isNodeSelected(0));
        CHECK(overlay(0).isNodeSelected(1));
        CHECK_FALSE(overlay(0).isNodeSelected(2));

        // Nothing editable selected: the bands select elements.
        d.click({35, -20});
        REQUIRE(command().overlays().empty());
        // Upwards (towards larger y): the touched left square and the enclosed right one.
        d.drag({5, 12}, {38, 28});
        // The box starts at x = 5 and cuts through the left square, which spans 0 to 10. The right
        // square, 25 to 35 by 15 to 25, lies wholly within it.
        CHECK(d.doc()->selectionCount() == 2);
        CHECK(d.doc()->isSelected(left));
        CHECK(d.doc()->isSelected(right));
        CHECK(command().overlays().size() == 2);
        // Clears the selection and so the overlays; with curves still selected the next band would
        // pick nodes instead of elements.
        d.click({35, -20});
        // Downwards: only the enclosed one.
        d.drag({5, 28}, {38, 12});
        // The same box drawn the other way: the left square is only crossed and is left out. The
        // newly selected square gets its overlay at once.
        CHECK(d.doc()->selectedElements() == CADDoc::ElementList{right});
        REQUIRE(command().overlays().size() == 1);
        CHECK(overlay(0).element() == right);
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: clicks toggle nodes within the marker; between marker and reach they only clear")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    d.place({a}, {a});
    d.run("EditNode", [&] {
        d.click({10, 0.9});
        CHECK(overlay(0).isNodeSelected(1));
        d.click({20, 0}, Qt::ShiftModifier);
        CHECK(overlay(0).isNodeSelected(2));
        // Shift on a node that is already selected takes just that one out and leaves the rest.
        d.click({10, 0}, Qt::ShiftModifier);
        CHECK_FALSE(overlay(0).isNodeSelected(1));
        CHECK(overlay(0).isNodeSelected(2));
        // 1.5 mm: within the pick, beyond the marker: the selection is cleared and nothing is selected.
        d.click({20, 1.5});
        CHECK_FALSE(overlay(0).anySelected());
        // Such a click still belongs to the curve: it does not fall through to picking elements,
        // so a stays selected and keeps its overlay.
        CHECK(d.doc()->isSelected(a));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: arrows nudge the selected nodes by a grid step, a tenth with Shift, one Node edit "
          "each")
{
    NodeDriver d;
    // Sets the nudge distances for this test: 10 mm for a plain arrow and 1 mm with Shift.
    d.doc()->setGridSpacing(10.0);
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    auto b = pathElement({{0, 10}, {10, 10}});
    d.place({a, b}, {a, b});
    d.run("EditNode", [&] {
        d.click({10, 0});
        d.click({10, 10}, Qt::ShiftModifier);
        const int entries = d.undoNames().size();
        d.key(Qt::Key_Right, Qt::ShiftModifier);
        CHECK(d.undoNames().size() == entries + 1);
        CHECK(d.undoNames().last() == "Node edit");
        // Both curves move by the same 1 mm within the one entry.
        CHECK(nodeAt(a, 1).Distance(Point2d(11, 0)) < 1e-9);
        CHECK(nodeAt(b, 1).Distance(Point2d(11, 10)) < 1e-9);
        d.key(Qt::Key_Up);
        CHECK(nodeAt(a, 1).Distance(Point2d(11, 10)) < 1e-9);
        d.key(Qt::Key_Left);
        d.key(Qt::Key_Down, Qt::ShiftModifier);
        // Left takes the node from (11, 10) to (1, 10), and Shift with Down lowers it by 1 mm to
        // (1, 9).
        CHECK(nodeAt(a, 1).Distance(Point2d(1, 9)) < 1e-9);
        // Four presses give four entries: successive nudges are not merged.
        CHECK(d.undoNames().size() == entries + 4);
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: keys are swallowed during a drag, and Escape ends the editing mid-drag keeping the "
          "move as one entry")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 0}});
    d.place({a}, {a});
    const CommandResult r = d.run("EditNode", [&] {
        // The first move, to y = 0.5, is already past the drag threshold of 2 pixels, or 0.2 mm.
        // The drag counts from there, so at y = 4.0 the node has moved 3.5 mm.
        d.press({10, 0});
        for (double y = 0.5; y <= 4.0; y += 0.5)
            d.moveTo({10, y}, Qt::LeftButton);
        CHECK(command().isDragging());
        const int entries = d.undoNames().size();
        d.key(Qt::Key_D, Qt::NoModifier, "d");
        d.key(Qt::Key_Right);
        // Node 1 is selected by the drag, so D or the arrow would have had something to act on;
        // nothing may be recorded or removed until the drag is over.
        CHECK(d.undoNames().size() == entries);
        CHECK(a->geometry()->firstPath().nodeCount() == 3);
        d.key(Qt::Key_Escape);
        CHECK(d.undoNames().size() == entries + 1);
        CHECK(d.undoNames().last() == "Node edit");
        // The rest of the drag does nothing more.
        d.moveTo({10, 8}, Qt::LeftButton);
        d.release({10, 8});
    });
    CHECK(r.status == CommandResult::Ok);
    // The node stays at 3.5 although the pointer went on to y = 8 after Escape. The undo below,
    // made after the run, returns it exactly to its start.
    CHECK(nodeAt(a, 1).Distance(Point2d(10, 3.5)) < 1e-9);
    d.window().undo();
    CHECK(nodeAt(a, 1).IsIdentical(Point2d(10, 0)));
}

TEST_CASE("node editing: the right-click menus on a node, between marker and reach, and on the curve")
{
    NodeDriver d;
    auto a = pathElement({{0, 0}, {10, 0}, {20, 5}});
    d.place({a}, {a});
    const QString nodeMenu = "Delete|Set Smooth|Set Cusp|Set Sharp|Cut Vector|Select All in Curve|Cancel";
    d.run("EditNode", [&] {
        // Node 2 is selected beforehand to show that a right-click on another node replaces the
        // selection before the menu's operation runs.
        d.click({20, 5});
        // The entry to pick has to be set before the press, since the press itself opens the menu.
        d.chooseInMenus = QStringList{"Set Smooth"};
        d.press({10, 0.5}, Qt::NoModifier, Qt::RightButton);
        d.release({10, 0.5}, Qt::NoModifier, Qt::RightButton);
        REQUIRE(d.menus().size() == 1);
        CHECK(d.menus().last() == nodeMenu);
        CHECK(d.undoNames().last() == "Set Smooth");
        CHECK(overlay(0).isNodeSelected(1));
        CHECK_FALSE(overlay(0).isNodeSelected(2));
        CHECK(a->geometry()->firstPath().isSmooth(1));

        // 1.5 mm from the unselected node 1: the node selection is cleared and the menu's
        // operations find nothing.
        d.click({10, 0}, Qt::ShiftModifier);
        d.click({20, 5}, Qt::ShiftModifier);
        // Node 1 was still selected from the menu step, so its Shift-click removed it and the
        // second one added node 2.
        REQUIRE(overlay(0).isNodeSelected(2));
        const int entries = d.undoNames().size();
        d.chooseInMenus = QStringList{"Delete"};
        d.press({10, 1.5}, Qt::NoModifier, Qt::RightButton);
        REQUIRE(d.menus().size() == 2);
        // The node menu opens anywhere within the 2 mm pick, although only a click within the
        // marker selects the node. Delete then has no node to work on and records nothing.
        CHECK(d.menus().last() == nodeMenu);
        CHECK_FALSE(overlay(0).anySelected());
        CHECK(d.undoNames().size() == entries);

        d.chooseInMenus = QStringList{"Select All in Curve"};
        d.press({10, 1.5}, Qt::NoModifier, Qt::RightButton);
        // This entry needs no selected node: it works on the curve that was clicked.
        CHECK(overlay(0).isNodeSelected(0));
        CHECK(overlay(0).isNodeSelected(2));

        // On the curve, away from the nodes.
        Point2d middle;
        // Node 1 was made smooth above, so the middle of the segment from node 1 to node 2 is
        // asked of the geometry instead of being taken as (15, 2.5).
        REQUIRE(a->geometry()->firstPath().segmentMidpoint(2, middle));
        d.chooseInMenus = QStringList{"Insert Node"};
        d.press({middle.x, middle.y}, Qt::NoModifier, Qt::RightButton);
        CHECK(d.menus().last() == "Insert Node|Cut Vector|Select All in Curve|Cancel");
        CHECK(d.undoNames().last() == "Insert Nodes");
        CHECK(a->geometry()->firstPath().nodeCount() == 4);

        // Far from everything: no menu.
        d.press({35, -20}, Qt::NoModifier, Qt::RightButton);
        // The four menus are those of Set Smooth, Delete, Select All in Curve and Insert Node;
        // this last press must not add a fifth.
        CHECK(d.menus().size() == 4);
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("node editing: J joins the selected open curves and the overlays follow the result")
{
    NodeDriver d;
    // The end of a and the start of b are the same point, (10, 0), so the curves meet without a
    // gap.
    auto a = pathElement({{0, 0}, {10, 0}});
    auto b = pathElement({{10, 0}, {20, 5}});
    d.place({a, b}, {a, b});
    d.run("EditNode", [&] {
        REQUIRE(command().overlays().size() == 2);
        d.key(Qt::Key_J, Qt::NoModifier, "j");
        CHECK(d.undoNames().last() == "Join Command");
        CHECK(command().isRunning());
        // Compares with the selection instead of a fixed number: whatever the join leaves selected
        // must have an overlay, and nothing else.
        CHECK(command().overlays().size() == std::size_t(d.doc()->selectionCount()));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("main window: N with a rectangle selected, a corner dragged on the view, then Ctrl+Z brings the "
          "rectangle back while the editor runs on")
{
    NodeDriver d;
    auto rect =
        DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 0, 0, 20, 10, 0, 0));
    d.place({rect}, {rect});
    // Holding the old geometry lets the test demand that undo brings back this very object, not an
    // equal one.
    const ElementGeometryPtr before = rect->geometry();
    bool ran = false;
    // Queued before N is pressed, because that key press returns only when the editor has ended.
    // The timer fires while the command runs, and the captured locals are still alive then.
    QTimer::singleShot(0, &d.window(), [&] {
        ran = true;
        CHECK(d.current() == &command());
        d.drag({20, 10}, {25, 15});
        // A rectangle with one corner pulled away can no longer be held as a rectangle, so the
        // edit replaces its geometry with a path.
        CHECK(std::dynamic_pointer_cast<const PathGeometry>(rect->geometry()));
        // The move counts from the first step of the drag, so the corner travels a little less
        // than the pointer's 5 mm. The limit is therefore 24, not 25.
        CHECK(rect->geometry()->boundingRect().right() > 24);
        d.key(Qt::Key_Z, Qt::ControlModifier);
        CHECK(rect->geometry() == before);
        CHECK(command().isRunning());
        REQUIRE(command().overlays().size() == 1);
        const path shown = overlay(0).workingPath();
        // Searches all nodes, so the test does not depend on which index the corner has in the
        // rectangle's path.
        bool cornerBack = false;
        for (int i = 0; i < shown.nodeCount(); ++i)
            cornerBack = cornerBack || shown.node(i).point.Distance(Point2d(20, 10)) < 1e-9;
        CHECK(cornerBack);
        d.key(Qt::Key_Escape);
    });
    d.view()->setFocus();
    d.key(Qt::Key_N, Qt::NoModifier, "n");
    // Had the callback never run, its checks would have been skipped without a failure; this flag
    // catches that.
    CHECK(ran);
    CHECK_FALSE(command().isRunning());
    CHECK(rect->geometry() == before);
}
