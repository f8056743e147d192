// The shared cache of fit polygons: what it records, what it counts, and many threads at once.

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"
#include "nesting/Placement.h"

#include "nest_shapes.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

using namespace micronest;

namespace {

PreparedPaths threeParts(double spacing)
{
    NestSettings settings;
    settings.spacing = spacing;
    std::vector<NestPart> parts(3);
    parts[0].outline = nesttest::rectangle(0, 0, 40, 40);
    parts[0].holes = {nesttest::rectangle(5, 5, 10, 10), nesttest::rectangle(25, 25, 5, 5)};
    parts[1].outline = nesttest::lShape();
    parts[2].outline = nesttest::star(5, 2.5, 1);
    return preparePaths(nesttest::rectangle(0, 0, 300, 200), parts, settings);
}

} // namespace

TEST_CASE("usage counts the keys one iteration touched out of all there could be")
{
    const PreparedPaths p = threeParts(2);
    NfpCache cache(p.bin, p.parts, p.holes, 4, true, nullptr);
    // 3 parts, 4 rotations, 2 holes in all: 3*4*(2*4 + 1) + 4*4*2*2.
    CHECK(cache.usage() == std::pair<std::int32_t, std::int32_t>{0, 172});
    // The same part twice gives nothing and records nothing.
    CHECK(cache.getNfp(1, 0, 1, 2).paths.empty());
    CHECK(cache.getHoleIfp(0, 0, 0, 0, 1).empty());
    CHECK(cache.usage().first == 0);
    CHECK_FALSE(cache.getIfp(1, 0).empty());
    CHECK_FALSE(cache.getNfp(0, 0, 1, 1).paths.empty());
    CHECK_FALSE(cache.getHoleIfp(0, 0, 0, 2, 0).empty());
    cache.getNfp(0, 0, 1, 1);
    CHECK(cache.usage().first == 3);
    cache.resetUsage();
    CHECK(cache.usage().first == 0);
    CHECK(cache.holeCount(0) == 2);
    CHECK(cache.holeCount(2) == 0);
    CHECK(cache.holeCount(7) == 0);

    NfpCache noHoles(p.bin, p.parts, p.holes, 4, false, nullptr);
    CHECK(noHoles.usage().second == 3 * 4 * 9);
    CHECK(noHoles.getHoleIfp(0, 0, 0, 2, 0).empty());

    // Copies share the keys of the first drawn alike: two shapes, one of them repeated, so with two
    // turns 2*2 inner-fit keys and 2*2*(2*1 + 1) no-fit keys; the copies' pair is one key either way.
    NestSettings settings;
    settings.spacing = 2;
    std::vector<NestPart> copies(3);
    copies[0].outline = nesttest::rectangle(0, 0, 10, 10);
    copies[1].outline = nesttest::rectangle(0, 0, 10, 10);
    copies[2].outline = nesttest::lShape();
    const PreparedPaths c = preparePaths(nesttest::rectangle(0, 0, 300, 200), copies, settings);
    NfpCache shared(c.bin, c.parts, c.holes, 2, false, nullptr);
    CHECK(shared.shape(1) == 0);
    CHECK(shared.usage().second == 4 + 12);
    CHECK_FALSE(shared.getNfp(0, 1, 1, 0).paths.empty());
    shared.getNfp(1, 1, 0, 0);
    CHECK(shared.usage().first == 1);
}

TEST_CASE("one rotation keeps the part paths; a hole narrower than the spacing is empty")
{
    const PreparedPaths p = threeParts(12);
    NfpCache cache(p.bin, p.parts, p.holes, 1, true, nullptr);
    for (std::int32_t i = 0; i < 3; ++i)
        CHECK(cache.rotatedOutline(i, 0).size() == p.parts[std::size_t(i)].size());
    // The 5 mm hole shrinks by 6 mm on each side: nothing is left, so nothing fits in it.
    CHECK(p.holes[0][1].empty());
    CHECK(cache.getHoleIfp(0, 0, 1, 2, 0).empty());
    // The 10 mm hole also vanishes at 12 mm spacing; at 2 mm it holds the small star.
    CHECK(p.holes[0][0].empty());
}

