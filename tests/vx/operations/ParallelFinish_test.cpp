#include "operations/ParallelFinish.h"

#include "../machining/droptarget_fixture.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "square2d_fixture.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

using testfix::GridTarget;
using testfix::Square2d;

namespace {

vx::drop_cutter Ball(double r)
{
    return vx::drop_cutter(r, r, r, 20.0, r, 0.0);
}

// Counts drops and never touches anything.
struct CountingTarget : cam::DropCutterTarget
{
    mutable std::atomic<int> drops{0};
    bool Drop(vx::cl_point&, const vx::drop_cutter&, bool) const override
    {
        ++drops;
        return false;
    }
};

// A cheap wavy surface, so that the dropped lines bend and their simplification has work to do.
// On each drop it may look at the progress or kill it, by the raster line the point lies on.
struct WaveTarget : cam::DropCutterTarget
{
    bool Drop(vx::cl_point& p, const vx::drop_cutter&, bool) const override
    {
        const Point at = p.Position();
        if (onDrop)
            onDrop(at);
        const double z = 2.0 + wave * std::sin(at.x * 0.7) * std::cos(at.y * 0.3);
        if (!(z > at.z))
            return false;
        p.pos.z = static_cast<float>(z);
        p.undropped = 0;
        return true;
    }
    std::function<void(const Point&)> onDrop;
    double wave = 1.0;
};

// The zig-zag of a W x H square at the stepover, and the height of its first line.
std::vector<CPolyline> ZigZag(double w, double h, double stepover, double& firstY)
{
    std::vector<CPolyline> passes = cam::ParallelFinish::GenerateRaster(
        {Square2d(0, 0, w, h)}, std::make_shared<vx::progress>(), stepover, 0.0);
    REQUIRE(passes.size() == 1);
    firstY = h;
    for (const Point& p : passes[0].GetPoints())
        firstY = std::min(firstY, p.y);
    return passes;
}

} // namespace

TEST_CASE("ParallelFinish without closed vectors gives nothing")
{
    cam::ParallelFinish finish({});
    finish.stepover = 1.0;
    finish.tolerance = 0.01;
    finish.cutter = Ball(3.0);
    auto target = std::make_shared<GridTarget>(5, 5, 1.0, 0.0, 0.0, false);
    CHECK(finish.Calculate(target));
    CHECK(finish.paths.empty());
    CHECK(finish.done);
}

TEST_CASE("ParallelFinish over a flat target keeps straight passes at the surface")
{
    auto target = std::make_shared<GridTarget>(25, 25, 1.0, -6.0, -6.0, false);
    target->Fill([](double, double) { return 3.0; });
    cam::ParallelFinish finish({Square2d(0, 0, 10, 10)});
    finish.stepover = 1.0;
    finish.tolerance = 0.01;
    finish.cutter = vx::drop_cutter(1.0, 1.0, 0.0, 20.0, 1.0, 0.25);
    REQUIRE(finish.Calculate(target));
    REQUIRE_FALSE(finish.paths.empty());
    REQUIRE(finish.paths.size() == finish.rasterPaths.size());
    for (std::size_t i = 0; i < finish.paths.size(); ++i) {
        const auto& path = finish.paths[i];
        // Subdivided for dropping, then simplified back to the corners of the zig-zag.
        CHECK(path.Size() == finish.rasterPaths[i].Size());
        CHECK(path.Size() >= 18); // ten passes of two ends
        for (const auto& p : path.GetPoints())
            CHECK(p.z == doctest::Approx(3.25).epsilon(1e-5));
    }
}

TEST_CASE("ParallelFinish samples a pass at the scallop spacing")
{
    const vx::drop_cutter ball = Ball(3.0);
    const double step = ball.StepoverForScallop(0.01);
    CHECK(step == doctest::Approx(std::sqrt(8 * 0.01 * 3 - 4 * 0.01 * 0.01)).epsilon(1e-6));
    CountingTarget target;
    CPolyline pass;
    pass.Add(0, 0, 0).Add(10, 0, 0);
    std::vector<CPolyline> out;
    REQUIRE(cam::ParallelFinish::DropRaster(target, {pass}, out, std::make_shared<vx::progress>(), 0.01, 0.0,
                                            ball));
    // About 10 / 0.49 intervals: 21 or 22 samples.
    CHECK(target.drops.load() >= 21);
    CHECK(target.drops.load() <= 23);
    REQUIRE(out.size() == 1);
    // Untouched points keep the start height.
    for (const auto& p : out[0].GetPoints())
        CHECK(p.z == 0.0);
}

