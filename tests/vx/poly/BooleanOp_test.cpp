/*
 * Checks vx::BooleanOp in its two uses, finding where contours cross and combining two contour
 * sets, along with SegmentCrossing for a single pair of segments. Small inputs are compared with
 * answers worked out by hand. Random inputs are judged by shapely in a Python process, which gets
 * the data as named text groups and prints numbers back; the crossings are also checked against a
 * search over all segment pairs. Points are matched within a tolerance, regions by area and by the
 * area in which they differ.
 */
#include "poly/poly.h"

#include "crossing_reference.h"
#include "evenodd_oracle.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using vx::BooleanOp;
using vx::Contour;
using vx::ContourSet;

namespace {

Contour C(std::initializer_list<Point2d> pts)
{
    return Contour(std::vector<Point2d>(pts));
}

std::vector<Point2d> Sorted(std::vector<Point2d> v)
{
    std::sort(v.begin(), v.end(),
              [](const Point2d& a, const Point2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return v;
}

// Uses the stream's default of six significant digits, so values that differ only by rounding
// print alike: 2.0000000001 gives 2. Comparisons made through this text are therefore looser than
// exact ones.
std::string Text(const std::vector<Point2d>& v)
{
    std::ostringstream os;
    for (const Point2d& p : v)
        os << "(" << p.x << "," << p.y << ")";
    return os.str();
}

// Points of `v` with those within tol of an earlier one removed.
std::vector<Point2d> Distinct(const std::vector<Point2d>& v, double tol)
{
    std::vector<Point2d> out;
    for (const Point2d& p : v)
        if (std::none_of(out.begin(), out.end(), [&](const Point2d& q) { return p.Distance(q) <= tol; }))
            out.push_back(p);
    return out;
}

// Every point of a lies within tol of some point of b; the first that does not, or none.
std::string Unmatched(const std::vector<Point2d>& a, const std::vector<Point2d>& b, double tol)
{
    // Looks one way only: a point of b that has no partner in a goes unnoticed. Callers therefore
    // ask twice with the arguments swapped, and an empty string means that all matched.
    for (const Point2d& p : a)
        if (std::none_of(b.begin(), b.end(), [&](const Point2d& q) { return p.Distance(q) <= tol; }))
            return Text({p});
    return {};
}

// The lists are taken by value because Compute removes short contours from them.
std::vector<Point2d> Crossings(std::vector<Contour> open, std::vector<Contour> closed = {})
{
    // The stray point is there to be thrown away: a case expecting no crossings would fail if
    // Compute added to the list and did not replace it.
    std::vector<Point2d> points{{99, 99}};
    BooleanOp op;
    op.Compute(open, closed, points);
    return points;
}

} // namespace

TEST_CASE("crossing search: small cases give each crossing as the sweep meets it")
{
    // As an open contour the square must repeat its first point to have a fourth side; the ring
    // below leaves that side to the closed list.
    const Contour square = C({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const Contour squareRing = C({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const Contour line = C({{-5, 5}, {15, 5}});
    struct Case
    {
        const char* name;
        std::vector<Contour> open, closed;
        std::vector<Point2d> expected;
    };
    // The line y = 5 meets the sides x = 0 and x = 10, and each crossing is expected twice.
    // Meeting end to end counts as no crossing, while the T junction does count, since (5, 0) is
    // inside one of the segments.
    const std::vector<Case> cases = {
        {"X, found and met again", {C({{0, 0}, {10, 10}}), C({{0, 10}, {10, 0}})}, {}, {{5, 5}, {5, 5}}},
        {"open square and a line", {square, line}, {}, {{0, 5}, {0, 5}, {10, 5}, {10, 5}}},
        {"closed square and a line", {line}, {squareRing}, {{0, 5}, {0, 5}, {10, 5}, {10, 5}}},
        {"end to end", {C({{0, 0}, {5, 5}}), C({{5, 5}, {10, 0}})}, {}, {}},
        {"T junction", {C({{5, 0}, {5, 5}}), C({{0, 0}, {10, 0}})}, {}, {{5, 0}, {5, 0}}},
        {"collinear overlap",
         {C({{0, 0}, {10, 0}}), C({{5, 0}, {15, 0}})},
         {},
         {{5, 0}, {10, 0}, {5, 0}, {10, 0}}},
        {"zero-length segment", {C({{5, 5}, {5, 5}}), C({{0, 0}, {10, 10}})}, {}, {}},
        {"self-crossing alone", {C({{0, 0}, {10, 10}, {10, 0}, {0, 10}})}, {}, {}},
        {"one-point contour", {C({{1, 1}}), C({{0, 0}, {10, 10}})}, {C({{5, 5}})}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(Text(Sorted(Crossings(c.open, c.closed))) == Text(Sorted(c.expected)));
    }
}

TEST_CASE("crossing search: a contour's own crossings are left out, not its crossings with others")
{
    // The line y = 2 meets the first contour at x = 2 on the rising diagonal, x = 10 on the
    // upright and x = 8 on the falling diagonal.
    const auto points = Crossings({C({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), C({{-1, 2}, {11, 2}})});
    // (5, 5) is where the first contour crosses itself.
    CHECK(Text(Distinct(Sorted(points), 0)) == "(2,2)(8,2)(10,2)");
    CHECK(points.size() >= 6);
}

TEST_CASE("crossing search: the X reports its point twice, in the order found")
{
    const auto points = Crossings({C({{0, 0}, {10, 10}}), C({{0, 10}, {10, 0}})});
    REQUIRE(points.size() == 2);
    CHECK(points[0].IsIdentical({5, 5}));
    CHECK(points[1].IsIdentical({5, 5}));
}

TEST_CASE("crossing search: contours of fewer than two points leave the caller's lists")
{
    // The short contours stand before and between the good ones, so the checks below also show
    // that the survivors keep their order.
    std::vector<Contour> open = {C({{1, 1}}), C({{0, 0}, {10, 10}}), C({}), C({{0, 10}, {10, 0}})};
    std::vector<Contour> closed = {C({{3, 3}}), C({{4, 4.5}, {6, 4.5}, {6, 5.5}, {4, 5.5}})};
    std::vector<Point2d> points;
    BooleanOp op;
    op.Compute(open, closed, points);
    REQUIRE(open.size() == 2);
    CHECK(open[0].points[0].IsIdentical({0, 0}));
    CHECK(open[1].points[0].IsIdentical({0, 10}));
    REQUIRE(closed.size() == 1);
    CHECK(closed[0].Size() == 4);
    CHECK(Distinct(points, 0).size() == 5); // (5, 5) and the square's four
}

TEST_CASE("SegmentCrossing: crossings, touches, overlaps and both sides of its tolerances")
{
    struct Case
    {
        const char* name;
        vx::Segment2d s0, s1;
        int n;
        Point2d first, second;
    };
    const double h = 1e-3, tiny = 1e-5;
    // For an overlap the two points come in order along the first segment, whatever way the second
    // runs: {6, 0} to {2, 0} against 0 to 4 gives (2, 0), then (4, 0).
    const std::vector<Case> cases = {
        {"cross", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, 1, {1, 1}, {}},
        {"miss", {{0, 0}, {1, 1}}, {{0, 3}, {3, 2}}, 0, {}, {}},
        {"touch at an end", {{0, 0}, {1, 0}}, {{1, 0}, {1, 5}}, 1, {1, 0}, {}},
        {"parallel apart", {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 0, {}, {}},
        {"collinear apart", {{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, 0, {}, {}},
        {"collinear overlap", {{0, 0}, {4, 0}}, {{6, 0}, {2, 0}}, 2, {2, 0}, {4, 0}},
        {"collinear contained", {{0, 0}, {4, 0}}, {{1, 0}, {3, 0}}, 2, {1, 0}, {3, 0}},
        {"collinear touch at start", {{0, 0}, {4, 0}}, {{-2, 0}, {0, 0}}, 1, {0, 0}, {}},
        {"collinear touch at end", {{0, 0}, {4, 0}}, {{6, 0}, {4, 0}}, 1, {4, 0}, {}},
        // sin² of the angle against 1e-7: 4h² = 4e-6 crosses, 4e-10 counts as parallel.
        {"shallow angle crosses", {{0, 0}, {1, 0}}, {{0, -h}, {1, h}}, 1, {0.5, 0}, {}},
        {"shallower angle is parallel", {{0, 0}, {1, 0}}, {{0, -tiny}, {1, tiny}}, 0, {}, {}},
        // A crossing 0.5e-8 from an end snaps onto it, one 3e-8 away stays.
        {"snaps to an end", {{0, 0}, {1, 0}}, {{1 - 0.5e-8, -1}, {1 - 0.5e-8, 1}}, 1, {1, 0}, {}},
        {"too far to snap", {{0, 0}, {1, 0}}, {{1 - 3e-8, -1}, {1 - 3e-8, 1}}, 1, {1 - 3e-8, 0}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // No case expects (-7, -7), so a point that was counted but never written fails its check.
        // Points beyond the returned count are not looked at.
        Point2d a{-7, -7}, b{-7, -7};
        const int n = vx::SegmentCrossing(c.s0, c.s1, a, b);
        REQUIRE(n == c.n);
        if (n >= 1)
            CHECK(a.IsIdentical(c.first));
        if (n == 2)
            CHECK(b.IsIdentical(c.second));
    }
}

namespace {

// Random walks of short steps in a 20 mm square: many crossings between contours and within each.
// They start near the middle: from anywhere in the square, about one draw in forty met another
// walk fewer than 100 times (seeds 201, 210, 231); from the middle none of the first 1200 did.
void RandomWalks(std::mt19937_64& rng, int count, int steps, std::vector<Contour>& out)
{
    std::uniform_real_distribution<double> start(8.0, 12.0), angle(0.0, 6.283185307179586), step(0.05, 0.6);
    for (int k = 0; k < count; ++k) {
        Contour c;
        // Braces fix the order of evaluation, so x is drawn before y and a given seed repeats the
        // same walk. Angle and step are drawn in a fixed order too.
        Point2d p{start(rng), start(rng)};
        c.points.push_back(p);
        for (int i = 0; i < steps; ++i) {
            const double a = angle(rng), s = step(rng);
            // Turned back at the walls rather than clamped to them: points on a wall would line
            // segments up exactly, and collinear runs are not what this test is about.
            const double dx = s * std::cos(a), dy = s * std::sin(a);
            // Each axis turns back on its own: at x = 0.2 a dx of -0.5 would end at -0.3, so x
            // becomes 0.7. A step is at most 0.6, so the reversed one cannot cross the opposite
            // wall.
            p.x += (p.x + dx < 0.0 || p.x + dx > 20.0) ? -dx : dx;
            p.y += (p.y + dy < 0.0 || p.y + dy > 20.0) ? -dy : dy;
            c.points.push_back(p);
        }
        out.push_back(std::move(c));
    }
}

// Random walks crossed by the sweep, by every pair of segments and by shapely: the same points.
void CheckRandomWalkCrossings(std::mt19937_64& rng)
{
    std::vector<Contour> open, closed;
    // Both lists draw from the same generator, open walks first; swapping the calls or changing
    // the counts would give other walks for the seeds quoted above.
    RandomWalks(rng, 4, 500, open);
    RandomWalks(rng, 2, 500, closed);

    std::vector<Point2d> points;
    BooleanOp op;
    op.Compute(open, closed, points);
    const auto found = Distinct(points, 1e-9);
    // Both lists are thinned with the same tolerance, since the sweep reports a crossing more than
    // once and the counts are compared below.
    const auto reference = Distinct(crossref::BruteForceCrossings(crossref::Segments(open, closed)), 1e-9);
    REQUIRE(reference.size() > 100);
    CHECK(found.size() == reference.size());
    CHECK(Unmatched(found, reference, 1e-9) == "");
    CHECK(Unmatched(reference, found, 1e-9) == "");

    std::vector<evenodd::Ring> closedRings, openLines;
    for (const Contour& c : closed)
        closedRings.push_back(c.points);
    for (const Contour& c : open)
        openLines.push_back(c.points);
    std::string input;
    evenodd::AppendGroup(input, "closed", closedRings);
    evenodd::AppendGroup(input, "open", openLines);
    // Only pairs with i < j are intersected, so a contour's crossings with itself stay out, as
    // they do in the sweep. Closed rings get their first point again because LineString does not
    // close them. An intersection may be one geometry or a collection, which getattr evens out.
    const std::string script = std::string(evenodd::kPrelude) + R"PY(
lines = [LineString(r + [r[0]]) for r in G['closed']] + [LineString(r) for r in G['open']]
for i in range(len(lines)):
    for j in range(i + 1, len(lines)):
        x = lines[i].intersection(lines[j])
        for g in getattr(x, 'geoms', [x]):
            for c in g.coords:
                print('%.17g %.17g' % c)
)PY";
    const auto result = tsupport::RunPython(script, {}, input);
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    std::vector<Point2d> shapely;
    std::istringstream is(result.out);
    for (Point2d p; is >> p.x >> p.y;)
        shapely.push_back(p);
    const auto theirs = Distinct(shapely, 1e-9);
    CHECK(found.size() == theirs.size());
    CHECK(Unmatched(found, theirs, 1e-9) == "");
    CHECK(Unmatched(theirs, found, 1e-9) == "");
}

} // namespace

TEST_CASE("crossing search: random contours agree with all pairs and with shapely" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    CheckRandomWalkCrossings(rng);
}

TEST_CASE("crossing search: the draws that once crossed too rarely agree too" * doctest::test_suite("slow"))
{
    for (const std::uint64_t seed : {201u, 210u, 231u}) {
        CAPTURE(seed);
        std::mt19937_64 rng(seed);
        CheckRandomWalkCrossings(rng);
    }
}

namespace {

ContourSet Set(std::initializer_list<Contour> contours)
{
    ContourSet s;
    s.contours = contours;
    return s;
}

ContourSet Square(double x0, double y0, double x1, double y1)
{
    return Set({C({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})});
}

// Keeps rings and points in the order they are stored, so an expected string fixes the ring order,
// the starting point and the direction as well as the shape.
std::string Rings(const ContourSet& s)
{
    std::string out;
    for (const Contour& c : s.contours)
        out += Text(c.points) + ";";
    return out;
}

ContourSet Boolean(const ContourSet& a, const ContourSet& b, vx::BooleanOpType op)
{
    ContourSet result;
    BooleanOp sweep(a, b);
    sweep.ComputeBoolean(op, result);
    return result;
}

} // namespace

TEST_CASE("Boolean: trivial operands and the two overlapping squares")
{
    const ContourSet a = Square(0, 0, 2, 2);
    const ContourSet b = Square(1, 1, 3, 3);
    const ContourSet far = Square(5, 5, 6, 6);
    const ContourSet none;
    const std::string sa = Rings(a), sfar = Rings(far);
    struct Case
    {
        const char* name;
        const ContourSet &subject, &clipping;
        vx::BooleanOpType op;
        std::string expected;
    };
    // Where an operand is empty or apart, the surviving rings are expected back point for point.
    // The overlapping squares share one unit cell: the union has area 4 + 4 - 1 = 7, and the xor
    // is two L-shaped rings of area 3, the first the same as for minus.
    const std::vector<Case> cases = {
        {"and empty", a, none, vx::INTERSECTION, ""},
        {"or empty", a, none, vx::UNION, sa},
        {"xor empty", a, none, vx::XOR, sa},
        {"minus empty", a, none, vx::DIFFERENCE, sa},
        {"empty or", none, a, vx::UNION, sa},
        {"empty minus", none, a, vx::DIFFERENCE, ""},
        {"and apart", a, far, vx::INTERSECTION, ""},
        {"or apart", a, far, vx::UNION, sa + sfar},
        {"xor apart", a, far, vx::XOR, sa + sfar},
        {"minus apart", a, far, vx::DIFFERENCE, sa},
        {"and", a, b, vx::INTERSECTION, "(1,2)(1,1)(2,1)(2,2);"},
        {"or", a, b, vx::UNION, "(1,3)(1,2)(0,2)(0,0)(2,0)(2,1)(3,1)(3,3);"},
        {"minus", a, b, vx::DIFFERENCE, "(1,1)(1,2)(0,2)(0,0)(2,0)(2,1);"},
        {"xor", a, b, vx::XOR, "(1,1)(1,2)(0,2)(0,0)(2,0)(2,1);(1,3)(1,2)(2,2)(2,1)(3,1)(3,3);"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(Rings(Boolean(c.subject, c.clipping, c.op)) == c.expected);
    }
}

TEST_CASE("Boolean: copies keep holes and flags of the operand")
{
    // The inner ring runs clockwise and becomes a hole of ring 0. The second operand lies clear of
    // it, so the union only copies, and a's rings come first in the result.
    ContourSet a = Set({C({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), C({{1, 1}, {1, 2}, {2, 2}, {2, 1}})});
    a.AssignHoles();
    const ContourSet result = Boolean(a, Square(10, 10, 11, 11), vx::UNION);
    REQUIRE(result.Size() == 3);
    CHECK(result.contours[0].Holes() == std::vector<std::uint32_t>{1});
    CHECK_FALSE(result.contours[1].IsExternal());
}

namespace {

Contour Star(std::mt19937_64& rng, Point2d centre, double rmin, double rmax, int n)
{
    return Contour(evenodd::RandomStar(rng, centre, rmin, rmax, n));
}

// One line of the script's output. The fields are read in this order, so the script's print must
// keep to it. The area byHoles is the total of the counter-clockwise rings less that of the
// clockwise ones.
struct AreaCheck
{
    double ours = 0, theirs = 0, symmetricDifference = 0, byHoles = 0;
};

struct BooleanCase
{
    ContourSet a, b;
    vx::BooleanOpType op;
};

// Shapely's Boolean of the two even-odd sets against ours read two ways: by even-odd, and as the
// rings AssignHoles orients counter-clockwise (filled) minus those it orients clockwise. The
// orientation, not the external flag, says what is filled: an island inside a hole is a hole of
// that hole, yet counter-clockwise. One Python run for all cases.
std::vector<AreaCheck> CompareWithShapely(const std::vector<BooleanCase>& cases)
{
    // Indexed by the operation's enum value, so the order must follow BooleanOpType.
    const char* names[] = {"intersection", "union", "difference", "symmetric_difference"};
    std::string input, ops;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const BooleanCase& c = cases[k];
        ContourSet result = Boolean(c.a, c.b, c.op);
        std::vector<evenodd::Ring> ra, rb, rr, outer, holes;
        for (const Contour& r : c.a.contours)
            ra.push_back(r.points);
        for (const Contour& r : c.b.contours)
            rb.push_back(r.points);
        for (const Contour& r : result.contours)
            rr.push_back(r.points);
        // The raw rings are copied out first because AssignHoles turns rings around; what goes in
        // as r is exactly what the sweep returned.
        result.AssignHoles();
        for (const Contour& r : result.contours)
            (r.IsCounterClockwise() ? outer : holes).push_back(r.points);
        const std::string n = std::to_string(k);
        evenodd::AppendGroup(input, "a" + n, ra);
        evenodd::AppendGroup(input, "b" + n, rb);
        evenodd::AppendGroup(input, "r" + n, rr);
        evenodd::AppendGroup(input, "outer" + n, outer);
        evenodd::AppendGroup(input, "holes" + n, holes);
        ops += std::string("'") + names[c.op] + "',";
    }
    const std::string script = std::string(evenodd::kPrelude) + "OPS = [" + ops + "]\n" + R"PY(
for k, op in enumerate(OPS):
    a, b = evenodd(G['a%d' % k]), evenodd(G['b%d' % k])
    want = getattr(a, op)(b)
    got = evenodd(G['r%d' % k])
    by_holes = sum(Polygon(r).area for r in G['outer%d' % k]) - sum(Polygon(r).area for r in G['holes%d' % k])
    print('%.17g %.17g %.17g %.17g' % (got.area, want.area, difference_area(got, want), by_holes))
)PY";
    const auto out = tsupport::RunPython(script, {}, input);
    REQUIRE_MESSAGE(out.exitCode == 0, out.err);
    std::vector<AreaCheck> checks(cases.size());
    std::istringstream is(out.out);
    for (AreaCheck& c : checks)
        is >> c.ours >> c.theirs >> c.symmetricDifference >> c.byHoles;
    // Fails if the script printed fewer numbers than the cases need, which would leave the
    // remaining checks without real values.
    REQUIRE(is);
    return checks;
}

} // namespace

TEST_CASE("Boolean: the shapely judge reads one piece written two ways as one")
{
    // A triangle of an intersection as Boolean gave it and as shapely gave it (seed 34): the same
    // corners but for the last bit, started elsewhere. GEOS alone counts all of it as differing.
    std::string input;
    evenodd::AppendGroup(input, "ours",
                         {{{2.397293145195058, -0.13744930491982876},
                           {2.0790065457323155, -0.3588981350089921},
                           {3.213496842491552, -0.6344414947342816}}});
    // The same corners listed the other way round.
    evenodd::AppendGroup(input, "theirs",
                         {{{2.397293145195058, -0.1374493049198288},
                           {3.213496842491552, -0.6344414947342816},
                           {2.079006545732316, -0.35889813500899204}}});
    const std::string script = std::string(evenodd::kPrelude) + R"PY(
a, b = Polygon(G['ours'][0]), Polygon(G['theirs'][0])
print('%.17g %.17g' % (a.area, difference_area(a, b)))
)PY";
    const auto out = tsupport::RunPython(script, {}, input);
    REQUIRE_MESSAGE(out.exitCode == 0, out.err);
    // These starting values fail both checks if nothing can be read.
    double area = 0, differing = 1;
    std::istringstream(out.out) >> area >> differing;
    CHECK(area == doctest::Approx(0.169467).epsilon(1e-5));
    CHECK(differing < 1e-9 * area);
}

TEST_CASE("Boolean: random polygon pairs agree with shapely" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> shift(-4.0, 4.0);
    std::vector<BooleanCase> cases;
    // The rounds cover all four mixes: even ones give a its hole and rounds 4 to 7 give b its
    // island, so round 0 has only a hole, 1 neither, 4 both and 5 only an island.
    for (int round = 0; round < 8; ++round) {
        ContourSet a, b;
        a.contours.push_back(Star(rng, {0, 0}, 4.0, 8.0, 40));
        if (round % 2 == 0)
            a.contours.push_back(Star(rng, {0.5, 0.5}, 1.0, 2.5, 12)); // a hole
        const Point2d centre{shift(rng), shift(rng)};
        b.contours.push_back(Star(rng, centre, 3.0, 7.0, 30));
        // An island clear of its own set's ring: the rings of one operand do not cross, or the
        // result would be read by even-odd only.
        if (round >= 4)
            b.contours.push_back(Star(rng, centre + Point2d(12, 0), 1.0, 2.0, 10));
        for (auto op : {vx::INTERSECTION, vx::UNION, vx::DIFFERENCE, vx::XOR})
            cases.push_back({a, b, op});
    }
    const auto checks = CompareWithShapely(cases);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Four operations are pushed for each round, so case 13 is round 3 and its second
        // operation, the union.
        CAPTURE(k / 4); // round
        CAPTURE(cases[k].op);
        const AreaCheck& c = checks[k];
        // The bounds below are relative to this area; an empty result would make the difference
        // test 0 < 0 and fail it.
        CHECK(c.theirs > 0.0);
        CHECK(c.ours == doctest::Approx(c.theirs).epsilon(1e-9));
        // Equal areas alone could hide a shape in the wrong place; the area covered by just one of
        // the two results shows it.
        CHECK(c.symmetricDifference < 1e-9 * c.theirs);
        CHECK(c.byHoles == doctest::Approx(c.theirs).epsilon(1e-9));
    }
}

TEST_CASE("Boolean: squares that share edges")
{
    // Here left and right share the whole edge x = 1, and corner shares two edges with big, so
    // collinear edges of both operands coincide in each case.
    const ContourSet left = Square(0, 0, 1, 1);
    const ContourSet right = Square(1, 0, 2, 1);
    const ContourSet corner = Square(0, 0, 1, 1);
    const ContourSet big = Square(0, 0, 2, 2);
    struct Case
    {
        const char* name;
        const ContourSet &a, &b;
        vx::BooleanOpType op;
        double area;
    };
    // Side by side, the squares meet in a line, which has no area, so their intersection is 0 and
    // their difference is the whole left square.
    const std::vector<Case> cases = {
        {"side by side, or", left, right, vx::UNION, 2.0},
        {"side by side, and", left, right, vx::INTERSECTION, 0.0},
        {"side by side, minus", left, right, vx::DIFFERENCE, 1.0},
        {"side by side, xor", left, right, vx::XOR, 2.0},
        {"corner inside, or", big, corner, vx::UNION, 4.0},
        {"corner inside, and", big, corner, vx::INTERSECTION, 1.0},
        {"corner inside, minus", big, corner, vx::DIFFERENCE, 3.0},
        {"corner inside, xor", big, corner, vx::XOR, 3.0},
    };
    std::vector<BooleanCase> batch;
    for (const Case& c : cases)
        batch.push_back({c.a, c.b, c.op});
    const auto checks = CompareWithShapely(batch);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        CAPTURE(cases[k].name);
        // Holds shapely to the hand-worked area as well, so a slip in the script or the table
        // shows up here and not as a disagreement with the sweep.
        CHECK(checks[k].theirs == doctest::Approx(cases[k].area));
        CHECK(checks[k].ours == doctest::Approx(cases[k].area));
        CHECK(checks[k].byHoles == doctest::Approx(cases[k].area));
    }
}
