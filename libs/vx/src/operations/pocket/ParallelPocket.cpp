#include "operations/pocket/ParallelPocket.h"

#include "base/threads/progress.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cam {

namespace {

double Across(const Point& p, bool alongX)
{
    return alongX ? p.y : p.x;
}

double Along(const Point& p, bool alongX)
{
    return alongX ? p.x : p.y;
}

using PlainRecords = std::vector<point_list::iterator>;

PlainRecords CollectPlain(point_list& list)
{
    PlainRecords plain;
    plain.reserve(list.size());
    for (auto it = list.begin(); it != list.end(); ++it)
        if (!it->crossing)
            plain.push_back(it);
    return plain;
}

point_list::iterator Insert(point_list& list, point_list::iterator before, const path_point& record)
{
    auto it = list.insert(before, record);
    it->owner = &list;
    it->position = it;
    return it;
}

// The lines of a raster by their coordinate across, ties in line order.
struct LineIndex
{
    std::vector<double> levels;
    std::vector<std::size_t> lines;
};

LineIndex IndexLines(const std::vector<raster_line>& descs)
{
    LineIndex index;
    std::vector<std::size_t> order(descs.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return Across(descs[a].start, descs[a].alongX) < Across(descs[b].start, descs[b].alongX);
    });
    for (std::size_t g : order) {
        index.levels.push_back(Across(descs[g].start, descs[g].alongX));
        index.lines.push_back(g);
    }
    return index;
}

path_point& AddToLine(point_list& line, const raster_line& desc, const Point& at)
{
    const double from = Along(desc.start, desc.alongX);
    path_point record;
    record.point = at;
    record.crossing = true;
    record.index = line.front().index;
    record.param = (Along(at, desc.alongX) - from) / (Along(desc.end, desc.alongX) - from);
    return *Insert(line, std::prev(line.end()), record);
}

int Side(double value, double level)
{
    return value == level ? 0 : (value < level ? -1 : 1);
}

// The crossings of one boundary with every line. Vertex by vertex rather than line by line: a
// vertex can only touch the lines at its own level, and its edge only cross those strictly
// between its ends, so each edge looks up its lines instead of every line scanning every edge.
// Lines are compared exactly (a tolerance of 0).
std::int64_t Intersect(point_list& boundary, const std::vector<point_list*>& lines,
                       const std::vector<raster_line>& descs, const LineIndex& index)
{
    const PlainRecords plain = CollectPlain(boundary);
    const std::size_t n = plain.size();
    if (n < 3 || descs.empty())
        return 0;
    const bool alongX = descs.front().alongX;
    const auto& levels = index.levels;
    std::int64_t added = 0;
    for (std::size_t i = 0; i < n; ++i) {
        path_point& p = *plain[i];
        const point_list::iterator b = plain[(i + 1) % n];
        const double ap = Across(p.point, alongX);
        const double ab = Across(b->point, alongX);

        // Lines through P: both ends of a run along a line and a vertex the boundary passes
        // through become crossings; a vertex inside a run or one the boundary only touches not.
        const auto through = std::equal_range(levels.begin(), levels.end(), ap);
        for (auto k = through.first; k != through.second; ++k) {
            const int sc = Side(Across(plain[(i + n - 1) % n]->point, alongX), ap);
            const int sb = Side(ab, ap);
            if ((sc == 0 && sb == 0) || (sc != 0 && sb != 0 && sc == sb) || p.partner)
                continue;
            const std::size_t g = index.lines[static_cast<std::size_t>(k - levels.begin())];
            if (lines[g]->size() < 2)
                continue;
            path_point& onLine = AddToLine(*lines[g], descs[g], p.point);
            onLine.partner = &p;
            p.partner = &onLine;
            ++added;
        }

        // Lines strictly between P and B cut the edge.
        if (ap == ab)
            continue;
        const auto first = std::upper_bound(levels.begin(), levels.end(), std::min(ap, ab));
        const auto last = std::lower_bound(levels.begin(), levels.end(), std::max(ap, ab));
        for (auto k = first; k < last; ++k) {
            const std::size_t g = index.lines[static_cast<std::size_t>(k - levels.begin())];
            if (lines[g]->size() < 2)
                continue;
            const double level = *k;
            const double s = (level - ap) / (ab - ap);
            Point at = p.point + (b->point - p.point) * s;
            // Exactly on the line, so that the pieces of line stay parallel to it.
            (alongX ? at.y : at.x) = level;
            path_point& onLine = AddToLine(*lines[g], descs[g], at);
            path_point record;
            record.point = at;
            record.crossing = true;
            record.index = p.index;
            record.param = s;
            path_point& onBoundary = *Insert(boundary, b, record);
            onLine.partner = &onBoundary;
            onBoundary.partner = &onLine;
            ++added;
        }
    }
    return added;
}

