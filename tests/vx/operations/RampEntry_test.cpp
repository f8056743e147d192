/*
 * Checks two ways of leading a cutter down: a ramp laid along a path and a helix wound into a
 * centre point. The ramp tests build an entry from bare points, set its angle, call Calculate with
 * a top and a bottom height, then read the way down from ramp, the cut at depth from pass and the
 * contour from path. Calculate can change both angle and path, so a second call on the same object
 * carries on from the first. Expected lengths are the drop divided by the tangent of the angle,
 * traced along a 10 mm line or a square of perimeter 40.
 */
#include "polyline_fixtures.h"

#include "operations/RampEntry.h"

#include <doctest/doctest.h>

#include <cmath>

using cam::RampEntry;

namespace {

// Five decimals put this about 8e-7 off in relative terms, well inside the default tolerance of
// doctest::Approx, about 1.2e-5.
constexpr double kPi = 3.14159;

RampEntry Entry(const CPolyline& path, double angle)
{
    RampEntry e(path.GetPoints());
    e.angle = angle;
    return e;
}

// The repeated first point is what closes the square, and it also makes the count of five that the
// plunge test expects in pass.
CPolyline Square10(double z = 0.0)
{
    return MakePolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, z);
}

} // namespace

TEST_CASE("ramp entry: plunges, degenerate paths and the angle floor")
{
    SUBCASE("90 degrees or more on a closed square is a plunge along the square at the bottom")
    {
        for (double angle : {90.0, 120.0}) {
            // The square lies at -9, below the bottom of -3, so a pass at -3 shows that the height
            // came from the argument and not from the path.
            RampEntry e = Entry(Square10(-9.0), angle);
            REQUIRE(e.Calculate(0.0, -3.0));
            CHECK(e.ramp.Size() == 0);
            REQUIRE(e.pass.Size() == 5);
            for (const Point& p : e.pass.GetPoints())
                CHECK(p.z == -3.0);
            CHECK_FALSE(e.open_path);
        }
    }
    SUBCASE("an angle below 0.25 is raised and stored; 0.25 itself is kept")
    {
        // The drop of 0.01 keeps the ramp short even at this flat angle: 0.01 / tan(0.25 degrees)
        // is about 2.3 mm.
        RampEntry e = Entry(Square10(), 0.1);
        e.Calculate(0.0, -0.01);
        CHECK(e.angle == 0.25);
        RampEntry same = Entry(Square10(), 0.25);
        same.Calculate(0.0, -0.01);
        CHECK(same.angle == 0.25);
    }
    SUBCASE("fewer than two points: false and nothing built")
    {
        RampEntry e = Entry(MakePolyline({{1, 1}}), 10.0);
        CHECK_FALSE(e.Calculate(0.0, -1.0));
        CHECK(e.ramp.Size() == 0);
        CHECK(e.pass.Size() == 0);
    }
    SUBCASE("coincident points make a straight plunge at the start")
    {
        // The path has points but no length to descend along, so x and y must stay at (3, 4) while
        // z falls.
        RampEntry e = Entry(MakePolyline({{3, 4}, {3, 4}, {3, 4}}, -2.0), 10.0);
        REQUIRE(e.Calculate(0.0, -2.0));
        REQUIRE(e.ramp.Size() >= 1);
        for (const Point& p : e.ramp.GetPoints()) {
            CHECK(p.x == 3.0);
            CHECK(p.y == 4.0);
        }
        CHECK(e.ramp.Back().z == doctest::Approx(-2.0));
    }
    SUBCASE("top equal to bottom: a ramp of no length at the start")
    {
        // No drop gives 0 / tan(10 degrees) = 0 of length, yet ramp must still hold a point,
        // because Back is read below.
        RampEntry e = Entry(MakePolyline({{0, 0}, {10, 0}}, -2.0), 10.0);
        REQUIRE(e.Calculate(-2.0, -2.0));
        CHECK(e.ramp.Length2D() == doctest::Approx(0.0));
        CHECK(e.ramp.Back().IsIdentical(Point(0, 0, -2.0)));
    }
}

