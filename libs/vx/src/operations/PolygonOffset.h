#pragma once
// Offsets of closed contours with islands. The contours are united where they overlap and nested
// by the even-odd rule, then every region is shrunk: the material for a negative distance, the
// empty space around and inside the shapes for a positive one, so that holes shrink where the
// material grows. Results are closed polylines with z 0.
//
// Calling order: construct with the tolerance, AddContour for every closed contour, Calculate,
// then GetResult and, where regions are wanted, CalculateNested. Calculate may run again with
// another distance. One object serves one thread at a time.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

struct NestedContour
{
    CPolyline outer;
    std::vector<CPolyline> holes;
};

class PolygonOffset
{
public:
    explicit PolygonOffset(double tolerance) : tolerance(tolerance) {}

    // The contour must be closed (its first point repeated at the end).
    void AddContour(const CPolyline2d& contour) { contours.push_back(contour); }
    // Results and regions stay until the next Calculate.
    void ClearContours() { contours.clear(); }
    void ClearResults();
    int NumContours() const { return static_cast<int>(contours.size()); }
    const CPolyline2d& GetContour(int index) const;

    // Replaces the results by the offset of the contours by `distance` mm (positive grows).
    // Outer boundaries of the results run counter-clockwise for distance >= 0 and clockwise below
    // 0, holes the other way. False, with no results, when the progress tree was killed: a
    // partial merge would otherwise pass for the offset of every shape.
    bool Calculate(std::shared_ptr<vx::progress> progress, double distance);
    std::vector<CPolyline>& GetResult() { return results; }
    // The results grouped into outer boundaries with the holes directly inside them, built once
    // after each Calculate.
    std::vector<NestedContour>& CalculateNested();

    int side = -1;
    double magnitude = 1.0;
    const double tolerance;
    std::vector<CPolyline2d> contours;
    std::vector<NestedContour> nested;
    std::vector<CPolyline> results;

private:
    void OffsetRegion(CPolyline outer, std::vector<CPolyline> holes);
};

// Appends the offset of one closed contour to `out`. A positive distance moves the contour inward,
// a negative one outward. The contour is simplified in place at tolerance / 10 first; one of fewer
// than 2 points adds nothing.
void OffsetContour2d(CPolyline2d& contour, std::vector<CPolyline2d>& out, double distance, double tolerance);
