#include "relief/ArtDropCutterTarget.h"

#include "geom/Bounds.h"
#include "machining/DropCutter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace art {

namespace {

enum Contact : unsigned
{
    ContactPoint = 1,
    ContactEdge = 2,
    ContactFacet = 3,
};

constexpr double kEdgeTolerance = 0.05;

// v (in cells) as an index within [lo, hi], clamped before the conversion so that far-off or
// undefined coordinates stay defined.
std::int64_t clampCell(double v, std::int64_t lo, std::int64_t hi)
{
    std::int64_t i = hi;
    if (!(v >= static_cast<double>(lo)))
        i = lo;
    else if (v < static_cast<double>(hi))
        i = static_cast<std::int64_t>(v);
    return std::min(i, hi);
}

std::int64_t clampIndex(double v, std::int64_t count)
{
    return clampCell(std::floor(v), 0, count - 1);
}

} // namespace

ArtDropCutterTarget::ArtDropCutterTarget(std::shared_ptr<relief> grid, double cellSize, double originX,
                                         double originY)
    : m_grid(std::move(grid)), m_cellSize(cellSize), m_originX(originX), m_originY(originY),
      m_columns(m_grid ? m_grid->width() : 0), m_rows(m_grid ? m_grid->height() : 0)
{}

ArtDropCutterTarget::~ArtDropCutterTarget() = default;

void ArtDropCutterTarget::cellRange(const vx::Bounds2d& box, std::int64_t& x0, std::int64_t& y0,
                                    std::int64_t& x1, std::int64_t& y1) const
{
    x0 = clampIndex((box.min.x - m_originX) / m_cellSize + 0.5, m_columns);
    x1 = clampIndex((box.max.x - m_originX) / m_cellSize + 0.5, m_columns);
    y0 = clampIndex((box.min.y - m_originY) / m_cellSize + 0.5, m_rows);
    y1 = clampIndex((box.max.y - m_originY) / m_cellSize + 0.5, m_rows);
}

bool ArtDropCutterTarget::fineMode(const vx::drop_cutter& cutter) const
{
    const double c = m_cellSize;
    return cutter.TipRadius() / c < 3.0 || (c > 0.05 && cutter.MaxRadius() / c < 3.0);
}

bool ArtDropCutterTarget::Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool) const
{
    // A grid without cells (a failed allocation, a document sized to nothing) has nothing to touch;
    // the clamped range would otherwise point at cell -1.
    if (m_columns <= 0 || m_rows <= 0 || !m_grid || !m_grid->hasData() || !(m_cellSize > 0.0))
        return false;
    const relief& grid = *m_grid;
    const double R = cutter.MaxRadius();
    const auto off = static_cast<float>(cutter.GetOffset());
    const double c = m_cellSize;
    const bool fine = fineMode(cutter);

    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cellRange(vx::Bounds2d(Point2d(p.pos.x - R, p.pos.y - R), Point2d(p.pos.x + R, p.pos.y + R)), x0, y0, x1,
              y1);
    if (y0 > y1 || x0 > x1)
        return false;
    // Each cell tries the edges and facets towards its higher neighbours only, so the cells just
    // before the range must come in too: the rounding of the range can put their edges under the
    // cutter, and a flat or a step there would otherwise be cut into.
    if (fine) {
        x0 = std::max<std::int64_t>(0, x0 - 1);
        y0 = std::max<std::int64_t>(0, y0 - 1);
    }

    Point s = p.Position();
    // A cell's edges and facets run up to a diagonal from its own point: in fine mode a cell one
    // step beyond radius plus one cell can still hold a facet under the cutter, and skipping it let
    // the tool sink into the surface.
    const double spread = fine ? c * std::sqrt(2.0) : c;
    const double reach2 = (spread + R) * (spread + R) + 1e-8;
    auto cellPoint = [&](std::int64_t i, std::int64_t j, float z) {
        return Point(m_originX + static_cast<double>(i) * c, m_originY + static_cast<double>(j) * c, z);
    };
    bool found = false;
    auto raised = [&](Contact kind) {
        p.pos.z = static_cast<float>(s.z);
        p.contact = kind;
        found = true;
    };

    // The cell under the axis first: the tool then stands high early and most cells fail the
    // cheap tests below. Every candidate is still offered, so the height does not change.
    const float* cells = grid.data();
    const std::int64_t w = m_columns;
    {
        const std::int64_t ci = clampCell(std::floor((s.x - m_originX) / c + 0.5), x0, x1);
        const std::int64_t cj = clampCell(std::floor((s.y - m_originY) / c + 0.5), y0, y1);
        const float m = cells[ci + cj * w];
        if (!isEmptyCell(m) && cutter.DropOnPoint(s, cellPoint(ci, cj, m)))
            raised(ContactPoint);
    }

    for (std::int64_t j = y0; j <= y1; ++j) {
        // Only the columns that can lie within reach on this row; a cell of slack on either side,
        // the exact test follows.
        const double ey = m_originY + static_cast<double>(j) * c - s.y;
        if (ey * ey > reach2)
            continue;
        const double half = std::sqrt(reach2 - ey * ey) / c;
        const double mid = (s.x - m_originX) / c;
        const std::int64_t from = clampCell(std::floor(mid - half) - 1.0, x0, x1);
        const std::int64_t to = clampCell(std::ceil(mid + half) + 1.0, x0, x1);
        const float* row = cells + j * w;
        for (std::int64_t i = from; i <= to; ++i) {
            const float m = row[i];
            // Empty cells carry no surface, whatever floor the caller started from.
            if (isEmptyCell(m))
                continue;
            if (!fine && s.z > static_cast<double>(m + off))
                continue;
            const Point q = cellPoint(i, j, m);
            const double ex = q.x - s.x;
            if (ex * ex + ey * ey > reach2)
                continue;
            if (cutter.DropOnPoint(s, q))
                raised(ContactPoint);
            if (!fine)
                continue;

            float h10 = kEmptyCell, h11 = kEmptyCell, h01 = kEmptyCell;
            const bool inside =
                grid.TryGet(i + 1, j, h10) & grid.TryGet(i + 1, j + 1, h11) & grid.TryGet(i, j + 1, h01);
            // Nothing here can raise the tool when no corner stands above it. The cell's own height
            // belongs in the test: an edge falling from it into the cutter's reach can lift the tool
            // although every lower neighbour lies beneath it.
            const float floor = p.pos.z - off;
            if (inside && !(m > floor) && !(h10 > floor) && !(h11 > floor) && !(h01 > floor))
                continue;
            const Point p10 = cellPoint(i + 1, j, h10);
            const Point p11 = cellPoint(i + 1, j + 1, h11);
            const Point p01 = cellPoint(i, j + 1, h01);
            const bool e10 = isEmptyCell(h10), e11 = isEmptyCell(h11), e01 = isEmptyCell(h01);
            if (!e01 && cutter.DropOnEdge(s, q, p01, kEdgeTolerance))
                raised(ContactEdge);
            if (!e11 && cutter.DropOnEdge(s, q, p11, kEdgeTolerance))
                raised(ContactEdge);
            if (!e10 && cutter.DropOnEdge(s, q, p10, kEdgeTolerance))
                raised(ContactEdge);
            if (!e10 && !e11 && cutter.DropOnTriangle(s, q, p10, p11))
                raised(ContactFacet);
            if (!e01 && !e11 && cutter.DropOnTriangle(s, q, p01, p11))
                raised(ContactFacet);
        }
    }
    if (!found)
        return false;
    p.undropped = 0;
    return true;
}

} // namespace art
