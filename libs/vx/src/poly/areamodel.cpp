#include "poly/areamodel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vx {

namespace {

constexpr std::size_t kSpanRoom = 100;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

void MakeLines(std::vector<area_span_list>& lines, std::size_t count)
{
    lines.assign(count, area_span_list());
    for (area_span_list& l : lines)
        l.reserve(kSpanRoom);
}

area_span MakeSpan(double s, double e)
{
    area_span sp;
    sp.s = s;
    sp.e = e;
    return sp;
}

// Closed test: spans that only touch overlap.
bool Overlap(const area_span& a, const area_span& b)
{
    return !(a.e < b.s || a.s > b.e);
}

// The first span of a sorted line that overlaps sp, or kNone. Spans of a sorted line are disjoint,
// so their ends increase along it.
std::size_t FirstOverlapping(const area_span_list& line, const area_span& sp)
{
    const auto it = std::lower_bound(line.begin(), line.end(), sp.s,
                                     [](const area_span& a, double s) { return a.e < s; });
    if (it != line.end() && it->s <= sp.e)
        return static_cast<std::size_t>(it - line.begin());
    return kNone;
}

// The last span of a sorted line that overlaps sp, or kNone.
std::size_t LastOverlapping(const area_span_list& line, const area_span& sp)
{
    const auto it = std::upper_bound(line.begin(), line.end(), sp.e,
                                     [](double e, const area_span& a) { return e < a.s; });
    if (it != line.begin() && std::prev(it)->e >= sp.s)
        return static_cast<std::size_t>(std::prev(it) - line.begin());
    return kNone;
}

void SortAndMergeLine(area_span_list& line, std::size_t index, double coord, double lo, double hi)
{
    for (area_span& sp : line) {
        sp.s = std::max(sp.s, lo);
        sp.e = std::min(sp.e, hi);
    }
    // A span outside the extent (or with a NaN end) is empty after clamping; kept, it would break
    // the order that merging and tracing rely on.
    line.erase(std::remove_if(line.begin(), line.end(), [](const area_span& sp) { return !(sp.s <= sp.e); }),
               line.end());
    std::sort(line.begin(), line.end(), [](const area_span& a, const area_span& b) { return a.s < b.s; });

    std::size_t out = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (out > 0 && Overlap(line[out - 1], line[i])) {
            line[out - 1].e = std::max(line[out - 1].e, line[i].e);
            continue;
        }
        area_span& sp = line[out++];
        sp = line[i];
        sp.line = index;
        sp.coord = static_cast<float>(coord);
        sp.start_done = false;
        sp.end_done = false;
    }
    line.resize(out);
}

// The gaps of a sorted line within [lo, hi]; gaps of zero length are left out.
void Complement(area_span_list& line, double lo, double hi)
{
    area_span_list gaps;
    gaps.reserve(std::max(kSpanRoom, line.size() + 1));
    double a = lo;
    for (const area_span& sp : line) {
        if (sp.s - a > 0)
            gaps.push_back(MakeSpan(a, sp.s));
        a = sp.e;
    }
    if (hi > a)
        gaps.push_back(MakeSpan(a, hi));
    line.swap(gaps);
}

// One family of lattice lines: line i lies at origin + i * step and its spans within [lo, hi].
struct line_family
{
    std::vector<area_span_list>& lines;
    double origin, step, lo, hi;

    double Coord(std::size_t i) const { return origin + static_cast<double>(i) * step; }
    void Merge(std::size_t i) const { SortAndMergeLine(lines[i], i, Coord(i), lo, hi); }
    void MergeAll() const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            Merge(i);
    }
    // A dilation piles many overlapping spans onto each line; merging a line when it is full keeps
    // it short instead of letting it grow. Merging early changes nothing in the final union.
    void Append(std::size_t i, const area_span& sp) const
    {
        area_span_list& line = lines[i];
        if (line.size() == line.capacity() && line.size() >= kSpanRoom)
            Merge(i);
        line.push_back(sp);
    }
};

line_family Rows(area_model& m)
{
    return {m.rows, m.y0, m.step, m.xmin, m.xmax};
}

line_family Columns(area_model& m)
{
    return {m.columns, m.x0, m.step, m.ymin, m.ymax};
}

struct disc_centre
{
    double x, y;
};

// Widens every span by the half-chord of a disc of radius r on its own line and on the lines
// within r of it, and collects the span ends as disc centres.
void WidenLines(const line_family& family, double r, bool rowsNotColumns, std::vector<disc_centre>& centres)
{
    const std::size_t n = family.lines.size();
    std::vector<area_span_list> widened(n);
    const line_family target{widened, family.origin, family.step, family.lo, family.hi};
    const double spacing = std::abs(family.step);
    for (std::size_t i = 0; i < n; ++i)
        for (const area_span& span : family.lines[i]) {
            const double c = span.coord;
            centres.push_back(rowsNotColumns ? disc_centre{span.s, c} : disc_centre{c, span.s});
            centres.push_back(rowsNotColumns ? disc_centre{span.e, c} : disc_centre{c, span.e});
            double d = 0;
            for (std::size_t k = 0; d < r && (i + k < n || k <= i); ++k, d += spacing) {
                const double g = std::sqrt(r * r - d * d);
                const area_span sp =
                    MakeSpan(std::max(family.lo, span.s - g), std::min(family.hi, span.e + g));
                if (i + k < n)
                    target.Append(i + k, sp);
                if (k > 0 && k <= i)
                    target.Append(i - k, sp);
            }
        }
    family.lines.swap(widened);
}

