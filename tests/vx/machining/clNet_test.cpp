/*
 * Tests cl_net, a grid of cutter heights held as rows along x and columns along y. Some cases run
 * Build against a height target and inspect the samples, the reuse of an earlier net and the
 * reaction to a cancel. Others fill rows, columns and bounds by hand, which gives VisitRows,
 * ZRange and the crossing and corner searches exact input without dropping a cutter. SpanRecorder
 * takes the place of the area model, so the spans VisitRows reports can be compared directly.
 */
#include "machining/clNet.h"

#include "base/threads/progress.h"
#include "droptarget_fixture.h"
#include "poly/areamodel.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testfix::GridTarget;

namespace {

// Records the spans VisitRows hands over.
struct SpanRecorder : vx::iarea_model
{
    // One reported interval: row tells AddRowSpan from AddColumnSpan, line is the row or column
    // index, and a and b are x values for a row but y values for a column.
    struct Span
    {
        bool row;
        std::size_t line;
        double a, b;
    };
    std::vector<Span> spans;
    std::size_t columns = 0, rows = 0;
    double x0 = 0, y0 = 0, step = 0;
    bool Init(std::size_t, double, double, double, double) override { return false; }
    // Returns true so that the visit goes on; a model that refuses its grid could not expect any
    // spans.
    bool InitGrid(std::size_t c, std::size_t r, double x, double y, double s) override
    {
        columns = c;
        rows = r;
        x0 = x;
        y0 = y;
        step = s;
        return true;
    }
    bool IsValid() const override { return true; }
    void CloseBorders() override {}
    void AddRowSpan(std::size_t r, double a, double b) override { spans.push_back({true, r, a, b}); }
    void AddColumnSpan(std::size_t c, double a, double b) override { spans.push_back({false, c, a, b}); }
    void Inflate(double) override {}
    void Finish() override {}
    bool ExtractBoundaries(std::vector<CPolyline>&, std::vector<CPolyline>&) override { return false; }
    void AddDisc(double, double, double) override {}
    void Reserved1() override {}
    void Reserved2() override {}
};

std::shared_ptr<GridTarget> FlatTarget(double h)
{
    auto t = std::make_shared<GridTarget>(31, 31, 1.0, -10.0, -10.0, false);
    t->Fill([h](double, double) { return h; });
    return t;
}

vx::drop_cutter Flat(double radius)
{
    return vx::drop_cutter(radius, radius, 0.0, 20.0, radius, 0.0);
}

// Builds a row at y = 0 from pairs of x and z, so a test can write a height profile as plain
// numbers.
std::vector<vx::cl_point> Line(const std::vector<std::pair<double, double>>& xz)
{
    std::vector<vx::cl_point> line;
    for (const auto& [x, z] : xz)
        line.emplace_back(Point(x, 0.0, z));
    return line;
}

} // namespace

TEST_CASE("cl_net grid size, shared samples and a box without extent")
{
    auto target = FlatTarget(2.0);
    vx::cl_net net(0.001);
    CHECK_FALSE(net.IsValid());
    REQUIRE(net.Build(target, vx::Bounds(Point(0, 0, 0), Point(10, 10, 5)), 1.0, 0.01, Flat(1.0), 0.0, 0.01,
                      std::make_shared<vx::progress>()));
    CHECK(net.IsValid());
    // An extent of 10 with spacing 1 gives 11 columns, at x = 0 to 10, and one more row than that,
    // 12. The grid bounds end one step beyond the box in x and two in y.
    CHECK(net.columns.size() == 11);
    CHECK(net.rows.size() == 12);
    CHECK(net.gridBounds.GetMax().x == doctest::Approx(11.0));
    CHECK(net.gridBounds.GetMax().y == doctest::Approx(12.0));
    // Row j's samples are column i's j-th points, dropped once: flat at 2 everywhere.
    for (std::size_t i = 0; i < net.columns.size(); ++i) {
        // Columns may hold more points than there are rows, hence >=. The REQUIRE also guards the
        // fixed index 3 used below.
        REQUIRE(net.columns[i].size() >= net.rows.size());
        CHECK(net.columns[i][3].pos.x == net.rows[3][i].pos.x);
        CHECK(net.columns[i][3].pos.z == doctest::Approx(2.0));
        CHECK(unsigned(net.columns[i][3].inNet) == 1);
    }
    // A size above that of the object itself shows that the points held in the vectors are counted
    // as well.
    CHECK(net.MemoryBytes() > sizeof(vx::cl_net));

    // A box that is a single point still yields a net, with one column and two rows.
    vx::cl_net point(0.001);
    REQUIRE(point.Build(target, vx::Bounds(Point(1, 1, 0), Point(1, 1, 0)), 0.5, 0.01, Flat(1.0), 0.0, 0.01,
                        std::make_shared<vx::progress>()));
    CHECK(point.columns.size() == 1);
    CHECK(point.rows.size() == 2);
}

