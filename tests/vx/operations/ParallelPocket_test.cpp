/*
 * Checks the two raster pocketing classes, largely by comparing the straight cuts in their paths
 * with the cuts shapely makes through the same rings. RasterPieces takes from the paths the
 * segments that lie on given line levels, while ShapelyPieces sends rings and levels to a Python
 * script and reads back the expected pieces. Both return lists in PieceLess order, so
 * CheckSamePieces can compare them index by index. The levels passed in have to reproduce the
 * raster of the class under test: EvenLevels does so for ParallelPocket, CentredLevels for
 * ParallelPocket2. Other cases check orientation, the crossing rules, closing of boundaries,
 * progress and refused input directly.
 */
#include "polyline_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/pocket/ParallelPocket.h"
#include "operations/pocket/ParallelPocket2.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using cam::ParallelPocket;
using cam::ParallelPocket2;

namespace {

// Counter-clockwise as long as x0 < x1 and y0 < y1, and closed by repeating the first corner. The
// orientation checks rely on the first, the checks for five points on the second.
CPolyline Rect(double x0, double y0, double x1, double y1)
{
    return MakePolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

CPolyline Circle(double cx, double cy, double r, int n)
{
    CPolyline c;
    for (int i = 0; i <= n; ++i) {
        // The modulo gives the last point the angle of the first, so the ring closes on an
        // identical point. With i = n the sine of 2 * pi would come out as a tiny nonzero number
        // instead.
        const double a = 2 * M_PI * (i % n) / n;
        c.AddPoint(Point(cx + r * std::cos(a), cy + r * std::sin(a), 0));
    }
    return c;
}

// One straight cut without its direction: from is the smaller end, so passes running either way
// compare alike.
struct Piece
{
    double level; // coordinate across the lines
    double from;  // lower end along the line
    double to;
};

// Comparing levels exactly is enough to group pieces of one line, because RasterPieces stores the
// requested level and not the coordinate of the path point.
bool PieceLess(const Piece& a, const Piece& b)
{
    return a.level != b.level ? a.level < b.level : a.from < b.from;
}

// Pieces of raster line in the paths: consecutive points on one line level. Boundary stretches
// never join two points of one level in these fixtures (no boundary edge lies on a line).
// Along X the level is y; otherwise the roles swap.
std::vector<Piece> RasterPieces(const std::vector<CPolyline>& paths, const std::vector<double>& levels,
                                bool alongX, double angle = 0.0)
{
    std::vector<Piece> pieces;
    // Copied by value because the points are turned in place. Turning by the raster's own angle
    // makes its lines horizontal again, so the levels can be compared with y.
    for (CPolyline path : paths) {
        for (Point& p : path.GetPoints())
            p.RotateZDegrees(angle);
        for (std::size_t i = 0; i + 1 < path.Size(); ++i) {
            const double a0 = alongX ? path[i].y : path[i].x;
            const double a1 = alongX ? path[i + 1].y : path[i + 1].x;
            for (double level : levels) {
                // Both ends have to lie on the same level. A link that climbs from one line to the
                // next has its ends on different levels and matches none of them.
                if (std::fabs(a0 - level) < 1e-7 && std::fabs(a1 - level) < 1e-7) {
                    const double b0 = alongX ? path[i].x : path[i].y;
                    const double b1 = alongX ? path[i + 1].x : path[i + 1].y;
                    pieces.push_back({level, std::min(b0, b1), std::max(b0, b1)});
                }
            }
        }
    }
    std::sort(pieces.begin(), pieces.end(), PieceLess);
    return pieces;
}

// One cutting task for the script. The order of the rings matters: the first becomes the shell of
// the polygon, the rest its holes.
struct Problem
{
    std::vector<CPolyline> rings; // the outline, then the holes
    std::vector<double> levels;
};

// shapely's inside pieces of every horizontal line y = level through each problem's polygon,
// sorted like RasterPieces. One interpreter for all problems: starting one costs more than the cuts.
std::vector<std::vector<Piece>> ShapelyPieces(const std::vector<Problem>& problems)
{
    // The script reads plain tokens in this order: the number of problems, then for each one the
    // ring count, every ring as its point count and x y pairs, the level count and the levels.
    // Changing the order here means changing the reader below.
    std::ostringstream in;
    // Seventeen significant digits bring a double back unchanged, so both sides cut the same
    // geometry.
    in.precision(17);
    in << problems.size() << "\n";
    for (const Problem& problem : problems) {
        in << problem.rings.size() << "\n";
        for (const CPolyline& r : problem.rings) {
            in << r.Size();
            for (const Point& p : r.GetPoints())
                in << " " << p.x << " " << p.y;
            in << "\n";
        }
        in << problem.levels.size();
        for (double l : problem.levels)
            in << " " << l;
        in << "\n";
    }
    // Each cutting line reaches 5 beyond the polygon's bounds, so its ends lie outside. The
    // intersection may be one line or a collection, and getattr treats both alike; mere touching
    // points and zero lengths are dropped. A line through one hole gives two rows of problem
    // index, level, lower end and upper end.
    const char* script = R"(
import sys
from shapely.geometry import Polygon, LineString
t = sys.stdin.read().split()
i = 0
np = int(t[i]); i += 1
for q in range(np):
    n = int(t[i]); i += 1
    rings = []
    for _ in range(n):
        m = int(t[i]); i += 1
        rings.append([(float(t[i + 2 * k]), float(t[i + 2 * k + 1])) for k in range(m)]); i += 2 * m
    poly = Polygon(rings[0], rings[1:])
    x0, y0, x1, y1 = poly.bounds
    nl = int(t[i]); i += 1
    for k in range(nl):
        y = float(t[i + k])
        g = LineString([(x0 - 5, y), (x1 + 5, y)]).intersection(poly)
        for s in getattr(g, 'geoms', [g]):
            if s.geom_type == 'LineString' and s.length > 0:
                xs = [c[0] for c in s.coords]
                print('%d %.17g %.17g %.17g' % (q, y, min(xs), max(xs)))
    i += nl
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, in.str());
    // A failed interpreter must stop the case here with its error text; otherwise its missing
    // output would look like a region without any cuts.
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::vector<std::vector<Piece>> pieces(problems.size());
    std::istringstream lines(r.out);
    std::size_t q = 0;
    Piece p{};
    while (lines >> q >> p.level >> p.from >> p.to)
        pieces.at(q).push_back(p);
    // shapely returns the parts of a line in no order the comparison could rely on, so they are
    // sorted like the raster pieces.
    for (auto& list : pieces)
        std::sort(list.begin(), list.end(), PieceLess);
    return pieces;
}

// Wraps a single region as a one-element problem list and unpacks the one result, at the cost of
// one interpreter start per call.
std::vector<Piece> ShapelyPieces(const std::vector<CPolyline>& rings, const std::vector<double>& levels)
{
    return ShapelyPieces(std::vector<Problem>{{rings, levels}}).front();
}

void CheckSamePieces(const std::vector<Piece>& got, const std::vector<Piece>& expected)
{
    // The counts are required first, because the loop indexes both lists with the same i.
    REQUIRE(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        CAPTURE(i);
        CHECK(std::fabs(got[i].level - expected[i].level) < 1e-6);
        CHECK(std::fabs(got[i].from - expected[i].from) < 1e-6);
        CHECK(std::fabs(got[i].to - expected[i].to) < 1e-6);
    }
}

// The line levels ParallelPocket2 lays over rings already turned by its angle.
std::vector<double> CentredLevels(const std::vector<CPolyline>& turned, double spacing)
{
    vx::Bounds box;
    for (const CPolyline& r : turned)
        box.Include(r.GetBounds());
    // Growing the box by 1 on each side adds 2 to the extent, which shifts the remainder that
    // centres the lines.
    box.InflateXY(1.0);
    const double extent = box.max.y - box.min.y;
    std::vector<double> levels;
    // The loop goes one spacing past the extent. With extent 12 and spacing 5 the start is 1 and
    // the lines lie 1, 6, 11 and 16 above the lower edge; the one at 16 is beyond the region and
    // adds no piece to either list.
    for (double t = cam::CentredRasterStart(extent, spacing); t < extent + spacing; t += spacing)
        levels.push_back(box.min.y + t);
    return levels;
}

std::vector<double> EvenLevels(double from, double spacing, int count)
{
    std::vector<double> levels;
    for (int k = 0; k < count; ++k)
        levels.push_back(from + k * spacing);
    return levels;
}

// A star-shaped ring about (cx, cy), counter-clockwise.
CPolyline RandomStar(std::mt19937_64& rng, double cx, double cy, double rmin, double rmax, int n)
{
    std::uniform_real_distribution<double> radius(rmin, rmax);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    CPolyline ring;
    for (int i = 0; i < n; ++i) {
        // The jitter is below a third of a step, so neighbouring vertices stay at least 0.4 of a
        // step apart in angle. The angles therefore keep rising and the ring cannot cross itself.
        const double a = 2 * M_PI * (i + jitter(rng)) / n;
        const double r = radius(rng);
        ring.AddPoint(Point(cx + r * std::cos(a), cy + r * std::sin(a), 0));
    }
    ring.AddPoint(ring.Front());
    return ring;
}

} // namespace

