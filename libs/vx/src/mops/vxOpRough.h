#pragma once
// Roughing in flat levels from the top of the box down to just above the lowest point the cutter
// reaches: each level cuts the area the cutter can enter at its height (read from the cutter
// location net) inside the machining region, with raster lines or offset rings, optionally lifted
// onto the part within the level's band, and entered by a plunge, a ramp or a helix.

#include "machining/DropCutter.h"
#include "machining/MachineRegion.h"
#include "mops/MachineOp.h"

#include <memory>
#include <vector>

class CPolyline;

class vxOpRough : public CMachineOp3D
{
public:
    vxOpRough();
    ~vxOpRough() override;

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    std::wstring GetDefaultDescription() const override { return L"Rough Operation"; }
    void ClearToolpath() override;
    std::shared_ptr<CMachineOp> Clone() const override;
    bool IsFinishing() const override { return false; }
    const char* GetDefaultsKey() const override { return "roughDefaults"; }
    vx::json_value WriteJson() const override;
    // False when one of the lengths, "enabled", "conformal", "contourPath", "rpm" or "millType" is
    // missing or unreadable; the rest is still stored. The entry angle is read as written.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return GetStaticTypeKey(); }
    bool UsesRegion() const override { return true; }

    // Throws vx::Exception without a tool. False when cancelled, while the net is built or during
    // the levels: the operation then stays marked for calculation.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;

    // One level at height z with the band above it, the approach offset w and the tolerance t (all
    // millimetres); appends its moves. False when the progress was killed before its pockets, or
    // when called outside Calculate (no net).
    bool CalculateLevel(double z, double step, double w, double t, std::shared_ptr<vx::progress> progress);

    void SetStepover(const Dimension& stepover) { SetAndMark(m_stepover, stepover); }
    Dimension GetStepover() const { return m_stepover; }
    void SetStepdown(const Dimension& stepdown) { SetAndMark(m_stepdown, stepdown); }
    Dimension GetStepdown() const { return m_stepdown; }
    void SetStockToLeave(const Dimension& stock) { SetAndMark(m_stockToLeave, stock); }
    Dimension GetStockToLeave() const { return m_stockToLeave; }
    // 1 to 89 degrees; marks only on a change.
    void SetEntryAngle(double degrees);
    double GetEntryAngle() const { return m_entryAngle; }
    void SetEnableRamping(bool on);
    bool GetEnableRamping() const { return m_enableRamping; }
    // 0 winds the helix entries the other way.
    void SetMillType(int type) { SetAndMark(m_millType, type); }
    int GetMillType() const { return m_millType; }
    void SetConformal(bool on) { SetAndMark(m_conformal, on); }
    bool GetConformal() const { return m_conformal; }
    void SetContourPath(bool on) { SetAndMark(m_contourPath, on); }
    bool GetContourPath() const { return m_contourPath; }

    const MachineRegion::Polylines& GetCalcRegion() const { return m_calcRegion; }
    const vx::Bounds& GetBounds() const { return m_bounds; }
    double GetNetSpacing() const { return m_netSpacing; }
    const vx::drop_cutter& GetDropCutter() const { return m_dropCutter; }

    // Kind of entry for a path start with ramping on, D the larger of the tool's and its shaft's
    // diameter: a ramp when the cutter, dropped on a circle of 0.45 D about the start, rises more
    // than t above it, or when a boundary lies nearer than 0.95 D in XY; otherwise a helix.
    enum class Entry
    {
        Ramp,
        Helix
    };
    Entry ChooseEntry(const vx::cl_geometry& geometry, const vx::drop_cutter& cutter, const Point& start,
                      const std::vector<CPolyline>& boundaries, double t) const;

    static const char* GetStaticTypeKey() { return "parallelrough"; }
    static std::shared_ptr<CMachineOp> CreateInstance();

protected:
    vxOpRough(const vxOpRough&) = default;
    // For kinds built on this one: the public setter keeps a tool once one is set.
    void ResetTool() { m_tool.reset(); }

private:
    void AppendPath(CPolyline& path, double z, double step, double w, double t,
                    const std::vector<CPolyline>& boundaries);
    void AppendEntry(const CPolyline& path, double entryTop, const std::vector<CPolyline>& boundaries);

    Dimension m_stepover{Dimension::Inch, 0.1};
    Dimension m_stepdown{Dimension::Inch, 0.01};
    Dimension m_stockToLeave{Dimension::Inch, 0.01};
    double m_entryAngle = 3.0;
    int m_millType = 1;
    bool m_conformal = true;
    bool m_contourPath = false;
    bool m_enableRamping = false;

    std::shared_ptr<vx::cl_net> m_net;
    std::shared_ptr<vx::cl_geometry> m_geometry;
    vx::Bounds m_bounds;
    vx::drop_cutter m_dropCutter;
    double m_toleranceMM = 0.0;
    MachineRegion::Polylines m_calcRegion;
    double m_netSpacing = 0.0;
};
