#pragma once
// The reference jobs of the simulation benchmarks on a 300 x 300 x 19 mm stock: a 2D sign
// (zig-zag pockets with a 6.35 mm end mill, circle profiles, V-carved strokes; about 150k moves)
// and a 3D ball raster over a wavy surface (about 500k moves).
#include "geom/Primitives.h"
#include "simulation/cutting/Cutsim.h"
#include "simulation/cutting/CutterShape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace sim {
namespace {

constexpr double kTop = 19.0;
constexpr double kStockSide = 300.0;

struct Move
{
    Point from;
    Point to;
    int shape; // index into the job's shapes
};

struct Job
{
    std::vector<CutterShape> shapes;
    std::vector<Move> moves;
};

inline const Job& Sign()
{
    static const Job job = [] {
        Job j;
        j.shapes.push_back(CutterShape::flat(3.175, 20));
        auto vbit = CutterShape::flat(0.05, 20);
        vbit.setTaper(45, 6.0);
        j.shapes.push_back(vbit);
        auto add = [&](Point a, Point b, int s) { j.moves.push_back({a, b, s}); };
        // Pockets: zig-zag rows in 3 mm steps, two depths, moves of 2 mm.
        for (int pocket = 0; pocket < 4; ++pocket) {
            const double x0 = 20 + (pocket % 2) * 140, y0 = 20 + (pocket / 2) * 140;
            for (double depth : {16.0, 13.0}) {
                add(Point(x0, y0, kTop + 5), Point(x0, y0, depth), 0);
                for (int row = 0; row < 40; ++row) {
                    const double y = y0 + row * 3.0;
                    for (int k = 0; k < 60; ++k) {
                        const double a = row % 2 ? 120 - k * 2.0 : k * 2.0;
                        const double b = row % 2 ? a - 2.0 : a + 2.0;
                        add(Point(x0 + a, y, depth), Point(x0 + b, y, depth), 0);
                    }
                }
                add(Point(x0, y0 + 117, depth), Point(x0, y0 + 117, kTop + 5), 0);
            }
        }
        // Profiles: circles of 0.2 mm chords.
        for (int c = 0; c < 6; ++c) {
            const double cx = 40 + c * 45, cy = 150, r = 15;
            const int n = static_cast<int>(2 * M_PI * r / 0.2);
            for (int k = 0; k < n; ++k) {
                const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
                add(Point(cx + r * std::cos(a0), cy + r * std::sin(a0), 12),
                    Point(cx + r * std::cos(a1), cy + r * std::sin(a1), 12), 0);
            }
        }
        // V-carving: strokes of 0.1 mm moves whose depth swells and shrinks.
        while (j.moves.size() < 150000) {
            const std::size_t k = j.moves.size();
            const double t = static_cast<double>(k) * 0.1;
            const double x = 10 + std::fmod(t, 280.0);
            const double y = 10 + 2.0 * static_cast<double>(static_cast<int>(t / 280.0) % 140);
            const double z = kTop - 1.5 - std::sin(t * 0.7);
            add(Point(x, y, z), Point(x + 0.1, y + 0.05 * std::sin(t), z + 0.02), 1);
        }
        return j;
    }();
    return job;
}

inline const Job& Raster()
{
    static const Job job = [] {
        Job j;
        j.shapes.push_back(CutterShape::ball(3.0, 20));
        auto surface = [](double x, double y) { return 12 + 3 * std::sin(x / 23) * std::cos(y / 17); };
        for (int row = 0; row < 600 && j.moves.size() < 500000; ++row) {
            const double y = row * 0.5;
            Point last(0, y, surface(0, y));
            for (int k = 1; k <= 833; ++k) {
                const double x = k * 0.36;
                const Point next(x, y, surface(x, y));
                j.moves.push_back({last, next, 0});
                last = next;
            }
        }
        return j;
    }();
    return job;
}

inline void CutJob(Cutsim& sim, const Job& job, std::size_t count)
{
    int shape = -1;
    for (std::size_t i = 0; i < count && i < job.moves.size(); ++i) {
        const auto& m = job.moves[i];
        if (m.shape != shape) {
            shape = m.shape;
            sim.setTool(job.shapes[static_cast<std::size_t>(shape)]);
        }
        sim.cutSegment(m.from, m.to, shape);
    }
}

// Each stamp a job's moves make, in order: the cutter's segment, then the cone's of a tapered one.
template <class Visit> void ForEachStamp(const Job& job, Visit&& visit)
{
    for (const auto& m : job.moves) {
        const auto& s = job.shapes[static_cast<std::size_t>(m.shape)];
        if (s.kindCode() == 2)
            visit(ballmill_segment(m.from, m.to, s.radius));
        else
            visit(endmill_segment(m.from, m.to, s.radius));
        if (s.taperAngle != 0)
            visit(taper_segment(m.from, m.to, s.coneBaseRadius, s.coneTopRadius, s.coneBaseHeight,
                                s.coneHeight));
    }
}

// The columns i0..i1 and rows j0..j1 a stamp's extent covers on a square field of PIXELS pixels of
// size PIXEL from the origin.
struct PixelSpan
{
    int i0, i1, j0, j1;
};
inline PixelSpan StampPixels(const cut_tool_pixel& stamp, double pixel, int pixels)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stamp.extent(x0, y0, x1, y1);
    return {std::max(0, static_cast<int>(std::floor(x0 / pixel + 0.5))),
            std::min(pixels - 1, static_cast<int>(std::floor(x1 / pixel + 0.5))),
            std::max(0, static_cast<int>(std::floor(y0 / pixel + 0.5))),
            std::min(pixels - 1, static_cast<int>(std::floor(y1 / pixel + 0.5)))};
}

} // namespace
} // namespace sim
