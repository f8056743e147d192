#include "mops/MatSideTracer.h"

#include "base/require.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A neighbour within 10 degrees of straight above or below is not followed (cos 10 degrees).
constexpr double kSteepCos = 0.984807753012208;
// A neighbour within 1 degree of level with the current point is preferred (sin 1 degree).
constexpr double kLevelSin = 0.01745240643728351;
// Cells a little wider than the radius: a neighbour accepted by the float test can lie a few ulps
// beyond the radius, and must still be in an adjacent cell.
constexpr double kCellMargin = 1.0 + 1e-6;
// Cell coordinates are clamped here; clamping keeps neighbours within one cell of each other.
constexpr double kCellLimit = 1073741824.0;

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point Unit(Point v)
{
    v.Normalize();
    return v;
}

// Sort keys must be ordered; a NaN goes last.
double Ordered(double key, double last)
{
    return std::isnan(key) ? last : key;
}

} // namespace

MatSideTracer::MatSideTracer() = default;

MatSideTracer::~MatSideTracer() = default;

bool MatSideTracer::MaterialSide(unsigned code, Point& direction)
{
    direction.Normalize();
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
    return direction.x * ay - direction.y * ax >= 0.0;
}

bool MatSideTracer::Indexed(const vx::cl_point& p) const
{
    // Without a grid every point takes part; with one, a point off the finite plane is in nobody's
    // range, since its distance to anything is infinite or NaN and the radius finite.
    return m_cellSize == 0.0 || (std::isfinite(p.pos.x) && std::isfinite(p.pos.y));
}

std::int64_t MatSideTracer::CellIndex(double v) const
{
    if (m_cellSize == 0.0)
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::floor(v / m_cellSize), -kCellLimit, kCellLimit));
}

std::uint64_t MatSideTracer::CellKey(std::int64_t ix, std::int64_t iy)
{
    const auto ux = static_cast<std::uint64_t>(ix + (std::int64_t(1) << 31));
    const auto uy = static_cast<std::uint64_t>(iy + (std::int64_t(1) << 31));
    return (ux << 32) | uy;
}

bool MatSideTracer::TraceChains(std::list<vx::cl_point>& pool, std::vector<Chain>& chains, double radius)
{
    VX_REQUIRE(pool.size() < std::numeric_limits<std::uint32_t>::max(), "pool too large");
    m_points.assign(pool.begin(), pool.end());
    pool.clear();
    m_inPool.assign(m_points.size(), 1);
    m_nextSeed = 0;
    m_radiusSquared = radius * radius;
    m_inRange.clear();
    m_cells.clear();
    const double cell = std::fabs(radius) * kCellMargin;
    m_cellSize = std::isfinite(cell) && cell > 0.0 ? cell : 0.0;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (Indexed(m_points[i]))
            m_cells[CellKey(CellIndex(m_points[i].pos.x), CellIndex(m_points[i].pos.y))].push_back(
                static_cast<std::uint32_t>(i));

    bool result = true;
    while (true) {
        while (m_nextSeed < m_points.size() && !m_inPool[m_nextSeed])
            ++m_nextSeed;
        if (m_nextSeed == m_points.size())
            break;
        Chain chain;
        const bool traced = TraceChain(m_nextSeed, chain);
        chains.push_back(std::move(chain));
        result = result && traced;
    }
    m_points.clear();
    m_inPool.clear();
    m_cells.clear();
    return result;
}

void MatSideTracer::Take(std::size_t index)
{
    m_inPool[index] = 0;
}

bool MatSideTracer::FindInRange(const vx::cl_point& p)
{
    m_inRange.clear();
    if (!Indexed(p))
        return false;
    auto test = [&](std::uint32_t i) {
        const vx::cl_point& q = m_points[i];
        const float dx = q.pos.x - p.pos.x, dy = q.pos.y - p.pos.y;
        if (double(dx * dx) + double(dy * dy) <= m_radiusSquared)
            m_inRange.push_back(i);
    };
    auto visit = [&](std::vector<std::uint32_t>& cell) {
        // Points that left the pool leave their cells here, where they would be skipped anyway.
        cell.erase(std::remove_if(cell.begin(), cell.end(), [&](std::uint32_t i) { return !m_inPool[i]; }),
                   cell.end());
        for (std::uint32_t i : cell)
            test(i);
    };
    if (m_cellSize == 0.0) {
        auto found = m_cells.find(CellKey(0, 0));
        if (found != m_cells.end())
            visit(found->second);
        return !m_inRange.empty();
    }
    const std::int64_t cx = CellIndex(p.pos.x), cy = CellIndex(p.pos.y);
    for (std::int64_t j = -1; j <= 1; ++j)
        for (std::int64_t i = -1; i <= 1; ++i) {
            auto found = m_cells.find(CellKey(cx + i, cy + j));
            if (found != m_cells.end())
                visit(found->second);
        }
    // Left in cell order: the steps pick by key and then by index, which is pool order, so they
    // choose what a scan of the whole pool in order would.
    return !m_inRange.empty();
}

