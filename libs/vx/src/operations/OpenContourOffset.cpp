/*
 * Computes one-sided parallel curves of polylines: the sign of the distance picks the side, left
 * of the direction of travel for positive values. Calculate turns each input path into a filled
 * band between the path and its offset, takes the band's outline, and cuts away the stretches that
 * run along the path itself. BuildPolygons makes that band as a union of quads and arc wedges. It
 * reads the distance member, so Calculate stores that before calling it.
 */
#include "operations/OpenContourOffset.h"

#include "poly/clipper_poly.h"

#include <algorithm>
#include <cmath>

namespace {

// Outline points nearer to the path than the distance less this lie on the path's own side of the
// band and are cut away.
constexpr double kNearMargin = 0.005;
constexpr int kMaxArcSteps = 1000;

// Quarter turn counterclockwise with y up, scaled to length. A zero direction would divide by
// zero, so callers first rule out equal points.
Point2d LeftNormal(const Point2d& direction, double length)
{
    const double len = direction.Length();
    return {-direction.y / len * length, direction.x / len * length};
}

Point2d RotateClockwise(const Point2d& v, double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// The union of many small polygons, pairwise in a balanced tree so that the cost grows like
// n log n rather than with every piece merged into one growing set.
vx::clipper_poly UniteAll(std::vector<vx::clipper_poly> parts)
{
    // An odd last part moves up a round unmerged: 5 parts become 3, then 2, then 1.
    if (parts.empty())
        return {};
    while (parts.size() > 1) {
        std::vector<vx::clipper_poly> next;
        next.reserve((parts.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(vx::clipper_poly::Union(parts[i], parts[i + 1]));
        if (parts.size() % 2 == 1)
            next.push_back(parts.back());
        parts.swap(next);
    }
    return parts.front();
}

} // namespace

// Each segment gives a quad on its left. Only right turns leave a gap between neighbouring quads
// there, which a wedge around the corner fills; at left turns the quads overlap and the union
// absorbs it.
vx::clipper_poly OpenContourOffset::BuildPolygons(const CPolyline2d& source) const
{
    CPolyline2d path = source;
    path.Simplify(tolerance / 3.0);
    const std::size_t n = path.Size();
    const double r = distance;
    if (n < 2)
        return {};
    if (n == 2) {
        const Point2d p0 = path[0];
        const Point2d p1 = path[1];
        if (p0 == p1)
            return {};
        const Point2d v = LeftNormal(p1 - p0, r);
        CPolyline2d quad;
        quad.Add(p0).Add(p1).Add(p1 + v).Add(p0 + v);
        return vx::clipper_poly(quad);
    }
    // Largest angle per arc step, from the tolerance: with tolerance 0.01 and r 1, acos(0.99) is
    // about 0.1415 rad, so a 90 degree wedge gets ceil(11.1) = 12 steps.
    const double step = std::max(1e-9, std::acos(std::clamp(1.0 - tolerance / r, -1.0, 1.0)));
    std::vector<vx::clipper_poly> parts;
    parts.reserve(2 * n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point2d pi = path[i];
        const Point2d pn = path[i + 1];
        if (pi == pn)
            continue;
        const Point2d v2 = LeftNormal(pn - pi, r);
        if (i > 0) {
            const Point2d pp = path[i - 1];
            if (pp == pi)
                continue;
            const Point2d v1 = LeftNormal(pi - pp, r);
            const Point2d a = pp - pi;
            const Point2d b = pn - pi;
            // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
            const double cosPhi = std::clamp((a.x * b.x + a.y * b.y) / (a.Length() * b.Length()), -1.0, 1.0);
            const double phi = std::acos(cosPhi);
            if (b.Cross(a) < 0.0) {
                // phi is the angle between the two segments at the corner, so the gap is the turn
                // angle. East then south: v1 points north, v2 east, and the wedge sweeps 90
                // degrees clockwise.
                const double open = M_PI - phi;
                const int k = std::min(kMaxArcSteps, static_cast<int>(std::ceil(open / step)));
                CPolyline2d wedge;
                wedge.Add(pi).Add(pi + v1);
                for (int j = 1; j < k; ++j)
                    wedge.Add(pi + RotateClockwise(v1, j * open / k));
                wedge.Add(pi + v2);
                parts.emplace_back(wedge);
            }
        }
        CPolyline2d quad;
        quad.Add(pi).Add(pn).Add(pn + v2).Add(pi + v2);
        parts.emplace_back(quad);
    }
    return UniteAll(std::move(parts));
}

bool OpenContourOffset::Calculate(double d)
{
    results.clear();
    distance = std::fabs(d);
    for (const CPolyline2d& source : input) {
        CPolyline2d path = source;
        // The band is built on the left only; reversing the path puts its original right side
        // there.
        if (d < 0.0)
            path.Reverse();
        path.Simplify(tolerance / 3.0);
        if (path.Size() < 2)
            continue;
        const vx::clipper_poly band = BuildPolygons(path);
        for (int c = 0; c < band.NumContours(); ++c) {
            CPolyline2d contour;
            if (!band.GetContour(c, contour))
                continue;
            contour.Simplify(tolerance / 3.0);
            std::vector<bool> near(contour.Size());
            for (std::size_t i = 0; i < contour.Size(); ++i)
                near[i] = path.DistanceTo(contour[i]) < distance - kNearMargin;
            const auto firstNear = std::find(near.begin(), near.end(), true);
            if (firstNear == near.end()) {
                results.emplace_back(contour); // wholly at the distance: kept closed
                continue;
            }
            // Open the ring before turning it, so that its closing point is not walked twice.
            if (contour.Size() > 1 && contour.GetFront().IsIdentical(contour.GetBack())) {
                contour.GetPoints().pop_back();
                near.pop_back();
            }
            const auto start = static_cast<std::size_t>(firstNear - near.begin());
            // Starting at a cut point keeps a kept run from being split across the ring's seam.
            // The flags must turn by the same amount to stay matched to their points.
            contour.SetStart(start);
            std::rotate(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(start), near.end());
            CPolyline piece;
            // Flags near, near, far, far, far give one piece of three points, stored after the
            // loop because no cut point follows to end it.
            for (std::size_t i = 0; i < contour.Size(); ++i) {
                if (!near[i]) {
                    piece.AddPoint(contour[i]);
                    continue;
                }
                if (piece.Size() >= 2)
                    results.push_back(piece);
                piece.Clear();
            }
            if (piece.Size() >= 1)
                results.push_back(piece);
        }
    }
    return true;
}
