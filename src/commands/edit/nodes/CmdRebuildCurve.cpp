#include "commands/edit/nodes/CmdRebuildCurve.h"

#include "actions/ReplaceGeometry.h"
#include "document/CADDoc.h"

#include "cad2d/GeometryUtils.h"

namespace {

CmdRebuildCurve theCmdRebuildCurve;

} // namespace

CmdRebuildCurve::CmdRebuildCurve() : CadCommandEx(UndoBlocked) {}

CmdRebuildCurve::~CmdRebuildCurve() = default;

PathGeometry::ConstPtr CmdRebuildCurve::rebuilt(const PathGeometry& geometry, double tolerance)
{
    bool closed = false;
    CPolyline2d outline = geometry.polyline(0, closed);
    if (outline.Size() < 2)
        return nullptr;
    const Point2d end = outline.GetBack();
    outline.Subdivide(closed, kResampleStep);
    // The open form of the resampling leaves the last point out; the fit must reach the end.
    if (!closed)
        outline.AddPoint(end);
    const CurveFit fit = rebuildCurve(outline.GetPoints(), tolerance);
    const std::vector<Point2d>& b = fit.points;
    if (b.size() < 4)
        return nullptr;
    path p;
    p.moveTo(b[0].x, b[0].y);
    // Four points per segment; each segment's start repeats the previous end.
    for (std::size_t k = 0; k + 3 < b.size(); k += 4)
        p.cubicTo(b[k + 3].x, b[k + 3].y, b[k + 1].x, b[k + 1].y, b[k + 2].x, b[k + 2].y);
    if (closed)
        p.close();
    p.updateBehaviours();
    return PathGeometry::create(p, geometry.tabs());
}

CommandResult CmdRebuildCurve::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext)
{
    m_elements.clear();
    if (doc)
        m_elements = doc->selectedElements();
    if (m_elements.isEmpty())
        return CommandResult::error("No vectors selected.");
    ReplaceElementList elements;
    GeometryList geometries;
    for (const auto& element : m_elements) {
        const auto old =
            std::dynamic_pointer_cast<PathGeometry const>(element ? element->geometry() : nullptr);
        if (!old)
            continue;
        // An outline of fewer than two points has nothing to fit and stays as it is.
        PathGeometry::ConstPtr fitted = rebuilt(*old);
        if (!fitted)
            continue;
        elements.append(element);
        geometries.push_back(std::move(fitted));
    }
    doc->pushUndo(createReplaceGeometryAction(elements, geometries));
    return CommandResult::success();
}
