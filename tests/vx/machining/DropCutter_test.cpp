#include "machining/DropCutter.h"

#include "machining/Tool.h"
#include "machining/cl.h"

#include <doctest/doctest.h>

#include <cmath>

using vx::drop_cutter;

namespace {

drop_cutter Flat(double r)
{
    return drop_cutter(r, r, 0.0, 2 * r, r, 0.0);
}
drop_cutter Ball(double r)
{
    return drop_cutter(r, r, r, 2 * r, r, 0.0);
}

} // namespace

TEST_CASE("Vertex drops on the cutter's profile")
{
    struct Case
    {
        const char* name;
        drop_cutter cutter;
        double axisDistance, startZ;
        bool raised;
        double z;
    } cases[] = {
        {"flat inside", Flat(3), 2.9, -10, true, 1.0},
        {"flat outside", Flat(3), 3.1, -10, false, -10},
        {"ball at the equator", Ball(3), 3.0, -5, true, -2.0},
        {"ball on the axis", Ball(3), 0.0, -5, true, 1.0},
        {"already higher", Ball(3), 0.0, 2.0, false, 2.0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        Point cl(c.axisDistance, 0, c.startZ);
        CHECK(c.cutter.DropOnPoint(cl, Point(0, 0, 1)) == c.raised);
        CHECK(cl.z == doctest::Approx(c.z));
    }
}

TEST_CASE("Edge drops")
{
    const drop_cutter ball = Ball(3);
    // Horizontal edge whose foot lies beyond its ends: the ends decide, not the edge.
    Point cl(0, 0, -10);
    CHECK_FALSE(ball.DropOnEdge(cl, Point(1, 1, 0), Point(2, 1, 0.01), 0.05));
    CHECK(cl.z == -10);
    // Same edge under the axis: the contact is at distance 1.
    cl = Point(1.5, 0, -10);
    CHECK(ball.DropOnEdge(cl, Point(1, 1, 0), Point(2, 1, 0), 0.05));
    CHECK(cl.z == doctest::Approx(std::sqrt(8.0) - 3.0));
    // Coincident ends give no contact and no exception.
    cl = Point(0, 0, -10);
    CHECK_FALSE(ball.DropOnEdge(cl, Point(0, 0, 0), Point(0, 0, 0), 0.05));

    // A sloped edge under a ball: the analytic ball-on-line height.
    const Point a(-5, 1, -5), b(5, 1, 5); // slope 1, distance 1 from the axis
    cl = Point(0, 0, -20);
    CHECK(ball.DropOnEdge(cl, a, b, 0.05));
    const double q = (9.0 - 1.0) / (1.0 - 0.5);
    CHECK(cl.z == doctest::Approx(std::sqrt(q) - 3.0));

    // An edge just above the tip still raises by the offset.
    const drop_cutter stock(3, 3, 0, 6, 3, 0.5);
    cl = Point(0, 0, 2.2);
    CHECK(stock.DropOnEdge(cl, Point(-5, 0.2, 1.3), Point(5, 0.2, 2.3), 0.05));
    CHECK(cl.z == doctest::Approx(1.8 + 0.1 * std::sqrt(9 - 0.04) + 0.5).epsilon(1e-6));
}

TEST_CASE("Facet drops")
{
    // A ball over a 45 degree facet below the axis.
    const drop_cutter ball = Ball(3);
    const Point a(-10, -10, -10), b(10, -10, 10), c(-10, 30, -10); // z = x
    Point cl(0, 0, -50);
    CHECK(ball.DropOnTriangle(cl, a, b, c));
    const double e = 3.0 * std::sqrt(2.0);
    CHECK(cl.z == doctest::Approx(e - 3.0));

    // The same through the object dispatch: facet normal reported, code 3.
    const vx::cl_triangle f(a, b, c);
    Pointf normal(0, 0, 0);
    cl = Point(0, 0, -50);
    CHECK(ball.DropOnObject(cl, f, &normal) == 3);
    CHECK(normal.x == doctest::Approx(-std::sqrt(0.5)).epsilon(1e-5));
    const vx::cl_obj_point v(Point(0, 0, 5), Point(0.1, 0, 0.9));
    CHECK(ball.DropOnObject(cl, v, &normal) == 1);
    CHECK(normal.z == doctest::Approx(0.9));

    // A flat disc on an inclined plane touches with its uphill rim.
    const drop_cutter flat = Flat(2);
    cl = Point(0, 0, -50);
    CHECK(flat.DropOnTriangle(cl, a, b, c));
    CHECK(cl.z == doctest::Approx(2.0));
    // Horizontal facet: contact exactly at its height.
    cl = Point(0, 0, -50);
    CHECK(flat.DropOnTriangle(cl, Point(-5, -5, 1), Point(5, -5, 1), Point(0, 5, 1)));
    CHECK(cl.z == doctest::Approx(1.0));
    // Vertical facet: skipped.
    cl = Point(0, 0, -50);
    CHECK_FALSE(flat.DropOnTriangle(cl, Point(-1, 0, 0), Point(1, 0, 0), Point(0, 0, 3)));
}

TEST_CASE("Construction, scallop and tool conversion")
{
    const drop_cutter clipped(0.3, 0.3, 0.5, 1.0, 0.3, 0.0);
    CHECK(clipped.CornerRadius() == 0.3);
    CHECK(clipped.FlatRadius() == 0.0);
    CHECK_FALSE(clipped.HasFlank());
    CHECK(clipped.FluteLength() == doctest::Approx(1.0));

    CHECK(Ball(3).StepoverForScallop(0) == doctest::Approx(std::sqrt(8 * 0.001 * 3 - 4e-6)));
    CHECK(Ball(3).StepoverForScallop(-1) == doctest::Approx(0.15491).epsilon(1e-4));
    CHECK(Ball(3).StepoverForScallop(5) == doctest::Approx(6.0));
    CHECK(Flat(3).StepoverForScallop(0.1) == doctest::Approx(std::sqrt(8 * 0.1 * 3 - 0.04)));

    const drop_cutter a(3, 3, 0, 6, 3, 0);
    CHECK(a == Flat(3));
    CHECK(a != Ball(3));

    auto flatTool = CTool::MakeFlatMM(1, 2, 6.0, 0.0, 6.0, 40.0);
    const drop_cutter fromTool = flatTool->ToDropCutter(Dimension::MM, 0.0);
    CHECK(fromTool.TipRadius() == doctest::Approx(3));
    CHECK(fromTool.Radius() == doctest::Approx(3));
    CHECK(fromTool.CornerRadius() == 0);
    CHECK(fromTool.FluteLength() == doctest::Approx(6));

    auto ballTool = CTool::MakeBallMM(1, 2, 6.0, 20.0, 6.0, 40.0);
    const drop_cutter offsetBall = ballTool->ToDropCutter(Dimension::MM, 0.5);
    CHECK(offsetBall.TipRadius() == doctest::Approx(3.5));
    CHECK(offsetBall.CornerRadius() == doctest::Approx(3.5));
    CHECK(offsetBall.GetOffset() == 0.5);
    const drop_cutter inInches = ballTool->ToDropCutter(Dimension::Inch, 0.0);
    CHECK(inInches.TipRadius() == doctest::Approx(3.0 / 25.4));

    // A taper whose cone would pass the shank stops at the shank.
    CTool vee;
    vee.SetUnits(Dimension::MM);
    vee.SetDiameter(0.1);
    vee.SetCornerRadius(0.05);
    vee.SetTaperAngle(30.0);
    vee.SetFluteLength(20.0);
    vee.SetShaftDiameter(6.35);
    const drop_cutter veeCutter = vee.ToDropCutter(Dimension::MM, 0.0);
    CHECK(veeCutter.Radius() == doctest::Approx(3.175));
    CHECK(veeCutter.HasFlank());
    double h = 0;
    CHECK(veeCutter.ProfileHeight(3.17, h));
    CHECK(h < veeCutter.FluteLength());
    const drop_cutter raw = drop_cutter::FromDimensions(0.05, 0.05, 20.0, 30.0, 3.175, 0.0);
    CHECK(raw.Radius() == doctest::Approx(3.175));
    CHECK(raw.FluteLength() == doctest::Approx(veeCutter.FluteLength()));
}
