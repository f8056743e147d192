/*
 * Checks circle recognition on polylines, the two ways of fitting a hole to a profile, the merging
 * of holes and their JSON form. Small generators build rings, ellipses and squares whose centre,
 * size and bounds are known, and tables of cases put inputs just inside and just outside a limit.
 * Results are preset to marker values before a call, so that a case can tell an untouched result
 * from a written one. Noisy rings are compared with a reference fit from a Python process that
 * receives the same points on standard input. An archived hole is read by Python's JSON parser as
 * well as by the reading side of the archive function.
 */
#include "jsontest.h"
#include "testsupport.h"

#include "base/serial/json_value.h"
#include "mops/Hole.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A regular polygon whose mirror images share their coordinates exactly (point n - k is point k
// with y negated), so some of its chords are exactly vertical or horizontal. The moved point sits
// at angle (k + shift) * 2π / n instead.
CPolyline Ring(int n, double radius, double cx, double cy, bool closed, int movedPoint = -1,
               double shift = 0.0)
{
    CPolyline p;
    for (int k = 0; k < n; ++k) {
        // Folding k to min(k, n - k) hands both mirror points the same angle, so their cosine and
        // sine agree bit for bit. For n = 36, points 5 and 31 both use 50 degrees and differ only
        // in the sign.
        double a = 2.0 * kPi * std::min(k, n - k) / n;
        double sign = k <= n - k ? 1.0 : -1.0;
        if (k == movedPoint) {
            // The moved point uses its full, unfolded angle, so the sign has to go back to +1;
            // otherwise a moved point in the lower half would be reflected into the upper one.
            // With n = 36, point 5 and shift 0.2 the angle is 52 degrees instead of 50.
            a = 2.0 * kPi * (k + shift) / n;
            sign = 1.0;
        }
        p.AddPoint(Point(cx + radius * std::cos(a), cy + sign * radius * std::sin(a), 0.0));
    }
    // Closing adds a copy of the first point, giving n + 1 points. It needs n of at least 1, since
    // an empty list has no front.
    if (closed)
        p.AddPoint(p.GetPoints().front());
    return p;
}

// Converts to float and gives even points zlo and odd points zhi, so two points are enough for the
// profile to span the whole height range that a fit should report.
CPolylinef Profile(const CPolyline& p, double zlo, double zhi)
{
    CPolylinef f(p);
    for (std::size_t i = 0; i < f.Size(); ++i)
        f[i].z = float(i % 2 == 0 ? zlo : zhi);
    return f;
}

// The same closed ring started at another of its points.
CPolylinef Rotated(const CPolylinef& closedRing, std::size_t start)
{
    // The last point of a closed ring repeats the first, so it is left out of the rotation and a
    // new closing copy is added afterwards. Without that, the old duplicate would end up in the
    // middle of the ring as a side of zero length. The ring must not be empty, or the unsigned
    // subtraction wraps around.
    const std::size_t m = closedRing.Size() - 1;
    CPolylinef out;
    for (std::size_t i = 0; i < m; ++i)
        out.Add(closedRing[(start + i) % m]);
    out.Add(out.Front());
    return out;
}

CPolylinef Ellipse(int n, double a, double b)
{
    CPolylinef p;
    for (int k = 0; k < n; ++k) {
        // When n is a multiple of 4, as with the 72 used below, points fall on the ends of both
        // axes, so the bounds are the full 2a by 2b and not slightly less.
        const double t = 2.0 * kPi * k / n;
        p.Add(Pointf(float(a * std::cos(t)), float(b * std::sin(t)), 0.0f));
    }
    p.Add(p.Front());
    return p;
}

// A square of side 2 * half with ten points along each side.
CPolylinef Square(double half)
{
    CPolylinef p;
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        for (int i = 0; i < 10; ++i) {
            // t stops at 0.9 because the end corner is the first point of the next side. That
            // yields 40 distinct points, 41 with the closing one.
            const double t = i / 10.0;
            p.Add(Pointf(float(half * (a[0] + t * (b[0] - a[0]))), float(half * (a[1] + t * (b[1] - a[1]))),
                         0.0f));
        }
    }
    p.Add(p.Front());
    return p;
}

} // namespace

