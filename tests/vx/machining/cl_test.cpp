/*
 * Checks the small building blocks of a cutter drop: the packed sample point, the vertex, edge and
 * triangle objects, the plan-view tests on them, and the linked point lists. The objects put their
 * data in a fixed order on construction, lower end first and normal upwards, and the later
 * comparisons rely on that. The box overlap test is held against an exact answer on random shapes;
 * most other cases use hand-picked values just on either side of a limit.
 */
#include "machining/cl.h"

#include "base/ArenaAllocator.h"
#include "geom/Intersections.h"
#include "geom/polyline/Polyline.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstring>
#include <random>
#include <string>

using namespace vx;

TEST_CASE("cl_point starts as an undropped sample and packs its flags into one word")
{
    cl_point p;
    CHECK(p.pos.x == 0.0f);
    CHECK(p.pos.z == 0.0f);
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(&p) + sizeof(Pointf), 4);
    // A new point has bits 23 and 27 set and everything else zero. The mask leaves out the top
    // four bits, so nothing is claimed about them.
    CHECK((word & 0x0fffffffu) == ((1u << 23) | (1u << 27)));

    p.value = 100000;
    p.code = 5;
    p.contact = 3;
    p.corner = 1;
    p.inNet = 1;
    p.extra = 1;
    std::memcpy(&word, reinterpret_cast<const char*>(&p) + sizeof(Pointf), 4);
    // From the lowest bit up, the word holds value in 18 bits, code in 3 and contact in 2. Then
    // bit 23 is passed over, and corner, inNet and extra take bits 24 to 26. Moving a field breaks
    // any code that reads the word with masks.
    CHECK((word & 0x3ffffu) == 100000u);
    CHECK(((word >> 18) & 7u) == 5u);
    CHECK(((word >> 21) & 3u) == 3u);
    CHECK(((word >> 24) & 7u) == 7u);
    const cl_point copy = p;
    CHECK(copy.value == 100000u);
    CHECK(copy.extra == 1u);
}

TEST_CASE("cl_line orders its ends, classifies and refuses zero length")
{
    // The ends are given top first and must come out swapped. The length is sqrt(1 + 16), from a
    // step of 1 in x and 4 in z.
    const cl_line down(Point(1, 0, 5), Point(0, 0, 1), Point(0, 0, 1), 0.05);
    CHECK(down.p0.z == doctest::Approx(1.0));
    CHECK(down.p1.z == doctest::Approx(5.0));
    CHECK(down.dir.z > 0.0f);
    CHECK(down.length == doctest::Approx(std::sqrt(17.0)));

    std::string message;
    try {
        cl_line(Point(1, 2, 3), Point(1, 2, 3), Point(0, 0, 1), 0.05);
    } catch (const char* text) {
        message = text;
    }
    CHECK(message == "vx::cl_line::cl_line() length is zero");
    // Floats near 1 lie about 1.2e-7 apart, so an offset of 1e-6 survives rounding to float and
    // the ends stay distinct.
    CHECK_NOTHROW(cl_line(Point(1, 2, 3), Point(1 + 1e-6, 2, 3), Point(0, 0, 1), 0.05));

    // Rise 0.04 per unit length: horizontal at 0.05, not at 0.03.
    const double rise = 0.04;
    const Point b(std::sqrt(1 - rise * rise), 0, rise);
    CHECK(cl_line(Point(0, 0, 0), b, Point(0, 0, 1), 0.05).IsHorizontal());
    CHECK_FALSE(cl_line(Point(0, 0, 0), b, Point(0, 0, 1), 0.03).IsHorizontal());

    const cl_line vertical(Point(0, 0, 0), Point(0, 0, 2), Point(0, 0, 1), 0.05);
    CHECK(vertical.IsVertical());
    // A vertical edge has no finite slope, so it carries this fixed large number instead of the
    // result of a division by zero.
    CHECK(vertical.slope == 100000.0f);
    const cl_line sloped(Point(0, 0, 0), Point(2, 0, 1), Point(0, 0, 1), 0.05);
    CHECK(sloped.slope == doctest::Approx(0.5));
}

