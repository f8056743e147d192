#pragma once
// Parts for the pencil finish tests and benchmark: facet models on a cutter-location geometry, a
// region around a box, and the passes of a move list.

#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "machining/cl_geometry.h"
#include "mops/Move.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace pencil_fixture {

// A facet model over [x0, x1] x [y0, y1]; kills the given node at the first side probe (the only
// drops that skip flagged objects), so a test can cancel after the net build.
class Model : public vx::cl_geometry
{
public:
    Model(double x0, double y0, double x1, double y1, long cells = 100)
        : vx::cl_geometry(cells, cells, x0, y0, x1, y1, 1e-6)
    {}

    void Quad(const Point& a, const Point& b, const Point& c, const Point& d)
    {
        AddTriangle(a, b, c, false);
        AddTriangle(a, c, d, false);
    }
    // A block standing on z0 with its top at z1, walls included.
    void Block(double x0, double y0, double x1, double y1, double z0, double z1)
    {
        Quad(Point(x0, y0, z1), Point(x1, y0, z1), Point(x1, y1, z1), Point(x0, y1, z1));
        Quad(Point(x0, y0, z0), Point(x1, y0, z0), Point(x1, y0, z1), Point(x0, y0, z1));
        Quad(Point(x1, y0, z0), Point(x1, y1, z0), Point(x1, y1, z1), Point(x1, y0, z1));
        Quad(Point(x1, y1, z0), Point(x0, y1, z0), Point(x0, y1, z1), Point(x1, y1, z1));
        Quad(Point(x0, y1, z0), Point(x0, y0, z0), Point(x0, y0, z1), Point(x0, y1, z1));
    }
    // A square frame: the ring between the half-sizes inner and outer about the origin.
    void Frame(double inner, double outer, double z0, double z1)
    {
        Block(-outer, -outer, outer, -inner, z0, z1);
        Block(-outer, inner, outer, outer, z0, z1);
        Block(-outer, -inner, -inner, inner, z0, z1);
        Block(inner, -inner, outer, inner, z0, z1);
    }
    void Done() { BuildBuckets(std::make_shared<vx::progress>()); }

    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const override
    {
        ++drops;
        if (skipFlagged) {
            ++probes;
            if (killOnProbe)
                killOnProbe->Kill();
        }
        return vx::cl_geometry::Drop(p, cutter, skipFlagged);
    }

    mutable std::atomic<long> drops{0};
    mutable std::atomic<long> probes{0};
    std::shared_ptr<vx::progress> killOnProbe;
};

inline CPolylinef Rect(double x0, double y0, double x1, double y1)
{
    return CPolylinef({float(x0), float(y0), 0}, {float(x1), float(y0), 0}, {float(x1), float(y1), 0},
                      {float(x0), float(y1), 0});
}

inline MachineRegion::Polylines RegionOf(const vx::Bounds& box)
{
    return MachineRegion::Polylines({Rect(box.GetMin().x, box.GetMin().y, box.GetMax().x, box.GetMax().y)});
}

// The points of each rapid-to-retract group of feed moves, in order.
inline std::vector<std::vector<Point>> Passes(const MoveList& moves)
{
    std::vector<std::vector<Point>> passes;
    for (const auto& m : moves) {
        if (std::dynamic_pointer_cast<CXYRapidMove>(m)) {
            passes.emplace_back();
            continue;
        }
        if (auto linear = std::dynamic_pointer_cast<CMultiLinearMove>(m))
            for (const Pointf& p : linear->Points())
                passes.back().emplace_back(p);
    }
    return passes;
}

} // namespace pencil_fixture
