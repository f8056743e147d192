// The polygon-set wrappers against ClipperLib alone on a text-outline-sized input: a few hundred
// glyph-like contours (outer rings with holes), about 50k vertices, united with a copy of itself
// shifted by a fraction of a stroke, as a bold or shadow effect does.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/ClipperAdapter.h"
#include "poly/clipper_poly.h"
#include "poly/clipper_poly2.h"
#include "poly/gpc_poly.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Builds synthetic text-like outlines and times Booleans and offsets on them, through the
// polygon-set classes and through plain ClipperLib calls. An Outline holds two parallel vectors:
// holes[i] tells whether contours[i] is a hole, so both must grow together. RawPaths turns an
// Outline into integer paths and MakeSet turns it into a set class, both before the timed loop, so
// conversion of the input is not measured. The closing group does the same with scattered circles,
// which BooleanTree takes directly and RawOf copies for ClipperLib.
struct Outline
{
    std::vector<CPolyline> contours; // with z, for the z-carrying case
    std::vector<bool> holes;
};

// Wavy closed ring around (cx, cy): a glyph stroke boundary with many small segments.
CPolyline WavyRing(double cx, double cy, double r, int n, double phase, bool cw, double z)
{
    CPolyline p;
    // Stops before k = n, so the first point is not repeated at the end and the closing edge is
    // implied.
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n * (cw ? -1.0 : 1.0);
        // The factor stays between 0.89 and 1.11. Because 7 and 23 are whole numbers, both waves
        // fit a full turn and the ring meets itself without a step.
        const double rr = r * (1.0 + 0.08 * std::sin(7.0 * a + phase) + 0.03 * std::sin(23.0 * a));
        p.AddPoint(cx + rr * std::cos(a), cy + rr * std::sin(a), z);
    }
    return p;
}

// 12 lines of 14 glyphs: 168 outer rings of 190 vertices and 168 holes of 110: 50,400 vertices.
Outline Text(double dx, double dy, double z)
{
    Outline o;
    for (int line = 0; line < 12; ++line)
        for (int g = 0; g < 14; ++g) {
            // Glyph centres are 7.3 apart along a line, and each line lies 11 below the one
            // before.
            const double cx = g * 7.3 + dx, cy = -line * 11.0 + dy;
            o.contours.push_back(WavyRing(cx, cy, 3.6, 190, g + line, false, z));
            o.holes.push_back(false);
            // The hole reaches at most 1.7 * 1.11, about 1.89, from a centre moved by about 0.22,
            // so it stays inside the outer ring, whose radius never falls below 3.6 * 0.89, about
            // 3.20.
            o.contours.push_back(WavyRing(cx + 0.2, cy - 0.1, 1.7, 110, g * line, true, z));
            o.holes.push_back(true);
        }
    return o;
}

// Multiplies x and y by scale and drops z. With round set, coordinates go to the nearest unit;
// otherwise the cast cuts toward zero, so -0.7 becomes 0 instead of -1.
ClipperLib::Paths RawPaths(const Outline& o, double scale, bool round)
{
    ClipperLib::Paths paths;
    for (std::size_t i = 0; i < o.contours.size(); ++i) {
        ClipperLib::Path path;
        for (const Point& p : o.contours[i].GetPoints())
            path.emplace_back(static_cast<ClipperLib::cInt>(round ? std::round(p.x * scale) : p.x * scale),
                              static_cast<ClipperLib::cInt>(round ? std::round(p.y * scale) : p.y * scale));
        // Orientation is true for an outer ring, so a result equal to the hole flag means the ring
        // runs the wrong way. The even-odd Booleans ignore direction, but the raw offset benchmark
        // depends on it.
        if (ClipperLib::Orientation(path) == o.holes[i])
            ClipperLib::ReversePath(path);
        paths.push_back(std::move(path));
    }
    return paths;
}

