/*
 * Turns contour sets into scaled integer paths, has the clipping library combine them and converts
 * the answer back to double contours. The four Booleans of the implementation class all end in
 * Clip, which picks one scale for both operands and stores the result last. The handle class adds
 * no geometry of its own: its static Booleans go through Apply into a newly made set, and its
 * containment, overlap and equality tests ask only whether such a result has contours. Those tests
 * therefore rely on Clip discarding degenerate paths.
 */
#include "poly/gpc_poly.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/ClipperAdapter.h"
#include "poly/ContourClean.h"

#include <algorithm>
#include <cmath>

namespace vx {
namespace {

// The Booleans run on ClipperLib's integers at 1e10 units per length unit: vertices closer than
// 1e-10 merge, so edges that agree to about 1e-10 count as one coincident edge. Scaled coordinates
// stay below 2^52, where every integer is an exact double; larger inputs get a coarser power of
// ten so that nothing leaves that range.
constexpr double kFineScale = 1e10;
constexpr double kExactIntegerLimit = 4503599627370496.0; // 2^52

// The start value m lets calls be chained, so Clip gets one maximum over both operands. Infinite
// and NaN coordinates are passed over because a single infinity would drive the scale to zero;
// ToPaths drops the vertices that hold them.
double MaxAbsCoordinate(const std::vector<gpc_poly_impl::Contour>& contours, double m)
{
    for (const gpc_poly_impl::Contour& c : contours)
        for (const Point2d& p : c.vertices) {
            if (std::isfinite(p.x))
                m = std::max(m, std::fabs(p.x));
            if (std::isfinite(p.y))
                m = std::max(m, std::fabs(p.y));
        }
    return m;
}

// Up to about 450,359 length units the fine scale fits. Beyond that the largest power of ten that
// keeps maxAbs in range is taken: for 1e6 the quotient is about 4.5e9, its logarithm 9.65 is
// floored to 9, and the scale 1e9 puts the coordinate at 1e15. A maximum of zero takes the first
// return, so the division never sees it.
double ScaleFor(double maxAbs)
{
    if (maxAbs * kFineScale <= kExactIntegerLimit)
        return kFineScale;
    return std::pow(10.0, std::floor(std::log10(kExactIntegerLimit / maxAbs)));
}

// Yields one path per contour, in order, even when a contour loses all its vertices to the
// finiteness test.
clip::Paths ToPaths(const std::vector<gpc_poly_impl::Contour>& contours, double scale)
{
    clip::Paths paths;
    paths.reserve(contours.size());
    for (const gpc_poly_impl::Contour& c : contours) {
        clip::Path path;
        path.reserve(c.vertices.size());
        for (const Point2d& p : c.vertices)
            if (std::isfinite(p.x) && std::isfinite(p.y)) // such a vertex bounds nothing
                path.push_back({clip::ToUnits(std::round(p.x * scale), 1.0),
                                clip::ToUnits(std::round(p.y * scale), 1.0), 0});
        paths.push_back(std::move(path));
    }
    return paths;
}

template <class Polyline>
void Append(std::vector<gpc_poly_impl::Contour>& contours, const Polyline& polyline, bool hole)
{
    gpc_poly_impl::Contour c;
    c.vertices.reserve(polyline.Size());
    for (std::size_t i = 0; i < polyline.Size(); ++i)
        c.vertices.emplace_back(polyline[i].x, polyline[i].y);
    c.hole = hole;
    contours.push_back(std::move(c));
}

} // namespace

bool gpc_poly_impl::AddContour(const CPolyline& polyline, bool hole)
{
    Append(m_contours, polyline, hole);
    return true;
}

bool gpc_poly_impl::AddContour(const CPolyline2d& polyline, bool hole)
{
    Append(m_contours, polyline, hole);
    return true;
}

bool gpc_poly_impl::GetContour(int i, CPolyline& out, bool& hole) const
{
    // The sign is tested before the cast below, which would turn a negative index into a huge one.
    if (i < 0 || i >= NumContours())
        return false;
    const Contour& c = m_contours[static_cast<std::size_t>(i)];
    out.Clear();
    out.Reserve(c.vertices.size());
    for (const Point2d& p : c.vertices)
        out.AddPoint(p.x, p.y, 0.0);
    hole = c.hole;
    return true;
}

bool gpc_poly_impl::GetContour(int i, CPolyline2d& out, bool& hole) const
{
    if (i < 0 || i >= NumContours())
        return false;
    const Contour& c = m_contours[static_cast<std::size_t>(i)];
    out.GetPoints() = c.vertices;
    hole = c.hole;
    return true;
}

void gpc_poly_impl::Clip(Op op, const gpc_poly_impl& other, gpc_poly_impl& result) const
{
    // Indexed by the numeric value of Op, so the entries must stay in the order of that enum.
    static constexpr clip::ClipType kTypes[] = {clip::ClipType::Difference, clip::ClipType::Intersection,
                                                clip::ClipType::Xor, clip::ClipType::Union};
    // Both operands need the same scale: only then do equal coordinates in the two sets round to
    // equal integers, so that shared edges coincide.
    const double scale = ScaleFor(MaxAbsCoordinate(other.m_contours, MaxAbsCoordinate(m_contours, 0.0)));
    const clip::FlaggedPaths solution =
        clip::BooleanTree(kTypes[static_cast<int>(op)], ToPaths(m_contours, scale),
                          ToPaths(other.m_contours, scale), clip::FillType::EvenOdd);

    std::vector<Contour> contours;
    contours.reserve(solution.paths.size());
    for (std::size_t i = 0; i < solution.paths.size(); ++i) {
        const clip::Path& path = solution.paths[i];
        // Contains, Intersects and IsEqual count contours, so a leftover path without area would
        // make them see a region that is not there.
        if (path.size() < 3 || clip::Area(path) == 0.0)
            continue;
        Contour c;
        c.hole = solution.holes[i];
        c.vertices.reserve(path.size());
        for (const clip::IntPoint& p : path)
            c.vertices.emplace_back(static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale);
        contours.push_back(std::move(c));
    }
    result.m_contours = std::move(contours); // result may alias an operand
}

void gpc_poly_impl::Union(const gpc_poly_impl& b, gpc_poly_impl& result) const
{
    Clip(Op::Union, b, result);
}

void gpc_poly_impl::Intersection(const gpc_poly_impl& b, gpc_poly_impl& result) const
{
    Clip(Op::Intersection, b, result);
}

void gpc_poly_impl::Difference(const gpc_poly_impl& b, gpc_poly_impl& result) const
{
    Clip(Op::Difference, b, result);
}

void gpc_poly_impl::Xor(const gpc_poly_impl& b, gpc_poly_impl& result) const
{
    Clip(Op::Xor, b, result);
}

// The first contour that fails the check ends the loop. A set without contours gives true.
bool gpc_poly_impl::IsClean() const
{
    for (const Contour& c : m_contours)
        if (!IsCleanContour(c.vertices.size(), [&c](std::size_t k) { return c.vertices[k]; }))
            return false;
    return true;
}

gpc_poly::gpc_poly() : m_impl(std::make_shared<gpc_poly_impl>()) {}

// Delegating to the default constructor makes sure m_impl exists before the contour is added.
gpc_poly::gpc_poly(const CPolyline& polyline) : gpc_poly()
{
    m_impl->AddContour(polyline, false);
}

gpc_poly::gpc_poly(const CPolyline2d& polyline) : gpc_poly()
{
    m_impl->AddContour(polyline, false);
}

bool gpc_poly::GetContour(int i, CPolyline& out) const
{
    bool hole = false;
    return m_impl->GetContour(i, out, hole);
}

bool gpc_poly::GetContour(int i, CPolyline2d& out) const
{
    bool hole = false;
    return m_impl->GetContour(i, out, hole);
}

// Since r has its own implementation, neither operand changes, nor does a handle that shares one
// with them. The set a is the subject, which matters for Difference.
gpc_poly gpc_poly::Apply(const gpc_poly& a, const gpc_poly& b, BinaryOp op)
{
    gpc_poly r;
    (a.m_impl.get()->*op)(*b.m_impl, *r.m_impl);
    return r;
}

gpc_poly gpc_poly::Union(const gpc_poly& a, const gpc_poly& b)
{
    return Apply(a, b, &gpc_poly_impl::Union);
}

gpc_poly gpc_poly::Intersection(const gpc_poly& a, const gpc_poly& b)
{
    return Apply(a, b, &gpc_poly_impl::Intersection);
}

gpc_poly gpc_poly::Difference(const gpc_poly& a, const gpc_poly& b)
{
    return Apply(a, b, &gpc_poly_impl::Difference);
}

gpc_poly gpc_poly::Xor(const gpc_poly& a, const gpc_poly& b)
{
    return Apply(a, b, &gpc_poly_impl::Xor);
}

// Here b is the subject: nothing of it may remain once this set is taken away. An empty b is
// therefore contained in every set.
bool gpc_poly::Contains(const gpc_poly& b) const
{
    return Difference(b, *this).NumContours() == 0;
}

// Sets that merely touch along an edge or at a corner share no area, so they do not count as
// intersecting.
bool gpc_poly::Intersects(const gpc_poly& b) const
{
    return Intersection(*this, b).NumContours() > 0;
}

// Compares covered regions, not contour lists: start vertex, direction, contour order and hole
// flags may differ. Two empty sets are equal.
bool gpc_poly::IsEqual(const gpc_poly& b) const
{
    return Xor(*this, b).NumContours() == 0;
}

// An outer contour lying inside a dropped hole stays in the result as a contour of its own.
gpc_poly gpc_poly::WithoutHoles() const
{
    gpc_poly r;
    for (int i = 0; i < NumContours(); ++i) {
        CPolyline contour;
        bool hole = false;
        GetContour(i, contour, hole);
        if (!hole)
            r.AddContour(contour, false);
    }
    return r;
}

} // namespace vx
