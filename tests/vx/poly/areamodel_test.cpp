/*
 * Checks a region stored as spans along grid rows and, where given, columns, mostly against
 * results worked out by hand. A case sizes the grid first, adds spans or discs, may merge,
 * complement or inflate them, and then reads the spans back or lets ExtractBoundaries walk their
 * ends into closed polylines. Region outlines are expected in the cw list and holes that enclose
 * area in ccw, while a boundary without area also lands in cw. The last case replaces fixed
 * answers by properties that random regions must keep.
 */
#include "poly/areamodel.h"

#include "spancases.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <stdexcept>

using vx::area_model;

namespace {

// Keeps the stored order, so a comparison also shows whether the spans are sorted; coord, line and
// the done marks are dropped and need checks of their own.
span_list Spans(const vx::area_span_list& line)
{
    span_list out;
    for (const auto& sp : line)
        out.emplace_back(sp.s, sp.e);
    return out;
}

std::vector<Point> Points(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<Point> out;
    for (const auto& p : xy)
        out.emplace_back(p.first, p.second, 0);
    return out;
}

// Twice the signed area in XY (positive: counter-clockwise).
double DoubleArea(const CPolyline& p)
{
    // Shoelace sum without wrap-around: the closing edge counts only if the first point is
    // repeated at the end. The clockwise unit square (0,0), (0,1), (1,1), (1,0), (0,0) gives 0 - 1
    // - 1 + 0 = -2. The bound i + 1 < Size() also keeps an empty polyline from underflowing the
    // unsigned size.
    double sum = 0;
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        sum += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return sum;
}

// Fills rows only, so a test that wants columns adds them itself. The callers give it three rows
// over the extent [0, 3].
void AddRing(area_model& m)
{
    AddSpanRing([&](std::size_t row, double s, double e) { m.AddRowSpan(row, s, e); });
}

} // namespace

TEST_CASE("area_model: set-up and validity")
{
    area_model m;
    CHECK_FALSE(m.IsValid());
    CHECK(m.RowCount() == 0);
    // With no grid set up, these calls must cope with zero rows; extraction then succeeds with
    // nothing found.
    m.Finish();
    std::vector<CPolyline> ccw, cw;
    CHECK(m.ExtractBoundaries(ccw, cw));
    CHECK(ccw.empty());
    CHECK(cw.empty());
    m.Inflate(1);
    m.CloseBorders();
    CHECK(m.RowCount() == 0);

    CHECK(m.InitGrid(4, 3, 10, 20, 0.5));
    CHECK(m.IsValid());
    CHECK(m.RowCount() == 3);
    CHECK(m.ColumnCount() == 4);
    CHECK(m.xmin == 10);
    // The extent ends on the last grid line, not one step past it: 10 + (4 - 1) * 0.5 = 11.5 in x
    // and 20 + (3 - 1) * 0.5 = 21 in y.
    CHECK(m.xmax == 11.5);
    CHECK(m.ymin == 20);
    CHECK(m.ymax == 21);
    CHECK(m.rows[0].capacity() >= 100);

    // Init sets the rows only and leaves the columns and their extent.
    CHECK(m.Init(5, -1, 1, 0.25, 3));
    CHECK(m.RowCount() == 5);
    CHECK(m.ColumnCount() == 4);
    CHECK(m.x0 == 10);
    // Left over from InitGrid: the new rows run from 3 to 3 + 4 * 0.25 = 4, so after Init alone
    // ymax does not describe them.
    CHECK(m.ymax == 21);
    CHECK(m.y0 == 3);
    // A row index past the end is an error, whereas coordinates outside the extent are clipped or
    // dropped silently, as the next case shows.
    CHECK_THROWS_AS(m.AddRowSpan(5, 0, 1), std::out_of_range);
}

