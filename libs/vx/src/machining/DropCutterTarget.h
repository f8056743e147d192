#pragma once
// The surface that 3D machining drops its cutter onto, and the path work built on the single
// drop: parallel path drops, subdivision, line sampling and adaptive refinement where the
// surface bends.

#include "machining/DropCutter.h"
#include "machining/cl.h"

#include <memory>
#include <vector>

class ArenaAllocator;
class CPolyline;

namespace vx {
class progress;
class ThreadPool;
} // namespace vx

namespace cam {

class DropCutterTarget
{
public:
    DropCutterTarget();
    virtual ~DropCutterTarget();

    // p.pos holds the axis XY and, in z, the lowest tip height allowed. Raises z to the lowest
    // tip height that touches the surface without cutting it; when raised, sets `contact` to the
    // kind of the last raising contact, clears `undropped` and returns true. Called concurrently.
    virtual bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipMarked) const = 0;

    // The parallel forms run on a temporary pool unless one is given. They return true also when
    // cancelled: callers poll the progress node.
    bool DropPath(CPolyline& path, const vx::drop_cutter& cutter, double startZ,
                  const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool = nullptr) const;
    bool DropPath(vx::cl_point_list& path, const vx::drop_cutter& cutter, double startZ,
                  const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool = nullptr) const;
    bool DropPath(std::vector<vx::cl_point>& path, const vx::drop_cutter& cutter, double startZ,
                  const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool = nullptr) const;
    // Points are added wherever two lie farther apart than step in XY, then the path is dropped.
    // origins, when given, gets the place of each input point in the new path.
    bool SubdivideAndDropPath(CPolyline& path, const vx::drop_cutter& cutter,
                              const std::shared_ptr<vx::progress>& progress, double startZ, double step,
                              vx::ThreadPool* pool = nullptr,
                              std::vector<std::size_t>* origins = nullptr) const;
    void DropLine(ArenaAllocator& arena, vx::cl_point_list& out, const Point& a, const Point& b, double step,
                  double startZ, const vx::drop_cutter& cutter) const;
    bool RefinePath(ArenaAllocator& arena, vx::cl_point_list& path, double maxLength, vx::drop_cutter cutter,
                    double startZ, const std::shared_ptr<vx::progress>& progress,
                    vx::ThreadPool* pool = nullptr) const;
    void DropRow(std::vector<vx::cl_point>& out, const Point& start, const Point& end, double step,
                 double startZ, const vx::drop_cutter& cutter) const;
    bool RefineRow(std::vector<vx::cl_point>& row, const std::shared_ptr<vx::progress>& progress,
                   double minGap, double startZ, double flatTolerance, double chordTolerance,
                   const vx::drop_cutter& cutter) const;

    // The subdivision alone: path with points added evenly along every segment longer than step in
    // XY, into out; origins as above. False, out incomplete, when the progress (may be null) was
    // killed.
    static bool SubdividePath(const CPolyline& path, double step, CPolyline& out,
                              std::vector<std::size_t>* origins, vx::progress* progress);

    // Serial pieces of the above: drop [begin, end) of a vector, or the nodes from `from` up to
    // (not including) `to`, one progress step a point; false when the progress was killed.
    bool DropStretch(std::vector<Point>& points, std::size_t begin, std::size_t end,
                     const vx::drop_cutter& cutter, double startZ, vx::progress& progress) const;
    bool DropStretch(std::vector<vx::cl_point>& path, std::size_t begin, std::size_t end,
                     const vx::drop_cutter& cutter, double startZ, vx::progress& progress) const;
    bool DropStretch(vx::cl_point_list::node* from, vx::cl_point_list::node* to,
                     const vx::drop_cutter& cutter, double startZ, vx::progress& progress) const;

    double RefineAngle() const { return m_refineAngle; }
    double RefineCos() const { return m_refineCos; }

protected:
    double m_refineAngle;
    double m_refineCos;

private:
    struct RefineContext;
    bool RefineStretch(const RefineContext& ctx, vx::cl_point_list::node* from,
                       vx::cl_point_list::node* to) const;
    bool RefineSegment(const RefineContext& ctx, vx::cl_point_list::node* prev, vx::cl_point_list::node* node,
                       vx::cl_point_list::node* next) const;
    vx::cl_point DropFresh(const Point& at, double startZ, const vx::drop_cutter& cutter) const;
    // at's XY dropped from startZ; at takes the tip's position.
    void DropPoint(Point& at, double startZ, const vx::drop_cutter& cutter) const;
};

} // namespace cam