// The Polyline argument decides what reaches the set: CPolyline2d strips z from the contour,
// CPolyline keeps it. Set needs a default constructor and AddContour(polyline, hole).
template <class Set, class Polyline> Set MakeSet(const Outline& o)
{
    Set s;
    for (std::size_t i = 0; i < o.contours.size(); ++i)
        s.AddContour(Polyline(o.contours[i]), o.holes[i]);
    return s;
}

// Built on first use and kept until the program ends, so the returned reference stays valid. The
// callers ask for it before their timed loop.
const Outline& A()
{
    static const Outline o = Text(0, 0, 0);
    return o;
}
// The same outline as A() moved by (0.35, -0.2), about 0.40 in length, so most edges of the two
// operands run close together and cross often.
const Outline& B()
{
    static const Outline o = Text(0.35, -0.2, 0);
    return o;
}
// Same x and y as A(), with z at 1.5.
const Outline& AZ()
{
    static const Outline o = Text(0, 0, 1.5);
    return o;
}
// Same x and y as B(). Its z of -0.5 differs from the 1.5 in AZ(), so the two operands disagree in
// z wherever their edges cross.
const Outline& BZ()
{
    static const Outline o = Text(0.35, -0.2, -0.5);
    return o;
}

// The tree flag selects two things at once: rounding of the input coordinates and a PolyTree
// result in place of flat paths.
void RawBoolean(benchmark::State& state, ClipperLib::ClipType type, double scale, bool tree)
{
    const ClipperLib::Paths a = RawPaths(A(), scale, tree), b = RawPaths(B(), scale, tree);
    for (auto _ : state) {
        // A new Clipper per iteration puts AddPaths inside the measured time and keeps paths from
        // piling up between runs.
        ClipperLib::Clipper c;
        c.AddPaths(a, ClipperLib::ptSubject, true);
        c.AddPaths(b, ClipperLib::ptClip, true);
        if (tree) {
            ClipperLib::PolyTree solution;
            c.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            benchmark::DoNotOptimize(solution.Total());
        } else {
            ClipperLib::Paths solution;
            c.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            benchmark::DoNotOptimize(solution.data());
        }
    }
}

void BM_RawClipper_Union(benchmark::State& state)
{
    RawBoolean(state, ClipperLib::ctUnion, 1000.0, false);
}
BENCHMARK(BM_RawClipper_Union)->Unit(benchmark::kMillisecond);

void BM_clipper_poly_Union(benchmark::State& state)
{
    const vx::clipper_poly a = MakeSet<vx::clipper_poly, CPolyline2d>(A());
    const vx::clipper_poly b = MakeSet<vx::clipper_poly, CPolyline2d>(B());
    // Reading the contour count gives DoNotOptimize a value that depends on the result, so the
    // union cannot be dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::clipper_poly::Union(a, b).NumContours());
}
BENCHMARK(BM_clipper_poly_Union)->Unit(benchmark::kMillisecond);

// The same with every vertex carrying z, which the result keeps.
void BM_clipper_poly_UnionWithZ(benchmark::State& state)
{
    const vx::clipper_poly a = MakeSet<vx::clipper_poly, CPolyline>(AZ());
    const vx::clipper_poly b = MakeSet<vx::clipper_poly, CPolyline>(BZ());
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::clipper_poly::Union(a, b).NumContours());
}
BENCHMARK(BM_clipper_poly_UnionWithZ)->Unit(benchmark::kMillisecond);

// Baseline of gpc_poly: the polygon-tree Boolean at the same fine scale.
void BM_RawClipper_UnionTreeFine(benchmark::State& state)
{
    // At 1e10 the lowest line, near y = -125, lands around -1.25e12. That is beyond the range
    // where ClipperLib manages with 64-bit products, so it switches to slower 128-bit arithmetic.
    RawBoolean(state, ClipperLib::ctUnion, 1e10, true);
}
BENCHMARK(BM_RawClipper_UnionTreeFine)->Unit(benchmark::kMillisecond);

