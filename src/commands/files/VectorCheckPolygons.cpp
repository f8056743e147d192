/*
 * Turns the paths of an imported drawing into polygons and joins the loose ones. The work starts
 * in collect, which groups the paths by layer, has flatten convert each subpath, and runs
 * checkVectors on the results. While flattening, the current point is carried from segment to
 * segment, because curves are stored without their start. The curve functions leave that start out
 * of their output too, counting on the segment before to have added it.
 */
#include "commands/files/VectorCheckPolygons.h"

#include "cad2d/GeometryUtils.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace vectorcheck {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
// A control point this far from the chord may carry the curve up to kFlatness away from it:
// the curve's distance from the chord line is at most 3t(1-t) <= 3/4 of its control points'.
constexpr double kControlFlatness = kFlatness * 4.0 / 3.0;

// Measures to the chord as a segment, not as an endless line, and stays squared to save the root.
// For the chord (0,0) to (10,0) and the point (13,4), t is 1.3, clamped to 1, and the result is 9
// + 16 = 25.
double squaredDistanceToChord(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double lengthSquared = dx * dx + dy * dy;
    // Coinciding ends would divide by zero; with 1 instead, t becomes 0 and the distance is taken
    // from that one point.
    if (lengthSquared <= 0.0)
        lengthSquared = 1.0;
    const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared, 0.0, 1.0);
    const double ex = p.x() - (a.x() + t * dx), ey = p.y() - (a.y() + t * dy);
    return ex * ex + ey * ey;
}

QPointF middle(const QPointF& a, const QPointF& b)
{
    return (a + b) * 0.5;
}

// Each piece that is not halved further appends only its end, so no joint is doubled. Depth starts
// at 0, which limits one cubic to 2^12 = 4096 points.
void subdivide(QPolygonF& out, const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3,
               int depth)
{
    // de Casteljau at t = 0.5.
    const QPointF a = middle(p0, c1), b = middle(c1, c2), c = middle(c2, p3);
    // The left half has the control points a and d, the right half e and c; both share mid, which
    // lies on the curve.
    const QPointF d = middle(a, b), e = middle(b, c);
    const QPointF mid = middle(d, e);
    // The midpoint alone passes an S-shaped piece whose middle crosses the chord; the control
    // points catch it.
    const bool flat = squaredDistanceToChord(mid, p0, p3) <= kFlatness * kFlatness &&
                      squaredDistanceToChord(c1, p0, p3) <= kControlFlatness * kControlFlatness &&
                      squaredDistanceToChord(c2, p0, p3) <= kControlFlatness * kControlFlatness;
    // A piece at the depth cap ends where it ends, so the outline stays whole.
    if (flat || depth >= kMaxHalvings) {
        out.append(p3);
        return;
    }
    // The left half must go first, or the points would not follow the curve's direction.
    subdivide(out, p0, a, d, mid, depth + 1);
    subdivide(out, mid, e, c, p3, depth + 1);
}

// Signed angle from u to v, positive when the cross product is: (1,0) to (0,1) gives pi/2, the
// reverse order -pi/2. Opposite vectors give +pi. The clamp keeps rounding from pushing the cosine
// past 1, where acos has no answer.
double angleBetween(double ux, double uy, double vx, double vy)
{
    const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    if (lengths <= 0.0)
        return 0.0;
    const double angle = std::acos(std::clamp((ux * vx + uy * vy) / lengths, -1.0, 1.0));
    return ux * vy - uy * vx < 0.0 ? -angle : angle;
}

} // namespace

int arcChordCount(double sweep, double radius)
{
    // Clamped: below half the tolerance the chord formula has no answer (arccos of less than -1),
    // and a half turn per chord is what the clamp gives.
    const double step = 2.0 * std::acos(std::clamp(1.0 - kFlatness / radius, -1.0, 1.0));
    const double chords = std::ceil(std::fabs(sweep) / step);
    // Written as a negation so that NaN takes this way out as well. With a huge radius the step
    // becomes 0 and the quotient infinite or NaN, neither of which may be cast to int.
    if (!(chords < kMaxArcChords))
        return kMaxArcChords;
    return std::max(kMinArcChords, static_cast<int>(chords));
}

void appendCubic(QPolygonF& out, const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3)
{
    subdivide(out, p0, c1, c2, p3, 0);
}

