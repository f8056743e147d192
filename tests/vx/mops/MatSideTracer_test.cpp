#include "mops/MatSideTracer.h"

#include "mat_side_tracer_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <cmath>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

vx::cl_point P(double x, double y, double z, unsigned code = 0)
{
    vx::cl_point p{Point(x, y, z)};
    p.code = code;
    return p;
}

// Chains as "x,y,z x,y,z | ..." with the coordinates rounded to what the cases need.
std::string Text(const std::vector<MatSideTracer::Chain>& chains)
{
    std::string out;
    for (const auto& chain : chains) {
        if (!out.empty())
            out += " | ";
        bool first = true;
        for (const auto& p : chain) {
            out += fmt::format("{}{:g},{:g},{:g}", first ? "" : " ", p.pos.x, p.pos.y, p.pos.z);
            first = false;
        }
    }
    return out;
}

struct Traced
{
    bool result;
    std::string chains;
};

Traced Trace(std::list<vx::cl_point> pool, double radius)
{
    std::vector<MatSideTracer::Chain> chains;
    MatSideTracer tracer;
    const bool result = tracer.TraceChains(pool, chains, radius);
    CHECK(pool.empty());
    return {result, Text(chains)};
}

} // namespace

TEST_CASE("MatSideTracer: material side of each code, a zero direction counting as on the left")
{
    struct Row
    {
        unsigned code;
        Point v;
        bool side;
    };
    const Row rows[] = {
        {1, {1, 0, 0}, true},   {1, {0, 1, 0}, false}, {1, {0, -2, 0}, true},  {2, {0, 1, 0}, true},
        {2, {0, -1, 0}, false}, {3, {1, 0, 0}, true},  {3, {-1, 0, 0}, false}, {4, {-1, 0, 0}, true},
        {4, {1, 0, 0}, false},  {0, {0, 1, 0}, true},  {5, {0, -1, 0}, false}, {7, {0, 1, 0}, true},
        {1, {0, 0, 0}, true},   {3, {0, 0, 5}, true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.code);
        CAPTURE(row.v.x);
        CAPTURE(row.v.y);
        Point v = row.v;
        CHECK(MatSideTracer::MaterialSide(row.code, v) == row.side);
        CHECK(v.Length() == doctest::Approx(row.v.Length() == 0 ? 0.0 : 1.0));
    }
}

TEST_CASE("MatSideTracer: the edge cases as a table")
{
    struct Row
    {
        const char* what;
        std::list<vx::cl_point> pool;
        double radius;
        bool result;
        const char* chains;
    };
    const Row rows[] = {
        {"empty pool", {}, 1.0, true, ""},
        {"lone point among others", {P(0, 0, 0), P(1, 0, 0), P(9, 0, 0)}, 1.5, false, "1,0,0 0,0,0 | 9,0,0"},
        {"two points: [neighbour, seed]", {P(0, 0, 0), P(1, 0, 0)}, 1.5, true, "1,0,0 0,0,0"},
        {"radius in XY only: far in Z is a neighbour",
         {P(0, 0, 0), P(0.5, 0, 40)},
         1.0,
         true,
         "0.5,0,40 0,0,0"},
        {"radius bound included", {P(0, 0, 0), P(1, 0, 0)}, 1.0, true, "1,0,0 0,0,0"},
        {"just beyond the radius", {P(0, 0, 0), P(1.001, 0, 0)}, 1.0, false, "0,0,0 | 1.001,0,0"},
        {"seed mid-line holds both halves",
         {P(2, 0, 0), P(1, 0, 0), P(3, 0, 0), P(0, 0, 0), P(4, 0, 0)},
         1.2,
         true,
         "0,0,0 1,0,0 2,0,0 3,0,0 4,0,0"},
        // From 1,0 the candidates are 2,0 (level) and 1,0.9,10 (near-vertical): the steep one is not
        // followed from there but stays in the pool and starts a chain of its own.
        {"several: steep neighbours left in the pool",
         {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(1, 0.9, 10)},
         1.05,
         false,
         "2,0,0 1,0,0 0,0,0 | 1,0.9,10"},
        // From 1,0 the best aligned of two climbing neighbours is 10.1 degrees off the vertical and
        // taken; at 9.9 degrees it is not followed from 1,0, the other one is, and it comes after.
        {"several: 10.1 degrees off the vertical",
         {P(0, 0, 0), P(1, 0, 0), P(1.1, 0, 0.5614), P(1, 0.9, 0.5)},
         1.05,
         true,
         "1,0.9,0.5 1.1,0,0.5614 1,0,0 0,0,0"},
        {"several: 9.9 degrees off the vertical",
         {P(0, 0, 0), P(1, 0, 0), P(1.1, 0, 0.5730), P(1, 0.9, 0.5)},
         1.05,
         true,
         "1.1,0,0.573 1,0.9,0.5 1,0,0 0,0,0"},
        // A single neighbour is taken even straight above.
        {"single neighbour straight above", {P(0, 0, 0), P(0, 0, 5)}, 1.0, true, "0,0,5 0,0,0"},
        // From 1,0 going +X: 1.5,0.1 lies nearer than the chosen 2,0 and ahead: passed over.
        {"nearer point ahead is passed over",
         {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(1.5, 0.1, 0)},
         1.05,
         true,
         "2,0,0 1,0,0 0,0,0"},
        // 0.6,0.8 lies nearer to 1,0 than the chosen 2,0 but behind the step, so it stays in the pool
        // and the backward trace from the seed reaches it.
        {"nearer point behind is kept",
         {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(0.6, 0.8, 0)},
         1.05,
         true,
         "2,0,0 1,0,0 0,0,0 0.6,0.8,0"},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.what));
        const Traced t = Trace(row.pool, row.radius);
        CHECK(t.result == row.result);
        CHECK(t.chains == row.chains);
    }
}

