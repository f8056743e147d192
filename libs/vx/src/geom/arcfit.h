#pragma once
// Finds runs of consecutive polyline points that lie, within a tolerance, on one circular arc in
// the XY plane at a constant z, so that a chain of short moves can become one arc move. Distances
// are measured in XY; a run from i to j includes both points.

#include "geom/Primitives.h"

#include <cstdint>

class CPolyline;

struct ArcFitParams
{
    double tolerance = 0.0;     // largest radial deviation of a point from the arc
    std::int64_t minPoints = 0; // fewest points of an arc; must be above 2
    double minRadius = 0.0;
    double maxRadius = 0.0;
    double minLength = 0.0; // summed chord length of the run; 0 or less: no test
    double minSweepDegrees = 0.0;
    double zTolerance = 0.0; // largest spread of z over the run
};

struct ArcFitResult
{
    Point2d centre;
    Point2d start;
    Point2d end;
    double radius = 0.0;
    double sweep = 0.0; // radians, positive counter-clockwise; ±2π for a closed run
    double rms = 0.0;   // root-mean-square radial deviation of the run
    std::int64_t firstIndex = 0;
    std::int64_t lastIndex = 0;
    bool ccw = false;
};

// The first arc at or after `start`, grown as far as the points allow. After false the result is
// not to be used.
bool FindNextArcXY(const ArcFitParams& params, const CPolyline& polyline, std::int64_t start,
                   ArcFitResult& result);
// maxRadius = 1000 × minRadius, zTolerance = 1e-8.
bool FindNextArcXY(const CPolyline& polyline, std::int64_t start, std::int64_t minPoints, double tolerance,
                   double minRadius, double minSweepDegrees, double minLength, ArcFitResult& result);

// One circle through the run within the tolerance, its centre refined by a grid search; the centre
// has z = 0.
bool FitArc(const CPolyline& polyline, std::int64_t first, std::int64_t last, Point& centre, double& radius,
            double tolerance, double zTolerance);
// False for collinear points (and for point sets that no order of the three can solve).
bool CircleThrough3Points(const Point& p1, const Point& p2, const Point& p3, Point& centre, double& radius);
// Every inner point of the run within the tolerance of the chord (of the chord to the middle point
// when the run is closed in XY).
bool IsLineXY(const CPolyline& polyline, std::int64_t first, std::int64_t last, double tolerance);
// Largest minus smallest distance of the run from the centre; meanRadius gets their mean.
double RadialSpread(const CPolyline& polyline, std::int64_t first, std::int64_t last, const Point& centre,
                    double* meanRadius = nullptr);
bool IsFlatZ(const CPolyline& polyline, std::int64_t first, std::int64_t last, double tolerance);
// Fills result.rms from the run firstIndex … lastIndex.
void ArcRms(const CPolyline& polyline, ArcFitResult& result);

// Refits so that the arc passes through both ends of the run: a centre on the chord's bisector.
bool FitArcThroughEnds(double tolerance, const CPolyline& polyline, ArcFitResult& result);
// The arc tangent to the start direction at the first point and to the end direction at the last.
bool FitArcToTangents(double tolerance, const CPolyline& polyline, ArcFitResult& result,
                      const Point2d& startDir, const Point2d& endDir);
// Keeps the tangent direction at the last (first) point of the run.
bool FitArcTangentAtEnd(double tolerance, const CPolyline& polyline, ArcFitResult& result,
                        const Point2d& dir);
bool FitArcTangentAtStart(double tolerance, const CPolyline& polyline, ArcFitResult& result,
                          const Point2d& dir);
