/*
 * Samples a surface along a grid of rows and columns and answers level queries from the stored
 * samples. Build drops the rows, copies their evenly spaced samples into the columns, then refines
 * first the rows and then the columns on worker threads. VisitRows turns each line into spans at
 * or above a height through ScanLine and Crossing, and may drop again onto the kept target. ZRange
 * and the Collect methods use the stored points alone, and collecting corners also marks them in
 * the net.
 */
#include "machining/clNet.h"

#include "base/require.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "poly/areamodel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace vx {

namespace {

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The point of PQ at height z.
Point AtHeight(const Point& p, const Point& q, double z)
{
    // From z 4 down to z 0, level 1 gives t = (1 - 4) / (0 - 4) = 0.75. A pair of equal heights
    // has nothing to divide by and yields p itself.
    const double dz = q.z - p.z;
    const double t = dz == 0.0 ? 0.0 : (z - p.z) / dz;
    return p + (q - p) * t;
}

} // namespace

cl_net::cl_net(double chordTolerance) : tolerance(chordTolerance) {}

cl_net::~cl_net()
{
    target.reset();
    rows.clear();
    columns.clear();
}

// The target is compared by pointer, so an equal surface held by another object is dropped anew.
// The request is stored before the work because Crossing later drops with the same target, cutter
// and startZ.
bool cl_net::Build(std::shared_ptr<cam::DropCutterTarget> newTarget, const vx::Bounds& box, double newSpacing,
                   double newMinGap, vx::drop_cutter newCutter, double newStartZ, double newFlatTolerance,
                   std::shared_ptr<vx::progress> progress)
{
    // A finer flatness than the stored one needs new refinement; a coarser one is already met.
    if (target && target == newTarget && box.GetMin() == requestBounds.GetMin() &&
        box.GetMax() == requestBounds.GetMax() && newSpacing == spacing && newCutter == cutter &&
        newStartZ == startZ && newFlatTolerance >= flatTolerance) {
        progress->SetComplete();
        return true;
    }

    const auto started = std::chrono::steady_clock::now();
    target = std::move(newTarget);
    // Kept apart from gridBounds, which grows below: a repeated request compared with the grown
    // box would not match.
    requestBounds = box;
    gridBounds = box;
    spacing = newSpacing;
    cutter = newCutter;
    startZ = newStartZ;
    minGap = newMinGap;
    flatTolerance = newFlatTolerance;
    for (auto& r : rows)
        r.clear();
    for (auto& c : columns)
        c.clear();
    rowStep = spacing;

    const Point size = box.GetSize();
    // Both counts round to the nearest step. A 10 by 10 box at spacing 3 gives 3 + 1 = 4 columns
    // and 3 + 2 = 5 rows, and gridBounds then reaches 12 in X and 15 in Y from the origin.
    const std::size_t nx = static_cast<std::size_t>(std::floor(size.x / spacing + 0.5)) + 1;
    const std::size_t ny = static_cast<std::size_t>(std::floor(size.y / spacing + 0.5)) + 2;
    origin = box.GetMin();
    gridBounds.Include(origin + Point(nx * spacing, ny * spacing, 0.0));
    columnStep = spacing;

    rows.assign(ny, std::vector<cl_point>());
    columns.assign(nx, std::vector<cl_point>(ny));

    vx::ResetKeepingKill(*progress, static_cast<std::int64_t>(nx + ny));

    vx::ThreadPool pool;
    const Point gmin = gridBounds.GetMin(), gmax = gridBounds.GetMax();
    // RefineRow gets a progress object of its own, so the shared one advances once per finished
    // row or column, nx + ny in all.
    auto privateProgress = [] { return std::make_shared<vx::progress>(); };

    vx::parallel_for(pool, static_cast<int>(ny), [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            auto& row = rows[j];
            const double y = gmin.y + j * spacing;
            target->DropRow(row, Point(gmin.x, y, startZ), Point(gmax.x, y, startZ), spacing, startZ, cutter);
            for (auto& p : row)
                p.inNet = 1;
            // The copy has to precede RefineRow, since points added to the row would shift index i
            // away from column i. Row j writes element j of the presized columns, so tasks for
            // different rows touch different elements.
            const std::size_t shared = std::min(nx, row.size());
            for (std::size_t i = 0; i < shared; ++i)
                columns[i][j] = row[i];
            if (progress->IsKilled())
                return;
            target->RefineRow(row, privateProgress(), minGap, startZ, flatTolerance, tolerance, cutter);
            if (!progress->Step())
                return;
        }
    });

    const bool killed = progress->IsKilled();
    if (!killed) {
        vx::parallel_for(pool, static_cast<int>(nx), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                target->RefineRow(columns[i], privateProgress(), minGap, startZ, flatTolerance, tolerance,
                                  cutter);
                if (!progress->Step())
                    return;
            }
        });
    }
    progress->SetComplete();

    std::cout << "clNet memory use: " << static_cast<double>(MemoryBytes()) / 1048576.0 << "MB\n";
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("%s: %.4f seconds\n", "CLNet::Build", static_cast<double>(ns / 1000) / 1e6);
    std::fflush(stdout);
    return !killed;
}

