/*
 * Checks planes and faces: building a plane from coefficients, cutting lines, segments and
 * triangles with it, and keeping a face's winding, normal and bounds consistent. Several cases are
 * tables whose rows hold the inputs with the expected result code and points. Output points
 * usually start at (9,9,9), a marker that shows whether a call wrote to them. Triangle cuts also
 * print short diagnostics, so CaptureStdout redirects standard output around the call and returns
 * the text for comparison.
 */
#include "geom/Plane.h"

#include "geom/Transform.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

bool Near(const Point& a, const Point& b, double eps = 1e-9)
{
    // A NaN coordinate makes its comparison false, so such a point is not near anything.
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

CFace Face(const Point& a, const Point& b, const Point& c, const Point& n = Point(0, 0, 1))
{
    CFace f;
    f.p1 = Pointf(a);
    f.p2 = Pointf(b);
    f.p3 = Pointf(c);
    f.normal = Pointf(n);
    return f;
}

// Runs `body` with standard output sent to a file and returns what it wrote.
template <class F> std::string CaptureStdout(F body)
{
    tsupport::TempDir dir;
    const std::string path = dir.file("stdout.txt");
    // Empties the buffer while the descriptor still leads to the real output; earlier text would
    // otherwise land in the file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    // Descriptor STDOUT_FILENO now keeps the file open, so this second handle is no longer needed.
    close(fd);
    body();
    // Must come before the switch back, or text still in the buffer would go to the real output
    // and be missing from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return tsupport::ReadBytes(path);
}

} // namespace

TEST_CASE("Plane: coefficients give the plane a*x + b*y + c*z + d = 0")
{
    // The normal's length 2 is divided out, giving N = (0,0,1). P is the point of the plane
    // nearest the origin, (0,0,2), since 2 * 2 - 4 = 0.
    const Plane z2(0, 0, 2, -4); // 2z - 4 = 0
    CHECK(z2.N.IsIdentical(Point(0, 0, 1)));
    CHECK(z2.P.IsIdentical(Point(0, 0, 2)));
    CHECK(z2.Distance(Point(5, 5, 3)) == doctest::Approx(1.0));
    CHECK(z2.Side(Point(0, 0, 1)) == -1);
    CHECK(z2.Side(Point(0, 0, 3)) == 1);
    CHECK(z2.Side(Point(0, 0, 2 + 1e-9)) == 0);

    const Plane below(0, 0, 2, 4); // 2z + 4 = 0
    CHECK(below.P.IsIdentical(Point(0, 0, -2)));

    // The left clip plane of an identity projection: x + 1 = 0, normal into the view volume.
    const Plane left(1, 0, 0, 1);
    CHECK(left.Side(Point(0, 0, 0)) == 1);
    CHECK(left.Side(Point(-1, 5, 5)) == 0);
    CHECK(left.Side(Point(-2, 0, 0)) == -1);

    // A zero normal has no length to divide by, so N and P both stay at the origin and the 5 has
    // no effect.
    const Plane none(0, 0, 0, 5);
    CHECK(none.N.IsIdentical(Point()));
    CHECK(none.P.IsIdentical(Point()));

    const Plane copy(z2);
    CHECK(copy.P.IsIdentical(z2.P));
    std::ostringstream os;
    os << z2;
    CHECK(os.str() == "Plane: N:<0.000,0.000,1.000> P:<0.000,0.000,2.000>");
}

