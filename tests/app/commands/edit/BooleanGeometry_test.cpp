// The geometry of the boolean command on the shapes of data/boolean, judged by shapely on the
// same flattened outlines: areas, outlines (Hausdorff distance), the direction of every contour;
// then what the operations keep of curves, the order of their pieces and the grouping of the
// selection into operands.
#include "booleanfixture.h"
#include "edittests.h"

#include "commands/edit/shaping/BooleanGeometry.h"
#include "commands/edit/shaping/CmdBoolean.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <set>
#include <sstream>

using namespace booleangeometry;
using namespace booltests;
using edittests::samePath;

namespace {

using ElementList = CmdBoolean::ElementList;

// Splits the selection with the command's own grouping, so the tests see the operands in the order
// the command uses: group 0 is the base that the oracle reads as sides[0], and the rest follow in
// their given order.
OperandGroups operandsOf(const ElementList& selection)
{
    OperandGroups out;
    for (const ElementList& group : CmdBoolean::operandGroups(selection))
        out.push_back(buildOperandGroup({group.begin(), group.end()}));
    return out;
}

// Pairs an operation with the name that is sent to the oracle and that the tests compare to pick
// out smart weld.
struct Operation
{
    const char* name;
    GeometryList (*run)(const OperandGroups&);
};

// The names have to agree with those in the oracle's expected(). A name it does not know falls
// through to the smart weld rules there and would be judged by the wrong expectation.
const Operation kOperations[] = {
    {"union", booleanUnion},       {"intersection", booleanIntersect},
    {"subtract", booleanSubtract}, {"subtract2", booleanSubtractReversed},
    {"weld", booleanWeld},         {"smartweld", booleanSmartWeld},
};

// One cubic node is enough. A path of straight segments gives false, and so does an empty one.
bool hasCurves(const path& p)
{
    for (const pathNode& n : p.data())
        if (n.type == pathNode::CUBICTO)
            return true;
    return false;
}

// Writes one ring as a single line, "R x y x y ...", which the oracle pairs up again by taking
// every second number. The number of digits is set by the caller on the stream.
void writeRing(std::ostream& out, const CPolyline2d& ring)
{
    out << "R";
    for (const Point2d& p : ring.GetPoints())
        out << ' ' << p.x << ' ' << p.y;
    out << '\n';
}

// The outlines shapely starts from: what the operation itself flattens.
void writeOperands(std::ostream& out, const OperandGroups& groups, bool smartWeld)
{
    // The "G" line opens a new list in the oracle, and the rings after it go there. Groups must be
    // written in operand order, since the oracle takes the first as the base.
    for (const OperandGroup& group : groups) {
        out << "G\n";
        for (const BooleanOperand& operand : group) {
            const ElementGeometryPtr g = operand.element->geometry();
            // Smart weld works on the paths with its own flattening tolerance, while the other
            // operations use the element's polylines. Judging one by the outlines of the other
            // would add the gap between two flattenings to the measured error.
            if (smartWeld) {
                for (const path& p : g->paths())
                    if (p.isClosed())
                        writeRing(out, p.toPolyline(kSmartWeldFlatten));
                continue;
            }
            for (int i = 0; i < g->pathCount(); ++i) {
                bool closed = true;
                // The call reports through closed whether the outline is closed. Open ones are
                // left out because they enclose no area and take no part in the operations judged
                // here.
                const CPolyline2d ring = g->polyline(i, closed);
                if (closed)
                    writeRing(out, ring);
            }
        }
    }
}

// Closed results only; an outline kept with its curves is flattened as smart weld flattens it.
void writeResults(std::ostream& out, const GeometryList& results)
{
    // Redirects the rings that follow to the results. Without this line the oracle would append
    // them to the last operand group.
    out << "O\n";
    for (const ElementGeometryPtr& g : results) {
        const path p = g->firstPath();
        // Smart weld passes open lines through as results; they have no region to judge, so they
        // are skipped here just as they were among the operands.
        if (!p.isClosed())
            continue;
        bool closed = true;
        writeRing(out, hasCurves(p) ? p.toPolyline(kSmartWeldFlatten) : g->polyline(0, closed));
    }
}

// Reads the cases from stdin; prints per case: expected rings, result rings, relative area error
// (signed areas: holes count negative), the Hausdorff distance between all result outlines and
// all expected ones, whether every result ring runs the right way, and how many result rings are
// not simple. The way a ring runs is judged against shapely's region: the material lies on the
// left of every outer (counter-clockwise) and of every hole (clockwise), nothing on the right;
// smart weld's outlines kept as drawn are matched to their input ring instead.
const char* kOracle = R"py(
import sys
from shapely.geometry import Polygon, LinearRing, LineString, MultiLineString, Point
from shapely.geometry.polygon import orient
from shapely.ops import unary_union

def even_odd(rings):
    g = Polygon()
    for r in rings:
        g = g.symmetric_difference(Polygon(r))
    return g

def polygons(g):
    if g.is_empty:
        return []
    if g.geom_type == 'Polygon':
        return [g]
    return [p for p in g.geoms if p.geom_type == 'Polygon' and not p.is_empty]

def oriented_rings(g):
    out = []
    for p in polygons(g):
        p = orient(p, 1.0)
        out.append(list(p.exterior.coords))
        out += [list(i.coords) for i in p.interiors]
    return out

def signed(r):
    a = Polygon(r).area
    return a if LinearRing(r).is_ccw else -a

# The expected pieces: (rings kept as drawn, shapely geometries).
def expected(op, groups):
    sides = [even_odd(g) for g in groups]
    if op == 'union':
        return [], [sides[0].union(even_odd([r for g in groups[1:] for r in g]))]
    if op == 'intersection':
        return [], [s.intersection(sides[0]) for s in sides[1:]]
    if op == 'subtract':
        return [], [s.difference(sides[0]) for s in sides[1:]]
    if op == 'subtract2':
        rev = sides[::-1]
        return [], [s.difference(rev[0]) for s in rev[1:]]
    if op == 'weld':
        return [], [unary_union([Polygon(r) for g in groups for r in g])]
    items = [r for g in groups for r in g]
    polys = [Polygon(r) for r in items]
    merge = [False] * len(items)
    for i in range(len(items)):
        for j in range(i):
            a, b = polys[i], polys[j]
            if a.intersection(b).area > 0 and not a.contains(b) and not b.contains(a):
                merge[i] = merge[j] = True
    kept = [items[i] for i in range(len(items)) if not merge[i]]
    merged = [polys[i] for i in range(len(items)) if merge[i]]
    return kept, [unary_union(merged)] if merged else []

def material_on_left(ring, region, overlapping):
    # Across the middle of the longest edge, a hundredth of a millimetre each way.
    k = max(range(len(ring) - 1), key=lambda i: Point(ring[i]).distance(Point(ring[i + 1])))
    (x0, y0), (x1, y1) = ring[k], ring[k + 1]
    length = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
    nx, ny = -(y1 - y0) / length * 0.01, (x1 - x0) / length * 0.01
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    left = region.contains(Point(mx + nx, my + ny))
    right = region.contains(Point(mx - nx, my - ny))
    return left and (overlapping or not right)

def judge(name, op, groups, results):
    kept, pieces = expected(op, groups)
    want = kept + [r for g in pieces for r in oriented_rings(g)]
    area_want = sum(signed(r) for r in want)
    area_got = sum(signed(r) for r in results)
    rel = abs(area_got - area_want) / abs(area_want) if area_want else abs(area_got)
    if want and results:
        hd = MultiLineString(results).hausdorff_distance(MultiLineString(want))
    else:
        hd = 0.0 if len(want) == len(results) else float('inf')
    region = unary_union(pieces) if pieces else Polygon()
    overlapping = sum(g.area for g in pieces) > region.area + 1e-6
    right_way = 1
    for r in results:
        twin = [k for k in kept if LineString(k).hausdorff_distance(LineString(r)) < 1e-9]
        if twin:
            ok = LinearRing(twin[0]).is_ccw == LinearRing(r).is_ccw
        else:
            ok = material_on_left(r, region, overlapping)
        right_way = right_way and ok
    not_simple = sum(1 for r in results if not Polygon(r).is_valid)
    print(name, op, len(want), len(results), rel, hd, int(right_way), not_simple)

name = op = None
groups, results, target = [], [], None
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == 'C':
        if name:
            judge(name, op, groups, results)
        name, op, groups, results = f[1], f[2], [], []
    elif f[0] == 'G':
        groups.append([])
        target = groups[-1]
    elif f[0] == 'O':
        target = results
    elif f[0] == 'R':
        v = [float(x) for x in f[1:]]
        target.append(list(zip(v[0::2], v[1::2])))
if name:
    judge(name, op, groups, results)
)py";

