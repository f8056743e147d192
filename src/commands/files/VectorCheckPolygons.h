#pragma once
// The vector check's reading of a DXF drawing: every path flattened into straight-line polygons
// in double precision (drawing units taken as millimetres), open pieces joined per layer and then
// across layers.

#include "commands/files/import/DxfSegments.h"

#include "import/ImportResult.h"

#include <QPointF>
#include <QPolygonF>
#include <QVector>

namespace vectorcheck {

// Curves are flattened to within this of the true curve.
constexpr double kFlatness = 0.001;
// A cubic piece is halved at most this often.
constexpr int kMaxHalvings = 12;
// Arcs: nothing for an end point this close to the start, only the end point for a smaller radius.
constexpr double kDegenerateArc = 1e-6;
constexpr int kMinArcChords = 4;
constexpr int kMaxArcChords = 4096;
// The joining passes: per layer both, then across layers the first once more.
constexpr double kJoinTolerance = 0.001;
constexpr double kSecondJoinTolerance = 0.005;

// The chords an arc of this sweep (radians, either sign) and larger radius is cut into.
int arcChordCount(double sweep, double radius);
// Appends the cubic from p0 flattened, without p0 itself.
void appendCubic(QPolygonF& out, const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3);
// Appends the elliptical arc segment (SVG endpoint form) from p0, without p0 itself.
void appendArc(QPolygonF& out, const QPointF& p0, const dxfsegments::Segment& arc);
// One subpath as a polygon; the current point starts at the origin.
QPolygonF flatten(const dxfsegments::Subpath& subpath);

struct Polygons
{
    QVector<QPolygonF> closed;
    QVector<QPolygonF> open;
};

// Every path of the drawing, inside groups too, layer by layer in order of first appearance;
// polygons of fewer than 2 points are dropped.
Polygons collect(const importlib::ImportResult& result);

} // namespace vectorcheck