TEST_CASE("area_model: spans are clamped, sorted and merged")
{
    area_model m;
    m.InitGrid(41, 3, 0, 0, 1); // rows span [0, 40], columns [0, 2]
    m.AddRowSpan(0, -5, 50);
    // Read back without SortAndMerge, so the clamping has to happen while the span is added.
    CHECK(Spans(m.rows[0]) == span_list{{0, 40}});

    auto cases = SpanMergeCases();
    cases.push_back({{{50, 60}, {-9, -2}, {4, 5}}, {{4, 5}}}); // wholly outside the extent: dropped
    // Comparisons with NaN are false, so an ordinary clamp could let such a span through; it has
    // to be dropped whole.
    cases.push_back({{{std::nan(""), 3}, {4, 5}}, {{4, 5}}});
    for (const span_merge_case& c : cases) {
        // The same row serves each case, and spans left from the one before would merge into the
        // result.
        m.rows[1].clear();
        for (const auto& s : c.added)
            m.AddRowSpan(1, s.first, s.second);
        m.SortAndMerge();
        CHECK(Spans(m.rows[1]) == c.merged);
        for (const auto& sp : m.rows[1]) {
            // A merged span must still know its row index and the y of that row, 0 + 1 * 1, and
            // start with both marks unset, since extraction sets them as it visits the ends.
            CHECK(sp.line == 1);
            CHECK(sp.coord == 1.0f);
            CHECK_FALSE(sp.start_done);
            CHECK_FALSE(sp.end_done);
        }
    }
    m.AddColumnSpan(7, -1, 1.5);
    m.SortAndMerge();
    CHECK(Spans(m.columns[7]) == span_list{{0, 1.5}});
    CHECK(m.columns[7][0].coord == 7.0f);
}

TEST_CASE("area_model: Finish takes the complement within the extent")
{
    area_model m;
    m.InitGrid(11, 4, 0, 0, 1); // rows [0, 10], columns [0, 3]
    m.AddRowSpan(1, 0, 10);
    m.AddRowSpan(2, 0, 3);
    m.AddRowSpan(2, 3, 4); // touches: no zero-length gap between
    m.AddRowSpan(2, 7, 10);
    m.AddRowSpan(3, 2, 4);
    m.AddColumnSpan(5, 1, 2);
    // Works on the spans as added, with no SortAndMerge before it. Row 2 holds [0, 3], [3, 4] and
    // [7, 10], which leaves the single gap [4, 7].
    m.Finish();
    // A line without spans turns into one span over its full extent, and a fully covered line
    // becomes empty. Columns are complemented within the y extent [0, 3], not the x extent.
    CHECK(Spans(m.rows[0]) == span_list{{0, 10}});
    CHECK(m.rows[1].empty());
    CHECK(Spans(m.rows[2]) == span_list{{4, 7}});
    CHECK(Spans(m.rows[3]) == span_list{{0, 2}, {4, 10}});
    CHECK(Spans(m.columns[5]) == span_list{{0, 1}, {2, 3}});
    CHECK(Spans(m.columns[0]) == span_list{{0, 3}});
}

TEST_CASE("area_model: boundaries of span rows without columns")
{
    std::vector<CPolyline> ccw, cw;
    SUBCASE("one span is a degenerate closed boundary")
    {
        area_model m;
        m.Init(1, 0, 10, 1, 5);
        m.AddRowSpan(0, 1, 3);
        CHECK(m.ExtractBoundaries(ccw, cw));
        REQUIRE(cw.size() == 1);
        CHECK(ccw.empty());
        // The walk goes from the start to the end of the span and back, so it encloses nothing and
        // has orientation 0, yet it is filed under cw.
        CHECK(cw[0].GetPoints() == Points({{1, 5}, {3, 5}, {1, 5}}));
        CHECK(cw[0].Orientation() == 0);
    }
    SUBCASE("three rows of [0, 1] run clockwise")
    {
        area_model m;
        m.Init(3, 0, 10, 2, 1); // rows at y = 1, 3, 5
        for (std::size_t i = 0; i < 3; ++i)
            m.AddRowSpan(i, 0, 1);
        CHECK(m.ExtractBoundaries(ccw, cw));
        REQUIRE(cw.size() == 1);
        CHECK(ccw.empty());
        // Neighbouring rows are linked through their span ends: up the starts at x = 0, across the
        // last row, down the ends at x = 1 and back across the first.
        CHECK(cw[0].GetPoints() == Points({{0, 1}, {0, 3}, {0, 5}, {1, 5}, {1, 3}, {1, 1}, {0, 1}}));
        CHECK(cw[0].Orientation() == -1);
    }
    SUBCASE("a ring: outline first, then the hole from the end of [0, 1]")
    {
        area_model m;
        m.Init(3, 0, 3, 1, 0);
        AddRing(m);
        CHECK(m.ExtractBoundaries(ccw, cw));
        REQUIRE(cw.size() == 2);
        CHECK(ccw.empty());
        CHECK(cw[0].GetPoints() == Points({{0, 0}, {0, 1}, {0, 2}, {3, 2}, {3, 1}, {3, 0}, {0, 0}}));
        CHECK(cw[1].GetPoints() == Points({{1, 1}, {2, 1}, {1, 1}}));

        // Extracting again yields the same boundaries: the marks are cleared first.
        std::vector<CPolyline> ccw2, cw2;
        m.ExtractBoundaries(ccw2, cw2);
        REQUIRE(cw2.size() == 2);
        CHECK(cw2[1].GetPoints() == cw[1].GetPoints());
    }
    SUBCASE("closed borders around an empty region leave one hole")
    {
        area_model m;
        m.Init(4, 0, 10, 1, 0);
        m.CloseBorders();
        CHECK(Spans(m.rows[0]) == span_list{{0, 10}});
        // The inner rows get a zero-length span at each border. Its two ends share one x but
        // belong to different boundaries, one to the outline and one to the hole, so the hole
        // below reaches from x = 0 to x = 10.
        CHECK(Spans(m.rows[1]) == span_list{{0, 0}, {10, 10}});
        CHECK(m.ExtractBoundaries(ccw, cw));
        REQUIRE(cw.size() == 1);
        REQUIRE(ccw.size() == 1);
        CHECK(ccw[0].GetPoints() == Points({{0, 1}, {10, 1}, {10, 2}, {0, 2}, {0, 1}}));
    }
}

