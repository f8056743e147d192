#pragma once
// Contours and a plane sweep over their segments: the crossings of different contours (what the
// trim command splits at), Booleans of two polygons with holes, and the nesting of rings into
// outer contours and holes.
//
// The sweep meets endpoints left to right; the status line holds the segments that cross the
// sweep position, bottom to top. Each pair of segments that become neighbours there is tested,
// and segments are split where they cross or overlap, so every crossing is met by the time the
// sweep passes it. Endpoints also carry an inside/outside classification that only the Boolean
// reads. Points are compared exactly unless a tolerance is named.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <queue>
#include <set>
#include <string>
#include <vector>

namespace vx {

struct Segment2d
{
    Point2d begin;
    Point2d end;
};

// One ring or polyline. A ring's last point connects back to its first.
class Contour
{
public:
    Contour() = default;
    // The points in order; a repeated closing point is kept.
    explicit Contour(const CPolyline2d& polyline);
    explicit Contour(const std::vector<Point2d>& pts);

    std::vector<Point2d> points;

    std::size_t Size() const { return points.size(); }
    // Point p to point p + 1; the last index gives the closing segment back to point 0.
    Segment2d segment(std::size_t p) const;

    // Shoelace sum >= 0, cached until the contour is reversed.
    bool IsCounterClockwise() const;
    void Reverse();
    void SetCounterClockwise();
    void SetClockwise();

    bool IsExternal() const { return m_external; }
    void SetExternal(bool external) { m_external = external; }
    const std::vector<std::uint32_t>& Holes() const { return m_holes; }
    void AddHole(std::uint32_t index) { m_holes.push_back(index); }

    // With no points the box is inverted: min at +DBL_MAX, max at -DBL_MAX.
    void BoundingBox(Point2d& min, Point2d& max) const;

private:
    std::vector<std::uint32_t> m_holes;
    bool m_external = true;
    mutable bool m_orientationKnown = false;
    mutable bool m_ccw = false;
};

// Rings; an outer ring lists the indices of its holes.
class ContourSet
{
public:
    std::vector<Contour> contours;

    std::size_t Size() const { return contours.size(); }
    bool Empty() const { return contours.empty(); }
    std::size_t VertexCount() const;
    void BoundingBox(Point2d& min, Point2d& max) const;

    // Makes outer rings counter-clockwise, decides which ring is a hole of which, records it and
    // orients each hole against its parent.
    void AssignHoles();

    // Count line, then per ring "<points> 1" and one "\t<x> <y>" line per point.
    void Write(std::ostream& os) const;
    std::string ToText() const;
    // Replaces the rings by those read. Repeated points and a closing repeat are dropped, and
    // rings left with fewer than 3 points are skipped. False when the data ends before the counts
    // it gives are met; the rings read whole until then are kept.
    bool Read(std::istream& is);
    bool FromText(const std::string& text);
};

enum EdgeType
{
    NORMAL = 0,
    NON_CONTRIBUTING = 1,
    SAME_TRANSITION = 2,
    DIFFERENT_TRANSITION = 3
};

enum BooleanOpType
{
    INTERSECTION = 0,
    UNION = 1,
    DIFFERENCE = 2,
    XOR = 3
};

// Polygon labels of the Boolean; the crossing search labels contour k with k + 2.
constexpr std::int32_t SUBJECT = 0;
constexpr std::int32_t CLIPPING = 1;

struct SweepEndpoint;

// Endpoint order: true when e1 comes after e2 (left to right, bottom to top, right ends first,
// the lower segment first).
struct EndpointOrder
{
    bool operator()(const SweepEndpoint* e1, const SweepEndpoint* e2) const;
};

// Status order: true when e1's segment lies below e2's. The hole assignment orders collinear
// segments by their left points instead of by the endpoint order.
struct StatusOrder
{
    bool collinearByLeftPoint = false;
    bool operator()(const SweepEndpoint* e1, const SweepEndpoint* e2) const;
};

using StatusLine = std::set<SweepEndpoint*, StatusOrder>;

struct SweepEndpoint
{
    Point2d point;
    bool left = false;
    std::int32_t polygon = SUBJECT;
    std::int32_t contourId = -1;
    SweepEndpoint* other = nullptr;
    bool inOut = false;
    EdgeType type = NORMAL;
    bool inside = false;
    // Valid only while the segment is in the status line (left endpoints).
    bool inStatus = false;
    StatusLine::iterator statusPos;

