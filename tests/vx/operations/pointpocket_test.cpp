#include "polyline_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/pocket/pointpocket.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using cam::PointPocket;

namespace {

CPolyline Square(double x0, double y0, double side)
{
    return MakePolyline({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}});
}

// The closed rings a linked path is made of: each ring ends on the point it started from.
std::vector<CPolyline> SplitRings(const CPolyline& path)
{
    std::vector<CPolyline> rings;
    CPolyline current;
    for (const Point& p : path.GetPoints()) {
        current.AddPoint(p);
        if (current.Size() > 2 && p.IsIdentical(current.Front())) {
            rings.push_back(current);
            current.Clear();
        }
    }
    if (current.Size() > 0)
        rings.push_back(current);
    return rings;
}

// Largest distance of a ring's points from the centre (5, 5) in the max norm.
double HalfSide(const CPolyline& ring)
{
    double h = 0;
    for (const Point& p : ring.GetPoints())
        h = std::max({h, std::fabs(p.x - 5), std::fabs(p.y - 5)});
    return h;
}

// shapely: the area of the pocket (first ring minus the others) that stays farther than reach
// from every path.
double UncoveredArea(const std::vector<CPolyline>& pocket, const std::vector<CPolyline>& paths, double reach)
{
    std::ostringstream in;
    in.precision(17);
    const auto write = [&](const std::vector<CPolyline>& list) {
        in << list.size() << "\n";
        for (const CPolyline& r : list) {
            in << r.Size();
            for (const Point& p : r.GetPoints())
                in << " " << p.x << " " << p.y;
            in << "\n";
        }
    };
    write(pocket);
    write(paths);
    in << reach << "\n";
    const char* script = R"(
import sys
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
t = sys.stdin.read().split()
i = 0
def read():
    global i
    n = int(t[i]); i += 1
    out = []
    for _ in range(n):
        m = int(t[i]); i += 1
        out.append([(float(t[i + 2 * k]), float(t[i + 2 * k + 1])) for k in range(m)]); i += 2 * m
    return out
pocket = read()
paths = read()
reach = float(t[i])
area = Polygon(pocket[0])
for hole in pocket[1:]:
    area = area.difference(Polygon(hole))
cover = unary_union([LineString(p).buffer(reach) if len(p) > 1 else Point(p[0]).buffer(reach) for p in paths])
print('%.9f' % area.difference(cover).area)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, in.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return std::stod(r.out);
}

} // namespace

TEST_CASE("PointPocket: no contours, bad widths and a kill append nothing")
{
    std::vector<CPolyline> output{Square(0, 0, 1)};
    PointPocket empty(0.01);
    CHECK(empty.BestFitBounds(false, output, nullptr, 1.0, 1.0));
    CHECK(output.size() == 1);

    struct Case
    {
        double offset;
        double step;
    };
    for (const Case& c : {Case{0.0, 1.0}, Case{1.0, 0.0}, Case{-1.0, 1.0}, Case{1.0, NAN}}) {
        CAPTURE(c.offset);
        CAPTURE(c.step);
        PointPocket pp(0.01);
        pp.AddContour(Square(0, 0, 10));
        CHECK_FALSE(pp.BestFitBounds(false, output, nullptr, c.offset, c.step));
        CHECK(output.size() == 1);
    }

    PointPocket killed(0.01);
    killed.AddContour(Square(0, 0, 10));
    auto progress = std::make_shared<vx::progress>();
    progress->Kill();
    CHECK_FALSE(killed.BestFitBounds(false, output, progress, 1.0, 1.0));
    CHECK(output.size() == 1);
}

TEST_CASE(
    "PointPocket: a square gives one path from the innermost ring out to the square, reversed on request")
{
    for (bool reverse : {false, true}) {
        CAPTURE(reverse);
        PointPocket pp(0.01);
        pp.AddContour(Square(0, 0, 10));
        std::vector<CPolyline> out;
        REQUIRE(pp.BestFitBounds(reverse, out, nullptr, 1.0, 1.0));
        REQUIRE(out.size() == 1);
        const std::vector<CPolyline> rings = SplitRings(out[0]);
        REQUIRE(rings.size() == 5);
        for (std::size_t j = 0; j < rings.size(); ++j) {
            CAPTURE(j);
            // Rings at 4, 3, 2, 1 and 0 from the sides, each closed where the path entered it.
            CHECK(HalfSide(rings[j]) == doctest::Approx(j + 1.0));
            CHECK(rings[j].Size() == 5);
            CHECK(rings[j].Orientation() == (reverse ? -1 : 1));
            if (j > 0) {
                // One step out, straight across.
                CHECK(rings[j].Front().Distance2D(rings[j - 1].Back()) == doctest::Approx(std::sqrt(2.0)));
            }
        }
    }
}

