// The offset command on a line of text: the test outline laid out 19 times (about 20,000
// vertices, some fifty letters) grown and shrunk by 1 mm at tolerance 0.005, against a bare
// ClipperLib union and offset of the same paths.

#include "base/threads/progress.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/PolygonOffset.h"
#include "poly/poly.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <fstream>
#include <vector>

namespace {

// Times PolygonOffset and a plain ClipperLib union plus offset on the same contours, which Text()
// builds once and both benchmarks read. The benchmark argument picks the direction: 1 grows by 1
// mm, -1 shrinks by 1 mm. PolygonOffset takes the tolerance as it is, while the ClipperLib side
// turns it into integer units itself.
constexpr double kTolerance = 0.005;
constexpr int kCopies = 19;

const std::vector<CPolyline2d>& Text()
{
    // Built on the first call. Both benchmarks call Text() before their timed loop, so reading the
    // file is never measured.
    static const std::vector<CPolyline2d> contours = [] {
        std::ifstream in(QUARVEL_TEXT_OUTLINE);
        vx::ContourSet text;
        text.Read(in);
        std::vector<CPolyline2d> out;
        for (int copy = 0; copy < kCopies; ++copy) {
            for (const vx::Contour& c : text.contours) {
                CPolyline2d p;
                // Copies fill rows of five, 120 apart in x and 30 in y; copy 18 moves by (360,
                // 90).
                for (const Point2d& q : c.points)
                    p.Add(q.x + 120.0 * (copy % 5), q.y + 30.0 * (copy / 5));
                p.Close();
                out.push_back(p);
            }
        }
        return out;
    }();
    return contours;
}

void PolygonOffsetOfText(benchmark::State& state)
{
    const double distance = state.range(0) > 0 ? 1.0 : -1.0;
    std::size_t vertices = 0;
    for (const CPolyline2d& c : Text())
        vertices += c.Size();
    for (auto _ : state) {
        PolygonOffset offset(kTolerance);
        for (const CPolyline2d& c : Text())
            offset.AddContour(c);
        offset.Calculate(std::make_shared<vx::progress>(), distance);
        benchmark::DoNotOptimize(offset.GetResult().data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

void BareClipperUnionOffset(benchmark::State& state)
{
    const double distance = state.range(0) > 0 ? 1.0 : -1.0;
    // Scaled to 1000 units per mm outside the loop, the cast cutting toward zero.
    ClipperLib::Paths paths;
    for (const CPolyline2d& c : Text()) {
        ClipperLib::Path path;
        for (const Point2d& p : c.GetPoints())
            path.emplace_back(static_cast<ClipperLib::cInt>(p.x * 1000.0),
                              static_cast<ClipperLib::cInt>(p.y * 1000.0));
        paths.push_back(path);
    }
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths united;
        // The union orients outers and holes oppositely, which ClipperOffset needs to move both
        // the right way.
        clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        // Arc tolerance is 0.005 / 6 * 1000, about 0.83 units; the miter limit 2.0 has no effect
        // on round joins.
        ClipperLib::ClipperOffset offset(2.0, kTolerance / 6.0 * 1000.0);
        offset.AddPaths(united, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        offset.Execute(out, distance * 1000.0);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(PolygonOffsetOfText)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareClipperUnionOffset)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);
