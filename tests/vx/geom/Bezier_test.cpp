/*
 * Checks cubic Bezier segments: flatness, evaluation, flattening to points, nearest point,
 * splitting and coordinate range. Expected values come from hand-worked cases or from a second,
 * slower way of computing the same thing, such as the Bernstein sum, central differences or dense
 * sampling. One symmetric arch serves as the common example, while random segments widen the
 * nearest-point and range checks. Several checks demand identical points or parameters, because
 * ends and joints must not drift by rounding.
 */
#include "geom/Bezier.h"

#include "geom/polyline/Polyline2d.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using vx::Bezier;

namespace {

// Symmetric about x = 20. With both handles at height 20 and the ends at 0, the top lies at 3/4 of
// 20, so the point at t = 0.5 is (20, 15).
const Bezier kArch{{0, 0}, {10, 20}, {30, 20}, {40, 0}, 0.0, 1.0};

// The nearest point by dense sampling, then golden-section search around the best sample.
double BruteForceDistance(const Bezier& b, const Point2d& p)
{
    auto dist = [&](double t) { return b.PointAt(t).Distance(p); };
    const int samples = 4000;
    int best = 0;
    for (int i = 1; i <= samples; ++i)
        if (dist(double(i) / samples) < dist(double(best) / samples))
            best = i;
    // The minimum near the best sample lies between its two neighbours; the clamp keeps the
    // bracket inside [0, 1] when the best sample is an end.
    double lo = std::max(0.0, (best - 1.0) / samples), hi = std::min(1.0, (best + 1.0) / samples);
    // g is about 0.618, the share of the bracket that each step keeps. After 100 steps the bracket
    // has shrunk to rounding level.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int k = 0; k < 100; ++k) {
        const double a = hi - g * (hi - lo), c = lo + g * (hi - lo);
        if (dist(a) < dist(c))
            hi = c;
        else
            lo = a;
    }
    // Taking the best sample as well keeps an end point exact, which the midpoint of a shrinking
    // bracket only approaches.
    return std::min(dist((lo + hi) / 2), dist(double(best) / samples));
}

} // namespace

TEST_CASE("Bezier: flatness against the chord")
{
    struct Row
    {
        Point2d p1, p2;
        Point2d p3;
        double tolerance;
        bool flat;
    };
    // With p0 at the origin, the tolerance is inclusive: handles at (-1, 0) and (11, 0) are each
    // exactly 1 away from the nearer end and pass at 1.0, while (-2, 0) is 2 away and fails at
    // 1.5. Without a chord, (0.6, 0.8) has length 1 and passes, but (0.6, 0.9) is about 1.08 long
    // and fails.
    const Row rows[] = {
        {{3, 0}, {7, 0}, {10, 0}, 0.0, true}, // control points on the chord
        {{3, 0}, {7, 0}, {10, 0}, 0.001, true},
        {{3, 0.0011}, {7, 0}, {10, 0}, 0.001, false}, // the trim command's tolerance
        {{3, 0}, {7, -0.0011}, {10, 0}, 0.001, false},
        {{3, 0.0009}, {7, -0.0009}, {10, 0}, 0.001, true},
        {{-2, 0}, {7, 0}, {10, 0}, 1.5, false}, // beyond the start: measured from p0
        {{-1, 0}, {11, 0}, {10, 0}, 1.0, true},
        {{0.6, 0.8}, {0, 0.5}, {0, 0}, 1.0, true}, // no chord: distances from p0
        {{0.6, 0.9}, {0, 0.5}, {0, 0}, 1.0, false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.p1);
        CAPTURE(r.p2);
        CHECK(Bezier::IsFlat({0, 0}, r.p1, r.p2, r.p3, r.tolerance) == r.flat);
        // The member form must give the same answer as the static one.
        const Bezier b{{0, 0}, r.p1, r.p2, r.p3};
        CHECK(b.IsFlat(r.tolerance) == r.flat);
    }
}

