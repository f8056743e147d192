#include "geom/arcfit.h"

#include "geom/Intersections.h"
#include "geom/polyline/Polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

const Point& At(const CPolyline& l, std::int64_t i)
{
    return l[std::size_t(i)];
}

struct Spread
{
    double min = std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::lowest();
    double Width() const { return max - min; }
};

Spread RadialRange(const CPolyline& l, std::int64_t first, std::int64_t last, const Point& centre)
{
    Spread s;
    for (std::int64_t i = first; i <= last; ++i) {
        const double d = At(l, i).Distance2D(centre);
        s.min = std::min(s.min, d);
        s.max = std::max(s.max, d);
    }
    return s;
}

// The three-point solution for one order of the points; see CircleThrough3Points.
bool Usable(const Point& a, const Point& b, const Point& c)
{
    const double dxa = b.x - a.x, dya = b.y - a.y, dxb = c.x - b.x, dyb = c.y - b.y;
    if (std::fabs(dxa) <= 1e-9 && std::fabs(dyb) <= 1e-9)
        return true;
    // Otherwise both chord slopes are used and the first one is divided by.
    return !(std::fabs(dya) <= 1e-7 || std::fabs(dyb) <= 1e-7 || std::fabs(dxa) <= 1e-9 ||
             std::fabs(dxb) <= 1e-9);
}

bool Solve(const Point& a, const Point& b, const Point& c, Point& centre, double& radius)
{
    const double dxa = b.x - a.x, dya = b.y - a.y, dxb = c.x - b.x, dyb = c.y - b.y;
    Point m;
    if (dxa > -1e-8 && dxa < 1e-8 && dyb > -1e-8 && dyb < 1e-8) {
        // A vertical then a horizontal chord: the bisectors are axis-parallel.
        m = Point((b.x + c.x) / 2, (a.y + b.y) / 2, 0);
    } else {
        // The perpendicular bisectors of a-b and b-c, with slopes ma and mb of the chords.
        const double ma = dya / dxa, mb = dyb / dxb;
        if (ma - mb > -1e-8 && ma - mb < 1e-8)
            return false;
        m.x = (ma * mb * (a.y - c.y) + mb * (a.x + b.x) - ma * (b.x + c.x)) / (2 * (mb - ma));
        m.y = (a.y + b.y) / 2 - (m.x - (a.x + b.x) / 2) / ma;
    }
    m.z = a.z;
    centre = m;
    radius = a.Distance2D(m);
    return true;
}

// Refines the centre on a shrinking 11 x 11 grid. The cost is the radial spread plus a penalty for
// unequal distances to the run's ends, so the centre also keeps to the chord's bisector.
Point RefineCentre(const CPolyline& l, std::int64_t first, std::int64_t last, Point centre, double size,
                   int depth)
{
    for (; depth >= 1; --depth, size /= 2) {
        const double step = size / 5;
        const Point origin = centre;
        double best = std::numeric_limits<double>::max();
        for (int k = -5; k <= 5; ++k)
            for (int c = -5; c <= 5; ++c) {
                const Point cand(origin.x + c * step, origin.y + k * step, 0);
                const double cost =
                    RadialRange(l, first, last, cand).Width() +
                    10 * std::fabs(cand.Distance2D(At(l, first)) - cand.Distance2D(At(l, last)));
                if (cost < best) {
                    best = cost;
                    centre = cand;
                }
            }
    }
    return centre;
}

// Of the candidates origin + dir·(k·spacing), k = −n … n, the one with the least radial spread over
// the run, counted only while the spread passes `accept`; false when none does.
template <class Accept>
bool BestOnLine(const CPolyline& l, std::int64_t first, std::int64_t last, const Point& origin,
                const Point& dir, double spacing, int n, Accept accept, Point& winner)
{
    bool found = false;
    double best = 0.0;
    for (int k = -n; k <= n; ++k) {
        const Point cand = origin + dir * (k * spacing);
        const double spread = RadialRange(l, first, last, cand).Width();
        if (accept(spread) && (!found || spread < best)) {
            found = true;
            best = spread;
            winner = cand;
        }
    }
    return found;
}

