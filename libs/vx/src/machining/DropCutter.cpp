/*
 * Finds the height at which a cutter, lowered along the vertical through cl, first touches points,
 * edges and triangles. The constructor reduces the tool to a radial profile of flat disc, corner
 * arc, flank and shaft step, and FromDimensions derives the constructor's arguments from a taper
 * angle. DropOnObject picks the test for the kind of object, and the tests solve for the tip
 * height at which parts of that profile make contact. cl.z is both input and result: a contact may
 * raise it but not lower it, so one cl can be passed through many objects and keeps the highest
 * contact.
 */
#include "machining/DropCutter.h"

#include "base/require.h"
#include "geom/Intersections.h"
#include "machining/cl.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Edges rising less than this per unit length count as horizontal.
constexpr double kEdgeTolerance = 0.05;

// Edges and vertices keep the uppermost normal offered.
void OfferNormal(Pointf* normal, const Pointf& candidate)
{
    if (!normal)
        return;
    // An all-zero normal counts as not set yet, so the first candidate replaces it whatever its z.
    if ((normal->x == 0.0f && normal->y == 0.0f && normal->z == 0.0f) || normal->z < candidate.z)
        *normal = candidate;
}

// Width of the chord that a circle of radius rho has at height h above its lowest point, capped at
// the diameter. For h = 1 and rho = 5 the radicand is 40 - 4 = 36, so the width is 6.
double ScallopWidth(double h, double rho)
{
    if (h > rho)
        return 2.0 * rho;
    const double radicand = 8.0 * h * rho - 4.0 * h * h;
    if (radicand < 0.0)
        return 2.0 * rho;
    return std::min(std::sqrt(radicand), 2.0 * rho);
}

} // namespace

drop_cutter::drop_cutter(double topRadius, double tipRadius, double cornerRadius, double fluteLength,
                         double shaftRadius, double offset)
{
    radius_ = std::max(tipRadius, topRadius);
    // A flute length is needed only when the top and tip radii differ, because the flank's slope
    // is derived from it.
    VX_REQUIRE(!(fluteLength <= 0.0 && radius_ != tipRadius), "ERROR in drop_cutter() Flute Length <= 0");
    cornerRadius_ = std::min(tipRadius, cornerRadius);
    outerRadius_ = std::max(radius_, shaftRadius);
    offset_ = offset;
    flatRadius_ = std::max(tipRadius - cornerRadius_, 0.0);
    cornerRadius2_ = cornerRadius_ * cornerRadius_;
    // alpha is the flank's angle from the horizontal, and the corner arc ends where its own slope
    // reaches it. A straight cutter gives 90 degrees: tip 5, corner 1 and flute 20 yield flat
    // radius 4, tangent radius 5 and tangent height 1.
    const double alpha = std::atan2(fluteLength, radius_ - tipRadius);
    tangentRadius_ = flatRadius_ + cornerRadius_ * std::sin(alpha);
    tangentHeight_ = cornerRadius_ * (1.0 - std::cos(alpha));
    flankHeight_ = fluteLength - tangentHeight_;
    if (radius_ != tipRadius && cornerRadius_ == tipRadius) {
        // Ball tip on a taper: the flank is the tangent from the top rim to the ball.
        const double r = cornerRadius_;
        // d runs from the ball's centre to the top rim, and phi is the angle at the centre between
        // straight down and the tangent point. With tip 3, top 5 and flute 3, d is 5 and phi about
        // 36.87 degrees, so the tangent point has radius 1.8 and height 0.6, leaving 2.4 of flank.
        const double d = std::sqrt((fluteLength - r) * (fluteLength - r) + radius_ * radius_);
        const double phi = kPi - std::atan2(radius_, fluteLength - r) -
                           std::atan2(std::sqrt(std::max(d * d - r * r, 0.0)), r);
        tangentHeight_ = (1.0 - std::cos(phi)) * r;
        flankHeight_ = fluteLength - tangentHeight_;
        tangentRadius_ = r * std::sin(phi);
    }
    fluteLength_ = tangentHeight_ + flankHeight_;
    // A vertical wall is not a flank. On a straight cutter radius_ and tangentRadius_ coincide,
    // and the flank formulas divide by their difference.
    hasFlank_ = !(alpha > kPi / 2.0 - 1e-8 && alpha < kPi / 2.0 + 1e-8);
    hasCorner_ = std::fabs(cornerRadius_) >= 1e-8;
}

