/*
 * Checks the search for circular arcs in a polyline, along with the helpers it can be combined
 * with. Most inputs are circles sampled at known angles, so centre, radius, sweep and index range
 * can be compared with exact values. The search starts at a given index and fills a result with an
 * inclusive range of points. A caller walks a whole path by restarting from the last index found,
 * as the case with noisy lines and arcs does. Refitting takes such a result and adjusts its circle
 * to the ends or to given tangents.
 */
#include "geom/arcfit.h"

#include "geom/polyline/Polyline.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Points on a circle from `fromDeg` to `toDeg` (either way round), one every `stepDeg`.
CPolyline Arc(Point2d c, double r, double fromDeg, double toDeg, double stepDeg, double z = 0.0)
{
    CPolyline p;
    // Rounding keeps a quotient such as 7.9999 from losing a step. n steps give n + 1 points, so 0
    // to 90 by 1 yields 91, and both end angles are included. The range must cover at least one
    // step, since n divides below.
    const int n = int(std::lround(std::fabs(toDeg - fromDeg) / stepDeg));
    for (int i = 0; i <= n; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / n) * kPi / 180;
        p.AddPoint(c.x + r * std::cos(a), c.y + r * std::sin(a), z);
    }
    return p;
}

ArcFitParams Params(double tolerance, std::int64_t minPoints)
{
    // The limits on sweep and length keep their defaults here; tests that need them set them on
    // the returned copy.
    ArcFitParams p;
    p.tolerance = tolerance;
    p.minPoints = minPoints;
    p.minRadius = 0.1;
    p.maxRadius = 1000;
    p.zTolerance = 1e-8;
    return p;
}

// Every point of the run lies within the tolerance of the reported arc.
double WorstDeviation(const CPolyline& l, const ArcFitResult& r)
{
    // Takes the largest distance rather than a mean, so a single stray point shows up. Both
    // indices are inclusive.
    double worst = 0;
    for (std::int64_t i = r.firstIndex; i <= r.lastIndex; ++i)
        worst = std::max(worst, std::fabs(l[std::size_t(i)].Distance2D(Point(r.centre)) - r.radius));
    return worst;
}

} // namespace

TEST_CASE("arcfit: circle through three points")
{
    Point c;
    double r = 0;
    REQUIRE(CircleThrough3Points(Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), c, r));
    CHECK(c == Point(1, 0, 0));
    CHECK(r == doctest::Approx(1));
    // Points on one line have no circle, whether the line is horizontal or, as in the next check,
    // vertical.
    CHECK_FALSE(CircleThrough3Points(Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), c, r));
    CHECK_FALSE(CircleThrough3Points(Point(0, 0, 0), Point(0, 1, 0), Point(0, 2, 0), c, r));
    // Axis-parallel chords need another order of the points; z comes from the first of that order.
    REQUIRE(CircleThrough3Points(Point(1, 0, 5), Point(0, 1, 5), Point(-1, 0, 5), c, r));
    CHECK(Point2d(c) == Point2d(0, 0));
    CHECK(r == doctest::Approx(1));
    // Both chords are parallel to an axis here. The centre is equally far from the three points at
    // (1, 1), which gives the radius √2.
    REQUIRE(CircleThrough3Points(Point(0, 0, 0), Point(0, 2, 0), Point(2, 2, 0), c, r));
    CHECK(Point2d(c) == Point2d(1, 1));
    CHECK(r == doctest::Approx(std::sqrt(2.0)));
}

TEST_CASE("arcfit: a quarter circle sampled every degree, both ways")
{
    const CPolyline forward = Arc({3, -2}, 10, 0, 90, 1);
    REQUIRE(forward.Size() == 91);
    CPolyline backward = forward;
    backward.Reverse();

    struct Row
    {
        const CPolyline* points;
        bool ccw;
        double sweep;
    };
    // The sign of the sweep carries the direction: positive is counter-clockwise, negative
    // clockwise. Reversing the points must flip it and leave centre and radius alone.
    for (const Row& row : {Row{&forward, true, kPi / 2}, Row{&backward, false, -kPi / 2}}) {
        CAPTURE(row.ccw);
        ArcFitResult r;
        REQUIRE(FindNextArcXY(*row.points, 0, 5, 0.01, 1.0, 0.0, 0.0, r));
        CHECK(r.firstIndex == 0);
        CHECK(r.lastIndex == 90);
        CHECK(r.ccw == row.ccw);
        CHECK(r.sweep == doctest::Approx(row.sweep).epsilon(1e-6));
        CHECK(r.radius == doctest::Approx(10).epsilon(1e-4));
        CHECK(r.centre.Distance(Point2d(3, -2)) < 0.01);
        // Start and end are the sampled points themselves, not their projections onto the fitted
        // circle.
        CHECK(r.start.IsIdentical(Point2d((*row.points)[0])));
        CHECK(r.end.IsIdentical(Point2d((*row.points)[90])));
        CHECK(r.rms < 0.005);
        CHECK(WorstDeviation(*row.points, r) <= 0.01);
    }
}

