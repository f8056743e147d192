#pragma once
// The segments of an imported DXF drawing in double precision and in drawing coordinates: the
// transforms of the groups above a path (block insertions) are composed on the way down and
// applied to every point, so an inserted block lands where the INSERT puts it.

#include "import/ImportResult.h"

#include <QTransform>

#include <string>
#include <vector>

namespace dxfsegments {

enum class Kind
{
    Move = 0,
    Line = 1,
    Cubic = 2,
    Quadratic = 3,
    Arc = 4,
    Close = 5
};

// The reader's six numbers: move and line put the point in x0, y0; a cubic has its control points
// in x0, y0 and x1, y1 and its end in x2, y2; a quadratic its control point in x0, y0 and its end in
// x1, y1; an arc its radii in x0, y0, its axis rotation in degrees in x1 and its end in x2, y2.
struct Segment
{
    Kind kind = Kind::Move;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    bool largeArc = false;
    bool sweep = false;
};

struct Subpath
{
    std::vector<Segment> segments;
    bool closed = false;
};

// A path of the drawing with the transforms above it applied.
struct Path
{
    std::string layer;
    std::vector<Subpath> subpaths;
};

// The reader's transform of a group or shape in double: x' = a·x + c·y + e, y' = b·x + d·y + f.
QTransform toQTransform(const importlib::Transform2D& t);

// The subpath's segments mapped through m. Under a similarity an arc stays an arc: radii times the
// scale, the transform's angle added to its rotation (taken from it under a mirror, which also
// flips the sweep). Under any other transform an arc becomes the curve path's cubics for it, mapped.
Subpath mapSubpath(const importlib::ImportSubpath& subpath, const QTransform& m);
// The shape's own transform comes first, then m.
Path mapShape(const importlib::ImportShape& shape, const QTransform& m);

// Every shape below the group, depth first in file order, with the group's own transform and
// those of the groups between composed onto m.
void collectPaths(const importlib::ImportGroup& group, const QTransform& m, std::vector<Path>& out);

// The end point of a segment; none for a close.
bool endPoint(const Segment& segment, double& x, double& y);

} // namespace dxfsegments