point_list::iterator Next(point_list& list, point_list::iterator it)
{
    ++it;
    return it == list.end() ? list.begin() : it;
}

point_list::iterator Previous(point_list& list, point_list::iterator it)
{
    if (it == list.begin())
        it = list.end();
    return --it;
}

class Linker
{
public:
    Linker(std::vector<point_list>& lines, vx::progress* progress) : m_lines(lines), m_progress(progress) {}

    std::vector<CPolyline> Run()
    {
        std::vector<CPolyline> paths;
        path_point* start = nullptr;
        while ((start = NextStart()) != nullptr) {
            CPolyline path = Walk(*start);
            // A start whose walk gives a single point is used up (it is visited now) and the
            // search goes on: stopping here would leave every later piece uncut.
            if (path.Size() >= 2)
                paths.push_back(std::move(path));
        }
        return paths;
    }

private:
    // The first unvisited crossing in line order. Visited marks only grow, so the scan resumes
    // where the previous one stopped.
    path_point* NextStart()
    {
        for (; m_line < m_lines.size(); ++m_line) {
            point_list& line = m_lines[m_line];
            if (!m_started) {
                m_at = line.begin();
                m_started = true;
            }
            for (; m_at != line.end(); ++m_at)
                if (m_at->crossing && !m_at->visited)
                    return &*m_at;
            m_started = false;
        }
        return nullptr;
    }

    void Step()
    {
        if (m_progress)
            m_progress->Step();
    }

    CPolyline Walk(path_point& start)
    {
        CPolyline path;
        path.AddPoint(start.point);
        Step();
        std::vector<Point> collected;
        path_point* current = &start;
        bool forward = true;
        for (;;) {
            current->visited = true;
            current->partner->visited = true;
            if (current->onLine)
                forward = current->forward;
            collected.clear();
            point_list& list = *current->owner;
            point_list::iterator it = current->position;
            for (;;) {
                if (current->onLine) {
                    ++it;
                    if (it == list.end())
                        return path;
                } else {
                    it = forward ? Next(list, it) : Previous(list, it);
                }
                collected.push_back(it->point);
                Step();
                if (it->partner)
                    break;
            }
            if (it->visited)
                return path;
            for (const Point& p : collected)
                path.AddPoint(p);
            current = it->partner;
        }
    }

    std::vector<point_list>& m_lines;
    vx::progress* m_progress;
    std::size_t m_line = 0;
    point_list::iterator m_at;
    bool m_started = false;
};

} // namespace

void Renumber(point_list& list)
{
    std::int64_t index = 0;
    for (auto it = list.begin(); it != list.end(); ++it) {
        it->owner = &list;
        it->position = it;
        if (!it->crossing)
            it->index = index++;
    }
}

void SortPoints(point_list& list)
{
    // std::list::sort is stable, and moving nodes keeps every iterator and partner valid.
    list.sort([](const path_point& a, const path_point& b) {
        return a.index != b.index ? a.index < b.index : a.param < b.param;
    });
}

std::int64_t intersect_paths(point_list& boundary, point_list& line, const raster_line& desc)
{
    return Intersect(boundary, {&line}, {desc}, IndexLines({desc}));
}

RasterLayout MakeRasterLayout(const vx::Bounds& box, bool alongX, const std::vector<double>& positions)
{
    RasterLayout layout;
    layout.alongX = alongX;
    layout.lines.reserve(positions.size());
    const double z = box.min.z;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const double at = positions[k];
        raster_line line;
        line.alongX = alongX;
        if (alongX) {
            line.start = Point(box.min.x, at, z);
            line.end = Point(box.max.x, at, z);
        } else {
            line.start = Point(at, box.max.y, z);
            line.end = Point(at, box.min.y, z);
        }
        if (k % 2 == 1)
            std::swap(line.start, line.end);
        layout.lines.push_back(line);
    }
    return layout;
}

