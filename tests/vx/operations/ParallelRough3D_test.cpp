/*
 * Runs the 3D roughing over synthetic height grids and checks its levels, feed depths, cleared
 * areas and cancelling. Roughing builds an object with a fixed flat tool, each test fills a
 * GridTarget with a surface, and Calculate then fills paths and feedDepth, which run in parallel
 * with one depth for each path. The slow hemisphere case passes the paths to a Python script that
 * works out its own reference for the tool height and the area that may be cleared.
 */
#include "operations/ParallelRough3D.h"

#include "../machining/droptarget_fixture.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "square2d_fixture.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

using testfix::GridTarget;
using testfix::Square2d;

namespace {

std::shared_ptr<cam::ParallelRough3D> Roughing(std::vector<CPolyline2d> input, double bottom, double top,
                                               double tolerance, double stepdown)
{
    auto rough = std::make_shared<cam::ParallelRough3D>(input, bottom, top);
    // The hemisphere test gives its script a cutter radius of 3, half of the 6.0 diameter here;
    // the two have to change together.
    rough->tool = CTool::MakeFlatMM(1, 2, 6.0, 25.0, 6.0, 50.0);
    rough->stepover = 2.0;
    rough->tolerance = tolerance;
    rough->stepdown = stepdown;
    return rough;
}

// The level heights present in the paths, with the feed depth of their paths.
std::map<double, double> Levels(const cam::ParallelRough3D& rough)
{
    std::map<double, double> levels;
    for (std::size_t i = 0; i < rough.paths.size(); ++i) {
        // Rounding to four decimals lets paths whose heights differ only by rounding share one map
        // key. If paths of one level had different feed depths, the last would win.
        const double z = std::round(rough.paths[i][0].z * 1e4) / 1e4;
        levels[z] = rough.feedDepth[i];
        for (const auto& p : rough.paths[i].GetPoints())
            CHECK(p.z == doctest::Approx(rough.paths[i][0].z));
    }
    return levels;
}

} // namespace

TEST_CASE("ParallelRough3D levels and feed depths")
{
    // 41 points at a distance of 1 from -10 cover -10 to 30, so the surface reaches 10 beyond the
    // square on every side.
    auto target = std::make_shared<GridTarget>(41, 41, 1.0, -10.0, -10.0, false);
    target->Fill([](double, double) { return 2.0; });
    auto rough = Roughing({Square2d(0, 0, 20, 20)}, 0.0, 10.0, 0.01, 3.0);
    REQUIRE(rough->Calculate(target));
    CHECK(rough->done);
    REQUIRE(rough->feedDepth.size() == rough->paths.size());
    const auto levels = Levels(*rough);
    // The lowest level is the surface plus the tolerance, 2.01. The 7.99 up to the top need three
    // steps of at most 3, each 2.6633, which gives 7.3367, 4.6733 and 2.01. Each feed depth is
    // 0.03 above the next higher level; the top level has none above it and carries kNoFeedDepth.
    REQUIRE(levels.size() == 3);
    // The map is sorted upwards, so the reverse iterator starts at the top level.
    auto it = levels.rbegin();
    CHECK(it->first == doctest::Approx(7.3367).epsilon(1e-4));
    CHECK(it->second == cam::kNoFeedDepth);
    ++it;
    CHECK(it->first == doctest::Approx(4.6733).epsilon(1e-4));
    CHECK(it->second == doctest::Approx(7.3667).epsilon(1e-4));
    ++it;
    CHECK(it->first == doctest::Approx(2.01));
    CHECK(it->second == doctest::Approx(4.7033).epsilon(1e-4));
    // Collected from the top down.
    CHECK(rough->paths.front()[0].z > rough->paths.back()[0].z);
}