TEST_CASE("cl_net reuses a net only when nothing relevant changed")
{
    auto target = FlatTarget(1.0);
    const vx::Bounds box(Point(0, 0, 0), Point(4, 4, 5));
    vx::cl_net net(0.001);
    // All calls work on the same net, and each one is judged against what the calls before it left
    // behind, so their order matters.
    auto build = [&](double spacing, double minGap, double flatTol, std::shared_ptr<GridTarget> t) {
        REQUIRE(
            net.Build(t, box, spacing, minGap, Flat(1.0), 0.0, flatTol, std::make_shared<vx::progress>()));
    };
    build(1.0, 0.01, 0.01, target);
    // A marker a rebuild would overwrite.
    auto marked = [&] { return net.rows[0][0].pos.z == 99.0f; };
    // The target is flat at 1, so no build could produce a height of 99. If the value is still
    // there afterwards, the net was reused.
    auto mark = [&] { net.rows[0][0].pos.z = 99.0f; };

    mark();
    build(1.0, 0.5, 0.02, target); // larger flatness and another minGap: kept
    CHECK(marked());
    // The call before asked for 0.02, but the net still has the 0.01 it was built with. Keeping it
    // here shows that the flatness of the actual build is remembered and not the last one
    // requested.
    build(1.0, 0.01, 0.01, target); // the same flatness: kept
    CHECK(marked());
    build(1.0, 0.01, 0.005, target); // finer flatness: rebuilt
    CHECK_FALSE(marked());
    mark();
    build(0.5, 0.01, 0.005, target);
    CHECK_FALSE(marked());
    mark();
    // The new target has the same shape and heights, so the rebuild shows that targets are told
    // apart as objects and not by content.
    build(0.5, 0.01, 0.005, FlatTarget(1.0)); // another target object
    CHECK_FALSE(marked());
}

TEST_CASE("cl_net build reports a cancel that came before it")
{
    auto progress = std::make_shared<vx::progress>();
    // Cancelling before the call makes the outcome independent of timing. Build has to report
    // failure and leave the cancelled state set for its caller.
    progress->Kill();
    vx::cl_net net(0.001);
    CHECK_FALSE(net.Build(FlatTarget(0.0), vx::Bounds(Point(0, 0, 0), Point(5, 5, 1)), 1.0, 0.01, Flat(1.0),
                          0.0, 0.01, progress));
    CHECK(progress->IsKilled());
}