TEST_CASE("arcfit: runs that are not arcs")
{
    ArcFitResult r;
    const ArcFitParams p = Params(0.01, 5);

    CPolyline line;
    for (int i = 0; i < 50; ++i)
        line.AddPoint(i * 0.1, i * 0.05, 0);
    CHECK_FALSE(FindNextArcXY(p, line, 0, r));

    CPolyline rising = Arc({0, 0}, 10, 0, 90, 1);
    // z climbs by 0.001 per point, to 0.09 at the end. That is far above the tolerance of 1e-8 and
    // far below the 1.0 used next.
    for (std::size_t i = 0; i < rising.Size(); ++i)
        rising[i].z = 0.001 * double(i);
    CHECK_FALSE(FindNextArcXY(p, rising, 0, r));
    ArcFitParams loose = p;
    loose.zTolerance = 1.0; // the same run is an arc once z may vary
    CHECK(FindNextArcXY(loose, rising, 0, r));

    // 2 mm between points on a circle of radius 10 is too sparse for a tolerance of 0.01.
    const CPolyline sparse = Arc({0, 0}, 10, 0, 11.46 * 8, 11.46);
    Point c;
    double radius = 0;
    // Halfway between two neighbours the chord is 10 * (1 - cos 5.73°), about 0.05, away from the
    // circle. That lies between the two tolerances tried here, although the points themselves are
    // exactly on the circle.
    CHECK_FALSE(FitArc(sparse, 0, 4, c, radius, 0.01, 1e-8));
    CHECK(FitArc(sparse, 0, 4, c, radius, 0.5, 1e-8));

    CHECK_FALSE(FindNextArcXY(Params(0.01, 2), Arc({0, 0}, 10, 0, 90, 1), 0, r)); // minPoints must exceed 2
    // Three steps of one degree give 4 points, one short of the 5 required.
    CHECK_FALSE(FindNextArcXY(p, Arc({0, 0}, 10, 0, 3, 1), 0, r)); // fewer points than minPoints

    // Radius outside the range, sweep below the minimum, length below the minimum.
    ArcFitParams big = p;
    big.minRadius = 20;
    CHECK_FALSE(FindNextArcXY(big, Arc({0, 0}, 10, 0, 90, 1), 0, r));
    ArcFitParams wide = p;
    wide.minSweepDegrees = 100;
    CHECK_FALSE(FindNextArcXY(wide, Arc({0, 0}, 10, 0, 90, 1), 0, r));
    ArcFitParams longer = p;
    longer.minLength = 16; // the quarter is 15.7 long
    CHECK_FALSE(FindNextArcXY(longer, Arc({0, 0}, 10, 0, 90, 1), 0, r));
    longer.minLength = 15;
    CHECK(FindNextArcXY(longer, Arc({0, 0}, 10, 0, 90, 1), 0, r));
}

