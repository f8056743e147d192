/*
 * Keeps the settings that machine operations share, creates the kinds by name and writes their
 * calculated moves to an output stream. A kind registers a factory in the map behind Registry;
 * loading takes "type" from the JSON, has Create call that factory and hands the same object to
 * the new operation's ReadJson. The tool, tolerance and region setters here mark the operation,
 * which tells a caller that the stored moves are out of date. OutputMoves replays a move list
 * under a progress that can cancel it.
 */
#include "mops/MachineOp.h"

#include "base/serial/json_value.h"
#include "base/str.h"
#include "base/threads/progress.h"
#include "base/uniqueid.h"
#include "geom/json_archive.h"
#include "machining/Output.h"
#include "machining/Tool.h"

#include <map>

namespace {

// Built on first use, so it exists before the first static registration runs, whatever the order
// in which the kinds' files are initialised. Filled before main and only read afterwards.
std::map<std::string, CMachineOp::Factory>& Registry()
{
    static std::map<std::string, CMachineOp::Factory> registry;
    return registry;
}

constexpr std::size_t kShortestTrustedId = 6;

} // namespace

CMachineOp::CMachineOp() : m_id(vx::MakeUniqueId("MOP")) {}

CMachineOp::~CMachineOp() = default;

std::shared_ptr<const CTool> CMachineOp::GetConstTool() const
{
    return GetTool();
}

void CMachineOp::SetFeedrateMM(double rate)
{
    SetFeedrate(Dimension::FromMM(rate));
}

void CMachineOp::SetPlungeRateMM(double rate)
{
    SetPlungeRate(Dimension::FromMM(rate));
}

// The size limit also catches an empty id, so reading JSON that yields no "uuid" text ends with a
// fresh one. "MOP12" has 5 characters and is replaced, "MOP123" has 6 and is kept.
void CMachineOp::SetId(const std::string& id)
{
    m_id = id.size() < kShortestTrustedId ? vx::MakeUniqueId("MOP") : id;
}

void CMachineOp::NewId()
{
    m_id = vx::MakeUniqueId("MOP");
}

std::wstring CMachineOp::GetDescription() const
{
    return m_description.empty() ? GetDefaultDescription() : m_description;
}

CMachineOp3D* CMachineOp::ToMachineOp3D(CMachineOp* op)
{
    return dynamic_cast<CMachineOp3D*>(op);
}

const CMachineOp3D* CMachineOp::ToMachineOp3D(const CMachineOp* op)
{
    return dynamic_cast<const CMachineOp3D*>(op);
}

CMachineOp2D* CMachineOp::ToMachineOp2D(CMachineOp* op)
{
    return dynamic_cast<CMachineOp2D*>(op);
}

const CMachineOp2D* CMachineOp::ToMachineOp2D(const CMachineOp* op)
{
    return dynamic_cast<const CMachineOp2D*>(op);
}

void CMachineOp::Register(const char* name, Factory factory)
{
    Registry()[name] = factory;
}

std::shared_ptr<CMachineOp> CMachineOp::Create(const std::string& name)
{
    const auto& registry = Registry();
    const auto it = registry.find(name);
    // A name registered with a null factory counts as unknown; without the second test the call
    // below would go through a null pointer.
    if (it == registry.end() || it->second == nullptr)
        return nullptr;
    return it->second();
}

std::shared_ptr<CMachineOp> CMachineOp::CreateFromJson(const vx::json_value& in)
{
    std::string type;
    if (!in.Get("type").GetString(type))
        type.clear();
    std::shared_ptr<CMachineOp> op = Create(type);
    if (!op || !op->ReadJson(in))
        return nullptr;
    return op;
}

std::vector<std::string> CMachineOp::RegisteredNames()
{
    std::vector<std::string> names;
    for (const auto& entry : Registry())
        names.push_back(entry.first);
    return names;
}

