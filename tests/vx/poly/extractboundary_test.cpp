/*
 * Feeds spans, given as a row plus a start and an end position, into boundary_extractor and checks
 * the closed loops it links from their ends. Spans are added first and then sorted, inverted,
 * inflated or extracted; the results are read either from the rows, through Spans, or as (row,
 * position) points from GetLoop. Hand-written shapes pin down the order of points and the
 * direction of loops. The random test at the end has no fixed answers, so it checks the links
 * themselves and compares the loop count with one computed from the overlaps between rows.
 */
#include "poly/extractboundary.h"

#include "spancases.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

using vx::boundary_extractor;
using vx::boundary_point;

namespace {

// Reads a sorted row as alternating start and end nodes. The REQUIREs stop the test when that
// order is broken, since the pairs would then mean nothing; an empty row gives an empty list.
span_list Spans(const boundary_extractor::node_list& row)
{
    span_list out;
    for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
        REQUIRE_FALSE(row[i].is_end);
        REQUIRE(row[i + 1].is_end);
        out.emplace_back(row[i].x, row[i + 1].x);
    }
    return out;
}

// Twice the signed area with the position as x and the row as y (positive: counter-clockwise).
double DoubleArea(const std::vector<boundary_point>& loop)
{
    double sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        // Cross product with second as x and first as y. The column 0..1 over rows 0..2 sums to -2
        // - 1 - 1 = -4: area 2, clockwise.
        sum += a.second * static_cast<double>(b.first) - b.second * static_cast<double>(a.first);
    }
    return sum;
}

void AddRing(boundary_extractor& ex)
{
    AddSpanRing([&](std::size_t row, double s, double e) { ex.AddSpan(row, s, e); });
}

std::vector<boundary_point> Loop(std::initializer_list<boundary_point> points)
{
    return std::vector<boundary_point>(points);
}

} // namespace

TEST_CASE("boundary_extractor: sorting merges overlapping and touching spans")
{
    for (const span_merge_case& c : SpanMergeCases()) {
        // Two rows, with just row 1 filled, so the row_index check cannot pass on an index of
        // zero.
        boundary_extractor ex(2);
        for (const auto& s : c.added)
            ex.AddSpan(1, s.first, s.second);
        // Adding leaves the rows unsorted; start and end nodes can be read as pairs once SortRows
        // has run.
        CHECK_FALSE(ex.sorted);
        ex.SortRows();
        CHECK(ex.sorted);
        CHECK(Spans(ex.rows[1]) == c.merged);
        for (std::size_t i = 0; i < ex.rows[1].size(); ++i) {
            CHECK(ex.rows[1][i].row_index == 1);
            // The links are addresses of elements in the row itself, so they have to be set after
            // merging has settled which nodes stay and where.
            CHECK(ex.rows[1][i].row_prev == (i > 0 ? &ex.rows[1][i - 1] : nullptr));
            CHECK(ex.rows[1][i].row_next == (i + 1 < ex.rows[1].size() ? &ex.rows[1][i + 1] : nullptr));
        }
    }
}