drop_cutter drop_cutter::FromDimensions(double tipRadius, double cornerRadius, double fluteLength,
                                        double taperDegrees, double shaftRadius, double offset)
{
    double shaft = std::max(tipRadius, shaftRadius);
    double corner = std::min(tipRadius, cornerRadius);
    double top = 0.0;
    if (taperDegrees >= 0.0 && taperDegrees < 90.0) {
        const double theta = taperDegrees * kPi / 180.0;
        // At zero taper top equals tipRadius, which shaft cannot be below, so the division by
        // tan(theta) is not reached.
        top = std::sin(theta) * corner + tipRadius +
              (fluteLength - (1.0 - std::cos(theta)) * corner) * std::tan(theta);
        if (shaft < top) {
            fluteLength = (1.0 - std::cos(theta)) * corner +
                          (shaft - (tipRadius - std::sin(theta) * corner)) / std::tan(theta);
            top = shaft;
        }
    }
    double tip = tipRadius;
    if (offset > 0.0) {
        // Both comparisons must precede the additions. The constructor tests tip against top and
        // corner against tip for exact equality, so a straight or ball cutter has to get identical
        // values again after growing. A sharp corner becomes an arc of radius offset: tip 5,
        // corner 0 and offset 1 give tip 6 and corner 1, with the flat radius still 5.
        const bool tipIsTop = std::fabs(tip - top) < 1e-8;
        const bool cornerIsTip = std::fabs(corner - tip) < 1e-8;
        top += offset;
        tip = tipIsTop ? top : tip + offset;
        corner = cornerIsTip ? tip : (std::fabs(corner) < 1e-8 ? 0.0 : corner) + offset;
    }
    return drop_cutter(top, tip, corner, fluteLength > 0.0 ? fluteLength : 2.0 * tip, shaft, offset);
}

bool drop_cutter::operator==(const drop_cutter& o) const
{
    // The comparison is exact and covers derived values, so different arguments can give equal
    // cutters: with a radius of 5, shaft radii 0 and 5 both store an outer radius of 5.
    return outerRadius_ == o.outerRadius_ && radius_ == o.radius_ && cornerRadius_ == o.cornerRadius_ &&
           cornerRadius2_ == o.cornerRadius2_ && fluteLength_ == o.fluteLength_ && offset_ == o.offset_ &&
           flatRadius_ == o.flatRadius_ && tangentRadius_ == o.tangentRadius_ &&
           flankHeight_ == o.flankHeight_ && tangentHeight_ == o.tangentHeight_ && hasFlank_ == o.hasFlank_ &&
           hasCorner_ == o.hasCorner_;
}

bool drop_cutter::ProfileHeight(double rho, double& h) const
{
    if (rho <= flatRadius_)
        h = 0.0;
    else if (rho <= tangentRadius_) {
        const double e = rho - flatRadius_;
        h = cornerRadius_ - std::sqrt(std::max(cornerRadius2_ - e * e, 0.0));
    } else if (hasFlank_ && rho < radius_)
        h = tangentHeight_ + (rho - tangentRadius_) / (radius_ - tangentRadius_) * flankHeight_;
    else if (outerRadius_ > radius_ && rho <= outerRadius_)
        h = fluteLength_;
    else
        return false;
    return true;
}

double drop_cutter::StepoverForScallop(double height) const
{
    const double h = height > 0.0 ? height : 0.001;
    double w;
    if (hasFlank_ && !hasCorner_ && flatRadius_ <= 1e-8) {
        const double t = h * flankHeight_ / (radius_ - tangentRadius_);
        w = t < flankHeight_ ? tangentRadius_ + t : 2.0 * radius_;
    } else
        w = ScallopWidth(h, hasCorner_ ? std::max(flatRadius_, cornerRadius_) : flatRadius_);
    if (tangentRadius_ > 0.0)
        w = std::min(w, ScallopWidth(h, tangentRadius_));
    // A zero radius makes the width zero; returning h instead keeps the stepover positive.
    return w > 0.0 ? w : h;
}

bool drop_cutter::DropOnPoint(Point& cl, const Point& p) const
{
    // The profile is never below the tip, and nothing beyond the widest radius touches: most
    // points of a drop end here without a square root. The margin keeps a point exactly at the
    // rim, whose rounded distance may equal the radius.
    if (p.z + offset_ <= cl.z)
        return false;
    const double dx = cl.x - p.x, dy = cl.y - p.y, reach = MaxRadius();
    if (dx * dx + dy * dy > reach * reach * (1.0 + 1e-12))
        return false;
    double h;
    if (!ProfileHeight(cl.Distance2D(p), h))
        return false;
    const double candidate = p.z + offset_ - h;
    if (cl.z < candidate) {
        cl.z = candidate;
        return true;
    }
    return false;
}