TEST_CASE("cl_net VisitRows spans")
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, double>> xz;
        std::vector<std::pair<double, double>> spans;
    };
    // Level 5; the grid reaches x = 10.
    const std::vector<Case> cases = {
        {"all below", {{0, 1}, {1, 2}, {2, 4.9}}, {}},
        {"last above runs to the grid end", {{0, 1}, {1, 2}, {2, 7}}, {{1.6, 10.0}}},
        {"rise and fall interpolated", {{0, 1}, {2, 9}, {4, 9}, {6, 1}}, {{1.0, 5.0}}},
        {"starts at a sample, ends at the next without interpolation", {{0, 9}, {1, 1}, {2, 1}}, {{0, 1}}},
        {"falls inside a span: interpolated", {{0, 9}, {1, 9}, {2, 1}, {3, 1}}, {{0, 1.5}}},
        {"exactly at the level counts as above", {{0, 5}, {1, 5}, {2, 4}}, {{0, 1}}},
        {"two spans", {{0, 6}, {1, 1}, {2, 1}, {3, 6}, {4, 6}}, {{0, 1}, {2.8, 10}}},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        vx::cl_net net(0.001);
        // The fields VisitRows needs are set directly. Build never ran, so there is no target to
        // drop on and the crossings come from the given samples alone.
        net.rowStep = net.columnStep = 1.0;
        net.gridBounds = vx::Bounds(Point(0, 0, 0), Point(10, 12, 0));
        net.rows = {Line(c.xz)};
        net.columns = {};
        SpanRecorder rec;
        net.VisitRows(rec, 5.0);
        CHECK(rec.rows == 1);
        // A wrong count has to stop the case here, because the loop indexes the recorded spans by
        // the expected ones.
        REQUIRE(rec.spans.size() == c.spans.size());
        for (std::size_t k = 0; k < c.spans.size(); ++k) {
            CHECK(rec.spans[k].row);
            CHECK(rec.spans[k].a == doctest::Approx(c.spans[k].first));
            CHECK(rec.spans[k].b == doctest::Approx(c.spans[k].second));
        }
    }

    // Columns hand over y values and end at the grid's upper y.
    vx::cl_net net(0.001);
    net.rowStep = net.columnStep = 1.0;
    net.gridBounds = vx::Bounds(Point(0, 0, 0), Point(10, 12, 0));
    std::vector<vx::cl_point> column;
    // The height goes from 0 at y = 1 to 8 at y = 2, so level 4 is crossed halfway, at 1.5. The
    // last sample is above the level and the span runs on to y = 12.
    for (double y : {0.0, 1.0, 2.0})
        column.emplace_back(Point(3.0, y, y < 1.5 ? 0.0 : 8.0));
    net.columns = {column};
    SpanRecorder rec;
    net.VisitRows(rec, 4.0);
    REQUIRE(rec.spans.size() == 1);
    CHECK_FALSE(rec.spans[0].row);
    CHECK(rec.spans[0].a == doctest::Approx(1.5));
    CHECK(rec.spans[0].b == doctest::Approx(12.0));
}

TEST_CASE("cl_net ZRange")
{
    vx::cl_net net(0.001);
    net.rows = {Line({{0, 3}, {1, 7}, {2, 5}})};
    // The highest point, z = 7, is marked as undropped, so that the flag passed to ZRange changes
    // the result.
    net.rows[0][1].undropped = 1;
    net.rows[0][0].undropped = net.rows[0][2].undropped = 0;
    // -42 is not a height in the net. It shows that a region without points makes ZRange return
    // false and leave both outputs alone.
    double lo = -42, hi = -42;
    CHECK_FALSE(net.ZRange(&lo, &hi, false, vx::Bounds(Point(5, 5, 0), Point(6, 6, 0))));
    CHECK(lo == -42);
    CHECK(hi == -42);
    // z of the region does not matter.
    CHECK(net.ZRange(&lo, &hi, false, vx::Bounds(Point(-1, -1, 100), Point(3, 1, 100))));
    CHECK(lo == 3);
    CHECK(hi == 7);
    // With true, undropped points are left out, so the maximum falls from 7 to 5.
    CHECK(net.ZRange(&lo, &hi, true, vx::Bounds(Point(-1, -1, 0), Point(3, 1, 0))));
    CHECK(hi == 5);
}

