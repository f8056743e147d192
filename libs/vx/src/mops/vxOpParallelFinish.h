#pragma once
// Finishing raster: straight lines one step-over apart across the machining region, along X, along
// Y or both in turn, sampled at the scallop step, dropped onto the part, refined where the surface
// bends, cleared of the points that must not be cut (the top of the box, surfaces steeper than a
// limit) and linked by the pass linker so that the cutter stays down between neighbouring lines.

#include "machining/MachineRegion.h"
#include "machining/cl.h"
#include "mops/MachineOp.h"

#include <memory>
#include <vector>

class vxOpParallelFinish : public CMachineOp3D
{
public:
    vxOpParallelFinish();
    ~vxOpParallelFinish() override;

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    std::wstring GetDefaultDescription() const override { return L"Parallel Finish"; }
    std::shared_ptr<CMachineOp> Clone() const override;
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "parallelFinishDefaults"; }
    vx::json_value WriteJson() const override;
    // Never fails; a missing key keeps its member. "maxAngle" below 0 reads as -1 (no limit), above
    // 90 as 90; the tolerance takes the floor of SetTolerance.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return TypeKey(); }
    bool UsesRegion() const override { return true; }

    // False when the progress was killed; the moves then hold what was finished before (the X
    // raster of a two-way finish) and the operation stays marked for calculation.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;

    void SetStepover(const Dimension& stepover) { SetAndMark(m_stepover, stepover); }
    Dimension GetStepover() const { return m_stepover; }
    // Degrees; outside 0 <= angle < 90 there is no limit.
    void SetMaxAngle(double degrees) { SetAndMark(m_maxAngle, degrees); }
    double GetMaxAngle() const { return m_maxAngle; }
    void SetLimitSurfaceAngle(bool on) { SetAndMark(m_limitSurfaceAngle, on); }
    bool GetLimitSurfaceAngle() const { return m_limitSurfaceAngle; }
    // 0 lines along X, 1 along Y, 2 along X and then along Y.
    void SetDirection(int direction) { SetAndMark(m_direction, direction); }
    int GetDirection() const { return m_direction; }
    void SetDontMachineTop(bool on) { SetAndMark(m_dontMachineTop, on); }
    bool GetDontMachineTop() const { return m_dontMachineTop; }
    // Workers of the drops; 0 (the default) takes one per hardware thread. Not part of the JSON.
    void SetThreadCount(int threads) { m_threads = threads; }

    // Of the last calculation: raster paths dropped (a path runs along the boundary from one line to
    // the next), and their points after refinement.
    std::size_t GetRasterPathCount() const { return m_rasterPaths; }
    std::size_t GetRasterPointCount() const { return m_rasterPoints; }
    const vx::Bounds& GetBounds() const { return m_bounds; }

    static const char* TypeKey() { return "parallelfinish"; }
    static std::shared_ptr<CMachineOp> Create();

    // Marks (the exclusion mark, bit 26) the points that must not be cut for steepness: no contact,
    // a flagged contact, a surface or a climb steeper than the limit. Nothing without the limit.
    void MarkSteepPoints(vx::cl_point_list& list) const;
    // Appends the unmarked runs of the list longer than 2 s with at least 3 points; a run of at
    // least 4 points that follows a marked point continues the last kept run across a gap shorter
    // than s.
    static void SplitIntoRuns(std::vector<std::vector<vx::cl_point*>>& runs, const vx::cl_point_list& list,
                              double s);

private:
    vxOpParallelFinish(const vxOpParallelFinish&) = default;

    bool CalculateRaster(const std::shared_ptr<vx::cl_geometry>& geometry, const vx::Bounds& box,
                         const MachineRegion::Polylines& jobRegion, const Point& origin, bool alongX,
                         const std::shared_ptr<vx::progress>& progress);

    Dimension m_stepover{Dimension::Inch, 0.1};
    int m_direction = 0;
    double m_maxAngle = -1.0;
    bool m_limitSurfaceAngle = false;
    bool m_dontMachineTop = false;
    vx::Bounds m_bounds;
    int m_threads = 0;
    std::size_t m_rasterPaths = 0;
    std::size_t m_rasterPoints = 0;
};