TEST_CASE("ramp entry on an open line of 10 mm at 10 degrees")
{
    const double tan10 = std::tan(10.0 * kPi / 180.0);
    // Longer than the 10 mm line, so the ramp cannot fit in one run and has to fold at the far
    // end.
    const double L = 2.0 / tan10; // about 11.34
    SUBCASE("plain: out to the end and 1.34 back, then down to the start")
    {
        RampEntry e = Entry(MakePolyline({{0, 0}, {10, 0}}, -2.0), 10.0);
        REQUIRE(e.Calculate(0.0, -2.0));
        CHECK(e.open_path);
        CHECK(e.ramp.Length2D() == doctest::Approx(L));
        // Counted back from the end of the ramp: 10 mm from x = 0 to x = 10, then the remaining
        // 1.34 back again, which gives x = 20 - 11.34 = 8.66.
        CHECK(e.ramp.Front().x == doctest::Approx(20.0 - L));
        CHECK(e.ramp.Front().z == doctest::Approx(0.0).epsilon(1e-6));
        CHECK(e.ramp.Back().IsIdentical(Point(0, 0, -2.0)));
        // The far end is passed on the way: 1.34 along from the start of the ramp.
        bool throughEnd = false;
        for (const Point& p : e.ramp.GetPoints())
            if (p.x == doctest::Approx(10.0)) {
                // Without this flag the height check would pass unnoticed when no ramp point lies
                // at the far end.
                throughEnd = true;
                // -2 + 10 * 0.1763 is about -0.237, the same height as 1.34 mm of descent from the
                // top at 0.
                CHECK(p.z == doctest::Approx(-2.0 + 10.0 * tan10));
            }
        CHECK(throughEnd);
        CHECK(e.pass.Front().z == -2.0);
    }
    SUBCASE("a path above the bottom keeps the ramp at its own height where that is higher")
    {
        // The path at -1 is higher than the bottom at -2, so both ramp and pass stop at -1.
        RampEntry e = Entry(MakePolyline({{0, 0}, {10, 0}}, -1.0), 10.0);
        REQUIRE(e.Calculate(0.0, -2.0));
        CHECK(e.ramp.Back().z == doctest::Approx(-1.0));
        for (const Point& p : e.pass.GetPoints())
            CHECK(p.z == -1.0);
    }
    SUBCASE("zig-zag: half the height, out about 5.67 and back to the start")
    {
        RampEntry e = Entry(MakePolyline({{0, 0}, {10, 0}}, -2.0), 10.0);
        e.zigzag = true;
        REQUIRE(e.Calculate(0.0, -2.0));
        CHECK(e.ramp.Length2D() == doctest::Approx(L));
        double farthest = 0.0;
        for (const Point& p : e.ramp.GetPoints())
            farthest = std::max(farthest, p.x);
        // A drop of 1 mm on each leg needs 1 / tan(10 degrees), about 5.67 mm, so the turn falls
        // inside the line and the far end is never reached.
        CHECK(farthest == doctest::Approx(L / 2.0));
        CHECK(e.ramp.Front().x == doctest::Approx(0.0));
        CHECK(e.ramp.Front().z == doctest::Approx(0.0).epsilon(1e-6));
        CHECK(e.ramp.Back().IsIdentical(Point(0, 0, -2.0)));
    }
}

TEST_CASE("ramp entry on a closed square of side 10, drop 5 at 3 degrees")
{
    const double L = 5.0 / std::tan(3.0 * kPi / 180.0); // about 95.4
    SUBCASE("plain: two laps and 15.4 more, and the next level starts where this one ended")
    {
        RampEntry e = Entry(Square10(-5.0), 3.0);
        REQUIRE(e.Calculate(0.0, -5.0));
        CHECK_FALSE(e.open_path);
        CHECK(e.ramp.Length2D() == doctest::Approx(L));
        CHECK(e.ramp.Front().IsIdentical(Point(0, 0, 0)));
        CHECK(e.ramp.Back().x == doctest::Approx(10.0));
        // Two laps use 80 of the 95.4; the last 15.4 run 10 along the bottom edge and 5.4 up the
        // right side, and 95.4 - 90 = 5.4.
        CHECK(e.ramp.Back().y == doctest::Approx(L - 90.0));
        CHECK(e.ramp.Back().z == doctest::Approx(-5.0));
        // The path now begins where the ramp ended, still closed, same length.
        CHECK(e.path.Front() == Point(e.ramp.Back().x, e.ramp.Back().y, -5.0));
        CHECK(e.path.IsClosed());
        CHECK(e.path.Length2D() == doctest::Approx(40.0));
        CHECK(e.pass.Front().x == doctest::Approx(10.0));
        CHECK(e.pass.Length2D() == doctest::Approx(40.0));

        // Copied before the next call, since that call may rotate path again.
        const Point secondStart = e.path.Front();
        REQUIRE(e.Calculate(-5.0, -10.0));
        CHECK(e.ramp.Front().x == doctest::Approx(secondStart.x));
        CHECK(e.ramp.Front().y == doctest::Approx(secondStart.y));
        CHECK(e.ramp.Front().z == doctest::Approx(-5.0));
    }
    SUBCASE("zig-zag with legs of at most 25: four legs of about 23.85, back at the start")
    {
        RampEntry e = Entry(Square10(-5.0), 3.0);
        e.zigzag = true;
        // This is an upper limit: 95.4 / 25 = 3.8 rounds up to four equal legs, and an even number
        // of legs ends where it began.
        e.leg_length = 25.0;
        REQUIRE(e.Calculate(0.0, -5.0));
        CHECK(e.ramp.Length2D() == doctest::Approx(L));
        CHECK(e.ramp.Front().IsIdentical(Point(0, 0, 0)));
        CHECK(e.ramp.Back().x == doctest::Approx(0.0));
        CHECK(e.ramp.Back().y == doctest::Approx(0.0));
        CHECK(e.ramp.Back().z == doctest::Approx(-5.0));
        // The legs turn 23.85 along the square, at (6.15, 10).
        int turns = 0;
        // 23.85 along is two sides of 10 and 3.85 back along the top, so x = 10 - 3.85 = 6.15.
        // Legs one and three end here, and a count of two means that each turn adds a single
        // point.
        for (const Point& p : e.ramp.GetPoints())
            if (p.x == doctest::Approx(30.0 - L / 4.0) && p.y == doctest::Approx(10.0))
                ++turns;
        CHECK(turns == 2);
        CHECK(e.path.Front().IsIdentical(Point(0, 0, -5.0))); // not rotated
    }
}

