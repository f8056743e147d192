#pragma once
// Feeds passes to a PathLinker, turning runs of points that lie on one circle in the XY plane into
// arc moves and simplifying the straight stretches between them. Switched off, a polyline goes to
// the linker unchanged as one feed move.

#include "geom/arcfit.h"

#include <vector>

class CPolyline;
class PathLinker;

class ArcFitter
{
public:
    // tolerance: the operation's (straight stretches are simplified with 0.2 x it); arcTolerance:
    // how far a point may lie off the arc, and how close the ends of a whole circle are; epsilon:
    // the circle fit's numeric tolerance, also the largest spread of Z along an arc; scale: the
    // length the arc limits are measured in (radius 0.5 to 100 x, length at least 1 x). The linker
    // must outlive the fitter.
    ArcFitter(PathLinker* linker, double tolerance, double arcTolerance, double epsilon, double scale);

    void SetEnabled(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }
    void AddPath(const CPolyline& path);
    // At most one pass; nothing for fewer than 2 points.
    void AddArcPath(const CPolyline& path);

    // The arcs AddArcPath would write for the path, in order.
    std::vector<ArcFitResult> FindArcs(const CPolyline& path) const;

private:
    ArcFitParams Params() const;

    double m_tolerance;
    double m_arcTolerance;
    double m_epsilon;
    double m_scale;
    PathLinker* m_linker;
    bool m_enabled = true;
};
