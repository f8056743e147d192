/*
 * Checks the operations that rewrite a 2D polyline in place: Simplify, Subdivide and Smooth. Small
 * tables pin exact results, including ties, limits and degenerate input, and work on a copy of the
 * row's input because the call changes it. Noisy random polylines are checked by properties
 * instead, such as kept end points and a bounded distance from the original. One case runs the
 * reduction on a thread with little stack, to show that its nesting does not grow with the number
 * of points.
 */
#include "geom/polyline/Polyline2d.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

CPolyline2d Line(std::initializer_list<Point2d> points)
{
    CPolyline2d out;
    for (const Point2d& p : points)
        out.AddPoint(p);
    return out;
}

// Sizes are compared first, so the loop cannot index past the shorter list. The default eps
// absorbs rounding from divided segments; passing 0 asks for identical positions, which suits
// operations that only keep or drop points.
bool Same(const CPolyline2d& a, const std::vector<Point2d>& b, double eps = 1e-12)
{
    if (a.Size() != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i].Distance(b[i]) > eps)
            return false;
    return true;
}

// Runs `body` on a thread with a small stack: work whose nesting grows with the input overflows it.
void RunOnSmallStack(const std::function<void()>& body)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the body has to travel through the void pointer. The const removed for that trip is put
    // back by the cast inside.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // Stopping the test here when no thread starts keeps pthread_join away from an unset handle.
    REQUIRE(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) == 0);
    // The thread holds only a pointer to body and writes to the caller's locals, so it has to
    // finish before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST_CASE("Polyline2dSimplify: Douglas-Peucker cases")
{
    struct Row
    {
        const char* name;
        CPolyline2d in;
        double tolerance;
        std::int64_t removed;
        std::vector<Point2d> out;
    };
    // A point goes when its distance is at most the tolerance. Distance is taken to the segment,
    // not to the endless line: (12,0) lies on the line through (0,0) and (10,0) but 2 beyond its
    // end, so tolerance 1 keeps it. If only two points are left and they are within the tolerance
    // of each other, the second goes too, which is why three close points report 2 removed.
    const Row rows[] = {
        {"bump below tolerance", Line({{0, 0}, {5, 0.05}, {10, 0}}), 0.1, 1, {{0, 0}, {10, 0}}},
        {"bump above tolerance", Line({{0, 0}, {5, 0.05}, {10, 0}}), 0.01, 0, {{0, 0}, {5, 0.05}, {10, 0}}},
        {"exactly at tolerance goes", Line({{0, 0}, {5, 0.5}, {10, 0}}), 0.5, 1, {{0, 0}, {10, 0}}},
        {"closed square keeps its corners",
         Line({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
         0.1,
         0,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"closed square loses side midpoints",
         Line({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}}),
         0.1,
         4,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"two close points become one", Line({{0, 0}, {0.05, 0}}), 0.1, 1, {{0, 0}}},
        {"two distant points stay", Line({{0, 0}, {1, 0}}), 0.1, 0, {{0, 0}, {1, 0}}},
        {"reduced to two close points", Line({{0, 0}, {0.01, 0.02}, {0.05, 0}}), 0.1, 2, {{0, 0}}},
        {"segment, not line: beyond the end",
         Line({{0, 0}, {12, 0}, {10, 0}}),
         1.0,
         0,
         {{0, 0}, {12, 0}, {10, 0}}},
        {"one point", Line({{3, 3}}), 1.0, 0, {{3, 3}}},
        {"empty", Line({}), 1.0, 0, {}},
        // (5,1) and (19,1) are both exactly 1 from the chord; the first splits, and (19,1) is then
        // within 0.95 of (5,1)-(20,0). Splitting at (19,1) first would keep it and drop (5,1).
        {"first of equals splits",
         Line({{0, 0}, {5, 1}, {19, 1}, {20, 0}}),
         0.95,
         1,
         {{0, 0}, {5, 1}, {20, 0}}},
    };
    for (const Row& r : rows) {
        INFO(r.name);
        CPolyline2d p = r.in;
        CHECK(p.Simplify(r.tolerance) == r.removed);
        // Compared with eps 0, because points that survive must keep their coordinates unchanged.
        CHECK(Same(p, r.out, 0.0));
    }
}

TEST_CASE("Polyline2dSimplify: every dropped point lies within the tolerance of the result")
{
    auto rng = tsupport::MakeRng();
    std::normal_distribution<double> noise(0.0, 0.05);
    // The 500 steps of 0.0126 make just over one full turn of radius 20. The tolerance is twice
    // the standard deviation of the noise, so some points go and others have to stay.
    for (int round = 0; round < 20; ++round) {
        CPolyline2d p;
        for (int i = 0; i < 500; ++i) {
            const double a = i * 0.0126;
            p.AddPoint(20 * std::cos(a) + noise(rng), 20 * std::sin(a) + noise(rng));
        }
        const CPolyline2d original = p;
        const double tolerance = 0.1;
        const std::int64_t removed = p.Simplify(tolerance);
        CHECK(removed == std::int64_t(original.Size() - p.Size()));
        CHECK(p[0].IsIdentical(original[0]));
        CHECK(p.GetBack().IsIdentical(original.GetBack()));
        // Dropped points are measured against the finished polyline; the extra 1e-12 leaves room
        // for rounding only.
        for (size_t i = 0; i < original.Size(); ++i)
            CHECK(p.DistanceTo(original[i]) <= tolerance + 1e-12);
    }
}

TEST_CASE("Polyline2dSimplify: a reduction that splits next to its start every time stays shallow")
{
    // Alternating points with shrinking amplitude: each span splits at its first inside point, so
    // a recursive reduction would nest once per point.
    const int n = 12000;
    CPolyline2d zig;
    // The amplitude falls from 2 to just above 1 while the sign alternates, so neighbours stay
    // more than 2 apart in y and tolerance 0.01 has nothing to remove.
    for (int i = 0; i < n; ++i)
        zig.AddPoint(i, (i % 2 ? -1.0 : 1.0) * (2.0 - double(i) / n));
    // Starts at a value that Simplify should not return, so a body that never ran cannot pass as 0
    // removed.
    std::int64_t removed = -1;
    // 256 KiB shared by 12000 nested calls would leave under 22 bytes for each, too little for a
    // stack frame.
    RunOnSmallStack([&] { removed = zig.Simplify(0.01); });
    CHECK(removed == 0);
    CHECK(zig.Size() == size_t(n));
}

TEST_CASE("Polyline2dSimplify: subdivision")
{
    const double third = 10.0 / 3.0;
    struct Row
    {
        const char* name;
        CPolyline2d in;
        bool closed;
        double step;
        std::vector<Point2d> out;
    };
    // A segment is cut into length / step pieces, rounded up: 10 / 4 gives three pieces of 10/3,
    // and 10 / 10 gives one, so nothing is inserted. Each segment contributes its start and its
    // inner points but not its end. The open form therefore loses the last point, and a single
    // open point leaves an empty polyline. A step of 0 or less inserts nothing, yet the open form
    // still drops its last point, unlike CPolyline, which keeps both ends at step 0.
    const Row rows[] = {
        {"closed subdivides the closing segment",
         Line({{0, 0}, {10, 0}}),
         true,
         4,
         {{0, 0}, {third, 0}, {2 * third, 0}, {10, 0}, {2 * third, 0}, {third, 0}}},
        {"open drops the last point",
         Line({{0, 0}, {10, 0}}),
         false,
         4,
         {{0, 0}, {third, 0}, {2 * third, 0}}},
        {"closed, step 0", Line({{0, 0}, {10, 0}, {10, 10}}), true, 0, {{0, 0}, {10, 0}, {10, 10}}},
        {"open, step 0", Line({{0, 0}, {10, 0}, {10, 10}}), false, 0, {{0, 0}, {10, 0}}},
        {"negative step", Line({{0, 0}, {10, 0}}), true, -1, {{0, 0}, {10, 0}}},
        {"step exactly the length", Line({{0, 0}, {10, 0}, {20, 0}}), false, 10, {{0, 0}, {10, 0}}},
        {"repeated closing point adds nothing there",
         Line({{0, 0}, {4, 0}, {4, 4}, {0, 0}}),
         true,
         5,
         {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 0}}},
        {"ring with point 0 appended, open form",
         Line({{0, 0}, {4, 0}, {4, 4}, {0, 0}}),
         false,
         5,
         {{0, 0}, {4, 0}, {4, 4}, {2, 2}}},
        {"zero-length segment", Line({{1, 1}, {1, 1}, {3, 1}}), false, 1, {{1, 1}, {1, 1}, {2, 1}}},
        {"single point, closed", Line({{1, 1}}), true, 1, {{1, 1}}},
        {"single point, open", Line({{1, 1}}), false, 1, {}},
        {"empty", Line({}), true, 1, {}},
    };
    for (const Row& r : rows) {
        INFO(r.name);
        CPolyline2d p = r.in;
        p.Subdivide(r.closed, r.step);
        CHECK(Same(p, r.out));
    }
}