TEST_CASE("ParallelPocket: no paths without an outer boundary or without a spacing")
{
    struct Case
    {
        const char* name;
        bool withContour;
        bool withIsland;
        double spacing;
    };
    // NaN has its own row because it compares false with everything: a plain test for spacing <= 0
    // would let it through.
    const Case cases[] = {
        {"nothing", false, false, 1.0},     {"islands only", false, true, 1.0},
        {"zero spacing", true, false, 0.0}, {"negative spacing", true, true, -2.0},
        {"NaN spacing", true, false, NAN},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ParallelPocket pocket;
        ParallelPocket2 pocket2;
        if (c.withContour) {
            pocket.AddPath(Rect(0, 0, 10, 10), false);
            pocket2.AddPath(Rect(0, 0, 10, 10), false);
        }
        if (c.withIsland) {
            pocket.AddPath(Rect(3, 3, 5, 5), true);
            pocket2.AddPath(Rect(3, 3, 5, 5), true);
        }
        // Both calls ask for the boundaries to be appended, so a count of 0 also shows that the
        // boundaries are not handed out alone. Mind the argument orders: ParallelPocket takes
        // direction, positions, append, spacing; ParallelPocket2 takes append, progress, spacing,
        // angle.
        CHECK(pocket.Calculate(true, nullptr, true, c.spacing) == 0);
        CHECK(pocket.GetPathCount() == 0);
        CHECK(pocket2.Calculate(true, nullptr, c.spacing, 30.0) == 0);
        CHECK(pocket2.GetPathCount() == 0);
    }
}

