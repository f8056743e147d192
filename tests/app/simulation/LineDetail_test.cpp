#include "simulation/LineDetail.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace sim;

namespace {

// Larger than any of these strips' boxes: levels up to it are tried.
constexpr double kExtent = 1000;

struct Strips
{
    std::vector<float> xyz;
    std::vector<int> firsts;
    std::vector<int> counts;

    void add(const std::vector<std::array<double, 3>>& points)
    {
        firsts.push_back(vertexCount());
        counts.push_back(static_cast<int>(points.size()));
        for (const auto& p : points)
            for (double c : p)
                xyz.push_back(static_cast<float>(c));
    }
    int vertexCount() const { return static_cast<int>(xyz.size() / 3); }
    std::array<double, 3> at(int v) const { return {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]}; }
};

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

double ToSegment(const std::array<double, 3>& p, const std::array<double, 3>& a,
                 const std::array<double, 3>& b)
{
    double ab2 = 0, t = 0;
    for (int k = 0; k < 3; ++k) {
        ab2 += (b[k] - a[k]) * (b[k] - a[k]);
        t += (p[k] - a[k]) * (b[k] - a[k]);
    }
    t = ab2 > 0 ? std::clamp(t / ab2, 0.0, 1.0) : 0.0;
    return Distance(p, {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
}

// Many V-carve moves of 0.1 mm, each a strip of its own, with depth steps between them.
Strips VCarve(std::mt19937& random, int moves)
{
    Strips strips;
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < moves; ++i) {
        const double nx = x + 0.1, ny = y + jitter(random), nz = z + jitter(random);
        strips.add({{x, y, z}, {nx, ny, nz}});
        x = nx;
        y = ny;
        z = nz + jitter(random);
        // Now and then a jump well away, as between letters.
        if (i % 200 == 199)
            y += 3;
    }
    return strips;
}

} // namespace

TEST_CASE("line detail: vertices closer than the tolerance go, ends stay, small gaps are drawn over")
{
    // One strip along x in 0.1 mm steps and a second after a gap; tolerance 0.25.
    struct Case
    {
        const char* what;
        double gap;
        int strips;
        int indices;
    };
    const Case cases[] = {
        // 0 .. 1 in 0.1 steps keeps 0, 0.3, 0.6, 0.9 and its end 1.0 when it ends a strip; the
        // second strip keeps both ends, or, joined on, only its end after the gap's vertex.
        {"gap just below the tolerance: one strip", 0.249, 1, 6},
        {"gap at the tolerance: two strips", 0.25, 2, 7},
        {"gap well above: two strips", 3.0, 2, 7},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Strips strips;
        std::vector<std::array<double, 3>> first;
        for (int i = 0; i <= 10; ++i)
            first.push_back({0.1 * i, 0, 0});
        strips.add(first);
        // A short strip that starts at the gap: 0.05 long, shorter than the tolerance.
        const double x = 1.0 + c.gap;
        strips.add({{x, 0, 0}, {x + 0.05, 0, 0}});
        std::vector<std::uint16_t> indices;
        const LineDetail::Level level =
            LineDetail::thin(strips.xyz.data(), strips.firsts, strips.counts, 0.25, indices);
        CHECK(level.tolerance == 0.25);
        CHECK(static_cast<int>(level.firsts.size()) == c.strips);
        CHECK(level.indexCount == c.indices);
        REQUIRE(static_cast<int>(indices.size()) == level.indexCount);
        // The drawn strips start and end where the lines do.
        CHECK(indices.front() == 0);
        CHECK(indices.back() == 12);
        const bool endDrawn = std::find(indices.begin(), indices.end(), 10) != indices.end();
        CHECK(endDrawn == (c.strips == 2));
        if (c.strips == 2) {
            // The short strip keeps both its ends: a dot, not nothing.
            CHECK(level.counts[1] == 2);
            CHECK(indices[static_cast<std::size_t>(level.firsts[1])] == 11);
        }
    }
}

