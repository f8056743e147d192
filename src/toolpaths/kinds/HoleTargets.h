#pragma once
// Pieces shared by the kinds that cut at the centres of the selected vectors (drilling, keyhole)
// and by those that cut inside closed vectors. The depth checks are in toolpaths/JobDepths.h.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "toolpaths/ToolpathTile.h"

#include <memory>
#include <vector>

namespace vx {
struct kill_flag_t;
}

class COutput;
struct ToolSettings;

// The bounding-box centre of every outline with points, kept when the tile holds both the centre
// and the centre moved by `reach`, in the point linker's order. Duplicates stay: two shapes with
// one centre give two holes. A cancel through `kill` cuts the ordering short.
std::vector<Point2d> orderedHoleCentres(const std::vector<CPolyline2d>& outlines, const ToolpathTile& tile,
                                        const std::shared_ptr<vx::kill_flag_t>& kill,
                                        const Point2d& reach = Point2d(0.0, 0.0));

// The preview of one hole of the given tool radius: a 61-point circle and its horizontal and
// vertical diameters, appended to `out`.
void appendHoleMarker(std::vector<CPolyline>& out, const Point2d& centre, double radius);

// Whether the outline's ends meet, within the point tolerance: an outline that bounds an area.
bool isClosedOutline(const CPolyline2d& outline);

// The closed outlines of the input clipped to the tile (an invalid tile clips nothing) into `out`;
// false when the input holds no closed outline at all, whatever the tile.
bool closedOutlinesInTile(const std::vector<CPolyline2d>& input, const ToolpathTile& tile,
                          std::vector<CPolyline2d>& out);

// Hands the sink the machining-core tool of the settings, with their spindle speed.
void sendTool(COutput* out, const ToolSettings& settings);