TEST_CASE("cl_net z-level crossings and corner points")
{
    std::vector<vx::cl_point> out;
    auto line = Line({{0, 0}, {2, 4}, {4, 0}});
    // The crossings scale this value by the x part of the unit direction: a step of 2 in x and 4
    // in z gives 100000 / sqrt(5), rounded to 44721.
    for (auto& p : line)
        p.value = 100000;
    // Level 1 lies a quarter of the way up from 0 to 4, which puts the crossings at x = 0.5 and,
    // on the way down, at 3.5.
    vx::cl_net::CalculateZLevelPoints(out, line, true, 1.0);
    REQUIRE(out.size() == 2);
    CHECK(unsigned(out[0].code) == 1); // rising
    CHECK(out[0].pos.x == doctest::Approx(0.5));
    CHECK(unsigned(out[1].code) == 2);
    CHECK(out[1].pos.x == doctest::Approx(3.5));
    CHECK(unsigned(out[0].undropped) == 1);
    CHECK(unsigned(out[0].sample) == 0);
    // |dx| of the unit direction of a 1:2 slope.
    CHECK(unsigned(out[0].value) == static_cast<unsigned>(std::floor(100000 / std::sqrt(5.0) + 0.5)));
    // The same points treated as a column get codes 3 and 4 for rising and falling, so a
    // crossing's code also tells which kind of line it came from.
    out.clear();
    vx::cl_net::CalculateZLevelPoints(out, line, false, 1.0);
    CHECK(unsigned(out[0].code) == 3);
    CHECK(unsigned(out[1].code) == 4);

    // The crease test keeps the valley (where a pencil pass runs), not the ridge.
    vx::cl_net net(0.001);
    net.rows = {Line({{0, 0}, {2, 4}, {4, 0}}), Line({{0, 4}, {2, 0}, {4, 4}})};
    for (auto& r : net.rows)
        for (auto& p : r)
            p.undropped = 0;
    // out still holds the two crossings from above. The size of 1 shows that the function empties
    // the vector before it collects.
    net.CollectCornerPoints(out, 30.0);
    REQUIRE(out.size() == 1);
    CHECK(out[0].pos.z == 0.0f);
    CHECK(unsigned(out[0].code) == 1);
    // The corner mark is stored on the net's own point, and it is what keeps the second call from
    // collecting the valley again.
    CHECK(unsigned(net.rows[1][1].corner) == 1);
    CHECK(unsigned(net.rows[0][1].corner) == 0);
    net.CollectCornerPoints(out, 30.0);
    CHECK(out.empty()); // collected once
}

TEST_CASE("cl_net VisitRows narrows a crossing the refinement passed over")
{
    // One vertex a hair above a plane of vertices: under a flat cutter of radius 1 the tip height
    // steps by 0.01 at one unit from it, too little for the flatness the net was built with, so
    // the pairs across the step stay long. Interpolated, the level 4.999 would cross 0.22 inside
    // the step, where the cutter cannot go down to the level.
    auto target = std::make_shared<GridTarget>(41, 41, 0.25, -5.0, -5.0, true);
    target->Fill([](double x, double y) { return x == 0.0 && y == 0.0 ? 5.0 : 4.99; });
    const double minGap = 0.01;
    vx::cl_net net(0.001);
    REQUIRE(net.Build(target, vx::Bounds(Point(-2.85, -1.8, 0), Point(2.85, 1.8, 10)), 0.6, minGap, Flat(1.0),
                      0.0, 0.05, std::make_shared<vx::progress>()));
    // Row 3 lies at y = -1.8 + 3 * 0.6 = 0 and so passes straight over the raised vertex. The
    // spans checked below belong to this row.
    REQUIRE(std::fabs(net.rows[3][0].pos.y) < 1e-9);
    SpanRecorder rec;
    net.VisitRows(rec, 4.999);
    // Without this flag the test would pass unnoticed if row 3 reported no span at all.
    bool seen = false;
    for (const auto& span : rec.spans)
        if (span.row && span.line == 3) {
            seen = true;
            // The flat cutter of radius 1 touches the raised vertex from x = -1 to x = 1, so the
            // span must end there within minGap.
            CHECK(std::fabs(span.a + 1.0) <= minGap);
            CHECK(std::fabs(span.b - 1.0) <= minGap);
        }
    CHECK(seen);
}
