#include "geom/polyline/Polyline.h"

#include "base/threads/progress.h"
#include "polyline_cases.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace {

CPolyline Line(std::initializer_list<Point> points)
{
    return MakePolyline<CPolyline>(points);
}

using Case = ReductionCase<CPolyline>;

std::string Raw(const CPolyline& p)
{
    return std::string(reinterpret_cast<const char*>(p.GetPoints().data()), p.Size() * sizeof(Point));
}

// Independent check through numpy: the result is a subsequence of the original that keeps both
// ends, and every original point lies within `tolerance` of the result segment spanning it.
void CheckWithinTolerance(const CPolyline& original, const CPolyline& result, double tolerance)
{
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("original.bin"), Raw(original));
    tsupport::WriteBytes(dir.file("result.bin"), Raw(result));
    const char* script = R"(
import sys, numpy as np
o = np.fromfile(sys.argv[1], dtype='<f8').reshape(-1, 3)
r = np.fromfile(sys.argv[2], dtype='<f8').reshape(-1, 3)
tol = float(sys.argv[3])
# Rows hashed to one integer each; the exact comparison below rules out false matches.
def key(a):
    u = np.ascontiguousarray(a).view(np.uint64).reshape(-1, 3)
    return u[:, 0] * np.uint64(0x9E3779B97F4A7C15) ^ u[:, 1] * np.uint64(0xC2B2AE3D27D4EB4F) ^ u[:, 2]
idx = np.nonzero(np.isin(key(o), key(r)))[0]
if len(idx) != len(r) or not np.array_equal(o[idx], r):
    print('result is not a subsequence of the original'); sys.exit(1)
if idx[0] != 0 or idx[-1] != len(o) - 1:
    print('ends not kept'); sys.exit(1)
seg = np.searchsorted(idx, np.arange(len(o)), side='right') - 1
seg = np.minimum(seg, len(idx) - 2)
a, b = o[idx[seg]], o[idx[seg + 1]]
d = b - a
dd = np.einsum('ij,ij->i', d, d)
t = np.clip(np.einsum('ij,ij->i', o - a, d) / np.where(dd == 0, 1, dd), 0, 1)
dist = np.linalg.norm(o - (a + d * t[:, None]), axis=1)
print(len(o), len(r), repr(dist.max()))
sys.exit(0 if dist.max() <= tol + 1e-12 else 2)
)";
    const auto run = tsupport::RunPython(
        script, {dir.file("original.bin"), dir.file("result.bin"), std::to_string(tolerance)});
    INFO(run.out, run.err);
    CHECK(run.exitCode == 0);
}

// The reduction as the rule states it, recursive and one point at a time: a span keeps its
// farthest inside point (the first of equals, compared by the root of the squared distance to the
// chord, or to the start when the span closes) when that lies beyond the tolerance.
void ReferenceReduce(const std::vector<Point>& p, size_t a, size_t b, double tolerance,
                     std::vector<bool>& keep)
{
    if (b - a < 2)
        return;
    const Point d = p[b] - p[a];
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    const bool closed = p[a] == p[b] || dd == 0.0;
    double best = 0.0;
    size_t at = 0;
    for (size_t i = a + 1; i < b; ++i) {
        double d2;
        if (closed) {
            d2 = p[i].DistanceSquared(p[a]);
        } else {
            const Point e = p[i] - p[a];
            const double t = std::min(1.0, std::max(0.0, (e.x * d.x + e.y * d.y + e.z * d.z) / dd));
            d2 = p[i].DistanceSquared(p[a] + d * t);
        }
        const double u = std::sqrt(d2);
        if (u > best && u > tolerance) {
            best = u;
            at = i;
        }
    }
    if (at == 0)
        return;
    keep[at] = true;
    ReferenceReduce(p, a, at, tolerance, keep);
    ReferenceReduce(p, at, b, tolerance, keep);
}

