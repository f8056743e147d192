/*
 * Finds Boolean areas by cutting the plane into vertical strips and adding up trapezoids, and
 * makes the random operands for it. The cuts are gathered first, from vertices and from crossings,
 * because the parity walk inside a strip needs edges that keep their order across it. All six
 * areas come out of that single walk.
 */
#include "polygon_reference.h"

#include <algorithm>
#include <cmath>

namespace polyref {
namespace {

// The radius is 0.15 to 0.5 of extent and each vertex lies at 0.35 to 1 times that from the
// centre. Half of the rings are reversed, so both windings turn up.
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
        ring.points.emplace_back(std::round((cx + r * std::cos(angle)) * 8.0) / 8.0,
                                 std::round((cy + r * std::sin(angle)) * 8.0) / 8.0);
    }
    if (u(rng) < 0.5)
        std::reverse(ring.points.begin(), ring.points.end());
    ring.hole = u(rng) < 0.3;
    return ring;
}

} // namespace

// Indexed by the value of Op, so the names must keep the order of the enumerators.
const char* Name(Op op)
{
    static const char* names[] = {"union", "intersection", "difference", "xor"};
    return names[static_cast<int>(op)];
}

Areas BooleanAreas(const Operand& a, const Operand& b)
{
    // Boost.Geometry 1.74's overlays lose whole faces on some of these operands (its union then
    // disagrees with its own intersection), so the Booleans are integrated here instead: between
    // consecutive event abscissae (vertices and crossings) no two edges cross, so the strip splits
    // into trapezoids whose inside parity follows from the edges below them.
    struct Edge
    {
        double x0, y0, x1, y1; // x0 < x1
        int operand;
        // The division needs x0 < x1, which holds because vertical edges are skipped and the
        // others are turned to run left to right.
        double YAt(double x) const { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); }
    };
    std::vector<Edge> edges;
    std::vector<double> xs;
    for (int k = 0; k < 2; ++k)
        for (const Ring& ring : k == 0 ? a : b)
            for (std::size_t i = 0, n = ring.points.size(); i < n; ++i) {
                auto p = ring.points[i], q = ring.points[(i + 1) % n];
                // Recorded before the vertical test, so the ends of a vertical edge still cut the
                // strips.
                xs.push_back(p.first);
                if (p.first == q.first)
                    continue; // a vertical edge bounds no strip
                // The direction of the edge is lost, which does not matter to parity: crossing an
                // edge flips it either way.
                if (q.first < p.first)
                    std::swap(p, q);
                edges.push_back({p.first, p.second, q.first, q.second, k});
            }
    // Compares each pair of edges, also within one ring and between rings of one operand, since
    // those may cross too. The cost grows with the square of the edge count.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &e = edges[i], &f = edges[j];
            const double ex = e.x1 - e.x0, ey = e.y1 - e.y0, fx = f.x1 - f.x0, fy = f.y1 - f.y0;
            const double d = ex * fy - ey * fx;
            // Parallel edges have no single crossing, and where they coincide their ends are cuts
            // already.
            if (d == 0.0)
                continue;
            // Solves e0 + t * e = f0 + u * f. For (0, 0)-(2, 2) and (0, 2)-(2, 0), d = -8 and t =
            // u = 0.5, which puts the cut at x = 1. Meetings at an end are left out below, as
            // vertices are in the list already.
            const double t = ((f.x0 - e.x0) * fy - (f.y0 - e.y0) * fx) / d;
            const double u = ((f.x0 - e.x0) * ey - (f.y0 - e.y0) * ex) / d;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0)
                xs.push_back(e.x0 + t * ex);
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    Areas r;
    std::vector<const Edge*> strip;
    for (std::size_t s = 0; s + 1 < xs.size(); ++s) {
        const double xl = xs[s], xr = xs[s + 1], xm = 0.5 * (xl + xr);
        strip.clear();
        // Ends were copied into xs unchanged, so these exact comparisons work: an edge spans the
        // whole strip or is left out.
        for (const Edge& e : edges)
            if (e.x0 <= xl && e.x1 >= xr)
                strip.push_back(&e);
        // Sorted at the middle because edges may meet at the sides of the strip, where their
        // heights would tie.
        std::sort(strip.begin(), strip.end(),
                  [xm](const Edge* p, const Edge* q) { return p->YAt(xm) < q->YAt(xm); });
        // Below the lowest edge lies outside both operands. Going up, each edge flips its own
        // operand. With a over heights 0 to 2 and b over 1 to 3, the bands are a alone, both, then
        // b alone: union 3, intersection 1, difference 1 and xor 2, each times the width.
        bool in[2] = {false, false};
        for (std::size_t i = 0; i + 1 < strip.size(); ++i) {
            in[strip[i]->operand] = !in[strip[i]->operand];
            // Width times the mean of the gaps at the left and right sides.
            const double area =
                0.5 * (xr - xl) *
                (strip[i + 1]->YAt(xl) + strip[i + 1]->YAt(xr) - strip[i]->YAt(xl) - strip[i]->YAt(xr));
            r.a += in[0] ? area : 0.0;
            r.b += in[1] ? area : 0.0;
            r.op[static_cast<int>(Op::Union)] += in[0] || in[1] ? area : 0.0;
            r.op[static_cast<int>(Op::Intersection)] += in[0] && in[1] ? area : 0.0;
            r.op[static_cast<int>(Op::Difference)] += in[0] && !in[1] ? area : 0.0;
            r.op[static_cast<int>(Op::Xor)] += in[0] != in[1] ? area : 0.0;
        }
    }
    return r;
}

Operand RandomOperand(std::mt19937_64& rng, double extent)
{
    Operand operand;
    // One to three rings, as the remainder is 0, 1 or 2.
    const int rings = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < rings; ++i)
        operand.push_back(RandomRing(rng, extent));
    return operand;
}

} // namespace polyref
