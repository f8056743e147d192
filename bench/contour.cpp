// The contour of a sign, 30 letters with counters (about 50,000 vertices), cut outside with a 6 mm
// cutter, against a bare ClipperLib offset of the same outlines.

#include "base/threads/progress.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/ContourOp.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

namespace {

// Both benchmarks take their outlines from Sign(), which builds them once through Ring(), so they
// offset the same geometry. ContourOfSign creates an operation and feeds it the polylines inside
// the timed loop, while BareClipperOffset converts them to integer paths beforehand and times only
// the ClipperLib work. kRadius sets the cutter for both.
constexpr double kTolerance = 0.01;
constexpr double kRadius = 3.0;

// A wobbly ring: enough bumps that every vertex matters to the offset.
CPolyline2d Ring(double cx, double cy, double radius, int points, bool clockwise)
{
    CPolyline2d p;
    for (int i = 0; i < points; ++i) {
        // Negating the angle walks the ring backwards, which gives a counter the opposite winding
        // to its letter.
        const double a = 2.0 * M_PI * i / points * (clockwise ? -1.0 : 1.0);
        const double r = radius * (1.0 + 0.08 * std::sin(7.0 * a));
        p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    p.Close();
    return p;
}

const std::vector<CPolyline2d>& Sign()
{
    static const std::vector<CPolyline2d> shapes = [] {
        std::vector<CPolyline2d> out;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 10; ++col) {
                const double cx = 30.0 + 60.0 * col;
                const double cy = 50.0 + 100.0 * row;
                // The letter reaches at most 22 * 1.08 = 23.76 mm from its centre, 26.76 after the
                // offset, under half the 60 mm column pitch, so neighbours stay apart. The counter
                // is at least 9 * 0.92 = 8.28 mm in radius, so the 3 mm offset does not close it.
                out.push_back(Ring(cx, cy, 22.0, 1200, false));
                out.push_back(Ring(cx, cy, 9.0, 470, true));
            }
        return out;
    }();
    return shapes;
}

void ContourOfSign(benchmark::State& state)
{
    for (auto _ : state) {
        ContourOp op;
        op.tool.diameter = 2.0 * kRadius;
        op.tolerance = kTolerance;
        op.SetOffsetDir(1);
        for (const CPolyline2d& s : Sign())
            op.AddClosedPath(s);
        op.Calculate(std::make_shared<vx::progress>());
        benchmark::DoNotOptimize(op.GetResults().data());
    }
}

void BareClipperOffset(benchmark::State& state)
{
    ClipperLib::Paths paths;
    for (const CPolyline2d& s : Sign()) {
        ClipperLib::Path path;
        // ClipperLib works on integers, so a millimetre becomes 1000 units; the cast drops the
        // rest, 1.2349 becoming 1234.
        for (const Point2d& p : s.GetPoints())
            path.emplace_back(static_cast<ClipperLib::cInt>(p.x * 1000.0),
                              static_cast<ClipperLib::cInt>(p.y * 1000.0));
        paths.push_back(path);
    }
    for (auto _ : state) {
        ClipperLib::ClipperOffset offset(2.0, kTolerance / 6.0);
        offset.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        // The distance must use the same scale as the paths: 3 mm is 3000 units.
        offset.Execute(out, kRadius * 1000.0);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(ContourOfSign)->Unit(benchmark::kMillisecond);
BENCHMARK(BareClipperOffset)->Unit(benchmark::kMillisecond);