bool drop_cutter::DropOnEdge(Point& cl, const Point& a, const Point& b, double tol) const
{
    try {
        const cl_line e(a, b, Point(0.0, 0.0, 1.0), tol);
        return DropOnLine(cl, e, nullptr);
    } catch (const char*) {
        // Only a thrown const char* is turned into no contact; an exception of another type
        // reaches the caller.
        return false;
    }
}

bool drop_cutter::DropOnTriangle(Point& cl, const Point& a, const Point& b, const Point& c) const
{
    const cl_triangle f(a, b, c);
    // The facet tests write the normal without a null check, so a throwaway one is supplied here.
    Pointf scratch(0.0f, 0.0f, 1.0f);
    return DropOnFacet(cl, f, &scratch);
}

bool drop_cutter::DropOnLine(Point& cl, const cl_line& e, Pointf* normal) const
{
    // p1 is taken as the upper end of the edge and p0 as the lower. No part of the profile lies
    // below the tip, so a tip already above the upper end plus the offset cannot be raised.
    const double top = double(e.p1.z);
    const double bottom = double(e.p0.z);
    if (cl.z > top + offset_ || e.IsVertical())
        return false;
    const Point axis(cl.x, cl.y, 0.0);
    const Point a = Point(e.p0) - axis;
    const Point b = Point(e.p1) - axis;
    Point c;
    double t = 0.0;
    if (!ClosestPointOnSegment(a, b, c, t))
        return false;
    const double d = std::hypot(c.x, c.y);
    if (d >= outerRadius_)
        return false;
    if (e.IsHorizontal()) {
        // A level edge touches at its point nearest the axis, where the profile is lowest, so that
        // point must lie on the edge. Sloped edges touch further uphill and are checked by height
        // in propose instead.
        if (t < 0.0 || t > 1.0)
            return false;
        if (!DropOnPoint(cl, c + axis))
            return false;
        OfferNormal(normal, e.normal);
        return true;
    }

    const double m = e.slope;
    const double zc = c.z;
    bool raised = false;
    // Takes the height z of a contact on the edge and the tip height it implies. The ends are
    // excluded; vertices are handled by DropOnPoint.
    auto propose = [&](double z, double candidate) {
        if (bottom < z && z < top && candidate > cl.z) {
            cl.z = candidate;
            raised = true;
            OfferNormal(normal, e.normal);
        }
    };

    if (flatRadius_ > 0.0 && d < flatRadius_) {
        // The flat's rim crosses the edge's line at this distance uphill from the closest point.
        // With flat radius 5, d = 3 and m = 0.5 the distance is 4, so the contact is 2 above zc.
        const double z = zc + m * std::sqrt(flatRadius_ * flatRadius_ - d * d);
        propose(z, z + offset_);
    }
    if (hasCorner_ && d < tangentRadius_) {
        if (cornerRadius_ > 0.0) {
            const double z = zc + m * std::sqrt(tangentRadius_ * tangentRadius_ - d * d);
            propose(z, z - tangentHeight_ + offset_);
        }
        if (flatRadius_ != 0.0) {
            // Where the corner's slope seen along the edge equals the edge's slope.
            const double R = flatRadius_, r = cornerRadius_;
            // u is the distance uphill along the edge in plan and w the matching distance from the
            // axis. The arc's slope s grows from zero at lo to infinite at hi, so halving the
            // interval finds where it equals m. With R = 4, r = 1, d = 0 and m = 0.75, w settles
            // at 4.6, the contact is at zc + 3.45, and the tip is 0.2 lower.
            double lo = d < R ? std::sqrt(R * R - d * d) : 0.0;
            double hi = std::sqrt((R + r) * (R + r) - d * d);
            double u = (lo + hi) / 2.0;
            double w = std::sqrt(u * u + d * d);
            for (int i = 0; i < 32; ++i) {
                w = std::sqrt(u * u + d * d);
                const double radicand = r * r - (w - R) * (w - R);
                const double s =
                    radicand > 0.0 ? std::fabs((w - R) * u) / (w * std::sqrt(radicand)) : HUGE_VAL;
                if (std::fabs(s - m) < 1e-8)
                    break;
                if (s < m)
                    lo = u;
                else
                    hi = u;
                u = (lo + hi) / 2.0;
            }
            w = std::sqrt(u * u + d * d);
            const double z = m * u + zc;
            propose(z, z + offset_ - (r - std::sqrt(std::max(r * r - (w - R) * (w - R), 0.0))));
        } else if (BallLineZ(cl, e, c, t, d, normal))
            raised = true;
    }
    if (hasFlank_ && d < radius_ && d != 0.0) {
        const double k = flankHeight_ / (radius_ - tangentRadius_);
        const double k2m2 = k * k - m * m;
        // A vertical plane at distance d cuts the cone in a hyperbola whose slope stays below k,
        // so an edge as steep as the flank has no tangent point on it. For k = 5, m = 3 and d = 4,
        // u2 is 9 and rho is 5. The range check then keeps the contact between the tangent circle
        // and the top rim.
        if (k2m2 > 0.0) {
            const double u2 = m * m * d * d / k2m2;
            const double rho = k * d / std::sqrt(k2m2);
            const double lower = d < tangentRadius_ ? tangentRadius_ * tangentRadius_ - d * d : 0.0;
            if (lower < u2 && u2 < radius_ * radius_ - d * d) {
                const double z = m * std::sqrt(u2) + zc;
                propose(z, z + radius_ * k - k * rho - fluteLength_ + offset_);
            }
        }
    }
    if (d <= outerRadius_ && outerRadius_ > radius_) {
        const double z = zc + m * std::sqrt(outerRadius_ * outerRadius_ - d * d);
        propose(z, z - fluteLength_ + offset_);
    }
    return raised;
}

