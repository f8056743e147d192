/*
 * Turns a pool of cutter locations into chains by walking from neighbour to neighbour, emptying
 * the pool on the way. TraceChains indexes the points by pool order and by XY cell; TraceChain
 * grows a chain from a seed, reverses it and grows the other end, with TraceNextPoint choosing
 * each further step. FindInRange refills the shared m_inRange, so earlier contents are lost at
 * each call. A point must be copied before Take, which erases it from the caller's list.
 */
#include "mops/MatSideTracer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// cos 10 degrees: among several neighbours, those this close to straight above or below are not
// followed.
constexpr double kSteepZ = 0.984807753012208;
// sin 1 degree: a neighbour this close to level with the current point is preferred.
constexpr double kLevelZ = 0.01745240643728351;

Point Unit(const Point& from, const Point& to)
{
    Point v = to - from;
    v.Normalize();
    return v;
}

double DistanceSquared2D(const vx::cl_point& a, const vx::cl_point& b)
{
    const float dx = a.pos.x - b.pos.x;
    const float dy = a.pos.y - b.pos.y;
    return double(dx * dx) + double(dy * dy);
}

// Clamps to 2147483646 either way, so that the neighbouring indexes one below and one above still
// fit 32 bits. The negated first test also sends NaN to the lowest cell, since converting it to an
// integer is undefined.
std::int64_t CellIndex(double v, double cell)
{
    const double i = std::floor(v / cell);
    const double limit = double(std::numeric_limits<std::int32_t>::max() - 1);
    if (!(i > -limit))
        return std::int64_t(-limit);
    if (!(i < limit))
        return std::int64_t(limit);
    return std::int64_t(i);
}

} // namespace

MatSideTracer::MatSideTracer() = default;

MatSideTracer::~MatSideTracer() = default;

// Uses the sign of the XY cross product of the travel and the axis towards the material: true
// means left of the travel, or in line with it. Code 3 (+Y) with travel +X gives 1 * 1 - 0 * 0 =
// 1, so true; code 1 (+X) with travel +Y gives -1, so false.
bool MatSideTracer::MaterialSide(int code, Point& v)
{
    v.Normalize();
    double ax = -1.0, ay = 0.0;
    switch (code) {
    case 1:
        ax = 1.0;
        break;
    case 3:
        ax = 0.0;
        ay = 1.0;
        break;
    case 4:
        ax = 0.0;
        ay = -1.0;
        break;
    default:
        break;
    }
    return v.x * ay - v.y * ax >= 0.0;
}

std::uint64_t MatSideTracer::CellKey(double x, double y) const
{
    const auto ix = std::uint32_t(std::int32_t(CellIndex(x, m_cell)));
    const auto iy = std::uint32_t(std::int32_t(CellIndex(y, m_cell)));
    return (std::uint64_t(ix) << 32) | std::uint64_t(iy);
}

bool MatSideTracer::TraceChains(Pool& pool, std::vector<Chain>& chains, double radius)
{
    m_pool = &pool;
    m_chains = &chains;
    m_radius2 = radius * radius;
    m_inRange.clear();
    // Slightly wider than the radius, so that rounding never puts a neighbour two cells away.
    m_cell = std::isfinite(radius) && radius > 1e-9 ? radius * (1.0 + 1e-6) : 1e-9;
    m_entries.clear();
    m_entries.reserve(pool.size());
    m_grid.clear();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        m_grid[CellKey(it->pos.x, it->pos.y)].push_back(m_entries.size());
        // Erasing from a std::list leaves iterators to the other elements valid, so each entry can
        // hold its own until Take uses it.
        m_entries.push_back({it, true});
    }

    bool result = true;
    std::size_t next = 0;
    while (!pool.empty()) {
        while (!m_entries[next].alive)
            ++next;
        Chain chain;
        const bool traced = TraceChain(next, chain);
        chains.push_back(chain);
        result = result && traced;
    }
    m_entries.clear();
    m_grid.clear();
    return result;
}

void MatSideTracer::Take(std::size_t index)
{
    entry& e = m_entries[index];
    e.alive = false;
    // The index leaves its cell at the next scan of that cell.
    m_pool->erase(e.at);
}

// Three by three cells are enough because a cell is wider than the radius: with radius 2, a point
// at x = 3.5 is in cell 1 and one at 5.5, just in range, is in cell 2. Height plays no part in the
// distance.
bool MatSideTracer::FindInRange(const vx::cl_point& p)
{
    m_inRange.clear();
    const std::int64_t ix = CellIndex(p.pos.x, m_cell), iy = CellIndex(p.pos.y, m_cell);
    for (std::int64_t j = iy - 1; j <= iy + 1; ++j)
        for (std::int64_t i = ix - 1; i <= ix + 1; ++i) {
            const std::uint64_t key = (std::uint64_t(std::uint32_t(std::int32_t(i))) << 32) |
                                      std::uint64_t(std::uint32_t(std::int32_t(j)));
            auto cell = m_grid.find(key);
            if (cell == m_grid.end())
                continue;
            auto& list = cell->second;
            // Taken points leave their cell here, lazily.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [this](std::size_t k) { return !m_entries[k].alive; }),
                       list.end());
            for (std::size_t k : list)
                if (DistanceSquared2D(At(k), p) <= m_radius2)
                    m_inRange.push_back(k);
        }
    // The cells were visited in grid order; sorting the indexes restores pool order, which the
    // stable sorts in the callers then keep for ties.
    std::sort(m_inRange.begin(), m_inRange.end());
    return !m_inRange.empty();
}

