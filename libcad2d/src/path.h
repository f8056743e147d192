#pragma once
// The editable curve path under every outline of a design: one subpath of nodes, each node ending
// a straight or cubic Bezier segment that starts at the drawn node before it.
//
// Shape rules every operation keeps: node 0 is the only MOVETO; a CLOSE node can only be last, and
// once it is there the appenders append nothing. On a closed path node 0 and node count-2 are two
// records of one vertex. No operation throws: one that cannot apply leaves the path unchanged and
// answers false, -1 or (0, 0).

#include "geom/Bounds.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <QPolygonF>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class QPainterPath;
class QTransform;

// Tolerances of the curve path, in millimetres.
namespace pathtol {
// Handle lengths and angles (as the sine between the handles) below this are nothing.
constexpr double kBehaviour = 0.001;
// Midpoint deviation at which toPolyline stops subdividing: 0.0025 as a float, so that outlines
// and the toolpaths cut along them stay point for point what they have always been.
constexpr double kFlatten = double(0.0025f);
// Nodes closer than this are one (the node editor's and the painter path's test).
constexpr double kCoincide = 0.001;
} // namespace pathtol

struct pathNode
{
    enum Type : std::int32_t
    {
        MOVETO = 0,
        LINETO = 1,
        CUBICTO = 3,
        CLOSE = 4
    };
    enum Behaviour : std::int32_t
    {
        SHARP = 0,
        CUSP = 1,
        ALIGNED = 2,
        SMOOTH = 3
    };

    Point2d cp1;   // handle leaving the previous drawn node
    Point2d cp2;   // handle arriving at this node
    Point2d point; // end of this node's segment
    // A plain integer: stored data may hold 2, which counts as a drawn straight segment.
    std::int32_t type = MOVETO;
    std::int32_t behaviour = SMOOTH;
    bool selected = false;
};

// The control points of a path laid out flat: the start point, then cp1, cp2 and end per segment.
struct bezierPoints
{
    QPolygonF points;
    bool closed = false;
};

// Control points of one counter-clockwise arc of `angle` radians on the unit circle, symmetric
// about the x axis: it runs from (cos a/2, -sin a/2) to `end` = (cos a/2, sin a/2).
struct unitArc
{
    Point2d cp1;
    Point2d cp2;
    Point2d end;
};
unitArc unitArcControlPoints(double angle);

class path
{
public:
    path() = default;
    path(const QVector<pathNode>& nodes) : m_nodes(nodes) {} // NOLINT: a node list is a path
    path& operator=(const QVector<pathNode>& nodes)
    {
        m_nodes = nodes;
        return *this;
    }

    // Appenders; x, y in millimetres in the path's own frame. On an empty path each starts the path
    // with a MOVETO at the point given (addArc excepted: it needs a current point).
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // A cubic with its handles at the thirds of the chord.
    void straightCubicTo(double x, double y);
    // A cubic whose first handle mirrors the last node's incoming handle.
    void smoothCubicTo(double x, double y);
    // The end point comes first, unlike QPainterPath::cubicTo and PolylineBuilder::cubicTo.
    void cubicTo(double x, double y, double c1x, double c1y, double c2x, double c2y);
    // The elliptical arc of SVG path data ("A"), as cubic segments of at most a quarter turn.
    void arcTo(bool largeArc, bool sweep, double x, double y, double rx, double ry, double rotation);
    // A circular arc from the current point; a radius below half the chord gives a half circle.
    void addArc(bool clockwise, bool largeArc, double x, double y, double radius);
    void close();
    void open();
    void reset();
    // A circle of four cubics about the origin, closed; replaces every node.
    void setCircle(double radius);
    static path circle(double radius);

    int nodeCount() const { return m_nodes.size(); }
    int pointCount() const;
    bool isEmpty() const { return m_nodes.isEmpty(); }
    bool isClosed() const { return !m_nodes.isEmpty() && m_nodes.last().type == pathNode::CLOSE; }
    Point2d firstPoint() const;
    Point2d lastPoint() const;
    int lastNodeIndex() const;

    // Unchecked: callers pass 0 <= i < nodeCount().
    const pathNode& node(int i) const { return m_nodes[i]; }
    pathNode& nodeRef(int i) { return m_nodes[i]; }
    pathNode& nodes() { return m_nodes[0]; }
    pathNode& lastNode() { return m_nodes.last(); }
    const QVector<pathNode>& data() const { return m_nodes; }

    // Drawn-node navigation: on a closed path it wraps and skips the MOVETO and CLOSE records.
    bool nextNode(int& i) const;
    bool previousNode(int& i) const;

    // The behaviour that node i's handles show. The one rule for every caller that derives
    // behaviours from handles, so the node editor and the readers never disagree.
    int classifyNode(int i, double tolerance) const;
    void updateBehaviour(int i);
    void updateBehaviours();