bool MatSideTracer::TraceChain(std::size_t seed, Chain& chain)
{
    const vx::cl_point start = m_points[seed];
    vx::cl_point current = start;
    Take(seed);
    chain.push_back(start);
    if (!FindInRange(start))
        return false;

    // The nearest in 3D; of equal ones the first in pool order.
    const Point s = start.Position();
    std::size_t nearest = m_inRange.front();
    double nearestKey = std::numeric_limits<double>::infinity();
    bool any = false;
    for (std::size_t i : m_inRange) {
        const double key =
            Ordered(m_points[i].Position().DistanceSquared(s), std::numeric_limits<double>::infinity());
        if (!any || key < nearestKey || (key == nearestKey && i < nearest)) {
            nearest = i;
            nearestKey = key;
            any = true;
        }
    }
    Point d = Unit(m_points[nearest].Position() - s);
    current = m_points[nearest];
    chain.push_back(current);
    Take(nearest);
    Point step = d;
    bool side = MaterialSide(current.code, step);
    while (TraceNextPoint(current, d, side, chain)) {
    }

    auto first = chain.begin();
    auto second = std::next(first);
    d = Unit(first->Position() - second->Position());
    chain.reverse();
    step = d;
    side = MaterialSide(start.code, step);
    current = start;
    while (TraceNextPoint(current, d, side, chain)) {
    }
    return true;
}

bool MatSideTracer::TraceNextPoint(vx::cl_point& current, Point& direction, bool& side, Chain& chain)
{
    direction.Normalize();
    if (!FindInRange(current))
        return false;
    const Point c = current.Position();
    if (m_inRange.size() == 1) {
        const std::size_t n = m_inRange.front();
        Point u = m_points[n].Position() - c;
        side = MaterialSide(m_points[n].code, u);
        current = m_points[n];
        chain.push_back(current);
        Take(n);
        return true;
    }

    // Each neighbour's offset, length and unit direction, worked out once: the tests below all
    // read them, and they give the same values as working them out per test.
    m_near.clear();
    for (std::size_t i : m_inRange) {
        Near n;
        n.index = i;
        n.offset = m_points[i].Position() - c;
        n.length = n.offset.Length();
        n.unit = n.offset;
        n.unit.Normalize();
        if (!(std::fabs(n.unit.z) > kSteepCos))
            m_near.push_back(n);
    }
    if (m_near.empty())
        return false;

    std::size_t agreeing = 0;
    for (Near& n : m_near) {
        Point u = n.unit;
        n.agrees = MaterialSide(m_points[n.index].code, u) == side;
        agreeing += n.agrees ? 1 : 0;
    }
    m_setAside.clear();
    if (agreeing > 0 && agreeing < m_near.size()) {
        std::size_t kept = 0;
        for (const Near& n : m_near)
            if (n.agrees)
                m_near[kept++] = n;
            else
                m_setAside.push_back(n);
        m_near.resize(kept);
    }

    // By the cosine of the angle to the first step, largest first (a point at c's position has no
    // direction: cosine 0), and of equal ones the first in pool order: the first level one, or
    // else the first of all.
    auto before = [](const Near& a, const Near& b) {
        return a.key > b.key || (a.key == b.key && a.index < b.index);
    };
    const Near* first = nullptr;
    const Near* level = nullptr;
    for (Near& n : m_near) {
        const double cosine = n.length == 0.0 ? 0.0 : Dot(direction, n.offset) / n.length;
        n.key = Ordered(cosine, -std::numeric_limits<double>::infinity());
        if (!first || before(n, *first))
            first = &n;
        // The unit from the neighbour back to c is this one negated.
        if (n.length != 0.0 && std::fabs(n.unit.z) < kLevelSin && (!level || before(n, *level)))
            level = &n;
    }
    const Near pick = level ? *level : *first;
    m_near.insert(m_near.end(), m_setAside.begin(), m_setAside.end());

    for (const Near& n : m_near)
        if (n.index != pick.index && n.length < pick.length && Dot(n.unit, pick.unit) >= 0.0)
            Take(n.index);
    Point step = pick.unit;
    side = MaterialSide(m_points[pick.index].code, step);
    current = m_points[pick.index];
    chain.push_back(current);
    Take(pick.index);
    return true;
}
