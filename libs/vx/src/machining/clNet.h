#pragma once
// The surface as the roughing cutter sees it: cutter locations dropped along equally spaced rows
// (along X) and columns (along Y) over a box, each line refined where the surface bends. Levels
// read it through span scans instead of dropping the cutter again, and a build with unchanged
// inputs keeps the net it has.
#include "geom/Bounds.h"
#include "machining/DropCutter.h"
#include "machining/cl.h"
#include <cstddef>
#include <memory>
#include <vector>

namespace vx {
class iarea_model;
class progress;
} // namespace vx

namespace cam {
class DropCutterTarget;
}

namespace vx {

class cl_net
{
public:
    explicit cl_net(double chordTolerance);
    ~cl_net();
    cl_net(const cl_net&) = delete;
    cl_net& operator=(const cl_net&) = delete;

    // False when the progress was killed before the columns were refined.
    bool Build(std::shared_ptr<cam::DropCutterTarget> target, const vx::Bounds& box, double spacing,
               double minGap, vx::drop_cutter cutter, double startZ, double flatTolerance,
               std::shared_ptr<vx::progress> progress);

    // Lowest and highest z of the points whose XY lies in region; the outputs are left alone
    // when there is none.
    bool ZRange(double* minZ, double* maxZ, bool onlyDropped, const vx::Bounds& region) const;

    // Feeds the model with the spans of every row and column where the tip stands at or above z.
    // A crossing within a pair longer than minGap is first narrowed by dropping onto the target.
    void VisitRows(vx::iarea_model& model, double z) const;

    bool IsValid() const { return rowStep > 0 && !rows.empty() && !columns.empty(); }
    std::size_t MemoryBytes() const;

    void CollectZLevelPoints(std::vector<cl_point>& out, double z) const;
    static void CalculateZLevelPoints(std::vector<cl_point>& out, const std::vector<cl_point>& line,
                                      bool isRow, double z);
    void CollectCornerPoints(std::vector<cl_point>& out, double angleDegrees);
    static void CollectCornerPoints(std::vector<cl_point>& out, std::vector<cl_point>& line, bool isColumn,
                                    double cosLimit);
    static bool IsConvexCorner(const Point& d1, const Point& d2);

    std::vector<std::vector<cl_point>> rows;
    std::vector<std::vector<cl_point>> columns;
    double tolerance;
    double rowStep = 0.0;
    double columnStep = 0.0;
    Point origin{0.0, 0.0, 0.0};
    std::shared_ptr<cam::DropCutterTarget> target;
    vx::Bounds requestBounds;
    vx::Bounds gridBounds;
    double spacing = 1.0;
    double minGap = 0.0;
    vx::drop_cutter cutter;
    double startZ = 0.0;
    double flatTolerance = 1e-4;

private:
    template <class AddSpan>
    void ScanLine(const std::vector<cl_point>& line, bool isRow, double z, double end, AddSpan add) const;
    // Where the level z crosses between a point at or above it and one below it.
    Point Crossing(Point above, Point below, double z) const;
};

} // namespace vx
