#include "richtrace/OptimizePolygon.h"
#include "richtrace/Trace.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

using namespace RichTrace;

namespace {

using Poly = std::vector<Point2d>;

// The walk around a w x h pixel block with its lower-left corner at the origin.
Poly BlockOutline(int w, int h)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.Set(x, y, true);
    IPoint start;
    REQUIRE(FindStartPoint(img, start));
    return ToPolygon(TracePath(img, start));
}

void CheckVertices(const Poly& actual, const Poly& expected, double eps = 1e-9)
{
    REQUIRE(actual.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(actual[i].x == doctest::Approx(expected[i].x).epsilon(eps));
        CHECK(actual[i].y == doctest::Approx(expected[i].y).epsilon(eps));
    }
}

OptimizeOptions NoSmoothing()
{
    return {1.0, 0.5, 0};
}

} // namespace

TEST_CASE("OptimizePolygon drops what cannot make three vertices")
{
    Poly two{{0, 0}, {5, 5}};
    CHECK(!OptimizePolygon(two, NoSmoothing()));
    Poly sliver{{0, 0}, {10, 0}, {10, 0.5}, {0, 0.5}};
    CHECK(!OptimizePolygon(sliver, NoSmoothing()));
    // Twice as thick, the same rectangle survives.
    Poly bar{{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    CHECK(OptimizePolygon(bar, NoSmoothing()));
    CHECK(bar.size() == 4);
}

TEST_CASE("OptimizePolygon of a traced 10 x 10 block")
{
    Poly block = BlockOutline(10, 10);
    REQUIRE(block.size() == 40);
    std::vector<std::int32_t> kept;
    REQUIRE(SimplifyPolygon(block, 1.0, kept));
    CHECK(kept == std::vector<std::int32_t>{10, 20, 30, 39});
    CHECK(SpanPenalty(block, 10, 20) == 0);
    const double penalty1 = SpanPenalty(block, 10, 20) + SpanPenalty(block, 20, 30) +
                            SpanPenalty(block, 30, 39) + SpanPenalty(block, 39, 10);
    CHECK(penalty1 == doctest::Approx(0.5414994273822394));

    Poly plain = block;
    REQUIRE(OptimizePolygon(plain, NoSmoothing()));
    CheckVertices(plain, {{10, 0}, {10, 10}, {0, 10}, {0, 0}});

    Poly smooth = block;
    REQUIRE(OptimizePolygon(smooth, {1.0, 0.5, 1}));
    CheckVertices(smooth, {{9.75, 0.25}, {9.75, 9.75}, {0.25, 9.75}, {0.25, 0.25}});
}

TEST_CASE("SpanPenalty: short spans are free, a wrapping span counts n + 1 extra steps")
{
    // Points on a unit square's edges, one off the line.
    const Poly p{{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {4, 4}, {0, 4}};
    CHECK(SpanPenalty(p, 0, 2) == 0); // 2 steps
    // 0 -> 3: points 1 and 2, distances 0 and 1, 3 steps: sqrt(1 / 4).
    CHECK(SpanPenalty(p, 0, 3) == doctest::Approx(0.5));
    // 5 -> 0 wraps: end = 0 + 7 + 1, so 3 steps (not 2, which would be free) over points 6 and
    // 7 mod 7 = 0; (0, 4) lies 2 sqrt 2 from the chord (4,4)-(0,0).
    CHECK(SpanPenalty(p, 5, 0) == doctest::Approx(std::sqrt(8.0 / 4.0)));
    // 4 -> 1 wraps: steps 5, points 5, 6, 0 and 1 against the chord (4,0)-(1,0), squared
    // distances 16, 17, 1 and 0.
    CHECK(SpanPenalty(p, 4, 1) == doctest::Approx(std::sqrt(34.0 / 6.0)));
    CHECK(SpanPenalty({{0, 0}, {1, 1}}, 0, 1) == 0);
}

TEST_CASE("SmoothPolygon clamps its weight; no passes leave the points")
{
    const Poly square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case
    {
        double weight;
        Point2d first;
    } cases[] = {
        {0.5, {1, 1}}, {2.0, {2, 2}}, {1.0, {2, 2}}, {-1.0, {0, 0}}, {0.0, {0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.weight);
        Poly p = square;
        SmoothPolygon(p, c.weight);
        CHECK(p[0].x == doctest::Approx(c.first.x));
        CHECK(p[0].y == doctest::Approx(c.first.y));
    }
    Poly two{{0, 0}, {1, 0}};
    SmoothPolygon(two, 1);
    CHECK(two[1].IsIdentical(Point2d(1, 0)));

    // No passes: the block's vertices come out exactly on the pixel corners.
    Poly block = BlockOutline(10, 10);
    REQUIRE(OptimizePolygon(block, {1.0, 1.0, 0}));
    CHECK(block[0].IsIdentical(Point2d(10, 0)));
    // Negative passes run none either.
    Poly again = BlockOutline(10, 10);
    REQUIRE(OptimizePolygon(again, {1.0, 1.0, -3}));
    CHECK(again[0].IsIdentical(Point2d(10, 0)));
}

TEST_CASE("SimplifyPolygon: split at the first worst point, closing point never kept")
{
    std::vector<std::int32_t> kept{7};
    CHECK(!SimplifyPolygon({{0, 0}, {1, 0}}, 1.0, kept));
    CHECK(kept.empty());

    // A closed list that repeats its first point at the end.
    const Poly closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    REQUIRE(SimplifyPolygon(closed, 1.0, kept));
    CHECK(kept == std::vector<std::int32_t>{0, 1, 2, 3});

    // The start lying on an edge goes: 10 -> (5, 0) is within the tolerance of (10,0)-(0,0).
    const Poly startOnEdge{{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    REQUIRE(SimplifyPolygon(startOnEdge, 1.0, kept));
    CHECK(kept == std::vector<std::int32_t>{1, 2, 3, 4});

    // Points just inside and just outside the tolerance.
    const Poly bumps{{0, 0}, {5, 0.99}, {10, 0}, {10, 10}, {5, 11.01}, {0, 10}};
    REQUIRE(SimplifyPolygon(bumps, 1.0, kept));
    CHECK(kept == std::vector<std::int32_t>{0, 2, 3, 4, 5});
}

TEST_CASE("OptimizePolygon restores corners the pixel grid cut off")
{
    struct Case
    {
        const char* name;
        Poly input;
        Poly expected;
    } cases[] = {
        {"chamfer 2.83 between edges of 18",
         {{0, 0}, {20, 0}, {20, 18}, {18, 20}, {0, 20}},
         {{0, 0}, {20, 0}, {20, 20}, {0, 20}}},
        {"chamfer 4.24 is too long",
         {{0, 0}, {20, 0}, {20, 17}, {17, 20}, {0, 20}},
         {{0, 0}, {20, 0}, {20, 17}, {17, 20}, {0, 20}}},
        {"edge before the chamfer shorter than 5",
         {{0, 0}, {20, 0}, {20, 4}, {18, 6}, {0, 6}},
         {{0, 0}, {20, 0}, {20, 4}, {18, 6}, {0, 6}}},
        {"edges 20 degrees off perpendicular",
         {{0, 0}, {20, 0}, {20, 18}, {18, 20}, {-7.3, 20 - 20 * 0.36397}},
         {{0, 0}, {20, 0}, {20, 18}, {18, 20}, {-7.3, 20 - 20 * 0.36397}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Poly p = c.input;
        REQUIRE(OptimizePolygon(p, NoSmoothing()));
        CheckVertices(p, c.expected);
    }
}