TEST_CASE("area_model: columns give holes their counter-clockwise turn")
{
    // A 5 x 5 lattice, all in the region but the open square around (2, 2).
    area_model m;
    m.InitGrid(5, 5, 0, 0, 1);
    for (std::size_t i = 0; i < 5; ++i) {
        if (i == 0 || i == 4) {
            m.AddRowSpan(i, 0, 4);
            m.AddColumnSpan(i, 0, 4);
        } else if (i == 2) {
            m.AddRowSpan(i, 0, 1);
            m.AddRowSpan(i, 3, 4);
            m.AddColumnSpan(i, 0, 1);
            m.AddColumnSpan(i, 3, 4);
        } else {
            // Rows 1 and 3 are open between x = 1 and x = 3, while columns 1 and 3 run unbroken
            // along the sides of the hole. The row ends therefore supply six points of the hole,
            // and column 2 adds (2, 1) and (2, 3).
            m.AddRowSpan(i, 0, 1);
            m.AddRowSpan(i, 3, 4);
            m.AddColumnSpan(i, 0, 4);
        }
    }
    std::vector<CPolyline> ccw, cw;
    m.ExtractBoundaries(ccw, cw);
    REQUIRE(cw.size() == 1);
    REQUIRE(ccw.size() == 1);
    CHECK(ccw[0].GetPoints() ==
          Points({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}));
    // The outline is the square [0, 4] x [0, 4] of area 16, walked clockwise.
    CHECK(DoubleArea(cw[0]) == doctest::Approx(-32));

    // Without columns through it, a one-row gap stays degenerate rather than turning clockwise.
    area_model ring;
    ring.InitGrid(4, 3, 0, 0, 1);
    AddRing(ring);
    for (std::size_t j = 0; j < 4; ++j)
        ring.AddColumnSpan(j, 0, 2);
    std::vector<CPolyline> ccw2, cw2;
    ring.ExtractBoundaries(ccw2, cw2);
    REQUIRE(cw2.size() == 2);
    CHECK(ccw2.empty());
    CHECK(cw2[1].GetPoints() == Points({{1, 1}, {2, 1}, {1, 1}}));
}

namespace {

// Span ends are expected on the circle itself, not just within a grid step of it. More than three
// points are required because a boundary without area, out and back along one span, has exactly
// three.
void CheckOnCircle(const CPolyline& p, double cx, double cy, double r)
{
    // Column points carry their x in single precision.
    REQUIRE(p.Size() > 3);
    CHECK(p.Front().IsIdentical(p.Back()));
    for (std::size_t i = 0; i < p.Size(); ++i)
        REQUIRE(std::hypot(p[i].x - cx, p[i].y - cy) == doctest::Approx(r).epsilon(1e-6));
}

} // namespace

