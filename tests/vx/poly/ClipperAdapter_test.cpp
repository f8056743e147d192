#include "poly/ClipperAdapter.h"

#include "base/Exception.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

using namespace vx::clip;

TEST_CASE("ClipperAdapter: ToUnits truncates, clamps and never goes undefined")
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double v, scale;
        std::int64_t units;
    } cases[] = {
        {1.001, 1000, 1000},    {-1.999, 1000, -1999},    {std::numeric_limits<double>::quiet_NaN(), 1000, 0},
        {inf, 1000, kMaxCoord}, {-inf, 1000, -kMaxCoord}, {1e300, 1000, kMaxCoord},
        {2.5, 1.0, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.v);
        CHECK(ToUnits(c.v, c.scale) == c.units);
    }
}

TEST_CASE("ClipperAdapter: tree results flag holes; failures come back as vx::Exception")
{
    const Path outer{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    const Path inner{{40, 40, 0}, {60, 40, 0}, {60, 60, 0}, {40, 60, 0}};
    const FlaggedPaths r = BooleanTree(ClipType::Union, {outer, inner}, {});
    REQUIRE(r.paths.size() == 2);
    REQUIRE(r.holes.size() == 2);
    CHECK(r.holes[0] != r.holes[1]);
    for (std::size_t i = 0; i < 2; ++i)
        CHECK(Orientation(r.paths[i]) == !r.holes[i]);
    // The same with a non-zero fill: the inner square is no hole then.
    CHECK(Boolean(ClipType::Union, {outer, inner}, {}, FillType::NonZero).size() == 1);

    const Path outOfRange{{0, 0, 0}, {kMaxCoord + 1, 0, 0}, {0, 10, 0}};
    CHECK_THROWS_AS(Boolean(ClipType::Union, {outOfRange}, {}), vx::Exception);

    Path p = outer;
    OrientAs(p, true);
    CHECK(Area(p) == -10000.0);
    OrientAs(p, true);
    CHECK(Area(p) == -10000.0);
    OrientAs(p, false);
    CHECK(Area(p) == 10000.0);
}

TEST_CASE("ClipperAdapter: the first input vertex at a place gives its z, whichever operand holds it")
{
    // Two squares touch at the corner (100, 100) with different z; the union keeps that corner.
    const Path a{{0, 0, 1}, {100, 0, 1}, {100, 100, 7}, {0, 100, 1}};
    const Path b{{100, 100, 9}, {200, 100, 2}, {200, 200, 2}, {100, 200, 2}};
    auto zAt = [](const Paths& paths, std::int64_t x, std::int64_t y) {
        for (const Path& path : paths)
            for (const IntPoint& p : path)
                if (p.X == x && p.Y == y)
                    return p.Z;
        return std::int64_t(-1);
    };
    struct Case
    {
        Paths subject, clip;
        std::int64_t z;
    } cases[] = {
        {{a}, {b}, 7},   // subject before clip
        {{b}, {a}, 9},   // the other way round
        {{a, b}, {}, 7}, // both in the subject: list order
        {{b, a}, {}, 9},
    };
    for (const Case& c : cases) {
        CAPTURE(c.z);
        const Paths r = Boolean(ClipType::Union, c.subject, c.clip, FillType::NonZero);
        CHECK(zAt(r, 100, 100) == c.z);
    }
}

TEST_CASE("ClipperAdapter: a sliver one unit wide survives, one that truncates to nothing vanishes")
{
    // At a thousand units per millimetre a strip 0.001 mm wide is one unit: still an area. A strip
    // 0.0009 mm wide truncates to zero width and leaves nothing.
    auto strip = [](double width) {
        return Path{{ToUnits(0), ToUnits(0), 0},
                    {ToUnits(10), ToUnits(0), 0},
                    {ToUnits(10), ToUnits(width), 0},
                    {ToUnits(0), ToUnits(width), 0}};
    };
    const Paths kept = Boolean(ClipType::Union, {strip(0.001)}, {});
    REQUIRE(kept.size() == 1);
    CHECK(Area(kept[0]) == doctest::Approx(10000.0));
    CHECK(Boolean(ClipType::Union, {strip(0.0009)}, {}).empty());
}

namespace {

Path Ring(std::int64_t cx, std::int64_t cy, double r, int n)
{
    Path p;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        p.push_back({cx + std::llround(r * std::cos(a)), cy + std::llround(r * std::sin(a)), 0});
    }
    return p;
}

} // namespace