bool drop_cutter::BallLineZ(Point& cl, const cl_line& e, const Point& closest, double, double d,
                            Pointf* normal) const
{
    VX_REQUIRE(std::fabs(flatRadius_) < 1e-8, "DOUBLE_EQ(flatRadius_ ,0)");
    VX_REQUIRE(cornerRadius_ > 0.0, "cornerRadius_ > 0");
    if (e.IsVertical() || d >= tangentRadius_)
        return false;
    // The centre lies sqrt(q) above the closest point, where its perpendicular distance to the
    // sloped line equals the ball radius. This relies on dir having unit length. With radius 5, d
    // = 3 and dir.z = 0.6, q = 16 / 0.64 = 25, so the centre is 5 above.
    const double q = (cornerRadius2_ - d * d) / (1.0 - double(e.dir.z) * e.dir.z);
    if (!(q > 0.0))
        return false;
    const double zb = closest.z + std::sqrt(q);
    const double candidate = zb - cornerRadius_ + offset_;
    if (candidate < cl.z)
        return false;
    // The contact must fall on the edge itself.
    const Point p0(e.p0), p1(e.p1);
    const Point v = p1 - p0;
    const double len2 = v.x * v.x + v.y * v.y + v.z * v.z;
    const Point centre(cl.x, cl.y, zb);
    const double s = ((centre - p0).x * v.x + (centre - p0).y * v.y + (centre - p0).z * v.z) / len2;
    if (s < 0.0 || s > 1.0)
        return false;
    cl.z = candidate;
    OfferNormal(normal, e.normal);
    return true;
}

bool drop_cutter::DropOnFacet(Point& cl, const cl_triangle& f, Pointf* normal) const
{
    // The tests run one after another without short-circuiting, since a later part may touch
    // higher than an earlier one. A straight flank meets a plane first at one of its ends, so its
    // upper end is tested as a sharp disc fluteLength_ above the tip.
    bool raised = false;
    if (flatRadius_ > 0.0)
        raised |= DiscOnFacet(cl, f, flatRadius_, cornerRadius_, offset_, normal);
    else if (hasCorner_)
        raised |= BallOnFacet(cl, f, cornerRadius_, tangentRadius_, offset_, normal);
    if (hasFlank_)
        raised |= DiscOnFacet(cl, f, radius_, 0.0, offset_ - fluteLength_, normal);
    if (outerRadius_ > radius_)
        raised |= DiscOnFacet(cl, f, outerRadius_, 0.0, offset_ - fluteLength_, normal);
    return raised;
}

namespace {

// K inside the facet A B C in XY, edges included.
bool ContactInside(const Point& k, const Point& a, const Point& b, const Point& c)
{
    return SameSideXY(k, a, b, c) && SameSideXY(k, b, a, c) && SameSideXY(k, c, a, b);
}

const Point* ReferenceVertex(const Point& a, const Point& b, const Point& c)
{
    // Returns the first corner off the axis, or null when all three lie on it, which the callers
    // report as no contact. The pointer refers to the caller's own point.
    for (const Point* v : {&a, &b, &c})
        if (v->x != 0.0 || v->y != 0.0)
            return v;
    return nullptr;
}

// The facet's corners relative to the cutter axis, with its normal widened.
struct AxisFacet
{
    Point a, b, c, n;
    // Only x and y are shifted; z stays absolute, so the heights solved from these corners compare
    // directly with cl.z.
    AxisFacet(const Point& cl, const cl_triangle& f)
        : a(Point(f.p0) - Point(cl.x, cl.y, 0.0)), b(Point(f.p1) - Point(cl.x, cl.y, 0.0)),
          c(Point(f.p2) - Point(cl.x, cl.y, 0.0)), n(f.normal)
    {}
};

bool RaiseByFacet(Point& cl, double candidate, const cl_triangle& f, Pointf* normal)
{
    // normal must not be null. Unlike OfferNormal, this replaces the stored normal even when that
    // one points further up.
    cl.z = candidate;
    *normal = f.normal;
    return true;
}

} // namespace

