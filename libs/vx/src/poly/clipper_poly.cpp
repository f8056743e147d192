/*
 * Keeps a polygon set as integer paths and runs Boolean operations, offsets and containment tests
 * on it. Polylines are converted on the way in and back on the way out, so chained operations work
 * on the integer paths without converting in between. The role of a contour as outer or hole is
 * read from the direction of its path, counter-clockwise meaning outer. The value-style class
 * forwards to a shared implementation object, and its operations write into a newly made set,
 * leaving their operands as they were.
 */
#include "poly/clipper_poly.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/ContourClean.h"

#include <cmath>

namespace vx {
namespace {

// Offsets arc their corners to within a quarter unit, with ClipperLib's usual miter limit.
constexpr double kOffsetMiterLimit = 2.0;
constexpr double kOffsetArcTolerance = 0.25;

// A read-back contour is closed by repeating its first point, unless the stored path already
// ends on it (it came from a closed polyline): a second copy would add a zero-length edge.
template <class Polyline> void CloseReadBack(Polyline& out)
{
    // Paths of one or two points enclose nothing and stay open.
    if (out.Size() > 2 && !out.GetBack().IsIdentical(out.GetFront()))
        out.AddPoint(out.GetFront());
}

} // namespace

bool clipper_poly_impl::AddContour(const CPolyline& polyline, bool hole)
{
    // The hole flag is not stored beside the path: it goes into the conversion only, and reading
    // back judges by the direction of the path.
    m_paths.push_back(clip::ToContour(polyline, hole));
    return true;
}

bool clipper_poly_impl::AddContour(const CPolyline2d& polyline, bool hole)
{
    m_paths.push_back(clip::ToContour(polyline, hole));
    return true;
}

bool clipper_poly_impl::IsEmpty() const
{
    // A set whose contours have no points counts as empty too, so this can be true while
    // NumContours is above zero.
    for (const clip::Path& path : m_paths)
        if (!path.empty())
            return false;
    return true;
}

bool clipper_poly_impl::GetContour(int i, CPolyline& out, bool& hole) const
{
    // The sign is tested before the cast below, which would turn -1 into a huge index. On failure
    // both outputs keep their old values.
    if (i < 0 || i >= NumContours())
        return false;
    const clip::Path& path = m_paths[static_cast<std::size_t>(i)];
    out = clip::ToPolyline(path);
    CloseReadBack(out);
    hole = !clip::Orientation(path);
    return true;
}

bool clipper_poly_impl::GetContour(int i, CPolyline2d& out, bool& hole) const
{
    if (i < 0 || i >= NumContours())
        return false;
    const clip::Path& path = m_paths[static_cast<std::size_t>(i)];
    out = clip::ToPolyline2d(path);
    CloseReadBack(out);
    hole = !clip::Orientation(path);
    return true;
}

void clipper_poly_impl::Clip(clip::ClipType type, const clipper_poly_impl& b, clipper_poly_impl& result) const
{
    // Under the even-odd rule a point covered by two contours of one set lies outside it, so a
    // square within a square is a hole whichever way it runs. The former contours of the result
    // are replaced.
    result.m_paths = clip::BooleanNested(type, m_paths, b.m_paths, clip::FillType::EvenOdd);
}

void clipper_poly_impl::Union(const clipper_poly_impl& b, clipper_poly_impl& result) const
{
    Clip(clip::ClipType::Union, b, result);
}

void clipper_poly_impl::Intersection(const clipper_poly_impl& b, clipper_poly_impl& result) const
{
    Clip(clip::ClipType::Intersection, b, result);
}

void clipper_poly_impl::Difference(const clipper_poly_impl& b, clipper_poly_impl& result) const
{
    Clip(clip::ClipType::Difference, b, result);
}

void clipper_poly_impl::Xor(const clipper_poly_impl& b, clipper_poly_impl& result) const
{
    Clip(clip::ClipType::Xor, b, result);
}

void clipper_poly_impl::Offset(double distance, clipper_poly_impl& result) const
{
    clip::OffsetOptions options;
    options.join = clip::JoinType::Round;
    options.end = clip::EndType::ClosedPolygon;
    options.miterLimit = kOffsetMiterLimit;
    options.arcTolerance = kOffsetArcTolerance;
    // The sign is passed on unchanged, so a positive distance grows the region, the opposite of
    // ClosedContourOffset. Distances that round to zero units, such as 0.0004, offset by nothing.
    const double delta = std::floor(distance * clip::kUnitsPerMm + 0.5); // half up: -0.0025 gives -2
    result.m_paths = clip::Offset(m_paths, delta, options);
}

bool clipper_poly_impl::IsClean() const
{
    for (const clip::Path& path : m_paths) {
        const auto at = [&path](std::size_t k) {
            // Coordinates stay in integer units, so the tolerance applies to units, not
            // millimetres: between neighbours (0,0) and (10,0), vertex (5,1) passes and (5,0)
            // fails. A path of three or more points that ends on its first point fails as well,
            // because the test wraps around.
            return Point2d(static_cast<double>(path[k].X), static_cast<double>(path[k].Y));
        };
        if (!IsCleanContour(path.size(), at))
            return false;
    }
    return true;
}

clipper_poly::clipper_poly() : m_impl(std::make_shared<clipper_poly_impl>()) {}

clipper_poly::clipper_poly(const CPolyline& polyline) : clipper_poly()
{
    m_impl->AddContour(polyline, false);
}

clipper_poly::clipper_poly(const CPolyline2d& polyline) : clipper_poly()
{
    m_impl->AddContour(polyline, false);
}

bool clipper_poly::GetContour(int i, CPolyline& out) const
{
    bool hole = false;
    return m_impl->GetContour(i, out, hole);
}

bool clipper_poly::GetContour(int i, CPolyline2d& out) const
{
    bool hole = false;
    return m_impl->GetContour(i, out, hole);
}

// The operation is a pointer to a const member of the implementation, called through the raw
// pointer because shared_ptr has no ->* operator.
clipper_poly clipper_poly::Apply(const clipper_poly& a, const clipper_poly& b, BinaryOp op)
{
    clipper_poly r;
    (a.m_impl.get()->*op)(*b.m_impl, *r.m_impl);
    return r;
}

clipper_poly clipper_poly::Union(const clipper_poly& a, const clipper_poly& b)
{
    return Apply(a, b, &clipper_poly_impl::Union);
}

clipper_poly clipper_poly::Intersection(const clipper_poly& a, const clipper_poly& b)
{
    return Apply(a, b, &clipper_poly_impl::Intersection);
}

clipper_poly clipper_poly::Difference(const clipper_poly& a, const clipper_poly& b)
{
    return Apply(a, b, &clipper_poly_impl::Difference);
}

clipper_poly clipper_poly::Xor(const clipper_poly& a, const clipper_poly& b)
{
    return Apply(a, b, &clipper_poly_impl::Xor);
}

clipper_poly clipper_poly::Offset(const clipper_poly& a, double distance)
{
    clipper_poly r;
    a.m_impl->Offset(distance, *r.m_impl);
    return r;
}

bool clipper_poly::Contains(const clipper_poly& b) const
{
    // Nothing of b may remain outside this set, so an empty b is contained in any set.
    return Difference(b, *this).NumContours() == 0;
}

bool clipper_poly::Intersects(const clipper_poly& b) const
{
    return Intersection(*this, b).NumContours() > 0;
}

bool clipper_poly::IsEqual(const clipper_poly& b) const
{
    // Compares the regions covered, so the start point, direction and order of the contours make
    // no difference.
    return Xor(*this, b).NumContours() == 0;
}

clipper_poly clipper_poly::WithoutHoles() const
{
    clipper_poly r;
    // An island inside a hole runs counter-clockwise too, so it stays as a contour of its own
    // beside the outer one around it.
    for (const clip::Path& path : m_impl->GetPaths())
        if (clip::Orientation(path))
            r.m_impl->AddPath(path);
    return r;
}

} // namespace vx