// d × (0, 0, s) in XY, made unit; false for a zero direction.
bool UnitNormal(const Point2d& d, double s, Point& n)
{
    n = Point(d.y * s, -d.x * s, 0);
    return n.Normalize();
}

double Angle0To2Pi(const Point& v)
{
    double a = std::atan2(v.y, v.x);
    if (a < 0)
        a += kTwoPi;
    return a;
}

bool RunInRange(const CPolyline& l, std::int64_t first, std::int64_t last)
{
    return first >= 0 && first <= last && std::size_t(last) < l.Size();
}

} // namespace

bool CircleThrough3Points(const Point& p1, const Point& p2, const Point& p3, Point& centre, double& radius)
{
    const Point* orders[6][3] = {{&p1, &p2, &p3}, {&p1, &p3, &p2}, {&p2, &p1, &p3},
                                 {&p2, &p3, &p1}, {&p3, &p2, &p1}, {&p3, &p1, &p2}};
    for (const auto& o : orders)
        if (Usable(*o[0], *o[1], *o[2]))
            return Solve(*o[0], *o[1], *o[2], centre, radius);
    return false;
}

double RadialSpread(const CPolyline& polyline, std::int64_t first, std::int64_t last, const Point& centre,
                    double* meanRadius)
{
    const Spread s = RadialRange(polyline, first, last, centre);
    if (meanRadius)
        *meanRadius = (s.min + s.max) / 2;
    return s.Width();
}

bool IsFlatZ(const CPolyline& polyline, std::int64_t first, std::int64_t last, double tolerance)
{
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (std::int64_t i = first; i <= last; ++i) {
        lo = std::min(lo, At(polyline, i).z);
        hi = std::max(hi, At(polyline, i).z);
    }
    return hi - lo <= tolerance;
}

bool IsLineXY(const CPolyline& polyline, std::int64_t first, std::int64_t last, double tolerance)
{
    const Point2d a(At(polyline, first));
    Point2d b(At(polyline, last));
    if (a.IsIdentical(b))
        b = Point2d(At(polyline, (first + last) / 2));
    for (std::int64_t i = first + 1; i < last; ++i) {
        const Point2d p(At(polyline, i));
        // A chord of no length (every point so far at one place) is a point to measure from.
        const double d = a.IsIdentical(b) ? p.Distance(a) : vx::NearestPointOnSegment2d(a, b, p);
        if (!(d <= tolerance))
            return false;
    }
    return true;
}

void ArcRms(const CPolyline& polyline, ArcFitResult& result)
{
    const Point centre(result.centre);
    double sum = 0.0;
    for (std::int64_t i = result.firstIndex; i <= result.lastIndex; ++i) {
        const double d = At(polyline, i).Distance2D(centre) - result.radius;
        sum += d * d;
    }
    result.rms = std::sqrt(sum / double(result.lastIndex - result.firstIndex + 1));
}

bool FitArc(const CPolyline& polyline, std::int64_t first, std::int64_t last, Point& centre, double& radius,
            double tolerance, double zTolerance)
{
    if (!RunInRange(polyline, first, last) || !IsFlatZ(polyline, first, last, zTolerance))
        return false;
    const std::int64_t mid = (first + last) / 2;
    std::int64_t e = last;
    // A closed run would give the same point twice; take the third point two thirds along.
    if (At(polyline, first).IsIdentical(At(polyline, last)) && last - first >= 16)
        e = first + 2 * (last - first) / 3;

    Point c;
    double r = 0.0;
    if (!CircleThrough3Points(At(polyline, first), At(polyline, mid), At(polyline, e), c, r)) {
        if (last - first < 5 ||
            !CircleThrough3Points(At(polyline, first), At(polyline, mid), At(polyline, e - 1), c, r))
            return false;
    }

    // A chord of length s on a circle of radius R has the sagitta t when s² = 8Rt − 4t²; between
    // neighbours 2Rt − t² (a quarter of that, plus slack) keeps the points dense enough for the
    // tolerance to mean something.
    const double maxStep2 = 2 * r * tolerance - tolerance * tolerance + 1e-8;
    for (std::int64_t i = first; i < last; ++i)
        if (At(polyline, i).DistanceSquared2D(At(polyline, i + 1)) > maxStep2)
            return false;

    c = RefineCentre(polyline, first, last, c, 4 * tolerance, 3);
    const Spread s = RadialRange(polyline, first, last, c);
    const double fitted = (s.min + s.max) / 2;
    if (s.max - fitted > tolerance || fitted - s.min > tolerance)
        return false;
    centre = Point(c.x, c.y, 0);
    radius = fitted;
    return true;
}

