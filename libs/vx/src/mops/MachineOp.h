#pragma once
// The 3D machine operations: one class family made by type name through a process-wide registry
// that each kind fills from a static initialiser. An operation keeps its calculated cut as move
// records and writes them into any move stream on request. The job calls only this interface.
//
// Recalculation marks: a new tool, tolerance or region marks the operation; rates, spindle speed
// and the enable switches do not. A successful Calculate clears the mark.
// Lengths are Dimensions (inch by default); numbers given without a unit are millimetres.

#include "base/dimension.h"
#include "geom/Bounds.h"
#include "geom/Primitives.h"
#include "machining/MachineRegion.h"
#include "mops/Move.h"

#include <memory>
#include <string>
#include <vector>

class COutput;
class CTool;
namespace vx {
class cl_geometry;
class cl_net;
class json_value;
class progress;
} // namespace vx

class CMachineOp3D;
class CMachineOp2D;

class CMachineOp
{
public:
    using Factory = std::shared_ptr<CMachineOp> (*)();

    CMachineOp();
    virtual ~CMachineOp();

    // Writes the moves, after one comment naming the kind, while enabled and output-enabled.
    // False when the progress is killed while writing; what was written stays written.
    virtual bool Output(COutput& out, std::shared_ptr<vx::progress> progress) = 0;
    virtual std::wstring GetDefaultDescription() const = 0;
    virtual void ClearToolpath() = 0;
    virtual std::shared_ptr<CTool> GetTool() const = 0;
    virtual std::shared_ptr<const CTool> GetConstTool() const;
    virtual void SetTool(std::shared_ptr<CTool> tool) = 0;
    virtual long GetSpindleSpeed() const = 0;
    virtual void SetSpindleSpeed(long rpm) = 0;
    // Same kind, every member copied (id included), without moves.
    virtual std::shared_ptr<CMachineOp> Clone() const = 0;
    virtual Dimension GetFeedrate() const = 0;
    virtual void SetFeedrate(const Dimension& rate) = 0;
    virtual void SetFeedrateMM(double rate);
    virtual Dimension GetPlungeRate() const = 0;
    virtual void SetPlungeRate(const Dimension& rate) = 0;
    virtual void SetPlungeRateMM(double rate);
    virtual Dimension GetTolerance() const = 0;
    // Below the floor of 0.001 mm the floor is stored.
    virtual void SetTolerance(const Dimension& tolerance) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual void SetOutputEnabled(bool on) = 0;
    virtual bool IsOutputEnabled() const = 0;
    virtual bool IsFinishing() const = 0;
    virtual const char* GetDefaultsKey() const = 0;
    // A JSON object; "type" names the kind, lengths are millimetres.
    virtual vx::json_value WriteJson() const = 0;
    virtual bool ReadJson(const vx::json_value& in) = 0;
    // The name the kind is registered under.
    virtual const char* GetTypeKey() const = 0;
    virtual bool UsesRegion() const = 0;
    // Whether the calculation drops a cutter onto the job's geometry (drilling does not).
    virtual bool NeedsGeometry() const { return true; }

    std::string GetId() const { return m_id; }
    // Ids of 5 characters or fewer are not trusted to be unique: a fresh one is stored instead.
    void SetId(const std::string& id);
    void NewId();
    // The user's text, or the kind's default text when that is empty.
    std::wstring GetDescription() const;
    void SetDescription(const std::wstring& text) { m_description = text; }
    void MarkForCalculation() { m_needsCalculation = true; }
    void ClearNeedsCalculation() { m_needsCalculation = false; }
    bool NeedsCalculation() const { return m_needsCalculation; }

    static CMachineOp3D* ToMachineOp3D(CMachineOp* op);
    static const CMachineOp3D* ToMachineOp3D(const CMachineOp* op);
    static CMachineOp2D* ToMachineOp2D(CMachineOp* op);
    static const CMachineOp2D* ToMachineOp2D(const CMachineOp* op);

    // A second registration under a name replaces the first.
    static void Register(const char* name, Factory factory);
    // Empty for a name nobody registered (names compare byte by byte, case counts).
    static std::shared_ptr<CMachineOp> Create(const std::string& name);
    // Create of "type", then ReadJson of the same object; empty when either fails.
    static std::shared_ptr<CMachineOp> CreateFromJson(const vx::json_value& in);
    // The registered names in the registry's (byte) order.
    static std::vector<std::string> RegisteredNames();

    // The smallest tolerance an operation accepts.
    static constexpr double kMinToleranceMM = 0.001;
    static Dimension ClampTolerance(const Dimension& tolerance);

protected:
    CMachineOp(const CMachineOp&) = default;
    CMachineOp& operator=(const CMachineOp&) = default;