TEST_CASE("ParallelRough3D leaves out what the surface or the range forbids")
{
    // A plateau at 12 under the first square and beyond its walls by more than the cutter radius;
    // open ground under the second.
    auto target = std::make_shared<GridTarget>(61, 31, 1.0, -10.0, -10.0, false);
    target->Fill([](double x, double) { return x < 15.0 ? 12.0 : 0.0; });

    SUBCASE("a region under a surface above the top gets no paths")
    {
        auto rough = Roughing({Square2d(0, 0, 10, 10), Square2d(25, 0, 35, 10)}, 0.0, 10.0, 0.05, 4.0);
        REQUIRE(rough->Calculate(target));
        // Without this the loop below would pass on an empty result. The first square ends at x =
        // 10 and the second starts at 25, so one point over the plateau is enough to fail.
        REQUIRE_FALSE(rough->paths.empty());
        CHECK(rough->feedDepth.size() == rough->paths.size());
        for (const auto& path : rough->paths)
            for (const auto& p : path.GetPoints())
                CHECK(p.x > 24.9);
    }
    SUBCASE("bottom above the top of the material")
    {
        auto rough = Roughing({Square2d(25, 0, 35, 10)}, 11.0, 10.0, 0.05, 4.0);
        // Having nothing to cut counts as success: the result is true with empty lists. Only the
        // cancelled run below returns false.
        CHECK(rough->Calculate(target));
        CHECK(rough->paths.empty());
        CHECK(rough->feedDepth.empty());
    }
    SUBCASE("no closed vectors")
    {
        auto rough = Roughing({}, 0.0, 10.0, 0.05, 4.0);
        CHECK(rough->Calculate(target));
        CHECK(rough->paths.empty());
    }
    SUBCASE("a cancel returns false without paths")
    {
        auto rough = Roughing({Square2d(25, 0, 35, 10)}, 0.0, 10.0, 0.05, 4.0);
        // The kill is set before the run starts, so this also shows that Calculate does not clear
        // a pending one.
        rough->progress->Kill();
        CHECK_FALSE(rough->Calculate(target));
        CHECK(rough->paths.empty());
        CHECK(rough->feedDepth.size() == rough->paths.size());
    }
}

TEST_CASE("ParallelRough3D point pocketing and following the surface keep to the allowed area")
{
    auto target = std::make_shared<GridTarget>(61, 31, 1.0, -10.0, -10.0, false);
    target->Fill([](double x, double) { return x < 15.0 ? 12.0 : 0.0; });
    for (int variant = 0; variant < 2; ++variant) {
        CAPTURE(variant);
        auto rough = Roughing({Square2d(0, 0, 10, 10), Square2d(25, 0, 35, 10)}, 0.0, 10.0, 0.05, 4.0);
        // The two options are switched on one at a time, each with the other off.
        rough->pointPocket = variant == 0;
        rough->followSurface = variant == 1;
        REQUIRE(rough->Calculate(target));
        REQUIRE_FALSE(rough->paths.empty());
        CHECK(rough->feedDepth.size() == rough->paths.size());
        for (const auto& path : rough->paths)
            for (const auto& p : path.GetPoints()) {
                CHECK(p.x > 24.9);
                // The ground is at 0 and the tolerance 0.05, so no point may go lower; the 1e-9
                // allows for rounding.
                CHECK(p.z >= 0.05 - 1e-9);
            }
    }
}