TEST_CASE("ClipperAdapter: nesting under long contours, with vertices on their edges, files every level")
{
    // Long rings (located through their edge bands), a hole whose corners lie on the outer ring's
    // vertices and edges, and a square island in a hole touching it along its edge.
    const Path outer = Ring(0, 0, 100000, 720);
    const Path hole = Ring(0, 0, 60000, 400);
    const Path island = Ring(0, 0, 30000, 300);
    const Path innerHole = Ring(0, 0, 10000, 64);
    const Path corner{
        outer[0], outer[1], {outer[1].X - 3000, outer[1].Y, 0}, {outer[0].X - 3000, outer[0].Y, 0}};
    const Path edgeHole{{-20000, 70000, 0}, {20000, 70000, 0}, {20000, 90000, 0}, {-20000, 90000, 0}};
    const Path edgeIsland{{-20000, 70000, 0}, {0, 70000, 0}, {0, 80000, 0}, {-20000, 80000, 0}};
    const FlaggedPaths r =
        BooleanTree(ClipType::Union, {outer, hole, island, innerHole, corner, edgeHole}, {edgeIsland});
    // Area by the flags equals the even-odd area of the input.
    double flagged = 0;
    for (std::size_t i = 0; i < r.paths.size(); ++i) {
        CHECK(Orientation(r.paths[i]) == !r.holes[i]);
        flagged += Area(r.paths[i]);
        // Holes lie in outer boundaries and outer boundaries in holes, one level at a time.
        if (r.parents[i] >= 0)
            CHECK(r.holes[std::size_t(r.parents[i])] != r.holes[i]);
        else
            CHECK_FALSE(r.holes[i]);
    }
    const double expected = std::fabs(Area(outer)) - std::fabs(Area(hole)) + std::fabs(Area(island)) -
                            std::fabs(Area(innerHole)) - std::fabs(Area(corner)) - std::fabs(Area(edgeHole)) +
                            std::fabs(Area(edgeIsland));
    CHECK(flagged == doctest::Approx(expected).epsilon(1e-9));
    int depthOfInnerHole = -1;
    for (std::size_t i = 0; i < r.paths.size(); ++i)
        if (std::fabs(Area(r.paths[i])) == doctest::Approx(std::fabs(Area(innerHole)))) {
            depthOfInnerHole = 0;
            for (int at = r.parents[i]; at >= 0; at = r.parents[std::size_t(at)])
                ++depthOfInnerHole;
        }
    CHECK(depthOfInnerHole == 3);
}

