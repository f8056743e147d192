// Boost.Geometry, the heaviest headers of any test, in one unit shared by the polyline and the
// polygon-set tests: round buffers of even-odd regions and the measures of polylines and rings.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include "polygon_reference.h"
#include "polyline_reference.h"

#include <cmath>

namespace polyref {
namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;
using BPoint2 = bg::model::point<double, 2, bg::cs::cartesian>;
using BPoint3 = bg::model::point<double, 3, bg::cs::cartesian>;
// Declared counter-clockwise and closed: a clockwise input then has a negative area.
using BRing = bg::model::ring<BPoint2, false, true>;

// Takes a ring of either winding without its closing point. The correct call closes it and turns
// it the way the polygon type expects, which the overlays rely on.
BPolygon ToPolygon(const Ring& ring)
{
    BPolygon p;
    for (const auto& q : ring.points)
        bg::append(p.outer(), BPoint(q.first, q.second));
    bg::correct(p);
    return p;
}

// Even-odd region of overlapping simple rings: the exclusive-or of all of them.
BMulti EvenOdd(const Operand& operand)
{
    BMulti region;
    for (const Ring& ring : operand) {
        // The result needs its own variable because region is still being read. The first round
        // combines the ring with an empty region and so yields the ring itself; after that, parts
        // covered twice cancel out.
        BMulti next;
        bg::sym_difference(region, ToPolygon(ring), next);
        region = std::move(next);
    }
    return region;
}

// Goes back to the Ring form, which is not closed. The closing point is an exact copy of the
// first, so comparing with == is enough to find it.
template <class BRingT> Ring FromBoost(const BRingT& ring, bool hole)
{
    Ring out;
    for (const BPoint& p : ring)
        out.points.emplace_back(p.x(), p.y());
    if (out.points.size() > 1 && out.points.front() == out.points.back())
        out.points.pop_back();
    out.hole = hole;
    return out;
}

// Copies the points as they are, neither closing nor turning them, so the caller's choice of Line
// decides how Boost reads them.
template <class Line> Line Line2(const std::vector<Point2>& points)
{
    Line line;
    for (const Point2& q : points)
        line.push_back(BPoint2(q.first, q.second));
    return line;
}

bg::model::linestring<BPoint3> Line3(const std::vector<Point3>& points)
{
    bg::model::linestring<BPoint3> line;
    for (const Point3& q : points)
        line.push_back(BPoint3(q.x, q.y, q.z));
    return line;
}

// The caller's winding is lost here: a clockwise ring comes out counter-clockwise. Code that needs
// the sign of the area must not go through this.
BRing CorrectedRing(const std::vector<Point2>& points)
{
    BRing ring = Line2<BRing>(points);
    bg::correct(ring); // closes it
    return ring;
}

} // namespace

Buffered Buffer(const Operand& operand, double distance)
{
    namespace bs = bg::strategy::buffer;
    BMulti out;
    // With 1440 points to a circle, the chord falls short of an arc of radius r by r * (1 - cos(pi
    // / 1440)), about 2.4e-6 r.
    bg::buffer(EvenOdd(operand), out, bs::distance_symmetric<double>(distance), bs::side_straight(),
               bs::join_round(1440), bs::end_round(1440), bs::point_circle(1440));
    Buffered r;
    r.area = std::fabs(bg::area(out));
    // Counts the inner rings as well as the outer ones.
    r.perimeter = bg::perimeter(out);
    for (const BPolygon& poly : out) {
        // Each outer ring is followed by its own holes, so the flat list keeps them together.
        r.rings.push_back(FromBoost(poly.outer(), false));
        for (const auto& inner : poly.inners())
            r.rings.push_back(FromBoost(inner, true));
    }
    return r;
}

// Measures an open line, with no segment from the last point back to the first: (0, 0), (3, 4)
// gives 5.
double Length(const std::vector<Point2>& line)
{
    return bg::length(Line2<bg::model::linestring<BPoint2>>(line));
}

double Length(const std::vector<Point3>& line)
{
    return bg::length(Line3(line));
}

// Winding and the missing closing point are put right first, so they can't make the answer false,
// while edges that cross do.
bool IsSimpleRing(const std::vector<Point2>& points)
{
    return bg::is_valid(CorrectedRing(points));
}

// The unit square (0, 0), (1, 0), (1, 1), (0, 1) gives 1, and the same points reversed give -1.
double SignedArea(const std::vector<Point2>& points)
{
    // An open, unchecked ring of the declared orientation: the sign is the orientation.
    return bg::area(Line2<bg::model::ring<BPoint2, false, false>>(points));
}

RingCheck CheckRing(const std::vector<Point2>& counterClockwise)
{
    const BRing ring = CorrectedRing(counterClockwise);
    RingCheck check;
    // This form of is_valid also writes its reason into why.
    check.valid = bg::is_valid(ring, check.why);
    check.area = bg::area(ring);
    return check;
}

bool Within(const Point2& p, const std::vector<Point2>& counterClockwise)
{
    return bg::within(BPoint2(p.first, p.second), CorrectedRing(counterClockwise));
}

// The distance is to the nearest point of a segment, not to the nearest vertex. From (1, 1) to the
// line (0, 0), (2, 0) it is 1, though both ends are about 1.41 away.
double Distance(const Point2& p, const std::vector<Point2>& line)
{
    return bg::distance(BPoint2(p.first, p.second), Line2<bg::model::linestring<BPoint2>>(line));
}

// The same measure in space, again without a closing segment.
double Distance(const Point3& p, const std::vector<Point3>& line)
{
    return bg::distance(BPoint3(p.x, p.y, p.z), Line3(line));
}

} // namespace polyref