TEST_CASE("Polyline2dSimplify: smoothing moves the sharpest interior points towards their chord")
{
    const CPolyline2d spike = Line({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}});
    struct Row
    {
        const char* name;
        std::int64_t passes;
        double minMove, maxDeviation, keep;
        Point2d middle;
    };
    // The middle point (2,1) would move by 1, to (2,0) on the chord of its neighbours. The keep
    // factor is the share of the old position that remains, so 0.5 stops at y = 0.5. A move beyond
    // maxDeviation is refused as a whole, not shortened to the limit, and one below minMove is
    // skipped. Zero or negative passes still return true.
    const Row rows[] = {
        {"pulled onto the chord", 5, 0.001, 2.0, 0.0, {2, 0}},
        {"half way with keep 0.5", 1, 0.001, 2.0, 0.5, {2, 0.5}},
        {"keep 1 leaves it", 5, 0.001, 2.0, 1.0, {2, 1}},
        {"too far from the original", 5, 0.001, 0.5, 0.0, {2, 1}},
        {"move below the minimum", 5, 2.0, 2.0, 0.0, {2, 1}},
        {"no passes", 0, 0.001, 2.0, 0.0, {2, 1}},
        {"negative passes", -3, 0.001, 2.0, 0.0, {2, 1}},
    };
    for (const Row& r : rows) {
        INFO(r.name);
        CPolyline2d p = spike;
        CHECK(p.Smooth(r.passes, r.minMove, r.maxDeviation, r.keep));
        CHECK(Same(p, {{0, 0}, {1, 0}, r.middle, {3, 0}, {4, 0}}));
    }

    // Fewer than three points, and points that all coincide (NaN ratios), stay as they are.
    for (CPolyline2d p : {Line({}), Line({{1, 1}}), Line({{0, 0}, {5, 5}}), Line({{2, 2}, {2, 2}, {2, 2}})}) {
        const CPolyline2d before = p;
        CHECK(p.Smooth(10, 0.001, 1.0, 0.0));
        CHECK(Same(p, before.GetPoints(), 0.0));
    }

    // A noisy line gets smoother and every point stays within the allowed deviation.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    CPolyline2d noisy;
    for (int i = 0; i < 200; ++i)
        noisy.AddPoint(i * 0.5, jitter(rng));
    const CPolyline2d before = noisy;
    // Sums the absolute second differences of y. The points are evenly spaced in x, so a straight
    // line would score 0. Writing the limit as i + 1 < Size() avoids unsigned wrap-around on an
    // empty polyline.
    auto roughness = [](const CPolyline2d& p) {
        double sum = 0;
        for (size_t i = 1; i + 1 < p.Size(); ++i)
            sum += std::fabs(p[i - 1].y - 2 * p[i].y + p[i + 1].y);
        return sum;
    };
    CHECK(noisy.Smooth(50, 1e-4, 0.15, 0.3));
    CHECK(roughness(noisy) < roughness(before));
    CHECK(noisy[0].IsIdentical(before[0]));
    CHECK(noisy.GetBack().IsIdentical(before.GetBack()));
    // Measured from the positions before the first pass, so the limit covers the drift of all 50
    // passes together.
    for (size_t i = 0; i < noisy.Size(); ++i)
        CHECK(noisy[i].Distance(before[i]) < 0.15);
}
