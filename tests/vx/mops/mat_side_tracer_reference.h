/*
 * Splits a pool of cutter-location points into chains by stepping from neighbour to neighbour.
 * TraceChains seeds each chain from the front of the pool until the pool is empty. A chain grows
 * one way from its seed, is reversed, then grows the other way. Next picks each following point
 * and erases it, with the points it passes over, so the caller's pool is used up.
 */
#pragma once
// The material-side tracer as plainly as it can be written: the pool is a list, and every
// neighbourhood query scans all of it. The tests and the benchmark hold MatSideTracer's chains
// against these.

#include "machining/cl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <utility>
#include <vector>

namespace reference {

class MatSideTracer
{
public:
    using Pool = std::list<vx::cl_point>;
    using Chain = std::list<vx::cl_point>;

    bool TraceChains(Pool& pool, std::vector<Chain>& chains, double radius)
    {
        m_pool = &pool;
        m_r2 = radius * radius;
        bool result = true;
        while (!pool.empty()) {
            Chain chain;
            // TraceChain stands first in the && so that it still runs after an earlier failure;
            // otherwise the pool would stop shrinking and the loop would not end.
            result = TraceChain(chain) && result;
            chains.push_back(chain);
        }
        return result;
    }

    // The sign of the XY cross product of v with an axis picked by code; zero counts as true. For
    // code 1 the axis is (1, 0), so v = (0, -1) gives 1, true, and (0, 1) gives -1, false.
    static bool Side(unsigned code, Point v)
    {
        v.Normalize();
        double ax = -1, ay = 0;
        if (code == 1)
            ax = 1;
        else if (code == 3)
            ax = 0, ay = 1;
        else if (code == 4)
            ax = 0, ay = -1;
        return v.x * ay - v.y * ax >= 0;
    }

private:
    using It = Pool::iterator;

    static Point Unit(Point v)
    {
        v.Normalize();
        return v;
    }
    static double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    // Measures in XY only and includes the rim. Hits keep pool order, which settles ties in the
    // stable sorts; the squares are taken in float, the sum in double.
    void FindInRange(const vx::cl_point& p)
    {
        m_inRange.clear();
        for (It it = m_pool->begin(); it != m_pool->end(); ++it) {
            const float dx = it->pos.x - p.pos.x, dy = it->pos.y - p.pos.y;
            if (double(dx * dx) + double(dy * dy) <= m_r2)
                m_inRange.push_back(it);
        }
    }

    bool TraceChain(Chain& chain)
    {
        const vx::cl_point seed = m_pool->front();
        m_pool->pop_front();
        chain.push_back(seed);
        FindInRange(seed);
        if (m_inRange.empty())
            return false;
        const Point s = seed.Position();
        // A NaN distance becomes infinity because stable_sort needs a strict ordering.
        auto key = [&](It it) {
            const double d = it->Position().DistanceSquared(s);
            return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
        };
        std::stable_sort(m_inRange.begin(), m_inRange.end(), [&](It a, It b) { return key(a) < key(b); });
        vx::cl_point current = *m_inRange.front();
        m_pool->erase(m_inRange.front());
        Point d = Unit(current.Position() - s);
        chain.push_back(current);
        bool side = Side(current.code, d);
        while (Next(current, d, side, chain)) {
        }
        // The seed is still in front here. For points 0, 1, 2 along x the new direction is 0 - 1 =
        // -1, and the reversal lets the second half be appended after the seed.
        d = Unit(chain.front().Position() - std::next(chain.begin())->Position());
        chain.reverse();
        side = Side(seed.code, d);
        current = seed;
        while (Next(current, d, side, chain)) {
        }
        return true;
    }

    // Advances by one point, or returns false when this half ends. d is only normalised, so a half
    // is ranked by the direction it set out in.
    bool Next(vx::cl_point& current, Point& d, bool& side, Chain& chain)
    {
        d.Normalize();
        FindInRange(current);
        const Point c = current.Position();
        if (m_inRange.size() == 1) {
            It n = m_inRange.front();
            side = Side(n->code, n->Position() - c);
            current = *n;
            chain.push_back(current);
            m_pool->erase(n);
            return true;
        }
        if (m_inRange.empty())
            return false;
        // Nearly vertical steps are skipped but stay in the pool; the negated test keeps a NaN.
        std::vector<It> kept;
        for (It n : m_inRange)
            if (!(std::fabs(Unit(n->Position() - c).z) > 0.984807753012208))
                kept.push_back(n);
        if (kept.empty())
            return false;
        std::size_t agree = 0;
        for (It n : kept)
            agree += Side(n->code, n->Position() - c) == side ? 1 : 0;
        std::vector<It> aside;
        if (agree > 0 && agree < kept.size()) {
            std::vector<It> same;
            for (It n : kept)
                (Side(n->code, n->Position() - c) == side ? same : aside).push_back(n);
            kept.swap(same);
        }
        auto cosine = [&](It n) {
            const Point v = n->Position() - c;
            const double len = v.Length();
            const double k = len == 0 ? 0.0 : Dot(d, v) / len;
            return std::isnan(k) ? -std::numeric_limits<double>::infinity() : k;
        };
        std::stable_sort(kept.begin(), kept.end(), [&](It a, It b) { return cosine(a) > cosine(b); });
        // The best aligned point is the fallback; the first nearly level step in cosine order
        // takes precedence.
        It chosen = kept.front();
        for (It n : kept)
            if (!n->Position().IsIdentical(c) && std::fabs(Unit(c - n->Position()).z) < 0.01745240643728351) {
                chosen = n;
                break;
            }
        // Points of the other side return only now: they cannot be chosen, but those nearer than
        // the chosen point and not behind are erased without joining the chain.
        kept.insert(kept.end(), aside.begin(), aside.end());
        const double r = c.Distance(chosen->Position());
        const Point u = Unit(chosen->Position() - c);
        for (It n : kept)
            if (n != chosen && c.Distance(n->Position()) < r && Dot(Unit(n->Position() - c), u) >= 0)
                m_pool->erase(n);
        side = Side(chosen->code, u);
        current = *chosen;
        chain.push_back(current);
        m_pool->erase(chosen);
        return true;
    }

    Pool* m_pool = nullptr;
    double m_r2 = 0;
    std::vector<It> m_inRange;
};

} // namespace reference
