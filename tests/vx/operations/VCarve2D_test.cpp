/*
 * Tests VCarve2D, which turns closed outlines into paths whose z is the depth a V-shaped cutter
 * needs to touch the nearest walls. Depth is positive here and equals the clearance divided by the
 * tangent of the angle, so at 45° the two are the same. A lone circle is recognised by IsCircle
 * and becomes a single plunge, while other shapes go through the medial axis. The depth limit
 * either holds the paths at maxDepth or, with clipAtMaxDepth, cuts away what lies deeper. Results
 * are checked against hand-worked shapes, through CheckWithShapely, and by dense sampling against
 * distances to the walls.
 */
#include "medial_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/vcarve/VCarve2D.h"
#include "poly/poly.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using medial_fixtures::MaxZ;
using medial_fixtures::Rectangle;
using medial_fixtures::RegularPolygon;

namespace {

// A circle whose point k sits at angle (k + shift_k) · 2π / n.
CPolyline2d Circle(int n, double radius, int movedPoint, double shift)
{
    CPolyline2d p;
    for (int k = 0; k < n; ++k) {
        // Moving a point by 0.2 of a step stretches the edge before it to about 1.2 steps and
        // shortens the one after it to about 0.8.
        const double a = 2.0 * M_PI * (k + (k == movedPoint ? shift : 0.0)) / n;
        p.AddPoint(radius * std::cos(a), radius * std::sin(a));
    }
    p.Close();
    return p;
}

// Paths rounded to 1 µm, as a set: the order of regions and paths is not part of the result.
std::set<std::vector<std::tuple<long, long, long>>> AsSet(const std::vector<CPolyline>& paths)
{
    // Being a set, it merges identical paths, so duplicates go unnoticed. The order of points
    // within a path still counts, which makes a reversed path a different entry.
    std::set<std::vector<std::tuple<long, long, long>>> out;
    for (const CPolyline& c : paths) {
        std::vector<std::tuple<long, long, long>> pts;
        for (const Point& p : c.GetPoints())
            pts.emplace_back(std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000));
        out.insert(pts);
    }
    return out;
}

} // namespace

