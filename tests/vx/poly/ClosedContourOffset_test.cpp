#include "poly/ClosedContourOffset.h"

#include "geom/polyline/Polyline2d.h"
#include "geom/polyline/Polylinef.h"
#include "testsupport.h"

#include "polygon_reference.h"
#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The offset works on a grid of 0.001: coordinates are truncated on the way in (up to 0.0014 off,
// always towards the origin), ClipperLib rounds its points and its corner intersections to the grid,
// and Simplify may move the outline by 0.00033. Its arc tolerance lies far below one grid step, so a
// few grid steps bound the disagreement. Truncation also shifts the whole outline slightly, so areas
// differ by up to the perimeter times a grid step or two.
constexpr double kAgreement = 0.004;
constexpr double kAreaShift = 0.002;

CPolyline2d Ring(std::initializer_list<Point2d> points)
{
    CPolyline2d out;
    for (const Point2d& p : points)
        out.AddPoint(p);
    return out;
}

using Segments = std::vector<std::pair<Point2d, Point2d>>;

double DistanceToSegment(const std::pair<Point2d, Point2d>& segment, const Point2d& p)
{
    const auto& [a, b] = segment;
    const Point2d d = b - a;
    const double dd = d.x * d.x + d.y * d.y;
    const double t = dd > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / dd, 0.0, 1.0) : 0.0;
    return p.Distance(a + d * t);
}