TEST_CASE("Plane: the common point of three planes lies on all three")
{
    Point out(9, 9, 9);
    REQUIRE(Plane(1, 0, 0, -1).Intersect3(Plane(0, 1, 0, -2), Plane(0, 0, 1, -3), out));
    CHECK(Near(out, Point(1, 2, 3)));

    // Normals in one plane: no single point; the output stays.
    Point kept(9, 9, 9);
    CHECK_FALSE(Plane(1, 0, 0, 1).Intersect3(Plane(0, 1, 0, 2), Plane(1, 1, 0, 3), kept));
    CHECK(kept.IsIdentical(Point(9, 9, 9)));

    // A plane set up from a normal and a point (as the camera's are) meets the same way.
    Plane direct;
    direct.N = Point(0, 0, 1);
    // With just N and P set, the intersection has to work from these two. The plane is z = 4; the
    // two 7s merely pick a point in it.
    direct.P = Point(7, 7, 4);
    REQUIRE(direct.Intersect3(Plane(1, 0, 0, -1), Plane(0, 1, 0, -2), out));
    CHECK(Near(out, Point(1, 2, 4)));

    // Side and distance agree with Intersect3 for planes from coefficients.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> c(-10, 10);
    for (int i = 0; i < 300; ++i) {
        const Plane a(c(rng), c(rng), c(rng), c(rng)), b(c(rng), c(rng), c(rng), c(rng)),
            d(c(rng), c(rng), c(rng), c(rng));
        // The dot product of this with d.N is 1 or -1 for perpendicular unit normals and 0 when
        // all three lie in one plane.
        const Point ab = a.N.Cross(b.N);
        Point x;
        if (!a.Intersect3(b, d, x) || std::fabs(ab.x * d.N.x + ab.y * d.N.y + ab.z * d.N.z) < 1e-3)
            continue; // nearly dependent normals put the point far away
        // Rounding error grows with the distance from the origin, so the limit does too: 1e-9 near
        // the origin, about 1e-6 at a length of 1000.
        const double scale = 1e-9 * (1 + x.Length());
        REQUIRE(a.Distance(x) < scale);
        REQUIRE(b.Distance(x) < scale);
        REQUIRE(d.Distance(x) < scale);
    }
}

TEST_CASE("Plane: line cut")
{
    Plane z2;
    z2.N = Point(0, 0, 1);
    z2.P = Point(0, 0, 2);
    struct Case
    {
        Point a, b;
        // 1 means one point was written, 2 that the line lies in the plane and 0 that there is no
        // cut.
        int result;
        Point out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, 1, {0, 0, 2}}, // the whole line counts: beyond B
        {{1, 1, 4}, {1, 1, 0}, 1, {1, 1, 2}}, // downward
        {{0, 0, 2}, {1, 0, 2}, 2, {9, 9, 9}}, // in the plane, output untouched
        {{0, 0, 0}, {1, 0, 0}, 0, {9, 9, 9}}, // parallel
        {{3, 3, 3}, {3, 3, 3}, 0, {9, 9, 9}}, // no direction
    };
    for (const Case& c : cases) {
        Point out(9, 9, 9);
        CAPTURE(c.a);
        CHECK(z2.IntersectSegment(c.a, c.b, out) == c.result);
        CHECK(Near(out, c.out));
    }
}

TEST_CASE("Plane: above and below tests")
{
    const Plane z0(0, 0, 1, 0);
    struct Case
    {
        Point p;
        bool above, below;
    };
    // The tolerance lies between 0.000009 and 0.00002. Inside it both tests hold, so neither can
    // stand in for the negation of the other.
    const Case cases[] = {
        {{0, 0, 1}, true, false},        {{0, 0, -1}, false, true},
        {{5, 5, 0.000009}, true, true}, // within the point tolerance counts as both
        {{5, 5, -0.000009}, true, true}, {{5, 5, 0.00002}, true, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.p);
        CHECK(z0.IsOnOrAbove(c.p) == c.above);
        CHECK(z0.IsOnOrBelow(c.p) == c.below);
    }
    // All three corners have to pass. A corner at z = 0 suits both sides, while a single one at z
    // = -2 fails the test above.
    CHECK(z0.AllOnOrAbove(Face({0, 0, 0}, {1, 0, 1}, {0, 1, 2})));
    CHECK_FALSE(z0.AllOnOrAbove(Face({0, 0, 0}, {1, 0, 1}, {0, 1, -2})));
    CHECK(z0.AllOnOrBelow(Face({0, 0, 0}, {1, 0, -1}, {0, 1, -2})));
    CHECK_FALSE(z0.AllOnOrBelow(Face({0, 0, 0.5}, {1, 0, -1}, {0, 1, -2})));
}