CPolyline ReferenceSimplify(const CPolyline& in, double tolerance)
{
    std::vector<Point> p;
    for (const Point& q : in.GetPoints())
        if (p.empty() || !q.IsIdentical(p.back()))
            p.push_back(q);
    std::vector<bool> keep(p.size(), false);
    keep.front() = keep.back() = true;
    ReferenceReduce(p, 0, p.size() - 1, tolerance, keep);
    CPolyline out;
    for (size_t i = 0; i < p.size(); ++i)
        if (keep[i])
            out.AddPoint(p[i]);
    return out;
}

} // namespace

TEST_CASE("PolylineSimplify: edge cases")
{
    const Case cases[] = {
        {"middle 0.01 off the chord, tolerance 0.005", Line({{0, 0, 0}, {1, 0.01, 0}, {2, 0, 0}}), 0.005, 0,
         Line({{0, 0, 0}, {1, 0.01, 0}, {2, 0, 0}})},
        {"middle 0.01 off the chord, tolerance 0.05", Line({{0, 0, 0}, {1, 0.01, 0}, {2, 0, 0}}), 0.05, 1,
         Line({{0, 0, 0}, {2, 0, 0}})},
        {"collinear", Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), 1e-6, 2,
         Line({{0, 0, 0}, {3, 0, 0}})},
        {"repeats collapse uncounted", Line({{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}}), 0.0, 0,
         Line({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})},
        {"tolerance 0 drops points exactly on their chord",
         Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {2, 4, 0}}), 0.0, 2,
         Line({{0, 0, 0}, {2, 0, 0}, {2, 4, 0}})},
        {"tolerance 0 keeps a point 1e-9 off", Line({{0, 0, 0}, {1, 1e-9, 0}, {2, 0, 0}}), 0.0, 0,
         Line({{0, 0, 0}, {1, 1e-9, 0}, {2, 0, 0}})},
        {"closed square keeps its corners", Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}),
         0.1, 0, Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})},
        // The span is closed: the far corner is measured from the start point, not from a chord.
        {"closed loop measured from its start", Line({{0, 0, 0}, {0.05, 0, 0}, {0.05, 0.05, 0}, {0, 0, 0}}),
         0.08, 2, Line({{0, 0, 0}, {0, 0, 0}})},
        {"two points", Line({{0, 0, 0}, {1, 1, 1}}), 1.0, 0, Line({{0, 0, 0}, {1, 1, 1}})},
        {"empty", CPolyline(), 1.0, 0, CPolyline()},
        // Points 1 and 2 are equally far: the earlier one splits, and then point 2 is near enough
        // to the new chord (the later one would have kept point 2 instead).
        {"tie splits at the earlier point", Line({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), 0.5, 1,
         Line({{0, 0, 0}, {1, 1, 0}, {3, 0, 0}})},
        {"a distance equal to the tolerance is within", Line({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}),
         1.0, 2, Line({{0, 0, 0}, {3, 0, 0}})},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CPolyline p = c.in;
        CHECK(p.Simplify(c.tolerance) == c.removed);
        CHECK(SamePoints(p, c.out));
    }
}

