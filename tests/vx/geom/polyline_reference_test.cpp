// CPolyline measures against Boost.Geometry on random simple polygons.
#include "geom/Polyline.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace bg = boost::geometry;
using BPoint2 = bg::model::point<double, 2, bg::cs::cartesian>;
using BPoint3 = bg::model::point<double, 3, bg::cs::cartesian>;
// Declared counter-clockwise and closed: a clockwise input then has a negative area.
using BRing = bg::model::ring<BPoint2, false, true>;
using BLine2 = bg::model::linestring<BPoint2>;
using BLine3 = bg::model::linestring<BPoint3>;

namespace {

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

BRing ToRing(const CPolyline& p, bool ccw)
{
    BRing ring;
    const std::vector<Point>& pts = p.GetPoints();
    // The ring type is declared counter-clockwise; feed it in that order so that it is valid, and
    // restore the sign from the orientation we know.
    const auto add = [&ring](const Point& q) { ring.push_back(BPoint2(q.x, q.y)); };
    if (ccw)
        std::for_each(pts.begin(), pts.end(), add);
    else
        std::for_each(pts.rbegin(), pts.rend(), add);
    bg::correct(ring); // closes it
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
        BRing probe;
        for (const Point& q : pts)
            probe.push_back(BPoint2(q.x, q.y));
        bg::correct(probe);
        if (!bg::is_valid(probe)) {
            ++rejected;
            continue;
        }
        ++polygons;

        BLine3 line3;
        BLine2 line2;
        for (const Point& q : pts) {
            line3.push_back(BPoint3(q.x, q.y, q.z));
            line2.push_back(BPoint2(q.x, q.y));
        }
        CHECK(p.Length() == doctest::Approx(bg::length(line3)).epsilon(1e-12));
        CHECK(p.Length2D() == doctest::Approx(bg::length(line2)).epsilon(1e-12));

        // Signed area from Boost on the list as given: read it through an open, unchecked ring of
        // the declared orientation. Its sign is the orientation.
        bg::model::ring<BPoint2, false, false> asGiven;
        for (const Point& q : pts)
            asGiven.push_back(BPoint2(q.x, q.y));
        const double area = bg::area(asGiven);
        REQUIRE(std::fabs(area) > 1e-9);
        const int orientation = p.Orientation();
        CHECK(orientation == (area > 0 ? 1 : -1));
        CHECK(Orientation(pts) == orientation);

        const BRing ring = ToRing(p, orientation > 0);
        std::string why;
        REQUIRE_MESSAGE(bg::is_valid(ring, why), why);
        CHECK(bg::area(ring) == doctest::Approx(std::fabs(area)).epsilon(1e-9));

        // Closed outline for the distance checks, so both sides see the closing edge.
        CPolyline outline = p;
        outline.Close();
        BLine2 edges2;
        BLine3 edges3;
        for (const Point& q : outline.GetPoints()) {
            edges2.push_back(BPoint2(q.x, q.y));
            edges3.push_back(BPoint3(q.x, q.y, q.z));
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
            const BPoint2 bq(q.x, q.y);
            const double edge = bg::distance(bq, edges2);
            if (longSegments) {
                CHECK(outline.DistanceTo2D(q) == doctest::Approx(edge).epsilon(1e-9));
                CHECK(outline.DistanceTo(q) ==
                      doctest::Approx(bg::distance(BPoint3(q.x, q.y, q.z), edges3)).epsilon(1e-9));
            }
            if (edge < 1e-9)
                continue; // on the outline either answer is allowed
            const bool inside = bg::within(bq, ring);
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