    // Left to right along the segment.
    Segment2d segment() const;
    // p lies strictly above the segment (signed area in single precision).
    bool IsAbove(const Point2d& p) const;
    // One line for diagnostics.
    std::string Describe() const;
    void Print() const;
};

// Number of common points of two segments (0, 1 or 2 for an overlap), written to first and
// second. Near-parallel and near-collinear within 1e-7 relative; results within 1e-8 of an
// endpoint snap to it.
int SegmentCrossing(const Segment2d& s0, const Segment2d& s1, Point2d& first, Point2d& second);

// The open and closed chains that result edges are joined into.
class ResultChains
{
public:
    struct Chain
    {
        std::deque<Point2d> points;
        bool closed = false;
    };

    void AddSegment(const Point2d& begin, const Point2d& end);
    const std::vector<Chain>& Closed() const { return m_closed; }
    const std::vector<Chain>& Open() const { return m_open; }

private:
    // Tries the chain; true when it took the segment.
    static bool Link(Chain& chain, const Point2d& begin, const Point2d& end);
    static bool LinkOneWay(Chain& chain, const Point2d& from, const Point2d& to);
    static bool Join(Chain& chain, const Chain& later);

    std::vector<Chain> m_open;
    std::vector<Chain> m_closed;
};

// One sweep computation. Endpoints live as long as the object.
class BooleanOp
{
public:
    struct Intersection
    {
        Point2d point;
        std::int32_t contour0 = -1;
        std::int32_t contour1 = -1;
    };

    // For the crossing search.
    BooleanOp() = default;
    // For Booleans of two sets, which must outlive the object and not change meanwhile.
    BooleanOp(const ContourSet& subject, const ContourSet& clipping);
    BooleanOp(const BooleanOp&) = delete;
    BooleanOp& operator=(const BooleanOp&) = delete;

    // Points where segments of different contours cross, overlap or touch. Contours with fewer
    // than 2 points are removed from both lists. A point may come more than once: callers
    // remove duplicates.
    void Compute(std::vector<Contour>& open, std::vector<Contour>& closed, std::vector<Point2d>& points);

    // Appends the result rings to `result`, expected empty.
    void ComputeBoolean(BooleanOpType operation, ContourSet& result);

    void AddSegment(const Segment2d& segment, std::int32_t polygon, std::int32_t contourId);
    void CheckPair(SweepEndpoint* lower, SweepEndpoint* upper);
    void SplitSegment(SweepEndpoint* e, const Point2d& p);

    const std::vector<Intersection>& Intersections() const { return m_intersections; }

private:
    SweepEndpoint* NewEndpoint(const Point2d& p, bool left, std::int32_t polygon, std::int32_t contourId,
                               SweepEndpoint* other, EdgeType type);
    SweepEndpoint* PopEndpoint();
    // Inserts, classifies and checks the new neighbours; false when an equal segment is there.
    bool EnterStatus(SweepEndpoint* e);
    void LeaveStatus(SweepEndpoint* left, bool checkNeighbours);
    void ResetSweep();

    const ContourSet* m_subject = nullptr;
    const ContourSet* m_clipping = nullptr;
    std::deque<SweepEndpoint> m_endpoints;
    std::priority_queue<SweepEndpoint*, std::vector<SweepEndpoint*>, EndpointOrder> m_queue;
    StatusLine m_status;
    std::vector<Intersection> m_intersections;
};

} // namespace vx
