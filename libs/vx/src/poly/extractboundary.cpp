#include "poly/extractboundary.h"
#include "base/require.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx {

namespace {

// The frame of a complement lies this far beyond the region on both sides.
constexpr double kFrameMargin = 100000.0;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

const boundary_node& SpanStart(const boundary_node& n)
{
    const boundary_node* ret = n.is_end ? n.row_prev : &n;
    VX_REQUIRE(ret, "a span end without its start");
    return *ret;
}

const boundary_node& SpanEnd(const boundary_node& n)
{
    const boundary_node* ret = n.is_end ? &n : n.row_next;
    VX_REQUIRE(ret, "a span start without its end");
    return *ret;
}

// The span of a ends before the span of b starts.
bool Before(const boundary_node& a, const boundary_node& b)
{
    return SpanEnd(a).x < SpanStart(b).x;
}

// The span of a starts after the span of b ends.
bool After(const boundary_node& a, const boundary_node& b)
{
    return SpanStart(a).x > SpanEnd(b).x;
}

// Closed test: spans that only touch overlap.
bool Overlap(const boundary_node& a, const boundary_node& b)
{
    return !Before(a, b) && !After(a, b);
}

// Index of the start node of the first span of a sorted row that overlaps [s, e], or kNone.
// Spans of a sorted row are disjoint, so their ends increase along the row.
std::size_t FirstOverlapping(const boundary_extractor::node_list& row, double s, double e)
{
    std::size_t lo = 0, hi = row.size() / 2;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (row[2 * mid + 1].x < s)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < row.size() / 2 && row[2 * lo].x <= e)
        return 2 * lo;
    return kNone;
}

// Index of the end node of the last span of a sorted row that overlaps [s, e], or kNone.
std::size_t LastOverlapping(const boundary_extractor::node_list& row, double s, double e)
{
    std::size_t lo = 0, hi = row.size() / 2; // first span that starts after e
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (row[2 * mid].x <= e)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && row[2 * lo - 1].x >= s)
        return 2 * lo - 1;
    return kNone;
}

boundary_node MakeNode(std::int64_t row, double x, bool isEnd)
{
    boundary_node n;
    n.row_index = row;
    n.x = x;
    n.is_end = isEnd;
    return n;
}

} // namespace

bool boundary_extractor::node_order::operator()(const boundary_node& n1, const boundary_node& n2) const
{
    VX_REQUIRE(n1.row_index == n2.row_index, "nodes of different rows compared");
    if (n1.x != n2.x)
        return n1.x < n2.x;
    return !n1.is_end && n2.is_end;
}

boundary_extractor::boundary_extractor(std::size_t rowCount) : rows(rowCount) {}

void boundary_extractor::AddSpan(std::size_t row, double s, double e)
{
    node_list& r = rows.at(row);
    r.push_back(MakeNode(static_cast<std::int64_t>(row), s, false));
    r.push_back(MakeNode(static_cast<std::int64_t>(row), e, true));
    sorted = false;
}

void boundary_extractor::SortRow(node_list& row)
{
    std::sort(row.begin(), row.end(), node_order());

    // A start survives only where it opens the first span, an end only where it closes the
    // last open one, so overlapping and touching spans merge.
    std::size_t out = 0;
    std::int64_t left = 0; // spans open before the current node
    for (std::size_t i = 0; i < row.size(); ++i) {
        boundary_node n = row[i];
        n.next = nullptr;
        n.visited = false;
        n.loop = 0;
        if (!n.is_end) {
            if (left == 0)
                row[out++] = n;
            ++left;
            continue;
        }
        --left;
        if (left < 0) { // an end before its start: dropped
            left = 0;
            continue;
        }
        if (left == 0)
            row[out++] = n;
    }
    if (left > 0) // the start that never closed
        --out;
    row.resize(out);

    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i].row_prev = i > 0 ? &row[i - 1] : nullptr;
        row[i].row_next = i + 1 < row.size() ? &row[i + 1] : nullptr;
    }
}

void boundary_extractor::SortRows()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SortRow(rows[i]);
        for (boundary_node& n : rows[i])
            n.row_index = static_cast<std::int64_t>(i);
    }
    sorted = true;
}

void boundary_extractor::InvertRow(std::size_t row, double frameLeft, double frameRight)
{
    node_list& r = rows.at(row);
    for (boundary_node& n : r)
        n.is_end = !n.is_end;
    if (!inverted) {
        r.push_back(MakeNode(static_cast<std::int64_t>(row), frameLeft, false));
        r.push_back(MakeNode(static_cast<std::int64_t>(row), frameRight, true));
    } else {
        if (r.size() >= 2) {
            // The frame nodes are the outermost ones.
            auto byX = [](const boundary_node& a, const boundary_node& b) { return a.x < b.x; };
            r.erase(std::max_element(r.begin(), r.end(), byX));
            r.erase(std::min_element(r.begin(), r.end(), byX));
        }
    }
    SortRow(r);
}