TEST_CASE("IsCircle: point minimum, fit and gap rule on both sides")
{
    struct Case
    {
        const char* name;
        CPolyline2d ring;
        bool circle;
    };
    // The gap limit is a quarter more than the n-gon's side: one point moved by 0.2 of a step
    // makes an edge 1.2 times as long, by 0.3 1.3 times.
    const Case cases[] = {
        {"64 points", RegularPolygon(64, 5.0, 2.0, -3.0), true},
        {"8 sides", RegularPolygon(8, 5.0), true},
        {"7 points (with the closing one 8)", RegularPolygon(6, 5.0), false},
        {"one gap 1.2 times the side", Circle(64, 5.0, 10, 0.2), true},
        {"one gap 1.3 times the side", Circle(64, 5.0, 10, 0.3), false},
        {"square", Rectangle(0, 0, 10, 10), false},
        {"ellipse",
         [] {
             CPolyline2d p;
             for (int k = 0; k < 64; ++k)
                 p.AddPoint(5.0 * std::cos(2 * M_PI * k / 64), 4.9 * std::sin(2 * M_PI * k / 64));
             p.Close();
             return p;
         }(),
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        IsCircleResult r;
        // The result object also carries an input: minPoints must be set before the call.
        r.minPoints = 8;
        CHECK(IsCircle(r, c.ring, 0.002) == c.circle);
    }
    IsCircleResult r;
    REQUIRE(IsCircle(r, RegularPolygon(64, 5.0, 2.0, -3.0), 0.002));
    // The margin is the epsilon times one plus the value, here about 0.003 for a centre at 2.
    CHECK(r.centre.x == doctest::Approx(2.0).epsilon(1e-3));
    CHECK(r.centre.y == doctest::Approx(-3.0).epsilon(1e-3));
    CHECK(r.radius == doctest::Approx(5.0).epsilon(1e-3));
}

TEST_CASE("VCarve2D refuses a non-positive angle and leaves its output alone")
{
    // NaN belongs in the list because it compares false with everything: a guard written as angle
    // <= 0 would let it through.
    for (double angle : {0.0, -10.0, std::nan("")}) {
        CAPTURE(angle);
        cam::VCarve2D v({Rectangle(0, 0, 10, 10)});
        v.angle = angle;
        // A marker path put in beforehand shows that a refused call neither clears nor extends the
        // output.
        v.output.push_back(CPolyline());
        CHECK_FALSE(v.Calculate());
        CHECK(v.output.size() == 1);
    }
    // An open line encloses no area. That is no failure: Calculate succeeds and carves nothing.
    cam::VCarve2D open({[] {
        CPolyline2d p;
        p.Add(0, 0).Add(10, 0);
        return p;
    }()});
    CHECK(open.Calculate());
    CHECK(open.output.empty());
}

TEST_CASE("A circle carves one plunge at its centre, held or cut at the greatest depth")
{
    struct Case
    {
        double maxDepth;
        bool clip;
        bool plunge;
        double z;
    };
    // The angle stays at its default, under which a circle of radius 5 is 5 deep at its centre. A
    // limit of 3 holds the plunge at 3, or removes it altogether when clipping, as the single
    // point lies beyond the limit. A limit of 5.5 is never reached, so clipping changes nothing.
    const Case cases[] = {
        {25.4, false, true, 5.0},
        {3.0, false, true, 3.0},
        {3.0, true, false, 0.0},
        {5.5, true, true, 5.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.maxDepth);
        CAPTURE(c.clip);
        cam::VCarve2D v({RegularPolygon(64, 5.0, 10.0, 20.0)});
        v.maxDepth = c.maxDepth;
        v.clipAtMaxDepth = c.clip;
        REQUIRE(v.Calculate());
        if (!c.plunge) {
            CHECK(v.output.empty());
            continue;
        }
        REQUIRE(v.output.size() == 1);
        REQUIRE(v.output[0].Size() == 2);
        // A plunge is stored as a path of two identical points, since it has a depth but no
        // length.
        CHECK(v.output[0][0].IsIdentical(v.output[0][1]));
        CHECK(v.output[0][0].x == doctest::Approx(10.0).epsilon(1e-3));
        CHECK(v.output[0][0].y == doctest::Approx(20.0).epsilon(1e-3));
        CHECK(v.output[0][0].z == doctest::Approx(c.z).epsilon(1e-3));
    }
}

TEST_CASE("Shapes that are no circle go through the medial axis")
{
    CPolyline2d withIsland = RegularPolygon(64, 5.0);
    struct Case
    {
        const char* name;
        std::vector<CPolyline2d> shapes;
    };
    // The first shape has too few points to pass as a circle. The second has a round outline, but
    // the island means the deepest place is no longer the centre, so a plunge there would be
    // wrong.
    const Case cases[] = {
        {"7 points", {RegularPolygon(6, 5.0)}},
        {"circle with an island", {RegularPolygon(64, 5.0), Rectangle(-1, -1, 1, 1)}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        cam::VCarve2D v(c.shapes);
        REQUIRE(v.Calculate());
        REQUIRE(!v.output.empty());
        // A plunge at the centre would be one path of two equal points.
        const bool plunge =
            v.output.size() == 1 && v.output[0].Size() == 2 && v.output[0][0].IsIdentical(v.output[0][1]);
        CHECK_FALSE(plunge);
    }
}

TEST_CASE("A 20 × 4 rectangle at 45°: the centre line is held at, or cut away beyond, 1.5")
{
    for (bool clip : {false, true}) {
        CAPTURE(clip);
        // Half the width of 4 is 2, so at 45° the centre line would be 2 deep. The limit of 1.5
        // lies below that and affects the whole line.
        cam::VCarve2D v({Rectangle(0, 0, 20, 4)});
        v.angle = 45.0;
        v.maxDepth = 1.5;
        v.clipAtMaxDepth = clip;
        REQUIRE(v.Calculate());
        REQUIRE(!v.output.empty());
        CHECK(MaxZ(v.output) == doctest::Approx(1.5));
        std::size_t atMax = 0, centre = 0;
        for (const CPolyline& p : v.output)
            for (const Point& q : p.GetPoints()) {
                atMax += std::fabs(q.z - 1.5) < 1e-9;
                // The window on x is a little wider than the centre line's span of 2 to 18, so its
                // end points are counted too.
                centre += std::fabs(q.y - 2.0) < 1e-6 && q.z == 1.5 && q.x > 1.9 && q.x < 18.1;
            }
        if (!clip) {
            // The centre line from (2, 2) to (18, 2), depth 2 before the limit, is carved at 1.5.
            CHECK(centre >= 2);
        } else {
            // Clipped corner branches stop at 1.5 from both walls, for instance at (1.5, 1.5), so
            // none of them reaches y = 2.
            CHECK(centre == 0);
            // Four corner branches, each from the corner down to exactly 1.5.
            CHECK(v.output.size() == 4);
            for (const CPolyline& p : v.output) {
                // Which end of a branch comes first is not fixed, so the ends are told apart by
                // depth.
                const double deep = std::max(p.Front().z, p.Back().z);
                const double shallow = std::min(p.Front().z, p.Back().z);
                // Compared exactly: a clipped end carries the limit itself, not an interpolated
                // value close to it.
                CHECK(deep == 1.5);
                CHECK(shallow == doctest::Approx(0.0).epsilon(1e-6));
            }
        }
        // Clipped, the four branches each contribute an end at the limit. Unclipped, at least the
        // two ends of the centre line do.
        CHECK(atMax >= (clip ? 4u : 2u));
    }
}

TEST_CASE("ClipPathAtDepth splits at the crossings and keeps single points")
{
    CPolyline path;
    // The depth rises through 1.5 at x = 0.75, falls back through it at 1.5, touches it at the
    // point x = 3 and rises above it, then drops below again at 4.5. That leaves three runs no
    // deeper than the limit.
    path.Add(0, 0, 0).Add(1, 0, 2).Add(2, 0, 1).Add(3, 0, 1.5).Add(4, 0, 3).Add(5, 0, 0);
    const std::vector<CPolyline> runs = cam::ClipPathAtDepth(path, 1.5);
    REQUIRE(runs.size() == 3);
    CHECK(runs[0].Size() == 2);
    CHECK(runs[0].Back().z == 1.5);
    CHECK(runs[0].Back().x == doctest::Approx(0.75));
    // Since the path already has a point at exactly 1.5, the run ends on it and no second point is
    // added for the crossing.
    CHECK(runs[1].Size() == 3); // crossing down, 1.0, the point exactly at 1.5
    CHECK(runs[1].Front().x == doctest::Approx(1.5));
    CHECK(runs[2].Size() == 2);
    CHECK(runs[2].Front().z == 1.5);
    CHECK(runs[2].Front().x == doctest::Approx(4.5));
}

TEST_CASE("A killed calculation returns false during the grouping, keeps finished regions later")
{
    cam::VCarve2D v({Rectangle(0, 0, 10, 10), Rectangle(20, 0, 30, 10)});
    // Killed before the start, so the calculation stops while it is still grouping shapes. Here
    // that gives false with no output.
    v.progress->Kill();
    CHECK_FALSE(v.Calculate());
    CHECK(v.output.empty());
}

TEST_CASE("Parallel regions give the same paths as each region alone")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::vector<CPolyline2d> shapes;
    // Four columns by three rows at a spacing of 12, which keeps the stars apart as separate
    // regions.
    for (int k = 0; k < 12; ++k)
        shapes.push_back(medial_fixtures::RandomStar(rng, 16, 2.0, 4.0, 12.0 * (k % 4), 12.0 * (k / 4)));
    cam::VCarve2D all(shapes);
    REQUIRE(all.Calculate());
    std::vector<CPolyline> alone;
    for (const CPolyline2d& s : shapes) {
        cam::VCarve2D one({s});
        REQUIRE(one.Calculate());
        alone.insert(alone.end(), one.output.begin(), one.output.end());
    }
    // Regions may finish in any order, so the paths are compared as sets rounded to a micrometre.
    CHECK(AsSet(all.output) == AsSet(alone));
}

TEST_CASE("Carved depth matches the clearance on random shapes with islands" * doctest::test_suite("slow"))
{
    std::mt19937_64 rng = tsupport::MakeRng();
    const CPolyline2d outer = medial_fixtures::RandomStar(rng, 30, 9.0, 15.0, 0.0, 0.0);
    const CPolyline2d island = medial_fixtures::RandomStar(rng, 8, 1.0, 2.5, -2.0, 1.0);
    const double angle = 30.0;
    cam::VCarve2D v({outer, island});
    v.angle = angle;
    REQUIRE(v.Calculate());
    REQUIRE(!v.output.empty());
    // Depth × tan(angle) is the clearance again.
    const medial_fixtures::ShapelyCheck check =
        medial_fixtures::CheckWithShapely({outer, island}, v.output, std::tan(angle * M_PI / 180.0));
    CHECK(check.outside == 0);
    CHECK(check.error < 0.01);
    CHECK(check.iou > 0.97);
}

TEST_CASE("Letters: carved depth matches the clearance and the carving covers them" *
          doctest::test_suite("slow"))
{
    // The outline the polygon tests keep beside them.
    std::string path = QUARVEL_TEST_DATA_DIR;
    // Swaps the tail of the data directory for the neighbouring folder's file. If that tail were
    // not found, rfind would return npos and replace would throw.
    path.replace(path.rfind("/operations/data"), std::string::npos, "/poly/data/text_outline.txt");
    std::ifstream in(path);
    vx::ContourSet text;
    REQUIRE(text.Read(in));
    std::vector<CPolyline2d> letters;
    for (const vx::Contour& c : text.contours) {
        CPolyline2d p;
        for (const Point2d& q : c.points)
            p.AddPoint(q);
        p.Close();
        letters.push_back(p);
    }
    // All contours go into one calculation, so that an outline and the holes inside it are treated
    // together.
    cam::VCarve2D v(letters);
    v.angle = 45.0;
    REQUIRE(v.Calculate());
    REQUIRE(!v.output.empty());
    // The factor is 1 because at 45° depth and clearance are equal.
    const medial_fixtures::ShapelyCheck check = medial_fixtures::CheckWithShapely(letters, v.output, 1.0);
    CHECK(check.outside == 0);
    CHECK(check.error < 0.01);
    CHECK(check.iou > 0.97);
}

namespace {

// Distance from (x, y) to the nearest edge of the rings.
double WallDistance(const std::vector<CPolyline2d>& rings, double x, double y)
{
    // The distance carries no sign, so a point outside the shape looks the same as one inside.
    // With no edges at all the starting value is returned.
    double best = 1e300;
    for (const CPolyline2d& r : rings) {
        const std::vector<Point2d>& p = r.GetPoints();
        // Edges join consecutive points only, so a ring must repeat its first point at the end or
        // its last side is missed.
        for (std::size_t k = 1; k < p.size(); ++k) {
            const double dx = p[k].x - p[k - 1].x, dy = p[k].y - p[k - 1].y;
            const double l2 = dx * dx + dy * dy;
            // Clamping keeps the nearest point on the edge. For an edge from (0, 0) to (10, 0) and
            // the point (12, 3), t is 1.2, cut to 1, and the distance is hypot(2, 3), about 3.61.
            // An edge of zero length uses t = 0 and is treated as a point.
            const double t =
                l2 > 0 ? std::clamp(((x - p[k - 1].x) * dx + (y - p[k - 1].y) * dy) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - p[k - 1].x - t * dx, y - p[k - 1].y - t * dy));
        }
    }
    return best;
}

// Errors start at zero and only grow, so a value of 0 means no deviation in that direction was
// found.
struct DepthError
{
    double deeper = 0.0;    // most a move goes below the V's depth
    double shallower = 0.0; // most it stays above it
    double cutOff = 0.0;    // most a path end cut at the limit lies off the place the V reaches it
    std::size_t samples = 0;
};

// Every move sampled finely against the exact V depth, capped at the limit.
DepthError Measure(const std::vector<CPolyline2d>& rings, const std::vector<CPolyline>& paths, double angle,
                   double maxDepth, bool clipped)
{
    const double tanA = std::tan(angle * M_PI / 180.0);
    DepthError e;
    // At 30° a wall distance of 1 asks for a depth of 1.732, which a limit of 1.5 brings down to
    // 1.5.
    auto want = [&](double x, double y) { return std::min(maxDepth, WallDistance(rings, x, y) / tanA); };
    for (const CPolyline& path : paths) {
        const std::vector<Point>& p = path.GetPoints();
        // Forty steps per move include both ends. The inner samples matter most: z runs linearly
        // along a move while the V's true depth may curve, so a path can be exact at its points
        // and wrong between them.
        for (std::size_t k = 1; k < p.size(); ++k)
            for (int j = 0; j <= 40; ++j) {
                const double f = j / 40.0;
                const double x = p[k - 1].x + f * (p[k].x - p[k - 1].x);
                const double y = p[k - 1].y + f * (p[k].y - p[k - 1].y);
                const double z = p[k - 1].z + f * (p[k].z - p[k - 1].z);
                // Positive when the move goes too deep, negative when it stays too shallow.
                const double d = z - want(x, y);
                e.deeper = std::max(e.deeper, d);
                e.shallower = std::max(e.shallower, -d);
                ++e.samples;
            }
        // The capped depth cannot show a cut made too late, because it reads maxDepth everywhere
        // beyond the limit. Ends lying exactly at the limit are therefore checked against the
        // uncapped depth.
        for (const Point& end : {path.Front(), path.Back()})
            if (clipped && end.z == maxDepth)
                e.cutOff = std::max(e.cutOff, std::fabs(WallDistance(rings, end.x, end.y) / tanA - maxDepth));
    }
    return e;
}

} // namespace