// The reduction measures several points at a time and finds the farthest without a root per
// point; it must choose exactly the points of the plain rule, ties and all.
TEST_CASE("PolylineSimplify: the same points as the plain rule")
{
    std::mt19937_64 rng(tsupport::TestSeed());
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Shape
    {
        const char* name;
        std::function<CPolyline(size_t)> make;
    };
    // Arcs as the DXF reader flattens them, with their mirror ties; noisy walks in 3D; a walk
    // that returns to its start; far from the origin; long runs of repeats.
    const Shape shapes[] = {
        {"arc",
         [&](size_t n) {
             CPolyline p;
             const double r = 0.5 + 50 * std::fabs(unit(rng)), s = unit(rng), sweep = 3.5;
             for (size_t i = 0; i < n; ++i) {
                 const double a = s + double(i) * sweep / double(n - 1);
                 p.AddPoint(10 + r * std::cos(a), -20 + r * std::sin(a), 0.0);
             }
             return p;
         }},
        {"symmetric zigzag",
         [&](size_t n) {
             CPolyline p;
             for (size_t i = 0; i < n; ++i)
                 p.AddPoint(double(i), (i % 2) ? 1.0 : 0.0, 0.0);
             return p;
         }},
        {"noisy 3D walk",
         [&](size_t n) {
             CPolyline p;
             Point q(0, 0, 0);
             for (size_t i = 0; i < n; ++i) {
                 q += Point(0.1 + 0.01 * unit(rng), 0.05 * unit(rng), 0.02 * unit(rng));
                 p.AddPoint(q);
             }
             return p;
         }},
        {"closed walk",
         [&](size_t n) {
             CPolyline p;
             for (size_t i = 0; i + 1 < n; ++i) {
                 const double a = 6.283185307179586 * double(i) / double(n - 1);
                 p.AddPoint(std::cos(a) + 0.01 * unit(rng), std::sin(a) + 0.01 * unit(rng), 0.0);
             }
             p.AddPoint(p.Front());
             return p;
         }},
        {"far from the origin",
         [&](size_t n) {
             CPolyline p;
             for (size_t i = 0; i < n; ++i)
                 p.AddPoint(1e6 + double(i) * 0.3, -1e6 + 0.02 * unit(rng), 0.0);
             return p;
         }},
        {"repeats",
         [&](size_t n) {
             CPolyline p;
             for (size_t i = 0; i < n; ++i)
                 p.AddPoint(double(i / 3), 0.04 * double((i / 3) % 5), 0.0);
             return p;
         }},
    };
    // Lengths on both sides of the four-point groups and of the 1000-point look at the node.
    const size_t lengths[] = {3, 4, 5, 6, 7, 9, 998, 1001, 1002, 1003, 2500};
    for (const Shape& shape : shapes)
        for (const size_t n : lengths)
            for (const double tolerance : {0.0, 0.01, 0.3}) {
                CAPTURE(shape.name);
                CAPTURE(n);
                CAPTURE(tolerance);
                const CPolyline in = shape.make(n);
                const CPolyline expected = ReferenceSimplify(in, tolerance);
                CPolyline plain = in;
                plain.Simplify(tolerance);
                CHECK(SamePoints(plain, expected));
                CPolyline watched = in;
                watched.Simplify(tolerance, std::make_shared<vx::progress>());
                CHECK(SamePoints(watched, expected));
            }
}

TEST_CASE("PolylineSimplify: the near-point pass starts above 100000 points")
{
    // A parabola whose every point is needed, each point written twice. The collapse of repeats
    // does not count them; the near-point pass, which runs only on longer polylines, does.
    auto build = [](size_t n) {
        CPolyline p;
        for (size_t i = 0; p.Size() < n; ++i) {
            const double x = double(i) * 0.01 - 250;
            p.AddPoint(x, x * x / 100, 0);
            if (p.Size() < n)
                p.AddPoint(x, x * x / 100, 0);
        }
        return p;
    };
    CPolyline at = build(100000), above = build(100001);
    CHECK(at.Simplify(1e-9) == 0);
    CHECK(at.Size() == 50000);
    const int removed = above.Simplify(1e-9);
    CHECK(removed == 25000); // every other pair loses a point to the pass; the rest collapse
    CHECK(above.Size() == 50001);
}

TEST_CASE("PolylineSimplify: a pending cancel survives the reset")
{
    const CPolyline in = Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    auto node = std::make_shared<vx::progress>();
    node->Kill();
    CPolyline p = in;
    CHECK(p.Simplify(0.1, node) == 0);
    CHECK(SamePoints(p, in));
    CHECK(node->IsKilled());

    // The same node, reset by its owner, runs again.
    node->Reset();
    CHECK(p.Simplify(0.1, node) == 2);
    CHECK(p.Size() == 2);

    // Without a node the call makes its own.
    p = in;
    CHECK(p.Simplify(0.1, nullptr) == 2);
    p = in;
    CHECK(p.SimplifyAndComplete(0.1, nullptr) == 2);
    p = in;
    CHECK(p.SimplifyInChunks(nullptr, 2, 0.1) == 0); // chunks of two points: nothing to drop

    auto done = std::make_shared<vx::progress>();
    p = in;
    CHECK(p.SimplifyAndComplete(0.1, done) == 2);
    CHECK(done->GetPercentComplete() == 1.0);
}