TEST_CASE("MatSideTracer: the material side decides between neighbours, unless all agree or none do")
{
    // Walking +X from 1,0 with the material (code 3, +Y) on the left. Two candidates at 2,±0.3:
    // the one carrying the material on the same side is taken even though it is the worse aligned.
    // Set aside, the other one is still passed over when it lies nearer and ahead.
    {
        std::list<vx::cl_point> pool = {P(0, 0, 0, 3), P(1, 0, 0, 3), P(2, 0.05, 0, 4), P(2, 0.3, 0, 3)};
        const Traced t = Trace(pool, 1.1);
        CHECK(t.chains == "2,0.3,0 1,0,0 0,0,0");
    }
    // All on the other side: none is set aside and the best aligned comes first (the other one
    // follows as the single neighbour of it).
    {
        std::list<vx::cl_point> pool = {P(0, 0, 0, 3), P(1, 0, 0, 3), P(2, 0.3, 0, 4), P(2, 0.05, 0, 4)};
        const Traced t = Trace(pool, 1.1);
        CHECK(t.chains == "2,0.3,0 2,0.05,0 1,0,0 0,0,0");
    }
    // All on the same side: likewise.
    {
        std::list<vx::cl_point> pool = {P(0, 0, 0, 3), P(1, 0, 0, 3), P(2, 0.3, 0, 3), P(2, 0.05, 0, 3)};
        const Traced t = Trace(pool, 1.1);
        CHECK(t.chains == "2,0.3,0 2,0.05,0 1,0,0 0,0,0");
    }
    // Level beats aligned: 2,0.4 at the same height before 2,0,0.2 straight ahead but 11 degrees
    // up, which lies nearer and ahead and so is passed over.
    {
        std::list<vx::cl_point> pool = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0.2), P(2, 0.4, 0)};
        const Traced t = Trace(pool, 1.1);
        CHECK(t.chains == "2,0.4,0 1,0,0 0,0,0");
    }
    // 0.9 degrees up counts as level, and being better aligned it is taken.
    {
        std::list<vx::cl_point> pool = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0.0157), P(2, 0.4, 0)};
        const Traced t = Trace(pool, 1.1);
        CHECK(t.chains == "2,0.4,0 2,0,0.0157 1,0,0 0,0,0");
    }
}

TEST_CASE("MatSideTracer: random pools give exactly the chains of the whole-pool scan")
{
    const std::uint64_t seed = tsupport::TestSeed();
    std::mt19937_64 random(seed);
    struct Shape
    {
        int count;
        double extent;
        double radius;
    };
    // Loose scatter, dense scatter, and points on contours like a level's crossings.
    const Shape shapes[] = {{10000, 100.0, 1.1}, {10000, 30.0, 0.6}, {2000, 5.0, 0.4}, {500, 10.0, 0.0}};
    for (const Shape& shape : shapes) {
        CAPTURE(shape.count);
        CAPTURE(shape.radius);
        std::uniform_real_distribution<double> xy(-shape.extent / 2, shape.extent / 2), z(-1.0, 1.0);
        std::uniform_int_distribution<unsigned> code(0, 7);
        std::list<vx::cl_point> pool;
        for (int i = 0; i < shape.count; ++i) {
            if (i % 3 == 0) {
                const double a = i * 0.01, r = 5 + (i % 7);
                pool.push_back(P(r * std::cos(a), r * std::sin(a), double(i % 5) * 0.1, code(random)));
            } else {
                pool.push_back(P(xy(random), xy(random), z(random), code(random)));
            }
        }
        // Duplicates make the ties and the zero directions happen.
        for (int i = 0; i < shape.count / 50; ++i)
            pool.push_back(*std::next(pool.begin(), i * 7));
        std::list<vx::cl_point> copy = pool;
        std::vector<MatSideTracer::Chain> fast, slow;
        MatSideTracer tracer;
        const bool a = tracer.TraceChains(pool, fast, shape.radius);
        reference::MatSideTracer plain;
        const bool b = plain.TraceChains(copy, slow, shape.radius);
        CHECK(a == b);
        REQUIRE(fast.size() == slow.size());
        std::size_t differing = 0, points = 0;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            points += fast[i].size();
            if (fast[i].size() != slow[i].size() ||
                !std::equal(fast[i].begin(), fast[i].end(), slow[i].begin(),
                            [](const vx::cl_point& p, const vx::cl_point& q) {
                                return p.pos.IsIdentical(q.pos) && p.code == q.code;
                            }))
                ++differing;
        }
        CHECK(differing == 0);
        MESSAGE(fmt::format("{} points: {} chains, {} points chained", shape.count, fast.size(), points));
    }
}

TEST_CASE("MatSideTracer: radius 0, infinite and NaN, and points off the plane")
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    for (double radius : {0.0, inf, nan, -1.5}) {
        CAPTURE(radius);
        std::list<vx::cl_point> pool = {P(0, 0, 0),   P(1, 0, 0),   P(0, 0, 0),
                                        P(inf, 0, 0), P(nan, 1, 0), P(2, 0, 0)};
        std::list<vx::cl_point> copy = pool;
        std::vector<MatSideTracer::Chain> fast, slow;
        MatSideTracer tracer;
        const bool a = tracer.TraceChains(pool, fast, radius);
        reference::MatSideTracer plain;
        const bool b = plain.TraceChains(copy, slow, radius);
        CHECK(a == b);
        CHECK(Text(fast) == Text(slow));
    }
}