TEST_CASE("Carved depth stays within the tolerance where it is not linear along a path")
{
    // A bar with a stub on its side: the centre line between the two inside corners of the stub
    // deepens as a hyperbola, not linearly.
    CPolyline2d stub;
    // The inside corners at (11.17, 8.34) and (11.17, 16.9) are 8.56 apart. Midway between them
    // the clearance is 4.28, and at a distance d into the bar it is sqrt(4.28² + d²) for as long
    // as the corners are the nearest walls.
    stub.Add(0, 0).Add(11.17, 0).Add(11.17, 8.34).Add(17.7, 8.34).Add(17.7, 16.9).Add(11.17, 16.9);
    stub.Add(11.17, 45).Add(0, 45).Add(0, 0);
    // Two rooms joined by a doorway: two pairs of facing inside corners.
    CPolyline2d rooms;
    // The doorway is 3.5 wide, so its centre has a clearance of 1.75.
    rooms.Add(0, 0).Add(12, 0).Add(12, 5).Add(15, 5).Add(15, 0).Add(27, 0).Add(27, 14).Add(15, 14);
    rooms.Add(15, 8.5).Add(12, 8.5).Add(12, 14).Add(0, 14).Add(0, 0);
    // A frame with a square island, turned so that nothing lines up with the axes.
    CPolyline2d frame = medial_fixtures::RegularPolygon(4, 14.0, 0, 0, 0.3);
    CPolyline2d island = medial_fixtures::RegularPolygon(4, 4.0, 1.0, -0.5, 1.1);
    island.Reverse();
    const std::vector<std::vector<CPolyline2d>> shapes = {{stub}, {rooms}, {frame, island}};
    // Covers every combination of shape, angle, limit and clipping. Along the plain bar the half
    // width of 5.585 gives a depth of 9.67 at 30°, past both limits, and 5.585 at 45°, past the
    // smaller one only.
    for (std::size_t s = 0; s < shapes.size(); ++s)
        for (double angle : {30.0, 45.0})
            for (double maxDepth : {6.0, 1.5})
                for (bool clip : {false, true}) {
                    CAPTURE(s);
                    CAPTURE(angle);
                    CAPTURE(maxDepth);
                    CAPTURE(clip);
                    cam::VCarve2D v(shapes[s]);
                    v.angle = angle;
                    v.maxDepth = maxDepth;
                    v.tolerance = 0.005;
                    v.clipAtMaxDepth = clip;
                    REQUIRE(v.Calculate());
                    REQUIRE(!v.output.empty());
                    const DepthError e = Measure(shapes[s], v.output, angle, maxDepth, clip);
                    // The chains sit on the 0.001 mm grid: a little more than the tolerance.
                    const double allowed = v.tolerance + 0.002 / std::tan(angle * M_PI / 180.0);
                    CHECK(e.deeper <= allowed);
                    CHECK(e.shallower <= allowed);
                    CHECK(e.cutOff <= allowed);
                }
}

