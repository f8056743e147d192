#pragma once
// Rows across shapes at an angle, shared by hatching and texturing: the shapes are turned by
// -angle about the centre of their box into one even-odd set, rows run along X there from the
// lowest Y to the highest, and what is cut is turned back by +angle.

#include "geom/polyline/Polyline.h"
#include "poly/clipper_poly2.h"

#include <vector>

struct RowFrame
{
    RowFrame(std::vector<CPolyline> shapes, double angle);

    // Progress of a row at y: its share of the height, held below 0.99 (single precision, widened)
    // until the caller finishes; 0 for shapes without height.
    double Fraction(double y) const;
    // The pieces of the row at y that lie inside the shapes, in the turned frame.
    std::vector<CPolyline2d> Clip(double x0, double x1, double y) const;

    double angle;
    Point centre;    // of the box of the shapes as given
    Point low, high; // corners of the box of the turned shapes
    bool empty;      // no shape had a point
    clipper_poly2 set;
};