TEST_CASE("PointPocket: an island grows ring by ring until it joins the outside")
{
    PointPocket pp(0.01);
    pp.AddContour(Square(0, 0, 10));
    CPolyline island = Square(4.5, 4.5, 1);
    pp.AddIsland(island);
    std::vector<CPolyline> out;
    REQUIRE(pp.BestFitBounds(false, out, nullptr, 1.0, 1.0));

    // Rings at 1 and 2 from the walls still go around the island; at 3 the grown island (now 3
    // from the island) covers what is left, so there is no third level.
    const PointPocket::Target& region = pp.targets.at(0).children.at(0);
    REQUIRE(region.children.size() == 1);
    REQUIRE(region.children[0].children.size() == 1);
    CHECK(region.children[0].children[0].children.empty());

    // The wall rings link into one path from 2 out to the wall; the island rings run from the
    // widest grown ring inward.
    REQUIRE(!out.empty());
    const std::vector<CPolyline> wall = SplitRings(out[0]);
    REQUIRE(wall.size() == 3);
    CHECK(HalfSide(wall[0]) == doctest::Approx(3.0));
    CHECK(HalfSide(wall[2]) == doctest::Approx(5.0));
    bool islandCut = false;
    for (const CPolyline& path : out)
        for (const CPolyline& ring : SplitRings(path))
            islandCut = islandCut || HalfSide(ring) == doctest::Approx(0.5);
    CHECK(islandCut);
    CHECK(UncoveredArea({Square(0, 0, 10), island}, out, 1.5) < 1e-3);
}

TEST_CASE("PointPocket: a C-shaped island and a region that cleans away leave every other area cut")
{
    // The C's opening (1.5 wide) closes under a band of 1: its cavity becomes an area of its own.
    const CPolyline c = MakePolyline({{8, 8},
                                      {24, 8},
                                      {24, 15.25},
                                      {21, 15.25},
                                      {21, 11},
                                      {11, 11},
                                      {11, 21},
                                      {21, 21},
                                      {21, 16.75},
                                      {24, 16.75},
                                      {24, 24},
                                      {8, 24},
                                      {8, 8}});
    const CPolyline other = Square(27, 3, 3);
    // A region a few micrometres across: its ring cleans to a single point.
    const CPolyline speck = MakePolyline({{60, 60}, {60.000004, 60}, {60, 60.000004}, {60, 60}});
    for (bool speckFirst : {true, false}) {
        CAPTURE(speckFirst);
        PointPocket pp(0.01);
        if (speckFirst)
            pp.AddContour(speck);
        pp.AddContour(Square(0, 0, 32));
        if (!speckFirst)
            pp.AddContour(speck);
        pp.AddIsland(c);
        pp.AddIsland(other);
        std::vector<CPolyline> out;
        REQUIRE(pp.BestFitBounds(false, out, nullptr, 1.0, 1.5));
        bool cavityCut = false;
        for (const CPolyline& path : out)
            for (const Point& p : path.GetPoints())
                cavityCut = cavityCut || (p.x > 11.5 && p.x < 20.5 && p.y > 11.5 && p.y < 20.5);
        CHECK(cavityCut);
        // Everything but the corners' slivers lies within 1.5 of a path: the cavity, the
        // opening's neck and the areas around both islands.
        CHECK(UncoveredArea({Square(0, 0, 32), c, other}, out, 1.5) < 1e-3);
    }
}

TEST_CASE("PointPocket: ring tests")
{
    struct RingCase
    {
        CPolyline ring;
        bool valid;
    };
    const double tol = 0.01;
    const RingCase rings[] = {
        {MakePolyline({{0, 0}, {1, 0}}), false},
        {MakePolyline({{0, 0}, {1, 0}, {0, 1}}), true},
        {MakePolyline({{0, 0}, {0.01, 0}, {0, 0.01}}), true}, // sides exactly at the tolerance
        {MakePolyline({{0, 0}, {0.0099, 0}, {0, 1}}), false}, // one side just under it
        {MakePolyline({{0, 0}, {0.001, 0}, {0.001, 0.001}, {0, 0.001}}), true}, // 4 points always
    };
    for (const RingCase& c : rings)
        CHECK(PointPocket::IsValidRing(c.ring, tol) == c.valid);

    CHECK(PointPocket::IsClockwise(MakePolyline({{0, 0}, {0, 1}, {1, 1}, {1, 0}})));
    CHECK_FALSE(PointPocket::IsClockwise(MakePolyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}})));

    double d = -1, t = -1;
    CHECK_FALSE(PointPocket::DistanceToLine({1, 1, 0}, {0, 0, 0}, {0.000009, 0, 0}, d, t));
    REQUIRE(PointPocket::DistanceToLine({3, 2, 0}, {0, 0, 0}, {4, 0, 0}, d, t));
    CHECK(d == doctest::Approx(2));
    CHECK(t == doctest::Approx(0.75));

    // A link point is the foot of the perpendicular on the first edge one step away, strictly
    // inside the edge.
    PointPocket pp(0.01);
    pp.step = 1.0;
    CPolyline ring = MakePolyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    REQUIRE(pp.FindLinkPoint({2, 5, 0}, ring));
    CHECK(ring.Size() == 5);
    CHECK(ring[0].Distance({2, 4, 0}) < 1e-12);
    CHECK(ring[1].Distance({0, 4, 0}) < 1e-12);
    CPolyline corner = MakePolyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    CHECK_FALSE(pp.FindLinkPoint({5, 5.5, 0}, corner)); // one step from two lines, feet outside
    CHECK(corner.Size() == 4);
    CHECK_FALSE(pp.FindLinkPoint({2, 5.02, 0}, corner)); // just past the tolerance
}