std::size_t cl_net::MemoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const auto& r : rows)
        bytes += r.size() * sizeof(cl_point);
    for (const auto& c : columns)
        bytes += c.size() * sizeof(cl_point);
    return bytes;
}

bool cl_net::ZRange(double* minZ, double* maxZ, bool onlyDropped, const vx::Bounds& region) const
{
    // The first accepted point sets both limits, so no starting heights have to be invented.
    bool any = false;
    auto visit = [&](const std::vector<std::vector<cl_point>>& lines) {
        for (const auto& line : lines)
            for (const auto& p : line) {
                if (onlyDropped && p.undropped)
                    continue;
                const Point q = p.Position();
                if (!region.ContainsXY(q))
                    continue;
                if (!any) {
                    *minZ = *maxZ = q.z;
                    any = true;
                } else {
                    *minZ = std::min(*minZ, q.z);
                    *maxZ = std::max(*maxZ, q.z);
                }
            }
    };
    visit(rows);
    visit(columns);
    return any;
}

// A pair the refinement left longer than its gap was taken as straight only by its midpoint,
// while a flat cutter's tip height can step anywhere between the two samples: interpolating
// there would put the crossing up to a whole pair off. The pair is halved by fresh drops down to
// the gap first; without a target the samples are all there is.
Point cl_net::Crossing(Point above, Point below, double z) const
{
    // Each drop keeps one end at or above z and the other below, so the crossing stays bracketed.
    // Samples 1.0 apart with a minGap of 0.1 take four halvings, down to 0.0625; the cap of 30
    // bounds the work for a tiny gap.
    for (int halvings = 0; target && minGap > 0.0 && halvings < 30 && above.Distance2D(below) > minGap;
         ++halvings) {
        cl_point mid(Point((above.x + below.x) / 2.0, (above.y + below.y) / 2.0, startZ));
        target->Drop(mid, cutter, false);
        (mid.pos.z >= z ? above : below) = mid.Position();
    }
    return AtHeight(above, below, z);
}

// Walks the pairs with at most one span open. Heights 3, 7, 7, 4 at x 0 to 3 and z 5, with no
// halving needed, open a span at 0.5 and close it at 2.67. A sample exactly at z counts as inside.
template <class AddSpan>
void cl_net::ScanLine(const std::vector<cl_point>& line, bool isRow, double z, double end, AddSpan add) const
{
    auto along = [isRow](const Point& p) { return isRow ? p.x : p.y; };
    bool inside = false;
    double start = 0.0;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const Point p = line[k].Position(), q = line[k + 1].Position();
        if (!inside) {
            if (p.z >= z) {
                start = along(p);
                inside = true;
            } else if (q.z >= z) {
                start = along(Crossing(q, p, z));
                inside = true;
            }
        } else if (p.z >= z && q.z < z) {
            add(start, along(Crossing(p, q, z)));
            inside = false;
        } else if (p.z < z) {
            add(start, along(p));
            inside = false;
        }
    }
    // A span still open after the last pair runs to the border of the grid, which may lie past the
    // last sample.
    if (inside)
        add(start, end);
}

void cl_net::VisitRows(vx::iarea_model& model, double z) const
{
    const Point gmin = gridBounds.GetMin(), gmax = gridBounds.GetMax();
    model.InitGrid(columns.size(), rows.size(), gmin.x, gmin.y, columnStep);
    for (std::size_t j = 0; j < rows.size(); ++j)
        ScanLine(rows[j], true, z, gmax.x, [&](double a, double b) { model.AddRowSpan(j, a, b); });
    for (std::size_t i = 0; i < columns.size(); ++i)
        ScanLine(columns[i], false, z, gmax.y, [&](double a, double b) { model.AddColumnSpan(i, a, b); });
}

