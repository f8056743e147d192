#pragma once
// The machining geometry that the operation framework builds and works on: triangle meshes or a
// height grid. A job stores it, copies it, moves it into its frame, outlines it and asks it once per
// calculation for the cutter-location geometry that every 3D operation drops its cutter onto.

#include "base/serial/json_value.h"
#include "geom/Bounds.h"
#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class archive_in;
class archive_out;
class cl_geometry;
class progress;
class Transform3d;
} // namespace vx

// A call handed through a geometry by Forward: the geometry runs it and passes its answer back.
class CAMGeometryCall
{
public:
    virtual ~CAMGeometryCall() = default;
    virtual bool Run() = 0;
};

class CAMGeometry
{
public:
    virtual ~CAMGeometry() = default;

    // Ends with the archive's CRC; true while the archive is good.
    virtual bool Write(vx::archive_out& archive) const = 0;
    // False for a failed, short or corrupted archive; nothing beyond the data is allocated.
    virtual bool Read(vx::archive_in& archive) = 0;
    virtual std::shared_ptr<CAMGeometry> Clone() const = 0;
    // Into (forward) or back out of (not forward) the transform's frame.
    virtual void Transform(const vx::Transform3d& t, bool forward) = 0;
    virtual bool Forward(CAMGeometryCall& call) { return call.Run(); }
    virtual bool ForwardConst(CAMGeometryCall& call) const { return call.Run(); }
    virtual vx::Bounds GetBounds(bool skipFlagged) const = 0;
    // The outlines of the geometry seen from above, where it stands higher than z.
    virtual std::vector<CPolyline2d> GetOutline(double z) const = 0;
    // Null when cancelled through the progress node.
    virtual std::shared_ptr<vx::cl_geometry> BuildCLGeometry(std::shared_ptr<vx::progress> progress,
                                                             double sizeHint, double minimumSize,
                                                             double tolerance) const = 0;
    virtual vx::json_value GetDescription() const = 0;

protected:
    CAMGeometry() = default;
    CAMGeometry(const CAMGeometry&) = default;
    CAMGeometry& operator=(const CAMGeometry&) = default;
};