bool MatSideTracer::TraceChain(std::size_t seed, Chain& chain)
{
    vx::cl_point current = At(seed);
    const vx::cl_point start = current;
    chain.push_back(current);
    Take(seed);
    if (!FindInRange(start))
        return false;

    const Point s = start.Position();
    std::stable_sort(m_inRange.begin(), m_inRange.end(), [&](std::size_t a, std::size_t b) {
        return At(a).Position().DistanceSquared(s) < At(b).Position().DistanceSquared(s);
    });
    const std::size_t first = m_inRange.front();
    Point d = Unit(s, At(first).Position());
    current = At(first);
    chain.push_back(current);
    Take(first);
    bool side = MaterialSide(current.code, d);
    while (TraceNextPoint(current, d, side, chain)) {
    }

    // Back from the seed: the direction runs from its first neighbour through it.
    d = Unit(std::next(chain.begin())->Position(), chain.front().Position());
    // Puts the seed last so that push_back can extend the chain there: S A B becomes B A S, and a
    // further point C gives B A S C.
    chain.reverse();
    side = MaterialSide(start.code, d);
    current = start;
    while (TraceNextPoint(current, d, side, chain)) {
    }
    return true;
}

// The direction is normalised but not turned to the new step, so each step of a run is weighed
// against the direction the run began with; current and side do move on to the point taken. False
// ends the run and leaves the chain as it was.
bool MatSideTracer::TraceNextPoint(vx::cl_point& current, Point& direction, bool& side, Chain& chain)
{
    direction.Normalize();
    if (!FindInRange(current))
        return false;
    const Point c = current.Position();
    // A lone neighbour is followed even when it is steep or changes the material side; the tests
    // below only choose among several.
    if (m_inRange.size() == 1) {
        const std::size_t k = m_inRange.front();
        Point u = Unit(c, At(k).Position());
        side = MaterialSide(At(k).code, u);
        current = At(k);
        chain.push_back(current);
        Take(k);
        return true;
    }

    // With 0.1 across and 1 up, the unit z is about 0.995 and the point is dropped; with 0.2
    // across it is about 0.981 and stays. Dropped points remain in the pool for a later step or
    // chain.
    m_inRange.erase(
        std::remove_if(m_inRange.begin(), m_inRange.end(),
                       [&](std::size_t k) { return std::fabs(Unit(c, At(k).Position()).z) > kSteepZ; }),
        m_inRange.end());
    if (m_inRange.empty())
        return false;

    auto agrees = [&](std::size_t k) {
        Point u = At(k).Position() - c;
        return MaterialSide(At(k).code, u) == side;
    };
    const auto agreeing = std::size_t(std::count_if(m_inRange.begin(), m_inRange.end(), agrees));
    std::vector<std::size_t> setAside;
    // Only a mixed set is split: when all or none agree, the side cannot decide and the whole set
    // stays in the choice.
    if (agreeing > 0 && agreeing < m_inRange.size()) {
        std::vector<std::size_t> kept;
        for (std::size_t k : m_inRange)
            (agrees(k) ? kept : setAside).push_back(k);
        m_inRange.swap(kept);
    }

    auto alignment = [&](std::size_t k) {
        const Point v = At(k).Position() - c;
        const double length = v.Length();
        // A point on top of the current one has no direction: it ranks as square to it.
        return length > 0.0 ? (direction.x * v.x + direction.y * v.y + direction.z * v.z) / length : 0.0;
    };
    std::stable_sort(m_inRange.begin(), m_inRange.end(),
                     [&](std::size_t a, std::size_t b) { return alignment(a) > alignment(b); });

    std::size_t chosen = m_inRange.front();
    for (std::size_t k : m_inRange) {
        const Point p = At(k).Position();
        // A coincident point has a unit z of 0 and would pass for level, so it is skipped here; it
        // can still win as the best aligned.
        if (p.x == c.x && p.y == c.y && p.z == c.z)
            continue;
        if (std::fabs(Unit(p, c).z) < kLevelZ) {
            chosen = k;
            break;
        }
    }
    m_inRange.insert(m_inRange.end(), setAside.begin(), setAside.end());

    const Point target = At(chosen).Position();
    const double r = c.Distance(target);
    const Point u = Unit(c, target);
    for (std::size_t k : m_inRange) {
        if (k == chosen)
            continue;
        const Point p = At(k).Position();
        const Point v = Unit(c, p);
        // With the chosen point at (2, 0, 0) from c, one at (1, 0.5, 0) is nearer and ahead, so it
        // leaves the pool; one at (-1, 0, 0) is behind and stays.
        if (c.Distance(p) < r && v.x * u.x + v.y * u.y + v.z * u.z >= 0.0)
            Take(k);
    }

    Point step = u;
    side = MaterialSide(At(chosen).code, step);
    current = At(chosen);
    chain.push_back(current);
    Take(chosen);
    return true;
}
