// CPolyline measures against Boost.Geometry on random simple polygons.
#include "geom/polyline/Polyline.h"

#include "polyline_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using polyref::Point2;
using polyref::Point3;

constexpr double kPi = 3.14159265358979323846;

// Vertices in angular order around a centre make a simple (star-shaped) polygon.
CPolyline RandomStarPolygon(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> count(3, 40);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = count(rng);
    const double cx = -50 + 100 * unit(rng), cy = -50 + 100 * unit(rng);
    std::vector<double> angles(static_cast<std::size_t>(n));
    for (double& a : angles)
        a = 2 * kPi * unit(rng);
    std::sort(angles.begin(), angles.end());
    CPolyline p;
    for (double a : angles) {
        const double r = 0.5 + 5 * unit(rng);
        p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a), -5 + 10 * unit(rng));
    }
    if (unit(rng) < 0.5)
        p.Reverse();
    if (unit(rng) < 0.5)
        p.Close();
    return p;
}

// The outline counter-clockwise, as the reference's rings are declared.
std::vector<Point2> CounterClockwise(const CPolyline& p, bool ccw)
{
    std::vector<Point2> ring;
    const std::vector<Point>& pts = p.GetPoints();
    const auto add = [&ring](const Point& q) { ring.emplace_back(q.x, q.y); };
    if (ccw)
        std::for_each(pts.begin(), pts.end(), add);
    else
        std::for_each(pts.rbegin(), pts.rend(), add);
    return ring;
}

} // namespace

TEST_CASE("CPolyline reference: measures agree with Boost.Geometry on random simple polygons")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int polygons = 0, rejected = 0, insideChecked = 0, outsideChecked = 0;
    while (polygons < 1000) {
        const CPolyline p = RandomStarPolygon(rng);
        const std::vector<Point>& pts = p.GetPoints();
        // A wide angular gap can fold the outline over itself; keep only simple polygons.
        std::vector<Point2> line2;
        std::vector<Point3> line3;
        for (const Point& q : pts) {
            line2.emplace_back(q.x, q.y);
            line3.push_back({q.x, q.y, q.z});
        }
        if (!polyref::IsSimpleRing(line2)) {
            ++rejected;
            continue;
        }
        ++polygons;

        CHECK(p.Length() == doctest::Approx(polyref::Length(line3)).epsilon(1e-12));
        CHECK(p.Length2D() == doctest::Approx(polyref::Length(line2)).epsilon(1e-12));

        // Signed area from Boost on the list as given: its sign is the orientation.
        const double area = polyref::SignedArea(line2);
        REQUIRE(std::fabs(area) > 1e-9);
        const int orientation = p.Orientation();
        CHECK(orientation == (area > 0 ? 1 : -1));
        CHECK(Orientation(pts) == orientation);

        const std::vector<Point2> ring = CounterClockwise(p, orientation > 0);
        const polyref::RingCheck check = polyref::CheckRing(ring);
        REQUIRE_MESSAGE(check.valid, check.why);
        CHECK(check.area == doctest::Approx(std::fabs(area)).epsilon(1e-9));

        // Closed outline for the distance checks, so both sides see the closing edge.
        CPolyline outline = p;
        outline.Close();
        std::vector<Point2> edges2;
        std::vector<Point3> edges3;
        for (const Point& q : outline.GetPoints()) {
            edges2.emplace_back(q.x, q.y);
            edges3.push_back({q.x, q.y, q.z});
        }
        // The segment parameter's denominator is held at 1e-5 or more; compare only where every
        // segment is long enough for that not to matter.
        bool longSegments = true;
        for (std::size_t i = 1; i < outline.Size(); ++i)
            longSegments = longSegments && outline[i - 1].Distance(outline[i]) > 0.01;

        const vx::Bounds box = p.GetBounds();
        for (int k = 0; k < 20; ++k) {
            const Point q(box.min.x - 1 + (box.max.x - box.min.x + 2) * unit(rng),
                          box.min.y - 1 + (box.max.y - box.min.y + 2) * unit(rng), -3 + 6 * unit(rng));
            const Point2 bq(q.x, q.y);
            const double edge = polyref::Distance(bq, edges2);
            if (longSegments) {
                CHECK(outline.DistanceTo2D(q) == doctest::Approx(edge).epsilon(1e-9));
                CHECK(outline.DistanceTo(q) ==
                      doctest::Approx(polyref::Distance(Point3{q.x, q.y, q.z}, edges3)).epsilon(1e-9));
            }
            if (edge < 1e-9)
                continue; // on the outline either answer is allowed
            const bool inside = polyref::Within(bq, ring);
            const int winding = p.ContainsPoint2D(q);
            CHECK((winding != 0) == inside);
            if (inside) {
                CHECK(winding == orientation);
                ++insideChecked;
            } else {
                ++outsideChecked;
            }
        }
    }
    MESSAGE("polygons ", polygons, ", rejected ", rejected, ", inside points ", insideChecked,
            ", outside points ", outsideChecked);
    CHECK(rejected < polygons);
    CHECK(insideChecked > 1000);
    CHECK(outsideChecked > 1000);
}