TEST_CASE("boundary_extractor: loops of simple regions")
{
    SUBCASE("one span in one row")
    {
        boundary_extractor ex(1);
        ex.AddSpan(0, 2, 5);
        REQUIRE(ex.Extract(0) == 1);
        // A lone span has a start and an end and nothing above or below, so its loop is two points
        // with no area.
        CHECK(ex.GetLoop(0) == Loop({{0, 2}, {0, 5}}));
    }
    SUBCASE("a column of three rows runs clockwise")
    {
        boundary_extractor ex(3);
        for (std::size_t r = 0; r < 3; ++r)
            ex.AddSpan(r, 0, 1);
        REQUIRE(ex.Extract(0) == 1);
        // The loop follows the starts from row 0 to row 2, crosses to the end node of the last row
        // and comes back along the ends.
        CHECK(ex.GetLoop(0) == Loop({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}));
        CHECK(DoubleArea(ex.GetLoop(0)) < 0);
    }
    SUBCASE("a ring: clockwise outline, counter-clockwise hole")
    {
        boundary_extractor ex(3);
        AddRing(ex);
        REQUIRE(ex.Extract(0) == 2);
        CHECK(ex.GetLoop(0) == Loop({{0, 0}, {1, 0}, {2, 0}, {2, 3}, {1, 3}, {0, 3}}));
        // The gap in row 1 lies between the end at 1 and the start at 2; with full rows on both
        // sides, these two nodes close on themselves as the hole.
        CHECK(ex.GetLoop(1) == Loop({{1, 1}, {1, 2}}));
        // Node 1 of row 1 is the end at position 1, so it belongs to the hole, while the first
        // node of row 0 is on the outline.
        CHECK(ex.rows[1][1].loop == 1);
        CHECK(ex.rows[0][0].loop == 0);
    }
    SUBCASE("a hole two rows high is counter-clockwise")
    {
        boundary_extractor ex(4);
        ex.AddSpan(0, 0, 4);
        ex.AddSpan(1, 0, 1);
        ex.AddSpan(1, 3, 4);
        ex.AddSpan(2, 0, 1);
        ex.AddSpan(2, 3, 4);
        ex.AddSpan(3, 0, 4);
        REQUIRE(ex.Extract(0) == 2);
        CHECK(DoubleArea(ex.GetLoop(0)) < 0);
        // The hole is seen from the gap: the end of the left span comes first, then the start of
        // the right one. Its doubled area is +4, for a gap 2 wide and one row step high.
        CHECK(ex.GetLoop(1) == Loop({{1, 1}, {1, 3}, {2, 3}, {2, 1}}));
        CHECK(DoubleArea(ex.GetLoop(1)) > 0);
    }
    SUBCASE("two separate blocks and an empty extractor")
    {
        boundary_extractor ex(2);
        ex.AddSpan(0, 0, 1);
        // The rows are neighbours, but [0, 1] and [5, 6] share no position, so they stay two
        // loops.
        ex.AddSpan(1, 5, 6);
        CHECK(ex.Extract(0) == 2);
        boundary_extractor none(3);
        CHECK(none.Extract(0) == 0);
        CHECK_THROWS_AS(none.GetLoop(0), std::out_of_range);
    }
    SUBCASE("extracting again gives the same loops")
    {
        boundary_extractor ex(3);
        AddRing(ex);
        REQUIRE(ex.Extract(0) == 2);
        // A copy, so that the second Extract cannot change what it is compared with.
        const auto first = ex.loops;
        REQUIRE(ex.Extract(0) == 2);
        CHECK(ex.loops == first);
    }
}

TEST_CASE("boundary_extractor: invert within the frame and back")
{
    boundary_extractor ex(2);
    ex.AddSpan(0, 0, 1);
    ex.Invert();
    CHECK(ex.inverted);
    // The frame reaches 100000 beyond the outermost positions: 0 - 100000 and 1 + 100000. Row 0
    // turns into the two pieces around [0, 1], and the empty row into the whole frame.
    CHECK(ex.frame_min == -100000);
    CHECK(ex.frame_max == 100001);
    CHECK(Spans(ex.rows[0]) == span_list{{-100000, 0}, {1, 100001}});
    CHECK(Spans(ex.rows[1]) == span_list{{-100000, 100001}});
    // Going back has to use the same frame. Row 1 fills it from end to end, so a wider one would
    // leave remnants instead of an empty row.
    ex.Invert();
    CHECK_FALSE(ex.inverted);
    CHECK(Spans(ex.rows[0]) == span_list{{0, 1}});
    CHECK(ex.rows[1].empty());

    boundary_extractor empty(1);
    empty.Invert();
    // With no spans to measure, the frame is laid around 0.
    CHECK(Spans(empty.rows[0]) == span_list{{-100000, 100000}});
}

TEST_CASE("boundary_extractor: dilation and erosion")
{
    SUBCASE("a point dilated by one row")
    {
        boundary_extractor ex(3);
        ex.AddSpan(1, 0, 0);
        ex.Inflate(1);
        // Growing by one row on each side turns 3 rows into 5, so the caller's row 1 is now stored
        // at index 2.
        CHECK(ex.row_offset == 1);
        REQUIRE(ex.rows.size() == 5);
        ex.SortRows();
        CHECK(ex.rows[0].empty());
        CHECK(Spans(ex.rows[1]) == span_list{{0, 0}});
        // The half-width at row distance d is sqrt(r * r - d * d): 1 in the point's own row and 0
        // one row away.
        CHECK(Spans(ex.rows[2]) == span_list{{-1, 1}});
        CHECK(Spans(ex.rows[3]) == span_list{{0, 0}});
        CHECK(ex.rows[4].empty());
    }
    SUBCASE("loops report rows in the caller's numbering")
    {
        boundary_extractor ex(1);
        ex.AddSpan(0, 0, 0);
        REQUIRE(ex.Extract(1) == 1);
        // Stored rows 0 to 2 are reported as -1 to 1. The outer rows hold single points, whose
        // start and end coincide, hence the doubled (1, 0) and the equal first and last points.
        CHECK(ex.GetLoop(0) == Loop({{-1, 0}, {0, -1}, {1, 0}, {1, 0}, {0, 1}, {-1, 0}}));
    }
    SUBCASE("erosion of a block [0, 10]")
    {
        // Erosion by 1.5 must not reach two rows in; below one row it works within the rows.
        struct Case
        {
            std::size_t rows;
            double r;
            std::vector<boundary_point> loop;
        };
        // Eroding five rows of [0, 10] by 1 leaves rows 1 to 3 and [1, 9]. By 1.5 the same rows
        // remain, with [1.5, 8.5]; by 0.5 no row is lost.
        const Case cases[] = {
            {5, -1, {{1, 1}, {2, 1}, {3, 1}, {3, 9}, {2, 9}, {1, 9}}},
            {5, -1.5, {{1, 1.5}, {2, 1.5}, {3, 1.5}, {3, 8.5}, {2, 8.5}, {1, 8.5}}},
            {3, -0.5, {{0, 0.5}, {1, 0.5}, {2, 0.5}, {2, 9.5}, {1, 9.5}, {0, 9.5}}},
        };
        for (const Case& c : cases) {
            CAPTURE(c.r);
            boundary_extractor ex(c.rows);
            for (std::size_t r = 0; r < c.rows; ++r)
                ex.AddSpan(r, 0, 10);
            REQUIRE(ex.Extract(c.r) == 1);
            CHECK(ex.GetLoop(0) == c.loop);
            // The rows must end up describing the solid, not its complement.
            CHECK_FALSE(ex.inverted);
        }
    }
}

