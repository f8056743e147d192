#pragma once
// The path a curve or polyline run draws, node by node, kept apart from the document and the form.
// While a run draws, the last node is a rubber-band node that follows the pointer and becomes a
// real node when the next one is placed. A polyline keeps every segment straight. A curve keeps the
// nodes as placed and is shown smooth: a node placed by a click gets a symmetric tangent from its
// neighbours, recomputed as they move; a node placed by a drag keeps the handle it was pulled with.

#include "cad2d/path.h"

#include "geom/Primitives.h"

class CurveDrawing
{
public:
    // A click this close to the first node closes the path.
    static constexpr double kCloseTolerance = 0.001;

    explicit CurveDrawing(bool polyline = true) : m_polyline(polyline) {}

    bool isPolyline() const { return m_polyline; }
    // The nodes as placed, the rubber-band node last.
    const path& nodes() const { return m_path; }
    // The path as the element shows it while the run draws.
    path shown() const { return smoothed(m_path); }
    bool isEmpty() const { return m_path.isEmpty(); }
    bool isClosed() const { return m_path.isClosed(); }
    void reset() { m_path.reset(); }

    // The first node at p, with the rubber-band node on it.
    void start(const Point2d& p);
    // A later click at p: true when p closes the path on its first node (more than two nodes
    // drawn), otherwise the rubber-band node stays at p and a new one follows.
    bool click(const Point2d& p);
    // The pointer at q with no button held: the rubber-band node follows.
    void follow(const Point2d& q);
    // The node before the rubber-band node; false while there is none.
    bool lastFixedNode(Point2d& out) const;

    // A polyline drag from m: true when m closes the path. Otherwise m becomes a node; on an empty
    // path it is the first one.
    bool beginPolylineDrag(const Point2d& m);

    // A curve drag from m on an empty path: the first node, whose handle the drag pulls.
    void beginFirstCurveDrag(const Point2d& m);
    // The handle of the first node mirrors the pointer q about it.
    void pullFirstHandle(const Point2d& q);
    // The release at r: the segment to r leaves the first node along the handle; r is the
    // rubber-band node.
    void endFirstCurveDrag(const Point2d& r);

    // A curve drag from m on a started path: the rubber-band node is placed at m (and may close
    // the path there).
    void beginCurveDrag(const Point2d& m);
    // The node placed at m takes a symmetric handle towards q.
    void pullHandle(const Point2d& q);
    // The release at r: on an open path a segment to the new rubber-band node at r leaves the node
    // along the pulled handle. False when the path was closed by the drag (nothing appended).
    bool endCurveDrag(const Point2d& r);

    // The drawn path: the rubber-band node dropped, a curve smoothed.
    path finished() const;

private:
    // A curve with a tangent at every node placed without a handle.
    path smoothed(path p) const;
    void moveRubberBand(const Point2d& p);
    // The close of a click at p; true when the path closed.
    bool tryClose(const Point2d& p);
    void tidy();

    bool m_polyline = true;
    path m_path;
};