    // Node editing. An index outside the node list does nothing and answers false, -1 or (0, 0).
    // On a closed path the writers keep node 0 and node count-2, the two records of the start
    // vertex, in step.
    void applyBehaviour(int i);
    void applyBehaviours();
    void makeCubicNodesSymmetric();
    void makeSharp(int i);
    void makeCusp(int i);
    void makeSmooth(int i);
    bool makeLine(int i);
    bool isSmooth(int i) const;
    bool isStraight(int i) const;
    void setSelected(int i, bool selected);
    bool isSelected(int i) const;
    void selectAllNodes();
    void clearSelection();
    Point2d nodePoint(int i) const;
    void setNodePoint(int i, double x, double y);
    // first: cp1, else cp2.
    Point2d controlPoint(int i, bool first) const;
    void setControlPoint(int i, bool first, double x, double y);
    // The node carries both handles that touch it.
    void moveNodeBy(int i, double dx, double dy);
    // incoming: node i's cp2, else its cp1 (the handle leaving the previous node). The opposite
    // handle of an aligned or smooth joint is mirrored whole.
    void moveHandle(int i, bool incoming, double x, double y);
    bool segmentMidpoint(int i, Point2d& out) const;
    // A node within the tolerance of (x, y), or one inserted on the nearest segment within it;
    // -1 for none.
    int findOrInsertNode(double x, double y, double tolerance);
    // The same, with the node then moved exactly onto (x, y).
    int insertNodeAt(double x, double y, double tolerance);
    // Removes the selected nodes and joins their neighbours; false when none is selected.
    bool deleteNodes();
    // Repairs nothing.
    void removeNodeAt(int i);
    void removeLast();

    // Cutting, joining and whole-path transforms.
    bool openAt(int index);
    path splitAt(int index);
    bool reverse();
    void append(const path& other);
    bool canJoin(const path& other, double tolerance, double& distance) const;
    bool canJoin(const path& other, double tolerance, double& distance, bool& reverseOther,
                 bool& appendOther) const;
    bool join(const path& other, double tolerance);
    bool closeIfEndsMeet(double tolerance);
    void smoothClosure();
    void translate(double dx, double dy);
    void scale(double factor, double cx, double cy);
    void rotate(double degrees, double cx, double cy);
    void transform(const QTransform& t);

    // Conversions.
    CPolyline2d toPolyline(double tolerance) const;
    QPainterPath toPainterPath() const;
    static path fromPolygon(const QPolygonF& polygon);
    static path fromPolyline(const CPolyline2d& polyline);
    static path fromPoints(const std::vector<Point2d>& points);
    bezierPoints toBezierPoints() const;
    static path fromBezierPoints(const bezierPoints& b);
    QString toSvg(const QTransform& t) const;
    void dump(const QString& name) const;
    vx::Bounds controlBounds() const;

private:
    // Appends a node after the common checks: nothing on a closed path, a MOVETO on an empty one.
    // Returns false when nothing more is to be done by the caller.
    bool startOrRefuse(double x, double y, std::int32_t firstBehaviour);
    // Appends a CUBICTO node.
    void pushCubic(const Point2d& c1, const Point2d& c2, const Point2d& p);
    // The points of the drawn nodes; false (and nothing) for a path that has none, such as one
    // holding only a CLOSE record from stored data.
    bool hasPoints() const { return pointCount() > 0; }
    bool validIndex(int i) const { return i >= 0 && i < m_nodes.size(); }
    // The index the node kind changes act on; -1 for none.
    int kindChangeIndex(int i) const;
    // The second record of the start vertex on a closed path, -1 when there is none.
    int startCopy() const;
    // Makes node i a curved joint with the handles given; the next drawn node's segment (if next
    // is not -1) becomes a cubic.
    void curveJoint(int i, std::int32_t behaviour, const Point2d& handleIn, int next,
                    const Point2d& handleOut);

    QVector<pathNode> m_nodes;
};

// The painter path's subpaths as paths; straight edges become straight cubics.
std::vector<path> pathsFromPainterPath(const QPainterPath& painterPath);

Point2d rotatePointDeg(double x, double y, double cx, double cy, double degrees);
Point2d rotatePointRad(double x, double y, double cx, double cy, double radians);

// True when the points lie closer than 0.001; distanceSquared receives their squared distance.
bool pointsCoincide(const Point2d& a, const Point2d& b, double& distanceSquared);
bool pointsCoincide(const Point2d& a, const Point2d& b);

// The flattening sink of toPolyline: cubics by midpoint subdivision until each piece deviates
// less than the fixed fine tolerance; callers thin the result with their own tolerance.
class PolylineBuilder
{
public:
    PolylineBuilder() = default;

    void moveTo(double x, double y) { polyline.AddPoint(x, y); }
    void lineTo(double x, double y) { polyline.AddPoint(x, y); }
    // Unlike path::cubicTo, the end point comes last.
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // An arc of the ellipse inscribed in the rectangle (x, y, w, h); angles in degrees,
    // counter-clockwise with y up.
    void arcTo(double x, double y, double w, double h, double startAngle, double sweepAngle);
    void close();
    QPolygonF toPolygon() const;

    double tolerance = pathtol::kFlatten;
    CPolyline2d polyline;

private:
    void subdivide(Point2d p0, Point2d p1, Point2d p2, const Point2d& p3, int depth);
};

// A path flattened segment by segment, for telling whether the pointer lies on the curve.
class PathMeasure
{
public:
    PathMeasure(const path& p, double tolerance);

    // Nearest distance to the flattened curve; -1 when there is no piece.
    double distanceTo(double x, double y) const;
    // Nearest distance to a vertex of the flattened curve; -1 when there is no piece.
    double nearestVertexDistance(double x, double y) const;

    double tolerance = 0.0;
    std::vector<CPolyline2d> pieces; // one per MOVETO, LINETO and CUBICTO node, in order
    double totalLength = 0.0;
    bool closed = false;
};