TEST_CASE("Plane: triangle cut cases and their diagnostics")
{
    const Plane z0(0, 0, 1, 0);
    const Point U(9, 9, 9);
    struct Case
    {
        Point a, b, c;
        int result;
        Point out1, out2;
        const char* printed;
    };
    // A lone corner's out1 lies on the edge to the earlier of the other two corners, out2 on the
    // edge to the later. With (2,0,-1) second, the edges cross halfway at (1,0,0) and (1,0.5,0).
    // When a corner lies on the plane and the opposite edge crosses, the corner comes first. An
    // edge in the plane gives its ends in face order.
    const Case cases[] = {
        // No contact.
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, 0, U, U, ""},
        {{0, 0, -1}, {1, 0, -1}, {0, 1, -2}, 0, U, U, ""},
        // One corner alone on its side: the usual crossing prints nothing.
        {{0, 0, -1}, {1, 0, 1}, {0, 1, 1}, 2, {0.5, 0, 0}, {0, 0.5, 0}, ""},
        {{0, 0, 1}, {2, 0, -1}, {0, 1, 1}, 2, {1, 0, 0}, {1, 0.5, 0}, ""},
        {{0, 0, 1}, {1, 0, 1}, {0, 2, -1}, 2, {0, 1, 0}, {0.5, 1, 0}, ""},
        // One corner touches, the others on one side.
        {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, 1, {0, 0, 0}, U, ""},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, -1}, 1, {1, 0, 0}, U, ""},
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 1, {0, 1, 0}, U, ""},
        // One corner on the plane, the opposite edge crossing.
        {{0, 0, 0}, {2, 0, 1}, {0, 2, -1}, 2, {0, 0, 0}, {1, 1, 0}, "P"},
        {{2, 0, 1}, {0, 0, 0}, {0, 2, -1}, 2, {0, 0, 0}, {1, 1, 0}, "P"},
        {{2, 0, 1}, {0, 2, -1}, {0, 0, 0}, 2, {0, 0, 0}, {1, 1, 0}, "P"},
        // An edge in the plane.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, 2, {0, 0, 0}, {1, 0, 0}, "E"},
        {{0, 1, 1}, {0, 0, 0}, {1, 0, 0}, 2, {0, 0, 0}, {1, 0, 0}, "E"},
        {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, 2, {0, 0, 0}, {1, 0, 0}, "E"},
        // All in the plane.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, U, U, "COPLANAR\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.a);
        CAPTURE(c.b);
        CAPTURE(c.c);
        Point o1 = U, o2 = U;
        // No row expects -1, so a result that was not assigned cannot pass.
        int result = -1;
        const std::string printed =
            CaptureStdout([&] { result = IntersectTrianglePlane(z0, Face(c.a, c.b, c.c), o1, o2); });
        CHECK(result == c.result);
        CHECK(Near(o1, c.out1));
        CHECK(Near(o2, c.out2));
        CHECK(printed == c.printed);
    }

    // A plane that is not a number reaches none of the cases.
    Plane broken;
    // Comparisons with NaN are false, so no corner counts as above, below or on the plane.
    broken.N = Point(NAN, 0, 0);
    Point o1 = U, o2 = U;
    int result = -1;
    const std::string printed = CaptureStdout([&] {
        result = IntersectTrianglePlane(broken, Face({0, 0, 0}, {1, 0, 1}, {0, 1, -1}), o1, o2);
    });
    CHECK(result == 0);
    CHECK(printed == "ERR");
}

