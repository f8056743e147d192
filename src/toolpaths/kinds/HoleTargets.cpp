/*
 * Turns selected outlines into what the cutting kinds need: ordered hole centres with their
 * preview marks, or closed regions clipped to a tile. The functions keep no state; results go into
 * the return value or the caller's vector. sendTool stands apart and passes the tool to the
 * output.
 */
#include "toolpaths/kinds/HoleTargets.h"

#include "base/threads/progress.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/SimpleLinker.h"
#include "toolpaths/LinkedToolpath.h"

#include <cmath>

std::vector<Point2d> orderedHoleCentres(const std::vector<CPolyline2d>& outlines, const ToolpathTile& tile,
                                        const std::shared_ptr<vx::kill_flag_t>& kill, const Point2d& reach)
{
    std::vector<CPolyline2d> targets;
    for (const CPolyline2d& outline : outlines) {
        if (outline.Size() == 0)
            continue;
        const vx::Bounds2d box = outline.GetBounds2d();
        // The middle of the bounding box, not the centroid: a box from (0, 0) to (10, 4) gives (5,
        // 2) whatever the shape inside.
        const Point2d centre((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5);
        if (!tile.Contains(centre) || !tile.Contains(Point2d(centre.x + reach.x, centre.y + reach.y)))
            continue;
        CPolyline2d target;
        // The linker orders polylines, so each centre becomes a zero-length one whose start and
        // end coincide; the front point is read back afterwards.
        target.Add(centre).Add(centre);
        targets.push_back(target);
    }
    cam::SimpleLinker::OrderPoints(targets, kill);
    std::vector<Point2d> holes;
    holes.reserve(targets.size());
    for (const CPolyline2d& target : targets)
        holes.push_back(target.GetPoints().front());
    return holes;
}

void appendHoleMarker(std::vector<CPolyline>& out, const Point2d& centre, double radius)
{
    // 6.28318 rather than 2 pi: the drawn circle has always stopped a hair short of closing.
    CPolyline circle;
    for (int i = 0; i <= 60; ++i) {
        const double a = i * 6.28318 / 60.0;
        circle.Add(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0.0);
    }
    out.push_back(circle);
    CPolyline across;
    across.Add(centre.x + radius, centre.y, 0.0).Add(centre.x - radius, centre.y, 0.0);
    out.push_back(across);
    CPolyline upDown;
    upDown.Add(centre.x, centre.y + radius, 0.0).Add(centre.x, centre.y - radius, 0.0);
    out.push_back(upDown);
}

bool isClosedOutline(const CPolyline2d& outline)
{
    // The size test matters: a single point equals itself and would otherwise count as closed.
    return outline.Size() >= 2 && outline.GetFront() == outline.GetBack();
}

bool closedOutlinesInTile(const std::vector<CPolyline2d>& input, const ToolpathTile& tile,
                          std::vector<CPolyline2d>& out)
{
    out.clear();
    for (const CPolyline2d& outline : input)
        if (isClosedOutline(outline))
            out.push_back(outline);
    // Tested before clipping, so true with an empty list means that the tile holds none of the
    // closed outlines.
    if (out.empty())
        return false;
    tile.ClipRegions(out);
    return true;
}

void sendTool(COutput* out, const ToolSettings& settings)
{
    auto tool = settings.tool.toDropCutter();
    // The speed is set before the hand-over so that the sink receives it with the tool.
    tool->SetRpm(settings.speeds.GetRpm());
    out->SetTool(tool);
}