void cl_net::CollectZLevelPoints(std::vector<cl_point>& out, double z) const
{
    // Emptied here because CalculateZLevelPoints appends to what it is given.
    out.clear();
    for (const auto& r : rows)
        CalculateZLevelPoints(out, r, true, z);
    for (const auto& c : columns)
        CalculateZLevelPoints(out, c, false, z);
}

void cl_net::CalculateZLevelPoints(std::vector<cl_point>& out, const std::vector<cl_point>& line, bool isRow,
                                   double z)
{
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const cl_point& first = line[k];
        const cl_point& second = line[k + 1];
        // Height z itself counts as above, so a pair lying flat at z gives no point. One end below
        // and the other not also means that the heights differ, which keeps the divisor of u from
        // being zero.
        const bool firstBelow = first.pos.z < z, secondBelow = second.pos.z < z;
        if (firstBelow == secondBelow)
            continue;
        const cl_point& a = firstBelow ? second : first;
        const cl_point& b = firstBelow ? first : second;
        const Point pa = a.Position(), pb = b.Position();
        const double u = (z - pa.z) / (pb.z - pa.z);
        VX_REQUIRE(u >= 0 && u <= 1.0, "u >=0 && u <= 1.0");
        cl_point c(pa + (pb - pa) * u);
        c.undropped = 1;
        c.sample = 0;
        const bool rising = firstBelow;
        // A row gives 1 when it rises through the level and 2 when it falls; a column gives 3 and
        // 4.
        c.code = isRow ? (rising ? 1 : 2) : (rising ? 3 : 4);
        Point dir = pb - pa;
        dir.Normalize();
        // The part of the unit direction that runs along the line, small for a steep pair. The
        // lowest factor wins: end values 80000 and 95000 with a part of 0.6 store 60000, and the
        // cap of 1.0 keeps the result within 18 bits.
        const double across = std::fabs(isRow ? dir.x : dir.y);
        const double f = std::min({1.0, a.value * 1e-5, b.value * 1e-5, across});
        c.value = static_cast<std::uint32_t>(std::floor(100000.0 * f + 0.5));
        out.push_back(c);
    }
}

bool cl_net::IsConvexCorner(const Point& d1, const Point& d2)
{
    // side is horizontal and square to d1, so the sign below tells a turn upward from one
    // downward. From (1, 0, 0) side is (0, -1, 0): turning to (0.7, 0, 0.7) gives 0.7 and true,
    // turning to (0.7, 0, -0.7) gives false. A vertical d1 has no side and yields false.
    Point side = d1.Cross(Point(0.0, 0.0, 1.0));
    if (!side.Normalize())
        return false;
    return Dot(d1.Cross(d2), side) > 0.0;
}

void cl_net::CollectCornerPoints(std::vector<cl_point>& out, std::vector<cl_point>& line, bool isColumn,
                                 double cosLimit)
{
    if (line.size() < 3)
        return;
    for (std::size_t k = 1; k + 1 < line.size(); ++k) {
        cl_point& m = line[k];
        const cl_point& l = line[k - 1];
        const cl_point& n = line[k + 1];
        if (m.corner || (l.undropped && n.undropped))
            continue;
        Point d1 = m.Position() - l.Position();
        Point d2 = n.Position() - m.Position();
        if (!d1.Normalize() || !d2.Normalize())
            continue;
        // The dot product of unit directions is the cosine of the turn, so a smaller one is a
        // sharper turn: with a limit of 30 degrees (0.866) a turn of 40 degrees (0.766) passes.
        if (cosLimit > Dot(d1, d2) && IsConvexCorner(d1, d2)) {
            cl_point c = m;
            c.code = 1 + 2 * (isColumn ? 1 : 0) + (d1.z + d2.z > 0.0 ? 1 : 0);
            out.push_back(c);
            // The copy was taken before this mark and does not carry it. The mark stays in the
            // net, so a later call passes over this point.
            m.corner = 1;
        }
    }
}

void cl_net::CollectCornerPoints(std::vector<cl_point>& out, double angleDegrees)
{
    out.clear();
    const double cosLimit = std::cos(angleDegrees * M_PI / 180.0);
    for (auto& r : rows)
        CollectCornerPoints(out, r, false, cosLimit);
    for (auto& c : columns)
        CollectCornerPoints(out, c, true, cosLimit);
}

} // namespace vx
