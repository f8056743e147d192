#pragma once
// The V-carve kind of 2D operation: the centre lines of closed shapes, region by region, replayed
// as depth passes for a V cutter (taper angle above 0) or a ball-nosed cutter.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/MachineOp2d.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VCarveOp : public CMachineOp2d
{
public:
    // Inputs of at least this many points are grouped into regions at the coarser tolerance.
    static constexpr std::size_t kManyPoints = 20000;

    VCarveOp() = default;

    // Fills results (Z = clearance in mm). Always true; a kill leaves results empty.
    bool Calculate(std::shared_ptr<vx::progress> progress) override;
    // Writes the passes, each no deeper than stepdown below the previous one. Always true.
    bool Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                double safeHeight) override;
    std::wstring GetName() override { return L"V Carve Op"; }
    void ClearResults() override { results.clear(); }
    void Reset() override { ClearResults(); }
    void Hook() override {}
    const char* GetTypeKey() override { return "vcarve2d"; }
    std::vector<CPolyline>& GetResults() override { return results; }

    double GetStepdown() const { return stepdown; }
    void SetStepdown(double value) { stepdown = value; }
    void ClearInput() { input.clear(); }
    std::size_t GetInputCount() const { return input.size(); }
    const CPolyline2d& GetInput(std::size_t index) const { return input.at(index); }
    void AddPolyline(const CPolyline2d& polyline) { input.push_back(polyline); }

    // The region grouping tolerance (mm) for inputs of this many points.
    static double GroupingTolerance(std::size_t points);
    // Depth below the top for a point of clearance c, by the cutter's shape; never deeper than
    // the cutter's reach (half its shaft over tan of the taper, or its radius).
    double DepthForClearance(double c) const;

    double stepdown = 3.0;
    std::vector<CPolyline2d> input;
    std::vector<CPolyline> results;
};