TEST_CASE("ParallelPocket: orientation of added outlines")
{
    ParallelPocket pocket;
    CPolyline clockwise = Rect(0, 0, 10, 10);
    clockwise.Reverse();
    pocket.AddContour(clockwise);
    CHECK(clockwise.Orientation() == 1); // changed in place
    CPolyline island = Rect(2, 2, 4, 4);
    pocket.AddIsland(island);
    CHECK(island.Orientation() == -1);
    const CPolyline kept = Rect(6, 6, 8, 8);
    pocket.AddPath(kept, true);
    CHECK(kept.Orientation() == 1); // the caller's copy is left alone
    // The rings are kept in the order of adding, contours with orientation 1 and islands with -1,
    // whichever way they were drawn.
    REQUIRE(pocket.boundaries.size() == 3);
    CHECK(pocket.boundaries[0].Orientation() == 1);
    CHECK(pocket.boundaries[1].Orientation() == -1);
    CHECK(pocket.boundaries[2].Orientation() == -1);

    // The angled raster drops outlines that simplify to fewer than 3 points.
    ParallelPocket2 pocket2;
    // All three points lie on one straight line, so simplifying removes the middle one and leaves
    // two.
    CPolyline line = MakePolyline({{0, 0}, {5, 0}, {10, 0}});
    pocket2.AddContour(line);
    CHECK(pocket2.boundaries.empty());
}

TEST_CASE("ParallelPocket: a convex outline gives one zig-zag climbing from the lowest line")
{
    // Lines at y = -1 + k; vertices off every line.
    ParallelPocket pocket;
    pocket.AddPath(MakePolyline({{0, 0.5}, {10, 0.2}, {11, 5.5}, {4, 9.7}, {-1, 6.3}, {0, 0.5}}), false);
    REQUIRE(pocket.Calculate(true, nullptr, false, 1.0) == 1);
    const CPolyline& path = pocket.GetPath(0);
    // Begins at the first crossing of the lowest line that meets the outline (y = 1, runs +X).
    CHECK(path.Front().y == doctest::Approx(1.2));
    CHECK(path.Front().x < 1.0);
    double lastLevel = -1;
    for (const Point& p : path.GetPoints()) {
        // Adding 0.8 turns a height on a raster line into a whole number: 1.2 gives 2, while the
        // corner at 5.5 gives 6.3 and is skipped. Only points on lines take part in the check that
        // the path never steps back down.
        if (std::fabs(p.y + 0.8 - std::round(p.y + 0.8)) < 1e-9) {
            CHECK(p.y >= lastLevel);
            lastLevel = p.y;
        }
    }
    // The lowest vertex is at 0.2 and the raster starts one below it, hence -0.8. Thirteen levels
    // reach 11.2, past the top vertex at 9.7.
    const std::vector<double> levels = EvenLevels(-0.8, 1, 13);
    const auto pieces = RasterPieces(pocket.paths, levels, true);
    CHECK(pieces.size() == 9); // y = 1.2 ... 9.2
    CheckSamePieces(pieces, ShapelyPieces(pocket.boundaries, levels));
}