TEST_CASE("IsCircle: point minimum, squareness, fit and the m-gon gap rule")
{
    // The 36-gon's side subtends 10 degrees; the limit is 1.25 sides, about 12.5 degrees. Moving a
    // vertex along the circle by 2 or 2.3 degrees stays under it, by 3 goes over; with the
    // repeated closing point counted as a side (m = 37) 2.3 degrees would already fail.
    CPolyline missing;
    // Leaving out point 1 joins points 0 and 2 with a side of 20 degrees. On radius 10 that chord
    // is 2 * 10 * sin(10°) = 3.47, while the 35 remaining points allow about 2.24.
    for (int k = 0; k < 36; ++k)
        if (k != 1)
            missing.AddPoint(Ring(36, 10.0, 0.0, 0.0, false).GetPoints()[std::size_t(k)]);
    missing.AddPoint(missing.GetPoints().front());
    // A 36-gon of radius 5 stretched in Y: bounds 10 x 10.1 differ by more than 2.5 t = 0.025,
    // 10 x 10.02 by less.
    const auto stretched = [](double factor) {
        // Point 9 of the 36-gon lies at exactly 90 degrees and point 27 at 270, so the height of
        // the ring is the full 10 before stretching and 10 * factor after it.
        const CPolyline ring = Ring(36, 5.0, 0.0, 0.0, true);
        CPolyline p;
        for (const Point& q : ring.GetPoints())
            p.AddPoint(Point(q.x, q.y * factor, 0.0));
        return p;
    };

    struct Case
    {
        const char* name;
        CPolyline ring;
        int minPoints;
        bool circle;
        bool fitted; // centre and radius written
    };
    // The moved vertices in numbers, on radius 10: a 2.3 degree shift leaves a gap of 12.3
    // degrees, a chord of 2.14 against a limit near 2.18 for 36 points. Counting 37 would lower
    // the limit to about 2.12 and refuse it. A 3 degree shift gives 2.26 and fails either way. The
    // empty case has a minimum of 0, so the point count alone cannot be what refuses it.
    const std::vector<Case> cases = {
        {"closed 36-gon", Ring(36, 10.0, 3.0, -2.0, true), 8, true, true},
        {"open 36-gon", Ring(36, 10.0, 3.0, -2.0, false), 8, true, true},
        {"36 points, minimum 37", Ring(36, 10.0, 0.0, 0.0, false), 37, false, false},
        {"36 points, minimum 36", Ring(36, 10.0, 0.0, 0.0, false), 36, true, true},
        {"no vertex at 10 degrees: gap 3.47 > 2.24", missing, 8, false, true},
        {"vertex moved 2 degrees", Ring(36, 10.0, 0.0, 0.0, true, 5, 0.2), 8, true, true},
        {"vertex moved 2.3 degrees, closed", Ring(36, 10.0, 0.0, 0.0, true, 5, 0.23), 8, true, true},
        {"vertex moved 3 degrees", Ring(36, 10.0, 0.0, 0.0, true, 5, 0.3), 8, false, true},
        {"10 x 10.1 bounds", stretched(1.01), 8, false, false},
        {"10 x 10.02 bounds", stretched(1.002), 8, true, true},
        {"empty", CPolyline(), 0, false, false},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        IsCircleResult r;
        r.minPoints = c.minPoints;
        // No fit can produce a negative radius, so -1 still being there afterwards shows that the
        // call refused before the fit. That separates the point count and squareness refusals from
        // the gap refusal, which comes after the radius is written.
        r.radius = -1.0;
        CHECK(IsCircle(r, c.ring, 0.01) == c.circle);
        CHECK((r.radius >= 0.0) == c.fitted);
    }

    // The minimum point count is left at its default here, unlike in the table.
    IsCircleResult r;
    REQUIRE(IsCircle(r, Ring(36, 10.0, 3.0, -2.0, true), 0.01));
    CHECK(r.centre.Distance(Point2d(3.0, -2.0)) <= 0.01);
    // The mean distance of the vertices: the 36-gon's vertices lie on the circle.
    CHECK(std::fabs(r.radius - 10.0) <= 0.01);

    // The gap test refuses after the fit and leaves the fitted circle in the record.
    IsCircleResult gap;
    gap.minPoints = 8;
    REQUIRE_FALSE(IsCircle(gap, missing, 0.01));
    CHECK(std::fabs(gap.radius - 10.0) < 0.1);
}