TEST_CASE("helix entry")
{
    const Point centre(5.0, 5.0, -3.0);
    SUBCASE("diameter 4.5 steps about 0.259 rad, winds down from top into the centre")
    {
        for (bool reverse : {false, true}) {
            CPolyline out;
            cam::HelixEntry(out, centre, reverse, 0.0, 4.5, 5.0);
            REQUIRE(out.Size() > 10);
            CHECK(out.Back().IsIdentical(centre));
            CHECK(out.Front().z >= 0.0);
            CHECK(out[1].z < 0.0); // only the first point reaches top
            // The cosine is the radius less 0.075, over the radius: 2.175 / 2.25 = 0.967.
            const double step = std::acos(2.175 / 2.25);
            CHECK(step == doctest::Approx(0.259).epsilon(0.002));
            // Consecutive points on the circle are one step apart, turning the wanted way down.
            const Point a = out[out.Size() - 3] - centre;
            const Point b = out[out.Size() - 4] - centre;
            // Signed angle from b to a, from their cross and dot products; it is positive when the
            // move is counter-clockwise seen from above.
            const double turn = std::atan2(b.x * a.y - b.y * a.x, a.x * b.x + a.y * b.y);
            CHECK(std::fabs(turn) == doctest::Approx(step));
            CHECK((turn > 0.0) == reverse); // reverse winds counter-clockwise going down
            for (std::size_t i = 0; i + 1 < out.Size(); ++i)
                CHECK(out[i].z >= out[i + 1].z);
            // The point before the last is still on the circle, so the final move runs radially
            // into the centre.
            CHECK(out[out.Size() - 2].Distance2D(centre) == doctest::Approx(2.25));
        }
    }
    SUBCASE("top not above the centre gives nothing")
    {
        // Starts with a point in it, so an empty result proves that the call clears its output.
        CPolyline out = MakePolyline({{1, 1}});
        cam::HelixEntry(out, centre, false, -3.0, 4.5, 5.0);
        CHECK(out.Size() == 0);
    }
    SUBCASE("angles of 90 or more and diameters of 0.075 or less give a plain plunge")
    {
        struct Case
        {
            double diameter;
            double angle;
            bool plunge;
        };
        // The limits themselves, 90 degrees and 0.075, must plunge, while 89 and 0.08 just inside
        // them must still wind.
        for (const Case& c : {Case{4.5, 90.0, true}, Case{4.5, 135.0, true}, Case{0.075, 5.0, true},
                              Case{0.0, 5.0, true}, Case{4.5, 89.0, false}, Case{0.08, 45.0, false}}) {
            CAPTURE(c.diameter);
            CAPTURE(c.angle);
            CPolyline out;
            cam::HelixEntry(out, centre, false, 0.0, c.diameter, c.angle);
            REQUIRE(out.Size() >= 2);
            CHECK(out.Back().IsIdentical(centre));
            if (c.plunge) {
                CHECK(out.Size() == 2);
                CHECK(out.Front().IsIdentical(Point(5, 5, 0)));
            } else
                CHECK(out.Front().Distance2D(centre) == doctest::Approx(c.diameter / 2.0));
        }
    }
}