// Each name is both the fixture to load and a word in the "C" line. That line and the reply are
// split at white space, so a name must not contain any.
const char* const kCases[] = {"two_rectangles", "rectangle_inner_circle", "disjoint",
                              "letter_counter", "three_groups",           "smart_weld"};

} // namespace

TEST_CASE("every operation on every fixture agrees with shapely on the same flattened outlines")
{
    std::ostringstream in;
    // Seventeen significant digits bring a double back unchanged, so shapely starts from the very
    // coordinates used here and not from rounded ones.
    in.precision(17);
    // Remembers the order in which the cases were written; the oracle answers in the same order,
    // one line per case.
    std::vector<std::pair<std::string, std::string>> ran;
    for (const char* name : kCases) {
        const OperandGroups groups = operandsOf(loadFixture(name));
        for (const Operation& op : kOperations) {
            const bool smart = std::string(op.name) == "smartweld";
            in << "C " << name << ' ' << op.name << '\n';
            // The order is fixed: the case line, the operand groups, then the results. The oracle
            // judges a case when the next one begins or the input ends, so all cases go through a
            // single Python process.
            writeOperands(in, groups, smart);
            writeResults(in, op.run(groups));
            ran.emplace_back(name, op.name);
        }
    }
    const tsupport::ProcessResult r = tsupport::RunPython(kOracle, {}, in.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    // Where two pieces of one result touch at a corner, ClipperLib hands them back as one
    // contour through that corner twice, which shapely calls not simple: group B's two squares
    // cancel in their overlap and leave pieces that meet at (80, 10).
    const std::set<std::pair<std::string, std::string>> touchingAtACorner{{"three_groups", "intersection"},
                                                                          {"three_groups", "subtract"}};
    std::istringstream out(r.out);
    for (const auto& [name, op] : ran) {
        std::string gotName, gotOp;
        // These starting values fail the checks, so a reply that is cut short cannot pass:
        // notSimple stays -1, for example, and want and got already disagree.
        int want = -1, got = -2, rightWay = 0, notSimple = -1;
        double rel = 1.0, hausdorff = 1.0;
        out >> gotName >> gotOp >> want >> got >> rel >> hausdorff >> rightWay >> notSimple;
        CAPTURE(name);
        CAPTURE(op);
        REQUIRE(gotName == name);
        REQUIRE(gotOp == op);
        const int touching = touchingAtACorner.count({name, op}) ? 1 : 0;
        CHECK(notSimple == touching);
        // Two pieces joined at a corner come back as one ring, so there is one ring fewer than
        // shapely expects and that ring is the one counted as not simple. If shapely gives three,
        // two must arrive.
        CHECK(got == want - touching);
        CHECK(rel <= 1e-3);
        // Truncating an operand to thousandths moves a vertex by less than 0.001 along each axis,
        // so by less than about 0.0014 diagonally. The limit leaves a little room above that.
        CHECK(hausdorff <= 0.002);
        // Area and distance alone would not pin this down: the distance is the same whichever way
        // a ring runs, yet a hole is told from an outer outline by its direction.
        CHECK(rightWay == 1);
    }
}

TEST_CASE("what the operations make of the fixtures, piece by piece")
{
    SUBCASE("two rectangles: one outline for union and weld alike; smart weld straightens it")
    {
        const OperandGroups g = operandsOf(loadFixture("two_rectangles"));
        REQUIRE(booleanUnion(g).size() == 1);
        REQUIRE(booleanWeld(g).size() == 1);
        CHECK(booleanUnion(g)[0]->boundingRect() == booleanWeld(g)[0]->boundingRect());
        // A-B is the first rectangle with the base's corner cut away; B-A the reverse.
        REQUIRE(booleanSubtract(g).size() == 1);
        CHECK(booleanSubtract(g)[0]->boundingRect() == QRectF(0, 0, 40, 20));
        REQUIRE(booleanSubtractReversed(g).size() == 1);
        // QRectF takes width and height, so this box reaches to (60, 35). The overlap, 25 to 40 by
        // 10 to 20, is a corner of both rectangles; cutting it away leaves an L that still touches
        // all four sides of its box, so each box keeps its full size.
        CHECK(booleanSubtractReversed(g)[0]->boundingRect() == QRectF(25, 10, 35, 25));
        const GeometryList smart = booleanSmartWeld(g);
        REQUIRE(smart.size() == 1);
        CHECK_FALSE(hasCurves(smart[0]->firstPath()));
        CHECK(smart[0]->firstPath().isClosed());
    }
    SUBCASE("a circle inside a rectangle: the hole is a contour of its own; smart weld keeps both")
    {
        const ElementList e = loadFixture("rectangle_inner_circle");
        const OperandGroups g = operandsOf(e);
        // The circle was selected last and is the base, so it is taken out of the rectangle. That
        // leaves the outer outline and the hole as two separate results.
        const GeometryList cut = booleanSubtract(g);
        REQUIRE(cut.size() == 2);
        // The rectangle's four corners and the flattened circle, both of straight segments.
        int flattenedCircles = 0;
        for (const ElementGeometryPtr& piece : cut) {
            bool closed = false;
            CHECK_FALSE(hasCurves(piece->firstPath()));
            // A rectangle has four points, or five if the first is repeated at the end, so more
            // than five means the circle. The count must come to exactly one, which also rules out
            // two circles or two rectangles.
            flattenedCircles += piece->polyline(0, closed).GetPoints().size() > 5 ? 1 : 0;
            CHECK(closed);
        }
        CHECK(flattenedCircles == 1);
        const GeometryList smart = booleanSmartWeld(g);
        REQUIRE(smart.size() == 2);
        // The circle is the base, so it comes first; both exactly as drawn.
        CHECK(samePath(smart[0]->firstPath(), e[1]->geometry()->firstPath()));
        CHECK(samePath(smart[1]->firstPath(), e[0]->geometry()->firstPath()));
    }
    SUBCASE("disjoint shapes: no intersection, union keeps both, smart weld returns both as drawn")
    {
        const ElementList e = loadFixture("disjoint");
        const OperandGroups g = operandsOf(e);
        // Shapes that do not meet give an empty list, not an element with empty geometry.
        CHECK(booleanIntersect(g).empty());
        CHECK(booleanUnion(g).size() == 2);
        CHECK(booleanWeld(g).size() == 2);
        const GeometryList smart = booleanSmartWeld(g);
        REQUIRE(smart.size() == 2);
        // The base comes first here too, so the order is the reverse of the selection.
        CHECK(samePath(smart[0]->firstPath(), e[1]->geometry()->firstPath()));
        CHECK(samePath(smart[1]->firstPath(), e[0]->geometry()->firstPath()));
    }
    SUBCASE("a letter with a counter: union keeps the counter, weld fills it")
    {
        const OperandGroups g = operandsOf(loadFixture("letter_counter"));
        REQUIRE(g[1].size() == 1);
        // The letter is one operand with two closed paths, its outer outline and its counter.
        CHECK(g[1][0].closedPaths.size() == 2);
        CHECK(booleanUnion(g).size() == 2);
        // Union treats the rings of a group by the even-odd rule, so the counter stays a hole and
        // makes a second contour. Weld takes each ring as a filled area, and the counter
        // disappears into the letter.
        CHECK(booleanWeld(g).size() == 1);
    }
    SUBCASE("three groups: pieces come group after group, in the order of the split")
    {
        const ElementList e = loadFixture("three_groups");
        const OperandGroups g = operandsOf(e);
        // The bar alone, then group B (its last member seeds it), then group A.
        REQUIRE(g.size() == 3);
        CHECK(g[0][0].element == e[4]);
        CHECK(g[1][0].element == e[3]);
        CHECK(g[2][0].element == e[1]);
        const GeometryList pieces = booleanIntersect(g);
        REQUIRE(pieces.size() >= 3);
        // The groups lie apart in x, so a position tells which one a piece came from: from 60 on
        // it is group B, up to 50 it is group A. The first piece must be from B and the last from
        // A.
        CHECK(pieces.front()->boundingRect().left() >= 60);
        CHECK(pieces.back()->boundingRect().right() <= 50);
        const GeometryList cut = booleanSubtract(g);
        REQUIRE_FALSE(cut.empty());
        CHECK(cut.front()->boundingRect().left() >= 60);
        CHECK(cut.back()->boundingRect().right() <= 50);
    }
    SUBCASE("smart weld: circle and rectangle merge, the separate circle and the open line pass through")
    {
        const ElementList e = loadFixture("smart_weld");
        const OperandGroups g = operandsOf(e);
        const GeometryList smart = booleanSmartWeld(g);
        // The open line first, then the untouched circle, then the merged outline.
        REQUIRE(smart.size() == 3);
        // This compares pointers: the open line is handed on as the same geometry object. The
        // circle below is compared by its path instead.
        CHECK(smart[0] == e[2]->geometry());
        CHECK(samePath(smart[1]->firstPath(), e[1]->geometry()->firstPath()));
        CHECK(hasCurves(smart[1]->firstPath()));
        // Merging works on flattened outlines, so the merged piece has straight segments only,
        // while the circle that met nothing keeps its curves.
        CHECK_FALSE(hasCurves(smart[2]->firstPath()));
        CHECK(smart[2]->boundingRect().left() == doctest::Approx(0).epsilon(1e-6));
        // doctest scales the tolerance by one plus the value, so 1e-4 at 50 allows about 0.005.
        // The left edge at 0 is held to about 1e-6.
        CHECK(smart[2]->boundingRect().right() == doctest::Approx(50).epsilon(1e-4));
    }
}

TEST_CASE("operands: open outlines are set aside; fewer than two groups give nothing but smart weld")
{
    const auto open = edittests::pathElement({{0, 0}, {10, 0}, {10, 10}});
    const auto square = edittests::pathElement({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const BooleanOperand o = buildOperand(open);
    CHECK(o.closedPaths.empty());
    CHECK(o.openPaths.size() == 1);
    const BooleanOperand c = buildOperand(square);
    CHECK(c.closedPaths.size() == 1);
    // ClipperLib calls a ring oriented when its signed area is not negative, which holds for a
    // counter-clockwise ring with y pointing up, as this square is drawn.
    CHECK(vx::clip::Orientation(c.closedPaths[0]));
    // Integer micrometres, truncated toward zero.
    const auto fine = edittests::pathElement({{-3.0019, -2.0019}, {5, 0}, {5, 5}}, true);
    const vx::clip::Path p = buildOperand(fine).closedPaths.at(0);
    // -3.0019 becomes -3001.9 and is cut to -3001; rounding or flooring would give -3002. The
    // vertex is searched for, so the test does not depend on where the ring starts.
    bool sawTruncated = false;
    for (const vx::clip::IntPoint& q : p)
        sawTruncated = sawTruncated || (q.X == -3001 && q.Y == -2001);
    CHECK(sawTruncated);

    const OperandGroups one{{c}};
    for (const Operation& op : kOperations) {
        CAPTURE(op.name);
        const bool smart = std::string(op.name) == "smartweld";
        // With no second group there is nothing to combine, so the result is empty. Smart weld has
        // no base to apply and returns the lone square.
        CHECK(op.run(one).size() == (smart ? 1u : 0u));
    }
}

TEST_CASE("operand groups and availability: by outermost group, closed outlines, the last selected")
{
    using edittests::pathElement;
    const auto rect = [](double x) {
        return pathElement({{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}, true);
    };
    const auto line = [] { return pathElement({{0, 0}, {10, 10}}); };
    // The order matters: the index of a name here is also the index into the offered flags of each
    // case.
    const QStringList names{"BooleanUnion", "BooleanIntersection", "BooleanSubtraction", "BooleanWeld"};

    struct Case
    {
        const char* what;
        ElementList selection;
        std::vector<bool> offered; // union, intersection, subtraction, weld
    };
    const auto a = rect(0), b = rect(5), c = rect(20), d = rect(30), open = line(), open2 = line();
    const auto g1 = rect(40), g2 = rect(50);
    // g1 and g2 share a document group and so count as one operand, however many shapes it holds.
    g1->setGroups({"G"});
    g2->setGroups({"G"});
    const auto h1 = line();
    h1->setGroups({"H"});
    // Groups are counted, not overlaps: g1, g2 and c do not touch, yet all four operations are
    // offered. Open outlines matter as well: an open line before a and b leaves only weld, while
    // the open group after them takes nothing away.
    const Case cases[] = {
        {"two closed shapes", {a, b}, {true, true, true, true}},
        {"three closed shapes", {a, b, c}, {false, false, true, true}},
        {"one closed shape and an open line", {a, open}, {false, false, false, false}},
        {"an open line first, then two closed shapes", {open, a, b}, {false, false, false, true}},
        {"an open group last, then two closed shapes", {a, b, h1}, {true, true, true, true}},
        {"one document group and a shape", {g1, g2, c}, {true, true, true, true}},
        {"one document group alone", {g1, g2}, {false, false, false, false}},
        {"nothing", {}, {false, false, false, false}},
        {"two open lines and a shape", {open, open2, d}, {false, false, false, false}},
    };
    for (const Case& k : cases) {
        CAPTURE(k.what);
        for (int i = 0; i < names.size(); ++i) {
            CAPTURE(names[i].toStdString());
            CHECK(CmdBoolean::canRunOn(k.selection, names[i]) == k.offered[std::size_t(i)]);
        }
    }
    // Exact names only.
    CHECK_FALSE(CmdBoolean::canRunOn({a, b, c}, "booleanweld"));

    // The group of the last selected element leads, wherever the split put it; the first group
    // takes its place.
    const std::vector<ElementList> groups = CmdBoolean::operandGroups({a, g1, b, g2});
    REQUIRE(groups.size() == 3);
    // Inside the group the last selected element also comes first, so g2 stands before g1 although
    // g1 was selected earlier.
    CHECK(groups[0] == ElementList{g2, g1});
    CHECK(groups[1] == ElementList{b});
    CHECK(groups[2] == ElementList{a});
    // Groups without a closed outline go before the base is chosen.
    const std::vector<ElementList> withOpen = CmdBoolean::operandGroups({a, b, open});
    REQUIRE(withOpen.size() == 2);
    // The last selected element is the open line, whose group has been dropped, so no remaining
    // group can lead on its account. The base is then a, not b, although b was selected later.
    CHECK(withOpen[0] == ElementList{a});
}