TEST_CASE("ParallelFinish over a hemisphere never gouges, and a cancel returns false")
{
    const double R = 20.0, r = 3.0;
    auto target = std::make_shared<GridTarget>(121, 121, 0.5, -30.0, -30.0, true);
    target->Fill([R](double x, double y) { return std::sqrt(std::max(0.0, R * R - x * x - y * y)); });
    cam::ParallelFinish finish({Square2d(-24, -24, 24, 24)});
    finish.stepover = 2.0;
    finish.angle = 30.0;
    finish.tolerance = 0.05;
    finish.cutter = Ball(r);
    REQUIRE(finish.Calculate(target));
    REQUIRE_FALSE(finish.paths.empty());

    // The ball's tip over a cloud of points rests on the highest sphere cap within reach.
    auto reference = [&](double x, double y) {
        double best = 0.0;
        for (int j = 0; j < target->Ny(); ++j)
            for (int i = 0; i < target->Nx(); ++i) {
                const Point v = target->Vertex(i, j);
                const double d2 = (v.x - x) * (v.x - x) + (v.y - y) * (v.y - y);
                if (d2 <= r * r)
                    best = std::max(best, v.z + std::sqrt(r * r - d2) - r);
            }
        return best;
    };
    double worst = 0.0, above = 0.0;
    std::size_t checked = 0;
    for (const auto& path : finish.paths)
        for (std::size_t k = 0; k < path.Size(); k += 7) {
            const Point p = path[k];
            const double ref = reference(p.x, p.y);
            worst = std::min(worst, p.z - ref);
            above = std::max(above, p.z - ref);
            ++checked;
        }
    CHECK(checked > 100);
    CHECK(worst > -1e-4); // single-precision drops
    CHECK(above < 1e-3);  // and it does touch

    cam::ParallelFinish cancelled({Square2d(-24, -24, 24, 24)});
    cancelled.stepover = 2.0;
    cancelled.tolerance = 0.05;
    cancelled.cutter = Ball(r);
    cancelled.progress->Kill();
    CHECK_FALSE(cancelled.Calculate(target));
    CHECK(cancelled.done);
}

TEST_CASE("ParallelFinish: a zig-zag of many lines costs what its lines cost")
{
    // Douglas-Peucker over a whole flat zig-zag splits off about one line at a time: five times the
    // lines cost eleven times as much (measured so); line by line they cost five times as much at
    // most. Drops and simplification run on the pool's one worker, so the process's time counts,
    // the least of three rounds each. Both zig-zags stay below the 100,000 points above which a
    // near-point pass goes first.
    const vx::drop_cutter ball = Ball(1.0);
    WaveTarget target;
    target.wave = 0.0;
    double y0 = 0.0;
    const std::vector<CPolyline> few = ZigZag(50, 10, 0.1, y0), many = ZigZag(50, 50, 0.1, y0);
    const auto processCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const auto cost = [&](const std::vector<CPolyline>& passes) {
        const double start = processCpu();
        std::vector<CPolyline> out;
        REQUIRE(cam::ParallelFinish::DropRaster(target, passes, out, std::make_shared<vx::progress>(), 0.01,
                                                0.0, ball, 1));
        return processCpu() - start;
    };
    double manyCost = 1e9, fewCost = 1e9;
    for (int round = 0; round < 3; ++round) {
        manyCost = std::min(manyCost, cost(many));
        fewCost = std::min(fewCost, cost(few));
    }
    const double ratio = manyCost / fewCost;
    MESSAGE("five times the lines: ", ratio, " times the time");
    CHECK(ratio < 7.0);
}

