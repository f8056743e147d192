#pragma once
// Boost.Geometry side of the polygon reference, shared by its two translation units (split so
// that the heavy Boolean and buffer instantiations compile in parallel).

#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "polygon_reference.h"

#include <cmath>

namespace polyref::detail {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;

inline BPolygon ToPolygon(const Ring& ring)
{
    BPolygon p;
    for (const auto& q : ring.points)
        bg::append(p.outer(), BPoint(q.first, q.second));
    bg::correct(p);
    return p;
}

// Even-odd region of overlapping simple rings: the exclusive-or of all of them.
inline BMulti EvenOdd(const Operand& operand)
{
    BMulti region;
    for (const Ring& ring : operand) {
        BMulti next;
        bg::sym_difference(region, ToPolygon(ring), next);
        region = std::move(next);
    }
    return region;
}

inline double Area(const BMulti& m)
{
    return std::fabs(bg::area(m));
}

} // namespace polyref::detail
