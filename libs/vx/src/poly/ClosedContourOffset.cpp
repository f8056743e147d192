#include "poly/ClosedContourOffset.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/polyline/Polylinef.h"
#include "poly/ClipperAdapter.h"

namespace {

// Points closer than a third of an integer unit carry nothing the integer path can hold.
constexpr double kSimplifyTolerance = 0.001 / 3.0;
// In integer units, far below one: arcs are drawn as finely as the integer grid allows.
constexpr double kArcTolerance = 0.001 / 6.0;

// The integer path of a contour, closed when it has an area and running counter-clockwise, offset
// by delta millimetres (positive shrinks).
vx::clip::Paths OffsetPath(vx::clip::Path path, double distance)
{
    if (path.size() > 2)
        path.push_back(path.front());
    if (!vx::clip::Orientation(path))
        vx::clip::ReversePath(path);
    vx::clip::OffsetOptions options;
    options.join = vx::clip::JoinType::Round;
    options.end = vx::clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    options.arcTolerance = kArcTolerance;
    return vx::clip::Offset({path}, distance * -vx::clip::kUnitsPerMm, options);
}

} // namespace

bool ClosedContourOffset::Offset(const CPolyline2d& contour, std::vector<CPolyline2d>& out,
                                 double distance) const
{
    CPolyline2d reduced = contour;
    reduced.Simplify(kSimplifyTolerance);
    for (const vx::clip::Path& path : OffsetPath(vx::clip::ToPath(reduced), distance)) {
        CPolyline2d result = vx::clip::ToPolyline2d(path);
        if (result.Size() >= 3)
            result.AddPoint(result.GetFront());
        out.push_back(std::move(result));
    }
    return true;
}

bool ClosedContourOffset::Offset(const CPolylinef& contour, std::vector<CPolylinef>& out,
                                 double distance) const
{
    CPolylinef reduced = contour;
    reduced.Simplify(kSimplifyTolerance);
    const float lowest = float(contour.GetBounds().GetMin().z);
    for (const vx::clip::Path& path : OffsetPath(vx::clip::ToPath(CPolyline(reduced)), distance)) {
        CPolylinef result(vx::clip::ToPolyline(path));
        if (result.Size() >= 3)
            result.Add(result.GetFront());
        for (size_t i = 0; i < result.Size(); ++i)
            result[i].z = lowest;
        out.push_back(std::move(result));
    }
    return true;
}