bool FindNextArcXY(const ArcFitParams& P, const CPolyline& L, std::int64_t start, ArcFitResult& R)
{
    if (P.minPoints <= 2 || start < 0)
        return false;
    const double minSweep = P.minSweepDegrees * kTwoPi / 360.0;
    const auto n = std::int64_t(L.Size());
    auto radiusOk = [&](double r) { return r >= P.minRadius && r <= P.maxRadius; };

    for (std::int64_t a = start; n >= a + P.minPoints; ++a) {
        const std::int64_t g = a + P.minPoints - 1;
        Point centre;
        double radius = 0.0;
        if (!FitArc(L, a, g, centre, radius, P.tolerance, P.zTolerance) || !radiusOk(radius))
            continue;

        // Grow while the points stay on the circle; a point off it gets one refit of the longer run.
        std::int64_t end = g;
        bool refitted = false;
        for (std::int64_t j = g; j < n; ++j) {
            if (std::fabs(At(L, j).Distance2D(centre) - radius) < P.tolerance) {
                refitted = false;
            } else {
                Point c;
                double r = 0.0;
                if (!FitArc(L, a, j, c, r, P.tolerance, P.zTolerance))
                    break;
                centre = c;
                radius = r;
                refitted = true;
            }
            end = j;
        }

        if (P.minLength > 0) {
            double length = 0.0;
            for (std::int64_t i = a; i < end && length <= P.minLength; ++i)
                length += At(L, i).Distance2D(At(L, i + 1));
            if (length < P.minLength)
                continue;
        }
        if (IsLineXY(L, a, end, P.tolerance))
            continue;
        if (!refitted && !FitArc(L, a, end, centre, radius, P.tolerance, P.zTolerance))
            continue;
        if (!radiusOk(radius))
            continue;

        // The turn at both ends must agree. The probe is at least one point in, so that a short
        // minimum run still tells the direction.
        const std::int64_t q = std::max<std::int64_t>(1, P.minPoints / 4);
        const Point vs = At(L, a) - centre, wa = At(L, a + q) - centre;
        const Point wb = At(L, end - q) - centre, ve = At(L, end) - centre;
        // An end on the centre has no direction.
        if (std::hypot(vs.x, vs.y) <= vx::kDegenerateTolerance ||
            std::hypot(ve.x, ve.y) <= vx::kDegenerateTolerance)
            continue;
        const bool ccw = vs.Cross2D(wa) > 0;
        if (ccw != (wb.Cross2D(ve) > 0))
            continue;

        R.ccw = ccw;
        R.centre = Point2d(centre);
        R.radius = radius;
        R.start = Point2d(At(L, a));
        R.end = Point2d(At(L, end));

        const double ts = Angle0To2Pi(vs), te = Angle0To2Pi(ve);
        double sweep = 0.0;
        if (ccw) {
            sweep = te > ts ? te - ts : te + kTwoPi - ts;
        } else {
            sweep = -(ts - te);
            if (te > ts)
                sweep -= kTwoPi;
        }
        if (std::fabs(sweep) < 1e-8)
            sweep = ccw ? kTwoPi : -kTwoPi;
        R.sweep = sweep;

        // Below the angle of a chord whose sagitta is the tolerance the arc is no better than a line.
        const double minChordSweep = 2 * std::acos((radius - P.tolerance) / radius);
        if (!(std::fabs(sweep) >= minSweep && std::fabs(sweep) >= minChordSweep))
            continue;

        R.firstIndex = a;
        R.lastIndex = end;
        ArcRms(L, R);
        return true;
    }
    return false;
}