TEST_CASE("area_model: a disc and a disc-shaped hole")
{
    const double cx = 0.33, cy = -0.21, r = 3.2, step = 0.1;
    // The traced polygon may differ from the disc by a band one step wide along the circumference.
    // As a relative tolerance that is 2 * step / r = 0.0625.
    const double expected = M_PI * r * r, slack = 2 * M_PI * r * step;

    area_model disc;
    disc.InitGrid(101, 101, -5, -5, step);
    disc.AddDisc(cx, cy, r);
    std::vector<CPolyline> ccw, cw;
    disc.ExtractBoundaries(ccw, cw);
    CHECK(ccw.empty());
    REQUIRE(cw.size() == 1);
    CHECK(cw[0].Orientation() == -1);
    CHECK(-DoubleArea(cw[0]) / 2 == doctest::Approx(expected).epsilon(slack / expected));
    CheckOnCircle(cw[0], cx, cy, r);

    area_model holed = disc;
    holed.Finish();
    ccw.clear();
    cw.clear();
    holed.ExtractBoundaries(ccw, cw);
    REQUIRE(cw.size() == 1);
    REQUIRE(ccw.size() == 1);
    // The complement is bounded outside by the whole extent, from -5 to 5 both ways, hence 10 *
    // 10.
    CHECK(-DoubleArea(cw[0]) / 2 == doctest::Approx(100));
    CHECK(DoubleArea(ccw[0]) / 2 == doctest::Approx(expected).epsilon(slack / expected));
    CheckOnCircle(ccw[0], cx, cy, r);
}

TEST_CASE("area_model: Inflate dilates by a disc")
{
    // The square [-1, 1]^2 on a lattice of step 0.1 dilated by 0.75: every boundary point lies
    // 0.75 from the square, and the area is that of the rounded square.
    const double r = 0.75;
    area_model m;
    m.InitGrid(61, 61, -3, -3, 0.1);
    for (std::size_t i = 20; i <= 40; ++i) {
        m.AddRowSpan(i, -1, 1);
        m.AddColumnSpan(i, -1, 1);
    }
    m.Inflate(r);
    std::vector<CPolyline> ccw, cw;
    m.ExtractBoundaries(ccw, cw);
    REQUIRE(cw.size() == 1);
    CHECK(ccw.empty());
    for (const Point& p : cw[0].GetPoints()) {
        // Distance to the square: each component is how far the point lies outside [-1, 1]. The
        // point (1.75, 0.5) gives (0.75, 0), and (1.45, 1.6) near a corner gives (0.45, 0.6), both
        // 0.75 long.
        const double dx = std::max(std::abs(p.x) - 1, 0.0), dy = std::max(std::abs(p.y) - 1, 0.0);
        REQUIRE(std::hypot(dx, dy) == doctest::Approx(r).epsilon(1e-6));
    }
    // The square itself, four side strips of 2 by r and four quarter discs: 4 + 6 + 1.767 =
    // 11.767.
    const double area = 4 + 8 * r + M_PI * r * r;
    CHECK(-DoubleArea(cw[0]) / 2 == doctest::Approx(area).epsilon(0.01));

    // A radius of zero or less changes nothing; the extent still clips.
    area_model same = m;
    same.Inflate(0);
    same.Inflate(-1);
    for (std::size_t i = 0; i < m.RowCount(); ++i)
        CHECK(Spans(same.rows[i]) == Spans(m.rows[i]));
    m.Inflate(10);
    for (const auto& row : m.rows)
        CHECK(Spans(row) == span_list{{-3, 3}});
}

TEST_CASE("area_model: random regions trace closed boundaries")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int iteration = 0; iteration < 400; ++iteration) {
        const std::size_t nx = 2 + rng() % 20, ny = 1 + rng() % 20;
        area_model m;
        m.InitGrid(nx, ny, 0, 0, 1);
        for (int d = 0; d < 3; ++d)
            m.AddDisc(unit(rng) * static_cast<double>(nx), unit(rng) * static_cast<double>(ny),
                      unit(rng) * 4);
        for (int k = 0; k < 8; ++k) {
            // The start can reach nx although the extent ends at nx - 1, so clipped and dropped
            // spans occur too.
            const double a = unit(rng) * static_cast<double>(nx);
            m.AddRowSpan(rng() % ny, a, a + unit(rng) * 5);
        }
        if (rng() % 2)
            m.Finish();
        if (rng() % 3 == 0)
            m.Inflate(unit(rng) * 2);
        std::vector<CPolyline> ccw, cw;
        CAPTURE(iteration);
        REQUIRE(m.ExtractBoundaries(ccw, cw));
        std::size_t endpoints = 0, points = 0;
        for (const auto& row : m.rows)
            for (const auto& sp : row) {
                // An unset mark after extraction would mean a span end that no boundary passed
                // through.
                REQUIRE(sp.start_done);
                REQUIRE(sp.end_done);
                endpoints += 2;
            }
        for (const auto* list : {&ccw, &cw})
            for (const CPolyline& p : *list) {
                REQUIRE(p.Front().IsIdentical(p.Back()));
                // The closing point repeats the first and is not counted. Columns add points of
                // their own, so the total may exceed the number of row span ends but never fall
                // below it.
                points += p.Size() - 1;
            }
        CHECK(points >= endpoints);
    }
}