// The largest distance from the first point of a segment of `from` to the nearest segment of `to`,
// as a scan of every pair gives it. A point stops looking once some segment lies nearer than the
// largest so far, since it cannot raise it; the look starts beside the previous point's nearest
// segment, where neighbouring points of two outlines lie, so few points scan the whole outline.
double FarthestPoint(const Segments& from, const Segments& to)
{
    double worst = 0;
    size_t nearest = 0;
    const size_t n = to.size();
    for (const auto& s : from) {
        double best = 1e300;
        const size_t start = nearest;
        for (size_t k = 0; k < n && best > worst; ++k) {
            // nearest, nearest + 1, nearest - 1, nearest + 2, ... round the outline
            const size_t step = (k + 1) / 2;
            const size_t i = k % 2 ? (start + step) % n : (start + n - step % n) % n;
            const double d = DistanceToSegment(to[i], s.first);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// The independent reference: the round buffer of the shared polygon reference (positive
// distance grows), compiled once for every polygon test.
polyref::Buffered Buffer(const CPolyline2d& contour, double grow)
{
    polyref::Ring ring;
    for (const Point2d& p : contour.GetPoints())
        ring.points.emplace_back(p.x, p.y);
    if (ring.points.size() > 1 && ring.points.front() == ring.points.back())
        ring.points.pop_back();
    return polyref::Buffer({ring}, grow);
}

// Both boundaries lie within `tolerance` of each other, vertex by vertex, and enclose the same area.
void CheckAgrees(const std::vector<CPolyline2d>& ours, const polyref::Buffered& theirs, double tolerance)
{
    Segments ourSegments, theirSegments;
    double ourArea = 0, perimeter = 0;
    for (const CPolyline2d& c : ours) {
        REQUIRE(c.Size() >= 4);
        CHECK(c[0].IsIdentical(c.GetBack()));
        for (size_t i = 0; i + 1 < c.Size(); ++i)
            ourSegments.emplace_back(c[i], c[i + 1]);
        ourArea += c.Area();
        perimeter += c.Length();
    }
    size_t rings = 0;
    for (const polyref::Ring& ring : theirs.rings) {
        ++rings;
        const auto& r = ring.points;
        for (size_t i = 0; i < r.size(); ++i) {
            const auto& q = r[(i + 1) % r.size()];
            theirSegments.emplace_back(Point2d(r[i].first, r[i].second), Point2d(q.first, q.second));
        }
        CHECK_FALSE(ring.hole);
    }
    CHECK(ours.size() == rings);
    const double worst =
        std::max(FarthestPoint(ourSegments, theirSegments), FarthestPoint(theirSegments, ourSegments));
    CHECK(worst <= tolerance);
    CHECK(std::fabs(ourArea - theirs.area) <= perimeter * kAreaShift);
}

CPolyline2d Reversed(CPolyline2d c)
{
    c.Reverse();
    return c;
}

} // namespace

TEST_CASE("ClosedContourOffset: square in, out and gone")
{
    const CPolyline2d square = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    for (const CPolyline2d& input : {square, Reversed(square)}) {
        const ClosedContourOffset offset;
        std::vector<CPolyline2d> in;
        CHECK(offset.Offset(input, in, 1.0));
        REQUIRE(in.size() == 1);
        CHECK(in[0].Size() == 5);
        CHECK(in[0][0].IsIdentical(in[0].GetBack()));
        for (const Point2d& p : in[0].GetPoints())
            CHECK(((p.x == 1 || p.x == 9) && (p.y == 1 || p.y == 9)));
        CHECK(in[0].Area() == doctest::Approx(64.0));

        std::vector<CPolyline2d> out;
        CHECK(offset.Offset(input, out, -1.0));
        REQUIRE(out.size() == 1);
        const vx::Bounds2d b = out[0].GetBounds2d();
        CHECK(b.min.x == doctest::Approx(-1).epsilon(1e-6));
        CHECK(b.min.y == doctest::Approx(-1).epsilon(1e-6));
        CHECK(b.max.x == doctest::Approx(11).epsilon(1e-6));
        CHECK(b.max.y == doctest::Approx(11).epsilon(1e-6));
        // Rounded corners of radius 1: every point is 1 from the square.
        const CPolyline2d box = Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        for (const Point2d& p : out[0].GetPoints())
            CHECK(std::fabs(box.DistanceTo(p) - 1.0) <= kAgreement);
        CHECK(out[0].Area() == doctest::Approx(100 + 40 + M_PI).epsilon(1e-5));

        // Too deep: nothing appended, earlier entries kept.
        std::vector<CPolyline2d> gone{Ring({{7, 7}})};
        CHECK(offset.Offset(input, gone, 6.0));
        REQUIRE(gone.size() == 1);
        CHECK(gone[0][0].IsIdentical(Point2d(7, 7)));
    }
}

TEST_CASE("ClosedContourOffset: agrees with Boost.Geometry's round buffer in both directions")
{
    struct Shape
    {
        const char* name;
        CPolyline2d contour;
    };
    // An L, a dumbbell whose neck splits under a deep inset, an open star (first point not
    // repeated) and a star with dense points along a circle.
    CPolyline2d star, circle;
    for (int i = 0; i < 10; ++i) {
        const double a = i * M_PI / 5, r = i % 2 ? 4.0 : 10.0;
        star.AddPoint(r * std::cos(a), r * std::sin(a));
    }
    for (int i = 0; i <= 360; ++i)
        circle.AddPoint(8 * std::cos(i * M_PI / 180) + 0.5 * std::cos(i * M_PI / 15),
                        8 * std::sin(i * M_PI / 180));
    const Shape shapes[] = {
        {"L", Ring({{0, 0}, {12, 0}, {12, 4}, {4, 4}, {4, 15}, {0, 15}, {0, 0}})},
        {"dumbbell", Ring({{0, 0},
                           {8, 0},
                           {8, 3},
                           {12, 3},
                           {12, 0},
                           {20, 0},
                           {20, 8},
                           {12, 8},
                           {12, 5},
                           {8, 5},
                           {8, 8},
                           {0, 8},
                           {0, 0}})},
        {"star", star},
        {"wavy circle", circle},
    };
    const ClosedContourOffset offset;
    for (const Shape& s : shapes) {
        for (double d : {-2.5, -0.3, 0.4, 1.5}) {
            for (bool reverse : {false, true}) {
                INFO(s.name, " distance ", d, reverse ? " reversed" : "");
                std::vector<CPolyline2d> ours;
                offset.Offset(reverse ? Reversed(s.contour) : s.contour, ours, d);
                CheckAgrees(ours, Buffer(s.contour, -d), kAgreement);
            }
        }
    }
}

TEST_CASE("ClosedContourOffset: float contours lie flat at their lowest z")
{
    CPolylinef square;
    square.AddPoint(0, 0, 2);
    square.AddPoint(10, 0, 3);
    square.AddPoint(10, 10, 4);
    square.AddPoint(0, 10, 5);
    square.AddPoint(0, 0, 2);
    const ClosedContourOffset offset;
    for (double d : {1.0, -1.0}) {
        std::vector<CPolylinef> out;
        CHECK(offset.Offset(square, out, d));
        REQUIRE(out.size() == 1);
        CHECK(out[0].Size() >= 5);
        CHECK(out[0].GetFront().IsIdentical(out[0].GetBack()));
        for (const Pointf& p : out[0].GetPoints())
            CHECK(p.z == 2.0f);
        // The same outline as the double contour.
        std::vector<CPolyline2d> twin;
        offset.Offset(Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), twin, d);
        REQUIRE(twin.size() == 1);
        REQUIRE(twin[0].Size() == out[0].Size());
        for (size_t i = 0; i < twin[0].Size(); ++i)
            CHECK(Point2d(out[0][i].x, out[0][i].y).Distance(twin[0][i]) < 1e-5);
    }
    // Negative heights too: the lowest, not the first.
    CPolylinef dipped = square;
    dipped[2].z = -7.5f;
    std::vector<CPolylinef> out;
    offset.Offset(dipped, out, 1.0);
    REQUIRE(out.size() == 1);
    for (const Pointf& p : out[0].GetPoints())
        CHECK(p.z == -7.5f);
}

TEST_CASE("ClosedContourOffset: degenerate contours append nothing usable and do not fail")
{
    const ClosedContourOffset offset;
    std::vector<CPolyline2d> out;
    CHECK(offset.Offset(CPolyline2d(), out, 1.0));
    CHECK(offset.Offset(CPolyline2d(), out, -1.0));
    CHECK(out.empty());
    // Points that Simplify merges, and a lone segment: no crash, every result closed.
    CHECK(offset.Offset(Ring({{1, 1}, {1.0001, 1}, {1, 1.0001}}), out, 0.5));
    CHECK(offset.Offset(Ring({{0, 0}, {5, 0}}), out, -1.0));
    for (const CPolyline2d& c : out)
        if (c.Size() >= 3)
            CHECK(c[0].IsIdentical(c.GetBack()));
}