TEST_CASE("Bezier: evaluation, derivatives and flattening")
{
    CHECK(kArch.PointAt(0.0).IsIdentical(kArch.p0));
    CHECK(kArch.PointAt(1.0).IsIdentical(kArch.p3));
    CHECK(kArch.PointAt(0.5).IsIdentical(Point2d(20, 15)));
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        CAPTURE(t);
        const double u = 1 - t;
        const Point2d expected = kArch.p0 * (u * u * u) + kArch.p1 * (3 * u * u * t) +
                                 kArch.p2 * (3 * u * t * t) + kArch.p3 * (t * t * t);
        CHECK(kArch.PointAt(t).Distance(expected) < 1e-12);
        // Central differences of the curve and of its derivative.
        const double h = 1e-5;
        // At t = 0 and t = 1 one of the two samples lies outside [0, 1], so the static functions
        // must extend the polynomial there; clamping t would halve the difference and fail the
        // check.
        const Point2d d1 = Bezier::Derivative(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t);
        const Point2d fd1 = (Bezier::PointAt(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t + h) -
                             Bezier::PointAt(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t - h)) /
                            (2 * h);
        CHECK(d1.Distance(fd1) < 1e-6);
        const Point2d d2 = Bezier::SecondDerivative(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t);
        const Point2d fd2 = (Bezier::Derivative(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t + h) -
                             Bezier::Derivative(kArch.p0, kArch.p1, kArch.p2, kArch.p3, t - h)) /
                            (2 * h);
        CHECK(d2.Distance(fd2) < 1e-5);
    }

    // Flatten(n) returns n points at t = i / (n - 1), ends included, so index 133 of 400 is at 133
    // / 399. A count of 1 would divide by zero in that formula and gives just p0; zero and
    // negative counts give nothing.
    CHECK(kArch.Flatten(0).empty());
    CHECK(kArch.Flatten(-3).empty());
    const auto one = kArch.Flatten(1);
    REQUIRE(one.size() == 1);
    CHECK(one[0].IsIdentical(kArch.p0));
    const auto two = Bezier::Flatten(kArch.p0, kArch.p1, kArch.p2, kArch.p3, 2);
    REQUIRE(two.size() == 2);
    CHECK(two[0].IsIdentical(kArch.p0));
    CHECK(two[1].IsIdentical(kArch.p3));
    const auto many = kArch.Flatten(400);
    REQUIRE(many.size() == 400);
    CHECK(many[133].IsIdentical(kArch.PointAt(133.0 / 399.0)));
    CHECK(many.back().IsIdentical(kArch.p3));

    const CPolyline2d hit = Bezier::FlattenPolyline(kArch.p0, kArch.p1, kArch.p2, kArch.p3, 100);
    CHECK(hit.GetPoints() == kArch.Flatten(100));
    CHECK(Bezier::FlattenPolyline(kArch.p0, kArch.p1, kArch.p2, kArch.p3, 0).Size() == 0);
}

TEST_CASE("Bezier: nearest point on, off and beyond the curve")
{
    // -1 is outside the valid range, so a parameter that was never written would be noticed.
    double t = -1;
    const Point2d on = kArch.PointAt(0.3);
    CHECK(Bezier::NearestPoint(kArch.p0, kArch.p1, kArch.p2, kArch.p3, on, t, 15).Distance(on) < 1e-9);
    CHECK(t == doctest::Approx(0.3).epsilon(1e-6));

    // Without refinement the answer is one of the 16 starts.
    const Point2d q = Bezier::NearestPoint(kArch.p0, kArch.p1, kArch.p2, kArch.p3, Point2d(13, 11), t, 0);
    // The starts are t = 0, 1/15, 2/15 and so on up to 1, so t * 15 must be a whole number, apart
    // from rounding.
    const double k = t * 15.0;
    CHECK(std::fabs(k - std::round(k)) < 1e-12);
    CHECK(q.IsIdentical(kArch.PointAt(std::round(k) / 15.0)));

    // Past the end the parameter clamps to 1 and the end point comes back.
    const Point2d end = Bezier::NearestPoint(kArch.p0, kArch.p1, kArch.p2, kArch.p3, Point2d(50, -5), t, 15);
    CHECK(t == 1.0);
    CHECK(end.IsIdentical(kArch.p3));

    // Here the distance still falls at t = 1, but Newton from there climbs to the farthest point
    // near t = 0.70; the end point (49.10 away) must win over the local nearest point near
    // t = 0.62 (55.62 away).
    const Bezier hook{{28.81, 32.85}, {-15.91, 11.52}, {28.19, -12.2}, {7.08, -27.63}};
    const Point2d query(-41.83, -23.33);
    const Point2d got = Bezier::NearestPoint(hook.p0, hook.p1, hook.p2, hook.p3, query, t, 15);
    // An exact 1.0 shows that the end itself was chosen, not a value that iteration brought close
    // to it.
    CHECK(t == 1.0);
    CHECK(got.Distance(hook.p3) < 1e-12);
}

TEST_CASE("Bezier: nearest point agrees with a brute-force search")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> c(-50.0, 50.0);
    for (int i = 0; i < 300; ++i) {
        const Bezier b{{c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}};
        const Point2d p(c(rng), c(rng));
        double t = -1;
        const Point2d found = Bezier::NearestPoint(b.p0, b.p1, b.p2, b.p3, p, t, 15);
        CAPTURE(i);
        REQUIRE(t >= 0.0);
        REQUIRE(t <= 1.0);
        // The returned point and the returned parameter must describe the same place on the curve.
        CHECK(found.Distance(b.PointAt(t)) < 1e-9);
        // The check is one-sided: the result may be nearer than the brute-force one, but not
        // farther by more than the allowance.
        CHECK(found.Distance(p) <= BruteForceDistance(b, p) + 1e-6);
    }
}

