// "RebuildCurve": a circle of many short segments refitted as a few cubics (judged by svgelements
// samples), the fit tolerance from both sides, what is kept (open or closed, tabs), what is passed
// over, one undo for all, and the empty selection.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/nodes/CmdRebuildCurve.h"
#include "document/CADDoc.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>

using namespace cmdtests;
using namespace edittests;

namespace {

// The result has one point more than there are segments: 200 segments give 201 points, 1.8 degrees
// apart, starting at (r, 0) and running counter-clockwise.
std::vector<QPointF> circlePoints(double r, int segments)
{
    std::vector<QPointF> points;
    for (int k = 0; k < segments; ++k) {
        const double a = 2.0 * M_PI * k / segments;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    // The start is copied rather than computed at 2 pi, so the ring closes exactly. hausdorff
    // needs this repeated point, because its polygon is only as closed as the list it gets.
    points.push_back(points.front());
    return points;
}

// Straight segments do not count, so an outline that was never fitted gives 0. That is why the
// circle test also asks for more than 0 cubics.
int cubicCount(const path& p)
{
    int n = 0;
    for (int k = 0; k < p.nodeCount(); ++k)
        n += p.node(k).type == pathNode::CUBICTO ? 1 : 0;
    return n;
}

// Each node stores its end in point, while SVG wants both control points first and the end last. A
// closed path must end in Z, or svgelements would sample it without its closing side.
std::string svgData(const path& p)
{
    std::ostringstream d;
    // 17 significant digits bring every double back unchanged. The default of 6 would add rounding
    // of its own to the measured distance.
    d.precision(17);
    for (int k = 0; k < p.nodeCount(); ++k) {
        const pathNode& n = p.node(k);
        if (n.type == pathNode::MOVETO)
            d << "M " << n.point.x << " " << n.point.y << " ";
        else if (n.type == pathNode::CUBICTO)
            d << "C " << n.cp1.x << " " << n.cp1.y << " " << n.cp2.x << " " << n.cp2.y << " " << n.point.x
              << " " << n.point.y << " ";
        else if (n.type == pathNode::CLOSE)
            d << "Z";
        else
            d << "L " << n.point.x << " " << n.point.y << " ";
    }
    return d.str();
}

// Hausdorff distance between the SVG path (sampled densely by svgelements) and the polygon given
// as x y pairs on the second line (closed when the third line says 1).
const char* kHausdorff = R"py(
import sys
from svgelements import Path
from shapely.geometry import LineString, Point
lines = sys.stdin.read().split('\n')
curve = Path(lines[0])
v = [float(x) for x in lines[1].split()]
pts = list(zip(v[0::2], v[1::2]))
polygon = LineString(pts)
samples = [curve.point(i / 8000.0) for i in range(8001)]
sampled = LineString([(p.x, p.y) for p in samples])
there = max(polygon.distance(Point(p.x, p.y)) for p in samples)
dense = []
for a, b in zip(pts, pts[1:]):
    for i in range(10):
        t = i / 10.0
        dense.append(Point(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
back = max(sampled.distance(p) for p in dense)
print('%.6f' % max(there, back))
)py";

// The script reads the path data from the first line and the polygon's flat x y list from the
// second. It takes the larger of two directions, curve to polygon and polygon to curve: a fit that
// left out part of the polygon could still lie close to it everywhere, and only the second
// direction would show that.
double hausdorff(const path& fitted, const std::vector<QPointF>& polygon)
{
    std::ostringstream in;
    in.precision(17);
    in << svgData(fitted) << "\n";
    for (const QPointF& p : polygon)
        in << p.x() << " " << p.y() << " ";
    in << "\n";
    const auto r = tsupport::RunPython(kHausdorff, {}, in.str());
    // A failed script must stop the test here, since std::stod throws on output that holds no
    // number.
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return std::stod(r.out);
}

struct RebuildDriver : CommandDriver
{
    // Adding does not select, and the command works on the selection, so both steps are needed.
    // The last test adds without selecting to get the refusal.
    void place(const CADDoc::ElementList& elements)
    {
        doc()->addElements(elements);
        doc()->setSelectedElements(elements);
    }
};

} // namespace

TEST_CASE("rebuild: a closed circle of 200 segments becomes fewer than 20 cubics within 0.21 mm, closed")
{
    RebuildDriver d;
    const std::vector<QPointF> polygon = circlePoints(50.0, 200);
    auto e = createPathElement(pathThrough(polygon, true));
    // The circle starts at (50, 0) and runs counter-clockwise, so a quarter of the way round is
    // (0, 50) and three quarters is (0, -50).
    const std::vector<Tab> tabs{{0.25, 0, {0, 50}}, {0.75, 0, {0, -50}}};
    e->setGeometry(e->geometry()->withTabs(tabs));
    // Read back from the geometry, so the later comparison is with the tabs as they were stored
    // and not with the literals above.
    const std::vector<Tab> placed = e->geometry()->tabs();
    REQUIRE(placed.size() == 2);
    d.place({e});
    const CommandResult r = d.run("RebuildCurve");
    CHECK(r.status == CommandResult::Ok);
    const auto rebuilt = pathOf(e);
    REQUIRE(bool(rebuilt));
    CHECK(rebuilt->nodes().isClosed());
    const int segments = cubicCount(rebuilt->nodes());
    CHECK(segments > 0);
    CHECK(segments < 20);
    // The tolerance of 0.2 plus 0.01 for measuring. The polygon itself adds little: with 200 sides
    // its chords leave the true circle by only about 0.006 mm.
    CHECK(hausdorff(rebuilt->nodes(), polygon) <= 0.21);
    REQUIRE(rebuilt->tabs().size() == 2);
    // Kept, each settled on the new outline beside its old place.
    for (std::size_t k = 0; k < 2; ++k) {
        CHECK(rebuilt->tabs()[k].u == placed[k].u);
        CHECK(rebuilt->tabs()[k].pos.Distance(placed[k].pos) <= 0.21);
    }
    CHECK(d.undoNames().last() == "Change Geometry");
}

TEST_CASE("rebuild: a bump below the 0.2 mm tolerance is fitted away by one cubic, one above is followed")
{
    struct Row
    {
        double bump;
        bool oneSegment;
    };
    // The two heights lie 0.05 on either side of the tolerance.
    for (const Row& row : {Row{0.15, true}, Row{0.25, false}}) {
        CAPTURE(row.bump);
        const std::vector<QPointF> polyline{{0, 0}, {10, 0}, {11, row.bump}, {12, 0}, {22, 0}};
        // Called directly on a geometry, with no document, selection or undo involved.
        const auto rebuilt = CmdRebuildCurve::rebuilt(*PathGeometry::fromPath(pathThrough(polyline)));
        REQUIRE(bool(rebuilt));
        CHECK_FALSE(rebuilt->nodes().isClosed());
        // Comparing two truth values lets one line serve both rows: exactly one cubic for 0.15,
        // any other number for 0.25.
        CHECK((cubicCount(rebuilt->nodes()) == 1) == row.oneSegment);
        // The ends must stay put far more exactly than the tolerance asks, or an open path would
        // come loose from what it touches.
        CHECK(rebuilt->nodes().firstPoint().Distance({0, 0}) < 1e-9);
        CHECK(rebuilt->nodes().lastPoint().Distance({22, 0}) < 1e-9);
        // One flat cubic may miss the peak by the whole bump, so the first row allows 0.16. The
        // second allows 0.21, less than its bump of 0.25, so a fit that ignored the bump would
        // fail.
        CHECK(hausdorff(rebuilt->nodes(), polyline) <= (row.oneSegment ? row.bump + 0.01 : 0.21));
    }
}

TEST_CASE("rebuild: only paths change, open ones stay open, and one undo brings every element back")
{
    RebuildDriver d;
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(0, 0, 10));
    auto box =
        DocElementEx::create(DocElementEx::newId(), RectangleGeometry::create(0, {}, 20, 0, 30, 10, 0, 0));
    std::vector<QPointF> wave;
    for (int k = 0; k <= 100; ++k)
        wave.emplace_back(k * 0.5, 5.0 * std::sin(k * 0.1));
    auto open = createPathElement(pathThrough(wave));
    auto closed = createPathElement(pathThrough(circlePoints(20, 120), true));
    path lone;
    lone.moveTo(3, 3);
    auto dot = createPathElement(lone);
    d.place({circle, box, open, dot, closed});
    // Same order as the elements placed above: 0 circle, 1 box, 2 open, 3 dot, 4 closed. The
    // checks below use these indices.
    const std::vector<ElementGeometryPtr> before{circle->geometry(), box->geometry(), open->geometry(),
                                                 dot->geometry(), closed->geometry()};

    CHECK(d.run("RebuildCurve").status == CommandResult::Ok);
    CHECK(d.boxes().isEmpty());
    // The inner parentheses hand doctest a plain bool, so it does not take the comparison apart to
    // print the pointers.
    CHECK((circle->geometry() == before[0]));
    CHECK((box->geometry() == before[1]));
    // A path of one point has nothing to fit and stays as it is.
    CHECK((dot->geometry() == before[3]));
    REQUIRE(bool(pathOf(open)));
    CHECK(pathOf(open)->isOpen());
    // The wave has 101 points and so 100 segments; fewer cubics than that means segments were
    // merged.
    CHECK(cubicCount(pathOf(open)->nodes()) < 100);
    CHECK(hausdorff(pathOf(open)->nodes(), wave) <= 0.21);
    CHECK(pathOf(closed)->nodes().isClosed());
    CHECK(d.undoNames().last() == "Change Geometry");

    // A single undo has to restore both changed paths; one entry per element would leave one of
    // them rebuilt.
    d.doc()->undo();
    CHECK((open->geometry() == before[2]));
    CHECK((closed->geometry() == before[4]));
}

TEST_CASE("rebuild: nothing selected is an error and changes nothing")
{
    RebuildDriver d;
    auto e = createPathElement(pathThrough(circlePoints(5, 40), true));
    d.doc()->addElements({e});
    // Counted after the element was added, so any entry from adding it is on both sides of the
    // comparison.
    const int before = d.undoNames().size();
    const CommandResult r = d.run("RebuildCurve");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No vectors selected.");
    CHECK(d.boxes() == QStringList{"Error: No vectors selected."});
    CHECK(d.undoNames().size() == before);
}