TEST_CASE("PolylineSimplify: a million-point noisy circle stays within the tolerance")
{
    auto rng = tsupport::MakeRng();
    // Noise as large as the tolerance: without the final check against the original points the
    // near-point pass and the reduction after it add up to about twice the tolerance here.
    const CPolyline circle = NoisyCircle(1000000, rng, 0.01);
    CPolyline p = circle;
    auto node = std::make_shared<vx::progress>();
    const int removed = p.SimplifyAndComplete(0.01, node);
    MESSAGE("kept ", p.Size(), " of ", circle.Size());
    CHECK(removed == int(circle.Size() - p.Size()));
    CHECK(p.Size() < circle.Size() / 10);
    CheckWithinTolerance(circle, p, 0.01);
}

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

// The lag is measured on the worker's own CPU clock, which a loaded machine does not stretch: the
// work done after the kill, not the wait for a core. CTest label "timing".
TEST_CASE("PolylineSimplify: a kill from another thread stops the work promptly" *
          doctest::test_suite("timing"))
{
    auto rng = tsupport::MakeRng();
    const CPolyline circle = NoisyCircle(1000000, rng, 0.004);

    // Unkilled, for the CPU time the whole run takes.
    CPolyline full = circle;
    const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    full.Simplify(0.001);
    const double fullSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;

    // The work done after the kill: a stretch without a look at the flag shows in every attempt,
    // while a core taken from the worker by the host now and then shows in one; so a fraction
    // passes when one of three attempts stops promptly.
    const double bound = 0.05 + fullSeconds / 10; // the run left would take at least half of fullSeconds
    for (double fraction : {0.05, 0.2, 0.5}) {
        CAPTURE(fraction);
        double best = 1e300;
        for (int attempt = 0; attempt < 3 && !(best < bound); ++attempt) {
            CPolyline p = circle;
            auto node = std::make_shared<vx::progress>();
            int result = -1;
            double end = 0.0;
            std::atomic<bool> done{false};
            std::thread worker([&] {
                result = p.Simplify(0.001, node);
                end = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                done = true;
            });
            clockid_t workerClock{};
            REQUIRE(pthread_getcpuclockid(worker.native_handle(), &workerClock) == 0);
            // Polls the worker's clock until it has done the fraction of the work. Its clock is
            // read again once the kill is set: a busy machine may hold this thread back between
            // the two.
            while (!done && cpuSeconds(workerClock) < fullSeconds * fraction)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool endedFirst = done;
            node->Kill();
            double killed = cpuSeconds(workerClock);
            worker.join();
            // A worker that ended before its clock was read has no clock left: it stopped at once.
            if (killed == 0.0)
                killed = end;
            REQUIRE_FALSE(endedFirst);
            const double lag = end - killed;
            MESSAGE("full run ", fullSeconds, " s CPU; stopped after ", lag, " s CPU more");
            best = std::min(best, lag);
            CHECK(node->IsKilled());
            if (result == 0) { // stopped by the kill: nothing was simplified past the near-point pass
                CHECK(p.Size() > full.Size());
            }
        }
        CHECK(best < bound);
    }
}

