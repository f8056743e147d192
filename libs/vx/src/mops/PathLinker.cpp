/*
 * Turns a list of separate passes into fewer, longer ones. Calculate repeatedly picks the pending
 * pass that starts nearest to the end of a recently linked one, offers the gap to the link methods
 * in turn, and then either extends that linked pass in place or opens a new one. StartGrid answers
 * the nearest-start queries and must be told of each pass taken. The link methods write their
 * bridge into a path that Calculate lends them and undo their additions when they refuse. Output
 * settles outstanding passes, feeds the linked result through Calculate once more and emits the
 * moves.
 */
#include "mops/PathLinker.h"

#include "base/ArenaAllocator.h"
#include "base/require.h"
#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "machining/MachineRegion.h"
#include "machining/cl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The starts of the pending passes on a grid of XY cells, for the nearest-start search. The answer
// is the one the plain search over every pending pass gives: the smallest squared distance, the
// earliest pass among equals. Removed passes stay in their cells until the next rebuild, which
// comes once three quarters of the passes are gone, so empty cells never dominate a search.
class StartGrid
{
public:
    explicit StartGrid(const std::vector<PathLinker::pass_t>& passes)
        : m_passes(passes), m_alive(passes.size(), 1), m_aliveCount(passes.size())
    {
        // Needs the alive flags and their count in place, so it runs after the initialisers.
        Rebuild();
    }

    // The pass must still be alive: removing it twice would lower the count twice, and Rebuild
    // sizes its entry table from that count.
    void Remove(std::size_t j)
    {
        m_alive[j] = 0;
        --m_aliveCount;
        // With 1000 passes at the last build the grid is rebuilt when 249 are left (996 < 1000).
        // Below 64 a rebuild is no longer tried, as the remaining searches are short.
        if (m_aliveCount >= 64 && m_aliveCount * 4 < m_builtCount)
            Rebuild();
    }

    // False when no pass is left.
    bool Nearest(const Point& p, double& bestD2, std::size_t& bestJ) const
    {
        if (m_aliveCount == 0)
            return false;
        bestD2 = -1.0;
        bestJ = 0;
        // A point outside the grid starts from the nearest border cell, which keeps the ring bound
        // below valid.
        const long cx = Clamp(std::floor((p.x - m_minX) / m_cell), m_nx);
        const long cy = Clamp(std::floor((p.y - m_minY) / m_cell), m_ny);
        const long rings = std::max(m_nx, m_ny);
        // Cells are visited in square rings around the start cell. The largest grid dimension is
        // enough rings to reach every cell from any start cell.
        for (long r = 0; r <= rings; ++r) {
            if (bestD2 >= 0.0 && r >= 2) {
                // Every cell of ring r lies at least r - 1 cells away in X or Y.
                const double bound = (r - 1) * m_cell * (1.0 - 1e-9);
                // The comparison is strict so that a start at exactly the best distance is still
                // seen and can win on its lower index. With 5 unit cells, ring 3 has a bound just
                // under 10: a best squared distance of 81 ends the search, 100 does not.
                if (bound * bound > bestD2)
                    break;
            }
            for (long y = cy - r; y <= cy + r; ++y) {
                if (y < 0 || y >= m_ny)
                    continue;
                const bool edgeRow = y == cy - r || y == cy + r;
                // The top and bottom rows of a ring are walked cell by cell; the rows between them
                // touch only the left and right columns, 2 * r apart.
                for (long x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * r) {
                    if (x >= 0 && x < m_nx)
                        Scan(std::size_t(y * m_nx + x), p, bestD2, bestJ);
                    if (r == 0)
                        break;
                }
            }
        }
        return bestD2 >= 0.0;
    }

private:
    // The negated test also sends NaN to cell 0, and the upper limit is checked before the cast
    // because converting an out-of-range double to long is undefined.
    static long Clamp(double v, long n)
    {
        if (!(v >= 0.0))
            return 0;
        return v >= double(n - 1) ? n - 1 : long(v);
    }

