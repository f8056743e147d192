// Tessellating a 10k-vertex text outline through Tesselator against GLU called directly on the
// same contours.
#include "poly/tesselator.h"
#include "poly/poly.h"

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The test outline laid out ten times side by side, already simplified as the tesselator would.
std::vector<CPolyline2d> TextOutline()
{
    // The path comes from a macro that the build has to define.
    std::ifstream in(QUARVEL_TEXT_OUTLINE);
    vx::ContourSet text;
    text.Read(in);
    std::vector<CPolyline2d> out;
    for (int copy = 0; copy < 10; ++copy) {
        for (const vx::Contour& c : text.contours) {
            CPolyline2d p;
            // Copies sit 120 units apart in x, so a point at x = 10 lands at 370 in copy 3.
            for (const Point2d& q : c.points)
                p.Add(q.x + 120.0 * copy, q.y);
            p.Simplify(1e-4);
            out.push_back(p);
        }
    }
    return out;
}

std::size_t VertexCount(const std::vector<CPolyline2d>& contours)
{
    std::size_t n = 0;
    for (const CPolyline2d& c : contours)
        n += c.Size();
    return n;
}

// Feeds all contours as one polygon to the shared Tesselator instance: begin, add each contour,
// end, then read the triangles.
void BM_Tesselator(benchmark::State& state)
{
    const auto contours = TextOutline();
    Tesselator& t = Tesselator::Instance();
    for (auto _ : state) {
        t.BeginPolygon();
        for (const CPolyline2d& c : contours) {
            // AddContour gets a copy, so the prepared outline stays the same for the next pass;
            // the copy is timed too.
            CPolyline2d copy = c;
            t.AddContour(copy);
        }
        t.EndPolygon();
        benchmark::DoNotOptimize(t.triangles.data());
    }
    state.counters["vertices"] = double(VertexCount(contours));
    state.counters["triangles"] = double(t.triangles.size());
}
BENCHMARK(BM_Tesselator)->Unit(benchmark::kMillisecond);

// Buffers that the GLU callbacks fill and point into during a tessellation.
struct RawGlu
{
    std::vector<double> coords; // x, y, z per vertex, never moved while GLU holds pointers
    // Each new vertex has its own heap block. Growing the outer vector moves the inner ones
    // without moving their blocks, so pointers already given to GLU stay valid.
    std::vector<std::vector<double>> combined;
    std::vector<Point2d> out;
};
// The callbacks are lambdas without captures, as plain function pointers must be, so they reach
// the buffers through this. It is valid only while BM_RawGlu runs.
RawGlu* g_raw = nullptr;

void BM_RawGlu(benchmark::State& state)
{
    const auto contours = TextOutline();
    RawGlu raw;
    g_raw = &raw;
    for (const CPolyline2d& c : contours)
        for (std::size_t i = 0; i < c.Size(); ++i) // the outline holds no closing repeats
            raw.coords.insert(raw.coords.end(), {c[i].x, c[i].y, 0.0});
    GLUtesselator* tess = gluNewTess();
    // Receives the data pointer given to gluTessVertex, or the one the combine callback stored for
    // a new vertex.
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(+[](void* d) {
                        const double* p = static_cast<const double*>(d);
                        g_raw->out.emplace_back(p[0], p[1]);
                    }));
    // Does nothing, but registering it makes GLU emit separate triangles instead of fans and
    // strips. The count of out.size() / 3 depends on that.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(+[](GLboolean) {}));
    // Called when GLU needs a vertex that was not in the input, as where edges cross. Its
    // coordinates must outlive gluTessEndPolygon.
    gluTessCallback(tess, GLU_TESS_COMBINE,
                    reinterpret_cast<_GLUfuncptr>(+[](double c[3], void* [4], float[4], void** out) {
                        g_raw->combined.push_back({c[0], c[1], c[2]});
                        *out = g_raw->combined.back().data();
                    }));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    for (auto _ : state) {
        raw.out.clear();
        raw.combined.clear();
        gluTessBeginPolygon(tess, nullptr);
        // Runs on across contours, three doubles a vertex, so this loop must visit the points in
        // the order that filled coords.
        std::size_t k = 0;
        for (const CPolyline2d& c : contours) {
            gluTessBeginContour(tess);
            for (std::size_t i = 0; i < c.Size(); ++i, k += 3)
                gluTessVertex(tess, &raw.coords[k], &raw.coords[k]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        benchmark::DoNotOptimize(raw.out.data());
    }
    state.counters["triangles"] = double(raw.out.size() / 3);
    gluDeleteTess(tess);
}
BENCHMARK(BM_RawGlu)->Unit(benchmark::kMillisecond);

} // namespace