TEST_CASE("cl_triangle sorts by z, points its normal up and classifies")
{
    // In the order given, the cross product of the sides is (0.5, 1, -1), which points down, so
    // the constructor has to turn it over.
    const cl_triangle cw(Point(0, 0, 0), Point(0, 1, 1), Point(1, 0, 0.5));
    CHECK(cw.normal.z > 0.0f);
    CHECK(cw.p0.z <= cw.p1.z);
    CHECK(cw.p1.z <= cw.p2.z);
    CHECK_FALSE(cw.IsHorizontal());

    // z differs by less than 1e-8 on a steep-looking but tiny triangle: horizontal, normal exact.
    const cl_triangle flat(Point(0, 0, 1), Point(1e-4, 0, 1), Point(0, 1e-4, 1));
    CHECK(flat.IsHorizontal());
    CHECK(flat.normal.z == 1.0f);

    // Three corners on one line span no area and give no normal direction. Such a triangle is
    // classed as vertical but still reports its height range.
    const cl_triangle degenerate(Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2));
    CHECK(degenerate.IsVertical());
    CHECK(degenerate.MinZ() == 0.0);
    CHECK(degenerate.MaxZ() == 2.0);
}

TEST_CASE("NearXY uses 1e-8 for a zero tolerance and Equals compares kinds")
{
    const cl_obj_point v(Point(1, 1, 0), Point(0, 0, 1));
    // For a vertex the 1e-8 is compared with the squared distance, so the real reach is 1e-4. For
    // the edge below it is compared with the distance itself: 2e-8 is refused, though its square
    // would pass.
    CHECK(v.NearXY(Point2d(1 + 5e-5, 1), 0.0)); // 2.5e-9 <= 1e-8
    CHECK_FALSE(v.NearXY(Point2d(1 + 2e-4, 1), 0.0));
    const cl_line e(Point(0, 0, 0), Point(2, 0, 0), Point(0, 0, 1), 0.05);
    CHECK(e.NearXY(Point2d(1, 5e-9), 0.0));
    CHECK_FALSE(e.NearXY(Point2d(1, 2e-8), 0.0));
    // The query lies 0.5 past the end at x = 2, so the distance is measured to the segment and not
    // to the endless line through it.
    CHECK(e.NearXY(Point2d(2.5, 0), 0.6));
    CHECK_FALSE(e.NearXY(Point2d(2.5, 0), 0.4));
    const cl_triangle t(Point(0, 0, 0), Point(4, 0, 0), Point(0, 4, 1));
    CHECK(t.NearXY(Point2d(1, 1), 0.0));
    // The slanted side is x + y = 4, about 1.41 away from (3, 3) and so beyond the tolerance of
    // 0.5.
    CHECK_FALSE(t.NearXY(Point2d(3, 3), 0.5));

    const cl_line rising(Point(0, 0, 0), Point(2, 0, 1), Point(0, 0, 1), 0.05);
    CHECK(rising.Equals(cl_line(Point(2, 0, 1), Point(0, 0, 0), Point(0, 0, 1), 0.05)));
    CHECK_FALSE(rising.Equals(e));
    CHECK_FALSE(e.Equals(v));
    CHECK(t.AsTriangle() == &t);
    CHECK(t.AsLine() == nullptr);
    CHECK(e.AsLine() == &e);
    CHECK(v.AsPoint() == &v);
}

namespace {

// Two segments meet when each has its ends on different sides of the other. An end exactly on the
// other line has sign 0, which differs from 1 and -1, so touching counts. Segments on one common
// line give four zeros and false; one that runs along a box side is still found through the
// neighbouring sides.
bool SegmentsMeet(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d)
{
    auto orient = [](const Point2d& p, const Point2d& q, const Point2d& r) {
        const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (v > 0) - (v < 0);
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 != o2 && o3 != o4;
}

} // namespace

TEST_CASE("OverlapsBox never misses a real overlap")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    const Point2d lo(-1, -0.5), hi(1, 0.5);
    const Point2d corners[4] = {lo, Point2d(hi.x, lo.y), hi, Point2d(lo.x, hi.y)};
    int overlaps = 0, rejected = 0;
    for (int n = 0; n < 20000; ++n) {
        // Snap to a float grid so the exact test sees what the float object stores.
        Point v[3];
        for (auto& p : v)
            p = Point(float(u(rng)), float(u(rng)), float(u(rng)));
        const cl_triangle t(v[0], v[1], v[2]);
        // The corners are read back from the triangle, so the reference works on exactly the
        // values that OverlapsBox sees.
        const Point q[3] = {Point(t.p0), Point(t.p1), Point(t.p2)};
        bool real = false;
        for (const auto& p : q)
            real |= p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
        for (const auto& c : corners)
            real |= InsideTriangleXY(Point(c, 0.0), q[0], q[1], q[2]);
        // Two outlines can cross without a corner of either lying inside the other, as with a long
        // thin triangle across the box, so the sides are compared too.
        for (int i = 0; i < 3 && !real; ++i)
            for (int k = 0; k < 4; ++k)
                real |= SegmentsMeet(Point2d(q[i].x, q[i].y), Point2d(q[(i + 1) % 3].x, q[(i + 1) % 3].y),
                                     corners[k], corners[(k + 1) % 4]);
        const bool answer = t.OverlapsBox(lo, hi);
        if (real) {
            ++overlaps;
            CHECK(answer);
        } else if (!answer)
            ++rejected;

        // The small lift keeps the edge from having zero length, which would throw, should both
        // random points coincide. Only z changes, so the plan view stays on the float grid.
        const cl_line e(v[0], v[1] + Point(0, 0, 1e-3), Point(0, 0, 1), 0.05);
        const Point2d a(e.p0.x, e.p0.y), b(e.p1.x, e.p1.y);
        bool edgeReal = (a.x >= lo.x && a.x <= hi.x && a.y >= lo.y && a.y <= hi.y);
        for (int k = 0; k < 4; ++k)
            edgeReal |= SegmentsMeet(a, b, corners[k], corners[(k + 1) % 4]);
        if (edgeReal)
            CHECK(e.OverlapsBox(lo, hi));
    }
    // The test is coarse but must still reject most far triangles.
    CHECK(overlaps > 1000);
    // Without this count, a test that answered true for everything would pass.
    CHECK(rejected > 1000);
}