TEST_CASE("line detail: what a level draws lies within its tolerance of the lines, and back")
{
    std::mt19937 random(static_cast<unsigned>(tsupport::TestSeed()));
    const Strips strips = VCarve(random, 3000);
    const LineDetail detail(strips.xyz.data(), strips.vertexCount(), strips.firsts, strips.counts, kExtent);
    REQUIRE(detail.levels().size() >= 3);

    for (const LineDetail::Level& level : detail.levels()) {
        CAPTURE(level.tolerance);
        const double t = level.tolerance;
        // Drawn segments, as pairs of vertices.
        std::vector<std::pair<int, int>> drawn;
        for (std::size_t s = 0; s < level.firsts.size(); ++s) {
            CHECK(level.counts[s] >= 2);
            for (int i = 1; i < level.counts[s]; ++i)
                drawn.emplace_back(detail.indices()[static_cast<std::size_t>(level.firsts[s] + i - 1)],
                                   detail.indices()[static_cast<std::size_t>(level.firsts[s] + i)]);
        }
        // Every vertex of the lines is within t of what is drawn (a little float rounding aside).
        double worstLine = 0;
        for (int v = 0; v < strips.vertexCount(); ++v) {
            double best = 1e9;
            for (const auto& [a, b] : drawn)
                best = std::min(best, ToSegment(strips.at(v), strips.at(a), strips.at(b)));
            worstLine = std::max(worstLine, best);
        }
        CHECK(worstLine <= t * 1.0001);
        // The middles of the drawn segments are within t of the lines too (their ends are vertices
        // of the lines): a segment drawn over a gap runs from within t of one end of the gap.
        double worstDrawn = 0;
        for (const auto& [a, b] : drawn) {
            const auto pa = strips.at(a), pb = strips.at(b);
            const std::array<double, 3> middle{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2};
            double best = 1e9;
            for (std::size_t s = 0; s < strips.firsts.size(); ++s)
                best = std::min(
                    best, ToSegment(middle, strips.at(strips.firsts[s]), strips.at(strips.firsts[s] + 1)));
            worstDrawn = std::max(worstDrawn, best);
        }
        CHECK(worstDrawn <= t * 1.0001);
    }
}

TEST_CASE("line detail: levels halve the vertices, the coarsest within a tolerance is drawn")
{
    std::mt19937 random(static_cast<unsigned>(tsupport::TestSeed()));
    const Strips strips = VCarve(random, 2000);
    const LineDetail detail(strips.xyz.data(), strips.vertexCount(), strips.firsts, strips.counts, kExtent);
    const auto& levels = detail.levels();
    REQUIRE(levels.size() >= 3);
    int last = strips.vertexCount();
    for (const LineDetail::Level& level : levels) {
        CHECK(level.indexCount * 2 <= last);
        last = level.indexCount;
    }
    // All levels' indices (2 bytes each) take fewer bytes than the packed vertices (6 each).
    CHECK(detail.indices().size() * 2 < static_cast<std::size_t>(strips.vertexCount()) * 6);
    // A screen of half-millimetre pixels: a few vertices a millimetre, against twenty.
    const LineDetail::Level* coarse = detail.levelFor(0.5);
    REQUIRE(coarse != nullptr);
    CHECK(coarse->tolerance <= 0.5);
    CHECK(coarse->indexCount < strips.vertexCount() / 5);

    // Both sides of each level's tolerance.
    CHECK(detail.levelFor(levels[0].tolerance * 0.999) == nullptr);
    CHECK(detail.levelFor(levels[0].tolerance) == &levels[0]);
    CHECK(detail.levelFor(levels[1].tolerance * 0.999) == &levels[0]);
    CHECK(detail.levelFor(1e9) == &levels.back());
    CHECK(detail.levelFor(0) == nullptr);

    // Too many vertices for 16-bit indices, or too few to thin: no levels.
    Strips huge;
    std::vector<std::array<double, 3>> row;
    for (int i = 0; i <= LineDetail::kMaxVertices; ++i)
        row.push_back({0.001 * i, 0, 0});
    huge.add(row);
    CHECK(
        LineDetail(huge.xyz.data(), huge.vertexCount(), huge.firsts, huge.counts, kExtent).levels().empty());
    Strips two;
    two.add({{0, 0, 0}, {1, 0, 0}});
    CHECK(LineDetail(two.xyz.data(), two.vertexCount(), two.firsts, two.counts, kExtent).levels().empty());
}
