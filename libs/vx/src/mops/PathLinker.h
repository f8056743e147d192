#pragma once
// Joins the many short passes of a finishing cut so that the cutter stays down: passes are taken
// greedily, nearest start to the end of one of the last 15 linked passes, and a link method may
// bridge the gap with a feed move along the surface or at a small clearance. A pass no method
// bridges keeps its own rapid, plunge and retract. Passes are never reversed.
//
// Used by one thread at a time; the drops a link method makes read the shared surface.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "machining/DropCutter.h"
#include "mops/Move.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace cam {
class DropCutterTarget;
}
namespace MachineRegion {
class Polylines;
}
namespace vx {
class ThreadPool;
}

// What the surface-following link methods need of the calculation that adds them; it must outlive
// every Link call.
struct link_context
{
    std::shared_ptr<const cam::DropCutterTarget> geometry;
    // Every link point must lie inside; null admits every point.
    const MachineRegion::Polylines* region = nullptr;
    Point origin;
    double tolerance = 0.0; // the operation's own; no link method reads it
    double floorZ = 0.0;    // where dropped samples start; a sample without contact stays there
    double topZ = 0.0;
    double simplifyTolerance = 0.0;
    vx::drop_cutter cutter;
    // Largest XY gap the refinement of a surface-following link leaves between two samples.
    double refineTolerance = 0.0;
    double step = 0.0; // spacing of the samples dropped along a link
    // The pool the refinement of a link runs on; a temporary one per link when null.
    vx::ThreadPool* pool = nullptr;
};

class link_method
{
public:
    virtual ~link_method();
    // From is the end of a linked pass, to the start of a pending one. On acceptance the bridge has
    // been appended to path; a refusal leaves path as it found it (empty, as the linker passes it).
    virtual bool Link(const Point& from, const Point& to, CPolyline& path) = 0;
    virtual double GetParameter() const { return m_parameter; }
    virtual void SetParameter(double value) { m_parameter = value; }

private:
    double m_parameter = -1.0; // read by no method
};

// Follows the surface between neighbouring raster lines: never below the lower end, never above
// the top of the box, never outside the region.
class ParallelPathLinker : public link_method
{
public:
    ParallelPathLinker(const link_context* context, double maxDX, double maxDY);
    bool Link(const Point& from, const Point& to, CPolyline& path) override;

    // Block size of the arena that holds one link's samples.
    static constexpr std::size_t kArenaBlock = 16u << 20;

private:
    const link_context* m_context;
    double m_maxDX;
    double m_maxDY;
};

// Rises to a level `clearance` above the higher end, crosses there and descends: refused when the
// level lies above the box, the surface under the link reaches it, a sample rests on a flagged
// object or found no contact, or the link leaves the region.
class ClearanceLinker : public link_method
{
public:
    ClearanceLinker(const link_context* context, double clearance);
    bool Link(const Point& from, const Point& to, CPolyline& path) override;

    static constexpr std::size_t kArenaBlock = 1u << 20;

private:
    const link_context* m_context;
    double m_clearance;
};

// A straight feed move between ends at most maxDistance apart in XY and, when maxDZ > 0, at most
// maxDZ apart in Z.
class DirectLinker : public link_method
{
public:
    DirectLinker(double maxDistance, double maxDZ) : m_maxDistance(maxDistance), m_maxDZ(maxDZ) {}
    bool Link(const Point& from, const Point& to, CPolyline& path) override;

private:
    double m_maxDistance;
    double m_maxDZ;
};

class NoLinker : public link_method
{
public:
    bool Link(const Point&, const Point&, CPolyline&) override { return false; }
};

class PathLinker
{
public:
    struct pass_t
    {
        Point start;
        Point end;
        MoveList moves;
    };

    // How many of the most recently linked passes a pending pass may be joined onto.
    static constexpr std::size_t kWindow = 15;

    PathLinker() = default;
    PathLinker(const PathLinker&) = delete;
    PathLinker& operator=(const PathLinker&) = delete;

    // Methods are tried in the order they were added; the first that accepts bridges the gap.
    void AddLinker(std::shared_ptr<link_method> method);
    // One feed move through every point; the path must not be empty.
    void AddPass(const CPolyline& path);
    void AddPass(MoveList::const_iterator first, MoveList::const_iterator last, const Point& start,
                 const Point& end);
    // Links every pending pass into the linked ones.
    void Calculate();
    // Finishes the linking (one second sweep over the linked passes, which can join what the first
    // left apart) and appends rapid, plunge, moves and retract of every linked pass. The linked
    // passes stay: a second call appends them again.
    void Output(MoveList& out);
    // Back to no passes; the link methods stay.
    void Clear();

    bool IsRelinked() const { return m_relinked; }
    const std::vector<pass_t>& Pending() const { return m_pending; }
    const std::vector<pass_t>& Linked() const { return m_linked; }

private:
    bool m_relinked = false;
    std::vector<std::shared_ptr<link_method>> m_linkers;
    std::vector<pass_t> m_pending;
    std::vector<pass_t> m_linked;
};
