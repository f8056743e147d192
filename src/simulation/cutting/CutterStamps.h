#pragma once
// Stamps: how low a cutter reaches at one XY while at a point or along a straight move. The height
// field hands each stamp one probe per pixel (pixel XY, current height as Z).

#include "geom/Primitives.h"

namespace sim {

class cut_tool_pixel
{
public:
    virtual ~cut_tool_pixel() = default;
    // Lowers probe.z to the cutter surface and returns true, or leaves it and returns false.
    virtual bool cut(Point& p) const = 0;
    // The XY box outside which cut never changes a probe.
    virtual void extent(double& xmin, double& ymin, double& xmax, double& ymax) const = 0;
    // The lowest Z the cutter reaches: a stamp lowest above the stock top cuts nothing.
    virtual double lowest() const = 0;
};

// Distance from p to its foot on the XY line through a and b; t is the foot's parameter (0 with
// a and b in one XY point), clamped to 0..1 when clamp is set.
double closestPointOnLine2d(const Point& a, const Point& b, const Point& p, Point2d* foot, double& t,
                            bool clamp);

class endmill : public cut_tool_pixel
{
public:
    endmill(const Point& p, double r) : m_p(p), m_r(r) {}
    bool cut(Point& p) const override;
    void extent(double& xmin, double& ymin, double& xmax, double& ymax) const override;
    double lowest() const override { return m_p.z; }

private:
    Point m_p;
    double m_r;
};

class ballmill : public cut_tool_pixel
{
public:
    ballmill(const Point& p, double r) : m_p(p), m_r(r) {}
    bool cut(Point& p) const override;
    void extent(double& xmin, double& ymin, double& xmax, double& ymax) const override;
    double lowest() const override { return m_p.z; }

private:
    Point m_p;
    double m_r;
};

// The common part of the moves: A is the lower end.
class segment_stamp : public cut_tool_pixel
{
public:
    segment_stamp(const Point& a, const Point& b, double reach);
    void extent(double& xmin, double& ymin, double& xmax, double& ymax) const override;
    double lowest() const override { return m_a.z; }

protected:
    Point m_a;
    Point m_b;
    double m_reach;
    bool m_vertical = false;
    bool m_horizontal = false;
    double m_length = 0; // XY length
    double m_slope = 0;  // rise over XY length; 0 for a vertical move
};

class endmill_segment : public segment_stamp
{
public:
    endmill_segment(const Point& a, const Point& b, double r);
    bool cut(Point& p) const override;

private:
    double m_r;
    double m_r2;
};

class ballmill_segment : public segment_stamp
{
public:
    ballmill_segment(const Point& a, const Point& b, double r);
    bool cut(Point& p) const override;

private:
    double m_r;
    double m_r2;
    double m_h = 1; // XY length over 3D length
};

class bullmill_segment : public segment_stamp
{
public:
    bullmill_segment(const Point& a, const Point& b, double r, double c);
    bool cut(Point& p) const override;

private:
    bool cutEnd(const Point& end, double d, Point& p) const;
    double m_r;
    double m_c;
    double m_f;
};

class taper_segment : public segment_stamp
{
public:
    // e and b: cone radii at its base and top; d: base height above the tip; h: cone height.
    taper_segment(const Point& a, const Point& b, double e, double topRadius, double d, double h);
    bool cut(Point& p) const override;

private:
    bool cutEnd(const Point& end, double d, Point& p) const;
    double m_e;
    double m_top;
    double m_h;
    double m_flank;  // rise of the cone's side per unit of radius
    double m_ux = 0; // XY unit vector from A to B
    double m_uy = 0;
    bool m_steep = false; // the move climbs at least as steeply as the flank
    double m_trail = 0;   // how far the touching axis trails p along the move, per unit off the line
};

} // namespace sim