TEST_CASE("arcfit: closed circles and short minimum runs")
{
    CPolyline ccw = Arc({1, 1}, 5, 0, 360, 2);
    // The cosine and sine of 360 degrees differ slightly from those of 0, so the last point is
    // overwritten to coincide with the first.
    ccw.Back() = ccw.Front(); // exactly closed
    CPolyline cw = ccw;
    cw.Reverse();
    for (const auto& [points, sweep] : {std::make_pair(&ccw, 2 * kPi), std::make_pair(&cw, -2 * kPi)}) {
        ArcFitResult r;
        REQUIRE(FindNextArcXY(Params(0.01, 5), *points, 0, r));
        CHECK(r.lastIndex == std::int64_t(points->Size()) - 1);
        // Start and end coincide, yet the sweep must be a full turn and not zero.
        CHECK(r.sweep == doctest::Approx(sweep));
        CHECK(r.centre.Distance(Point2d(1, 1)) < 0.01);
    }

    // With three points as the minimum the direction is still read one point in, not from the
    // start point against itself.
    for (bool reversed : {false, true}) {
        // Fifty degrees sampled every degree, starting at 10 so that the first point is not on an
        // axis.
        CPolyline p = Arc({0, 0}, 10, 10, 60, 1);
        if (reversed)
            p.Reverse();
        ArcFitResult r;
        REQUIRE(FindNextArcXY(Params(0.01, 3), p, 0, r));
        CHECK(r.ccw == !reversed);
        CHECK(r.sweep == doctest::Approx(reversed ? -50 * kPi / 180 : 50 * kPi / 180).epsilon(1e-6));
    }
}

TEST_CASE("arcfit: a path of lines and arcs with noise")
{
    auto rng = tsupport::MakeRng();
    const double tol = 0.01;
    // The noise stays within 0.003 of the true radius, which leaves room below the tolerance of
    // 0.01.
    std::uniform_real_distribution<double> noise(-0.3 * tol, 0.3 * tol);
    std::uniform_real_distribution<double> radius(3, 30), span(40, 160);

    // Alternating straight pieces and arcs of random radius, sweep and direction.
    CPolyline path;
    Point2d at(0, 0);
    double heading = 0;
    int arcs = 0;
    for (int piece = 0; piece < 12; ++piece) {
        for (int i = 0; i < 10; ++i)
            path.AddPoint(at.x + i * 0.5 * std::cos(heading), at.y + i * 0.5 * std::sin(heading), 0);
        // Ten points 0.5 apart end at 4.5, and the arc supplies the point at 5.0 as its first one.
        at = at + Point2d(std::cos(heading), std::sin(heading)) * 5.0;
        // Pieces 0, 3, 6 and 9 turn clockwise, the others counter-clockwise.
        const double r = radius(rng), sweep = span(rng) * kPi / 180 * (piece % 3 == 0 ? -1 : 1);
        const double side = sweep > 0 ? 1 : -1;
        // The centre lies at right angles to the heading, on the left for a counter-clockwise turn
        // and on the right for a clockwise one. The arc therefore leaves the straight piece
        // without a kink.
        const Point2d centre = at + Point2d(-std::sin(heading), std::cos(heading)) * (r * side);
        const double a0 = std::atan2(at.y - centre.y, at.x - centre.x);
        // With a radius of 10 and a sweep of 90 degrees the arc is 15.7 long, giving 78 + 1 = 79
        // points. The end of the arc is left out of the loop and becomes the first point of the
        // next straight piece.
        const int n = int(std::fabs(sweep) / (0.2 / r)) + 1; // steps of 0.2 mm
        for (int i = 0; i < n; ++i) {
            const double a = a0 + sweep * i / n, rr = r + noise(rng);
            path.AddPoint(centre.x + rr * std::cos(a), centre.y + rr * std::sin(a), 0);
        }
        at = centre + Point2d(std::cos(a0 + sweep), std::sin(a0 + sweep)) * r;
        heading += sweep;
        ++arcs;
    }

    const ArcFitParams p = Params(tol, 8);
    std::int64_t start = 0, found = 0, covered = 0;
    ArcFitResult r;
    while (FindNextArcXY(p, path, start, r)) {
        REQUIRE(r.firstIndex >= start);
        REQUIRE(WorstDeviation(path, r) <= tol);
        CHECK(r.rms <= tol);
        CHECK(std::fabs(r.sweep) <= 2 * kPi);
        ++found;
        covered += r.lastIndex - r.firstIndex + 1;
        // The next search begins on the last point of this arc, because adjoining runs may share
        // it. The loop advances since a run has more than one point and cannot begin before start.
        start = r.lastIndex;
    }
    // One arc may be reported in several parts, so the count is a lower bound. The 120 subtracted
    // below are the points of the twelve straight pieces.
    CHECK(found >= arcs);
    CHECK(double(covered) > 0.8 * double(path.Size() - 120));
}

