#pragma once
// A set of closed contours in integer units of 0.001 mm, as a plain value: copying copies the
// contours, and only AddContour, Clear, Simplify, swap and assignment change a set. Outer
// contours are stored counter-clockwise and holes clockwise (y up); a contour of negative area
// reads back as a hole. Both operands of a Boolean are filled by the even-odd rule, and every
// Boolean or test runs a fresh engine: nothing is cached.

#include "poly/ClipperAdapter.h"

#include <vector>

class CPolyline;
class CPolyline2d;

class clipper_poly2
{
public:
    clipper_poly2() = default;
    // One outer contour.
    explicit clipper_poly2(const CPolyline& polyline);
    explicit clipper_poly2(const CPolyline2d& polyline);
    // The path as given: no scaling, no change of direction.
    explicit clipper_poly2(const vx::clip::Path& path);

    void swap(clipper_poly2& other) noexcept { m_paths.swap(other.m_paths); }

    // Appends the polyline as one contour, reversed when needed so that an outer contour runs
    // counter-clockwise and a hole clockwise. Every point is kept, a repeated closing point too.
    bool AddContour(const CPolyline& polyline, bool hole);
    bool AddContour(const CPolyline2d& polyline, bool hole);
    void Clear() { m_paths.clear(); }

    int Size() const { return static_cast<int>(m_paths.size()); }
    bool IsEmpty() const { return m_paths.empty(); }
    // Index positions for stepping through the contours with GetPolyline2d.
    int begin() const { return 0; }
    int end() const { return Size(); }
    // Signed areas in square units (1e-6 mm²): holes count negative. 0 for an index out of range.
    double Area() const;
    double Area(int index) const;

    // Contour `index` in millimetres, closed by appending its first point when it has more than
    // two points (also when it already ends on it), with its hole flag. False and the outputs
    // untouched when the index is out of range.
    bool GetPolyline(int index, CPolyline& out, bool& isHole) const;
    bool GetPolyline2d(int index, CPolyline2d& out, bool& isHole) const;
    bool GetPolyline2d(int index, CPolyline2d& out) const;
    // The same on a bare path list, with z 0.
    static bool GetPolyline(const vx::clip::Paths& paths, int index, CPolyline& out);
    // The counter-clockwise contours, each read back closed and added again as outer.
    clipper_poly2 OuterContours() const;

    static clipper_poly2 Union(const clipper_poly2& a, const clipper_poly2& b);
    static clipper_poly2 Intersection(const clipper_poly2& a, const clipper_poly2& b);
    static clipper_poly2 Difference(const clipper_poly2& a, const clipper_poly2& b); // a minus b
    static clipper_poly2 Xor(const clipper_poly2& a, const clipper_poly2& b);
    // Each polyline as a one-contour set, then the Boolean.
    static clipper_poly2 Union(const CPolyline& a, const CPolyline& b);
    static clipper_poly2 Union(const CPolyline2d& a, const CPolyline2d& b);
    static clipper_poly2 Intersection(const CPolyline& a, const CPolyline& b);
    static clipper_poly2 Intersection(const CPolyline2d& a, const CPolyline2d& b);
    static clipper_poly2 Xor(const CPolyline& a, const CPolyline& b);
    static clipper_poly2 Xor(const CPolyline2d& a, const CPolyline2d& b);
    // b lies inside a (touching boundaries allowed): b minus a has no contour.
    static bool Contains(const clipper_poly2& a, const clipper_poly2& b);
    static bool Intersects(const clipper_poly2& a, const clipper_poly2& b);
    static bool IsEqual(const clipper_poly2& a, const clipper_poly2& b);

    // In place: the even-odd union of the contours, strictly simple.
    void Simplify();
    // A copy with vertices closer than 1.415 units to a neighbour or to its neighbours' line
    // removed.
    clipper_poly2 CleanedCopy() const;
    static clipper_poly2 FromPolylineSimplified(const CPolyline& polyline);
    static clipper_poly2 FromPolyline2dSimplified(const CPolyline2d& polyline);
    // The polyline cleaned and simplified; when it falls apart, only its piece of largest area.
    static clipper_poly2 FromPolylineCleaned(const CPolyline& polyline);
    static clipper_poly2 FromPolyline2dCleaned(const CPolyline2d& polyline);
    // The polyline cleaned and simplified; when it falls apart, the union of the pieces of at
    // least minArea mm², each taken as outer (a large enough hole fills its region).
    static clipper_poly2 RemoveSmallAreas(const CPolyline& polyline, double minArea);
    // False when some vertex lies on the segment joining its two neighbours (within 1e-7 units);
    // repeated points are passed over. True for an empty set.
    bool HasNoCollinearVertices() const;

    // Grows (positive) or shrinks the area by distance mm, rounded half up to whole units, with
    // round joins. Holes must be clockwise for this to shrink them.
    static clipper_poly2 Offset(const clipper_poly2& set, double distance);
    // The pieces of an open polyline that lie inside the set, in the engine's order, without
    // closing points. A polyline whose points enclose negative area is reversed first.
    static std::vector<CPolyline2d> ClipOpenPolyline(const clipper_poly2& set, const CPolyline2d& open);

    // Conversions for callers that drive the engine themselves. ToPath without a flag gives a
    // counter-clockwise path; with one it orients like AddContour.
    static vx::clip::Path ToPath(const CPolyline& polyline);
    static vx::clip::Path ToPath(const CPolyline2d& polyline);
    static vx::clip::Path ToPath(const CPolyline& polyline, bool asHole);
    static vx::clip::Path ToPath(const CPolyline2d& polyline, bool asHole);
    // close: append the first point when the path has more than two points.
    static CPolyline2d ToPolyline2d(const vx::clip::Path& path, bool close);
    // Always closed as above; *isHole tells whether the path runs clockwise.
    static CPolyline2d ToPolyline2d(const vx::clip::Path& path, bool* isHole);
    static CPolyline ToPolyline(const vx::clip::Path& path, bool close);

    // How two contours relate: 4 same region, 3 a contains b, 2 b contains a, 1 disjoint (also
    // for an empty contour or a union that cannot be classified), 0 partial overlap. The Z of
    // both paths is overwritten (1 for a, 2 for b).
    static int GetOrientation(vx::clip::Path& a, vx::clip::Path& b);
    // The same on polylines; with checkBounds, boxes that do not overlap answer 1 at once.
    static int GetOrientation(const CPolyline2d& a, const CPolyline2d& b, bool checkBounds);
    static int GetOrientation(const CPolyline& a, const CPolyline& b, bool checkBounds);

    const vx::clip::Paths& GetPaths() const { return m_paths; }

private:
    static clipper_poly2 FromPaths(vx::clip::Paths paths);
    static clipper_poly2 Largest(clipper_poly2 set);
    static clipper_poly2 CleanedAndSimplified(clipper_poly2 set);

    vx::clip::Paths m_paths;
};
