#pragma once
// The rotationally symmetric cutter shape of 3D machining (flat bottom, corner arc, conical flank,
// wider shaft) and the drops that find how high its tip must stand above a vertex, edge or facet.
// A plain value: the drops read it only, so any number of threads may share one.

#include "geom/Primitives.h"

namespace vx {

class cl_line;
class cl_object;
class cl_triangle;

class drop_cutter
{
public:
    // Placeholder, every member 0; assign before use.
    drop_cutter() = default;
    // A tapered cutter (top radius above the tip radius) needs a positive flute length.
    drop_cutter(double topRadius, double tipRadius, double cornerRadius, double fluteLength,
                double shaftRadius, double offset);
    // From the raw tool dimensions, taper angle in degrees.
    static drop_cutter FromDimensions(double tipRadius, double cornerRadius, double fluteLength,
                                      double taperDegrees, double shaftRadius, double offset);

    bool operator==(const drop_cutter& o) const;
    bool operator!=(const drop_cutter& o) const { return !(*this == o); }

    double MaxRadius() const { return outerRadius_ > radius_ ? outerRadius_ : radius_; }
    double TipRadius() const { return flatRadius_ + cornerRadius_; }
    double Radius() const { return radius_; }
    double GetOffset() const { return offset_; }
    double CornerRadius() const { return cornerRadius_; }
    double FlatRadius() const { return flatRadius_; }
    double FluteLength() const { return fluteLength_; }
    double OuterRadius() const { return outerRadius_; }
    double TangentRadius() const { return tangentRadius_; }
    double TangentHeight() const { return tangentHeight_; }
    double FlankHeight() const { return flankHeight_; }
    bool HasFlank() const { return hasFlank_; }
    bool HasCorner() const { return hasCorner_; }

    // Height of the profile above the tip at radial distance rho; false beyond the cutter.
    bool ProfileHeight(double rho, double& h) const;

    double StepoverForScallop(double height) const;

    // Each raises cl.z (the tip height) when the object demands it and tells whether it did.
    bool DropOnPoint(Point& cl, const Point& p) const;
    bool DropOnEdge(Point& cl, const Point& a, const Point& b, double tol) const;
    bool DropOnTriangle(Point& cl, const Point& a, const Point& b, const Point& c) const;
    bool DropOnLine(Point& cl, const cl_line& e, Pointf* normal) const;
    bool DropOnFacet(Point& cl, const cl_triangle& f, Pointf* normal) const;
    // 3 facet, 1 vertex, 2 edge, 0 no raise.
    int DropOnObject(Point& cl, const cl_object& o, Pointf* normal) const;
    bool BallLineZ(Point& cl, const cl_line& e, const Point& closest, double t, double d,
                   Pointf* normal) const;

private:
    bool DiscOnFacet(Point& cl, const cl_triangle& f, double R, double r, double zOffset,
                     Pointf* normal) const;
    bool BallOnFacet(Point& cl, const cl_triangle& f, double r, double rhoMax, double zOffset,
                     Pointf* normal) const;

    double outerRadius_ = 0.0;
    double radius_ = 0.0;
    double cornerRadius_ = 0.0;
    double cornerRadius2_ = 0.0;
    double fluteLength_ = 0.0;
    double offset_ = 0.0;
    double flatRadius_ = 0.0;
    double tangentRadius_ = 0.0;
    double flankHeight_ = 0.0;
    double tangentHeight_ = 0.0;
    bool hasFlank_ = false;
    bool hasCorner_ = false;
};

} // namespace vx