TEST_CASE("Bezier: split halves the geometry and shares out the parameter range")
{
    Bezier left, right;
    kArch.Split(0.5, left, right);
    const Point2d mid = kArch.PointAt(0.5);
    // Both halves must hold the very same joint, or a chain of split pieces would show tiny gaps.
    CHECK(left.p3.IsIdentical(right.p0));
    CHECK(left.p3.Distance(mid) < 1e-12);
    CHECK(left.t0 == 0.0);
    CHECK(left.t1 == 0.5);
    CHECK(right.t0 == 0.5);
    CHECK(right.t1 == 1.0);
    for (double s : {0.0, 0.25, 0.8, 1.0}) {
        // Each half runs over its own 0 to 1, so s = 0.8 is 0.4 on the whole curve for the left
        // half and 0.9 for the right.
        CHECK(left.PointAt(s).Distance(kArch.PointAt(s / 2)) < 1e-12);
        CHECK(right.PointAt(s).Distance(kArch.PointAt(0.5 + s / 2)) < 1e-12);
    }

    // x only moves the split value, clamped to the range; the record may be its own output.
    Bezier piece{kArch.p0, kArch.p1, kArch.p2, kArch.p3, 0.2, 0.6};
    Bezier other;
    // The split value 2.0 is clamped to t1 = 0.6, which leaves the second piece the empty range
    // 0.6 to 0.6, while the geometry is still halved at its middle. Since piece is both input and
    // output, its old points must be read before they are overwritten.
    piece.Split(2.0, piece, other);
    CHECK(piece.t0 == 0.2);
    CHECK(piece.t1 == 0.6);
    CHECK(other.t0 == 0.6);
    CHECK(other.t1 == 0.6);
    CHECK(piece.p3.Distance(mid) < 1e-12);
    CHECK(other.p3.IsIdentical(kArch.p3));
    // The first handle of the right half, here (27.5, 15), depends on the original p1 and p2, so
    // it comes out wrong if the left half is stored into the input too early.
    CHECK(other.p1.IsIdentical((kArch.p1 + kArch.p2 * 2.0 + kArch.p3) / 4.0));
}

TEST_CASE("Bezier: a coordinate's range is the curve's, not its handles'")
{
    struct Case
    {
        double c0, c1, c2, c3, lo, hi;
    };
    // Exact ranges: a symmetric bulge (extremum 3/4 of the handle), a quadratic raised to a cubic
    // (its derivative linear), an S (two interior extremes), a monotone run and a point.
    const Case cases[] = {
        {10, 90, 90, 10, 10, 70},
        {0, 80.0 * 2 / 3, 80.0 * 2 / 3, 0, 0, 40},
        {0, 30, -30, 0, -5 * std::sqrt(3.0), 5 * std::sqrt(3.0)},
        {0, 1, 2, 3, 0, 3},
        {5, 5, 5, 5, 5, 5},
    };
    // In the first row the handles rise 80 above the ends, and 3/4 of that gives 10 + 60 = 70. In
    // the second, 3/4 of 53.33 gives 40. The S is 90t(1 - t)(1 - 2t), whose extremes are about
    // 8.66 either side of zero.
    for (const Case& c : cases) {
        CAPTURE(c.c0);
        CAPTURE(c.c1);
        double lo = 0, hi = 0;
        Bezier::CoordinateRange(c.c0, c.c1, c.c2, c.c3, lo, hi);
        // The scale of 1 keeps an absolute allowance of about 1e-12 where the expected bound is 0;
        // a purely relative one would vanish there.
        CHECK(lo == doctest::Approx(c.lo).epsilon(1e-12).scale(1.0));
        CHECK(hi == doctest::Approx(c.hi).epsilon(1e-12).scale(1.0));
    }

    // Random segments against dense sampling refined by golden sections: never wider than the
    // curve, never narrower by more than the search's own error.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    for (int i = 0; i < 500; ++i) {
        const double c[4] = {coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng)};
        CAPTURE(c[0]);
        CAPTURE(c[1]);
        CAPTURE(c[2]);
        CAPTURE(c[3]);
        double lo = 0, hi = 0;
        Bezier::CoordinateRange(c[0], c[1], c[2], c[3], lo, hi);
        const auto at = [&](double t) {
            const double u = 1.0 - t;
            return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
        };
        // Starting from the value at t = 0 includes that end, as the loop begins at k = 1; its
        // last step, k = 20000, covers t = 1.
        double sampledLo = at(0), sampledHi = at(0);
        for (int k = 1; k <= 20000; ++k) {
            sampledLo = std::min(sampledLo, at(k / 20000.0));
            sampledHi = std::max(sampledHi, at(k / 20000.0));
        }
        // The first two checks require the range to contain each sample, up to rounding. The other
        // two limit how far it may reach beyond them: an extremum can fall between samples 1/20000
        // apart, so this allowance is wider.
        CHECK(lo <= sampledLo + 1e-9);
        CHECK(hi >= sampledHi - 1e-9);
        CHECK(lo >= sampledLo - 1e-4);
        CHECK(hi <= sampledHi + 1e-4);
    }
}