// Appends the chord of a disc to every line within r of its centre; `across` is the centre's
// coordinate across the lines, `along` the one along them.
void AddChords(const line_family& family, double across, double along, double r)
{
    if (family.lines.empty())
        return;
    std::size_t first = 0, last = family.lines.size() - 1;
    const double t0 = (across - r - family.origin) / family.step;
    const double t1 = (across + r - family.origin) / family.step;
    if (std::isfinite(t0) && std::isfinite(t1)) {
        // Candidate lines, one wider on each side; the exact test below decides.
        const double lo = std::floor(std::min(t0, t1)) - 1, hi = std::ceil(std::max(t0, t1)) + 1;
        if (hi < 0 || lo > static_cast<double>(last))
            return;
        first = lo <= 0 ? 0 : static_cast<std::size_t>(lo);
        last = std::min(last, static_cast<std::size_t>(hi));
    }
    for (std::size_t i = first; i <= last; ++i) {
        const double d = across - family.Coord(i);
        if (std::abs(d) <= r) {
            const double h = std::sqrt(r * r - d * d);
            family.Append(i, MakeSpan(along - h, along + h));
        }
    }
}

} // namespace

bool area_model::Init(std::size_t rowCount, double xMin, double xMax, double spacing, double rowY0)
{
    xmin = xMin;
    xmax = xMax;
    step = spacing;
    y0 = rowY0;
    MakeLines(rows, rowCount);
    return true;
}

bool area_model::InitGrid(std::size_t columnCount, std::size_t rowCount, double gridX0, double gridY0,
                          double spacing)
{
    x0 = gridX0;
    y0 = gridY0;
    step = spacing;
    xmin = x0;
    xmax = (static_cast<double>(columnCount) - 1) * step + x0;
    ymin = y0;
    ymax = (static_cast<double>(rowCount) - 1) * step + y0;
    MakeLines(rows, rowCount);
    MakeLines(columns, columnCount);
    return true;
}

void area_model::CloseBorders()
{
    const std::size_t n = rows.size();
    if (n == 0)
        return;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        rows[i].push_back(MakeSpan(xmin, xmin));
        rows[i].push_back(MakeSpan(xmax, xmax));
    }
    rows[0].push_back(MakeSpan(xmin, xmax));
    rows[n - 1].push_back(MakeSpan(xmin, xmax));
    SortAndMerge();
}

void area_model::AddRowSpan(std::size_t row, double a, double b)
{
    rows.at(row).push_back(MakeSpan(std::max(a, xmin), std::min(b, xmax)));
}

void area_model::AddColumnSpan(std::size_t column, double a, double b)
{
    columns.at(column).push_back(MakeSpan(std::max(a, ymin), std::min(b, ymax)));
}

void area_model::SortAndMerge()
{
    Rows(*this).MergeAll();
    Columns(*this).MergeAll();
}

void area_model::Finish()
{
    SortAndMerge();
    for (area_span_list& row : rows)
        Complement(row, xmin, xmax);
    for (area_span_list& column : columns)
        Complement(column, ymin, ymax);
    SortAndMerge();
}

void area_model::Inflate(double r)
{
    SortAndMerge();
    // A disc of no radius leaves the region as it is.
    if (!(r > 0) || step == 0)
        return;

    std::size_t spans = 0;
    for (const auto* lines : {&rows, &columns})
        for (const area_span_list& l : *lines)
            spans += l.size();
    std::vector<disc_centre> centres;
    centres.reserve(2 * spans);
    WidenLines(Rows(*this), r, true, centres);
    WidenLines(Columns(*this), r, false, centres);

    // The widened spans cover the discs only on lattice lines they share with their centre's
    // span; the discs at the span ends reach the lines across.
    for (const disc_centre& c : centres)
        AddDisc(c.x, c.y, r);
    SortAndMerge();
}

void area_model::AddDisc(double x, double y, double r)
{
    AddChords(Rows(*this), y, x, r);
    AddChords(Columns(*this), x, y, r);
}

Point area_model::PointOf(const walk_pos& p) const
{
    const area_span& sp = rows[p.row][p.span];
    return Point(p.end ? sp.e : sp.s, y0 + static_cast<double>(sp.line) * step, 0);
}

