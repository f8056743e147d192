/*
 * Links parallel raster lines and the closed rings of a region into zig-zag paths. Rings and lines
 * become lists of records; where a line crosses a ring, a record in either list points to the
 * other as its partner. The linker then alternates between lists: along a line to its next
 * crossing, over to the ring, along the ring to its next crossing, and back onto a line. This
 * relies on order: renumber the lists, intersect, sort, renumber again, then walk. The records
 * hold raw pointers and iterators into their lists, so the lists must stay in place until the walk
 * ends.
 */
#include "operations/ParallelPocket.h"

#include "base/threads/progress.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cam {

namespace {

// The coordinate that is constant on a raster line: y for lines along x, x otherwise. Comparing it
// with a line's level tells which side a point is on.
double Across(const Point& p, bool alongX)
{
    return alongX ? p.y : p.x;
}

double Along(const Point& p, bool alongX)
{
    return alongX ? p.x : p.y;
}

using PlainRecords = std::vector<point_list::iterator>;

// The iterators outlive later insertions and sorting, since std::list keeps them valid, so one
// collection serves all lines laid over a ring.
PlainRecords CollectPlain(point_list& list)
{
    PlainRecords plain;
    plain.reserve(list.size());
    for (auto it = list.begin(); it != list.end(); ++it)
        if (!it->crossing)
            plain.push_back(it);
    return plain;
}

// Owner and position let the linker jump from a partner pointer straight into the right place of
// the other list, so they are set as soon as the node exists.
point_list::iterator Insert(point_list& list, point_list::iterator before, const path_point& record)
{
    auto it = list.insert(before, record);
    it->owner = &list;
    it->position = it;
    return it;
}

// The crossing rules on a boundary whose plain records are already collected: they do not change
// while lines are added, so the rings are scanned once for all lines.
std::int64_t Intersect(point_list& boundary, const PlainRecords& plain, point_list& line,
                       const raster_line& desc)
{
    const std::size_t n = plain.size();
    // A line needs its start and end records, since crossings go between them, and a ring of fewer
    // than three vertices encloses nothing.
    if (line.size() < 2 || n < 3)
        return 0;
    const bool alongX = desc.alongX;
    const double level = Across(desc.start, alongX);
    const double from = Along(desc.start, alongX);
    const double span = Along(desc.end, alongX) - from;
    const double tolerance = desc.tolerance;
    // Points within the tolerance count as on the line (0), so a vertex that misses the level by
    // rounding is treated as one crossing at the vertex, not as crossings on the edges beside it.
    const auto side = [&](const Point& p) {
        const double d = Across(p, alongX) - level;
        return std::fabs(d) <= tolerance ? 0 : (d < 0 ? -1 : 1);
    };
    const auto addToLine = [&](const Point& at) {
        path_point record;
        record.point = at;
        record.crossing = true;
        // Sharing the start's index keeps the crossing ahead of the end record, whose index is one
        // higher, once the list is sorted.
        record.index = line.front().index;
        // The fraction of the way in the line's own direction, so it also grows on reversed lines:
        // from 11 to -1 the span is -12, and a crossing at 8 gets (8 - 11) / -12 = 0.25.
        record.param = (Along(at, alongX) - from) / span;
        // Goes before the end record, in the order the ring meets the line; SortPoints later puts
        // the crossings in order along it.
        return Insert(line, std::prev(line.end()), record);
    };

    std::int64_t added = 0;
    for (std::size_t i = 0; i < n; ++i) {
        path_point& p = *plain[i];
        const int sc = side(plain[(i + n - 1) % n]->point);
        const int sp = side(p.point);
        const int sb = side(plain[(i + 1) % n]->point);
        if (sp == 0) {
            // A run along the line, or a vertex the boundary only touches.
            if (sc == 0 && sb == 0)
                continue;
            // Both neighbours on one side: the ring touches the line and turns back. What remains
            // is a vertex where the ring passes through, or either end of a run along the line.
            if (sc != 0 && sb != 0 && sc == sb)
                continue;
            // A record has room for one partner, so a vertex already paired with another line is
            // not paired again.
            if (p.partner)
                continue;
            // The vertex itself serves as the ring's side of the pair. Nothing is inserted into
            // the ring and the vertex stays plain, so the collected records remain complete.
            auto onLine = addToLine(p.point);
            onLine->partner = &p;
            p.partner = &*onLine;
            // Edges that end on the line (sb is 0) are left out here, because the vertex they end
            // on is handled as its own case.
            ++added;
        } else if (sb != 0 && sb != sp) {
            const point_list::iterator b = plain[(i + 1) % n];
            const double pa = Across(p.point, alongX);
            // Fraction of the edge at which the level is reached: from 2 to 8 with the level at 5,
            // s = (5 - 2) / (8 - 2) = 0.5. The ends lie on opposite sides, so the divisor is not
            // zero.
            const double s = (level - pa) / (Across(b->point, alongX) - pa);
            Point at = p.point + (b->point - p.point) * s;
            // Exactly on the line, so that the pieces of line stay parallel to it.
            (alongX ? at.y : at.x) = level;
            auto onLine = addToLine(at);
            path_point record;
            record.point = at;
            record.crossing = true;
            record.index = p.index;
            record.param = s;
            // On the closing edge b is the first vertex, so the crossing lands at the front of the
            // list. It carries the last vertex's index, which lets SortPoints move it to the end.
            auto onBoundary = Insert(boundary, b, record);
            onLine->partner = &*onBoundary;
            onBoundary->partner = &*onLine;
            ++added;
        }
    }
    return added;
}

// Rings are circular: stepping past the last record continues at the first, and Previous does the
// same the other way round.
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