TEST_CASE("PolylineSimplify: chunks")
{
    CPolyline p;
    for (int i = 0; i < 25000; ++i)
        p.AddPoint(i * 0.001, 0, 0); // collinear: only chunk ends survive
    auto node = std::make_shared<vx::progress>();
    const int removed = p.SimplifyInChunks(node, 10000, 0.01);
    CHECK(node->GetChildCount() == 3);
    CHECK(node->GetPercentComplete() == 1.0);
    CHECK(removed == 25000 - 6);
    const double kept[] = {0, 9999, 10000, 19999, 20000, 24999};
    REQUIRE(p.Size() == 6);
    for (size_t i = 0; i < 6; ++i)
        CHECK(p[i].IsIdentical(Point(kept[i] * 0.001, 0, 0)));

    CPolyline whole;
    for (int i = 0; i < 100; ++i)
        whole.AddPoint(i, 0, 0);
    auto one = std::make_shared<vx::progress>();
    CHECK(whole.SimplifyInChunks(one, 0, 0.01) == 98);
    CHECK(one->GetChildCount() == 1);
    // The free form of the same reduction: chunks of 10 keep their joins (10 chunks, 2 ends each).
    CPolyline chunked;
    for (int i = 0; i < 100; ++i)
        chunked.AddPoint(i, 0, 0);
    CHECK(SimplifyPolylines(chunked, std::make_shared<vx::progress>(), 10, 0.01) == 80);
    CHECK(chunked.Size() == 20);

    CPolyline empty;
    CHECK(empty.SimplifyInChunks(std::make_shared<vx::progress>(), 10, 0.01) == 0);

    CPolyline untouched = whole;
    for (int i = 0; i < 100; ++i)
        untouched.AddPoint(i, 0, 0);
    const CPolyline before = untouched;
    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    CHECK(untouched.SimplifyInChunks(killed, 10, 0.01) == 0);
    CHECK(SamePoints(untouched, before));
    CHECK(killed->GetPercentComplete() == 1.0);
}

TEST_CASE("PolylineSimplify: near-point reduction")
{
    auto flag = std::make_shared<vx::kill_flag_t>();
    const Case cases[] = {
        {"three points are left alone", Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}), 1.0, 0,
         Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}})},
        // From anchor 0 the points 2 and 3 lie near segment 0-1: points 1 and 2 go, 3 stays, and
        // the next anchor is 4.
        {"a run near the first segment",
         Line({{0, 0, 0}, {1, 0, 0}, {0.5, 0.01, 0}, {1, 0.01, 0}, {5, 5, 0}, {6, 5, 0}, {9, 9, 0}}), 0.1, 2,
         Line({{0, 0, 0}, {1, 0.01, 0}, {5, 5, 0}, {6, 5, 0}, {9, 9, 0}})},
        {"tolerance 0 removes nothing", Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0.0, 0,
         Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}})},
        {"the last point stays", Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}), 0.5, 2,
         Line({{0, 0, 0}, {1, 0, 0}})},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CPolyline p = c.in;
        CHECK(p.ReduceNearPoints(flag, c.tolerance) == c.removed);
        CHECK(SamePoints(p, c.out));
    }
    CHECK(flag->TakeActivity());

    CPolyline p = cases[1].in;
    flag->killed = true;
    CHECK(p.ReduceNearPoints(flag, 0.1) == 0);
    CHECK(SamePoints(p, cases[1].in));
    CHECK(p.ReduceNearPoints(nullptr, 0.1) == 2);
}

