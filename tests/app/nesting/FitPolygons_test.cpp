// Integer outlines and the fit polygons, against CGAL's Minkowski sums judged by shapely.

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"
#include "nesting/Placement.h"

#include "nest_shapes.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

using namespace micronest;
using nesttest::polyline;

namespace {

std::string pathText(const Path64& p)
{
    std::string out = std::to_string(p.size());
    for (const Point64& q : p)
        out += " " + std::to_string(q.X) + " " + std::to_string(q.Y);
    return out;
}

struct Comparison
{
    double difference = 0; // area of the symmetric difference
    double area = 0;       // of CGAL's region
    double perimeter = 0;
};

// Our region (positive paths less negative ones) against CGAL's sum of a and b.
Comparison compareWithCgal(const Paths64& ours, const Path64& a, const Path64& b)
{
    const tsupport::ProcessResult cgal =
        tsupport::RunProgram(QUARVEL_CGAL_MINKOWSKI, {}, pathText(a) + "\n" + pathText(b) + "\n");
    REQUIRE_MESSAGE(cgal.exitCode == 0, cgal.err);
    std::string mine;
    for (const Path64& p : ours)
        mine += pathText(p) + "\n";
    const char* const script = R"PY(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
def ring(words):
    n = int(words[0]); v = list(map(float, words[1:1 + 2 * n]))
    return Polygon(list(zip(v[0::2], v[1::2])))
theirs_text, ours_text = sys.stdin.read().split('===\n')
outer, holes = None, []
for line in theirs_text.splitlines():
    w = line.split()
    if w[0] == 'outer': outer = ring(w[1:])
    else: holes.append(ring(w[1:]))
theirs = outer.difference(unary_union(holes)) if holes else outer
pos, neg = [], []
for line in ours_text.splitlines():
    p = ring(line.split())
    (pos if p.exterior.is_ccw else neg).append(p.buffer(0))
ours = unary_union(pos).difference(unary_union(neg)) if neg else unary_union(pos)
print(ours.symmetric_difference(theirs).area, theirs.area, theirs.length)
)PY";
    const tsupport::ProcessResult judge = tsupport::RunPython(script, {}, cgal.out + "===\n" + mine);
    REQUIRE_MESSAGE(judge.exitCode == 0, judge.err);
    std::istringstream in(judge.out);
    Comparison c;
    in >> c.difference >> c.area >> c.perimeter;
    return c;
}

Path64 reflected(const Path64& p)
{
    Path64 out = p;
    for (Point64& q : out) {
        q.X = -q.X;
        q.Y = -q.Y;
    }
    return out;
}

} // namespace

TEST_CASE("halves go away from zero in every conversion to thousandths")
{
    const Path64 p = toPath64(polyline({{0.0005, -0.0005}, {1.2344, -1.2346}}));
    REQUIRE(p.size() == 2);
    CHECK(p[0].X == 1);
    CHECK(p[0].Y == -1);
    CHECK(p[1].X == 1234);
    CHECK(p[1].Y == -1235);
    // A sixth of a turn puts (1, 0) at (0.5, 0.866...) and (-1, 0) at (-0.5, -0.866...).
    const Path64 turned = rotatePath({{1, 0, 0}, {-1, 0, 0}}, M_PI / 3);
    CHECK(turned[0].X == 1);
    CHECK(turned[0].Y == 1);
    CHECK(turned[1].X == -1);
    CHECK(turned[1].Y == -1);
    const Path64 placed = placePath({{1, 0, 0}, {-1, 0, 0}}, 1, 6, 10, 20);
    CHECK(placed[0].X == 11);
    CHECK(placed[1].X == 9);
    CHECK(placed[1].Y == 19);
    // A closing point equal to the first is dropped; a different last point is kept.
    CHECK(toPath64(polyline({{0, 0}, {1, 0}, {1, 1}, {0, 0}})).size() == 3);
    CHECK(toPath64(polyline({{0, 0}, {1, 0}, {1, 1}, {0, 0.001}})).size() == 4);
}