    void Scan(std::size_t cell, const Point& p, double& bestD2, std::size_t& bestJ) const
    {
        for (std::uint32_t k = m_offsets[cell]; k < m_offsets[cell + 1]; ++k) {
            const std::size_t j = m_entries[k];
            if (!m_alive[j])
                continue;
            const double d = p.DistanceSquared(m_passes[j].start);
            // A negative best means nothing was found yet. Cells are not visited in pass order, so
            // equal distances must be settled by index here.
            if (bestD2 < 0.0 || d < bestD2 || (d == bestD2 && j < bestJ)) {
                bestD2 = d;
                bestJ = j;
            }
        }
    }

    // Lays the alive passes out by counting sort: count per cell, turn the counts into offsets,
    // then drop each index into its cell's slice.
    void Rebuild()
    {
        m_builtCount = m_aliveCount;
        double minX = std::numeric_limits<double>::max(), minY = minX;
        double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
        for (std::size_t j = 0; j < m_passes.size(); ++j) {
            if (!m_alive[j])
                continue;
            const Point& s = m_passes[j].start;
            minX = std::min(minX, s.x);
            minY = std::min(minY, s.y);
            maxX = std::max(maxX, s.x);
            maxY = std::max(maxY, s.y);
        }
        if (m_aliveCount == 0 || !std::isfinite(maxX - minX) || !std::isfinite(maxY - minY)) {
            // Nothing left, or starts no grid can hold: one cell with everything.
            m_minX = m_minY = 0.0;
            m_cell = 1.0;
            m_nx = m_ny = 1;
        } else {
            // About two starts per cell.
            const double w = std::max(maxX - minX, 1e-9), h = std::max(maxY - minY, 1e-9);
            // The area of a cell is twice the area per start: 100 starts on 100 by 50 give 10 unit
            // cells and an 11 by 6 grid. The second term limits the cell count when the starts lie
            // almost on a line, where the area alone would give tiny cells. The 1e-9 minimum
            // extents keep the size above zero when starts coincide.
            m_cell = std::max(std::sqrt(w * h * 2.0 / double(m_aliveCount)), std::max(w, h) / 4096.0);
            m_minX = minX;
            m_minY = minY;
            m_nx = std::min<long>(4096, long(w / m_cell) + 1);
            m_ny = std::min<long>(4096, long(h / m_cell) + 1);
        }
        const std::size_t cells = std::size_t(m_nx) * std::size_t(m_ny);
        std::vector<std::size_t> cellOf(m_passes.size(), 0);
        m_offsets.assign(cells + 1, 0);
        for (std::size_t j = 0; j < m_passes.size(); ++j) {
            if (!m_alive[j])
                continue;
            const Point& s = m_passes[j].start;
            // The single cell case skips the arithmetic, since it also serves starts whose
            // coordinates are not finite.
            const std::size_t c = m_nx == 1 && m_ny == 1
                                      ? 0
                                      : std::size_t(Clamp(std::floor((s.y - m_minY) / m_cell), m_ny) * m_nx +
                                                    Clamp(std::floor((s.x - m_minX) / m_cell), m_nx));
            cellOf[j] = c;
            // Counting one slot ahead makes the running sum below yield the beginning of each
            // cell: counts 2, 0, 3 become offsets 0, 2, 2, 5.
            ++m_offsets[c + 1];
        }
        for (std::size_t c = 0; c < cells; ++c)
            m_offsets[c + 1] += m_offsets[c];
        // A separate write cursor per cell, so that the offsets themselves stay intact for Scan.
        std::vector<std::uint32_t> fill(m_offsets.begin(), m_offsets.end() - 1);
        m_entries.assign(m_aliveCount, 0);
        for (std::size_t j = 0; j < m_passes.size(); ++j)
            if (m_alive[j])
                m_entries[fill[cellOf[j]]++] = std::uint32_t(j);
    }

    // Held by reference: the list must outlive the grid and keep its size and order, because
    // indices into it are stored here. Calculate moves passes out of it but erases none until the
    // end.
    const std::vector<PathLinker::pass_t>& m_passes;
    std::vector<char> m_alive;
    std::size_t m_aliveCount;
    // The alive count at the last rebuild, against which Remove measures the shrinkage.
    std::size_t m_builtCount = 0;
    double m_minX = 0.0, m_minY = 0.0, m_cell = 1.0;
    long m_nx = 1, m_ny = 1;
    // Cell c owns the entries from m_offsets[c] up to, not including, m_offsets[c + 1]; hence one
    // offset more than there are cells.
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint32_t> m_entries;
};

} // namespace