TEST_CASE("arcfit: helpers over a run")
{
    const CPolyline quarter = Arc({0, 0}, 10, 0, 90, 1);
    double mean = 0;
    CHECK(RadialSpread(quarter, 0, 90, Point(0, 0, 0), &mean) < 1e-9);
    CHECK(mean == doctest::Approx(10));
    // Seen from (1, 0) the distances range from 9 at (10, 0) to √101, about 10.05, at (0, 10), a
    // spread of about 1.05. The mean is optional and left out here.
    CHECK(RadialSpread(quarter, 0, 90, Point(1, 0, 0)) > 1);
    CHECK(IsFlatZ(quarter, 0, 90, 0));

    CPolyline bent;
    // The middle point is 0.005 off the chord, between the two tolerances. The repeated last point
    // is outside the range 0 to 2.
    bent.Add(0, 0, 0).Add(1, 0.005, 0).Add(2, 0, 0).Add(2, 0, 0);
    CHECK(IsLineXY(bent, 0, 2, 0.01));
    CHECK_FALSE(IsLineXY(bent, 0, 2, 0.001));
    CPolyline loop;
    // The path goes out to (2, 0) and back, so the chord from first to last point has no length
    // and gives no direction to measure against.
    loop.Add(0, 0, 0).Add(1, 0, 0).Add(2, 0, 0).Add(1, 0.001, 0).Add(0, 0, 0);
    CHECK(IsLineXY(loop, 0, 4, 0.01)); // closed: measured against the chord to the middle point

    ArcFitResult r;
    // These four fields are what the computation needs. The points are at radius 10, so each is
    // 0.001 off and the root mean square is 0.001 too.
    r.firstIndex = 0;
    r.lastIndex = 90;
    r.centre = Point2d(0, 0);
    r.radius = 10.001;
    ArcRms(quarter, r);
    CHECK(r.rms == doctest::Approx(0.001));
}

TEST_CASE("arcfit: refitting through the ends and to tangents")
{
    // The run goes from (12, 1) to (2, 11), where the true tangents are (0, 1) and (-1, 0); the
    // rows below pass exactly these.
    const CPolyline quarter = Arc({2, 1}, 10, 0, 90, 1);
    const double tol = 0.01;
    ArcFitResult found;
    REQUIRE(FindNextArcXY(Params(tol, 5), quarter, 0, found));

    struct Row
    {
        const char* what;
        bool (*fit)(double, const CPolyline&, ArcFitResult&);
    };
    const Row rows[] = {
        {"through ends",
         [](double t, const CPolyline& l, ArcFitResult& r) { return FitArcThroughEnds(t, l, r); }},
        {"tangents",
         [](double t, const CPolyline& l, ArcFitResult& r) {
             return FitArcToTangents(t, l, r, Point2d(0, 1), Point2d(-1, 0));
         }},
        {"tangent at end", [](double t, const CPolyline& l,
                              ArcFitResult& r) { return FitArcTangentAtEnd(t, l, r, Point2d(-1, 0)); }},
        {"tangent at start", [](double t, const CPolyline& l,
                                ArcFitResult& r) { return FitArcTangentAtStart(t, l, r, Point2d(0, 1)); }},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // Each refit changes its result in place, so each row starts from a fresh copy that keeps
        // the index range of the search.
        ArcFitResult r = found;
        r.centre = Point2d(2.003, 0.998); // a little off, as a fit leaves it
        REQUIRE(row.fit(tol, quarter, r));
        CHECK(r.centre.Distance(Point2d(2, 1)) < tol);
        CHECK(r.radius == doctest::Approx(10).epsilon(tol / 10));
        CHECK(r.start.IsIdentical(Point2d(quarter[0])));
    }

    // A tangent that no circle through the run can keep.
    ArcFitResult r = found;
    // The circle through both ends with a vertical tangent at (2, 11) has its centre at (12, 11)
    // and radius 10. The middle of the run, near (9.07, 8.07), is only about 4.1 from that centre,
    // far outside the tolerance.
    CHECK_FALSE(FitArcTangentAtEnd(tol, quarter, r, Point2d(0, 1)));
    CHECK_FALSE(FitArcToTangents(tol, quarter, r, Point2d(0, 1), Point2d(0, 1))); // parallel normals
    // A zero vector has no direction and is refused.
    CHECK_FALSE(FitArcTangentAtStart(tol, quarter, r, Point2d(0, 0)));
}
