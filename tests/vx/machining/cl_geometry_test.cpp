/*
 * Checks the geometry a cutter is dropped on, from the sizing of its grid to the height and flag
 * bits a drop writes into a point. The usual order is to create it from a box and an expected
 * count, add vertices, edges or facets, build the buckets, and then drop points. Expected values
 * come from closed formulas, from a brute-force scan over nodes, or from a second run compared
 * byte for byte, so that both a missed contact and a changed rounding show up.
 */
#include "machining/cl_geometry.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutter.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using vx::cl_geometry;

namespace {

// Copies the packed bit fields out as one word. They follow three 4-byte coordinates, hence byte
// 12 of 16, and memcpy avoids reading them through a pointer of another type. The assertion stops
// the build if the size changes, as the offset would then be in doubt.
std::uint32_t FlagsWord(const vx::cl_point& p)
{
    std::uint32_t w = 0;
    static_assert(sizeof(vx::cl_point) == 16, "");
    std::memcpy(&w, reinterpret_cast<const char*>(&p) + 12, 4);
    return w;
}

void SetFlagsWord(vx::cl_point& p, std::uint32_t w)
{
    std::memcpy(reinterpret_cast<char*>(&p) + 12, &w, 4);
}

// A count and a hint of 0 leave the grid at its minimum, 31 by 31 cells for this square box.
std::shared_ptr<cl_geometry> Empty(double size = 10)
{
    return cl_geometry::Create(vx::Bounds(Point(0, 0, 0), Point(size, size, 1)), 0, 0.001, 0);
}

// A bumpy surface of 2 x n x n triangles over [0, 10]^2.
std::shared_ptr<cl_geometry> Bumps(int n, bool flag = false)
{
    auto g = cl_geometry::Create(vx::Bounds(Point(0, 0, -2), Point(10, 10, 2)), 2 * n * n, 0.001, 0);
    // The slope never gets far above 1, while a facet needs about 19 to count as steep, so this
    // surface adds no steep facets of its own.
    auto z = [](double x, double y) { return std::sin(x) * std::cos(0.7 * y) + 0.1 * x; };
    const double s = 10.0 / n;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Point a(i * s, j * s, z(i * s, j * s)), b((i + 1) * s, j * s, z((i + 1) * s, j * s));
            const Point c((i + 1) * s, (j + 1) * s, z((i + 1) * s, (j + 1) * s)),
                d(i * s, (j + 1) * s, z(i * s, (j + 1) * s));
            g->AddTriangle(a, b, c, flag);
            g->AddTriangle(a, c, d, flag);
        }
    return g;
}

// A ball of radius 1.5: over a single point at plan distance d, its tip rests 1.5 - sqrt(2.25 - d
// * d) below that point.
const vx::drop_cutter kBall(1.5, 1.5, 1.5, 5, 1.5, 0);

} // namespace

TEST_CASE("cl_geometry: grid sizing from count, box and size hint")
{
    struct Case
    {
        const char* name;
        Point max;
        long count;
        // A hint of 10 gives cells of 2, so a side of 100 has 50 divisions and 51 cells. A side of
        // 10 would get only 5 divisions, and the minimum of 30 applies.
        double hint;
        long width, height;
    } cases[] = {
        {"no objects: minimum divisions, narrow side raised to 2", Point(20, 1, 1), 0, 0, 31, 3},
        {"square root of the count", Point(10, 10, 1), 10000, 0, 101, 101},
        {"capped at the maximum", Point(10, 10, 1), 4000000, 0, 501, 501},
        {"hint keeps cells at a fifth of it", Point(100, 100, 1), 10000, 10, 51, 51},
        {"hint never below the minimum", Point(10, 10, 1), 10000, 10, 31, 31},
        {"narrow side of 3 divisions stays 3", Point(30, 3, 1), 10000, 0, 101, 11},
        {"narrow side truncated to 2", Point(30, 0.5, 1), 900, 0, 31, 3},
    };
    // Each size is the number of divisions plus one. The longer side gets the square root of the
    // count, held between 30 and 500; the other gets as many cells of that size as fit, but at
    // least 2 divisions. For 30 by 0.5 with 900 objects the cells are 1 wide, 0.5 truncates to 0
    // and is raised to 2, giving 31 by 3.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        auto g = cl_geometry::Create(vx::Bounds(Point(0, 0, 0), c.max), c.count, 0.001, c.hint);
        CHECK(g->cells.width == c.width);
        CHECK(g->cells.height == c.height);
        CHECK(g->originX == 0.0);
        CHECK(g->cellWidth == doctest::Approx(c.max.x / double(c.width - 1)));
        CHECK_FALSE(g->IsBuilt());
        CHECK_FALSE(g->GetBounds().IsValid());
    }
    // A box flat in Y must not give cells of no size (every index would be NaN).
    auto flat = cl_geometry::Create(vx::Bounds(Point(0, 5, 0), Point(10, 5, 1)), 10, 0.001, 0);
    int i = -1, j = -1;
    flat->CellOf(3, 5, i, j);
    CHECK(j == 0);
    // Not-a-number lands in cell 0 and a huge value in the last cell. Converting either straight
    // to int would be undefined in C++.
    flat->CellOf(std::nan(""), 1e300, i, j);
    CHECK(i == 0);
    CHECK(j == int(flat->cells.height - 1));
}

