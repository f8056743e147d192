#pragma once
// Pencil finish: runs the cutter once along every concave crease of the part (inner corners and
// valleys). The corners are the points of the job's cutter net where the dropped cutter path bends
// concavely by more than 15 degrees; the material-side tracer links them into chains, and each
// chain becomes a simplified polyline turned so that the higher side lies on its right. A line
// along which the cutter finds no surface on one side (a plateau's edge over empty floor) is a
// cut-out line: those are cut after the creases, closed ones from the innermost to the outermost.

#include "geom/polyline/Polyline.h"
#include "machining/MachineRegion.h"
#include "mops/MachineOp.h"
#include "mops/MatSideTracer.h"

#include <memory>
#include <vector>

namespace cam {
class DropCutterTarget;
}
namespace pocket_sort {
class pocket_node;
}
namespace vx {
class drop_cutter;
}
class ArcFitter;
class PathLinker;

// One traced line of a calculation.
struct processed_points
{
    CPolyline points;
    bool closed = false;
    bool cutout = false;
};

class vxOpPencil : public CMachineOp3D
{
public:
    // Side probes stand this share of the cutter radius off the line.
    static constexpr double kSideProbeFactor = 0.25;
    // A line is a cut-out line when more than this share of its segments miss the surface.
    static constexpr double kCutoutShare = 0.75;

    // Seconds of the parts of the last calculation, and what they worked on.
    struct timings
    {
        double net = 0.0;
        double corners = 0.0;
        double trace = 0.0;
        double probe = 0.0;
        double link = 0.0;
        std::size_t points = 0; // corner points kept for tracing
        std::size_t chains = 0;
        std::size_t probes = 0; // side drops
    };

    vxOpPencil();
    ~vxOpPencil() override;

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    std::wstring GetDefaultDescription() const override { return L"Pencil Finish"; }
    // A fresh operation (new id, no region, marked) with the settings and the same move objects.
    std::shared_ptr<CMachineOp> Clone() const override;
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "pencilFinishDefaults"; }
    vx::json_value WriteJson() const override;
    // False when a key that counts is missing or of the wrong type ("arcFitTolerance" must be a
    // real number); what was read before stays read. Does not mark the operation.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return GetTypeName(); }
    bool UsesRegion() const override { return true; }

    // False without a tool or geometry (moves kept), or when the net build or a later step was
    // cancelled (moves empty); the operation then stays marked.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;

    bool GetFullRetractsOnly() const { return m_fullRetractsOnly; }
    void SetFullRetractsOnly(bool on) { SetAndMark(m_fullRetractsOnly, on); }
    bool GetEnableArcFit() const { return m_enableArcFit; }
    void SetEnableArcFit(bool on) { SetAndMark(m_enableArcFit, on); }
    Dimension GetArcFitTolerance() const { return m_arcFitTolerance; }
    void SetArcFitTolerance(const Dimension& tolerance) { SetAndMark(m_arcFitTolerance, tolerance); }
    bool GetCutoutOnly() const { return m_cutoutOnly; }
    void SetCutoutOnly(bool on) { SetAndMark(m_cutoutOnly, on); }

    const timings& GetTimings() const { return m_timings; }
    static const char* GetTypeName() { return "pencil"; }
    static std::shared_ptr<CMachineOp> Create();

    // A chain as a line: closed when it has more than 5 points and its ends lie less than
    // `closing` apart (3D) yet differ, simplified with 0.2 x tolerance, turned so that the higher
    // side lies on the right, and marked cut-out when the side probes miss on more than 0.75 of the
    // segments. Empty when the simplified line is shorter than minLength. `probes`, when given,
    // counts the side drops.
    static std::shared_ptr<processed_points> ProcessChain(const MatSideTracer::Chain& chain, double floorZ,
                                                          double tolerance, double minLength, double closing,
                                                          const cam::DropCutterTarget& target,
                                                          const vx::drop_cutter& cutter,
                                                          std::size_t* probes = nullptr);
    // Gives the open line to the innermost closed line of the nest that holds every one of its
    // points; false when the node's own outline does not hold them all.
    static bool AttachInside(pocket_sort::pocket_node& node, const CPolyline& line);

private:
    void OutputNode(const pocket_sort::pocket_node& node, ArcFitter& fitter, PathLinker& linker);

    Dimension m_arcFitTolerance{Dimension::Inch, 0.001};
    bool m_enableArcFit = false;
    bool m_fullRetractsOnly = false;
    bool m_cutoutOnly = false;
    timings m_timings;
};