    // Takes a new start until no line has an unvisited crossing left. The walks mark the records,
    // so the lists can be linked once.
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
            // m_at belongs to the current line only while m_started is set; it is cleared on
            // leaving a line so that the next one begins at its first record.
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

    // Follows the records from a crossing on a line until the line runs out or the next crossing
    // was already visited. The points of a stretch are held back until its far end is known to be
    // free, so an abandoned stretch leaves nothing in the path.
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
            // Both halves are marked, so the crossing is taken whether a later walk reaches it
            // from the line or from the ring.
            current->partner->visited = true;
            // The line sets the direction in which the ring after it is followed; the value is
            // kept while the walk is on the ring.
            if (current->onLine)
                forward = current->forward;
            collected.clear();
            point_list& list = *current->owner;
            point_list::iterator it = current->position;
            for (;;) {
                if (current->onLine) {
                    ++it;
                    // The end record has no partner, so a walk past the last crossing runs off the
                    // list here, and the line's end point never enters the path.
                    if (it == list.end())
                        return path;
                } else {
                    // This ends even on a ring with a single crossing: the search comes round to
                    // the record it left, which is visited by now.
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
            // The partner lies at the same spot, so switching lists adds no point.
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

// Numbers the plain records 0, 1, 2 and so on, while crossings keep the index of the record they
// follow. Must run before intersecting, which copies these indices, and it refreshes the owner and
// position the linker uses.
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

// Orders by index, then by param: two crossings on the edge after vertex 3, at 0.7 and 0.2, both
// have index 3 and come out as 0.2, 0.7.
void SortPoints(point_list& list)
{
    // std::list::sort is stable, and moving nodes keeps every iterator and partner valid.
    list.sort([](const path_point& a, const path_point& b) {
        return a.index != b.index ? a.index < b.index : a.param < b.param;
    });
}

// Returns the number of crossings added. Both lists must have been renumbered before, and they are
// left unsorted.
std::int64_t intersect_paths(point_list& boundary, point_list& line, const raster_line& desc)
{
    return Intersect(boundary, CollectPlain(boundary), line, desc);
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
            // Lines along y start at the top so that, on a counterclockwise ring, going forward
            // from the bottom end of an even line leads towards larger x, just as it leads towards
            // larger y for lines along x.
            line.start = Point(at, box.max.y, z);
            line.end = Point(at, box.min.y, z);
        }
        // Every second line runs the other way, which makes the linked path a zig-zag.
        if (k % 2 == 1)
            std::swap(line.start, line.end);
        layout.lines.push_back(line);
    }
    return layout;
}

std::vector<CPolyline> LinkRaster(const std::vector<CPolyline>& rings, const RasterLayout& layout,
                                  vx::progress* progress)
{
    const bool alongX = layout.alongX;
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

    // Sized once like the rings, for the same reason. The numbering gives a line's start index 0
    // and its end index 1.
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

    for (point_list& boundary : boundaries) {
        const PlainRecords plain = CollectPlain(boundary);
        if (plain.size() < 3)
            continue;
        double low = Across(plain.front()->point, alongX);
        double high = low;
        for (const auto& it : plain) {
            low = std::min(low, Across(it->point, alongX));
            high = std::max(high, Across(it->point, alongX));
        }
        for (std::size_t g = 0; g < lines.size(); ++g) {
            const double level = Across(layout.lines[g].start, alongX);
            // Lines outside the ring's extent cannot cross it; skipping them saves a scan of all
            // its vertices.
            if (level < low || level > high)
                continue;
            Intersect(boundary, plain, lines[g], layout.lines[g]);
        }
        SortPoints(boundary);
        Renumber(boundary);
    }

    std::size_t lineRecords = 0;
    for (std::size_t g = 0; g < lines.size(); ++g) {
        // Stable: crossings at one spot keep the order of their boundaries.
        SortPoints(lines[g]);
        for (path_point& record : lines[g]) {
            record.onLine = true;
            // Even lines follow the ring in its own order and odd ones against it. As odd lines
            // are reversed too, both turn off towards the same side of the raster.
            record.forward = g % 2 == 0;
        }
        Renumber(lines[g]);
        lineRecords += lines[g].size();
    }

    if (progress) {
        // Reset clears a pending kill; the caller must still see it afterwards.
        const auto kill = progress->GetKillFlag();
        // An estimate of the steps: crossings on the rings are not counted, and points no walk
        // reaches are never stepped.
        progress->Reset(static_cast<std::int64_t>(ringPoints + lineRecords));
        if (kill->killed.load(std::memory_order_relaxed))
            progress->Kill();
    }
    return Linker(lines, progress).Run();
}

// Outer rings have a non-negative orientation, as RasterRegion::Add leaves them; a ring of
// orientation 0 counts as outer too.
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

// Simplifies and possibly reverses the caller's outline in place, then stores a copy. Outer rings
// and islands end up with opposite orientations, which the linker needs to leave a line towards
// the same side on both.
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

// Returns the number of paths, appended boundaries included. Earlier paths are dropped first, so
// an early return leaves none behind.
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
    // The margin puts the ends of the lines outside the region, so crossings fall strictly between
    // them, and it keeps a line's length above zero.
    box.InflateXY(1.0);

    const double low = alongX ? box.min.y : box.min.x;
    const double high = alongX ? box.max.y : box.max.x;
    std::vector<double> at;
    if (positions) {
        // Absolute positions end at the box's far edge; a bound on the box's size would cut the
        // raster short wherever the region does not start near 0.
        for (double p : *positions) {
            // Stops at the first position at or past the far edge, so the positions must be in
            // ascending order.
            if (!(p < high))
                break;
            at.push_back(p);
        }
    } else {
        const double extent = high - low;
        // Lines come in pairs, so the last may lie past the box: from -1 to 11 with spacing 5 they
        // are -1, 4, 9 and 14. The one at 14 meets no ring and adds nothing.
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