TEST_CASE("cl_geometry: adding edges, triangles and steep facets")
{
    auto g = Empty();
    const Point n(0, 0, 1);
    // Equal ends give false, which tells a refused edge apart from the vertical one below: that
    // gives true although the list stays empty.
    CHECK_FALSE(g->AddEdge(Point(1, 1, 1), Point(1, 1, 1), n, false, false));
    CHECK(g->AddEdge(Point(1, 1, 0), Point(1, 1, 3), n, false, false)); // vertical: accepted, not kept
    CHECK(g->edges.empty());
    CHECK(g->AddEdge(Point(1, 1, 0), Point(2, 1, 0), n, true, false));
    REQUIRE(g->edges.size() == 1);
    CHECK(g->edges[0].IsMarked());

    // Normal z exactly at the sine of 3 degrees counts as steep; a hair above does not.
    const double s3 = cl_geometry::kSteepNormalZ;
    const double c3 = std::sqrt(1 - s3 * s3);
    // The sine of 3 degrees is about 0.0523, so the plane rises about 19 per unit of y. The steep
    // list is an extra one: both runs still store the facet, its three edges and its three
    // vertices.
    for (double nz : {s3, s3 * 1.001}) {
        auto t = Empty();
        const double cz = std::sqrt(1 - nz * nz);
        // Plane through the x axis with unit normal (0, -cz, nz): z = y cz / nz.
        t->AddTriangle(Point(1, 1, cz / nz), Point(3, 1, cz / nz), Point(2, 2, 2 * cz / nz), false);
        CAPTURE(nz);
        CHECK(t->steepFacets.size() == (nz == s3 ? 1u : 0u));
        CHECK(t->facets.size() == 1);
        CHECK(t->edges.size() == 3);
        CHECK(t->vertices.size() == 3);
    }
    (void)c3;
    // A vertical facet is steep and degenerate: two edges from its highest corner, three vertices.
    auto v = Empty();
    // All corners share y = 1, so the facet has no area in plan and is not stored as one. Its two
    // edges join the corner at z 3 to those at z 0, and p1 is the higher end.
    v->AddTriangle(Point(1, 1, 0), Point(4, 1, 0), Point(2, 1, 3), true);
    CHECK(v->facets.empty());
    CHECK(v->edges.size() == 2);
    CHECK(v->vertices.size() == 3);
    CHECK(v->steepFacets.size() == 1);
    for (const auto& e : v->edges)
        CHECK(double(e.p1.z) == 3.0);
    // The facet alone adds no edges or vertices.
    auto f = Empty();
    f->AddFacet(Point(1, 1, 0), Point(4, 1, 0), Point(2, 3, 1), false);
    CHECK(f->facets.size() == 1);
    CHECK(f->edges.empty());
    CHECK(f->vertices.empty());
}