link_method::~link_method() = default;

ParallelPathLinker::ParallelPathLinker(const link_context* context, double maxDX, double maxDY)
    : m_context(context), m_maxDX(maxDX), m_maxDY(maxDY)
{}

// Drops samples along the straight line, refines them, then limits their heights and checks the
// region point by point.
bool ParallelPathLinker::Link(const Point& from, const Point& to, CPolyline& path)
{
    if (std::fabs(from.x - to.x) > m_maxDX || std::fabs(from.y - to.y) > m_maxDY)
        return false;
    const link_context& c = *m_context;
    const std::size_t before = path.Size();
    {
        ArenaAllocator arena(kArenaBlock);
        vx::cl_point_list samples;
        c.geometry->DropLine(arena, samples, from, to, c.step, c.floorZ, c.cutter);
        c.geometry->RefinePath(arena, samples, c.refineTolerance, c.cutter, c.floorZ,
                               std::make_shared<vx::progress>(), c.pool);
        // The samples live in the arena, so their positions are copied out before this block ends
        // and releases it.
        for (auto* n = samples.begin(); n != samples.end(); n = n->next)
            path.AddPoint(n->value->Position());
    }
    // With ends at -2 and -5, a sample at -8 is raised to -5. The top limit is applied second and
    // therefore wins if the two conflict.
    const double zmin = std::min(from.z, to.z);
    for (std::size_t i = before; i < path.Size(); ++i) {
        Point& p = path[i];
        if (p.z < zmin)
            p.z = zmin;
        if (p.z > c.topZ)
            p.z = c.topZ;
        if (c.region && !c.region->Contains(p)) {
            // Cuts away just what this call appended, so the next method starts from the path as
            // it was.
            path.GetPoints().resize(before);
            return false;
        }
    }
    path.Simplify(c.simplifyTolerance);
    return true;
}

ClearanceLinker::ClearanceLinker(const link_context* context, double clearance)
    : m_context(context), m_clearance(clearance)
{}

// Builds the bridge as the start, one point at the crossing level above each sample, and the end.
// Ends at -3 and -5 with a clearance of 1 cross at -2. A sample exactly at the level is still
// accepted.
bool ClearanceLinker::Link(const Point& from, const Point& to, CPolyline& path)
{
    const link_context& c = *m_context;
    const double z = std::max(from.z, to.z) + m_clearance;
    if (z > c.topZ)
        return false;
    const std::size_t before = path.Size();
    ArenaAllocator arena(kArenaBlock);
    vx::cl_point_list samples;
    c.geometry->DropLine(arena, samples, from, to, c.step, c.floorZ, c.cutter);
    path.AddPoint(from);
    for (auto* n = samples.begin(); n != samples.end(); n = n->next) {
        const vx::cl_point& s = *n->value;
        // A sample on a flagged object, or one that found nothing to rest on, tells nothing about
        // what lies under the link.
        const Point level(s.pos.x, s.pos.y, z);
        if (s.undropped || s.sample || double(s.pos.z) > z || (c.region && !c.region->Contains(level))) {
            path.GetPoints().resize(before);
            return false;
        }
        path.AddPoint(level);
    }
    path.AddPoint(to);
    path.Simplify(c.simplifyTolerance);
    return true;
}

// Checks distances only and never consults the surface. A maxDZ of zero or less switches the
// height test off.
bool DirectLinker::Link(const Point& from, const Point& to, CPolyline& path)
{
    if (from.Distance2D(to) > m_maxDistance)
        return false;
    if (m_maxDZ > 0.0 && std::fabs(from.z - to.z) > m_maxDZ)
        return false;
    path.AddPoint(from);
    path.AddPoint(to);
    return true;
}

// The pointer must not be null, as Calculate calls through it unchecked.
void PathLinker::AddLinker(std::shared_ptr<link_method> method)
{
    m_linkers.push_back(std::move(method));
}

void PathLinker::AddPass(const CPolyline& path)
{
    VX_REQUIRE(path.Size() > 0, "a pass has at least one point");
    pass_t pass;
    pass.start = path.Front();
    pass.end = path.Back();
    pass.moves.push_back(std::make_shared<CMultiLinearMove>(path));
    m_pending.push_back(std::move(pass));
}