TEST_CASE("ParallelFinish: the progress moves once per percent of the drops, and a kill stops the drop")
{
    const vx::drop_cutter ball = Ball(1.0);
    const double stepover = 0.1;
    double y0 = 0.0;
    const std::vector<CPolyline> passes = ZigZag(20, 30, stepover, y0);
    const auto lineOf = [&](const Point& p) { return static_cast<int>(std::lround((p.y - y0) / stepover)); };
    int lines = 0;
    for (const Point& p : passes[0].GetPoints())
        lines = std::max(lines, lineOf(p) + 1);
    REQUIRE(lines > 250);
    const int workers = vx::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency());

    SUBCASE("progress")
    {
        // The progress each drop saw, in the order of the drops: whatever the workers hold, a drop
        // a hundredth of the drops later always sees more.
        auto progress = std::make_shared<vx::progress>();
        std::mutex lock;
        std::vector<double> seen;
        WaveTarget target;
        target.onDrop = [&](const Point&) {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(progress->GetPercentComplete());
        };
        std::vector<CPolyline> out;
        REQUIRE(cam::ParallelFinish::DropRaster(target, passes, out, progress, 0.01, 0.0, ball));
        CHECK(progress->GetPercentComplete() == 1.0);
        const std::size_t percent = seen.size() / 100;
        REQUIRE(percent > std::size_t(workers) + 1);
        std::size_t stalls = 0;
        for (std::size_t k = 0; k + percent < seen.size(); ++k)
            stalls += seen[k + percent] > seen[k] ? 0 : 1;
        CHECK(stalls == 0);
    }
    SUBCASE("kill")
    {
        // Killed from a drop half way: once the kill has returned, each worker ends the drop it
        // is in, and none starts another.
        auto progress = std::make_shared<vx::progress>();
        std::atomic<int> drops{0}, after{0};
        std::atomic<bool> killing{false}, killed{false};
        WaveTarget target;
        target.onDrop = [&](const Point& p) {
            ++drops;
            if (killed)
                ++after;
            else if (lineOf(p) >= lines / 2 && !killing.exchange(true)) {
                progress->Kill();
                killed = true;
            }
        };
        std::vector<CPolyline> out;
        CHECK_FALSE(cam::ParallelFinish::DropRaster(target, passes, out, progress, 0.01, 0.0, ball));
        CHECK(out.empty()); // a pass cut short is not kept
        MESSAGE(drops.load(), " drops, ", after.load(), " after the kill");
        CHECK(after.load() <= workers);
    }
}

TEST_CASE("ParallelFinish: the drops of a single zig-zag run on several workers at once")
{
    // The first drop waits until a drop on another thread comes: the raster is one pass, and its
    // batches once went to the pool one after another.
    double y0 = 0.0;
    const std::vector<CPolyline> passes = ZigZag(20, 10, 0.1, y0);
    std::mutex lock;
    std::condition_variable arrived;
    std::thread::id first;
    bool waiting = false, met = false;
    WaveTarget target;
    target.onDrop = [&](const Point&) {
        std::unique_lock<std::mutex> guard(lock);
        if (met)
            return;
        if (!waiting) {
            waiting = true;
            first = std::this_thread::get_id();
            arrived.wait_for(guard, std::chrono::seconds(60), [&] { return met; });
        } else if (std::this_thread::get_id() != first) {
            met = true;
            arrived.notify_all();
        }
    };
    std::vector<CPolyline> out;
    REQUIRE(cam::ParallelFinish::DropRaster(target, passes, out, std::make_shared<vx::progress>(), 0.01, 0.0,
                                            Ball(1.0), 2));
    CHECK(met);
}

TEST_CASE("ParallelFinish: any number of workers gives the same passes, the dropped points in order")
{
    // Two regions, two passes; a wavy target so that the simplification keeps inner points.
    const vx::drop_cutter ball = Ball(1.0);
    WaveTarget target;
    const std::vector<CPolyline> passes = cam::ParallelFinish::GenerateRaster(
        {Square2d(0, 0, 12, 9), Square2d(20, 0, 23, 30)}, std::make_shared<vx::progress>(), 0.1, 20.0);
    REQUIRE(passes.size() == 2);
    const auto drop = [&](int threads) {
        std::vector<CPolyline> out;
        REQUIRE(cam::ParallelFinish::DropRaster(target, passes, out, std::make_shared<vx::progress>(), 0.01,
                                                0.0, ball, threads));
        return out;
    };
    const std::vector<CPolyline> one = drop(1), five = drop(5);
    REQUIRE(one.size() == passes.size());
    REQUIRE(five.size() == passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        REQUIRE(one[i].Size() == five[i].Size());
        bool same = true;
        for (std::size_t k = 0; k < one[i].Size(); ++k)
            same = same && one[i][k].IsIdentical(five[i][k]);
        CHECK(same);

        // Every kept point is a point of the whole pass dropped at once, in its order, from its
        // first point to its last.
        CPolyline whole = passes[i];
        REQUIRE(target.SubdivideAndDropPath(whole, ball, std::make_shared<vx::progress>(), 0.0,
                                            ball.StepoverForScallop(0.01)));
        std::size_t at = 0, missing = 0;
        for (const Point& p : five[i].GetPoints()) {
            while (at < whole.Size() && !whole[at].IsIdentical(p))
                ++at;
            missing += at == whole.Size() ? 1 : 0;
        }
        CHECK(missing == 0);
        CHECK(five[i].Front().IsIdentical(whole.Front()));
        CHECK(five[i].Back().IsIdentical(whole.Back()));
        CHECK(five[i].Size() < whole.Size());
    }
}