void appendArc(QPolygonF& out, const QPointF& p0, const dxfsegments::Segment& arc)
{
    const QPointF p1(arc.x2, arc.y2);
    // Ends that coincide fix no centre, so such an arc cannot stand for a full ellipse.
    if (std::fabs(p1.x() - p0.x()) < kDegenerateArc && std::fabs(p1.y() - p0.y()) < kDegenerateArc)
        return;
    // For an arc, x0 and y0 hold the radii, x1 the rotation in degrees, and x2 and y2 the end
    // point. The test below also catches negative radii.
    double rx = arc.x0, ry = arc.y0;
    if (rx < kDegenerateArc || ry < kDegenerateArc) {
        out.append(p1);
        return;
    }
    // Endpoint to centre, as the SVG 1.1 implementation notes give it.
    const double phi = arc.x1 * kRadiansPerDegree;
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double hx = (p0.x() - p1.x()) / 2.0, hy = (p0.y() - p1.y()) / 2.0;
    const double x1 = cphi * hx + sphi * hy;
    const double y1 = -sphi * hx + cphi * hy;
    const double excess = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to span the two ends are enlarged in proportion until they just do. With
    // ends 10 apart and both radii 4, excess is 25 / 16 and its root 1.25, which makes the radii
    // 5.
    if (excess > 1.0) {
        rx *= std::sqrt(excess);
        ry *= std::sqrt(excess);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    // After such scaling the numerator should be exactly 0 but may round to just below it; max
    // keeps the square root from giving NaN.
    double root = denominator > 0.0
                      ? std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator))
                      : 0.0;
    // Two ellipses of this size pass through both ends; the sign picks the centre that fits the
    // two flags.
    if (arc.largeArc == arc.sweep)
        root = -root;
    const double cxp = root * rx * y1 / ry;
    const double cyp = -root * ry * x1 / rx;
    const double cx = cphi * cxp - sphi * cyp + (p0.x() + p1.x()) / 2.0;
    const double cy = sphi * cxp + cphi * cyp + (p0.y() + p1.y()) / 2.0;

    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double start = angleBetween(1.0, 0.0, ux, uy);
    double sweep = angleBetween(ux, uy, vx, vy);
    // The angle found lies between -pi and pi, whichever way the arc runs. A full turn is added or
    // taken off to match the flag: -pi/2 with the sweep flag set becomes 3pi/2.
    if (!arc.sweep && sweep > 0.0)
        sweep -= 2.0 * kPi;
    else if (arc.sweep && sweep < 0.0)
        sweep += 2.0 * kPi;

    const int n = arcChordCount(sweep, std::max(rx, ry));
    // Starting at k = 1 leaves out p0. The last point is computed from the ellipse, so it can
    // differ from p1 by rounding.
    for (int k = 1; k <= n; ++k) {
        const double t = start + k * sweep / n;
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        out.append(QPointF(cx + cphi * ex - sphi * ey, cy + sphi * ex + cphi * ey));
    }
}

QPolygonF flatten(const dxfsegments::Subpath& subpath)
{
    using dxfsegments::Kind;
    QPolygonF polygon;
    QPointF current(0.0, 0.0);
    for (const dxfsegments::Segment& s : subpath.segments) {
        switch (s.kind) {
        case Kind::Move:
        case Kind::Line:
            polygon.append(QPointF(s.x0, s.y0));
            break;
        case Kind::Cubic:
            appendCubic(polygon, current, QPointF(s.x0, s.y0), QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
            break;
        case Kind::Quadratic: {
            const QPointF c(s.x0, s.y0), end(s.x1, s.y1);
            // Each cubic control point lies two thirds of the way from an end to c, which gives
            // the identical curve. From (0,0) over (3,3) to (6,0) they are (2,2) and (4,2).
            appendCubic(polygon, current, current + 2.0 / 3.0 * (c - current), end + 2.0 / 3.0 * (c - end),
                        end);
            break;
        }
        case Kind::Arc:
            appendArc(polygon, current, s);
            break;
        // Adds no point: that the outline is closed is known from the subpath's own flag, which
        // collect reads.
        case Kind::Close:
            break;
        }
        double x = 0.0, y = 0.0;
        if (dxfsegments::endPoint(s, x, y))
            current = QPointF(x, y);
    }
    return polygon;
}

Polygons collect(const importlib::ImportResult& result)
{
    std::vector<dxfsegments::Path> paths;
    dxfsegments::collectPaths(result.root, QTransform(), paths);

    // Remembers the order in which layers first appear, as iterating the unordered map would give
    // no dependable order.
    std::vector<std::string> layers;
    std::unordered_map<std::string, std::vector<const dxfsegments::Path*>> byLayer;
    for (const dxfsegments::Path& p : paths) {
        auto& list = byLayer[p.layer];
        if (list.empty())
            layers.push_back(p.layer);
        // These pointers stay good because paths is not changed after collectPaths has filled it.
        list.push_back(&p);
    }

    Polygons total;
    for (const std::string& layer : layers) {
        QVector<QPolygonF> open, closed;
        for (const dxfsegments::Path* p : byLayer[layer]) {
            for (const dxfsegments::Subpath& subpath : p->subpaths) {
                QPolygonF polygon = flatten(subpath);
                if (polygon.size() <= 1)
                    continue;
                (subpath.closed ? closed : open).append(std::move(polygon));
            }
        }
        // The tighter tolerance goes first, so that ends which all but touch are paired before
        // wider gaps are considered.
        checkVectors(open, closed, kJoinTolerance);
        checkVectors(open, closed, kSecondJoinTolerance);
        total.closed += closed;
        total.open += open;
    }
    checkVectors(total.open, total.closed, kJoinTolerance);
    return total;
}

} // namespace vectorcheck
