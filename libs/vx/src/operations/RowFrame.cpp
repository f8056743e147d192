/*
 * Takes the shapes by value, turns them once in the constructor and from then on only reads them;
 * Fraction and Clip expect coordinates in the turned frame, and turning the pieces back is left to
 * the caller.
 */
#include "operations/RowFrame.h"

#include "geom/Bounds.h"
#include "geom/polyline/Polyline2d.h"

#include <algorithm>

RowFrame::RowFrame(std::vector<CPolyline> shapes, double angle) : angle(angle)
{
    vx::Bounds all;
    for (const CPolyline& shape : shapes)
        all.Include(shape.GetBounds());
    centre = all.GetCenter();
    vx::Bounds turned;
    for (CPolyline& shape : shapes) {
        // One common centre for all shapes keeps their relative positions, so the loop above must
        // finish first.
        shape.Rotate(-angle, centre.x, centre.y);
        turned.Include(shape.GetBounds());
        set.AddContour(shape, false);
    }
    empty = !turned.IsValid();
    low = turned.GetMin();
    high = turned.GetMax();
}

double RowFrame::Fraction(double y) const
{
    const double height = high.y - low.y;
    return height > 0.0 ? std::min((y - low.y) / height, static_cast<double>(0.99f)) : 0.0;
}

std::vector<CPolyline2d> RowFrame::Clip(double x0, double x1, double y) const
{
    CPolyline2d line;
    line.AddPoint(x0, y);
    line.AddPoint(x1, y);
    return clipper_poly2::ClipOpenPolyline(set, line);
}