TEST_CASE("a bin shrunk to nothing by the spacing holds nothing")
{
    NestSettings settings;
    settings.spacing = 30;
    NestPart part;
    part.outline = nesttest::rectangle(0, 0, 1, 1);
    const PreparedPaths p = preparePaths(nesttest::rectangle(0, 0, 20, 20), {part}, settings);
    CHECK(p.bin.empty());
    NfpCache cache(p.bin, p.parts, p.holes, 4, false, nullptr);
    CHECK(cache.getIfp(0, 0).empty());
}

TEST_CASE("twenty threads share one cache: identical polygons at stable addresses")
{
    const PreparedPaths p = threeParts(2);
    NfpCache cache(p.bin, p.parts, p.holes, 4, true, nullptr);
    constexpr int kThreads = 20;
    std::vector<std::vector<const Paths64*>> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (std::int32_t a = 0; a < 3; ++a)
                for (std::int32_t b = 0; b < 3; ++b)
                    for (std::int32_t r = 0; r < 4; ++r) {
                        seen[std::size_t(t)].push_back(&cache.getIfp(b, r));
                        seen[std::size_t(t)].push_back(&cache.getNfp(a, (r + t) % 4, b, r).paths);
                    }
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t)
        for (std::size_t i = 0; i < seen[0].size(); i += 2)
            CHECK(seen[std::size_t(t)][i] == seen[0][i]);
    // Every reference still reads the polygon a fresh computation gives.
    for (std::int32_t a = 0; a < 3; ++a)
        for (std::int32_t b = 0; b < 3; ++b)
            if (a != b)
                CHECK(areaOf(cache.getNfp(a, 1, b, 2).paths) ==
                      doctest::Approx(
                          areaOf(noFitPolygon(cache.rotatedOutline(a, 1), cache.rotatedOutline(b, 2)))));
}

TEST_CASE("turns past an exact quarter or half turn, and pairs the other way round, reuse polygons")
{
    // The rectangle's holes take an L and a star; the star and the L hook into each other.
    NestSettings settings;
    settings.spacing = 2;
    std::vector<NestPart> parts(3);
    parts[0].outline = nesttest::rectangle(0, 0, 40, 40);
    parts[0].holes = {nesttest::rectangle(3, 3, 34, 20)};
    parts[1].outline = nesttest::lShape();
    parts[2].outline = nesttest::star(5, 12, 4);
    const PreparedPaths p = preparePaths(nesttest::rectangle(0, 0, 300, 200), parts, settings);
    // Crossings are rounded to the grid by a union that sweeps in y, so a region turned and one
    // computed turned may differ by slivers under a unit wide along the edges, no more.
    const auto apart = [](const Paths64& a, const Paths64& b) {
        double perimeter = 0;
        for (const Path64& path : b)
            for (std::size_t i = 0; i < path.size(); ++i)
                perimeter += std::hypot(double(path[(i + 1) % path.size()].X - path[i].X),
                                        double(path[(i + 1) % path.size()].Y - path[i].Y));
        return (areaOf(difference(a, b)) + areaOf(difference(b, a))) / std::max(1.0, perimeter);
    };
    const auto same = [](const Path64& a, const Path64& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const Point64& u, const Point64& v) { return u.X == v.X && u.Y == v.Y; });
    };
    // 8 and 4 turns step by a quarter turn, 6 by a half, 3 and 5 by none.
    for (const std::int32_t rotations : {8, 4, 6, 3, 5}) {
        CAPTURE(rotations);
        NfpCache cache(p.bin, p.parts, p.holes, rotations, true, nullptr);
        const std::int32_t step = exactTurnStep(rotations);
        CHECK(step == (rotations % 4 == 0 ? rotations / 4 : (rotations % 2 == 0 ? rotations / 2 : 0)));
        for (std::int32_t part = 0; part < 3; ++part)
            for (std::int32_t r = 0; r < rotations; ++r) {
                CAPTURE(part);
                CAPTURE(r);
                const Path64& turned = cache.rotatedOutline(part, r);
                CHECK(same(turned, turnPath(p.parts[std::size_t(part)], r, rotations)));
                // A turn one exact step on is the outline turned exactly, not rounded afresh.
                if (step > 0 && r >= step) {
                    Path64 back = cache.rotatedOutline(part, r - step);
                    turnQuarters(back, 4 * step / rotations);
                    CHECK(same(turned, back));
                }
            }
        for (std::int32_t a = 0; a < 3; ++a)
            for (std::int32_t b = 0; b < 3; ++b)
                for (std::int32_t ra = 0; ra < rotations; ++ra)
                    for (std::int32_t rb = 0; rb < rotations; ++rb) {
                        if (a == b)
                            continue;
                        CAPTURE(a);
                        CAPTURE(b);
                        CAPTURE(ra);
                        CAPTURE(rb);
                        const Paths64& kept = cache.getNfp(a, ra, b, rb).paths;
                        const Paths64 fresh =
                            noFitPolygon(cache.rotatedOutline(a, ra), cache.rotatedOutline(b, rb));
                        REQUIRE(!kept.empty());
                        CHECK(apart(kept, fresh) < 1.0);
                        if (a == 0) {
                            const Paths64& hole = cache.getHoleIfp(a, ra, 0, b, rb);
                            const Paths64 freshHole = innerFitPolygon(turnPath(p.holes[0][0], ra, rotations),
                                                                      cache.rotatedOutline(b, rb));
                            CHECK(hole.empty() == freshHole.empty());
                            CHECK(apart(hole, freshHole) < 1.0);
                        }
                    }
    }
    // The polygons of the turns before, asked by the cache itself, are no usage of the placements'.
    NfpCache cache(p.bin, p.parts, p.holes, 4, true, nullptr);
    cache.getNfp(1, 3, 2, 0);
    cache.getHoleIfp(0, 2, 0, 1, 1);
    CHECK(cache.usage().first == 2);
    CHECK(cache.lookupCounts() == std::pair<std::int64_t, std::int64_t>{4, 4});
    // The star's polygon about the L is the L's about the star reflected: one is computed.
    cache.getNfp(2, 0, 1, 0);
    cache.getNfp(1, 0, 2, 0);
    CHECK(cache.usage().first == 4);
    CHECK(cache.lookupCounts() == std::pair<std::int64_t, std::int64_t>{7, 6});
}

