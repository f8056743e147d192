#pragma once
// Planes, the single-precision facets of imported meshes, and the cuts between them, segments and
// lines that the views, the mesh code and the slicers use.

#include "geom/Bounds.h"
#include "geom/Primitives.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vx {
class Transform3d;
}

struct CFace;

// The plane of the points X with N·(X − P) = 0.
struct Plane
{
    Plane() = default;
    // The plane a·x + b·y + c·z + d = 0, the form in which clip planes come out of a projection
    // matrix: N = (a, b, c)/L and P = −N·d/L with L = |(a, b, c)|. All coefficients zero give the
    // zero plane.
    Plane(double a, double b, double c, double d);

    double Distance(const Point& x) const;
    // On the plane within kPointTolerance counts as both above and below.
    bool IsOnOrAbove(const Point& x) const;
    bool IsOnOrBelow(const Point& x) const;
    bool AllOnOrAbove(const CFace& face) const;
    bool AllOnOrBelow(const CFace& face) const;
    // 1 above, −1 below, 0 within kDegenerateTolerance of the plane.
    int Side(const Point& x) const;

    // The common point of this plane and two others; false with `out` untouched when their
    // normals are linearly dependent.
    bool Intersect3(const Plane& p2, const Plane& p3, Point& out) const;
    // Meets the whole line through A and B with the plane: 1 with `out` written, 0 for a parallel
    // line, 2 for a line in the plane (`out` untouched in both).
    int IntersectSegment(const Point& a, const Point& b, Point& out) const;

    Point N;
    Point P;
};

// "Plane: N:<x,y,z> P:<x,y,z>", no line end.
std::ostream& operator<<(std::ostream& os, const Plane& plane);

// A triangle with a stored normal, as mesh files supply it. Four Pointf and nothing else, so that
// vectors of faces are packed float arrays.
struct CFace
{
    CFace() = default;
    // Corners i, j, k of `vertices`; the normal is computed from them (zero when degenerate).
    CFace(int64_t i, int64_t j, int64_t k, const std::vector<Point>& vertices);

    void GetPoints(Pointf& a, Pointf& b, Pointf& c) const;
    // The winding agrees with the normal: (p1 − p3) × (p2 − p3) points to the normal's side.
    bool CheckOrder() const;
    // Swaps p1 and p2 when the winding disagrees with the normal.
    void FixOrder();
    // Maps the corners forward (Apply) or back (ToLocal) and renews the normal. The face must be
    // in order (CheckOrder).
    void Transform(const vx::Transform3d& t, bool forward);
    // Corners only; the normal keeps its direction.
    void Scale(float factor);
    // No edge shorter than kPointTolerance and a non-zero cross product; the normal is ignored.
    bool IsValid() const;
    // Normal from the corners; a degenerate face keeps its previous normal.
    void ComputeNormal();
    void GetBounds(Point& min, Point& max) const;

    Pointf p1, p2, p3;
    Pointf normal;
};

// 0 no contact, 1 one corner on the plane (out1), 2 a segment (out1, out2), 3 the whole triangle
// lies in the plane. The corners must be pairwise apart.
int IntersectTrianglePlane(const Plane& plane, const CFace& face, Point& out1, Point& out2);
// The segment from a to b meets the face (tolerant by 1e-4 of the segment and of the face's
// barycentric range). The meeting point with the face's plane is written to `out` once the
// segment reaches that plane, even when it misses the triangle.
bool IntersectSegmentFace(const CFace& face, const Point& a, const Point& b, Point& out);
// The point of the line through a, b nearest to the line through c, d; false for degenerate or
// parallel lines with `out` untouched.
bool ClosestPointOfLines(const Point& a, const Point& b, const Point& c, const Point& d, Point& out);
double DistanceToSegment(const Point& a, const Point& b, const Point& p);
// Unit (v_i − v_k) × (v_j − v_k); zero when degenerate.
Pointf TriangleNormal(int64_t i, int64_t j, int64_t k, const std::vector<Point>& vertices);
// Invalid for an empty list.
vx::Bounds GetFacesBounds(const std::vector<CFace>& faces);
