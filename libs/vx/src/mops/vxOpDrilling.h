#pragma once
// Drilling of given locations, each to its own depth, in a short travel order: every location
// inside the job's region becomes a rapid to it, one drill move to its Z and a retract (no
// pecking). Needs no tool, geometry or net; the locations are not part of the JSON form.

#include "mops/MachineOp.h"

#include <memory>
#include <string>
#include <vector>

class vxOpDrilling : public CMachineOp3D
{
public:
    struct drill_location
    {
        Point2d xy;
        double z = 0.0;
    };

    vxOpDrilling();
    ~vxOpDrilling() override;

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    // "Spot Drill", or the tool's shaft diameter in its own unit as "0.125 Drill"; "Drill" for an
    // operation without a tool.
    std::wstring GetDefaultDescription() const override;
    // Stores an empty pointer too; a tool brings its spindle speed.
    void SetTool(std::shared_ptr<CTool> tool) override;
    std::shared_ptr<CMachineOp> Clone() const override;
    // Drilling has one rate: the feed rate is the plunge rate.
    Dimension GetFeedrate() const override { return m_plungeRate; }
    void SetFeedrate(const Dimension& rate) override { m_plungeRate = rate; }
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "drillingDefaults"; }
    // "enabled" travels as the number 1 or 0.
    vx::json_value WriteJson() const override;
    // Never fails; keys that are missing or unreadable keep what the operation had.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return GetTypeName(); }
    bool UsesRegion() const override { return false; }
    bool NeedsGeometry() const override { return false; }

    // Keeps the locations inside region (after moving them by -origin), orders them and records
    // their moves. The toolpath is always complete; false only tells that progress was killed.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;
    bool SetRegion(const MachineRegion::Polylines&) override { return true; }
    void ClearRegion() override {}

    void AddLocation(const Point& p);
    void AddLocation(double x, double y, double z);
    const std::vector<drill_location>& GetLocations() const { return m_locations; }
    void SetSpotDrilling(bool on) { SetAndMark(m_spotDrilling, on); }
    bool IsSpotDrilling() const { return m_spotDrilling; }
    std::size_t GetMoveCount() const { return m_moves.size(); }

    static const char* GetTypeName() { return "drilling"; }

private:
    vxOpDrilling(const vxOpDrilling&) = default;

    std::vector<drill_location> m_locations;
    bool m_spotDrilling = false;
};
