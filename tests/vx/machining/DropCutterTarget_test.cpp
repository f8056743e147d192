/*
 * Tests dropping a cutter onto a gridded height field, comparing the resulting tip heights and
 * point counts with independent references: a SciPy grey dilation, closed-form offsets of a plane
 * and a sphere, and counts worked out by hand. A test fills a GridTarget from a height function,
 * then sends single points, rows, linked lists or polylines through its drop, subdivision and
 * refinement calls. A progress object carries a cancel request into these calls and reports
 * completion back. Where work is split over threads, the outcome must match a reference run bit
 * for bit, so results may not depend on the split.
 */
#include "machining/DropCutterTarget.h"

#include "base/ArenaAllocator.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "droptarget_fixture.h"
#include "geom/polyline/Polyline.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <sstream>
#include <string>
#include <thread>

using testfix::GridTarget;
using vx::drop_cutter;

namespace {

std::shared_ptr<vx::progress> NewProgress()
{
    return std::make_shared<vx::progress>();
}

// Smooth but uneven in both axes, with a tilt in x, so a swapped axis or a shifted index shows up
// as a height error.
double Wave(double x, double y)
{
    return std::sin(x * 0.7) * std::cos(y * 0.5) * 2.0 + 0.1 * x;
}

// Runs f with the pool's parallel loops on one thread: called from one of the pool's own jobs,
// parallel_for runs its chunks in order on that thread.
void OnOneThread(vx::ThreadPool& pool, const std::function<void()>& f)
{
    std::promise<void> done;
    pool.AddJob([&] {
        f();
        done.set_value();
    });
    // The job holds f and done by reference, so this wait must outlast it; returning earlier would
    // leave the job with dangling references.
    done.get_future().wait();
}

} // namespace