// Copies the pointers, so the move records are shared with the caller's list. Start and end are
// not derived from the moves: linking measures from them and Output positions the tool at start,
// so they must match.
void PathLinker::AddPass(MoveList::const_iterator first, MoveList::const_iterator last, const Point& start,
                         const Point& end)
{
    pass_t pass;
    pass.start = start;
    pass.end = end;
    pass.moves.assign(first, last);
    m_pending.push_back(std::move(pass));
}

void PathLinker::Calculate()
{
    if (m_pending.empty())
        return;
    std::size_t firstPending = 0;
    // With nothing linked yet there is no end to measure from, so the first pass in the list
    // becomes the seed.
    if (m_linked.empty()) {
        m_linked.push_back(std::move(m_pending.front()));
        firstPending = 1;
        if (m_pending.size() == 1) {
            m_pending.clear();
            m_relinked = false;
            return;
        }
    }
    // The first pass, when taken above, stays in the grid's list only as a removed entry.
    StartGrid grid(m_pending);
    if (firstPending == 1)
        grid.Remove(0);

    CPolyline path;
    for (std::size_t left = m_pending.size() - firstPending; left > 0; --left) {
        const std::size_t n = m_linked.size();
        // With 20 linked passes the candidates are indices 5 to 19. An accepted bridge lengthens a
        // linked pass in place, so the window moves on only after a refusal.
        const std::size_t lo = n > kWindow ? n - kWindow : 0;
        double bestDistance = -1.0;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = lo; i < n; ++i) {
            double d = 0.0;
            std::size_t j = 0;
            if (grid.Nearest(m_linked[i].end, d, j) && (bestDistance < 0.0 || d < bestDistance)) {
                bestDistance = d;
                bi = i;
                bj = j;
            }
        }
        VX_REQUIRE(bestDistance >= 0, "bestDistance >= 0");

        pass_t& target = m_linked[bi];
        pass_t& next = m_pending[bj];
        path.Clear();
        bool accepted = false;
        // Only the closest pair is tried. If every method refuses it, the pass stands alone, even
        // if another linked pass in the window could have been bridged to it.
        for (const auto& method : m_linkers)
            if (method->Link(target.end, next.start, path)) {
                accepted = true;
                break;
            }
        if (accepted) {
            const auto& points = path.GetPoints();
            // The neighbouring moves already cover the two ends, so they are trimmed from the
            // bridge. The two points of a DirectLinker leave it empty, and the feed goes straight
            // to the next pass. Testing e > b keeps a lone point from being trimmed twice.
            std::size_t b = 0, e = points.size();
            if (e > 0 && points[0] == target.end)
                b = 1;
            if (e > b && points[e - 1] == next.start)
                --e;
            auto bridge = std::make_shared<CMultiLinearMove>(CPolyline());
            for (std::size_t k = b; k < e; ++k)
                bridge->AddPoint(Pointf(points[k]));
            target.moves.push_back(std::move(bridge));
            target.moves.insert(target.moves.end(), next.moves.begin(), next.moves.end());
            target.end = next.end;
        } else {
            // This may reallocate m_linked, after which the target reference is no longer valid.
            m_linked.push_back(std::move(next));
        }
        grid.Remove(bj);
    }
    m_pending.clear();
    m_relinked = false;
}

void PathLinker::Output(MoveList& out)
{
    if (!m_pending.empty())
        Calculate();
    if (!m_relinked) {
        // Nothing is pending at this point, so the swap empties m_linked and Calculate seeds
        // afresh from the first linked pass.
        std::swap(m_pending, m_linked);
        Calculate();
        // Set after the call because Calculate resets the flag. Passes added later reset it again
        // through Calculate, so the next Output repeats the sweep.
        m_relinked = true;
    }
    for (const pass_t& pass : m_linked) {
        out.push_back(std::make_shared<CXYRapidMove>(Pointf(pass.start)));
        out.push_back(std::make_shared<CPlungeMove>(pass.start.z));
        out.insert(out.end(), pass.moves.begin(), pass.moves.end());
        out.push_back(std::make_shared<CRetractMove>());
    }
}

void PathLinker::Clear()
{
    m_pending.clear();
    m_linked.clear();
    m_relinked = false;
}
