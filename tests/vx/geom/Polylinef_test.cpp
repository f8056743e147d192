/*
 * Exercises the single-precision polyline against literal expected points, using exact comparison
 * for stored coordinates and doctest::Approx for distances that involve roots. Expected polylines
 * come from Linef, and SamePoints compares them with the result. Editing and placement tests carry
 * one object through a chain of calls, so inserting or moving a call changes what the later checks
 * expect. Orientation and simplification run from case tables, and simplification is also checked
 * on random walks by an error bound instead of fixed output. The double-precision CPolyline serves
 * as a contrast where the two types turn or orient differently.
 */
#include "geom/polyline/Polylinef.h"

#include "base/Exception.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "polyline_cases.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

CPolylinef Linef(std::initializer_list<Pointf> points)
{
    return MakePolyline<CPolylinef>(points);
}

// Takes the polyline by value, so a successful trial trim leaves the caller's object at full
// length. An empty result means that no exception was thrown.
std::string TrimError(CPolylinef p, int64_t index)
{
    try {
        p.Trim(index);
    } catch (const vx::Exception& e) {
        return e.GetMessage();
    }
    return {};
}

} // namespace

TEST_CASE("Polylinef: construction, editing and conversion")
{
    const Pointf a(1, 1, 1), b(2, 2, 2), c(3, 3, 3), d(4, 4, 4), e(5, 5, 5);
    CHECK(SamePoints(CPolylinef(a, b, c, d, e), Linef({a, b, c, d, e})));
    CHECK(SamePoints(CPolylinef(a, b), Linef({a, b})));
    CHECK(SamePoints(CPolylinef(a, b, c), Linef({a, b, c})));
    CHECK(SamePoints(CPolylinef(a, b, c, d), Linef({a, b, c, d})));

    CPolylinef p(c, d);
    p.Prepend(Linef({a, b}));
    CHECK(SamePoints(p, Linef({a, b, c, d})));
    // The argument is the object being changed, so the source must stay readable while points are
    // inserted: four points become eight.
    p.Prepend(p);
    CHECK(SamePoints(p, Linef({a, b, c, d, a, b, c, d})));
    p.RemoveFirst();
    p.RemoveLast();
    CHECK(SamePoints(p, Linef({b, c, d, a, b, c})));
    CPolylinef empty;
    empty.RemoveFirst();
    empty.RemoveLast();
    CHECK(empty.Size() == 0);
    CHECK(empty.GetMemorySize() == 24);
    // A fixed 24 bytes plus three 4-byte floats per point: 6 * 12 + 24 = 96.
    CHECK(p.GetMemorySize() == 6 * 12 + 24);

    CPolylinef q(a, b);
    // Appending to itself must copy just the two points present at the start of the call. The
    // result is the polyline itself, which lets the second Append chain on.
    q.Append(q).Append(Linef({e}));
    CHECK(SamePoints(q, Linef({a, b, a, b, e})));
    q.AddPoint(7, 8, 9);
    CHECK(q.GetBack().IsIdentical(Pointf(7, 8, 9)));
    CHECK(q.PointAt(1)->IsIdentical(b));
    q[0] = e;
    CHECK(q.GetFront().IsIdentical(e));
    q.Reverse();
    CHECK(q.Front().IsIdentical(Pointf(7, 8, 9)));

    // Trim keeps points 0 .. index-1 and refuses an index it cannot keep.
    CHECK(TrimError(q, 6) == "CPolylinef::Trim(), index >= size");
    CHECK(TrimError(q, -1) == "CPolylinef::Trim(), index < 0");
    // q holds six points here, so 5 is the largest index accepted.
    CHECK(TrimError(q, 5).empty());
    q.Trim(2);
    CHECK(q.Size() == 2);
    q.Trim(0);
    CHECK(q.Size() == 0);

    // Close tests exactly.
    CPolylinef open(Pointf(0, 0, 0), Pointf(1, 0, 0), Pointf(0, 1e-6f, 0));
    open.Close();
    // The ends differ by only 1e-6 in y, yet a closing point is added. The second Close finds
    // identical ends and leaves the count at 4.
    CHECK(open.Size() == 4);
    open.Close();
    CHECK(open.Size() == 4);
    CPolylinef one = Linef({a});
    one.Close();
    CHECK(one.Size() == 1);

    // Narrowed to the nearest float and widened exactly.
    CPolyline wide;
    wide.AddPoint(0.1, 0.2, 0.3);
    wide.AddPoint(1e10, -2, 3);
    const CPolylinef narrow(wide);
    CHECK(narrow[0].IsIdentical(Pointf(0.1f, 0.2f, 0.3f)));
    CPolyline2d flat;
    flat.Add(Point2d(1.5, -2.5));
    flat.Add(Point2d(0.1, 7));
    const CPolylinef lifted(flat);
    REQUIRE(lifted.Size() == 2);
    CHECK(lifted[0].IsIdentical(Pointf(1.5f, -2.5f, 0)));
    CHECK(lifted[1].IsIdentical(Pointf(0.1f, 7, 0)));

    const CPolyline back(narrow);
    REQUIRE(back.Size() == 2);
    CHECK(back[0].IsIdentical(Point(double(0.1f), double(0.2f), double(0.3f))));
    // 1e10 survives the trip through float because it equals 9765625 * 2^10, and 9765625 fits in
    // 24 significant bits. 0.1 does not, hence double(0.1f) in the check before.
    CHECK(back[1].IsIdentical(Point(1e10, -2, 3)));
}