TEST_CASE("CircleFromThreePoints: chords of every direction, collinear and coincident points")
{
    struct Case
    {
        const char* name;
        Pointf a, b, c;
        bool circle;
        // Compared only when a circle is expected; the zeros in the other rows are fillers.
        double cx, cy, radius;
    };
    const double r2 = std::sqrt(2.0);
    // Axis-parallel chords have a bisector or a slope that is infinite, so they get rows of their
    // own, in first and second place. In the right angle row the third side, (0,0) to (6,4), is a
    // diameter: centre (3,2), radius sqrt(52) / 2 = sqrt(13).
    const std::vector<Case> cases = {
        {"general", {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, true, 1, 1, r2},
        {"on y = x", {0, 0, 0}, {1, 1, 0}, {3, 3, 0}, false, 0, 0, 0},
        {"right angle: vertical then horizontal",
         {0, 0, 0},
         {0, 4, 0},
         {6, 4, 0},
         true,
         3,
         2,
         std::sqrt(13.0)},
        {"horizontal first chord", {-5, 3, 0}, {5, 3, 0}, {0, -2, 0}, true, 0, 3, 5},
        {"vertical second chord", {0, 5, 0}, {3, 4, 0}, {3, -4, 0}, true, 0, 0, 5},
        {"horizontal second chord", {0, 5, 0}, {-4, -3, 0}, {4, -3, 0}, true, 0, 0, 5},
        {"a equals b", {1, 1, 0}, {1, 1, 0}, {4, 2, 0}, false, 0, 0, 0},
        {"all equal", {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, false, 0, 0, 0},
        {"a equals c", {1, 1, 0}, {3, 2, 0}, {1, 1, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        // Markers that no row expects as a result. When no circle exists both outputs must keep
        // them, so callers may rely on their old values after a refusal.
        Pointf centre(-7, -7, -7);
        double radius = -1.0;
        REQUIRE(CircleFromThreePoints(c.a, c.b, c.c, centre, radius) == c.circle);
        if (c.circle) {
            // Approx scales its epsilon by 1 plus the larger magnitude, so an expected coordinate
            // of 0 still leaves room for about 1e-6 of rounding.
            CHECK(centre.x == doctest::Approx(c.cx).epsilon(1e-6));
            CHECK(centre.y == doctest::Approx(c.cy).epsilon(1e-6));
            CHECK(radius == doctest::Approx(c.radius).epsilon(1e-6));
        } else {
            CHECK(radius == -1.0);
            CHECK(centre.x == -7.0f);
        }
    }
}

TEST_CASE("Three-point and box fits: point counts, roundness and squareness on both sides")
{
    const CPolylinef ring10 = Profile(Ring(10, 4.0, 1.0, 2.0, false), -3.0, 0.5);
    // Dropping point 9 leaves points 2, 3, 7 and 8, which set the height, and points 0 and 5,
    // which set the width. The bounds stay the same, so only the point count differs between the
    // two profiles.
    CPolylinef ring9 = ring10;
    ring9.RemoveLast();

    struct Case
    {
        const char* name;
        CPolylinef profile;
        int minPoints;
        double tolerance;
        // The expected answer of each fit. They differ where only one of them applies a rule: the
        // three-point fit wants ten points whatever minPoints says, and the box fit wants square
        // bounds.
        bool threePoint, box;
    };
    // The regular 10-gon's bounds are 8 x 7.6, square enough at t = 0.02. An ellipse's distances
    // span (a - b) / (a + b) of its size: 1%, 1.8% and 2.2% below. The box fit refuses bounds whose
    // sides differ by more than 20 t: 0.2 against 0.198 and 0.202.
    const std::vector<Case> cases = {
        {"10 points", ring10, 0, 0.02, true, true},
        {"9 points, no minimum", ring9, 0, 0.02, false, true},
        {"9 points, minimum 3", ring9, 3, 0.02, false, true},
        {"10 points, minimum 11", ring10, 11, 0.02, false, false},
        {"square", Square(10.0), 0, 0.02, false, false},
        {"1% out of round, box not square", Ellipse(72, 10.1, 9.9), 8, 0.011, true, false},
        {"1.8% out of round", Ellipse(72, 10.18, 9.82), 8, 0.04, true, true},
        {"2.2% out of round", Ellipse(72, 10.22, 9.78), 8, 0.05, false, false},
        {"2.2% out of round, spread within tolerance", Ellipse(72, 10.22, 9.78), 8, 0.45, true, true},
        {"box 0.2 wider, 20 t = 0.198", Ellipse(72, 10.1, 10.0), 8, 0.0099, true, false},
        {"box 0.2 wider, 20 t = 0.202", Ellipse(72, 10.1, 10.0), 8, 0.0101, true, true},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.name));
        hole three;
        // Type and switch are set to recognisable values before the copy is taken, so both fits
        // start from the same hole and must leave these two fields alone whether they succeed or
        // refuse.
        three.type = 7;
        three.emabled = false;
        hole box = three;
        CHECK(three.FitThreePoint(c.profile, c.minPoints, c.tolerance) == c.threePoint);
        CHECK(box.FitBox(c.profile, c.minPoints, c.tolerance) == c.box);
        for (const hole* h : {&three, &box}) {
            // A successful fit stores its profile, so an empty list marks a refusal, and then the
            // diameter must still be 0.
            const bool fitted = !h->profiles.empty();
            CHECK(h->type == 7);
            CHECK_FALSE(h->emabled);
            if (!fitted)
                CHECK(h->diameter == 0.0);
        }
    }

    hole h;
    REQUIRE(h.FitThreePoint(ring10, 8, 0.001));
    CHECK(h.p.Distance(Point2d(1.0, 2.0)) < 1e-5);
    CHECK(h.diameter == doctest::Approx(8.0).epsilon(1e-6));
    CHECK(h.zmin == -3.0);
    CHECK(h.zmax == 0.5);
    REQUIRE(h.profiles.size() == 1);
    CHECK(h.profiles[0].Size() == 10);
    // A second fit replaces the circle and keeps the first profile.
    REQUIRE(h.FitBox(Profile(Ring(24, 2.0, -5.0, 0.0, true), 1.0, 2.0), 8, 0.001));
    CHECK(h.p.Distance(Point2d(-5.0, 0.0)) < 1e-5);
    CHECK(h.diameter == doctest::Approx(4.0).epsilon(1e-6));
    // The range is replaced together with the circle: had it been joined to the first profile's,
    // zmin would still be -3.
    CHECK(h.zmin == 1.0);
    CHECK(h.profiles.size() == 2);
}

TEST_CASE("Fits of noisy circles from every start agree with scikit-image's circle model")
{
    struct Circle
    {
        int n;
        // The noise is the standard deviation in coordinate units; it multiplies draws from a
        // normal distribution of deviation 1.
        double radius, cx, cy, noise;
    };
    const std::vector<Circle> circles = {
        {24, 1.5, 0.0, 0.0, 0.001},
        {72, 5.0, 12.5, -7.25, 0.001},
        {180, 12.7, -40.0, 33.0, 0.0003},
        {36, 3.0, 100.0, 100.0, 0.0}, // exact: chords exactly vertical and horizontal at some starts
    };
    // Points 1 and n - 2 of the three-point fit lie close together (4 degrees apart on the 180-gon),
    // so the noise on them turns the fitted centre by up to about 2r / chord times the noise: the
    // noise here is kept to what profiles sliced from a mesh carry.
    const double tolerance = 0.05;
    std::mt19937_64 rng = tsupport::MakeRng();
    std::normal_distribution<double> noise(0.0, 1.0);

    std::vector<CPolylinef> rings;
    std::ostringstream data;
    for (const Circle& c : circles) {
        const CPolyline exact = Ring(c.n, c.radius, c.cx, c.cy, true);
        CPolylinef ring;
        // Stops before the closing point, so that each vertex gets its noise once. Adding the
        // noisy first point again below keeps the ring exactly closed; a separate draw for it
        // would leave a small gap.
        for (std::size_t i = 0; i + 1 < exact.Size(); ++i) {
            const Point& q = exact.GetPoints()[i];
            ring.Add(Pointf(float(q.x + c.noise * noise(rng)), float(q.y + c.noise * noise(rng)), -2.0f));
        }
        ring.Add(ring.Front());
        rings.push_back(ring);
        // One text line per ring, in the order of the rings, so the answers can be read back by
        // position. Nine significant digits are enough to restore a float exactly.
        for (const Pointf& q : ring.GetPoints())
            data << fmt::format("{:.9g},{:.9g} ", q.x, q.y);
        data << "\n";
    }
    const auto result = tsupport::RunPython("import sys\n"
                                            "import numpy as np\n"
                                            "from skimage.measure import CircleModel\n"
                                            "for line in sys.stdin.read().splitlines():\n"
                                            "    pts = np.array([[float(v) for v in p.split(',')] for p in "
                                            "line.split()])\n"
                                            "    m = CircleModel()\n"
                                            "    assert m.estimate(pts)\n"
                                            "    print('%.9f %.9f %.9f' % tuple(m.params))\n",
                                            {}, data.str());
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    std::istringstream fits(result.out);
    // With 24 + 72 + 180 + 36 = 312 starting points, closed and open, this covers 624 profiles,
    // and both methods fit each of them.
    for (std::size_t k = 0; k < rings.size(); ++k) {
        double xc = 0, yc = 0, r = 0;
        REQUIRE(static_cast<bool>(fits >> xc >> yc >> r));
        const std::size_t m = rings[k].Size() - 1;
        // Open runs too: their three-point indices land on other pairs of points.
        for (bool closed : {true, false}) {
            for (std::size_t start = 0; start < m; ++start) {
                CPolylinef profile = Rotated(rings[k], start);
                if (!closed)
                    profile.RemoveLast();
                INFO("circle " << k << " start " << start << std::string(closed ? " closed" : " open"));
                hole three, box;
                REQUIRE(three.FitThreePoint(profile, 8, tolerance));
                REQUIRE(box.FitBox(profile, 8, tolerance));
                for (const hole* h : {&three, &box}) {
                    CHECK(h->p.Distance(Point2d(xc, yc)) <= tolerance);
                    // The same tolerance applied to the diameter holds the radius to half of it,
                    // 0.025.
                    CHECK(std::fabs(h->diameter - 2.0 * r) <= tolerance);
                    CHECK(h->zmin == -2.0);
                }
            }
        }
    }
}

TEST_CASE("Merging holes: height ranges, profiles and the distance on both sides")
{
    // The profile is the same point repeated. Only its length matters, for telling profiles apart
    // and for the byte count.
    const auto make = [](double x, double y, double d, double zmin, double zmax, std::size_t points) {
        hole h;
        h.p = Point2d(x, y);
        h.diameter = d;
        h.zmin = zmin;
        h.zmax = zmax;
        CPolylinef profile;
        for (std::size_t i = 0; i < points; ++i)
            profile.Add(Pointf(float(x), float(y), float(zmin)));
        h.profiles.push_back(profile);
        return h;
    };

    SUBCASE("Merge takes both ends of the other's range, even a reversed one")
    {
        hole a = make(0, 0, 5, 0.0, 1.0, 3);
        // The other hole's range runs from 3 down to -2. Taking only its zmin as a lower end and
        // its zmax as an upper end would leave 0 to 1, so both values have to be tried at both
        // ends.
        a.Merge(make(9, 9, 7, 3.0, -2.0, 5));
        CHECK(a.zmin == -2.0);
        CHECK(a.zmax == 3.0);
        CHECK(a.p.x == 0.0);
        CHECK(a.diameter == 5.0);
        REQUIRE(a.profiles.size() == 2);
        CHECK(a.profiles[1].Size() == 5);
        // 72 bytes for the hole itself, 24 for each of the two profiles and 12 for each of the 3 +
        // 5 points, 216 in total.
        CHECK(a.SizeBytes() == 72 + 2 * 24 + 12 * 8);
        CHECK(hole().SizeBytes() == 72);
    }

    SUBCASE("MergeNearHoles")
    {
        // Within 0.25 (exact in binary): centre (0.25, 0) and diameter 5.25 merge into the first
        // hole; 0.2501 away, or a diameter 0.2501 off, stay apart.
        std::vector<hole> holes = {
            make(0, 0, 5.0, -1, 0, 3),      make(20, 0, 5.0, -4, 0, 3),   make(0.25, 0, 5.25, -6, 0, 3),
            make(0, 0.2501, 5.0, -8, 0, 3), make(0, 0, 5.2501, -9, 0, 3), make(20, 0.125, 5.125, -5, 1, 3),
        };
        // Every hole has its own zmin, which shows where it went: the third joins the first, the
        // sixth joins the second, and the survivors keep their order. The fifth is within 0.25 of
        // the third in centre and diameter but stays apart, because it is compared with the
        // surviving first hole, whose centre and diameter a merge does not move.
        MergeNearHoles(holes, 0.25);
        REQUIRE(holes.size() == 4);
        CHECK(holes[0].zmin == -6.0);
        CHECK(holes[0].profiles.size() == 2);
        CHECK(holes[1].p.x == 20.0);
        CHECK(holes[1].zmin == -5.0);
        CHECK(holes[1].zmax == 1.0);
        CHECK(holes[2].zmin == -8.0);
        CHECK(holes[3].zmin == -9.0);

        auto shared = MakeHoleList();
        CHECK(shared->empty());
        *shared = {make(0, 0, 5, 0, 1, 3), make(0, 0, 5, -1, 1, 3)};
        CHECK(MergeNearHoles(shared, 0.01));
        CHECK(shared->size() == 1);
        // A null list is accepted and counts as success.
        CHECK(MergeNearHoles(std::shared_ptr<HoleList>(), 0.01));
    }
}

TEST_CASE("ArchiveHole writes the hole's keys, Python reads them, and reading adds nothing")
{
    hole h;
    h.p = Point2d(12.25, -3.5);
    h.zmin = -6.0;
    h.zmax = 0.75;
    h.diameter = 6.35;
    h.emabled = false;
    h.type = 3;
    // The last point repeats the first and has to survive the round trip. The values 0.1, 0.2 and
    // 0.3 have no exact float form, so they show whether enough digits are written.
    CPolylinef first(Pointf(1.5f, 2.0f, -6.0f), Pointf(0.1f, 0.2f, 0.3f), Pointf(1.5f, 2.0f, -6.0f));
    h.profiles = {first, CPolylinef(Pointf(-1, -2, -3), Pointf(4, 5, 6))};

    vx::json_value v;
    // Mode 0 writes the hole into the value and mode 1, used further down, reads it.
    REQUIRE(ArchiveHole(v, 0, h));
    const std::string text = jsontest::Compact(v);
    const auto result = tsupport::RunPython(
        "import json, sys\n"
        "d = json.loads(sys.stdin.read())\n"
        "assert sorted(d) == sorted(['p', 'zmin', 'zmax', 'diameter', 'emabled', 'type', 'profiles']), "
        "list(d)\n"
        "assert list(d['p']) == ['x', 'y'] and d['p']['x'] == 12.25 and d['p']['y'] == -3.5\n"
        "assert (d['zmin'], d['zmax'], d['diameter']) == (-6.0, 0.75, 6.35)\n"
        "assert d['emabled'] is False and d['type'] == 3 and isinstance(d['type'], int)\n"
        "assert [len(p) for p in d['profiles']] == [3, 2]\n"
        "assert all(list(q) == ['x', 'y', 'z'] for p in d['profiles'] for q in p)\n"
        "assert abs(d['profiles'][0][1]['z'] - 0.3) < 1e-7 and d['profiles'][1][1] == {'x': 4, 'y': 5, 'z': "
        "6}\n"
        "print('ok')\n",
        {}, text);
    INFO(text);
    INFO(result.err);
    CHECK(result.out == "ok\n");

    hole back;
    // A profile already in the target shows that reading replaces the list: appending would give
    // three profiles instead of two.
    back.profiles.push_back(first);
    vx::json_value read = jsontest::Parsed(text);
    REQUIRE(ArchiveHole(read, 1, back));
    CHECK(back.p.x == 12.25);
    CHECK(back.p.y == -3.5);
    CHECK(back.zmin == -6.0);
    CHECK(back.zmax == 0.75);
    CHECK(back.diameter == 6.35);
    CHECK_FALSE(back.emabled);
    CHECK(back.type == 3);
    REQUIRE(back.profiles.size() == 2);
    for (std::size_t i = 0; i < 2; ++i) {
        REQUIRE(back.profiles[i].Size() == h.profiles[i].Size());
        for (std::size_t j = 0; j < h.profiles[i].Size(); ++j)
            CHECK(back.profiles[i][j].IsIdentical(h.profiles[i][j]));
    }

    SUBCASE("missing or broken keys")
    {
        struct Case
        {
            const char* name;
            std::string text;
            bool ok;
            int type;
            // Profiles left in the target after the read, including a read that fails.
            std::size_t profiles;
        };
        const std::string head = R"("p":{"x":1,"y":"2"},"zmin":-1,"zmax":0,"diameter":"3.5","emabled":true)";
        const std::string one = R"([{"x":0,"y":0,"z":0}])";
        // A failing key does not stop the others: type is still read after a refused switch, and p
        // and diameter are checked in every row. Within the profiles, reading ends at the first
        // broken one, so good, broken, good leaves one. A value of 1e300 is a valid double but
        // exceeds the largest float, about 3.4e38.
        const std::vector<Case> cases = {
            {"complete, numbers from strings", "{" + head + R"(,"type":"4","profiles":[)" + one + "]}", true,
             4, 1},
            {"no profiles", "{" + head + R"(,"type":4})", false, 4, 0},
            {"no type keeps the type", "{" + head + R"(,"profiles":[)" + one + "]}", false, 9, 1},
            {"type unusable", "{" + head + R"(,"type":[1],"profiles":[)" + one + "]}", false, 9, 1},
            {"second profile broken",
             "{" + head + R"(,"type":4,"profiles":[)" + one + R"(,[{"x":0,"y":0}],)" + one + "]}", false, 4,
             1},
            {"profile not an array", "{" + head + R"(,"type":4,"profiles":[{"x":0}]})", false, 4, 0},
            {"coordinate beyond a float", "{" + head + R"(,"type":4,"profiles":[[{"x":1e300,"y":0,"z":0}]]})",
             false, 4, 0},
            {"switch from a number is refused",
             R"({"p":{"x":1,"y":2},"zmin":-1,"zmax":0,"diameter":3.5,)"
             R"("emabled":1,"type":4,"profiles":[]})",
             false, 4, 0},
        };
        for (const Case& c : cases) {
            INFO(std::string(c.name));
            vx::json_value in = jsontest::Parsed(c.text);
            const std::string before = jsontest::Compact(in);
            hole target;
            // Type 9 appears in no input, so finding it afterwards means the key was not applied.
            // The preloaded profile must vanish even when the profiles key is absent.
            target.type = 9;
            target.profiles.push_back(first);
            CHECK(ArchiveHole(in, 1, target) == c.ok);
            CHECK(target.type == c.type);
            CHECK(target.profiles.size() == c.profiles);
            CHECK(target.p.y == 2.0);
            CHECK(target.diameter == 3.5);
            // The caller's object is read, never grown.
            CHECK(jsontest::Compact(in) == before);
        }
    }
}