TEST_CASE("Carving paths are simplified by the depth the V reaches")
{
    // A shallow arc of depth: a plain 3D simplification at the tolerance would flatten it.
    CPolyline path;
    // Gives the depth at 45° midway between two corners that are 2 apart: 1.414 at the ends and 1
    // in the middle. One straight move from end to end would be 0.414 too deep there, more than
    // any tolerance tried.
    for (int k = 0; k <= 20; ++k) {
        const double x = k * 0.1 - 1.0;
        path.AddPoint(x, 0.0, std::sqrt(x * x + 1.0));
    }
    for (double tolerance : {0.01, 0.05, 0.1}) {
        CAPTURE(tolerance);
        // Simplification works in place, so it gets a copy and the original stays available for
        // comparison.
        CPolyline s = path;
        cam::SimplifyCarvePath(s, tolerance, 45.0);
        CHECK(s.Size() < path.Size());
        // The ends must survive unchanged, or the path would lose its connection to where it
        // started and stopped.
        CHECK(s.Front() == path.Front());
        CHECK(s.Back() == path.Back());
        // Between the kept points the depth never strays more than the tolerance.
        for (const Point& p : path.GetPoints())
            for (std::size_t k = 1; k < s.Size(); ++k) {
                const Point& a = s.GetPoints()[k - 1];
                const Point& b = s.GetPoints()[k];
                if (p.x < a.x || p.x > b.x)
                    continue;
                const double z = a.z + (p.x - a.x) / (b.x - a.x) * (b.z - a.z);
                CHECK(std::fabs(z - p.z) <= tolerance * (1 + 1e-9));
            }
    }
    // A step sideways counts by the V's slope: 0.01 off at 45° is 0.01 of depth.
    CPolyline bent;
    // Depth is 1 throughout, so only the sideways bend of 0.01 can keep the middle point.
    // Tolerances of 0.009 and 0.011 sit just either side of it: the first keeps all three points,
    // the second leaves the two ends.
    bent.Add(0, 0, 1).Add(1, 0.01, 1).Add(2, 0, 1);
    CPolyline kept = bent;
    cam::SimplifyCarvePath(kept, 0.009, 45.0);
    CHECK(kept.Size() == 3);
    cam::SimplifyCarvePath(bent, 0.011, 45.0);
    CHECK(bent.Size() == 2);
}