TEST_CASE("Polylinef: placement")
{
    CPolylinef p(Pointf(1, 2, 3), Pointf(-1, 0, 5));
    const vx::Bounds b = p.GetBounds();
    CHECK(b.GetMin().IsIdentical(Point(-1, 0, 3)));
    CHECK(b.GetMax().IsIdentical(Point(1, 2, 5)));
    CHECK_FALSE(CPolylinef().GetBounds().IsValid());

    p.Translate(Pointf(1, 1, 1));
    p.Translate(0.5, 0.5);
    p.Translate(0, 0, -1);
    CHECK(p[0].IsIdentical(Pointf(2.5f, 3.5f, 3)));
    p.SetMinZ(4);
    // SetMinZ is a floor, not an assignment: z = 3 rises to 4 while z = 5 stays.
    CHECK(p[0].z == 4);
    CHECK(p[1].z == 5);
    p.SetZ(0.1);
    CHECK(p[1].z == 0.1f);
    p.Scale(2.0f).Scale(1.0f);
    CHECK(p[0].IsIdentical(Pointf(5, 7, 0.2f)));
    p.Scale(1, -1, 10);
    CHECK(p[0].IsIdentical(Pointf(5, -7, 2)));

    // Rotate goes through Transform3d and turns clockwise seen from above, unlike CPolyline::Rotate.
    CPolylinef r(Pointf(1, 0, 7), Pointf(0, 2, 0));
    r.Rotate(90);
    CHECK(Point(r[0]) == Point(0, -1, 7));
    CHECK(Point(r[1]) == Point(2, 0, 0));
    CPolyline twin;
    twin.AddPoint(1, 0, 7);
    twin.Rotate(90, 0, 0);
    CHECK(twin[0] == Point(0, 1, 7));
}