namespace {

// Loops expected from the overlap graph of the spans: one outline per connected component and
// one hole per independent cycle, that is E - V + 2C.
std::size_t ExpectedLoops(const std::vector<span_list>& rows)
{
    std::vector<std::size_t> parent;
    // Running totals: span i of row r is vertex first[r] + i. The extra slot holds the number of
    // vertices and keeps back() valid without rows.
    std::vector<std::size_t> first(rows.size() + 1, 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        first[r + 1] = first[r] + rows[r].size();
    parent.resize(first.back());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t a) {
        // Halves the path while climbing, so later lookups are shorter.
        while (parent[a] != a)
            a = parent[a] = parent[parent[a]];
        return a;
    };
    std::size_t edges = 0;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i)
            for (std::size_t j = 0; j < rows[r + 1].size(); ++j) {
                const auto& a = rows[r][i];
                const auto& b = rows[r + 1][j];
                // The comparisons are strict, so spans that touch in one position count as
                // overlapping, as [0, 1] and [1, 2] do.
                if (a.second < b.first || a.first > b.second)
                    continue;
                // Counted even when both spans are already connected, because such an edge is what
                // closes a cycle.
                ++edges;
                parent[find(first[r] + i)] = find(first[r + 1] + j);
            }
    std::size_t components = 0;
    for (std::size_t v = 0; v < parent.size(); ++v)
        components += find(v) == v;
    // A graph with C components has at least V - C edges, so this unsigned subtraction cannot
    // wrap.
    return edges + 2 * components - parent.size();
}

} // namespace

TEST_CASE("boundary_extractor: random span sets link into closed loops")
{
    auto rng = tsupport::MakeRng();
    // Zero is listed three times, so about a third of the runs link the spans without changing
    // them.
    const double radii[] = {0, 0, 0, 0.5, 1, 1.7, -0.5, -1, -2.3};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const std::size_t rowCount = 1 + rng() % 12;
        boundary_extractor ex(rowCount);
        for (std::size_t r = 0; r < rowCount; ++r) {
            const int spans = static_cast<int>(rng() % 5);
            for (int k = 0; k < spans; ++k) {
                // Half-unit positions make touching spans common.
                const double s = static_cast<double>(rng() % 40) / 2.0;
                // Lengths run from 0 to 3.5, so spans of a single point occur too.
                ex.AddSpan(r, s, s + static_cast<double>(rng() % 8) / 2.0);
            }
        }
        const double r = radii[rng() % std::size(radii)];
        const std::size_t count = ex.Extract(r);
        CAPTURE(iteration);
        CAPTURE(r);

        std::vector<span_list> merged;
        std::map<const vx::boundary_node*, int> predecessors;
        std::size_t nodes = 0;
        for (const auto& row : ex.rows) {
            // Taken after Extract, so the reference counts loops over the dilated or eroded rows
            // rather than the spans added.
            merged.push_back(Spans(row));
            for (const auto& n : row) {
                ++nodes;
                REQUIRE(n.visited);
                REQUIRE(n.next);
                REQUIRE(std::abs(n.next->row_index - n.row_index) <= 1);
                ++predecessors[n.next];
            }
        }
        std::size_t points = 0;
        for (std::size_t i = 0; i < count; ++i)
            points += ex.GetLoop(i).size();
        // Together with one predecessor per node, this shows that next splits the nodes into
        // separate cycles and that the loops report each node once.
        CHECK(points == nodes);
        CHECK(predecessors.size() == nodes);
        for (const auto& p : predecessors)
            REQUIRE(p.second == 1);
        CHECK(count == ExpectedLoops(merged));
    }
}