TEST_CASE("no-fit polygon of two squares is the square of their summed sides")
{
    const Path64 a = toPath64(nesttest::rectangle(0, 0, 10, 10));
    const Path64 b = toPath64(nesttest::rectangle(0, 0, 5, 5));
    const Paths64 nfp = noFitPolygon(a, b);
    REQUIRE(nfp.size() == 1);
    CHECK(areaOf(nfp) == doctest::Approx(15000.0 * 15000.0));
    std::int64_t x0 = INT64_MAX, x1 = INT64_MIN;
    for (const Point64& p : nfp[0]) {
        x0 = std::min(x0, p.X);
        x1 = std::max(x1, p.X);
    }
    CHECK(x0 == -5000);
    CHECK(x1 == 10000);
}

TEST_CASE("inner-fit polygons")
{
    const Path64 bin = toPath64(nesttest::rectangle(0, 0, 100, 50));
    // A 10 x 10 part with its reference at its lower-left corner may go anywhere in 90 x 40.
    const Paths64 ifp = innerFitPolygon(bin, toPath64(nesttest::rectangle(0, 0, 10, 10)));
    REQUIRE(ifp.size() == 1);
    CHECK(areaOf(ifp) == doctest::Approx(90000.0 * 40000.0));
    CHECK(innerFitPolygon(bin, toPath64(nesttest::rectangle(0, 0, 101, 10))).empty());
    CHECK(innerFitPolygon({}, toPath64(nesttest::rectangle(0, 0, 1, 1))).empty());
    CHECK(innerFitPolygon(bin, {}).empty());
    // Exactly as large: the one position left has no area, so nothing positive remains.
    CHECK(areaOf(innerFitPolygon(bin, toPath64(nesttest::rectangle(0, 0, 100, 50)))) == 0.0);
}

TEST_CASE("no-fit polygons of non-convex parts equal CGAL's Minkowski sums" * doctest::test_suite("slow"))
{
    struct Case
    {
        const char* name;
        CPolyline2d stationary, moving;
        bool gridAligned;
    };
    const Case cases[] = {
        {"L with L", nesttest::lShape(), nesttest::lShape(), true},
        {"comb of 12 teeth with a square", nesttest::comb(12), nesttest::rectangle(0, 0, 4, 4), true},
        {"comb with an L", nesttest::comb(12), nesttest::lShape(), true},
        {"star with an L", nesttest::star(7, 40, 15), nesttest::lShape(), false},
        {"L with a star", nesttest::lShape(), nesttest::star(5, 12, 5), false},
        {"triangle with an L (convex)", polyline({{0, 0}, {20, 0}, {5, 15}}), nesttest::lShape(), false},
        {"comb with a comb", nesttest::comb(6), nesttest::comb(5), true},
        {"star with a star", nesttest::star(7, 40, 15), nesttest::star(5, 12, 5), false},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        Path64 a = toPath64(c.stationary), b = toPath64(c.moving);
        makePositive(a);
        makePositive(b);
        const Paths64 nfp = noFitPolygon(a, b);
        const Comparison cmp = compareWithCgal(nfp, a, reflected(b));
        CHECK(cmp.area > 0);
        // Crossings of edges off the integer grid are rounded to it, which moves a boundary by
        // under one unit: the sums of grid-aligned parts agree exactly, the others within that.
        CHECK(cmp.difference < std::max(1e-6 * cmp.area, cmp.perimeter));
        if (c.gridAligned)
            CHECK(cmp.difference < 1e-6 * cmp.area);
    }
}