TEST_CASE("Polylinef: orientation by the lowest vertex")
{
    struct Case
    {
        const char* name;
        CPolylinef p;
        int orientation;
        // Lowest y wins, then the larger x, then the earlier index: the first square ties at (0,0)
        // and (1,0) and gives 1. Empty input also gives 0, which is no valid index there.
        size_t lowest;
    };
    // Later checks pick cases[2] and cases[3] by position, so new rows belong at the end.
    const Case cases[] = {
        {"square, closed", Linef({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}), 1, 1},
        {"square from (1,0), closed", Linef({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}}), 1, 0},
        {"square, clockwise", Linef({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}), -1, 3},
        {"two points", Linef({{0, 0, 0}, {1, 0, 0}}), 0, 1},
        {"collinear", Linef({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0, 2},
        {"empty", CPolylinef(), 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(c.p.Orientation() == c.orientation);
        CHECK(c.p.GetLowestPointIndex() == c.lowest);
    }

    // A bow-tie: the shoelace sum of the twin cancels to 0, the lowest corner turns clockwise.
    const CPolylinef bow = Linef({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
    // At the lowest corner (2,0) the path arrives with (0,-2) and leaves with (-2,2); their cross
    // product is -4, hence clockwise.
    CHECK(bow.Orientation() == -1);
    CHECK(CPolyline(bow).Orientation() == 0);

    CPolylinef sq = cases[2].p;
    CHECK(sq.MakeCCW());
    CHECK(sq.Orientation() == 1);
    CHECK(sq.MakeCCW());
    CHECK(sq.MakeCW());
    CHECK(sq.Orientation() == -1);
    CPolylinef line = cases[3].p;
    // False does not mean untouched: the points have been reversed all the same.
    CHECK_FALSE(line.MakeCCW());
    CHECK(line[0].IsIdentical(Pointf(1, 0, 0))); // reversed, still no orientation
}

TEST_CASE("Polylinef: containment and distances")
{
    const CPolylinef square = Linef({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    CPolylinef cw = square;
    cw.Reverse();
    CPolylinef twice = square;
    twice.Append(square);
    // The result is a signed winding number, with the edge from last to first point implied. Test
    // for nonzero, since clockwise gives -1 and two laps give 2.
    CHECK(square.ContainsPoint2D(Pointf(0.5f, 0.5f, 0)) == 1);
    CHECK(cw.ContainsPoint2D(Pointf(0.5f, 0.5f, 0)) == -1);
    CHECK(twice.ContainsPoint2D(Pointf(0.5f, 0.5f, 0)) == 2);
    CHECK(square.ContainsPoint2D(Pointf(1.5f, 0.5f, 0)) == 0);

    // The repeated end point makes a zero-length segment, which the distance code must survive
    // without dividing by its length.
    const CPolylinef seg = Linef({{0, 0, 5}, {10, 0, 5}, {10, 0, 5}});
    CHECK(seg.DistanceTo2D(Pointf(-5, 3, 0)) == doctest::Approx(std::sqrt(34.0)));
    CHECK(seg.DistanceTo2D(Pointf(5, 3, 100)) == doctest::Approx(3.0));
    CHECK(seg.DistanceTo(Pointf(5, 3, 9)) == doctest::Approx(5.0));
    CHECK(Linef({{1, 1, 1}}).DistanceTo(Pointf(1, 1, 3)) == doctest::Approx(2.0));
    CHECK(Linef({{1, 1, 1}}).DistanceTo2D(Pointf(1, 4, 3)) == doctest::Approx(3.0));
    // Empty input yields -1, which would pass a plain "distance < limit" test, so callers have to
    // check the sign first.
    CHECK(CPolylinef().DistanceTo(Pointf()) == -1);
    CHECK(CPolylinef().DistanceTo2D(Pointf()) == -1);

    const CPolylinef near = Linef({{0, 0.5f, 0}, {5, 0.5f, 0}, {10, 3, 0}});
    // The largest point distance counts: 0.5, 0.5 and 3 give 3.
    CHECK(near.Distance2D(seg) == doctest::Approx(3.0));
    CHECK(near.Distance2D(seg, 1.0) == 1.0); // the limit itself once a point lies beyond it
    CHECK(near.Distance2D(seg, 5.0) == doctest::Approx(3.0));
    // A limit of 0 means no limit here; point (10,3,0) is 3 away in y and 5 in z.
    CHECK(near.Distance(seg, 0) == doctest::Approx(std::sqrt(9.0 + 25.0)));
    CHECK(near.Distance(seg, 1.0) == 1.0);
    CHECK(near.Distance2D(CPolylinef()) == -1);
    CHECK(CPolylinef().Distance(seg, 1.0) == -1);
}

TEST_CASE("Polylinef: simplification")
{
    // In the tie case both inner points lie 1 from the chord. Splitting at (1,1) leaves (2,1)
    // about 0.447 from the new chord, within 0.5, so it goes; splitting at the later point would
    // keep (2,1) instead.
    const ReductionCase<CPolylinef> cases[] = {
        {"closed square keeps its corners", Linef({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}),
         0.1, 0, Linef({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})},
        {"collinear", Linef({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), 1e-6, 2,
         Linef({{0, 0, 0}, {3, 0, 0}})},
        // No collapse of repeats of their own: with tolerance 0 a repeat sits on its chord.
        {"repeats", Linef({{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}}), 0.0, 1,
         Linef({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})},
        {"middle point kept", Linef({{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}}), 0.005, 0,
         Linef({{0, 0, 0}, {1, 0.01f, 0}, {2, 0, 0}})},
        {"tie splits at the earlier point", Linef({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), 0.5, 1,
         Linef({{0, 0, 0}, {1, 1, 0}, {3, 0, 0}})},
        {"two points", Linef({{0, 0, 0}, {1, 0, 0}}), 1.0, 0, Linef({{0, 0, 0}, {1, 0, 0}})},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CPolylinef p = c.in;
        CHECK(p.Simplify(c.tolerance) == c.removed);
        CHECK(SamePoints(p, c.out));
    }

    // Random walks: every dropped point lies within the tolerance of the segment that replaces it.
    auto rng = tsupport::MakeRng();
    std::normal_distribution<float> step(0, 1);
    for (int round = 0; round < 100; ++round) {
        CPolylinef walk;
        Pointf at;
        for (int i = 0; i < 500; ++i) {
            at += Pointf(step(rng), step(rng), step(rng) * 0.1f);
            walk.Add(at);
        }
        CPolylinef simple = walk;
        const double tolerance = 0.5 + round * 0.05;
        const int removed = simple.Simplify(tolerance);
        REQUIRE(removed == int(walk.Size() - simple.Size()));
        // k is the kept segment that should cover walk[i]. It advances on an exact match, which
        // works because simplification drops points without moving those it keeps.
        size_t k = 0;
        for (size_t i = 0; i < walk.Size(); ++i) {
            if (k + 1 < simple.Size() && walk[i].IsIdentical(simple[k + 1]))
                ++k;
            if (k + 1 == simple.Size())
                break;
            const double d = CPolylinef(simple[k], simple[k + 1]).DistanceTo(walk[i]);
            // The small slack absorbs float rounding in the distance.
            REQUIRE(d <= tolerance + 1e-4);
        }
        // Reaching the last kept point proves that the kept points occur in the walk in the same
        // order.
        REQUIRE(k + 1 == simple.Size());
    }
}

TEST_CASE("Polylinef: subdivision and duplicates")
{
    CPolylinef p = Linef({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}});
    p.Subdivide(false, 1);
    CHECK(SamePoints(p, Linef({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}})));
    CPolylinef c = Linef({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}});
    c.Subdivide(true, 1);
    // Sides of length 3, 2 and about 3.61 are cut into 3, 2 and 4 parts, giving 9 points. Index 8
    // is three quarters of the way from (3,2) back to (0,0).
    CHECK(c.Size() == 9);
    CHECK(Point(c[8]) == Point(0.75, 0.5, 0));

    const CPolylinef a = Linef({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    CPolylinef raised = a;
    raised.Translate(0, 0, 1);
    CPolylinef reversed = a;
    reversed.Reverse();
    // Both lists hold the same three paths: raised differs from a only in z, reversed only in
    // direction, and direction does not prevent a match.
    std::vector<CPolylinef> xy{raised, a, reversed}, xyz{raised, a, reversed};
    RemoveDuplicatePolylines(xy, 0.01);
    RemoveDuplicatePolylines3D(xyz, 0.01);
    CHECK(xy.size() == 2); // the first in sorted order removes one later copy per call
    // Stops the test on a wrong count, since the next check reads both elements. It accepts raised
    // at either position because sorting may reorder the list.
    REQUIRE(xyz.size() == 2);
    CHECK((xyz[0].GetFront().z == 1 || xyz[1].GetFront().z == 1)); // raised is no 3D duplicate
}