TEST_CASE("ParallelPocket: crossing rules at vertices on a line")
{
    struct Case
    {
        const char* name;
        CPolyline ring;
        std::vector<double> xs; // crossings on the line y = 4, in line order
    };
    // The rings are left open on purpose. In the first row the crossing at x = 0 lies on the edge
    // from the last point (0, 8) back to the first, so that closing edge has to be counted too.
    const Case cases[] = {
        {"plain edges crossed", MakePolyline({{0, 0}, {10, 0}, {10, 8}, {0, 8}}), {0, 10}},
        {"edge along the line: both ends",
         MakePolyline({{0, 0}, {10, 0.5}, {10, 4}, {12, 4}, {12, 8}, {0, 8}}),
         {0, 10, 12}},
        {"run of three along the line: ends only",
         MakePolyline({{0, 0}, {10, 0.5}, {10, 4}, {11, 4}, {12, 4}, {12, 8}, {0, 8}}),
         {0, 10, 12}},
        {"vertex passed through: one", MakePolyline({{0, 0}, {10, 0.5}, {12, 4}, {10, 8}, {0, 8}}), {0, 12}},
        {"vertex touched from below: none",
         MakePolyline({{0, 0}, {10, 0.5}, {7, 4}, {4, 0.7}, {0, 3.5}}),
         {}},
        {"vertex touched from above: none", MakePolyline({{0, 4}, {5, 6}, {0, 8}}), {}},
        {"two points only: nothing", MakePolyline({{0, 0}, {0, 8}}), {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::vector<CPolyline> rings{c.ring};
        cam::RasterLayout layout = cam::MakeRasterLayout(c.ring.GetBounds(), true, {4.0});
        // The ends are moved clear of the rings, whose x runs from 0 to 12, so that no crossing
        // can coincide with an end of the line.
        layout.lines[0].start.x = -5;
        layout.lines[0].end.x = 20;
        cam::point_list boundary;
        for (const Point& p : c.ring.GetPoints()) {
            cam::path_point r;
            r.point = p;
            boundary.push_back(r);
        }
        cam::point_list line;
        cam::path_point s;
        s.point = layout.lines[0].start;
        cam::path_point e;
        e.point = layout.lines[0].end;
        line.push_back(s);
        line.push_back(e);
        // The original points get their numbers before any crossing is added. A crossing is then
        // ordered by the index of the point that begins its segment and, within the segment, by
        // param.
        cam::Renumber(boundary);
        cam::Renumber(line);
        const std::int64_t count = cam::intersect_paths(boundary, line, layout.lines[0]);
        CHECK(count == static_cast<std::int64_t>(c.xs.size()));
        cam::SortPoints(line);
        cam::SortPoints(boundary);
        std::vector<double> xs;
        for (const cam::path_point& r : line) {
            if (!r.crossing)
                continue;
            xs.push_back(r.point.x);
            // Every crossing exists twice, once in each list, and the two point at each other.
            // Testing this after SortPoints also shows that sorting keeps the nodes at their
            // addresses; moving the values between nodes would break the links.
            REQUIRE(r.partner != nullptr);
            CHECK(r.partner->partner == &r);
            CHECK(r.partner->point.IsIdentical(r.point));
            CHECK(r.partner->owner == &boundary);
        }
        REQUIRE(xs.size() == c.xs.size());
        for (std::size_t k = 0; k < xs.size(); ++k)
            CHECK(xs[k] == doctest::Approx(c.xs[k]));
        // Boundary crossings follow the point that begins their segment.
        std::int64_t lastIndex = -1;
        double lastParam = -1;
        for (const cam::path_point& r : boundary) {
            CHECK((r.index > lastIndex || (r.index == lastIndex && r.param >= lastParam)));
            lastIndex = r.index;
            lastParam = r.param;
        }
    }
}

TEST_CASE("ParallelPocket: an island splits lines and every piece is cut once, along X and along Y")
{
    for (bool alongX : {true, false}) {
        CAPTURE(alongX);
        ParallelPocket pocket;
        pocket.AddPath(MakePolyline({{0.3, 0.3}, {20.3, 0.6}, {19.7, 14.4}, {0.6, 14.7}, {0.3, 0.3}}), false);
        pocket.AddPath(Circle(10.13, 7.2, 3.3, 24), true);
        pocket.Calculate(alongX, nullptr, false, 1.25);
        // Lines start one outside the box: at 0.3 - 1 + 1.25 k, clear of every vertex.
        const std::vector<double> levels = EvenLevels(-0.7, 1.25, 20);
        std::vector<CPolyline> rings = pocket.boundaries;
        if (!alongX) {
            // The checker cuts horizontal lines: swap the axes (turning outline and hole alike).
            for (CPolyline& r : rings)
                for (Point& p : r.GetPoints())
                    std::swap(p.x, p.y);
        }
        // A piece cut twice would appear twice in the raster list, and a missed one not at all;
        // either way the counts differ.
        CheckSamePieces(RasterPieces(pocket.paths, levels, alongX), ShapelyPieces(rings, levels));
        // Lines parallel to Y: the first line that meets the region is line 1, and odd lines
        // run towards +Y.
        if (!alongX) {
            CHECK(pocket.GetPath(0)[0].x == doctest::Approx(0.55));
            CHECK(pocket.GetPath(0)[0].y < pocket.GetPath(0)[1].y);
        }
    }
}

TEST_CASE("ParallelPocket: a single-point path no longer stops the linking")
{
    // Two runs along the lines y = 3.5 and y = 6.5 that the boundary passes through give three
    // crossings on each of those lines. One crossing is then left whose walk comes back with
    // nothing: before, the linking stopped there and the pieces above stayed uncut.
    const CPolyline stairs = MakePolyline(
        {{0, 0.5}, {10, 0.5}, {10, 9.5}, {7, 9.5}, {7, 6.5}, {3, 6.5}, {3, 3.5}, {0, 3.5}, {0, 0.5}});
    ParallelPocket pocket;
    pocket.AddPath(stairs, false);
    pocket.Calculate(true, nullptr, false, 1.0);
    // The lowest edge is at 0.5, so the lines lie at -0.5 + k and the steps at 3.5 and 6.5 fall
    // exactly on two of them.
    const std::vector<double> levels = EvenLevels(-0.5, 1.0, 12);
    // Every line strictly inside, including those above the odd ones, is cut.
    std::map<double, int> cut;
    for (const Piece& p : RasterPieces(pocket.paths, levels, true))
        if (p.to - p.from > 1e-9)
            ++cut[p.level];
    // Halves are exact in binary, so y finds the same map key that EvenLevels produced, and a
    // level without a cut reads as 0. The edges at 0.5 and 9.5 are left out. At least one piece is
    // asked for, not exactly one, since edges of the outline on a line count as pieces too.
    for (double y = 1.5; y < 9.5; y += 1) {
        CAPTURE(y);
        CHECK(cut[y] >= 1);
    }
}

TEST_CASE("ParallelPocket: appended boundaries are closed, closed ones copied, empty ones skipped")
{
    ParallelPocket pocket;
    const CPolyline open = MakePolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const CPolyline closed = Rect(3, 3, 5, 5);
    pocket.AddPath(open, false);
    pocket.AddPath(closed, true);
    pocket.AddPath(CPolyline(), false);
    const std::size_t count = pocket.Calculate(true, nullptr, true, 2.0);
    // Two boundaries plus at least one raster path. The check also keeps count - 2 from wrapping
    // round, as the type is unsigned.
    REQUIRE(count >= 3);
    const CPolyline& a = pocket.GetPath(count - 2);
    const CPolyline& b = pocket.GetPath(count - 1);
    CHECK(a.Size() == 5);
    CHECK(a.Back().IsIdentical(a.Front()));
    CHECK(b.Size() == 5);
    CHECK(b.Back().IsIdentical(b.Front()));
    CHECK(b.Orientation() == -1); // as stored: the island clockwise
}

TEST_CASE("ParallelPocket: explicit positions stop at the far edge of the box")
{
    // Box from y = 100 to 110, grown to 99 .. 111. A bound on the box's size (12) would lay none.
    ParallelPocket pocket;
    pocket.AddPath(Rect(0, 100, 10, 110), false);
    // The list is deliberately unsorted at its end. 110.9 is inside the grown box but above the
    // rectangle, so it cuts nothing; 111.0 is the far edge and ends the laying of lines, so 104.5
    // after it is not cut although it lies inside.
    const std::vector<double> positions{101.5, 103.5, 105.5, 110.9, 111.0, 104.5};
    // A spacing of 0 is accepted here because the explicit positions take its place.
    pocket.Calculate(true, &positions, false, 0.0);
    const auto pieces = RasterPieces(pocket.paths, {101.5, 103.5, 104.5, 105.5, 110.9, 111}, true);
    REQUIRE(pieces.size() == 3);
    CHECK(pieces[0].level == 101.5);
    CHECK(pieces[2].level == 105.5);
}

TEST_CASE("ParallelPocket2: the raster is centred in the grown box")
{
    struct Case
    {
        double height; // of the rectangle; the grown box is 2 higher
        double spacing;
    };
    // Remainders of the grown height by the spacing: 0, 2 (first line on the lower edge), 1, 0.
    const Case cases[] = {{10, 4}, {10, 5}, {9, 2}, {10, 3}, {10.5, 2.5}};
    for (const Case& c : cases) {
        CAPTURE(c.height);
        CAPTURE(c.spacing);
        const double extent = c.height + 2;
        const double r = extent - std::floor(extent / c.spacing) * c.spacing;
        // For height 9 and spacing 2 the extent is 11, the remainder 1 and the start 0.5, which
        // leaves equal margins at both ends of the box.
        CHECK(cam::CentredRasterStart(extent, c.spacing) == doctest::Approx(r / 2));
        ParallelPocket2 pocket;
        pocket.AddPath(Rect(0, 0, 30, c.height), false);
        pocket.Calculate(false, nullptr, c.spacing, 0.0);
        REQUIRE(pocket.GetPathCount() == 1);
        double lowest = 1e9;
        for (const Point& p : pocket.GetPath(0).GetPoints())
            lowest = std::min(lowest, p.y);
        // The first line lies on or below the rectangle; the first one inside is the next one.
        const double first = -1 + r / 2;
        // Height 9 with spacing 2 puts the first line at -0.5, below the rectangle, so the lowest
        // cut is at 1.5. Height 10 with spacing 5 puts it at 0, on the edge itself, and there it
        // counts.
        const double expected = first >= 0 ? first : first + c.spacing;
        CHECK(lowest == doctest::Approx(expected));
    }
}

TEST_CASE("ParallelPocket2: an angle turns the raster; boundaries are appended as stored")
{
    CPolyline outline = MakePolyline({{0, 0}, {40, 3}, {35, 25}, {2, 20}, {0, 0}});
    CPolyline island = Circle(18, 12, 4, 20);

    ParallelPocket2 at90;
    at90.AddPath(outline, false);
    at90.AddPath(island, true);
    at90.Calculate(true, nullptr, 1.5, 90.0);
    // Every raster piece is parallel to Y, even lines towards -Y.
    std::size_t vertical = 0;
    for (const CPolyline& path : at90.paths)
        for (std::size_t i = 0; i + 1 < path.Size(); ++i)
            if (std::fabs(path[i].x - path[i + 1].x) < 1e-9)
                ++vertical;
    CHECK(vertical > 10);
    // With this spacing line 0 crosses the region (x = 0.5); even lines run towards -Y.
    ParallelPocket2 coarse;
    coarse.AddPath(outline, false);
    // The outline spans x from 0 to 40, so the grown extent is 42. Six spacings of 6.5 leave 3,
    // and half of that puts the first line at -1 + 1.5 = 0.5.
    coarse.Calculate(false, nullptr, 6.5, 90.0);
    const CPolyline& first = coarse.GetPath(0);
    CHECK(first[0].x == doctest::Approx(0.5));
    CHECK(first[1].y < first[0].y);
    CHECK(std::fabs(first[1].x - first[0].x) < 1e-9);
    // The appended boundaries are the stored, unturned rings.
    const std::size_t n = at90.GetPathCount();
    // Exact equality is intended: rings that had been turned and turned back would differ by
    // rounding.
    CHECK(at90.GetPath(n - 2).GetPoints() == at90.boundaries[0].GetPoints());
    CHECK(at90.GetPath(n - 1).GetPoints() == at90.boundaries[1].GetPoints());

    // Angle a equals angle 0 for the region turned by a, turned back.
    const double angle = 37.0;
    ParallelPocket2 turned;
    CPolyline o = outline;
    CPolyline i = island;
    for (Point& p : o.GetPoints())
        p.RotateZDegrees(angle);
    for (Point& p : i.GetPoints())
        p.RotateZDegrees(angle);
    turned.AddPath(o, false);
    turned.AddPath(i, true);
    turned.Calculate(false, nullptr, 1.5, 0.0);
    ParallelPocket2 direct;
    direct.AddPath(outline, false);
    direct.AddPath(island, true);
    direct.Calculate(false, nullptr, 1.5, angle);
    REQUIRE(turned.GetPathCount() == direct.GetPathCount());
    // The match is stricter than equal shape: paths and points must come in the same order on both
    // sides, with only rounding from the extra turns allowed.
    for (std::size_t k = 0; k < direct.GetPathCount(); ++k) {
        CPolyline back = turned.GetPath(k);
        for (Point& p : back.GetPoints())
            p.RotateZDegrees(-angle);
        REQUIRE(back.Size() == direct.GetPath(k).Size());
        for (std::size_t j = 0; j < back.Size(); ++j)
            CHECK(back[j].Distance(direct.GetPath(k)[j]) < 1e-9);
    }
}

TEST_CASE("ParallelPocket2: progress counts the walk and a kill does not stop it")
{
    ParallelPocket2 pocket;
    pocket.AddPath(Rect(0, 0, 50, 20), false);
    auto progress = std::make_shared<vx::progress>();
    progress->Kill();
    CHECK(pocket.Calculate(false, progress, 2.0, 15.0) == 1);
    CHECK(progress->IsKilled()); // the pending kill survives the reset
    // A separate object is needed because the first one stays killed.
    auto fresh = std::make_shared<vx::progress>();
    pocket.Calculate(false, fresh, 2.0, 15.0);
    CHECK(fresh->GetPercentComplete() == doctest::Approx(1.0));
}

TEST_CASE("ParallelPocket2: random regions with islands at random angles match shapely's line cuts")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> angleOf(0.0, 180.0);
    std::uniform_real_distribution<double> spacingOf(0.7, 3.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Problem> problems;
    std::vector<std::vector<Piece>> got;
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<CPolyline> rings{RandomStar(rng, 0, 0, 55, 80, 48)};
        std::vector<Point> centres;
        while (centres.size() < 5) {
            const Point c(unit(rng) * 35, unit(rng) * 35, 0);
            // Centres within 40 and island radii up to 8 keep the islands inside the outline,
            // whose vertices are at least 55 out. Centres more than 18 apart leave over 2 between
            // two islands, so no rings touch.
            bool apart = c.Length() < 40;
            for (const Point& o : centres)
                apart = apart && o.Distance(c) > 18;
            if (apart)
                centres.push_back(c);
        }
        for (const Point& c : centres) {
            CPolyline island = RandomStar(rng, c.x, c.y, 3, 8, 12);
            island.Reverse();
            rings.push_back(island);
        }
        const double angle = angleOf(rng);
        const double spacing = spacingOf(rng);
        ParallelPocket2 pocket;
        for (std::size_t k = 0; k < rings.size(); ++k)
            pocket.AddPath(rings[k], k > 0);
        pocket.Calculate(false, nullptr, spacing, angle);

        // The reference is cut from the boundaries the pocket stored and not from the generated
        // rings, so any simplifying done on adding affects both sides equally.
        std::vector<CPolyline> turned = pocket.boundaries;
        for (CPolyline& r : turned)
            for (Point& p : r.GetPoints())
                p.RotateZDegrees(angle);
        const std::vector<double> levels = CentredLevels(turned, spacing);
        got.push_back(RasterPieces(pocket.paths, levels, true, angle));
        problems.push_back({turned, levels});
    }
    const auto expected = ShapelyPieces(problems);
    for (std::size_t trial = 0; trial < problems.size(); ++trial) {
        CAPTURE(trial);
        CheckSamePieces(got[trial], expected[trial]);
    }
}