TEST_CASE("ParallelRough3D over a hemisphere stays above the surface and clears what is allowed" *
          doctest::test_suite("slow"))
{
    // 137 points at a distance of 0.5 from -34 reach exactly +34, which leaves 8 around the region
    // of 26, more than the cutter radius.
    const double R = 20.0, cell = 0.5, x0 = -34.0;
    const int n = 137;
    auto target = std::make_shared<GridTarget>(n, n, cell, x0, x0, true);
    // Clamping at 0 gives flat ground outside the sphere and keeps the root away from negative
    // values.
    target->Fill([R](double x, double y) { return std::sqrt(std::max(0.0, R * R - x * x - y * y)); });
    const double tolerance = 0.05;
    auto rough = Roughing({Square2d(-26, -26, 26, 26)}, 0.0, 22.0, tolerance, 5.0);
    REQUIRE(rough->Calculate(target));
    REQUIRE(rough->feedDepth.size() == rough->paths.size());
    REQUIRE(rough->paths.size() > 4);
    // Dividing by the root of 2 makes the diagonal of a square net cell equal to the scallop
    // stepover. The script uses this spacing as the width around a boundary in which differences
    // are accepted.
    const double spacing = rough->tool->ToDropCutter(1, 0.0).StepoverForScallop(tolerance) / std::sqrt(2.0);

    // Every path: "z x y x y ...".
    std::ostringstream data;
    data.precision(10);
    for (const auto& path : rough->paths) {
        data << path[0].z;
        for (const auto& p : path.GetPoints())
            data << ' ' << p.x << ' ' << p.y;
        data << '\n';
    }
    // The reference tip height of the flat end mill over the point cloud is the highest vertex
    // within its radius (a grey dilation by a disc on the grid). Every path, sampled along its
    // segments and not only at its vertices, must stay on or above the reference of the exact
    // cutter: the levels keep their margin for what the net's lines did not see. Closed paths are
    // the level's pocket boundaries; their even-odd union is the cleared area, which must match
    // {reference < z} inside the region except within one net spacing of a boundary.
    const std::string script = R"PY(
import sys, math
import numpy as np
from scipy import ndimage
from shapely.geometry import Polygon, Point
from shapely import vectorized
R, cell, x0, n, radius, spacing, tol = [float(a) for a in sys.argv[1:8]]
n = int(n)
g = x0 + cell * np.arange(n)
X, Y = np.meshgrid(g, g)
Z = np.sqrt(np.maximum(0.0, R * R - X * X - Y * Y))
k = int(math.ceil(radius / cell))
o = np.arange(-k, k + 1) * cell
fp = (o[None, :] ** 2 + o[:, None] ** 2) <= radius * radius + 1e-9
ref = ndimage.grey_dilation(Z, footprint=fp, mode='nearest')
def ref_at(pts):
    # exact for arbitrary points: the highest vertex within the radius, over the vertices of the
    # cells around each point (an index clamped to the grid only repeats an edge vertex)
    i0 = np.floor((pts[:, 0] - x0) / cell).astype(int)
    j0 = np.floor((pts[:, 1] - x0) / cell).astype(int)
    best = np.zeros(len(pts))
    for di in range(-k, k + 2):
        for dj in range(-k, k + 2):
            i = np.clip(i0 + di, 0, n - 1)
            j = np.clip(j0 + dj, 0, n - 1)
            near = (x0 + cell * i - pts[:, 0]) ** 2 + (x0 + cell * j - pts[:, 1]) ** 2 <= radius * radius * (1 + 1e-12)
            best = np.where(near, np.maximum(best, Z[j, i]), best)
    return best
levels = {}
samples, sampleZ = [], []
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    z, pts = v[0], list(zip(v[1::2], v[2::2]))
    samples.append(pts[0])
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        m = max(1, int(math.ceil(math.hypot(bx - ax, by - ay) / 0.02)))
        samples += [(ax + (bx - ax) * t / m, ay + (by - ay) * t / m) for t in range(1, m + 1)]
    sampleZ += [z] * (len(samples) - len(sampleZ))
    if len(pts) >= 4 and abs(pts[0][0] - pts[-1][0]) < 1e-9 and abs(pts[0][1] - pts[-1][1]) < 1e-9:
        levels.setdefault(round(z, 6), []).append(Polygon(pts).buffer(0))
samples = np.array(samples)
d = np.array(sampleZ) - ref_at(samples)
worst = d.min()
print("worst", worst)
if worst < 0:
    print("deepest at", samples[d.argmin()], sampleZ[d.argmin()], file=sys.stderr)
inside = (np.abs(X) < 26 - 0.5) & (np.abs(Y) < 26 - 0.5)
bad = 0
for z, polys in levels.items():
    area = None
    for p in polys:
        area = p if area is None else area.symmetric_difference(p)
    cleared = vectorized.contains(area, X, Y)
    allowed = ref < z
    mism = inside & (cleared != allowed)
    for x, y in zip(X[mism], Y[mism]):
        if area.boundary.distance(Point(x, y)) > spacing + tol:
            bad += 1
print("levels", len(levels), "bad", bad)
)PY";
    // The first five arguments repeat R, cell, x0, n and the cutter radius as plain text, so a
    // change to the constants above must be made here too.
    const auto run = tsupport::RunPython(
        script, {"20", "0.5", "-34", "137", "3", std::to_string(spacing), std::to_string(tolerance)},
        data.str());
    INFO(run.err);
    REQUIRE(run.exitCode == 0);
    MESSAGE(run.out);
    std::istringstream result(run.out);
    std::string word;
    double worst = 0;
    int levels = 0, bad = -1;
    // The output reads "worst", a number, "levels", a number, "bad", a number; word swallows the
    // labels. Output that ends early leaves bad at -1, which fails its check.
    result >> word >> worst >> word >> levels >> word >> bad;
    // Only heights with at least one closed path are counted as levels.
    CHECK(levels >= 4);
    // Counts grid vertices where the cleared area and the allowed area disagree farther from a
    // boundary than spacing plus tolerance. Vertices within 0.5 of the region's edge are not
    // judged.
    CHECK(bad == 0);
    // This is the smallest height of a path sample above the reference, taken every 0.02 or closer
    // along the segments. A negative value means cutting into the surface, apart from rounding.
    CHECK(worst > -1e-6);
}
