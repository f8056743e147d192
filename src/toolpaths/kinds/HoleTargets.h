#pragma once
// Pieces shared by the kinds that cut at the centres of the selected vectors (drilling, keyhole),
// by the kinds that need both depth values of one calculation and by those that cut inside closed
// vectors.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "toolpaths/ToolpathTile.h"

#include <vector>

class COutput;
struct CalculationJob;
struct ToolSettings;

// The bounding-box centre of every outline with points, kept when the tile holds both the centre
// and the centre moved by `reach`, in the point linker's order. Duplicates stay: two shapes with
// one centre give two holes.
std::vector<Point2d> orderedHoleCentres(const std::vector<CPolyline2d>& outlines, const ToolpathTile& tile,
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

// The end and then the start depth of the job, as positive distances below Z zero. On failure the
// job carries "Error parsing Max Depth" or "Error parsing Start Depth" and its progress is complete;
// a depth that is not a finite number fails the same way.
bool evaluateJobDepths(CalculationJob& job, double& startDepth, double& endDepth);

// False, with "Max Depth must be grater than Start Depth" and the progress complete, when the end
// depth is zero or above the start depth: an empty toolpath without a word would look finished.
bool checkDepthOrder(CalculationJob& job, double startDepth, double endDepth);

// False, with "Invalid Stepdown" and the progress complete, when the stepdown is not a positive
// number or cuts the height into as many levels as ToolSettings::levelCount counts at most: the
// moves of so many levels could never be written.
bool checkLevelCount(CalculationJob& job, double height);

// Hands the sink the machining-core tool of the settings, with their spindle speed.
void sendTool(COutput* out, const ToolSettings& settings);