TEST_CASE("no-fit polygons of turned parts cut into convex pieces equal CGAL's sums" *
          doctest::test_suite("slow"))
{
    // The cut is made once on the unturned outline; each turn draws its pieces from its own
    // rounded points, which must still cover the turned outline.
    Path64 star = toPath64(nesttest::star(7, 40, 15)), comb = toPath64(nesttest::comb(6));
    makePositive(star);
    makePositive(comb);
    const ConvexCut starCut = convexCut(star), combCut = convexCut(comb);
    REQUIRE(!starCut.empty());
    REQUIRE(!combCut.empty());
    for (const double turn : {M_PI / 4, 3 * M_PI / 4, 5 * M_PI / 4}) {
        CAPTURE(turn);
        const Path64 a = rotatePath(star, turn), b = rotatePath(comb, turn / 3);
        const Paths64 nfp = noFitPolygon(convexPieces(a, starCut, false), convexPieces(b, combCut, true));
        const Comparison cmp = compareWithCgal(nfp, a, reflected(b));
        CHECK(cmp.area > 0);
        CHECK(cmp.difference < std::max(1e-6 * cmp.area, cmp.perimeter));
    }
}

TEST_CASE("convex cuts cover the outline exactly with convex pieces, or are refused")
{
    const auto twiceArea = [](const Path64& p, const std::vector<std::uint32_t>& piece) {
        double sum = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const Point64& u = p[piece[i]];
            const Point64& v = p[piece[(i + 1) % piece.size()]];
            sum += double(u.X) * double(v.Y) - double(v.X) * double(u.Y);
        }
        return sum;
    };
    const auto turn = [](const Path64& p, std::size_t i) {
        const Point64& a = p[i % p.size()];
        const Point64& b = p[(i + 1) % p.size()];
        const Point64& d = p[(i + 2) % p.size()];
        return double(b.X - a.X) * double(d.Y - b.Y) - double(b.Y - a.Y) * double(d.X - b.X);
    };
    // Pieces are merged until every cut left is needed by a reflex corner at one of its ends,
    // so r reflex corners leave at most 2r + 1 pieces.
    const std::pair<const char*, CPolyline2d> cases[] = {
        {"L", nesttest::lShape()},
        {"comb of 12 teeth (with a straight corner)", nesttest::comb(12)},
        {"star of 7 points", nesttest::star(7, 40, 15)},
        {"square", nesttest::rectangle(0, 0, 10, 10)},
    };
    for (const auto& [label, outline] : cases) {
        const std::string name = label;
        CAPTURE(name);
        Path64 p = toPath64(outline);
        makePositive(p);
        std::size_t reflex = 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            reflex += turn(p, i) < 0 ? 1 : 0;
        const ConvexCut cut = convexCut(p);
        REQUIRE(!cut.empty());
        CHECK(cut.size() <= 2 * reflex + 1);
        double sum = 0;
        for (const auto& piece : cut) {
            Path64 corners;
            for (const std::uint32_t i : piece)
                corners.push_back(p[i]);
            for (std::size_t i = 0; i < corners.size(); ++i)
                CHECK(turn(corners, i) >= 0);
            sum += twiceArea(p, piece);
        }
        CHECK(sum == 2 * signedArea(p));
    }
    // A ring that crosses itself, or turns back on a spike, cannot be cut exactly: the no-fit
    // polygon then sums it whole and still has area.
    const Path64 bowTie{{0, 0, 0}, {10000, 10000, 0}, {10000, 0, 0}, {0, 10000, 0}};
    const Path64 spike{{0, 0, 0},        {10000, 0, 0},    {10000, 10000, 0}, {5000, 10000, 0},
                       {5000, 20000, 0}, {5000, 10000, 0}, {0, 10000, 0}};
    CHECK(convexCut(bowTie).empty());
    CHECK(convexCut(spike).empty());
    CHECK(areaOf(noFitPolygon(spike, toPath64(nesttest::lShape()))) > areaOf({spike}));
}

TEST_CASE("a repeated closing point, no spacing and no tolerance leave the no-fit polygon whole")
{
    CPolyline2d closed = nesttest::lShape();
    closed.AddPoint({0, 0});
    NestSettings settings;
    settings.spacing = 0;
    settings.tolerance = 0;
    NestPart open{nesttest::lShape(), {}}, repeated{closed, {}};
    const PreparedPaths a = preparePaths(nesttest::rectangle(0, 0, 100, 100), {open, open}, settings);
    const PreparedPaths b = preparePaths(nesttest::rectangle(0, 0, 100, 100), {repeated, repeated}, settings);
    CHECK(pathText(a.parts[0]) == pathText(b.parts[0]));
    const double whole = areaOf(noFitPolygon(a.parts[0], a.parts[1]));
    CHECK(areaOf(noFitPolygon(b.parts[0], b.parts[1])) == doctest::Approx(whole));
    // The L's sum with its reflection covers more than its convex hull's 900 mm^2 alone would.
    CHECK(whole > 4 * 500.0 * 1e6);
}