std::vector<CPolyline> LinkRaster(const std::vector<CPolyline>& rings, const RasterLayout& layout,
                                  vx::progress* progress)
{
    // Sized once: records point at their lists, which must not move.
    std::vector<point_list> boundaries(rings.size());
    std::size_t ringPoints = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const std::vector<Point>& points = rings[i].GetPoints();
        ringPoints += points.size();
        std::size_t count = points.size();
        // The list is circular already; a closing point would count its vertex twice.
        if (count > 1 && points.front() == points.back())
            --count;
        for (std::size_t k = 0; k < count; ++k) {
            path_point record;
            record.point = points[k];
            boundaries[i].push_back(record);
        }
        Renumber(boundaries[i]);
    }

    std::vector<point_list> lines(layout.lines.size());
    for (std::size_t g = 0; g < layout.lines.size(); ++g) {
        path_point start;
        start.point = layout.lines[g].start;
        path_point end;
        end.point = layout.lines[g].end;
        lines[g].push_back(start);
        lines[g].push_back(end);
        Renumber(lines[g]);
    }

    const LineIndex index = IndexLines(layout.lines);
    std::vector<point_list*> lineLists;
    for (point_list& line : lines)
        lineLists.push_back(&line);
    for (point_list& boundary : boundaries) {
        Intersect(boundary, lineLists, layout.lines, index);
        SortPoints(boundary);
        Renumber(boundary);
    }

    std::size_t lineRecords = 0;
    for (std::size_t g = 0; g < lines.size(); ++g) {
        // Stable: crossings at one spot keep the order of their boundaries.
        SortPoints(lines[g]);
        for (path_point& record : lines[g]) {
            record.onLine = true;
            record.forward = g % 2 == 0;
        }
        Renumber(lines[g]);
        lineRecords += lines[g].size();
    }

    if (progress) {
        // Reset clears a pending kill; the caller must still see it afterwards.
        const auto kill = progress->GetKillFlag();
        progress->Reset(static_cast<std::int64_t>(ringPoints + lineRecords));
        if (kill->killed.load(std::memory_order_relaxed))
            progress->Kill();
    }
    return Linker(lines, progress).Run();
}

std::size_t CountOuterPoints(const std::vector<CPolyline>& rings)
{
    std::size_t count = 0;
    for (const CPolyline& ring : rings)
        if (ring.Orientation() >= 0)
            count += ring.Size();
    return count;
}

void AppendClosedBoundaries(const std::vector<CPolyline>& rings, std::vector<CPolyline>& out)
{
    for (const CPolyline& ring : rings) {
        if (ring.Size() == 0)
            continue;
        out.push_back(ring);
        if (!ring.Back().IsIdentical(ring.Front()))
            out.back().AddPoint(ring.Front());
    }
}

void RasterRegion::Add(CPolyline& outline, bool island)
{
    outline.Simplify(1e-8);
    if (outline.Size() < m_minPoints)
        return;
    const int orientation = outline.Orientation();
    if (island ? orientation > 0 : orientation < 0)
        outline.Reverse();
    boundaries.push_back(outline);
}

void RasterRegion::AddPath(const CPolyline& outline, bool island)
{
    CPolyline copy(outline);
    Add(copy, island);
}

void RasterRegion::Clear()
{
    boundaries.clear();
    paths.clear();
}

std::size_t ParallelPocket::Calculate(bool alongX, const std::vector<double>* positions,
                                      bool appendBoundaries, double spacing)
{
    paths.clear();
    vx::Bounds box;
    for (const CPolyline& ring : boundaries)
        for (const Point& p : ring.GetPoints())
            box.Include(p);
    if (boundaries.empty() || CountOuterPoints(boundaries) == 0 || !box.IsValid())
        return 0;
    // Without explicit positions the spacing drives the loop: zero or less would never end.
    if (!positions && !(spacing > 0.0))
        return 0;
    box.InflateXY(1.0);

    const double low = alongX ? box.min.y : box.min.x;
    const double high = alongX ? box.max.y : box.max.x;
    std::vector<double> at;
    if (positions) {
        // Absolute positions end at the box's far edge; a bound on the box's size would cut the
        // raster short wherever the region does not start near 0.
        for (double p : *positions) {
            if (!(p < high))
                break;
            at.push_back(p);
        }
    } else {
        const double extent = high - low;
        for (std::int64_t k = 0; static_cast<double>(k) * spacing < extent; k += 2) {
            at.push_back(low + static_cast<double>(k) * spacing);
            at.push_back(low + static_cast<double>(k + 1) * spacing);
        }
    }
    paths = LinkRaster(boundaries, MakeRasterLayout(box, alongX, at), nullptr);
    if (appendBoundaries)
        AppendClosedBoundaries(boundaries, paths);
    return paths.size();
}

} // namespace cam
