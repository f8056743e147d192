#pragma once
// Delaunay triangulation of points in the plane by incremental insertion inside a large enclosing
// triangle (Bowyer-Watson). Only x and y of the points are used.

#include "geom/Primitives.h"

#include <cstdint>
#include <vector>

struct delaunay_triangle
{
    std::int64_t p1 = 0;
    std::int64_t p2 = 0;
    std::int64_t p3 = 0;
    double xc = 0.0; // circumcircle centre
    double yc = 0.0;
    double r = 0.0;        // circumcircle radius
    bool complete = false; // retired: no later point of the sweep can reach its circle
};

// An edge whose indices are -1 has been deleted.
struct delaunay_edge
{
    std::int64_t p1 = 0;
    std::int64_t p2 = 0;
};

// Results of Triangulate. Only kTriangulateOk means the outputs hold a triangulation.
constexpr int kTriangulateOk = 0;
constexpr int kTriangulateTooFewPoints = 1;    // fewer than three points
constexpr int kTriangulateDuplicatePoints = 2; // two points equal within the point tolerance (XY)
constexpr int kTriangulateCollinear = 3;       // every point on one line (all equal included)
constexpr int kTriangulateTooManyTriangles = 4;
constexpr int kTriangulateNoCircle = 5;  // a triangle's circumcircle could not be built
constexpr int kTriangulateNotFinite = 6; // a coordinate is NaN or infinite, or the extent overflows
// The rounded in-circle tests disagreed (typically many points on one circle) and the triangles
// overlap; refused rather than returned.
constexpr int kTriangulateInconsistent = 7;
// The triangles leave part of the convex hull uncovered or a point unused (a gap by the hull that
// could not be filled); refused rather than returned with the gap.
constexpr int kTriangulateHullGap = 8;

// Circumcircle of a, b and c (XY). False when it cannot be built: the three y agree within
// kDegenerateTolerance, or the points are collinear so the centre is not finite. Triangulate builds
// its circles without the first restriction, relative to the points' own box.
bool BuildCircumCircle(const Point& a, const Point& b, const Point& c, double& xc, double& yc, double& r);

// Triangulates `points`. On success the vector is sorted by x and the three corners of the
// enclosing triangle are appended (indices n, n + 1, n + 2); every index in the results refers to
// that sorted vector. `triangles` gets the triangles and `count` their number; `outline`, when
// given, gets the edges between two input points of the triangles removed for touching an
// enclosing corner.
//
// Input the method cannot handle is refused before anything changes (too few, duplicate or
// collinear points, non-finite coordinates): the points are left as they were. A failure met during
// insertion or after it (kTriangulateTooManyTriangles, kTriangulateNoCircle, kTriangulateInconsistent,
// kTriangulateHullGap) leaves the points sorted and extended. On every failure `triangles` and `outline` are
// empty and `count` is 0.
int Triangulate(std::vector<Point>& points, std::vector<delaunay_triangle>& triangles, std::int64_t& count,
                std::vector<delaunay_edge>* outline = nullptr);