// The comparison is a negated >= so that NaN, which fails it, gets the floor too. 0.0005 mm
// becomes 0.001 mm, while 0.02 mm is returned unchanged.
Dimension CMachineOp::ClampTolerance(const Dimension& tolerance)
{
    // An unset value must not pass as a tiny one: it becomes the floor as well.
    if (!tolerance.IsSet() || !(tolerance.GetMM() >= kMinToleranceMM))
        return Dimension::FromMM(kMinToleranceMM);
    return tolerance;
}

void CMachineOp::ReadIdentityJson(const vx::json_value& in)
{
    std::string id;
    in.Get("uuid").GetString(id);
    SetId(id);
    std::wstring text;
    if (in.Get("description").GetString(text) && !text.empty())
        SetDescription(text);
}

std::shared_ptr<CTool> CMachineOp::ReadToolJson(const vx::json_value& in)
{
    auto tool = std::make_shared<CTool>();
    if (!tool->ReadJson(in.Get("tool")))
        return nullptr;
    return tool;
}

// The spindle speed stays at its default of 5000 here, whatever the tool says; taking over the
// tool's rpm is left to SetTool.
CMachineOp3D::CMachineOp3D(std::shared_ptr<CTool> tool, const Dimension& feedrate,
                           const Dimension& plungeRate)
    : m_feedrate(feedrate), m_plungeRate(plungeRate), m_tool(std::move(tool))
{}

bool CMachineOp3D::SetRegion(const MachineRegion::Polylines& region)
{
    // Passing the operation's own region back in is allowed: the copy is skipped, but the
    // operation is still marked.
    if (&region != &m_region) {
        m_region.outer = region.outer;
        m_region.islands = region.islands;
    }
    MarkForCalculation();
    return true;
}

void CMachineOp3D::ClearRegion()
{
    m_region.Clear();
    MarkForCalculation();
}

void CMachineOp3D::SetTool(std::shared_ptr<CTool> tool)
{
    if (tool) {
        m_tool = std::move(tool);
        // Reads through m_tool because the move above has emptied tool. The rpm replaces any speed
        // set earlier, so a speed that differs from the tool's must be set after the tool.
        SetSpindleSpeed(m_tool->GetRpm());
    }
    MarkForCalculation();
}

void CMachineOp3D::SetTolerance(const Dimension& tolerance)
{
    m_tolerance = ClampTolerance(tolerance);
    MarkForCalculation();
}

void CMachineOp3D::WriteCommonJson(vx::json_value& out) const
{
    out["type"].SetString(GetTypeKey());
    out["tolerance"].SetDouble(m_tolerance.GetMM());
    out["feedrate"].SetDouble(m_feedrate.GetMM());
    out["plungerate"].SetDouble(m_plungeRate.GetMM());
    out["rpm"].SetInt64(m_spindleSpeed);
    out["enabled"].SetBool(m_enabled);
    out["uuid"].SetString(GetId());
    out["description"].SetString(GetDescription());
    if (m_tool)
        m_tool->WriteJson(out["tool"]);
}

bool CMachineOp::OutputMoves(COutput& out, std::shared_ptr<vx::progress> progress, const MoveList& moves,
                             const char* comment, const std::wstring& progressText) const
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    if (IsEnabled() && IsOutputEnabled()) {
        // A cancel given before the output started must still stop it.
        vx::ResetKeepingKill(*progress, static_cast<int64_t>(moves.size()));
        progress->SetMessage(progressText);
        out.Comment(comment);
        for (const auto& move : moves) {
            move->Output(out);
            // The step follows the move, so that move is already in out when Step refuses; the
            // return then skips SetComplete.
            if (!progress->Step())
                return false;
        }
    }
    // A disabled operation gets here as well: it writes nothing, not even the comment, and still
    // counts as done.
    progress->SetComplete();
    return true;
}

namespace vx {
namespace json_archive {

bool MachineOp(json_value& v, int direction, std::shared_ptr<CMachineOp>& op)
{
    // A failed load leaves op empty, so the operation it pointed to before is not kept as a
    // fallback.
    if (direction == kLoad)
        op = CMachineOp::CreateFromJson(v);
    else if (op)
        v = op->WriteJson();
    return op != nullptr;
}

} // namespace json_archive
} // namespace vx
