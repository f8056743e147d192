#pragma once
// Boost.Geometry's measures of polylines and simple rings, for the polyline tests; compiled in the
// one Boost.Geometry unit (boost_reference.cpp) with the polygon-set reference.

#include <string>
#include <utility>
#include <vector>

namespace polyref {

using Point2 = std::pair<double, double>;
struct Point3
{
    double x = 0, y = 0, z = 0;
};

double Length(const std::vector<Point2>& line);
double Length(const std::vector<Point3>& line);
// Whether the points, closed and put in Boost's orientation, make a valid (simple) ring.
bool IsSimpleRing(const std::vector<Point2>& points);
// Signed area of the open ring as given: positive counter-clockwise.
double SignedArea(const std::vector<Point2>& points);

// A ring given counter-clockwise (closed here), its validity with Boost's reason, and its area.
struct RingCheck
{
    bool valid = false;
    std::string why;
    double area = 0;
};
RingCheck CheckRing(const std::vector<Point2>& counterClockwise);
// Whether p lies strictly inside the ring given counter-clockwise.
bool Within(const Point2& p, const std::vector<Point2>& counterClockwise);

double Distance(const Point2& p, const std::vector<Point2>& line);
double Distance(const Point3& p, const std::vector<Point3>& line);

} // namespace polyref