void boundary_extractor::Invert()
{
    SortRows();
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const node_list& r : rows)
        for (const boundary_node& n : r) {
            lo = std::min(lo, n.x);
            hi = std::max(hi, n.x);
        }
    if (lo > hi) {
        lo = 0;
        hi = 0;
    }
    frame_min = lo - kFrameMargin;
    frame_max = hi + kFrameMargin;
    for (std::size_t i = 0; i < rows.size(); ++i)
        InvertRow(i, frame_min, frame_max);
    inverted = !inverted;
    SortRows();
}

void boundary_extractor::Inflate(double r)
{
    if (!std::isfinite(r))
        return;
    if (!sorted)
        SortRows();

    // Erosion dilates the complement. The disc reaches floor(|r|) rows either way: rows beyond
    // the radius are not touched by it.
    std::int64_t margin = 0;
    if (r < 0) {
        Invert();
        r = -r;
        margin = 1;
    }
    const auto n = static_cast<std::int64_t>(std::floor(r));
    if (margin == 0 && n > 0)
        margin = n;

    row_offset += margin;
    rows.insert(rows.begin(), static_cast<std::size_t>(margin), node_list());
    rows.insert(rows.end(), static_cast<std::size_t>(margin), node_list());
    if (inverted) {
        // An empty row of a complement would mean "all region": margin rows hold the whole frame.
        const std::size_t count = rows.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i < static_cast<std::size_t>(margin) || i >= count - static_cast<std::size_t>(margin)) {
                rows[i].push_back(MakeNode(static_cast<std::int64_t>(i), frame_min, false));
                rows[i].push_back(MakeNode(static_cast<std::int64_t>(i), frame_max, true));
            }
        }
        SortRows();
    }

    const auto count = static_cast<std::int64_t>(rows.size());
    std::vector<node_list> widened(rows.size());
    for (std::int64_t o = 0; o < count; ++o) {
        const node_list& row = rows[static_cast<std::size_t>(o)];
        for (std::size_t k = 0; k + 1 < row.size(); k += 2) {
            const double s = row[k].x, e = row[k + 1].x;
            for (std::int64_t i = std::max(-n, -o); i <= n && o + i < count; ++i) {
                const double q = r * r - static_cast<double>(i * i);
                const double h = q > 0 ? std::sqrt(q) : 0.0;
                node_list& target = widened[static_cast<std::size_t>(o + i)];
                target.push_back(MakeNode(o + i, s - h, false));
                target.push_back(MakeNode(o + i, e + h, true));
            }
        }
    }
    rows = std::move(widened);
    sorted = false;
    if (inverted)
        Invert();
}

void boundary_extractor::LinkStart(boundary_node& n)
{
    const auto r = static_cast<std::size_t>(n.row_index);
    n.next = n.row_next; // nothing above: across the top of its own span
    if (r + 1 >= rows.size())
        return;
    node_list& above = rows[r + 1];
    const std::size_t u = FirstOverlapping(above, n.x, SpanEnd(n).x);
    if (u == kNone)
        return;
    // The first overlapping span above decides: when it also reaches the span to the left,
    // the boundary turns along its underside into the gap and down that span's end.
    if (n.row_prev && Overlap(above[u], *n.row_prev))
        n.next = n.row_prev;
    else
        n.next = &above[u];
}

void boundary_extractor::LinkEnd(boundary_node& n)
{
    const auto r = static_cast<std::size_t>(n.row_index);
    n.next = n.row_prev; // nothing below: back along the bottom of its own span
    if (r == 0)
        return;
    node_list& below = rows[r - 1];
    const std::size_t d = LastOverlapping(below, SpanStart(n).x, n.x);
    if (d == kNone)
        return;
    if (n.row_next && Overlap(below[d], *n.row_next))
        n.next = n.row_next;
    else
        n.next = &below[d];
}

std::size_t boundary_extractor::Extract(double r)
{
    loops.clear();
    SortRows();
    if (r != 0) {
        Inflate(r);
        SortRows();
    }

    // Each node's successor follows from the rows next to it alone, so every node is linked
    // exactly once and the links form closed loops.
    for (node_list& row : rows)
        for (boundary_node& n : row)
            if (!n.is_end)
                LinkStart(n);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        for (auto n = row->rbegin(); n != row->rend(); ++n)
            if (n->is_end)
                LinkEnd(*n);

    for (node_list& row : rows)
        for (boundary_node& first : row) {
            if (first.visited)
                continue;
            std::vector<boundary_point> points;
            const auto index = static_cast<std::int64_t>(loops.size());
            for (boundary_node* n = &first; n && !n->visited; n = n->next) {
                n->visited = true;
                n->loop = index;
                points.emplace_back(n->row_index - row_offset, n->x);
            }
            if (!points.empty())
                loops.push_back(std::move(points));
        }
    return loops.size();
}

} // namespace vx