TEST_CASE("ClipperAdapter: a result that touches itself at a corner keeps ClipperLib's contours")
{
    // Three squares in a diagonal chain, even-odd: the middle piece is two unit squares meeting at
    // the corner (2000, 2000), which ClipperLib returns as one contour passing there twice. It
    // bounds filled area as it is, so the nested forms keep it whole instead of reshaping it.
    const auto square = [](std::int64_t x, std::int64_t y) {
        return Path{{x, y, 0}, {x + 2000, y, 0}, {x + 2000, y + 2000, 0}, {x, y + 2000, 0}};
    };
    const Paths chain = {square(0, 0), square(1000, 1000), square(2000, 2000)};
    const Paths plain = Boolean(ClipType::Union, chain, {});
    const FlaggedPaths tree = BooleanTree(ClipType::Union, chain, {});
    const Paths nested = BooleanNested(ClipType::Union, chain, {});
    REQUIRE(plain.size() == 3);
    REQUIRE(tree.paths.size() == 3);
    REQUIRE(nested.size() == 3);
    const auto sorted = [](Path p) {
        std::sort(p.begin(), p.end(), [](const IntPoint& a, const IntPoint& b) {
            return std::tie(a.X, a.Y) < std::tie(b.X, b.Y);
        });
        return p;
    };
    std::size_t pinched = 0;
    double area = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        CHECK_FALSE(tree.holes[i]);
        CHECK(Area(tree.paths[i]) > 0);
        area += Area(tree.paths[i]);
        pinched += tree.paths[i].size() == 8;
        // The same vertices as one of ClipperLib's contours, and the same contours in both forms.
        const Path mine = sorted(tree.paths[i]);
        const auto same = [&mine, &sorted](const Path& p) {
            const Path q = sorted(p);
            return std::equal(mine.begin(), mine.end(), q.begin(), q.end(),
                              [](const IntPoint& a, const IntPoint& b) { return a.X == b.X && a.Y == b.Y; });
        };
        CHECK(std::any_of(plain.begin(), plain.end(), same));
        CHECK(std::any_of(nested.begin(), nested.end(), same));
    }
    CHECK(pinched == 1);
    CHECK(area == 8e6);
}

TEST_CASE("ClipperAdapter: a path kept for locating answers as LocatePoint at every point")
{
    // Points on vertices, on edges (flat, upright and slanted), at the heights of vertices where
    // a ray passes through corners, just off edges, and outside the bands at either end; near the
    // origin in 64-bit arithmetic, far out in 128.
    std::vector<Path> paths;
    Path wavy;
    for (int k = 0; k < 60; ++k) {
        const double a = 2 * M_PI * k / 60, r = k % 2 ? 30.0 : 50.0 + 5 * std::sin(3 * a);
        wavy.push_back({std::llround(r * std::cos(a)), std::llround(r * std::sin(a)), 0});
    }
    paths.push_back(wavy);
    paths.push_back({{-40, -40, 0},
                     {40, -40, 0},
                     {40, -20, 0},
                     {0, -20, 0},
                     {0, 20, 0},
                     {40, 20, 0},
                     {40, 40, 0},
                     {-40, 40, 0}});                                       // a C of flat and upright edges
    paths.push_back({{-50, 0, 0}, {50, 1, 0}, {-50, 2, 0}});               // a sliver two units high
    paths.push_back({{0, -60, 0}, {10, -60, 0}, {10, 60, 0}, {0, 60, 0}}); // tall edges over every band
    // Far out, where products no longer fit 64 bits: a path scaled by 2^35 answers as the path.
    const auto scaled = [](Path path) {
        for (IntPoint& p : path)
            p = {p.X * (std::int64_t(1) << 35), p.Y * (std::int64_t(1) << 35), 0};
        return path;
    };
    for (const Path& path : paths) {
        const PathLocator locator(path);
        const PathLocator far(scaled(path));
        int counts[3] = {0, 0, 0};
        for (std::int64_t y = -62; y <= 62; ++y)
            for (std::int64_t x = -62; x <= 62; ++x) {
                const IntPoint p{x, y, 0};
                const int expected = LocatePoint(p, path);
                const int got = locator.Locate(p);
                const int gotFar = far.Locate({x * (std::int64_t(1) << 35), y * (std::int64_t(1) << 35), 0});
                if (got != expected || gotFar != expected) {
                    CAPTURE(x);
                    CAPTURE(y);
                    CHECK(got == expected);
                    CHECK(gotFar == expected);
                }
                ++counts[expected + 1];
            }
        // Each path has points outside, on and inside it on the grid.
        CHECK(counts[0] > 0);
        CHECK(counts[1] > 0);
        CHECK(counts[2] > 0);
    }
    CHECK(PathLocator(Path{}).Locate({0, 0, 0}) == -1);
}
