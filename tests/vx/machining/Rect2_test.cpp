/*
 * Checks an axis-aligned rectangle that limits tool paths: point tests, crossings with a segment,
 * and the clipping of open paths, closed paths and regions. A rectangle that has not been set
 * places no limit, so it contains everything and clips nothing. Fixed tables pin the order of the
 * results and the cases on the border. A slower test then clips random shapes and lets shapely
 * compute the same lengths and areas.
 */
#include "machining/Rect2.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "polylinetest.h"
#include "testsupport.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

using tsupport::Json;
using tsupport::Poly2d;

namespace {

Rect2 Tile()
{
    Rect2 r;
    r.Set(Point2d(10, 10), Point2d(0, 0)); // corners in any order
    return r;
}

// Compares without a tolerance, so a clipped point passes only if its border coordinate was set to
// the border value itself, not to a rounded one beside it.
bool OnBorder(const Rect2& r, const Point2d& p)
{
    return r.Contains(p) && (p.x == r.min.x || p.x == r.max.x || p.y == r.min.y || p.y == r.max.y);
}

} // namespace

TEST_CASE("Rect2: state, containment and comparison")
{
    Rect2 r;
    CHECK_FALSE(r.valid);
    CHECK(r.Contains(1e9, -1e9)); // not valid: no restriction
    CHECK(r.ContainsPolyline(CPolyline2d()) == 1);
    r = Tile();
    CHECK(r.valid);
    CHECK(r.min.IsIdentical(Point2d(0, 0)));
    CHECK(r.max.IsIdentical(Point2d(10, 10)));

    // All four sides belong to the rectangle and there is no tolerance: 10 is inside, 10.000001 is
    // not.
    struct Case
    {
        double x, y;
        bool inside;
    } cases[] = {
        {5, 5, true},          {0, 0, true},      {10, 10, true}, {10, 5, true},  {5, 0, true},
        {10.000001, 5, false}, {5, -1e-9, false}, {-1, 5, false}, {5, 11, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CAPTURE(c.y);
        CHECK(r.Contains(c.x, c.y) == c.inside);
        CHECK(r.Contains(Point2d(c.x, c.y)) == c.inside);
        CHECK(r.Contains(Point(c.x, c.y, 7)) == c.inside);
    }

    // 1 means all points inside, 0 some, -1 none, and an empty path counts as none. Only the
    // vertices are looked at: the last path below crosses the rectangle but has both ends outside,
    // so it gives -1.
    CHECK(r.ContainsPolyline(CPolyline2d()) == -1);
    CHECK(r.ContainsPolyline(Poly2d({{1, 1}, {10, 10}})) == 1);
    CHECK(r.ContainsPolyline(CPolyline(Poly2d({{1, 1}, {11, 10}}))) == 0);
    CHECK(r.ContainsPolyline(Poly2d({{-1, 1}, {11, 10}})) == -1);

    Rect2 same = Tile();
    CHECK(same == r);
    // Even this small a difference makes them unequal; the comparison is exact.
    same.max.x += 1e-12;
    CHECK(same != r);
    Rect2 invalid = r;
    // The corners still match, so the flag itself takes part in the comparison.
    invalid.valid = false;
    CHECK(invalid != r);
    // Clearing also resets the corners, or the result would differ from a fresh rectangle.
    invalid.Clear();
    CHECK(invalid == Rect2());
}

TEST_CASE("Rect2: IntersectSegment and CrossingParameter")
{
    const Rect2 r = Tile();
    Point2d first, second;
    // With two crossings the one nearer the end of the segment comes first: going left to right
    // gives (10, 5) before (0, 5), and the reverse direction swaps them. A corner hit counts once
    // although two sides meet there. A segment that stops on the border does not cross it, while
    // one running along the top edge gives both corners.
    struct Case
    {
        const char* name;
        Point2d s, e;
        int count;
        Point2d first, second;
    } cases[] = {
        {"through, left to right", {-5, 5}, {15, 5}, 2, {10, 5}, {0, 5}},
        {"through, right to left", {15, 5}, {-5, 5}, 2, {0, 5}, {10, 5}},
        {"out of the top", {5, 5}, {5, 20}, 1, {5, 10}, {}},
        {"through a corner", {5, 5}, {15, 15}, 1, {10, 10}, {}},
        {"diagonal through two corners", {-5, -5}, {15, 15}, 2, {10, 10}, {0, 0}},
        {"inside", {1, 1}, {9, 9}, 0, {}, {}},
        {"outside", {20, 0}, {20, 10}, 0, {}, {}},
        {"ending on the border", {-5, 5}, {0, 5}, 0, {}, {}},
        {"along the top edge", {-5, 10}, {15, 10}, 2, {10, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const int n = r.IntersectSegment(c.s, c.e, first, second);
        REQUIRE(n == c.count);
        // Only as many outputs are compared as the call reported; the others have no promised
        // value.
        if (n > 0)
            CHECK(first == c.first);
        if (n > 1)
            CHECK(second == c.second);
    }
    // Z is interpolated; a rectangle that is not valid crosses nothing.
    Point a, b;
    // y runs from 5 to 15 and meets 10 half way, so z is half of 10.
    CHECK(r.IntersectSegment(Point(5, 5, 0), Point(5, 15, 10), a, b) == 1);
    CHECK(a.IsIdentical(Point(5, 10, 5)));
    CHECK(Rect2().IntersectSegment(Point2d(-5, 5), Point2d(15, 5), first, second) == 0);

    // t is the fraction of the way from the first point to the border, whichever end is inside.
    // From (5, 5) to (20, 30) the top is met at 5 / 25 = 0.2 and the right side at 5 / 15, and the
    // smaller one counts. The answer is -1 when both ends are inside, both are outside, or the
    // start is on the border and the end beyond it; two equal points inside give 0.
    struct Param
    {
        double x0, y0, x1, y1, t;
    } params[] = {
        {5, 5, 15, 5, 0.5}, {15, 5, 5, 5, 0.5}, {5, 5, 5, 25, 0.25},  {5, 5, 20, 30, 0.2},
        {5, 5, 5, 5, 0.0},  {1, 1, 9, 9, -1.0}, {-5, 5, 15, 5, -1.0}, {10, 5, 15, 5, -1.0},
    };
    for (const Param& p : params) {
        CAPTURE(p.x0);
        CAPTURE(p.y1);
        CHECK(r.CrossingParameter(p.x0, p.y0, p.x1, p.y1) == doctest::Approx(p.t));
    }
}

TEST_CASE("Rect2: ClipPolylines cuts paths at the border")
{
    const Rect2 r = Tile();
    // Pieces follow the direction of the path, so the crossing from right to left starts at (10,
    // 5), the opposite of the order above. Touching a corner leaves a piece of one point. On a
    // closed path the start is no cut: the pieces before and after it are joined, which is why (5,
    // 2) and (5, 5) appear in the middle of a piece.
    struct Case
    {
        const char* name;
        CPolyline2d path;
        std::vector<std::vector<Point2d>> pieces;
    } cases[] = {
        {"in, out and in again",
         Poly2d({{5, 5}, {15, 5}, {15, 8}, {5, 8}}),
         {{{5, 5}, {10, 5}}, {{10, 8}, {5, 8}}}},
        {"through without a point inside", Poly2d({{15, 5}, {-5, 5}}), {{{10, 5}, {0, 5}}}},
        {"wholly outside", Poly2d({{20, 0}, {30, 0}}), {}},
        {"touching a corner", Poly2d({{20, 0}, {10, 10}, {20, 20}}), {{{10, 10}}}},
        {"closed, inside", Poly2d({{1, 1}, {9, 1}, {9, 9}, {1, 1}}), {{{1, 1}, {9, 1}, {9, 9}, {1, 1}}}},
        {"closed, straddling the right side",
         Poly2d({{5, 2}, {15, 2}, {15, 8}, {5, 8}, {5, 2}}),
         {{{10, 8}, {5, 8}, {5, 2}, {10, 2}}}},
        {"closed, leaving twice",
         Poly2d({{5, 5}, {15, 4}, {5, 3}, {-5, 2}, {5, 5}}),
         {{{10, 3.5}, {5, 3}, {0, 2.5}}, {{0, 3.5}, {5, 5}, {10, 4.5}}}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // The 2D and 3D overloads have to give the same pieces; 3D results are flattened before
        // the comparison.
        for (bool with3d : {false, true}) {
            CAPTURE(with3d);
            std::vector<std::vector<Point2d>> got;
            if (with3d) {
                std::vector<CPolyline> paths{CPolyline(c.path)};
                r.ClipPolylines(paths);
                for (const CPolyline& p : paths)
                    got.push_back(CPolyline2d(p).GetPoints());
            } else {
                std::vector<CPolyline2d> paths{c.path};
                r.ClipPolylines(paths);
                for (const CPolyline2d& p : paths)
                    got.push_back(p.GetPoints());
            }
            // The counts must match first, since the loop indexes both lists.
            REQUIRE(got.size() == c.pieces.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                CAPTURE(i);
                CHECK(got[i] == c.pieces[i]);
            }
        }
    }

    // Not valid: untouched.
    std::vector<CPolyline2d> paths{Poly2d({{15, 5}, {-5, 5}})};
    Rect2().ClipPolylines(paths);
    CHECK(paths[0].GetPoints() == Poly2d({{15, 5}, {-5, 5}}).GetPoints());
}

TEST_CASE("Rect2: ClipRegions and ClipPolylines agree with shapely" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    // Reaches 8 beyond the tile on the left, right and bottom and more at the top, so shapes fall
    // inside, outside and across the border.
    std::uniform_real_distribution<double> coord(-8, 18);
    Rect2 r;
    r.Set(Point2d(0, 0), Point2d(10, 7.5));
    std::string cases = "[";
    for (int n = 0; n < 150; ++n) {
        CPolyline2d path;
        for (int k = 0; k < 6; ++k)
            path.AddPoint(coord(rng), coord(rng));
        // Every second path is closed, to cover the joining of pieces at the start.
        if (n % 2)
            path.Close();
        std::vector<CPolyline2d> pieces{path};
        r.ClipPolylines(pieces);
        // Regions: a random triangle, counter-clockwise or not.
        CPolyline2d region;
        // Rounded to eighths, which a double holds exactly.
        for (int k = 0; k < 3; ++k)
            region.AddPoint(std::round(coord(rng) * 8) / 8, std::round(coord(rng) * 8) / 8);
        region.Close();
        std::vector<CPolyline2d> regions{region};
        r.ClipRegions(regions);
        std::string p = "[", q = "[";
        for (const CPolyline2d& piece : pieces) {
            for (std::size_t k = 0; k < piece.Size(); ++k)
                CHECK(r.Contains(piece[k]));
            // A piece can begin only where the path enters or where the path itself begins.
            CHECK((OnBorder(r, piece.GetFront()) || piece.GetFront() == path.GetFront()));
            p += (p.size() > 1 ? "," : "") + Json(piece);
        }
        for (const CPolyline2d& c : regions)
            q += (q.size() > 1 ? "," : "") + Json(c);
        // One entry holds the path, its pieces, the region and its clipped parts, in the order the
        // script unpacks them.
        cases += fmt::format("{}[{},{},{},{}]", n ? "," : "", Json(path), p + "]", Json(region), q + "]");
    }
    cases += "]";
    // Lengths must agree to 1e-9. Areas may differ by 0.001 times the perimeter of the tile, 35,
    // so by 0.035. Pieces of one point are skipped because they have no length, and rings of fewer
    // than four points, the closing one included, because they enclose nothing.
    const char* script = R"(
import json, sys
from shapely.geometry import LineString, Polygon, box
tile = box(0, 0, 10, 7.5)
bad = 0
for n, (path, pieces, region, clipped) in enumerate(json.load(sys.stdin)):
    want = LineString(path).intersection(tile).length
    got = sum(LineString(p).length for p in pieces if len(p) > 1)
    if abs(want - got) > 1e-9:
        print("case", n, "paths", want, got); bad += 1
    want = Polygon(region).buffer(0).intersection(tile).area
    got = sum(Polygon(c).area for c in clipped if len(c) > 3)
    if abs(want - got) > 0.001 * tile.length:
        print("case", n, "regions", want, got); bad += 1
print("bad", bad)
)";
    const auto out = tsupport::RunPython(script, {}, cases);
    INFO(out.err);
    REQUIRE(out.exitCode == 0);
    // The total is the last line printed; lines for single cases may come before it.
    CHECK(out.out.substr(out.out.rfind("bad")) == "bad 0\n");
    // Anything ahead of the total is a list of failed cases, worth showing in full.
    if (out.out.rfind("bad") != 0)
        MESSAGE(out.out);
}
