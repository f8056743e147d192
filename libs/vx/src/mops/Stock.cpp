/*
 * Models the stock as an axis-aligned block held by two corners, and adds the trigonometry of a
 * sloped cutter flank. The operations that move, scale or resize a block build a new one, mostly
 * through Make, whose constructor puts the corners in order. Questions asked in another frame,
 * such as bounds and height limits, go through GetTriangles, so they share its treatment of flat
 * blocks and its single precision. The flank functions are independent of the block and share one
 * angle check.
 */
#include "mops/Stock.h"

#include "base/Exception.h"
#include "geom/Transform.h"
#include "geom/json_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlatExtent = 1e-8;
constexpr double kMMPerInch = 25.4;

// 90 degrees is excluded because the tangent has no finite value there. NaN fails both comparisons
// and is rejected too.
bool ValidAngle(double degrees)
{
    return degrees >= 0.0 && degrees < 90.0;
}

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// The two triangles of the quad at p spanned by a and b, wound so that a x b points outward.
void AddQuad(std::vector<CFace>& out, const Point& p, const Point& a, const Point& b)
{
    // Spans of (2, 0, 0) and (0, 3, 0) give (0, 0, 6), normalised to (0, 0, 1). Swapping a and b
    // would turn the face around.
    Point n = a.Cross(b);
    n.Normalize();
    CFace first, second;
    first.p1 = Pointf(p);
    first.p2 = Pointf(p + a);
    first.p3 = Pointf(p + a + b);
    first.normal = Pointf(n);
    second.p1 = Pointf(p + a + b);
    second.p2 = Pointf(p + b);
    second.p3 = Pointf(p);
    second.normal = Pointf(n);
    out.push_back(first);
    out.push_back(second);
}

} // namespace

CRectStock::CRectStock(const Point& a, const Point& b) : min(a), max(a)
{
    const vx::Bounds box(a, b);
    min = box.GetMin();
    max = box.GetMax();
}

// An invalid box collapses to a block of no size at the origin; a caller that must tell this from
// a real one passes the flag.
CRectStock::CRectStock(const vx::Bounds& box, bool* valid) : min(0, 0, 0), max(0, 0, 0)
{
    const bool ok = box.IsValid();
    if (ok) {
        min = box.GetMin();
        max = box.GetMax();
    }
    if (valid)
        *valid = ok;
}

std::shared_ptr<const CStock> CRectStock::Make(const Point& a, const Point& b)
{
    return std::make_shared<const CRectStock>(a, b);
}

std::shared_ptr<const CStock> CRectStock::MakeDefault()
{
    return Make(Point(0, 0, 0), Point(20, 20, 20));
}

// Moves both corners by the same shift, so the size is kept.
void CRectStock::SetCenter(const Point& centre)
{
    const Point shift = centre - GetCenter();
    min += shift;
    max += shift;
}

// Restores min <= max per axis after the public corners were edited directly; HeightAt and the
// winding in GetTriangles rely on that order.
void CRectStock::Normalize()
{
    if (min.x > max.x)
        std::swap(min.x, max.x);
    if (min.y > max.y)
        std::swap(min.y, max.y);
    if (min.z > max.z)
        std::swap(min.z, max.z);
}

double CRectStock::HeightAt(double x, double y) const
{
    const bool inside = x >= min.x && x <= max.x && y >= min.y && y <= max.y;
    return inside ? max.z : min.z;
}

std::vector<CFace> CRectStock::GetTriangles(const vx::Transform3d& frame) const
{
    const Point u(max.x - min.x, 0, 0), v(0, max.y - min.y, 0), w(0, 0, max.z - min.z);
    auto flat = [](double e) { return e > -kFlatExtent && e < kFlatExtent; };
    std::vector<CFace> out;
    // A block without thickness on some axis has no usable face normals, so it yields no
    // triangles.
    if (flat(u.x) || flat(v.y) || flat(w.z))
        return out;
    out.reserve(12);
    // The faces follow as top, bottom, low X, high X, low Y, high Y. The order of the two spans
    // sets each normal: u x v points up for the top, u x -v down for the bottom.
    AddQuad(out, min + w, u, v);
    AddQuad(out, min + v, u, v * -1.0);
    AddQuad(out, min, w, v);
    AddQuad(out, min + u + v, w, v * -1.0);
    AddQuad(out, min, u, w);
    AddQuad(out, min + v + u, u * -1.0, w);
    for (CFace& f : out)
        f.Transform(frame, false);
    return out;
}

// Includes every triangle corner, so a rotated frame gives the box around the turned block. For a
// flat block no point is included.
vx::Bounds CRectStock::GetBounds(const vx::Transform3d& frame) const
{
    vx::Bounds box;
    for (const CFace& f : GetTriangles(frame)) {
        box.Include(Point(f.p1));
        box.Include(Point(f.p2));
        box.Include(Point(f.p3));
    }
    return box;
}

vx::Bounds CRectStock::GetBounds() const
{
    return GetBounds(vx::Transform3d());
}