TEST_CASE("Plane: segment against a face")
{
    const CFace f = Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Point out(9, 9, 9);
    CHECK(IntersectSegmentFace(f, Point(0.2, 0.2, 1), Point(0.2, 0.2, -1), out));
    CHECK(Near(out, Point(0.2, 0.2, 0)));

    out = Point(9, 9, 9);
    // Here x + y = 2, past the slanted edge x + y = 1. The point is written all the same, so
    // callers must go by the return value and not by a changed output.
    CHECK_FALSE(IntersectSegmentFace(f, Point(1, 1, 1), Point(1, 1, -1), out));
    CHECK(Near(out, Point(1, 1, 0))); // the plane was met, the triangle missed

    out = Point(9, 9, 9);
    CHECK_FALSE(IntersectSegmentFace(f, Point(0.2, 0.2, 1), Point(0.5, 0.2, 1), out)); // parallel
    CHECK(out.IsIdentical(Point(9, 9, 9)));
    // The segment ends at z = 1, short of the plane. Unlike IntersectSegment, this test does not
    // extend the line.
    CHECK_FALSE(IntersectSegmentFace(f, Point(0.2, 0.2, 2), Point(0.2, 0.2, 1), out)); // stops short
    CHECK(out.IsIdentical(Point(9, 9, 9)));

    // Ending on an edge counts; the tolerance reaches 1e-4 of the segment beyond its end.
    CHECK(IntersectSegmentFace(f, Point(0.5, 0.5, 1), Point(0.5, 0.5, 0), out));
    // The gap counts relative to the segment's length: 0.00005 / 0.99995 is about 5e-5 and passes,
    // while 0.001 / 0.999 below is about 1e-3 and fails.
    CHECK(IntersectSegmentFace(f, Point(0.2, 0.2, 1), Point(0.2, 0.2, 0.00005), out));
    CHECK_FALSE(IntersectSegmentFace(f, Point(0.2, 0.2, 1), Point(0.2, 0.2, 0.001), out));
}

TEST_CASE("Plane: closest point of lines and distance to a segment")
{
    Point out(9, 9, 9);
    // The result lies on the first line, so it is (5,0,0) and not (5,0,1). It may fall outside the
    // two points given, here x from 0 to 1.
    CHECK(ClosestPointOfLines(Point(0, 0, 0), Point(1, 0, 0), Point(5, -1, 1), Point(5, 1, 1), out));
    CHECK(Near(out, Point(5, 0, 0)));
    out = Point(9, 9, 9);
    CHECK_FALSE(ClosestPointOfLines(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(2, 1, 0), out));
    // Two equal points give no direction, which is refused just like parallel lines.
    CHECK_FALSE(ClosestPointOfLines(Point(0, 0, 0), Point(0, 0, 0), Point(0, 1, 0), Point(2, 1, 0), out));
    CHECK(out.IsIdentical(Point(9, 9, 9)));

    const Point a(0, 0, 0), b(10, 0, 0);
    // Past an end the distance is taken to that end, here sqrt(25 + 9). Between the ends it is
    // perpendicular, as in the 3-4-5 case below.
    CHECK(DistanceToSegment(a, b, Point(-5, 3, 0)) == doctest::Approx(std::sqrt(34.0)));
    CHECK(DistanceToSegment(a, b, Point(5, 3, 4)) == doctest::Approx(5.0));
    CHECK(DistanceToSegment(a, b, Point(12, 0, 0)) == doctest::Approx(2.0));
    // A segment of zero or almost zero length has to act as a single point.
    CHECK(DistanceToSegment(a, a, Point(-5, 3, 0)) == doctest::Approx(std::sqrt(34.0)));
    CHECK(DistanceToSegment(a, Point(0.000001, 0, 0), Point(0, 3, 4)) == doctest::Approx(5.0));
}