bool drop_cutter::DiscOnFacet(Point& cl, const cl_triangle& f, double R, double r, double zOffset,
                              Pointf* normal) const
{
    if (f.IsVertical())
        return false;
    const AxisFacet rel(cl, f);
    const Point &a = rel.a, &b = rel.b, &c = rel.c, &n = rel.n;
    if (f.IsHorizontal()) {
        Point hit;
        // On a level facet the disc counts only when the axis itself passes through the triangle.
        if (!IntersectSegmentTriangle(a, b, c, Point(0.0, 0.0, a.z - 1.0), Point(0.0, 0.0, c.z + 1.0), hit))
            return false;
        const double candidate = hit.z + zOffset;
        if (candidate < cl.z)
            return false;
        return RaiseByFacet(cl, candidate, f, normal);
    }
    Point nh(n.x, n.y, 0.0);
    if (R == 0.0)
        nh = Point(0.0, 0.0, 0.0);
    else {
        if (!nh.Normalize())
            return false;
        nh *= R;
    }
    const Point nr = n * r;
    const Point* v = ReferenceVertex(a, b, c);
    if (!v)
        return false;
    // l is the axis height of the corner arc's centre circle, and k the contact found by stepping
    // R and then r against the normal. For normal (-0.6, 0, 0.8), corner (4, 0, 3), R = 4 and r =
    // 1, l is 4.25, k is (4.6, 0, 3.45) and the tip lands at 3.25 before the offset.
    const Point w = *v + nh + nr;
    const double l = (n.x * w.x + n.y * w.y + n.z * w.z) / n.z;
    const Point k = Point(0.0, 0.0, l) - nh - nr;
    if (!ContactInside(k, a, b, c))
        return false;
    const double candidate = l + zOffset - r;
    // The upper bound holds only if p2 is the facet's highest corner; it rejects contacts above
    // the facet.
    if (!(candidate > cl.z) || candidate > c.z + zOffset + 1e-8)
        return false;
    return RaiseByFacet(cl, candidate, f, normal);
}

bool drop_cutter::BallOnFacet(Point& cl, const cl_triangle& f, double r, double rhoMax, double zOffset,
                              Pointf* normal) const
{
    if (f.IsVertical())
        return false;
    const AxisFacet rel(cl, f);
    const Point &a = rel.a, &b = rel.b, &c = rel.c, &n = rel.n;
    const Point* v = ReferenceVertex(a, b, c);
    if (!v)
        return false;
    // e is the height of the ball's centre when the ball touches the facet's plane. For r = 5,
    // normal (-0.6, 0, 0.8) and corner (4, 0, 3), e is 6.25 and the tip is at 1.25.
    const double e = (n.x * v->x + n.y * v->y + n.z * v->z + r) / n.z;
    const double candidate = e + zOffset - r;
    if (cl.z > candidate)
        return false;
    const Point k = Point(0.0, 0.0, e) - n * r;
    // Beyond rhoMax the ball has given way to the flank, so a contact there is not on the tool.
    if (std::hypot(k.x, k.y) > rhoMax || !ContactInside(k, a, b, c))
        return false;
    if (candidate > c.z + zOffset + 1e-8)
        return false;
    return RaiseByFacet(cl, candidate, f, normal);
}

// Returns 3 for a facet contact, 2 for an edge, 1 for a point and 0 when nothing was raised.
// normal may be null for points and edges, but not for triangles.
int drop_cutter::DropOnObject(Point& cl, const cl_object& o, Pointf* normal) const
{
    if (const cl_triangle* f = o.AsTriangle())
        return DropOnFacet(cl, *f, normal) ? 3 : 0;
    if (const cl_obj_point* p = o.AsPoint()) {
        if (!DropOnPoint(cl, Point(p->pos)))
            return 0;
        OfferNormal(normal, o.normal);
        return 1;
    }
    if (const cl_line* e = o.AsLine())
        return DropOnLine(cl, *e, normal) ? 2 : 0;
    return 0;
}

} // namespace vx
