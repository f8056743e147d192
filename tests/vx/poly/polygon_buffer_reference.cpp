/*
 * Computes reference buffers of polygon operands with Boost.Geometry. The operand is first reduced
 * to its even-odd region, which is then offset by the distance, measured, and taken apart into
 * plain rings with hole flags.
 */
#include "polygon_reference_boost.h"

namespace polyref {
namespace {

using namespace detail;

template <class BRing> Ring FromBoost(const BRing& ring, bool hole)
{
    Ring out;
    for (const BPoint& p : ring)
        out.points.emplace_back(p.x(), p.y());
    // Boost's rings are closed, repeating the first point at the end; a Ring leaves its closing
    // edge implied.
    if (out.points.size() > 1 && out.points.front() == out.points.back())
        out.points.pop_back();
    out.hole = hole;
    return out;
}

} // namespace

Buffered Buffer(const Operand& operand, double distance)
{
    namespace bs = bg::strategy::buffer;
    BMulti out;
    bg::buffer(EvenOdd(operand), out, bs::distance_symmetric<double>(distance), bs::side_straight(),
               bs::join_round(1440), bs::end_round(1440), bs::point_circle(1440));
    Buffered r;
    r.area = Area(out);
    r.perimeter = bg::perimeter(out);
    for (const BPolygon& poly : out) {
        r.rings.push_back(FromBoost(poly.outer(), false));
        for (const auto& inner : poly.inners())
            r.rings.push_back(FromBoost(inner, true));
    }
    return r;
}

} // namespace polyref
