/*
 * Measures the four Boolean operations on two operands with Boost.Geometry's overlays, and makes
 * random operands to feed them. Each operand is first reduced to one even-odd region, and the
 * areas of the overlay results are stored by the value of Op.
 */
#include "polygon_reference_boost.h"

#include <algorithm>

namespace polyref {
namespace {

using namespace detail;

// Makes a ring of 5 to 20 vertices around a random centre. The order of the draws from rng fixes
// the ring a seed gives.
Ring RandomRing(std::mt19937_64& rng, double extent)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double cx = (u(rng) - 0.5) * extent, cy = (u(rng) - 0.5) * extent;
    const double radius = extent * (0.15 + 0.35 * u(rng));
    const int n = 5 + static_cast<int>(u(rng) * 16);
    Ring ring;
    for (int k = 0; k < n; ++k) {
        // One vertex per angular sector keeps the ring star-shaped, hence simple.
        const double angle = (k + 0.2 + 0.6 * u(rng)) * 2.0 * M_PI / n;
        const double r = radius * (0.35 + 0.65 * u(rng));
        // Rounds to multiples of 1/8, which a double holds exactly: 1.3 * 8 = 10.4 becomes 10,
        // hence 1.25.
        ring.points.emplace_back(std::round((cx + r * std::cos(angle)) * 8.0) / 8.0,
                                 std::round((cy + r * std::sin(angle)) * 8.0) / 8.0);
    }
    if (u(rng) < 0.5)
        std::reverse(ring.points.begin(), ring.points.end());
    ring.hole = u(rng) < 0.3;
    return ring;
}

} // namespace

// The names stand in the order of the Op enumerators, which index them.
const char* Name(Op op)
{
    static const char* names[] = {"union", "intersection", "difference", "xor"};
    return names[static_cast<int>(op)];
}

Areas BooleanAreas(const Operand& a, const Operand& b)
{
    const BMulti ea = EvenOdd(a), eb = EvenOdd(b);
    Areas r;
    r.a = Area(ea);
    r.b = Area(eb);
    // One output for each operation, since Boost adds to the collection it is given.
    BMulti u, i, d, x;
    bg::union_(ea, eb, u);
    bg::intersection(ea, eb, i);
    bg::difference(ea, eb, d);
    bg::sym_difference(ea, eb, x);
    r.op[static_cast<int>(Op::Union)] = Area(u);
    r.op[static_cast<int>(Op::Intersection)] = Area(i);
    r.op[static_cast<int>(Op::Difference)] = Area(d);
    r.op[static_cast<int>(Op::Xor)] = Area(x);
    return r;
}

Operand RandomOperand(std::mt19937_64& rng, double extent)
{
    Operand operand;
    const int rings = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < rings; ++i)
        operand.push_back(RandomRing(rng, extent));
    return operand;
}

} // namespace polyref