TEST_CASE("an outline swept round the other's convex pieces covers what the sums of all pieces cover")
{
    // A C of arcs: many corners turn right along its inside, as on a letter.
    const auto letterC = [](double turnOpen) {
        CPolyline2d out;
        for (int i = 0; i <= 40; ++i) {
            const double a = turnOpen + (2 * M_PI - 2 * turnOpen) * i / 40;
            out.AddPoint({30 * std::cos(a), 30 * std::sin(a)});
        }
        for (int i = 40; i >= 0; --i) {
            const double a = turnOpen + (2 * M_PI - 2 * turnOpen) * i / 40;
            out.AddPoint({18 * std::cos(a), 18 * std::sin(a)});
        }
        return out;
    };
    const CPolyline2d u =
        polyline({{0, 0}, {40, 0}, {40, 40}, {30, 40}, {30, 10}, {10, 10}, {10, 40}, {0, 40}});
    struct Case
    {
        const char* name;
        CPolyline2d stationary, moving;
    };
    // Parts that can hook into each other, whose overlap can enclose a gap, as well as plain ones.
    const Case cases[] = {
        {"L with L", nesttest::lShape(), nesttest::lShape()},
        {"U with U", u, u},
        {"C with C", letterC(0.5), letterC(0.5)},
        {"C with a narrow C", letterC(0.5), letterC(0.2)},
        {"comb with a comb", nesttest::comb(6), nesttest::comb(5)},
        {"star with a C", nesttest::star(7, 40, 15), letterC(0.7)},
        {"square with a C", nesttest::rectangle(0, 0, 10, 10), letterC(0.5)},
        {"C with a square", letterC(0.5), nesttest::rectangle(0, 0, 10, 10)},
    };
    const double turns[] = {0.0, M_PI / 2, M_PI, 0.3, 2.4};
    for (const Case& c : cases)
        for (const double turnA : turns)
            for (const double turnB : {0.0, M_PI / 4, 5.1}) {
                const std::string name = c.name;
                CAPTURE(name);
                CAPTURE(turnA);
                CAPTURE(turnB);
                Path64 a0 = toPath64(c.stationary), b0 = toPath64(c.moving);
                makePositive(a0);
                makePositive(b0);
                const ConvexCut cutA = convexCut(a0), cutB = convexCut(b0);
                REQUIRE(!cutA.empty());
                REQUIRE(!cutB.empty());
                const Path64 a = rotatePath(a0, turnA), b = rotatePath(b0, turnB);
                const std::vector<Path64> piecesA = convexPieces(a, cutA, false);
                const std::vector<Path64> piecesB = convexPieces(b, cutB, true);
                const Paths64 all = noFitPolygon(piecesA, piecesB);
                const Paths64 swept = noFitPolygon(a, piecesA, reflected(b), piecesB);
                REQUIRE(!swept.empty());
                double perimeter = 0;
                for (const Path64& p : all)
                    for (std::size_t i = 0; i < p.size(); ++i)
                        perimeter += std::hypot(double(p[(i + 1) % p.size()].X - p[i].X),
                                                double(p[(i + 1) % p.size()].Y - p[i].Y));
                // Crossings of edges are rounded to the grid either way: the two regions agree
                // within a unit of their edges. (Sweeping the whole of a turned outline where its
                // pieces are dented by the turn's rounding gives the like slivers.)
                CHECK(areaOf(difference(all, swept)) <= perimeter);
                CHECK(areaOf(difference(swept, all)) <= perimeter);
                // Holes of the region stay holes: the same count of paths either way.
                CHECK(swept.size() == all.size());
            }
}