// Over bare vertices, the tip height is the maximum, over the vertices within the cutter radius,
// of vertex height minus profile height at that distance. Grey dilation computes the same maximum,
// which gives a reference that shares no code with the target.
TEST_CASE("Points-only target equals a grey dilation with the cutter profile" * doctest::test_suite("slow"))
{
    const int n = 41;
    const double cell = 0.5;
    GridTarget target(n, n, cell, 0.0, 0.0, true);
    target.Fill(Wave);

    // Each profile has to describe the same shape as the cutter beside it. The bull has a flat
    // radius of 2.3 - 1.0 = 1.3 before its corner arc begins, and the vee rises 4.6 over a radius
    // of 2.3, hence the slope of 2.0.
    struct Case
    {
        const char* name;
        drop_cutter cutter;
        const char* profile; // python expression of the height above the tip at radius r
    } cases[] = {
        {"flat", drop_cutter(2.3, 2.3, 0, 5, 2.3, 0), "0*r"},
        {"ball", drop_cutter(2.3, 2.3, 2.3, 5, 2.3, 0), "2.3-np.sqrt(np.maximum(2.3**2-r*r,0))"},
        {"bull", drop_cutter(2.3, 2.3, 1.0, 5, 2.3, 0),
         "np.where(r<=1.3,0,1.0-np.sqrt(np.maximum(1.0-(r-1.3)**2,0)))"},
        {"vee", drop_cutter(2.3, 0, 0, 4.6, 2.3, 0), "r*2.0"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        std::ostringstream grid, heights;
        // 17 significant digits carry a double through text unchanged, so printing adds no error
        // to the comparison.
        grid.precision(17);
        heights.precision(17);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Row by row, with i running fastest: the script's reshape(n, n) relies on this to
                // put y on the first axis, as in its mgrid.
                grid << target.Z(i, j) << ' ';
                // Starts far below the wave, so the final height comes from a contact and not from
                // the start value.
                vx::cl_point p(Point(target.X(i), target.Y(j), -1000));
                target.Drop(p, c.cutter, false);
                heights << double(p.pos.z) << ' ';
            }
        // The text before '|' is the grid, the text after it the dropped heights. With R = 2.3 and
        // cell = 0.5, k is 4, so the window is 9 by 9 vertices and the footprint trims it to a
        // disc. The profile enters negated because dilation adds its structure before taking the
        // maximum. The cval of -1e9 keeps positions outside the grid from ever winning. The
        // script's n, cell and R repeat the C++ values and must change with them.
        const std::string script = std::string(R"(
import sys, numpy as np
from scipy import ndimage
n, cell, R = 41, 0.5, 2.3
data = sys.stdin.read().split('|')
z = np.array(data[0].split(), float).reshape(n, n)
h = np.array(data[1].split(), float).reshape(n, n)
k = int(R // cell)
yy, xx = np.mgrid[-k:k+1, -k:k+1] * cell
r = np.hypot(xx, yy)
prof = )") + c.profile + R"(
foot = r <= R
ref = ndimage.grey_dilation(z, footprint=foot, structure=np.where(foot, -prof, 0), mode='constant', cval=-1e9)
print(np.max(np.abs(ref - h)))
)";
        const auto result = tsupport::RunPython(script, {}, grid.str() + "|" + heights.str());
        // Must come before the parse below: without a number in the output, std::stod would throw
        // and hide the script's own error text.
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        // Heights are stored as float: about 1e-6 at these magnitudes.
        CHECK(std::stod(result.out) < 2e-6);
    }
}

TEST_CASE("Triangle targets: never below the vertices, exact over a plane, inside the sphere's offset")
{
    const int n = 31;
    const double cell = 0.4;
    // Flat, ball, bull and vee of one outer radius. The order matters, as the plane and sphere
    // checks below pick the flat by index 0 and the ball by index 1.
    const drop_cutter cutters[] = {drop_cutter(1.5, 1.5, 0, 4, 1.5, 0), drop_cutter(1.5, 1.5, 1.5, 4, 1.5, 0),
                                   drop_cutter(1.5, 1.5, 0.5, 4, 1.5, 0), drop_cutter(1.5, 0, 0, 3, 1.5, 0)};
    GridTarget wave(n, n, cell, 0, 0, false), wavePoints(n, n, cell, 0, 0, true);
    wave.Fill(Wave);
    wavePoints.Fill(Wave);
    for (const auto& cutter : cutters)
        for (int j = 0; j < n; j += 3)
            for (int i = 0; i < n; i += 3) {
                vx::cl_point full(Point(wave.X(i), wave.Y(j), -100)), points = full;
                wave.Drop(full, cutter, false);
                wavePoints.Drop(points, cutter, false);
                // A triangle contains its vertices, so adding faces and edges can only raise the
                // cutter; the margin absorbs rounding.
                CHECK(full.pos.z >= points.pos.z - 1e-6);
                CHECK(unsigned(full.undropped) == 0u);
            }

    // Plane z = 0.3x + 0.2y: flat and ball offsets are known in closed form.
    GridTarget plane(n, n, cell, -6, -6, false);
    plane.Fill([](double x, double y) { return 0.3 * x + 0.2 * y; });
    const double g = std::hypot(0.3, 0.2);
    for (double x : {-1.3, 0.0, 0.7})
        for (double y : {-0.9, 0.25}) {
            const double base = 0.3 * x + 0.2 * y;
            vx::cl_point p(Point(x, y, -100));
            plane.Drop(p, cutters[0], false);
            // The flat disc touches with its uphill rim, 1.5 away from the axis. With g = 0.3606
            // that lifts the tip 0.541 above the plane's height at (x, y).
            CHECK(p.pos.z == doctest::Approx(base + 1.5 * g).epsilon(1e-6));
            // 3 is the code for a facet contact, as opposed to a vertex.
            CHECK(unsigned(p.contact) == 3u);
            // Starts afresh because a drop only raises the point: the flat's 0.541 would otherwise
            // hide the ball's lower 0.095.
            p = vx::cl_point(Point(x, y, -100));
            plane.Drop(p, cutters[1], false);
            // The ball's centre sits 1.5 from the plane along its normal, which is 1.5 * sqrt(1 +
            // g * g) = 1.595 vertically; the tip is 1.5 below the centre.
            CHECK(p.pos.z == doctest::Approx(base + 1.5 * std::sqrt(1 + g * g) - 1.5).epsilon(1e-6));
        }

    // A faceted sphere lies inside the true one, by at most its sagitta.
    const double rs = 8.0;
    GridTarget sphere(n, n, cell, -6, -6, false);
    sphere.Fill([&](double x, double y) { return std::sqrt(rs * rs - x * x - y * y); });
    // Chord squared over eight radii, with the cell's diagonal as the chord: 0.16 * 2 / 64 =
    // 0.005, plus a little for rounding.
    const double sag = cell * cell * 2 / (8 * rs) + 1e-5;
    for (double x : {-1.0, 0.3, 1.7})
        for (double y : {-0.5, 1.1}) {
            vx::cl_point p(Point(x, y, -100));
            sphere.Drop(p, cutters[1], false);
            // The ball's centre rides on a sphere of radius 8 + 1.5. At (-1, -0.5) that gives
            // sqrt(90.25 - 1.25) - 1.5 = 7.934.
            const double exact = std::sqrt((rs + 1.5) * (rs + 1.5) - x * x - y * y) - 1.5;
            CHECK(p.pos.z <= exact + 1e-5);
            CHECK(p.pos.z >= exact - sag);
        }
}

TEST_CASE("a cancelled subdivision stops before it fills the pass: the path is left as it was")
{
    GridTarget target(21, 21, 0.5, 0, 0, false);
    target.Fill([](double, double) { return 1.0; });
    const drop_cutter ball(1, 1, 1, 2, 1, 0);
    // Ten billion pieces at this step: only a cancel seen before the filling gets through.
    CPolyline path;
    path.AddPoint(1, 1, 0);
    path.AddPoint(1e7, 1, 0);
    auto progress = NewProgress();
    progress->Kill();
    // A cancelled call still returns true, so the result alone does not tell whether the path was
    // processed.
    CHECK(target.SubdivideAndDropPath(path, ball, progress, -5, 0.001));
    REQUIRE(path.Size() == 2);
    CHECK(path.GetPoints()[1].x == 1e7);
    // Still the original 0 and not the start height -5: the cancel comes before any z is written.
    CHECK(path.GetPoints()[1].z == 0.0);

    // Not cancelled, the same kind of pass is filled and dropped.
    CPolyline shortPass;
    shortPass.AddPoint(1, 1, 0);
    shortPass.AddPoint(9, 1, 0);
    auto fresh = NewProgress();
    CHECK(target.SubdivideAndDropPath(shortPass, ball, fresh, -5, 0.001));
    // A length of 8 at step 0.001 makes 8000 pieces, and so 8001 points with both ends.
    CHECK(shortPass.Size() == 8001);
    CHECK(fresh->IsComplete());
}

TEST_CASE("Path drops, subdivision, lines and rows keep their counts")
{
    GridTarget target(21, 21, 0.5, 0, 0, false);
    target.Fill([](double, double) { return 1.0; });
    const drop_cutter ball(1, 1, 1, 2, 1, 0);
    // doctest runs the test body again from the top for each subcase, so the Kill in the last one
    // cannot leak into the others.
    auto progress = NewProgress();

    SUBCASE("subdivision rounds the number of pieces")
    {
        // At step 1.0 a length of 2.4 rounds to 2 pieces, 2.6 to 3 and 0.9 to 1; the point count
        // is one more. The pieces are then evened out, so 2.6 gives steps of 0.867, wider than
        // nothing but the requested 1.0 would suggest.
        struct Case
        {
            double length;
            std::size_t points;
        } cases[] = {{2.4, 3}, {2.6, 4}, {0.9, 2}};
        for (const auto& c : cases) {
            CPolyline path;
            path.AddPoint(1, 1, 0);
            path.AddPoint(1 + c.length, 1, 0);
            target.SubdivideAndDropPath(path, ball, progress, -5, 1.0);
            REQUIRE(path.Size() == c.points);
            if (c.points == 4)
                CHECK(path.GetPoints()[1].x == doctest::Approx(1 + 2.6 / 3));
            CHECK(path.GetPoints()[1].z == doctest::Approx(1.0));
            CHECK(progress->IsComplete());
        }
    }
    SUBCASE("lines and rows")
    {
        ArenaAllocator arena(4096);
        vx::cl_point_list line;
        target.DropLine(arena, line, Point(0, 0, 0), Point(10, 0, 0), 2.5, -5, ball);
        // 10 / 2.5 is exactly 4, yet the line gets 5 pieces: 6 points spaced 2 apart, closer than
        // the step asked for. DropRow below makes 4 pieces, or 5 points, from the same input.
        REQUIRE(line.size() == 6);
        double x = 0;
        for (auto* nd = line.begin(); nd != line.end(); nd = nd->next, x += 2)
            CHECK(nd->value->pos.x == doctest::Approx(x));

        std::vector<vx::cl_point> row;
        target.DropRow(row, Point(0, 0, 0), Point(10, 0, 0), 2.5, -5, ball);
        CHECK(row.size() == 5);
        row.clear();
        target.DropRow(row, Point(0, 0, 0), Point(0.3, 0, 0), 0.1, -5, ball); // 0.3/0.1 falls below 3
        CHECK(row.size() == 3);
        row.clear();
        // In doubles 0.4/0.1 is exactly 4, so this row has all 5 points, while the one above loses
        // a piece to rounding.
        target.DropRow(row, Point(0, 0, 0), Point(0.4, 0, 0), 0.1, -5, ball);
        CHECK(row.size() == 5);
    }
    SUBCASE("points beyond the surface keep the start height")
    {
        CPolyline path;
        path.AddPoint(5, 5, 0);
        path.AddPoint(50, 50, 0);
        CHECK(target.DropPath(path, ball, -7, progress));
        CHECK(path.GetPoints()[0].z == doctest::Approx(1.0));
        // The grid ends at 10, so nothing lies under (50, 50). The point takes the start height
        // passed in, replacing its own z of 0.
        CHECK(path.GetPoints()[1].z == -7.0);
    }
    SUBCASE("a killed drop still answers true")
    {
        CPolyline path;
        path.AddPoint(5, 5, 0);
        progress->Kill();
        CHECK(target.DropPath(path, ball, -7, progress));
        // The old z remains, not even the start height: callers must ask the progress object, not
        // the return value, whether the drop took place.
        CHECK(path.GetPoints()[0].z == 0.0);
    }
}

TEST_CASE("Refinement")
{
    const drop_cutter ball(0.5, 0.5, 0.5, 1, 0.5, 0);
    auto progress = NewProgress();

    SUBCASE("flat rows and short lists stay as they are")
    {
        GridTarget flat(21, 21, 0.5, 0, 0, false);
        flat.Fill([](double, double) { return 2.0; });
        std::vector<vx::cl_point> row;
        flat.DropRow(row, Point(1, 1, 0), Point(9, 1, 0), 1.0, -5, ball);
        const auto before = row.size();
        CHECK(flat.RefineRow(row, progress, 0.01, -5, 0.001, 0.001, ball));
        CHECK(row.size() == before);

        ArenaAllocator arena(4096);
        vx::cl_point_list list;
        flat.DropLine(arena, list, Point(1, 1, 0), Point(9, 1, 0), 8.0, -5, ball);
        // A length equal to the step again gets one piece more than the quotient: 2 pieces, 3
        // points.
        REQUIRE(list.size() == 3);
        CHECK(flat.RefinePath(arena, list, 0.1, ball, -5, progress));
        CHECK(list.size() == 3);
        CHECK(progress->IsComplete());
    }

    SUBCASE("a step gets points, identical on one and many threads")
    {
        GridTarget step(81, 21, 0.25, 0, 0, false);
        // The jump at 10.1 falls between the grid columns at 10.0 and 10.25, so the surface climbs
        // about 3 within one cell. The scaled wave keeps the rest from being flat.
        step.Fill([](double x, double y) { return (x > 10.1 ? 3.0 : 0.0) + Wave(x, y) * 0.3; });

        std::vector<vx::cl_point> row;
        step.DropRow(row, Point(0.5, 2, 0), Point(19.5, 2, 0), 1.0, -5, ball);
        const auto rowBefore = row.size();
        std::vector<vx::cl_point> rowRef = row;
        step.RefineRow(rowRef, progress, 0.01, -5, 0.01, 0.005, ball);
        CHECK(rowRef.size() > rowBefore);
        // Strictly increasing x shows that the added points went between their neighbours, in
        // order and without duplicates.
        for (std::size_t i = 1; i < rowRef.size(); ++i)
            CHECK(rowRef[i].pos.x > rowRef[i - 1].pos.x);
        // Rows are refined concurrently by the net; each must come out the same.
        std::vector<std::vector<vx::cl_point>> rows(4, row);
        std::vector<std::thread> threads;
        // Each thread refines its own copy with its own progress; the target is shared, so
        // RefineRow may not keep per-call state in it unguarded.
        for (auto& r : rows)
            threads.emplace_back([&] { step.RefineRow(r, NewProgress(), 0.01, -5, 0.01, 0.005, ball); });
        for (auto& t : threads)
            t.join();
        for (const auto& r : rows) {
            REQUIRE(r.size() == rowRef.size());
            for (std::size_t i = 0; i < r.size(); ++i)
                CHECK(std::memcmp(&r[i], &rowRef[i], sizeof(vx::cl_point)) == 0);
        }

        // Builds the same input twice, each list with its own arena, so refining one cannot
        // disturb the other.
        auto build = [&](ArenaAllocator& arena, vx::cl_point_list& list) {
            for (int k = 0; k < 4; ++k)
                step.DropLine(arena, list, Point(0.5, 1 + k, 0), Point(19.5, 1 + k, 0), 0.08, -5, ball);
        };
        vx::ThreadPool pool;
        ArenaAllocator arenaOne(1 << 16), arenaMany(1 << 16);
        vx::cl_point_list one, many;
        build(arenaOne, one);
        build(arenaMany, many);
        const auto listBefore = one.size();
        OnOneThread(pool, [&] { step.RefinePath(arenaOne, one, 0.02, ball, -5, NewProgress(), &pool); });
        step.RefinePath(arenaMany, many, 0.02, ball, -5, progress);
        CHECK(one.size() > listBefore);
        // Has to stop the test on a mismatch, since the loop below checks only the first list for
        // its end.
        REQUIRE(one.size() == many.size());
        std::size_t counted = 0;
        for (auto *a = one.begin(), *b = many.begin(); a != one.end(); a = a->next, b = b->next, ++counted)
            CHECK(std::memcmp(a->value, b->value, sizeof(vx::cl_point)) == 0);
        // Walking the links must reach as many nodes as size() reports, which catches an insertion
        // that updates only one of the two.
        CHECK(counted == one.size());

        // The same refined points go through the vector, polyline and list forms of DropPath. The
        // copies are taken before the list itself is dropped, so all start from equal positions.
        std::vector<vx::cl_point> vecOne, vecMany;
        vx::ToVector(one, vecOne);
        vecMany = vecOne;
        OnOneThread(pool, [&] { step.DropPath(vecOne, ball, -5, NewProgress(), &pool); });
        step.DropPath(vecMany, ball, -5, progress);
        CPolyline pathOne, pathMany;
        vx::ToPolyline(one, pathOne);
        vx::ToPolyline(one, pathMany);
        OnOneThread(pool, [&] { step.DropPath(pathOne, ball, -5, NewProgress(), &pool); });
        step.DropPath(pathMany, ball, -5, progress);
        step.DropPath(one, ball, -5, progress);
        REQUIRE(vecOne.size() == vecMany.size());
        std::size_t i = 0;
        for (auto* a = one.begin(); a != one.end(); a = a->next, ++i) {
            CHECK(std::memcmp(&vecOne[i], &vecMany[i], sizeof(vx::cl_point)) == 0);
            // Exact equality on purpose: the container may not influence the height, even in the
            // last bit.
            CHECK(vecOne[i].pos.z == a->value->pos.z);
            CHECK(pathOne.GetPoints()[i].IsIdentical(pathMany.GetPoints()[i]));
        }
    }
}