std::shared_ptr<const CStock> CRectStock::Translated(const Point& offset) const
{
    return Make(min + offset, max + offset);
}

// Differs from Scaled, which scales about the origin and so moves the block as well: an extent of
// 10 to 20 doubled becomes 5 to 25 here and 20 to 40 there. A negative factor swaps the corners,
// and Make sorts them again.
std::shared_ptr<const CStock> CRectStock::ScaledAboutCenter(double sx, double sy, double sz) const
{
    const Point c = GetCenter();
    auto scale = [&](const Point& p) {
        return Point((p.x - c.x) * sx, (p.y - c.y) * sy, (p.z - c.z) * sz) + c;
    };
    return Make(scale(min), scale(max));
}

std::shared_ptr<const CStock> CRectStock::Scaled(double sx, double sy, double sz) const
{
    return Make(Point(min.x * sx, min.y * sy, min.z * sz), Point(max.x * sx, max.y * sy, max.z * sz));
}

std::shared_ptr<const CStock> CRectStock::WithBounds(const vx::Bounds& box) const
{
    return std::make_shared<const CRectStock>(box);
}

std::shared_ptr<const CStock> CRectStock::CenteredOn(const vx::Bounds& box) const
{
    return Translated(box.GetCenter() - GetCenter());
}

std::shared_ptr<const CStock> CRectStock::PlacedAt(const vx::Bounds&, double) const
{
    return std::make_shared<const CRectStock>(*this);
}

std::string CRectStock::Description(const vx::Transform3d& frame, Dimension::Unit from,
                                    Dimension::Unit to) const
{
    // A block from 0 to 20 on each axis, seen from an unrotated frame at (10, 10, 20), has lo
    // (-10, -10, -20) and hi (10, 10, 0): size 20, 20, 20 and offset 10, 10, 20.
    const Point lo = frame.ToLocal(min), hi = frame.ToLocal(max);
    auto c = [&](double v) { return Dimension::ConvertUnits(from, to, v); };
    return fmt::format("STOCK/BLOCK, {:02.3f}, {:02.3f}, {:02.3f}, {:02.3f}, {:02.3f}, {:02.3f}",
                       c(hi.x - lo.x), c(hi.y - lo.y), c(hi.z - lo.z), c(-lo.x), c(-lo.y), c(-lo.z));
}

std::string CRectStock::Description() const
{
    throw vx::Exception("CStock::Description Not Implemented");
}

bool CRectStock::IsBelow(const vx::Transform3d& frame, double z) const
{
    for (const CFace& f : GetTriangles(frame))
        if (!(double(f.p1.z) < z && double(f.p2.z) < z && double(f.p3.z) < z))
            return false;
    return true;
}

vx::json_value CRectStock::WriteJson(int unit) const
{
    const double f = unit == 0 ? kMMPerInch : 1.0;
    vx::json_value out = vx::json_value::MakeObject();
    out["MIN"] = vx::json_archive::FromPoint(min * f);
    out["MAX"] = vx::json_archive::FromPoint(max * f);
    // Records the unit passed in, not that of the written corners: an inch corner at 2 is written
    // as 50.8 with this flag false.
    out["UNITS_MM"] = vx::json_value(unit == 1);
    return out;
}

bool CRectStock::IsEqual(const std::shared_ptr<const CStock>& other) const
{
    // A null pointer or another kind of stock casts to null and compares unequal.
    const auto* block = dynamic_cast<const CRectStock*>(other.get());
    return block && block->min == min && block->max == max;
}

// Solves the flank line for the run. The line passes through run (1 - cos t) * r at height r * sin
// t and climbs with tan t: for r = 1 at 45 degrees, height 1 is reached at a run of about 0.586.
double FlankRunAtHeight(double r, double angle, double h)
{
    // At 0 degrees the flank never rises: no run reaches a height, and 0 stands for none.
    if (!ValidAngle(angle) || angle == 0.0)
        return 0.0;
    const double t = Radians(angle);
    return (h - r * std::sin(t)) / std::tan(t) + (1.0 - std::cos(t)) * r;
}

// The inverse of FlankRunAtHeight: the same cutter at a run of 0.586 gives height 1. Nothing is
// divided by the tangent, so 0 degrees needs no special case.
double FlankHeightAtRun(double r, double angle, double x)
{
    if (!ValidAngle(angle))
        return 0.0;
    const double t = Radians(angle);
    return std::tan(t) * (x - (1.0 - std::cos(t)) * r) + r * std::sin(t);
}

// The run needed to climb from height a to height c: from 1 to 4 at 45 degrees it is 3. Zero
// degrees is refused because the tangent is the divisor.
double RunForRise(double a, double angle, double c)
{
    if (!ValidAngle(angle) || angle == 0.0)
        return 0.0;
    return (c - a) / std::tan(Radians(angle));
}

// Here c is a run, not a height: starting at 1, a run of 3 at 45 degrees ends at 4.
double RiseForRun(double a, double angle, double c)
{
    if (!ValidAngle(angle) || angle == 0.0)
        return 0.0;
    return a + c * std::tan(Radians(angle));
}
