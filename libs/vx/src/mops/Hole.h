#pragma once
// Circular holes recognised in closed profile polylines: a circle fit in XY with a roundness test,
// the height range of the profiles, merging of the profiles that belong to one hole, and the JSON
// form of a hole. Grouping by diameter is in DiameterGroup.h.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polylinef.h"
#include "operations/vcarve/VCarve2D.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {
class json_value;
}

struct hole
{
    Point2d p;
    double zmin = 0.0;
    double zmax = 0.0;
    double diameter = 0.0;
    // Spelt as it is stored: the JSON key carries the same name.
    bool emabled = true;
    // Only stored and archived; its meaning is the caller's.
    std::int32_t type = 0;
    std::vector<CPolylinef> profiles;

    // Fit from the circle through the points at 1, n / 2 and n - 2. Needs at least 10 points (and
    // minPoints); the profile is round when its point distances from the centre span at most the
    // tolerance or less than 2% of the diameter. On success sets p, diameter and the height range
    // and appends the profile; on failure the hole is untouched.
    bool FitThreePoint(const CPolylinef& profile, int minPoints, double tolerance);
    // Fit about the middle of the bounds: refused when width and height differ by more than 20
    // tolerances; roundness and result as for FitThreePoint.
    bool FitBox(const CPolylinef& profile, int minPoints, double tolerance);

    // Widens the height range by the other hole's and takes its profiles; centre and diameter stay.
    void Merge(const hole& other);

    // The memory the hole holds: 72 bytes of its own, 24 per profile and 12 per profile point.
    std::size_t SizeBytes() const;
};

using HoleList = std::vector<hole>;

std::shared_ptr<HoleList> MakeHoleList();

// Merges every hole whose centre lies within distance of another's and whose diameter differs by
// at most distance into the earlier hole, until no such pair is left.
void MergeNearHoles(HoleList& holes, double distance);
// The same on a shared list; always true (a null list has nothing to merge).
bool MergeNearHoles(const std::shared_ptr<HoleList>& holes, double distance);

// The circle in XY through a, b and c. False, with centre and radius untouched, when the points
// are collinear or two of them coincide.
bool CircleFromThreePoints(const Pointf& a, const Pointf& b, const Pointf& c, Pointf& centre, double& radius);

// The error measure hole detection fits with: the mean absolute difference of the points' distances
// to the centre from their mean distance.
double MeanDeviation(const std::vector<Point2d>& points, const Point2d& centre);

// Whether the polyline is a circle within the tolerance, measured in XY: the centre search of
// FitCircleOnGrid with the mean deviation of the point distances, then no side may be longer than
// 1.25 times the side of the regular m-gon of that circle (m sides: the points, less the repeated
// closing one). Fills centre and radius once the search fits, even when the gap test refuses.
bool IsCircle(IsCircleResult& result, const CPolyline& polyline, double tolerance);

// Reads (direction 1) or writes (any other direction) one hole as a JSON object. Reading never
// adds members to the value; it is true only when every key was read, and a missing or unusable
// "type" leaves the hole's type as it was. Profiles are emptied first and read until one fails.
bool ArchiveHole(vx::json_value& value, int direction, hole& h);