TEST_CASE("Facet inside tests agree and include the boundary")
{
    const Point a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case
    {
        Point p;
        bool inside;
    } cases[] = {{Point(1, 1, 0), true},
                 {Point(2, 2, 0), true},
                 {Point(0, 2, 0), true},
                 {Point(3, 3, 0), false},
                 {Point(-0.1, 1, 0), false}};
    for (const auto& k : cases) {
        CAPTURE(k.p.x);
        CAPTURE(k.p.y);
        CHECK(InsideTriangleXY(k.p, a, b, c) == k.inside);
        CHECK(InsideTriangleBarycentricXY(k.p, a, b, c) == k.inside);
        CHECK(InsideTriangleExactXY(k.p, a, b, c) == k.inside);
    }
    // The line through a and c is x = 0, so the sign of x decides the side.
    CHECK(SameSideXY(Point(1, 1, 0), Point(2, 0.5, 0), a, c));
    CHECK_FALSE(SameSideXY(Point(1, 1, 0), Point(-1, 0.5, 0), a, c));
}

TEST_CASE("Arena points, list conversions and the Z-axis foot")
{
    // The list links points that live in the arena, so the arena is declared first and is
    // destroyed last.
    ArenaAllocator arena(1024);
    cl_point_list list;
    for (int i = 0; i < 4; ++i) {
        cl_point p(Point(i, 2 * i, -i));
        list.push_back(AllocatePoint(arena, p));
    }
    CHECK(list.size() == 4);
    // Inserting goes in front of the given node, so the new point becomes the second of five.
    list.insert(list.first()->next, AllocatePoint(arena, cl_point(Point(0.5, 1, 9))));
    CPolyline line;
    ToPolyline(list, line);
    REQUIRE(line.Size() == 5);
    CHECK(line.GetPoints()[1].z == doctest::Approx(9));
    CPolyline part;
    ToPolyline(list.first()->next, list.last()->prev, part);
    // Both ends of the range are included: five points without the first and the last leave three.
    CHECK(part.Size() == 3);
    std::vector<cl_point> values;
    ToVector(list, values);
    CHECK(values.size() == 5);
    CHECK(values[4].pos.y == 6.0f);

    struct Foot
    {
        Point a, b;
        bool ok;
        double t;
    } feet[] = {{Point(-1, 1, 0), Point(1, 1, 2), true, 0.5},
                {Point(1, 1, 0), Point(3, 1, 2), true, -0.5},
                {Point(1, 1, 0), Point(1, 1, 5), false, 0},
                {Point(1, 1, 0), Point(1, 1, 0), false, 0},
                {Point(1, 1, 0), Point(1 + 1e-9, 1, 0), false, 0}};
    for (const auto& f : feet) {
        Point p;
        double t = 99;
        // The parameter is not held to 0..1. From (1, 1, 0) to (3, 1, 2) the foot lies at t =
        // -0.5, before the start, with x = 1 - 0.5 * 2 = 0 and z = -1. Ends that coincide in plan
        // give false, even when they differ in z.
        CHECK(ClosestPointOnSegment(f.a, f.b, p, t) == f.ok);
        if (f.ok) {
            CHECK(t == doctest::Approx(f.t));
            CHECK(p.y == doctest::Approx(1));
            CHECK(p.x == doctest::Approx(0));
            CHECK(p.z == doctest::Approx(f.a.z + t * (f.b.z - f.a.z)));
        }
    }
}
