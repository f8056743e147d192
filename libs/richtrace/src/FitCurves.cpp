/*
 * Picks the polygon's corners by comparing cosines, then walks from each corner to the next around
 * the loop and appends every run to one shared outline. A run with intermediate points is
 * resampled and fitted as cubics, two neighbouring corners give a straight line, and a polygon
 * without corners is fitted as one closed run. Each record stores only where its segment ends, so
 * records must be appended in walking order. The two converters at the end replay them into a
 * drawing path.
 */
#include "richtrace/FitCurves.h"

#include "cad2d/GeometryUtils.h"
#include "cad2d/path.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace RichTrace {

namespace {

// The corner limit has always been computed with this value of pi: a corner angle of 180 and
// above therefore still finds vertices bent by more than about 0.00015 degrees.
constexpr double kPi = 3.14159;

CurveSegment LineTo(const Point2d& end)
{
    CurveSegment s;
    s.end = end;
    return s;
}

// Fits the points with cubics and appends one record per segment; an empty outline first gets
// its start record.
void AppendFitted(FittedOutline& out, const std::vector<Point2d>& points, double tolerance)
{
    const std::vector<Point2d> control = rebuildCurve(points, tolerance).points;
    if (out.empty())
        out.push_back(LineTo(points.front()));
    // The fit delivers four points per cubic. The first, control[i], is skipped because the
    // previous record already ends there.
    for (std::size_t i = 0; i + 3 < control.size(); i += 4) {
        CurveSegment s;
        s.control1 = control[i + 1];
        s.control2 = control[i + 2];
        s.end = control[i + 3];
        s.isLine = false;
        out.push_back(s);
    }
}

// Consecutive equal points (the closing pair included) leave a tangent without a direction.
std::vector<Point2d> WithoutRepeats(const std::vector<Point2d>& polygon)
{
    std::vector<Point2d> out;
    out.reserve(polygon.size());
    for (const Point2d& p : polygon)
        if (out.empty() || p != out.back())
            out.push_back(p);
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
    return out;
}

} // namespace

void ResamplePoint(std::vector<Point2d>& points, const Point2d& point, double spacing)
{
    if (!points.empty()) {
        // Taken by value, since push_back may reallocate and would invalidate a reference into the
        // vector.
        const Point2d last = points.back();
        // Rounding down keeps the steps at least one spacing long: a gap of 50 at spacing 15 gives
        // w = 3, hence two added points and steps of about 16.7, while a gap of 29 gives w = 1 and
        // stays whole.
        const double w = std::floor(point.Distance(last) / spacing);
        if (w > 1) {
            const Point2d step = point - last;
            for (double j = 1; j < w; ++j)
                points.push_back(last + step * (j / w));
        }
    }
    points.push_back(point);
}

FittedOutline LinePolygon(const std::vector<Point2d>& polygon)
{
    FittedOutline out;
    if (polygon.size() < 3)
        return out;
    out.reserve(polygon.size() + 1);
    for (const Point2d& p : polygon)
        out.push_back(LineTo(p));
    out.push_back(LineTo(polygon.front()));
    return out;
}

FittedOutline FitCurves(const std::vector<Point2d>& polygon, CurveOptions options)
{
    // Repeated points are kept on this route; they are removed only for the fit.
    if (!options.enabled)
        return LinePolygon(polygon);
    const std::vector<Point2d> p = WithoutRepeats(polygon);
    const std::size_t n = p.size();
    FittedOutline out;
    if (n < 3)
        return out;

    // Smaller angles have larger cosines, so corners lie above the limit: 110 degrees gives about
    // -0.34, which a right angle (0) exceeds and a 135 degree bend (-0.71) does not. The cap at
    // 180 matters because the cosine rises again beyond it. An angle of 0 or less sets the limit
    // to 1, which turns corners off.
    const double limit =
        options.cornerAngle > 0 ? std::cos(std::min(options.cornerAngle, 180.0) * kPi / 180.0) : 1.0;
    std::vector<std::size_t> corners;
    for (std::size_t m = 0; m < n; ++m) {
        const Point2d& a = p[m];
        const Point2d& b = p[(m + 1) % n];
        const Point2d& c = p[(m + 2) % n];
        const Point2d ba = a - b;
        const Point2d bc = c - b;
        const double lengths = ba.Length() * bc.Length();
        if (lengths > 0 && (ba.x * bc.x + ba.y * bc.y) / lengths > limit)
            corners.push_back((m + 1) % n);
    }

    std::vector<Point2d> points;
    if (corners.empty()) {
        for (const Point2d& q : p)
            ResamplePoint(points, q, options.spacing);
        // Returning to p[0] makes the fit cover the closing edge too.
        ResamplePoint(points, p[0], options.spacing);
        AppendFitted(out, points, options.tolerance);
        return out;
    }

    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::size_t a = corners[i];
        const std::size_t b = corners[(i + 1) % corners.size()];
        // Number of points from a to b, both included. With n = 8, a = 6 and b = 1 the run wraps
        // through 6, 7, 0, 1, and the formula gives 4. A single corner runs all the way round to
        // itself.
        const std::size_t count = corners.size() == 1 ? n + 1 : b > a ? b - a + 1 : b + n + 1 - a;
        if (count > 2) {
            // ResamplePoint measures from the last stored point, so leftovers of the previous run
            // would be bridged into this one.
            points.clear();
            for (std::size_t j = 0; j < count; ++j)
                ResamplePoint(points, p[(a + j) % n], options.spacing);
            AppendFitted(out, points, options.tolerance);
        } else {
            if (out.empty())
                out.push_back(LineTo(p[a]));
            out.push_back(LineTo(p[b]));
        }
    }
    return out;
}

QPainterPath ToPainterPath(const FittedOutline& outline)
{
    QPainterPath path;
    if (outline.empty())
        return path;
    path.moveTo(outline[0].end.x, outline[0].end.y);
    for (std::size_t i = 1; i < outline.size(); ++i) {
        const CurveSegment& s = outline[i];
        if (s.isLine)
            path.lineTo(s.end.x, s.end.y);
        else
            path.cubicTo(s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y);
    }
    path.closeSubpath();
    return path;
}

path ToPath(const FittedOutline& outline)
{
    path p;
    if (outline.empty())
        return p;
    p.moveTo(outline[0].end.x, outline[0].end.y);
    // Here cubicTo takes the end point before the control points, unlike QPainterPath.
    for (std::size_t i = 1; i < outline.size(); ++i) {
        const CurveSegment& s = outline[i];
        if (s.isLine)
            p.lineTo(s.end.x, s.end.y);
        else
            p.cubicTo(s.end.x, s.end.y, s.control1.x, s.control1.y, s.control2.x, s.control2.y);
    }
    p.close();
    p.updateBehaviours();
    return p;
}

} // namespace RichTrace
