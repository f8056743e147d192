/*
 * Checks how loose cutter points are linked into chains, and which side of a direction counts as
 * material for a given code. Each tracing case fills a pool with a few hand-placed points, traces
 * it with a search radius and looks at the order, the membership or the number of the resulting
 * chains. Tracing uses up the pool. The distances are chosen so that the seed reaches a single
 * neighbour, which fixes the first step and leaves the choice under test to the second.
 */
#include "mops/MatSideTracer.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace {

vx::cl_point At(double x, double y, double z, int code = 0)
{
    vx::cl_point p(Point(x, y, z));
    // The mask keeps the three low bits, so codes stay in the range 0 to 7.
    p.code = std::uint32_t(code) & 7u;
    return p;
}

std::vector<Point> Positions(const MatSideTracer::Chain& chain)
{
    // Copies positions in chain order and drops the codes, so that chains can be compared with
    // plain points.
    std::vector<Point> out;
    for (const auto& p : chain)
        out.push_back(p.Position());
    return out;
}

} // namespace

TEST_CASE("Material side of a direction for each code")
{
    struct Case
    {
        int code;
        Point v;
        bool side;
    };
    // The zero vector with code 1 gives true, so the dividing line itself belongs to the true
    // side. Codes 0 and 7 answer like code 2 for the directions tried here.
    for (const Case& c :
         {Case{1, Point(1, -1, 0), true}, Case{1, Point(0, 1, 0), false}, Case{2, Point(0, 1, 0), true},
          Case{2, Point(0, -1, 0), false}, Case{3, Point(1, 0, 0), true}, Case{3, Point(-1, 0, 0), false},
          Case{4, Point(-1, 0, 0), true}, Case{4, Point(1, 0, 0), false}, Case{0, Point(0, 1, 0), true},
          Case{7, Point(0, -1, 0), false}, Case{1, Point(0, 0, 0), true}}) {
        CAPTURE(c.code);
        // MaterialSide scales its argument to length 1 in place, which is why it gets a copy. The
        // factor 3 makes the input clearly not a unit vector, and a zero vector is exempt from the
        // length check.
        Point v = c.v * 3.0;
        CHECK(MatSideTracer::MaterialSide(c.code, v) == c.side);
        CHECK((c.v.Length() == 0.0 || std::fabs(v.Length() - 1.0) < 1e-12));
    }
}

TEST_CASE("Tracing chains: empty pool, lone points, pairs, a line seeded in its middle, XY radius")
{
    // Doctest runs the test case again from the top for each SUBCASE, so every one starts with a
    // new tracer and no chains.
    MatSideTracer tracer;
    std::vector<MatSideTracer::Chain> chains;

    SUBCASE("an empty pool gives nothing and true")
    {
        MatSideTracer::Pool pool;
        CHECK(tracer.TraceChains(pool, chains, 1.0));
        CHECK(chains.empty());
    }
    SUBCASE("a lone point is a chain of its own and the result false; the rest is traced")
    {
        MatSideTracer::Pool pool{At(0, 0, 0), At(10, 0, 0), At(10.5, 0, 0)};
        CHECK_FALSE(tracer.TraceChains(pool, chains, 1.0));
        CHECK(pool.empty());
        REQUIRE(chains.size() == 2);
        CHECK(chains[0].size() == 1);
        // Two points: [neighbour, seed].
        CHECK(Positions(chains[1]) == std::vector<Point>{Point(10.5, 0, 0), Point(10, 0, 0)});
    }
    SUBCASE("a line seeded in its middle is one chain in one order")
    {
        // With radius 1.2 a point reaches its direct neighbours at distance 1 but not the next
        // ones at 2. The seed at 0 has one on either side, so both directions have to be traced
        // and joined.
        MatSideTracer::Pool pool{At(0, 0, 0), At(1, 0, 0),  At(-1, 0, 0),
                                 At(2, 0, 0), At(-2, 0, 0), At(3, 0, 0)};
        CHECK(tracer.TraceChains(pool, chains, 1.2));
        REQUIRE(chains.size() == 1);
        const auto got = Positions(chains[0]);
        REQUIRE(got.size() == 6);
        // The line may come out in either direction, so the step is taken from the first pair and
        // the others must repeat it, sign included.
        const double step = got[1].x - got[0].x;
        CHECK(std::fabs(step) == doctest::Approx(1.0));
        for (std::size_t i = 1; i < got.size(); ++i)
            CHECK(got[i].x - got[i - 1].x == doctest::Approx(step));
    }
    SUBCASE("the radius is measured in XY only")
    {
        MatSideTracer::Pool pool{At(0, 0, 0), At(0.5, 0, 50)};
        CHECK(tracer.TraceChains(pool, chains, 1.0));
        REQUIRE(chains.size() == 1);
        CHECK(chains[0].size() == 2);
    }
}