bool FindNextArcXY(const CPolyline& polyline, std::int64_t start, std::int64_t minPoints, double tolerance,
                   double minRadius, double minSweepDegrees, double minLength, ArcFitResult& result)
{
    ArcFitParams p;
    p.tolerance = tolerance;
    p.minPoints = minPoints;
    p.minRadius = minRadius;
    p.maxRadius = 1000 * minRadius;
    p.minLength = minLength;
    p.minSweepDegrees = minSweepDegrees;
    p.zTolerance = 1e-8;
    return FindNextArcXY(p, polyline, start, result);
}

bool FitArcThroughEnds(double t, const CPolyline& L, ArcFitResult& R)
{
    if (!RunInRange(L, R.firstIndex, R.lastIndex))
        return false;
    const Point& p0 = At(L, R.firstIndex);
    const Point& p1 = At(L, R.lastIndex);
    const Point m = (p0 + p1) / 2;
    Point n;
    if (!UnitNormal(Point2d(p1 - p0), R.ccw ? -1.0 : 1.0, n))
        return false;
    double distance = 0.0, along = 0.0;
    Point foot;
    if (!vx::NearestPointOnLine(m, m + n, Point(R.centre, m.z), false, distance, &foot, along))
        return false;
    Point winner;
    if (!BestOnLine(
            L, R.firstIndex, R.lastIndex, foot, n, t / 5, 500, [t](double s) { return s < t; }, winner))
        return false;
    R.start = Point2d(p0);
    R.end = Point2d(p1);
    R.centre = Point2d(winner);
    R.radius = R.centre.Distance(R.start);
    return true;
}

bool FitArcToTangents(double t, const CPolyline& L, ArcFitResult& R, const Point2d& startDir,
                      const Point2d& endDir)
{
    if (!RunInRange(L, R.firstIndex, R.lastIndex))
        return false;
    Point n1, n2;
    if (!UnitNormal(startDir, 1.0, n1) || !UnitNormal(endDir, 1.0, n2))
        return false;
    const Point& p0 = At(L, R.firstIndex);
    const Point p1(At(L, R.lastIndex).x, At(L, R.lastIndex).y, p0.z);
    Point centre;
    double mua = 0.0, mub = 0.0;
    if (!vx::IntersectLines3d(p0, p0 + n1, p1, p1 + n2, centre, mua, mub))
        return false;
    if (!(RadialSpread(L, R.firstIndex, R.lastIndex, centre) < t))
        return false;
    R.start = Point2d(p0);
    R.end = Point2d(p1);
    R.centre = Point2d(centre);
    R.radius = R.centre.Distance(R.start);
    return true;
}

namespace {

bool FitArcTangentAt(double t, const CPolyline& L, ArcFitResult& R, const Point2d& dir,
                     std::int64_t pivotIndex)
{
    if (!RunInRange(L, R.firstIndex, R.lastIndex))
        return false;
    Point n;
    if (!UnitNormal(dir, R.ccw ? -1.0 : 1.0, n))
        return false;
    const Point pivot(At(L, pivotIndex).x, At(L, pivotIndex).y, 0);
    Point winner;
    if (!BestOnLine(
            L, R.firstIndex, R.lastIndex, pivot + n * R.radius, n, t / 2, 100,
            [t](double s) { return s <= t; }, winner))
        return false;
    R.centre = Point2d(winner);
    R.radius = R.centre.Distance(pivot);
    R.start = Point2d(At(L, R.firstIndex));
    return true;
}

} // namespace

bool FitArcTangentAtEnd(double t, const CPolyline& L, ArcFitResult& R, const Point2d& dir)
{
    return FitArcTangentAt(t, L, R, dir, R.lastIndex);
}

bool FitArcTangentAtStart(double t, const CPolyline& L, ArcFitResult& R, const Point2d& dir)
{
    return FitArcTangentAt(t, L, R, dir, R.firstIndex);
}