// The walk keeps the region on its right: up along span starts, across the top of a span, down
// along span ends and back along the bottom. columnEnd tells whether the column points of the
// move come from the ends (true) or the starts of the column spans.
area_model::walk_pos area_model::NextOnBoundary(const walk_pos& at, bool& columnEnd) const
{
    const area_span_list& row = rows[at.row];
    const area_span& sp = row[at.span];
    if (at.end) {
        const std::size_t below = at.row > 0 ? LastOverlapping(rows[at.row - 1], sp) : kNone;
        if (below == kNone) {
            columnEnd = false;
            return {at.row, at.span, false};
        }
        const area_span& b = rows[at.row - 1][below];
        columnEnd = true;
        if (at.span + 1 < row.size() && Overlap(b, row[at.span + 1]))
            return {at.row, at.span + 1, false};
        columnEnd = b.e > sp.e;
        return {at.row - 1, below, true};
    }
    const std::size_t above = at.row + 1 < rows.size() ? FirstOverlapping(rows[at.row + 1], sp) : kNone;
    if (above == kNone) {
        columnEnd = true;
        return {at.row, at.span, true};
    }
    const area_span& a = rows[at.row + 1][above];
    columnEnd = false;
    if (at.span > 0 && Overlap(a, row[at.span - 1]))
        return {at.row, at.span - 1, true};
    columnEnd = a.s > sp.s;
    return {at.row + 1, above, false};
}

// Between two boundary points the column lines crossed add where the boundary meets them: the
// first column span whose chosen end lies less than one step from both points' heights. A column
// end a whole step away belongs to another row's boundary: counted, a column passing through the
// end of a one-row gap would turn that hole clockwise.
void area_model::AddColumnPoints(const Point& from, const Point& to, bool columnEnd, CPolyline& out) const
{
    if (from.x == to.x || columns.empty() || step == 0)
        return;
    const double fb = (from.x - x0) / step, fp = (to.x - x0) / step;
    if (!std::isfinite(fb) || !std::isfinite(fp))
        return;
    // Column lines from the first at or beyond `from` to the last at or before `to`, both
    // included, in index order from `from` toward `to`.
    const bool up = fp > fb;
    const double lastIndex = static_cast<double>(columns.size() - 1);
    const double first = std::clamp(up ? std::ceil(fb) : std::floor(fb), -1.0, lastIndex + 1);
    const double last = std::clamp(up ? std::floor(fp) : std::ceil(fp), -1.0, lastIndex + 1);
    const double limit = std::abs(step);
    for (double j = first; up ? j <= last : j >= last; j += up ? 1 : -1) {
        if (j < 0 || j > lastIndex)
            continue;
        for (const area_span& sp : columns[static_cast<std::size_t>(j)]) {
            const double v = columnEnd ? sp.e : sp.s;
            if (std::abs(v - from.y) < limit && std::abs(v - to.y) < limit) {
                const Point p(static_cast<double>(sp.coord), v, 0);
                if (!p.IsIdentical(out.Back()) && !p.IsIdentical(to))
                    out.AddPoint(p);
                break;
            }
        }
    }
}

void area_model::TraceBoundary(walk_pos start, CPolyline& out)
{
    auto mark = [this](const walk_pos& p) {
        area_span& sp = rows[p.row][p.span];
        (p.end ? sp.end_done : sp.start_done) = true;
    };
    out.AddPoint(PointOf(start));
    mark(start);

    // Each endpoint has exactly one successor and one predecessor, so the walk comes back to its
    // start after at most one visit of every endpoint; the count only guards that promise.
    std::size_t endpoints = 0;
    for (const area_span_list& row : rows)
        endpoints += 2 * row.size();
    walk_pos at = start;
    for (std::size_t steps = 0; steps < endpoints; ++steps) {
        bool columnEnd = false;
        const walk_pos next = NextOnBoundary(at, columnEnd);
        mark(next);
        const Point p = PointOf(next);
        const Point last = out.Back(); // a copy: the polyline grows below
        AddColumnPoints(last, p, columnEnd, out);
        out.AddPoint(p);
        at = next;
        if (at == start)
            return;
    }
}

bool area_model::ExtractBoundaries(std::vector<CPolyline>& ccw, std::vector<CPolyline>& cw)
{
    SortAndMerge();
    // Marks are only ever set, so the first span with an unvisited end never moves back.
    std::size_t row = 0, span = 0;
    for (;;) {
        while (row < rows.size()) {
            if (span >= rows[row].size()) {
                ++row;
                span = 0;
            } else if (rows[row][span].start_done && rows[row][span].end_done) {
                ++span;
            } else {
                break;
            }
        }
        if (row == rows.size())
            return true;
        const area_span& sp = rows[row][span];
        CPolyline boundary;
        TraceBoundary({row, span, sp.start_done}, boundary);
        if (boundary.Size() == 0)
            continue;
        (boundary.Orientation() > 0 ? ccw : cw).push_back(std::move(boundary));
    }
}

} // namespace vx