TEST_CASE("cl_geometry: shared edges keep one entry per cell and the upper normal")
{
    auto g = Empty();
    // Two triangles meeting along (2,2,0)-(6,6,1), whose ends are given in both orders.
    g->AddTriangle(Point(2, 2, 0), Point(6, 2, 0), Point(6, 6, 1), false);
    g->AddTriangle(Point(6, 6, 1), Point(2, 6, 1.5), Point(2, 2, 0), false);
    // The lists keep duplicates, three edges and three vertices per triangle. The shared edge is
    // reduced to one entry only in the cells.
    CHECK(g->edges.size() == 6);
    CHECK(g->vertices.size() == 6);
    REQUIRE(g->BuildBuckets(std::make_shared<vx::progress>()));
    CHECK(g->IsBuilt());
    // Every cell lists each distinct edge once.
    int shared = -1, other = -1;
    for (int k = 0; k < 6; ++k)
        for (int m = k + 1; m < 6; ++m)
            if (g->edges[std::size_t(k)].Equals(g->edges[std::size_t(m)]))
                shared = k, other = m;
    REQUIRE(shared >= 0);
    for (const auto& b : g->cells.cells) {
        int seen = 0;
        for (int e : b.edges)
            seen += (e == shared || e == other) ? 1 : 0;
        CHECK(seen <= 1);
        for (std::size_t k = 1; k < b.edges.size(); ++k)
            CHECK(g->edges[std::size_t(b.edges[k - 1])].MaxZ() >= g->edges[std::size_t(b.edges[k])].MaxZ());
    }
    const auto& a = g->edges[std::size_t(shared)];
    const auto& b = g->edges[std::size_t(other)];
    // The facet normals have z of 16 / sqrt(272), about 0.970, and 16 / sqrt(296), about 0.930, so
    // both entries must carry the first.
    CHECK(a.normal.z == b.normal.z);
    CHECK(a.normal.z == std::max(g->facets[0].normal.z, g->facets[1].normal.z));
    CHECK(g->GetBounds().IsValid());
    CHECK(g->MemorySize() >= long(sizeof(cl_geometry) + 6 * sizeof(vx::cl_line)));
}

