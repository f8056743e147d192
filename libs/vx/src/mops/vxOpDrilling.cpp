/*
 * Turns a list of drill locations into rapid, drill and retract moves. AddLocation collects
 * positions in m_locations, Calculate shifts, filters and orders them and fills m_moves, and
 * Output passes m_moves on as it stands. Adding a location only marks the operation for
 * calculation, so the new hole reaches Output after Calculate has run again.
 */
#include "mops/vxOpDrilling.h"

#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "mops/DrillOrder.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <climits>

namespace {

// The constant exists for its initialiser, which registers the type with CMachineOp during static
// initialisation.
const bool registeredDrilling = [] {
    CMachineOp::Register(vxOpDrilling::GetTypeName(),
                         []() -> std::shared_ptr<CMachineOp> { return std::make_shared<vxOpDrilling>(); });
    return true;
}();

} // namespace

vxOpDrilling::vxOpDrilling() = default;

vxOpDrilling::~vxOpDrilling() = default;

bool vxOpDrilling::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    return OutputMoves(out, std::move(progress), m_moves, m_spotDrilling ? "Spot Drilling" : "Drilling",
                       L"Drilling");
}

std::wstring vxOpDrilling::GetDefaultDescription() const
{
    if (m_spotDrilling)
        return L"Spot Drill";
    if (!m_tool)
        return L"Drill";
    // Three decimals are kept even when they are zeros: 0.25 gives "0.250 Drill".
    return fmt::format(L"{:.3f} Drill", m_tool->GetShaftDiameter());
}

// A tool replaces a spindle speed set earlier; an empty pointer leaves that speed alone.
void vxOpDrilling::SetTool(std::shared_ptr<CTool> tool)
{
    m_tool = std::move(tool);
    if (m_tool)
        SetSpindleSpeed(m_tool->GetRpm());
    MarkForCalculation();
}

std::shared_ptr<CMachineOp> vxOpDrilling::Clone() const
{
    // The copy constructor is private, so std::make_shared could not call it.
    std::shared_ptr<vxOpDrilling> copy(new vxOpDrilling(*this));
    copy->ClearToolpath();
    return copy;
}

vx::json_value vxOpDrilling::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    out["type"].SetString(GetTypeKey());
    out["tolerance"].SetDouble(m_tolerance.GetMM());
    out["plungerate"].SetDouble(m_plungeRate.GetMM());
    out["enabled"].SetInt(m_enabled ? 1 : 0);
    // 18000 fits an int; 3000000000, possible where long has 64 bits, takes the 64-bit form
    // instead of being cut.
    if (m_spindleSpeed >= INT_MIN && m_spindleSpeed <= INT_MAX)
        out["rpm"].SetInt(static_cast<int>(m_spindleSpeed));
    else
        out["rpm"].SetInt64(m_spindleSpeed);
    if (m_tool)
        m_tool->WriteJson(out["tool"]);
    out["uuid"].SetString(GetId());
    out["description"].SetString(GetDescription());
    return out;
}

bool vxOpDrilling::ReadJson(const vx::json_value& in)
{
    double number = 0.0;
    if (in.Get("tolerance").GetDouble(number, true))
        m_tolerance = ClampTolerance(Dimension::FromMM(number));
    if (in.Get("plungerate").GetDouble(number, true))
        m_plungeRate = Dimension::FromMM(number);
    ReadIdentityJson(in);
    std::int64_t rpm = 0;
    // A number outside the range of long is ignored. The tool read below is assigned directly,
    // since SetTool would replace this speed with the tool's own.
    if (in.Get("rpm").GetInt64(rpm, true) && rpm >= LONG_MIN && rpm <= LONG_MAX)
        m_spindleSpeed = static_cast<long>(rpm);
    bool enabled = true;
    if (in.Get("enabled").GetBool(enabled, true))
        m_enabled = enabled;
    // A tool that is missing or unreadable keeps the one the operation has: a default record of
    // diameter 0 would describe itself as a "0.000 Drill".
    if (auto tool = ReadToolJson(in))
        m_tool = tool;
    return true;
}

bool vxOpDrilling::Calculate(std::shared_ptr<vx::cl_geometry>, std::shared_ptr<vx::cl_net>, vx::Bounds,
                             const MachineRegion::Polylines& region, Point origin,
                             std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    MarkForCalculation();
    m_moves.clear();
    vx::ResetKeepingKill(*progress, static_cast<int64_t>(m_locations.size()));
    progress->SetMessage(L"Offsetting Drill Locations");

    std::vector<Point> kept;
    for (const drill_location& location : m_locations) {
        // Shifted before the region test, so region has to be relative to origin: location (5, 3,
        // -2) with origin (1, 1, 0) is tested as (4, 2, -2).
        const Point p(location.xy.x - origin.x, location.xy.y - origin.y, location.z - origin.z);
        progress->Step();
        if (region.Contains(p))
            kept.push_back(p);
    }
    // Runs after the filter, so dropped locations do not affect the route, and before the moves
    // are made, because they follow this order.
    drill_order::Order(kept);

    // Three moves per location: 4 kept locations need room for 12.
    m_moves.reserve(3 * kept.size());
    for (const Point& p : kept) {
        m_moves.push_back(std::make_shared<CXYRapidMove>(Pointf(float(p.x), float(p.y), 0.0f)));
        m_moves.push_back(std::make_shared<CDrillMove>(p.z));
        m_moves.push_back(std::make_shared<CRetractMove>());
    }
    progress->SetComplete();
    // Cleared after a kill too, since the loops above do not stop for one and the moves are
    // complete.
    ClearNeedsCalculation();
    return !progress->IsKilled();
}

void vxOpDrilling::AddLocation(const Point& p)
{
    AddLocation(p.x, p.y, p.z);
}

// Stored as given, duplicates included; the origin is subtracted later, in Calculate.
void vxOpDrilling::AddLocation(double x, double y, double z)
{
    m_locations.push_back(drill_location{Point2d(x, y), z});
    MarkForCalculation();
}