TEST_CASE("Tracing steps: steep neighbours, the level one preferred, material side, points passed over")
{
    MatSideTracer tracer;
    std::vector<MatSideTracer::Chain> chains;

    SUBCASE("of several neighbours one straight above is not followed; a single one is")
    {
        // Seed (0,0), first step to (1,0); from there (1,0.9,10) lies nearly straight above, (2,0) level.
        MatSideTracer::Pool pool{At(0, 0, 0), At(1, 0, 0), At(1, 0.9, 10), At(2, 0, 0)};
        tracer.TraceChains(pool, chains, 1.1);
        REQUIRE(!chains.empty());
        const auto got = Positions(chains[0]);
        CHECK(std::find(got.begin(), got.end(), Point(2, 0, 0)) != got.end());
        CHECK(std::find(got.begin(), got.end(), Point(1, 0.9, 10)) == got.end());
        REQUIRE(chains.size() == 2); // the steep point seeds its own chain
        CHECK(chains[1].size() == 1);

        chains.clear();
        // Without (2,0) the steep point is the only neighbour left, and it is then followed.
        MatSideTracer::Pool single{At(0, 0, 0), At(1, 0, 0), At(1, 0.9, 10)};
        CHECK(tracer.TraceChains(single, chains, 1.1));
        REQUIRE(chains.size() == 1);
        CHECK(chains[0].size() == 3);
    }
    SUBCASE("a level neighbour wins over a better aligned one that climbs")
    {
        // From (1,0): (2,0,0.5) is straight ahead but climbs; (1.9,0.6,0) is level.
        MatSideTracer::Pool pool{At(0, 0, 0), At(1, 0, 0), At(2, 0, 0.5), At(1.9, 0.6, 0)};
        tracer.TraceChains(pool, chains, 1.2);
        REQUIRE(!chains.empty());
        const auto got = Positions(chains[0]);
        CHECK(std::find(got.begin(), got.end(), Point(1.9, 0.6, 0)) != got.end());
    }
    SUBCASE("neighbours keeping the material side are preferred when only some do")
    {
        // Travel +x with the material on code 4 (-y): side of (1,0) is true. From (1,0) the point
        // (2,0) with code 3 (+y) flips the side, (1.9, 0.3) with code 4 keeps it.
        MatSideTracer::Pool pool{At(0, 0, 0, 4), At(1, 0, 0, 4), At(2, 0, 0, 3), At(1.9, 0.3, 0, 4)};
        tracer.TraceChains(pool, chains, 1.2);
        REQUIRE(!chains.empty());
        const auto got = Positions(chains[0]);
        REQUIRE(got.size() >= 3);
        CHECK(std::find(got.begin(), got.end(), Point(1.9, 0.3, 0)) != got.end());
    }
    SUBCASE("points nearer than the chosen one and not behind the step vanish")
    {
        // From (1,0) the level point (2,0,0) is chosen; (1.5,0.1,0.5) is nearer, ahead and not level.
        MatSideTracer::Pool pool{At(0, 0, 0), At(1, 0, 0), At(2, 0, 0), At(1.5, 0.1, 0.5)};
        // The passed-over point is 1.5 from the seed and so out of its reach; it comes into play
        // at (1,0), where it is 0.51 away.
        tracer.TraceChains(pool, chains, 1.2);
        std::size_t total = 0;
        for (const auto& c : chains)
            total += c.size();
        // Three of the four points remain: the nearer one is in no chain, neither in the traced
        // one nor as a lone point of its own.
        CHECK(total == 3);
        CHECK(chains.size() == 1);
    }
}