TEST_CASE("no-fit polygons beyond the stored limit are made again, the same, and a placement does not change")
{
    const PreparedPaths p = threeParts(2);
    NfpCache kept(p.bin, p.parts, p.holes, 4, false, nullptr);
    NfpCache limited(p.bin, p.parts, p.holes, 4, false, nullptr);
    limited.setStoredLimit(2);
    const auto same = [](const Paths64& a, const Paths64& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].size() != b[i].size() ||
                !std::equal(a[i].begin(), a[i].end(), b[i].begin(),
                            [](const Point64& u, const Point64& v) { return u.X == v.X && u.Y == v.Y; }))
                return false;
        return true;
    };
    // Turn 0 of each pair: two are kept, the third is made for the asker each time it asks.
    for (int round = 0; round < 2; ++round)
        for (const auto& [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}})
            CHECK(same(limited.getNfp(a, 0, b, 1).paths, kept.getNfp(a, 0, b, 1).paths));
    CHECK(limited.lookupCounts().second == 4);
    CHECK(kept.lookupCounts().second == 3);
    NfpCache::releaseOverflow();

    // A placement with no room to keep polygons places every part where one that keeps them does.
    std::vector<std::int32_t> order(p.parts.size()), rotations(p.parts.size(), 3);
    std::iota(order.begin(), order.end(), 0);
    NfpCache none(p.bin, p.parts, p.holes, 4, false, nullptr);
    none.setStoredLimit(0);
    const PlacementSolution a = placeParts(order, rotations, p.parts, p.holes, p.bin, kept, 4, true, false);
    const PlacementSolution b = placeParts(order, rotations, p.parts, p.holes, p.bin, none, 4, true, false);
    REQUIRE(a.placedCount == 3);
    CHECK(b.placedCount == 3);
    CHECK(b.fitness == a.fitness);
    for (std::size_t i = 0; i < order.size(); ++i) {
        CHECK(a.placements[i].position.X == b.placements[i].position.X);
        CHECK(a.placements[i].position.Y == b.placements[i].position.Y);
    }
}