    // Takes the id from "uuid" and the description from "description" when that is not empty.
    void ReadIdentityJson(const vx::json_value& in);
    // The tool of "tool"; empty when it is missing or does not read.
    static std::shared_ptr<CTool> ReadToolJson(const vx::json_value& in);

    // Stores a setting that changes the cut, and marks.
    template <class T, class V> void SetAndMark(T& member, const V& value)
    {
        member = value;
        MarkForCalculation();
    }

    // The output of the single kinds: comment, then each move with a progress step.
    bool OutputMoves(COutput& out, std::shared_ptr<vx::progress> progress, const MoveList& moves,
                     const char* comment, const std::wstring& progressText) const;

    std::string m_id;
    std::wstring m_description;
    bool m_needsCalculation = true;
};

// Operations that calculate over the cutter-location geometry and net of the job. The settings
// every kind has (tool, rates, tolerance, switches), its moves and its region live here; a kind
// overrides what it does differently.
class CMachineOp3D : public CMachineOp
{
public:
    // Fills the moves; origin is the job's origin, subtracted from the operation's own
    // coordinates. Ends a successful calculation with ClearNeedsCalculation.
    virtual bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net,
                           vx::Bounds box, const MachineRegion::Polylines& region, Point origin,
                           std::shared_ptr<vx::progress> progress) = 0;
    // Copies the outlines and islands and marks.
    virtual bool SetRegion(const MachineRegion::Polylines& region);
    virtual void ClearRegion();

    void ClearToolpath() override { m_moves.clear(); }
    std::shared_ptr<CTool> GetTool() const override { return m_tool; }
    // An empty pointer keeps the tool; a tool brings its spindle speed. Marks either way.
    void SetTool(std::shared_ptr<CTool> tool) override;
    long GetSpindleSpeed() const override { return m_spindleSpeed; }
    void SetSpindleSpeed(long rpm) override { m_spindleSpeed = rpm; }
    Dimension GetFeedrate() const override { return m_feedrate; }
    void SetFeedrate(const Dimension& rate) override { m_feedrate = rate; }
    Dimension GetPlungeRate() const override { return m_plungeRate; }
    void SetPlungeRate(const Dimension& rate) override { m_plungeRate = rate; }
    Dimension GetTolerance() const override { return m_tolerance; }
    void SetTolerance(const Dimension& tolerance) override;
    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool on) override { m_enabled = on; }
    void SetOutputEnabled(bool on) override { m_outputEnabled = on; }
    bool IsOutputEnabled() const override { return m_outputEnabled; }

    const MoveList& GetMoves() const { return m_moves; }
    const MachineRegion::Polylines& GetRegion() const { return m_region; }

protected:
    CMachineOp3D() = default;
    // The kind's starting tool and rates.
    explicit CMachineOp3D(std::shared_ptr<CTool> tool, const Dimension& feedrate = {Dimension::Inch, 1.0},
                          const Dimension& plungeRate = {Dimension::Inch, 1.0});
    CMachineOp3D(const CMachineOp3D&) = default;
    CMachineOp3D& operator=(const CMachineOp3D&) = default;

    // The keys of the settings above, with "type", "uuid" and "description"; lengths in mm.
    void WriteCommonJson(vx::json_value& out) const;

    Dimension m_feedrate{Dimension::Inch, 1.0};
    Dimension m_plungeRate{Dimension::Inch, 1.0};
    Dimension m_tolerance{Dimension::Inch, 0.001};
    long m_spindleSpeed = 5000;
    bool m_enabled = true;
    bool m_outputEnabled = true;
    std::shared_ptr<CTool> m_tool;
    MoveList m_moves;
    MachineRegion::Polylines m_region;
};

// The branch whose calculation needs only bounds and origin; no kind uses it yet.
class CMachineOp2D : public CMachineOp
{
public:
    virtual bool Calculate(vx::Bounds box, Point origin, std::shared_ptr<vx::progress> progress) = 0;
    bool NeedsGeometry() const override { return false; }

protected:
    CMachineOp2D() = default;
    CMachineOp2D(const CMachineOp2D&) = default;
    CMachineOp2D& operator=(const CMachineOp2D&) = default;
};

namespace vx {
namespace json_archive {

// Loading (direction 1) replaces op by CreateFromJson of v; saving replaces v by op's WriteJson
// and leaves v alone for an empty op. True when op is not empty afterwards.
bool MachineOp(json_value& v, int direction, std::shared_ptr<CMachineOp>& op);

} // namespace json_archive
} // namespace vx