void BM_gpc_poly_Union(benchmark::State& state)
{
    const vx::gpc_poly a = MakeSet<vx::gpc_poly, CPolyline2d>(A());
    const vx::gpc_poly b = MakeSet<vx::gpc_poly, CPolyline2d>(B());
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::gpc_poly::Union(a, b).NumContours());
}
BENCHMARK(BM_gpc_poly_Union)->Unit(benchmark::kMillisecond);

void BM_RawClipper_Offset(benchmark::State& state)
{
    // The paths go to the offset without a union first, so the directions set in RawPaths are what
    // tell holes from outer rings.
    const ClipperLib::Paths a = RawPaths(A(), 1000.0, false);
    for (auto _ : state) {
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPaths(a, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths solution;
        // 250 units at scale 1000 is 0.25, the distance the two wrapper offsets are given.
        offset.Execute(solution, 250.0);
        benchmark::DoNotOptimize(solution.data());
    }
}
BENCHMARK(BM_RawClipper_Offset)->Unit(benchmark::kMillisecond);

void BM_clipper_poly_Offset(benchmark::State& state)
{
    const vx::clipper_poly a = MakeSet<vx::clipper_poly, CPolyline2d>(A());
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::clipper_poly::Offset(a, 0.25).NumContours());
}
BENCHMARK(BM_clipper_poly_Offset)->Unit(benchmark::kMillisecond);

// clipper_poly2 against the same ClipperLib calls, every vertex carrying z.
template <ClipperLib::ClipType Type> void BM_RawClipper_Boolean(benchmark::State& state)
{
    // RawPaths passes on x and y alone, so the z values enter only the clipper_poly2 runs.
    RawBoolean(state, Type, 1000.0, false);
}
BENCHMARK_TEMPLATE(BM_RawClipper_Boolean, ClipperLib::ctUnion)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RawClipper_Boolean, ClipperLib::ctIntersection)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RawClipper_Boolean, ClipperLib::ctDifference)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RawClipper_Boolean, ClipperLib::ctXor)->Unit(benchmark::kMillisecond);

// Op is a template argument, so each operation becomes its own benchmark. Only static functions
// with exactly this signature fit.
template <clipper_poly2 (*Op)(const clipper_poly2&, const clipper_poly2&)>
void BM_clipper_poly2_Boolean(benchmark::State& state)
{
    const clipper_poly2 a = MakeSet<clipper_poly2, CPolyline>(AZ());
    const clipper_poly2 b = MakeSet<clipper_poly2, CPolyline>(BZ());
    for (auto _ : state)
        benchmark::DoNotOptimize(Op(a, b).Size());
}
BENCHMARK_TEMPLATE(BM_clipper_poly2_Boolean, &clipper_poly2::Union)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_clipper_poly2_Boolean, &clipper_poly2::Intersection)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_clipper_poly2_Boolean, &clipper_poly2::Difference)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_clipper_poly2_Boolean, &clipper_poly2::Xor)->Unit(benchmark::kMillisecond);

void BM_clipper_poly2_Offset(benchmark::State& state)
{
    const clipper_poly2 a = MakeSet<clipper_poly2, CPolyline>(AZ());
    for (auto _ : state)
        benchmark::DoNotOptimize(clipper_poly2::Offset(a, 0.25).Size());
}
BENCHMARK(BM_clipper_poly2_Offset)->Unit(benchmark::kMillisecond);

// The difference of the text outline minus its shifted copy: the nested result the polygon set
// keeps (each contour oriented by its nesting) against one ClipperLib call.
void BM_RawClipper_DifferenceText(benchmark::State& state)
{
    RawBoolean(state, ClipperLib::ctDifference, 1000.0, false);
}
BENCHMARK(BM_RawClipper_DifferenceText)->Unit(benchmark::kMillisecond);

