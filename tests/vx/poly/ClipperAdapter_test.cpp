#include "poly/ClipperAdapter.h"

#include "base/Exception.h"

#include <doctest/doctest.h>

#include <limits>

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