TEST_CASE("cl_geometry: drop flags, flagged objects and the grid border")
{
    auto empty = Empty();
    empty->BuildBuckets(nullptr);
    vx::cl_point p(Point(5, 5, -10));
    const vx::cl_point before = p;
    // With nothing to touch, the drop returns false and must not change a single byte of the
    // point, neither height nor flags.
    CHECK_FALSE(empty->Drop(p, kBall, false));
    CHECK(std::memcmp(&p, &before, sizeof p) == 0);

    // A flagged plateau at z 1 beside an unflagged one at z 0.
    auto g = Empty();
    g->AddTriangle(Point(0, 0, 0), Point(10, 0, 0), Point(10, 10, 0), false);
    g->AddTriangle(Point(0, 0, 0), Point(10, 10, 0), Point(0, 10, 0), false);
    g->AddTriangle(Point(6, 6, 1), Point(9, 6, 1), Point(9, 9, 1), true);
    g->BuildBuckets(nullptr);

    struct Case
    {
        const char* name;
        Point at;
        bool skip;
        // In the last case the ball is centred 0.5 beyond the surface's edge at x = 10, so its tip
        // ends 1.5 - sqrt(2.25 - 0.25) = 0.0857864 below z 0.
        float z;
        bool flagged;
    } cases[] = {
        {"flagged top sets bit 23", Point(8, 7, -10), false, 1.0f, true},
        {"skipped flagged object never raises", Point(8, 7, -10), true, 0.0f, false},
        {"unflagged contact clears bit 23", Point(2, 2, -10), false, 0.0f, false},
        {"outside the grid: border cells", Point(10.5, 5, -10), false, -0.0857864f, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        vx::cl_point q(c.at);
        // Every bit set: the drop must clear 27, set or clear 23 and leave 18-20, 24-26, 28-31.
        SetFlagsWord(q, 0xFFFFFFFFu);
        REQUIRE(g->Drop(q, kBall, c.skip));
        CHECK(q.pos.z == doctest::Approx(c.z).epsilon(1e-5));
        const std::uint32_t w = FlagsWord(q);
        CHECK(((w >> 23) & 1u) == (c.flagged ? 1u : 0u));
        CHECK(((w >> 27) & 1u) == 0u);
        CHECK((w & 0xF71C0000u) == 0xF71C0000u);
        CHECK(unsigned(q.contact) != 0u);
    }
    // A flat facet under a flat-bottom cutter: normal z 1 in the value bits, facet contact.
    vx::cl_point f(Point(3, 6, -10));
    REQUIRE(g->Drop(f, vx::drop_cutter(1, 1, 0, 5, 1, 0), false));
    // The value field holds the contact normal's z times 100000, and that largest value still fits
    // its 18 bits.
    CHECK(unsigned(f.value) == 100000u);
    CHECK(f.pos.z == 0.0f);
}

TEST_CASE("cl_geometry: a cancelled sort leaves the geometry unbuilt")
{
    auto g = Bumps(20);
    auto p = std::make_shared<vx::progress>();
    // Killing the progress before the sort starts makes the cancellation independent of timing.
    // The second sort must then succeed on the same objects, so the cancelled one has to leave
    // them intact.
    p->Kill();
    g->Sort(p);
    CHECK_FALSE(g->IsBuilt());
    auto q = std::make_shared<vx::progress>();
    g->Sort(q);
    CHECK(g->IsBuilt());
    CHECK(q->IsComplete());
}

TEST_CASE("cl_geometry: drops and normals do not depend on the number of threads")
{
    auto a = Bumps(60);
    auto b = Bumps(60);
    a->BuildBuckets(std::make_shared<vx::progress>());
    b->BuildBuckets(std::make_shared<vx::progress>());
    REQUIRE(a->edges.size() == b->edges.size());
    // memcmp demands equal bits, not near values, so a normal that depended on which thread came
    // first could differ here.
    for (std::size_t k = 0; k < a->edges.size(); ++k)
        REQUIRE(std::memcmp(&a->edges[k].normal, &b->edges[k].normal, sizeof(Pointf)) == 0);
    for (std::size_t k = 0; k < a->vertices.size(); ++k)
        REQUIRE(std::memcmp(&a->vertices[k].normal, &b->vertices[k].normal, sizeof(Pointf)) == 0);

    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(-1, 11);
    std::vector<vx::cl_point> base;
    for (int k = 0; k < 4000; ++k)
        base.emplace_back(Point(u(rng), u(rng), -100));
    // Both lists start from the same bytes, so a difference at the end can only come from the
    // drops.
    std::vector<vx::cl_point> one = base, eight = base;
    vx::ThreadPool pool1(1), pool8(8);
    auto progress = std::make_shared<vx::progress>();
    a->DropPath(one, kBall, -100, progress, &pool1);
    b->DropPath(eight, kBall, -100, progress, &pool8);
    CHECK(std::memcmp(one.data(), eight.data(), one.size() * sizeof(vx::cl_point)) == 0);
}

TEST_CASE("cl_geometry: walls beside steep facets and back")
{
    auto g = Bumps(30);
    // A steep wall rising at x = 5 between y 2 and 8.
    g->AddTriangle(Point(5, 2, 0), Point(5, 8, 0), Point(5.01, 5, 4), false);
    g->BuildBuckets(nullptr);
    // The wall rises 4 over 0.01, so its normal z is about 0.0025, well under the limit of 0.0523.
    REQUIRE(g->steepFacets.size() == 1);

    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(-0.5, 10.5);
    std::vector<vx::cl_point> before;
    for (int k = 0; k < 10000; ++k)
        before.emplace_back(Point(u(rng), u(rng), -100));
    // Copied while still undropped: one list is dropped now, the other after the walls have been
    // added and taken out again.
    std::vector<vx::cl_point> after = before;
    for (auto& p : before)
        g->Drop(p, kBall, false);

    const std::size_t vertices = g->vertices.size(), edges = g->edges.size();
    REQUIRE(g->AddVerticalWalls(std::make_shared<vx::progress>(), 2.0));
    CHECK(g->IsBuilt());
    CHECK(g->vertices.size() == vertices + 6);
    CHECK(g->edges.size() == edges + 6);
    // A flat cutter reaching just over the wall edge 2 mm beside the facet's top corner is held up
    // by it at the corner's height, and reports the steep facet's normal.
    const vx::drop_cutter flat(0.5, 0.5, 0, 5, 0.5, 0);
    // The wall edge stands at x = 7.01. This cutter of radius 0.5 is centred 0.4 past it and
    // catches it; the next one, 0.6 past it, clears it and falls to the bumps, which do not rise
    // above z 2.
    vx::cl_point w(Point(5.01 + 2.0 + 0.4, 5, -100));
    REQUIRE(g->Drop(w, flat, false));
    CHECK(w.pos.z == doctest::Approx(4.0).epsilon(1e-6));
    // The steep limit of about 0.05234 times 100000, rounded up.
    CHECK(unsigned(w.value) < 5234u);
    vx::cl_point clear(Point(5.01 + 2.0 + 0.6, 5, -100));
    g->Drop(clear, flat, false);
    CHECK(clear.pos.z < 3.0f);

    g->Finalize();
    CHECK(g->IsBuilt());
    CHECK(g->vertices.size() == vertices);
    CHECK(g->edges.size() == edges);
    for (auto& p : after)
        g->Drop(p, kBall, false);
    int differ = 0;
    for (std::size_t k = 0; k < after.size(); ++k)
        differ += std::memcmp(&after[k], &before[k], sizeof(vx::cl_point)) != 0;
    CHECK(differ == 0);

    // Cancelled before the first facet: nothing is added and false comes back.
    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    CHECK_FALSE(g->AddVerticalWalls(killed, 2.0));
    CHECK(g->vertices.size() == vertices);
}

TEST_CASE("cl_geometry: vertices listed by hand near a cell centre only")
{
    auto g = Empty(10);
    g->AddVertex(Point(0.1, 0.1, 0), Point(0, 0, 1), false, false);
    g->AddVertex(Point(3, 3, 0), Point(0, 0, 1), false, false);
    g->BuildBuckets(nullptr);
    CHECK(g->IsBuilt());
    g->AddVertexToCell(-5, -5, 0); // clamped to cell (0, 0)
    g->AddVertexToCell(0, 0, 1);   // far from that centre
    CHECK_FALSE(g->IsBuilt());
    // One entry comes from the build and one from the first call above, so listing by hand does
    // not filter duplicates. The vertex at (3, 3) is turned away.
    CHECK(g->cells.GetData(0, 0).vertices.size() == 2);
    g->ClearBuckets();
    for (const auto& b : g->cells.cells)
        CHECK(b.vertices.empty());
}

// A bed of nodes 0.1 apart under cells 0.4 wide: every second row and column of nodes lies on a
// cell border. A drop must equal the highest of the ball's contacts over all nodes.
TEST_CASE("cl_geometry: nodes on cell borders still lift the cutter")
{
    constexpr int n = 161;
    auto height = [](int c, int r) {
        return 3.0 + 1.5 * (std::fabs(std::sin(c * 0.1 / 0.8)) + std::fabs(std::sin(r * 0.1 / 0.8)));
    };
    auto g = cl_geometry::Create(vx::Bounds(Point(0, 0, 0), Point(16, 16, 6)), n * n, 1e-6, 2.0);
    // The hint of 2 gives cells of 2 / 5 = 0.4. The case rests on that size, so it is checked
    // before any nodes are added.
    REQUIRE(g->cellWidth == doctest::Approx(0.4));
    std::vector<Point> nodes;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            nodes.emplace_back(c * 0.1, r * 0.1, height(c, r));
            g->AddVertex(nodes.back(), Point(0, 0, 1), false, false);
        }
    g->BuildBuckets(nullptr);
    REQUIRE(g->IsBuilt());

    const double R = 1.0;
    const vx::drop_cutter ball(R, R, R, 5, R, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(1.0, 15.0);
    double worst = 0.0;
    for (int k = 0; k < 400; ++k) {
        const double x = within(random), y = within(random);
        double expected = -1e9;
        for (const Point& q : nodes) {
            const double d2 = (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y);
            // A node beyond R cannot touch the ball, and the condition also keeps the root real.
            // At distance 0.6 the tip sinks 1 - sqrt(1 - 0.36) = 0.2 below the node.
            if (d2 <= R * R)
                expected = std::max(expected, q.z - (R - std::sqrt(R * R - d2)));
        }
        // The nodes start at z 3 and the ball sinks at most 1 below one, so a start at -1 lies
        // under every contact and cannot decide the result.
        vx::cl_point p(Point(x, y, -1.0));
        REQUIRE(g->Drop(p, ball, false));
        worst = std::max(worst, std::fabs(double(p.pos.z) - expected));
    }
    CHECK(worst < 1e-5);
}