void BM_clipper_poly_DifferenceText(benchmark::State& state)
{
    // The copy covers most of each stroke, so a minus b leaves mainly thin slivers along one side
    // of the boundaries.
    const vx::clipper_poly a = MakeSet<vx::clipper_poly, CPolyline2d>(A());
    const vx::clipper_poly b = MakeSet<vx::clipper_poly, CPolyline2d>(B());
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::clipper_poly::Difference(a, b).NumContours());
}
BENCHMARK(BM_clipper_poly_DifferenceText)->Unit(benchmark::kMillisecond);

// 1,000 circles of 96 vertices scattered so that they overlap in clumps, split into two operands
// of 500: the even-odd union has many outer boundaries with holes and islands nested in them.
std::vector<vx::clip::Paths> Circles()
{
    // The fixed seed makes each call return the same circles, so the benchmarks that call
    // Circles() separately still work on equal input.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0.0, 160.0), radius(2.0, 7.0);
    std::vector<vx::clip::Paths> operands(2);
    for (int i = 0; i < 1000; ++i) {
        // The draws happen in the order x, y, radius; changing it would change the whole scene.
        const double cx = at(rng), cy = at(rng), r = radius(rng);
        vx::clip::Path path;
        for (int k = 0; k < 96; ++k) {
            const double a = 2.0 * M_PI * k / 96;
            path.push_back(
                {vx::clip::ToUnits(cx + r * std::cos(a)), vx::clip::ToUnits(cy + r * std::sin(a)), 0});
        }
        // Even i goes to the first operand and odd i to the second. Circles within one operand
        // overlap too, and under even-odd filling an area covered twice becomes a hole.
        operands[static_cast<std::size_t>(i % 2)].push_back(std::move(path));
    }
    return operands;
}

// Copies coordinates that are already integer units, without scaling or rounding, so ClipperLib
// gets exactly the points BooleanTree gets. The third member of each point is left out.
ClipperLib::Paths RawOf(const vx::clip::Paths& paths)
{
    ClipperLib::Paths out;
    for (const vx::clip::Path& path : paths) {
        ClipperLib::Path p;
        for (const vx::clip::IntPoint& q : path)
            p.emplace_back(q.X, q.Y);
        out.push_back(std::move(p));
    }
    return out;
}

void BM_RawClipper_UnionCircles(benchmark::State& state)
{
    const std::vector<vx::clip::Paths> c = Circles();
    const ClipperLib::Paths a = RawOf(c[0]), b = RawOf(c[1]);
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(a, ClipperLib::ptSubject, true);
        clipper.AddPaths(b, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(solution.data());
    }
}
BENCHMARK(BM_RawClipper_UnionCircles)->Unit(benchmark::kMillisecond);

// ClipperLib's own tree of the same union, for reference.
void BM_RawClipper_UnionCirclesPolyTree(benchmark::State& state)
{
    const std::vector<vx::clip::Paths> c = Circles();
    const ClipperLib::Paths a = RawOf(c[0]), b = RawOf(c[1]);
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(a, ClipperLib::ptSubject, true);
        clipper.AddPaths(b, ClipperLib::ptClip, true);
        // Asking for a PolyTree makes ClipperLib also work out which contour lies inside which, a
        // cost the flat-path run above does not have.
        ClipperLib::PolyTree solution;
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(solution.Total());
    }
}
BENCHMARK(BM_RawClipper_UnionCirclesPolyTree)->Unit(benchmark::kMillisecond);

void BM_BooleanTree_UnionCircles(benchmark::State& state)
{
    const std::vector<vx::clip::Paths> c = Circles();
    std::size_t contours = 0;
    for (auto _ : state) {
        const vx::clip::FlaggedPaths tree = vx::clip::BooleanTree(vx::clip::ClipType::Union, c[0], c[1]);
        // Overwritten, not added up: the input is the same in each iteration, so the counter
        // reports the contours of one union.
        contours = tree.paths.size();
        benchmark::DoNotOptimize(tree.paths.data());
    }
    state.counters["contours"] = double(contours);
}
BENCHMARK(BM_BooleanTree_UnionCircles)->Unit(benchmark::kMillisecond);

} // namespace