TEST_CASE("PolylineSimplify: subdivision")
{
    CPolyline open = Line({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}});
    CPolyline closed = open;
    open.Subdivide(false, 1);
    // An open path ends before its last point.
    CHECK(SamePoints(open, Line({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}})));

    closed.Subdivide(true, 1);
    REQUIRE(closed.Size() == 9); // the closing edge of length √13 gets three inner points
    CHECK(closed[5].IsIdentical(Point(3, 2, 0)));
    CHECK(closed[6] == Point(2.25, 1.5, 0));
    CHECK(closed[8] == Point(0.75, 0.5, 0));

    // A closed contour with its repeated point keeps the repeat and gains nothing on the
    // zero-length edge back to the start.
    CPolyline square = Line({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    square.Subdivide(true, 1);
    CHECK(square.Size() == 9);
    CHECK(square.GetBack().IsIdentical(Point(0, 0, 0)));

    CPolyline same = Line({{0, 0, 0}, {3, 0, 0}});
    same.Subdivide(false, 0);
    CHECK(same.Size() == 2);
    CPolyline single = Line({{1, 2, 3}});
    single.Subdivide(false, 1);
    CHECK(single.Size() == 0);
}

TEST_CASE("PolylineSimplify: smoothing")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> jag(-0.3, 0.3);
    CPolyline wave;
    for (int i = 0; i < 200; ++i)
        wave.AddPoint(i * 0.5, std::sin(i * 0.1) * 5 + jag(rng), i * 0.01);
    const CPolyline start = wave;

    CPolyline kept = wave;
    CHECK(kept.Smooth(50, 0.001, 1.0, 1.0));
    CHECK(SamePoints(kept, start)); // keep factor 1: nothing moves

    const double drift = 0.2;
    CHECK(wave.Smooth(50, 0.001, drift, 0.3));
    CHECK(wave.GetFront().IsIdentical(start.GetFront()));
    CHECK(wave.GetBack().IsIdentical(start.GetBack()));
    double roughBefore = 0, roughAfter = 0;
    for (size_t i = 1; i + 1 < wave.Size(); ++i) {
        CHECK(wave[i].Distance2D(start[i]) < drift);
        CHECK(wave[i].z == start[i].z);
        roughBefore += std::fabs(start[i - 1].y - 2 * start[i].y + start[i + 1].y);
        roughAfter += std::fabs(wave[i - 1].y - 2 * wave[i].y + wave[i + 1].y);
    }
    CHECK(roughAfter < roughBefore * 0.9);

    CPolyline shortOne = Line({{0, 0, 0}, {1, 1, 0}});
    CHECK(shortOne.Smooth(10, 0.001, 1, 0.5));
    CHECK(SamePoints(shortOne, Line({{0, 0, 0}, {1, 1, 0}})));
    // A spike back onto its neighbour and a run of equal points do not produce NaN.
    CPolyline spike = Line({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 0, 0}, {3, 0, 0}});
    CHECK(spike.Smooth(10, 0.001, 5, 0.5));
    for (size_t i = 0; i < spike.Size(); ++i)
        CHECK(std::isfinite(spike[i].x + spike[i].y));
}

TEST_CASE("PolylineSimplify: duplicate polylines")
{
    const CPolyline a = Line({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    CPolyline reversed = a;
    reversed.Reverse();
    CPolyline shifted = a;
    shifted.Translate(0.001, 0, 0);
    CPolyline far = a;
    far.Translate(5, 0, 0);

    std::vector<CPolyline> two{far, a, shifted};
    RemoveDuplicatePolylines(two, 0.01);
    REQUIRE(two.size() == 2);
    CHECK(SamePoints(two[0], a)); // sorted by the bounds' minimum X; the later copy goes
    CHECK(SamePoints(two[1], far));

    std::vector<CPolyline> three{a, a, a};
    RemoveDuplicatePolylines(three, 0.01);
    CHECK(three.size() == 2);

    std::vector<CPolyline> backwards{a, reversed};
    RemoveDuplicatePolylines(backwards, 0.01);
    CHECK(backwards.size() == 1);

    // Without duplicates: sorted, empty polylines kept.
    std::vector<CPolyline> none{far, CPolyline(), a};
    RemoveDuplicatePolylines(none, 0.01);
    REQUIRE(none.size() == 3);
    // The empty polyline sorts at X 0 beside a, in either order: the sort is unstable.
    CHECK(std::min(none[0].Size(), none[1].Size()) == 0);
    CHECK(none[0].Size() + none[1].Size() == 3);
    CHECK(SamePoints(none[2], far));

    // With a duplicate found, empties go too.
    std::vector<CPolyline> thinned{CPolyline(), a, a, far};
    RemoveDuplicatePolylines(thinned, 0.01);
    CHECK(thinned.size() == 2);

    // A copy raised in z is a duplicate in XY, not in 3D.
    CPolyline raised = a;
    raised.Translate(0, 0, 1);
    std::vector<CPolyline> xy{a, raised}, xyz{a, raised};
    RemoveDuplicatePolylines(xy, true, 0.01);
    RemoveDuplicatePolylines(xyz, false, 0.01);
    CHECK(xy.size() == 1);
    CHECK(xyz.size() == 2);
}