TEST_CASE("Plane: face order, validity and normals")
{
    static_assert(sizeof(CFace) == 4 * sizeof(Pointf));

    // The first face fails for two corners a millionth apart, the second for three corners in a
    // line.
    CHECK_FALSE(Face({0, 0, 0}, {0.000001, 0, 0}, {0, 1, 0}).IsValid());
    CHECK_FALSE(Face({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).IsValid());
    CHECK(Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).IsValid());

    // The corners turn counter-clockwise about +Z but the normal says -Z. FixOrder goes by the
    // normal and swaps p1 and p2 to match it.
    CFace f = Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    CHECK_FALSE(f.CheckOrder());
    f.FixOrder();
    CHECK(f.p1.IsIdentical(Pointf(1, 0, 0)));
    CHECK(f.p2.IsIdentical(Pointf(0, 0, 0)));
    CHECK(f.CheckOrder());
    f.FixOrder(); // in order: nothing moves
    CHECK(f.p1.IsIdentical(Pointf(1, 0, 0)));
    CHECK_FALSE(Face({0, 0, 0}, {1, 0, 0}, {2, 0, 0}).CheckOrder()); // degenerate
    // A zero normal agrees with neither winding.
    CHECK_FALSE(Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}).CheckOrder());

    // The old normal plays no part: (2,0,0) x (0,2,0) = (0,0,4), which is then brought to unit
    // length.
    CFace g = Face({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.3f, 0.3f, 0.3f});
    g.ComputeNormal();
    CHECK(g.normal.IsIdentical(Pointf(0, 0, 1)));
    CFace flat = Face({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0});
    flat.ComputeNormal();
    CHECK(flat.normal.IsIdentical(Pointf(0, 1, 0))); // kept

    g.Scale(2.0f);
    CHECK(g.p2.IsIdentical(Pointf(4, 0, 0)));
    CHECK(g.normal.IsIdentical(Pointf(0, 0, 1)));
    Pointf a, b, c;
    g.GetPoints(a, b, c);
    CHECK(c.IsIdentical(Pointf(0, 4, 0)));

    Point lo, hi;
    // The limits are found per axis, so the low corner mixes x from p2, y from p1 and z from p3.
    Face({1, -2, 3}, {-1, 5, 0}, {4, 0, -7}).GetBounds(lo, hi);
    CHECK(lo.IsIdentical(Point(-1, -2, -7)));
    CHECK(hi.IsIdentical(Point(4, 5, 3)));

    const std::vector<Point> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
    const CFace indexed(0, 1, 2, v);
    CHECK(indexed.p2.IsIdentical(Pointf(1, 0, 0)));
    CHECK(indexed.normal.IsIdentical(Pointf(0, 0, 1)));
    CHECK(indexed.CheckOrder());
    CHECK(TriangleNormal(1, 0, 2, v).IsIdentical(Pointf(0, 0, -1)));
    // Corners in a line give a zero normal here, whereas ComputeNormal keeps the previous one.
    CHECK(TriangleNormal(0, 1, 3, v).IsIdentical(Pointf(0, 0, 0)));
    CHECK(CFace(0, 1, 3, v).normal.IsIdentical(Pointf(0, 0, 0)));

    // An empty list gives invalid bounds, not a box at the origin, so callers have to ask IsValid
    // first.
    CHECK_FALSE(GetFacesBounds({}).IsValid());
    const vx::Bounds all = GetFacesBounds({indexed, Face({5, 5, 5}, {6, 5, 5}, {5, 6, -1})});
    CHECK(all.GetMin().IsIdentical(Point(0, 0, -1)));
    CHECK(all.GetMax().IsIdentical(Point(6, 6, 5)));
}

TEST_CASE("Plane: faces follow a transform and back")
{
    vx::Transform3d t;
    t.Rotate(Point(1, 0, 0), 3.14159265358979323846 / 2);
    t.SetOrigin(Point(10, 20, 30));
    CFace f = Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    REQUIRE(f.CheckOrder());
    // Corners turn and then shift: (0,1,0) becomes (0,0,-1) and ends at (10,20,29). The normal
    // only turns, since adding the origin would spoil its direction and length.
    f.Transform(t, true);
    CHECK(Point(f.p1).IsIdentical(Point(10, 20, 30)));
    CHECK(Point(f.p3) == Point(10, 20, 29)); // Apply turns Y to -Z about X
    CHECK(Point(f.normal) == Point(0, 1, 0));
    CHECK(std::fabs(Point(f.normal).Length() - 1) < 1e-6);
    // Winding and normal turn together, so they still agree.
    CHECK(f.CheckOrder());
    f.Transform(t, false);
    CHECK(Point(f.p2) == Point(1, 0, 0));
    CHECK(Point(f.p3) == Point(0, 1, 0));
    CHECK(Point(f.normal) == Point(0, 0, 1));
}
