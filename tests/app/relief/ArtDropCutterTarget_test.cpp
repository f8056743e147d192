#include "relief/ArtDropCutterTarget.h"

#include "../../vx/machining/droptarget_fixture.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "machining/DropCutter.h"
#include "relief/ReliefDoc.h"
#include "relief_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using art::kEmptyCell;

namespace {

const double kPi = 3.14159265358979323846;

vx::drop_cutter ball(double r, double offset = 0.0)
{
    return vx::drop_cutter(r, r, r, 4 * r, r, offset);
}

vx::drop_cutter flat(double r, double offset = 0.0)
{
    return vx::drop_cutter(r, r, 0.0, 4 * r, r, offset);
}

// A V cutter of the given included angle, radius r at the top of its flute.
vx::drop_cutter vee(double includedDegrees, double r)
{
    return vx::drop_cutter(r, 0.0, 0.0, r / std::tan(includedDegrees * kPi / 360.0), r, 0.0);
}

vx::cl_point at(double x, double y, double z)
{
    return vx::cl_point(Point(x, y, z));
}

bool sameBytes(const vx::cl_point& a, const vx::cl_point& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST_CASE("a grid without cells has nothing to touch")
{
    art::Doc doc;
    doc.init(1, 0.0, 100.0); // width 0: the composite has no cells
    REQUIRE_FALSE(doc.composite()->hasData());
    for (auto grid : {doc.composite(), std::make_shared<art::relief>(), std::shared_ptr<art::relief>()}) {
        const art::ArtDropCutterTarget target(grid, 0.1, 0.0, 0.0);
        auto p = at(0.0, 0.0, -5.0);
        const auto before = p;
        CHECK_FALSE(target.Drop(p, ball(3.0), false));
        CHECK(sameBytes(p, before));
    }
}

TEST_CASE("drops that find no surface leave the location alone")
{
    SUBCASE("a footprint entirely beyond the grid is clamped onto border cells out of reach")
    {
        const art::ArtDropCutterTarget target(filledGrid(20, 20, 1.0f), 0.5, 0.0, 0.0);
        std::int64_t x0, y0, x1, y1;
        target.cellRange(vx::Bounds2d(Point2d(30, -40), Point2d(36, -34)), x0, y0, x1, y1);
        CHECK(x0 == 19);
        CHECK(x1 == 19);
        CHECK(y0 == 0);
        CHECK(y1 == 0);
        for (double x : {33.0, -25.0, 1e30, -1e30}) {
            auto p = at(x, -37.0, -5.0);
            const auto before = p;
            CHECK_FALSE(target.Drop(p, ball(3.0), false));
            CHECK(sameBytes(p, before));
        }
        // Just inside the radius from the last cell centre the cutter still touches.
        auto p = at(9.5 + 2.999, 5.0, -5.0);
        CHECK(target.Drop(p, flat(3.0), false));
    }
    SUBCASE("a grid without cells clamps its range to -1 on both ends")
    {
        const art::ArtDropCutterTarget target(std::make_shared<art::relief>(), 0.5, 0.0, 0.0);
        std::int64_t x0, y0, x1, y1;
        target.cellRange(vx::Bounds2d(Point2d(-1, -1), Point2d(1, 1)), x0, y0, x1, y1);
        CHECK(x0 == -1);
        CHECK(x1 == -1);
        CHECK(y0 == -1);
        CHECK(y1 == -1);
    }
    SUBCASE("empty cells only, in coarse and in fine mode, even from a floor below the marker")
    {
        for (double cell : {0.1, 1.0}) {
            const art::ArtDropCutterTarget target(filledGrid(40, 40, kEmptyCell), cell, 0.0, 0.0);
            for (double floor : {-5.0, -20000.0}) {
                auto p = at(20 * cell, 20 * cell, floor);
                const auto before = p;
                CHECK_FALSE(target.Drop(p, ball(1.5), false));
                CHECK(sameBytes(p, before));
            }
        }
    }
}

TEST_CASE("fine mode follows the tip radius against the cell size")
{
    struct Case
    {
        const char* name;
        double cell;
        vx::drop_cutter cutter;
        bool fine;
    };
    const Case cases[] = {
        {"3.175 flat on 0.1 mm cells", 0.1, flat(1.5875), false},
        {"3.175 flat on 1 mm cells", 1.0, flat(1.5875), true},
        {"tip radius 0.2 on 0.04 mm cells", 0.04, vx::drop_cutter(3.0, 0.2, 0.0, 10.0, 3.0, 0.0), false},
        {"tip just under three cells", 0.5, flat(1.49), true},
        {"tip just over three cells", 0.5, flat(1.51), false},
        {"V cutter: no tip", 0.1, vee(90, 3.175), true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const art::ArtDropCutterTarget target(filledGrid(4, 4, 0.0f), c.cell, 0.0, 0.0);
        CHECK(target.fineMode(c.cutter) == c.fine);
    }
}

TEST_CASE("a flat cutter over a flat region stands on it plus the offset")
{
    for (double cell : {0.1, 1.0}) {
        CAPTURE(cell);
        const art::ArtDropCutterTarget target(filledGrid(60, 60, 2.0f), cell, -3.0, -3.0);
        auto p = at(-3.0 + 30.3 * cell, -3.0 + 29.6 * cell, -1.0);
        p.value = 77;
        REQUIRE(target.Drop(p, flat(1.5875, 0.5), false));
        CHECK(p.pos.z == doctest::Approx(2.5));
        // Cell points only on fine cells; on coarse ones an edge reaching under the cutter from a
        // cell beyond it may lift the tool first.
        if (cell < 0.5)
            CHECK(unsigned(p.contact) == 1u);
        else
            CHECK(unsigned(p.contact) != 0u);
        CHECK(unsigned(p.undropped) == 0u);
        CHECK(unsigned(p.value) == 77u);
        // Already above: no contact, nothing lowered.
        auto high = at(p.pos.x, p.pos.y, 4.0);
        CHECK_FALSE(target.Drop(high, flat(1.5875, 0.5), false));
        CHECK(high.pos.z == 4.0f);
        CHECK(unsigned(high.undropped) == 1u);
    }
}

TEST_CASE("fine mode finds the edges and facets between the cell points")
{
    // A ridge along a cell diagonal, dropped on with a small ball centred between cells: the
    // cell points alone let it sink, edges and facets hold it up.
    auto grid = filledGrid(10, 10, 0.0f);
    for (std::int64_t i = 0; i < 10; ++i)
        for (std::int64_t j = 0; j < 10; ++j)
            grid->Setf(i, j, float(std::max(0.0, 3.0 - std::fabs(double(i - j)) * 3.0)));
    const art::ArtDropCutterTarget target(grid, 1.0, 0.0, 0.0);
    testfix::GridTarget reference(10, 10, 1.0, 0.0, 0.0, false);
    reference.Fill([](double x, double y) { return std::max(0.0, 3.0 - std::fabs(x - y) * 3.0); });
    auto p = at(4.5, 4.5, -1.0);
    auto q = p;
    REQUIRE(target.Drop(p, ball(0.3), false));
    REQUIRE(reference.Drop(q, ball(0.3), false));
    CHECK(p.pos.z == doctest::Approx(q.pos.z).epsilon(1e-6));
    CHECK(p.pos.z > 2.0f);
    CHECK(unsigned(p.contact) == 2u);
}

TEST_CASE("drops equal a brute-force drop over the same grid")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A wavy surface with a step, sampled from both targets.
    const double a = 1 + unit(rng), b = 2 + unit(rng), c = unit(rng);
    auto height = [=](double x, double y) {
        return 1.5 * std::sin(x / a + c) * std::cos(y / b) + (x > 2.0 ? 0.8 : 0.0);
    };
    struct Case
    {
        const char* name;
        double cell;
        vx::drop_cutter cutter;
        bool pointsOnly; // coarse mode: cell points only
    };
    const Case cases[] = {
        {"ball 3.175 on 0.1", 0.1, ball(1.5875), true},
        {"flat 6.35 on 0.2", 0.2, flat(3.175), true},
        {"V 60 on 0.1", 0.1, vee(60, 3.175), false},
        {"ball 1 on 0.5", 0.5, ball(0.5), false},
        {"flat 1 on 0.4 with offset", 0.4, flat(0.5, 0.25), false},
    };
    for (const Case& cs : cases) {
        const std::string name = cs.name;
        CAPTURE(name);
        const int n = static_cast<int>(std::lround(8.0 / cs.cell));
        auto grid = filledGrid(n, n, 0.0f);
        testfix::GridTarget reference(n, n, cs.cell, -4.0, -4.0, cs.pointsOnly);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float z = static_cast<float>(height(-4.0 + i * cs.cell, -4.0 + j * cs.cell));
                grid->Setf(i, j, z);
                reference.Z(i, j) = z;
            }
        const art::ArtDropCutterTarget target(grid, cs.cell, -4.0, -4.0);
        double worst = 0.0;
        for (int k = 0; k < 60; ++k) {
            const double x = -4.5 + 9 * unit(rng);
            const double y = -4.5 + 9 * unit(rng);
            auto p = at(x, y, -10.0);
            auto q = p;
            const bool hit = target.Drop(p, cs.cutter, false);
            reference.Drop(q, cs.cutter, false);
            CHECK(hit == (q.undropped == 0));
            // The target tries a subset of the reference's points, edges and facets.
            CHECK(p.pos.z <= q.pos.z + 1e-5f);
            worst = std::max(worst, double(q.pos.z) - p.pos.z);
        }
        MESSAGE("largest shortfall against the brute-force drop: " << worst << " mm");
        // Both modes try every point, edge and facet that can reach under the cutter. Fine mode
        // used to skip the diagonal facets of cells one step beyond radius plus one cell, and sank
        // up to 0.016 mm into this surface.
        CHECK(worst <= 1e-5);
    }
}

TEST_CASE("a ball over a sampled hemisphere follows the analytic offset surface" *
          doctest::test_suite("slow"))
{
    // Hemisphere of radius 20 on a base plane at 0, 0.1 mm cells, a 6.35 mm ball.
    const double R = 20.0;
    const double rb = 3.175;
    const double cell = 0.1;
    const int n = 501;
    const double origin = -25.0;
    auto grid = filledGrid(n, n, 0.0f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double r2 = std::pow(origin + i * cell, 2) + std::pow(origin + j * cell, 2);
            if (r2 < R * R)
                grid->Setf(i, j, static_cast<float>(std::sqrt(R * R - r2)));
        }
    auto target = std::make_shared<art::ArtDropCutterTarget>(grid, cell, origin, origin);
    // The tip on the sphere grown by the ball, or on the plane.
    auto analytic = [&](double x, double y) {
        const double s2 = (R + rb) * (R + rb) - (x * x + y * y);
        return std::max(0.0, s2 > 0 ? std::sqrt(s2) - rb : -rb);
    };

    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<vx::cl_point> path;
    for (int k = 0; k < 4000; ++k)
        path.push_back(at(24 * unit(rng), 24 * unit(rng), 0.0));
    // Dropped in parallel on one shared target, as the toolpaths do.
    vx::ThreadPool pool;
    auto progress = std::make_shared<vx::progress>();
    target->DropPath(path, ball(rb), -1.0, progress, &pool);

    // Below the surface the gap is measured along its normal, the distance a gouge would have;
    // on the steep flank near the plane a small sideways miss is a large vertical one.
    double vertical = 0.0;
    double normal = 0.0;
    double above = 0.0;
    for (const vx::cl_point& p : path) {
        const Point tip = p.Position();
        const double err = tip.z - analytic(tip.x, tip.y);
        above = std::max(above, err);
        if (err >= 0.0)
            continue;
        vertical = std::max(vertical, -err);
        const double intoSphere =
            (R + rb) - std::sqrt(tip.x * tip.x + tip.y * tip.y + (tip.z + rb) * (tip.z + rb));
        normal = std::max(normal, std::max(intoSphere, -tip.z));
    }
    MESSAGE("largest gap below the offset surface: " << normal << " mm along its normal, " << vertical
                                                     << " mm vertically; largest rise above it " << above
                                                     << " mm");
    CHECK(normal <= 0.02);
    CHECK(above <= 1e-4);
    for (std::size_t k = 0; k < path.size(); k += 97) {
        auto p = at(path[k].pos.x, path[k].pos.y, -1.0);
        target->Drop(p, ball(rb), false);
        CHECK(p.pos.z == path[k].pos.z);
    }
}
