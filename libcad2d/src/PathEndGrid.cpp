#include "cad2d/PathEndGrid.h"

#include "cad2d/path.h"

#include <algorithm>
#include <cmath>

namespace {

// The cell is a little over twice the tolerance, so that everything within reach of a point lies
// in the 2 x 2 cells on its side of its own cell's middle. The margin covers the join rule's
// single precision (a pair it accepts may lie a few float steps beyond the tolerance) and the
// rounding of the division that finds a cell.
constexpr double kCellPerTolerance = 2.0 * 1.001;
// Beyond this many cells from the origin the division that finds a cell is no longer exact enough
// to keep neighbours adjacent; such ends go into one bucket compared with everything.
constexpr double kFarCells = 1e12;

// One coordinate rounded to single precision through a float the compiler must keep: GCC 12's
// C++ (excess precision "fast" only) drops a plain double-float-double round trip when it
// vectorises the two coordinates at -O2, and the ends would be filed unrounded.
double roundedToFloat(double v)
{
    volatile float f = static_cast<float>(v);
    return f;
}

// The path join rule compares the ends as floats; one beyond a float's range becomes infinite.
Point2d asFloat(const Point2d& p)
{
    return Point2d(roundedToFloat(p.x), roundedToFloat(p.y));
}

} // namespace

std::size_t PathEndGrid::CellHash::operator()(const Cell& c) const
{
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
}

PathEndGrid::PathEndGrid(double tolerance)
{
    m_matchesNothing = !(tolerance > 0.0);
    if (!m_matchesNothing)
        m_cell = tolerance * kCellPerTolerance;
}

PathEndGrid::Slot PathEndGrid::slotOf(const Point2d& p) const
{
    Slot slot;
    // An end that is not finite is never near anything.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return slot;
    slot.valid = true;
    const double cx = p.x / m_cell;
    const double cy = p.y / m_cell;
    if (!(std::fabs(cx) < kFarCells && std::fabs(cy) < kFarCells)) {
        slot.far = true;
        return slot;
    }
    const double fx0 = std::floor(cx), fy0 = std::floor(cy);
    slot.cell.x = static_cast<std::int64_t>(fx0);
    slot.cell.y = static_cast<std::int64_t>(fy0);
    slot.sideX = cx - fx0 < 0.5 ? -1 : 1;
    slot.sideY = cy - fy0 < 0.5 ? -1 : 1;
    return slot;
}

void PathEndGrid::file(int entry, const Slot& slot)
{
    if (!slot.valid)
        return;
    if (slot.far)
        m_far.push_back(entry);
    else
        m_cells[slot.cell].push_back(entry);
}

void PathEndGrid::unfile(int entry, const Slot& slot)
{
    if (!slot.valid)
        return;
    std::vector<int>* bucket = &m_far;
    if (!slot.far) {
        auto it = m_cells.find(slot.cell);
        if (it == m_cells.end())
            return;
        bucket = &it->second;
    }
    // One end per call: a path whose two ends share a cell is filed there twice.
    auto it = std::find(bucket->begin(), bucket->end(), entry);
    if (it != bucket->end())
        bucket->erase(it);
    if (!slot.far && bucket->empty())
        m_cells.erase(slot.cell);
}

void PathEndGrid::reserve(int count)
{
    if (count <= 0)
        return;
    m_filed.reserve(std::size_t(count));
    m_cells.reserve(2 * std::size_t(count));
}

void PathEndGrid::insert(int entry, const path& p)
{
    // Closed paths and paths without a segment never join.
    if (p.nodeCount() < 2 || p.isClosed())
        return;
    insert(entry, asFloat(p.firstPoint()), asFloat(p.lastPoint()));
}

void PathEndGrid::insert(int entry, const Point2d& first, const Point2d& last)
{
    if (m_matchesNothing || entry < 0)
        return;
    if (std::size_t(entry) >= m_filed.size())
        m_filed.resize(std::size_t(entry) + 1);
    Filed& f = m_filed[std::size_t(entry)];
    if (f.filed)
        return;
    f.first = slotOf(first);
    f.last = slotOf(last);
    f.filed = true;
    file(entry, f.first);
    file(entry, f.last);
}

void PathEndGrid::remove(int entry)
{
    if (entry < 0 || std::size_t(entry) >= m_filed.size() || !m_filed[std::size_t(entry)].filed)
        return;
    Filed& f = m_filed[std::size_t(entry)];
    unfile(entry, f.first);
    unfile(entry, f.last);
    f.filed = false;
}

void PathEndGrid::collect(const Slot& slot, std::vector<int>& out) const
{
    if (!slot.valid)
        return;
    if (slot.far) {
        // Rare enough to compare with every filed path.
        for (std::size_t k = 0; k < m_filed.size(); ++k)
            if (m_filed[k].filed)
                out.push_back(static_cast<int>(k));
        return;
    }
    for (std::int64_t dx : {std::int64_t(0), std::int64_t(slot.sideX)})
        for (std::int64_t dy : {std::int64_t(0), std::int64_t(slot.sideY)}) {
            auto it = m_cells.find(Cell{slot.cell.x + dx, slot.cell.y + dy});
            if (it != m_cells.end())
                out.insert(out.end(), it->second.begin(), it->second.end());
        }
    out.insert(out.end(), m_far.begin(), m_far.end());
}

void PathEndGrid::candidates(const path& p, std::vector<int>& out) const
{
    out.clear();
    if (p.nodeCount() < 2 || p.isClosed())
        return;
    candidates(asFloat(p.firstPoint()), asFloat(p.lastPoint()), out);
}

void PathEndGrid::candidates(const Point2d& first, const Point2d& last, std::vector<int>& out) const
{
    out.clear();
    if (m_matchesNothing)
        return;
    collect(slotOf(first), out);
    collect(slotOf(last), out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
