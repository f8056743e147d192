#pragma once
// Waterline finish: the cutter-location net sliced at constant heights one step-down apart below
// the top of the box. Each level's crossings are traced into chains with the material on their
// right, cut where the surface is flatter than the minimum angle, and become profiles. With depth
// linking a profile is joined to the one below it on the same wall, so that each wall is finished
// top to bottom as one stack; the stacks of each level are ordered (higher, open, inner, smaller
// first) and their linked passes appended level by level.
//
// The levels are computed in parallel; they read the net, the geometry and this operation, and
// each writes only its own level.

#include "base/dimension.h"
#include "geom/Bounds.h"
#include "geom/polyline/Polyline.h"
#include "machining/MachineRegion.h"
#include "mops/MachineOp.h"
#include "mops/MatSideTracer.h"
#include "poly/clipper_poly2.h"

#include <atomic>
#include <memory>
#include <vector>

struct link_context;
class PathLinker;

class vxOpWaterline : public CMachineOp3D
{
public:
    struct profile_t
    {
        CPolyline path;                  // cutting order, z = the level
        CPolyline simplified;            // for depth linking only
        vx::Bounds bounds;               // box of path grown by the tool radius in XY, for depth linking only
        std::shared_ptr<profile_t> next; // the profile one level lower on the same wall
    };

    struct level_t
    {
        vxOpWaterline* op = nullptr;
        double z = 0.0;
        double slopeLimit = 90.0; // degrees: the steepest surface cut on this level
        std::vector<std::shared_ptr<profile_t>> profiles;
        std::shared_ptr<vx::progress> progress;
    };

    struct stack_t
    {
        MoveList moves;
        CPolyline path; // the first profile's path, simplified
        clipper_poly2 area;
        vx::Bounds bounds;
        long level = 0;
        double z = 0.0;

        bool IsClosed() const;
    };

    vxOpWaterline();
    ~vxOpWaterline() override;
    vxOpWaterline& operator=(const vxOpWaterline&) = default;

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override;
    std::wstring GetDefaultDescription() const override { return L"Waterline Finishing"; }
    void ClearToolpath() override;
    std::shared_ptr<CMachineOp> Clone() const override;
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "waterlineFinishDefaults"; }
    vx::json_value WriteJson() const override;
    // False when a value that counts could not be read ("uuid", "description", "tool",
    // "depthFirst" and "helixAngle" do not count); a missing key keeps its member, a missing or
    // unreadable tool the tool. "minAngle" is clamped to 0..90. Does not mark for calculation.
    bool ReadJson(const vx::json_value& in) override;
    const char* GetTypeKey() const override { return GetTypeName(); }
    bool UsesRegion() const override { return true; }

    // False without a tool or geometry, when the net build fails or when cancelled; the toolpath
    // is then empty. Afterwards the arc-fit tolerance is twice the tolerance and the adaptive
    // step 0.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds box,
                   const MachineRegion::Polylines& region, Point origin,
                   std::shared_ptr<vx::progress> progress) override;

    Dimension GetStepdown() const { return m_stepdown; }
    void SetStepdown(const Dimension& stepdown) { SetAndMark(m_stepdown, stepdown); }
    double GetMinAngle() const { return m_minAngle; }
    // Not clamped.
    void SetMinAngle(double degrees) { SetAndMark(m_minAngle, degrees); }
    bool GetFullRetractsOnly() const { return m_fullRetractsOnly; }
    void SetFullRetractsOnly(bool on) { SetAndMark(m_fullRetractsOnly, on); }
    long GetAdaptiveStep() const { return m_adaptiveStep; }
    // Stored within 0..3.
    void SetAdaptiveStep(long step);
    bool GetEnableArcFit() const { return m_enableArcFit; }
    void SetEnableArcFit(bool on) { SetAndMark(m_enableArcFit, on); }
    Dimension GetArcFitTolerance() const { return m_arcFitTolerance; }
    void SetArcFitTolerance(const Dimension& tolerance) { SetAndMark(m_arcFitTolerance, tolerance); }
    bool GetDepthFirst() const { return m_depthFirst; }
    void SetDepthFirst(bool on) { SetAndMark(m_depthFirst, on); }
    double GetHelixAngle() const { return m_helixAngle; }
    void SetHelixAngle(double degrees) { SetAndMark(m_helixAngle, degrees); }
    // Workers of the level computation; 0 (the default) takes one per hardware thread. Not part of
    // the JSON; the result does not depend on it.
    void SetThreadCount(int threads) { m_threads = threads; }

    // How far to the side of a contour its material is probed, in multiples of the tolerance;
    // shared by all waterline operations.
    static double GetSideProbeFactor();
    static void SetSideProbeFactor(double factor);
    static const char* GetTypeName() { return "waterline"; }
    static std::shared_ptr<CMachineOp> Create();

    const std::vector<level_t>& GetLevels() const { return m_levels; }

    // The steps of a calculation, public for the tests; they read the link context that Calculate
    // fills and the operation's box.
    void BuildLevels(const std::shared_ptr<vx::progress>& root);
    void CalculateLevel(level_t& level);
    void SplitBySlope(MatSideTracer::Chain& chain, std::vector<CPolyline>& out, double maxRadius,
                      double slopeLimit) const;
    void OrientChain(MatSideTracer::Chain& chain) const;
    static void RotateClosedStart(MatSideTracer::Chain& chain);
    void LinkLevels(level_t& lower, level_t& upper, double radius) const;
    void AddProfileChain(const std::shared_ptr<profile_t>& profile, PathLinker& linker) const;
    static bool StackLess(const std::shared_ptr<stack_t>& a, const std::shared_ptr<stack_t>& b,
                          bool containment);
    // Sorts one level's stacks and repairs the order for containment (at most 300 passes); false
    // when the node is killed between passes.
    static bool OrderStacks(std::vector<std::shared_ptr<stack_t>>& stacks, vx::progress& node);
    // For the tests and benchmarks of the steps: what a calculation holds while it runs.
    void SetLinkContext(const link_context* context, const vx::Bounds& box,
                        std::shared_ptr<vx::cl_net> net = nullptr);

private:
    vxOpWaterline(const vxOpWaterline&) = default;

    bool DepthLink(const std::shared_ptr<vx::progress>& node);
    bool BuildStacks(const std::shared_ptr<vx::progress>& node, std::vector<std::shared_ptr<stack_t>>& out);

    std::vector<level_t> m_levels;
    bool m_depthFirst = true;
    Dimension m_stepdown{Dimension::Inch, 0.1};
    double m_minAngle = 45.0;
    bool m_fullRetractsOnly = false;
    long m_adaptiveStep = 0;
    bool m_enableArcFit = false;
    Dimension m_arcFitTolerance{Dimension::Inch, 0.0005};
    double m_helixAngle = 0.0;
    std::shared_ptr<vx::cl_net> m_clNet;
    vx::Bounds m_bounds;
    const link_context* m_linkContext = nullptr;
    int m_threads = 0;
};
