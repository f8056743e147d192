/*
 * Checks axis-aligned boxes in three and two dimensions. A box starts invalid, becomes valid as
 * points are included, and then serves containment, overlap, union and intersection tests.
 * Validity is tracked apart from the corners, so an invalid box with zero corners differs from a
 * valid box at the origin. Several operations on the 3D box look at X and Y alone, and the cases
 * pin down what happens to Z in each.
 */
#include "geom/Bounds.h"

#include <doctest/doctest.h>

using vx::Bounds;
using vx::Bounds2d;

namespace {

Bounds Box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return Bounds(Point(x0, y0, z0), Point(x1, y1, z1));
}

} // namespace

TEST_CASE("Bounds: growing by points, axes and boxes")
{
    Bounds b;
    CHECK_FALSE(b.IsValid());
    // An invalid box still has readable corners, both zero, so the corners alone do not tell
    // whether it holds anything.
    CHECK(b.min.IsIdentical(Point()));
    b.Include(Point(1, 2, 3));
    CHECK(b.IsValid());
    CHECK(b.min.IsIdentical(Point(1, 2, 3)));
    CHECK(b.max.IsIdentical(Point(1, 2, 3)));
    b += Point(-1, 5, 3);
    // This point lowers y to 0 and raises z to 10 but leaves x alone: each axis grows on its own.
    b.Include(0, 0, 10);
    CHECK(b.GetMin().IsIdentical(Point(-1, 0, 3)));
    CHECK(b.GetMax().IsIdentical(Point(1, 5, 10)));
    CHECK(b.GetSize().IsIdentical(Point(2, 5, 7)));
    CHECK(b.GetCenter().IsIdentical(Point(0, 2.5, 6.5)));
    CHECK(b.GetVolume() == 70);

    // A single-axis range is dropped by the first full point.
    Bounds axis;
    // Each axis has its own flag, and the box is valid once all three are set. Until then a full
    // point replaces the range instead of extending it, so -2 to 5 becomes 1 to 1 below.
    axis.IncludeX(5);
    CHECK(axis.validX);
    CHECK_FALSE(axis.validY);
    CHECK_FALSE(axis.IsValid());
    axis.IncludeX(-2);
    CHECK(axis.min.x == -2);
    CHECK(axis.max.x == 5);
    axis.Include(Point(1, 1, 1));
    CHECK(axis.min.IsIdentical(Point(1, 1, 1)));
    CHECK(axis.max.IsIdentical(Point(1, 1, 1)));
    Bounds three;
    three.IncludeX(1);
    three.IncludeY(2);
    three.IncludeZ(3);
    // The second z value extends the axis downwards, from 3 to -3.
    three.IncludeZ(-3);
    CHECK(three.IsValid());
    CHECK(three.min.IsIdentical(Point(1, 2, -3)));

    Bounds invalid;
    Bounds grown = b;
    // Including an invalid box changes nothing. Its zero corners must not count as a point, or the
    // result would be pulled towards the origin.
    grown.Include(invalid);
    CHECK(grown == b);
    grown += Box(0, 0, 0, 9, 9, 9);
    CHECK(grown.max.IsIdentical(Point(9, 9, 10)));
    CHECK((invalid + b) == b);
    CHECK((b + invalid) == b);
    // The sum is the box around both, including the gap between 1 and 2.
    CHECK((Box(0, 0, 0, 1, 1, 1) + Box(2, 2, 2, 3, 3, 3)) == Box(0, 0, 0, 3, 3, 3));
    // A partially set box added to a valid one stays itself and keeps its flags.
    Bounds partial;
    partial.IncludeY(4);
    const Bounds sum = partial + b; // an unfinished box counts as invalid: the other box results
    CHECK(sum == b);
    b.Clear();
    CHECK_FALSE(b.IsValid());
    CHECK(b.max.IsIdentical(Point()));
}

TEST_CASE("Bounds: containment and overlap table")
{
    const Bounds unit = Box(0, 0, 0, 1, 1, 1);
    const Bounds invalid;
    // The limits belong to the box, so a corner is inside. There is no tolerance either: 1.0000001
    // is outside.
    CHECK(unit.Contains(Point(1, 1, 1)));
    CHECK(unit.Contains(Point(0, 0.5, 0)));
    CHECK_FALSE(unit.Contains(Point(0, 0, 100)));
    CHECK(unit.ContainsXY(Point(0, 0, 100)));
    CHECK_FALSE(unit.ContainsXY(Point(1.0000001, 0, 0)));
    CHECK_FALSE(invalid.Contains(Point()));
    CHECK_FALSE(invalid.ContainsXY(Point()));
    // An invalid box contains nothing and is contained in nothing, itself included.
    CHECK_FALSE(invalid.Contains(invalid));
    CHECK_FALSE(invalid.Intersects(invalid));
    CHECK_FALSE(unit.Contains(invalid));
    CHECK(unit.Contains(unit));
    CHECK_FALSE(unit.Contains(Box(0, 0, 0, 1, 1, 2)));
    CHECK(unit.ContainsXY(Box(0, 0, 0, 1, 1, 2)));

    struct Case
    {
        Bounds other;
        bool intersects;
    };
    const Case cases[] = {
        {Box(1, 0, 5, 2, 1, 6), true},         // shared edge, Z ignored
        {Box(1, 1, 0, 2, 2, 1), true},         // shared corner
        {Box(1.001, 0, 0, 2, 1, 1), false},    // gap in X
        {Box(0, -2, 0, 1, -0.001, 1), false},  // gap in Y
        {Box(0.2, 0.2, 0, 0.3, 0.3, 0), true}, // inside
        {Box(-5, -5, -5, 5, 5, 5), true},      // around
        {Box(-5, 0.5, 0, 5, 0.6, 0), true},    // crossing bar
    };
    for (const Case& c : cases) {
        CAPTURE(c.other.min);
        CAPTURE(c.other.max);
        CHECK(unit.Intersects(c.other) == c.intersects);
        // Overlap must not depend on which box asks.
        CHECK(c.other.Intersects(unit) == c.intersects);
        // Dropping Z gives the same answers in two dimensions, because the 3D test ignores Z as
        // well.
        const Bounds2d flat(Point2d(c.other.min), Point2d(c.other.max));
        CHECK(Bounds2d(Point2d(0, 0), Point2d(1, 1)).Intersects(flat) == c.intersects);
    }
}

TEST_CASE("Bounds: intersection, inflate, scale and equality")
{
    const Bounds a = Box(0, 0, 0, 1, 1, 1);
    // The larger minimum is (2, 2) and the smaller maximum is (1, 1). The corners are put in
    // order, so boxes that do not meet yield the gap between them, not an invalid box. Callers who
    // need a real overlap must ask Intersects first.
    Bounds gap = a.Intersection(Box(2, 2, 0, 3, 3, 1));
    CHECK(gap.min.IsIdentical(Point(1, 1, 0)));
    CHECK(gap.max.IsIdentical(Point(2, 2, 0)));
    // X runs from max(0, 1) = 1 to min(2, 3) = 2, and Y from 0 to 0.5. Z is set to 0 in both
    // corners, whatever the inputs hold.
    const Bounds part = Box(0, 0, 4, 2, 2, 9).Intersection(Box(1, -1, 0, 3, 0.5, 1));
    CHECK(part.min.IsIdentical(Point(1, 0, 0)));
    CHECK(part.max.IsIdentical(Point(2, 0.5, 0)));
    const Bounds same = Box(0, 0, 4, 1, 1, 9).Intersection(Box(0, 0, -1, 1, 1, 0));
    CHECK(same.min.IsIdentical(Point(0, 0, 4))); // identical footprint keeps this box's Z
    CHECK(same.max.IsIdentical(Point(1, 1, 9)));
    // An invalid box does not empty the result; the other box comes back unchanged.
    CHECK(Bounds().Intersection(a) == a);
    CHECK(a.Intersection(Bounds()) == a);

    Bounds inflated = Box(0, 0, 0, 1, 1, 1);
    inflated.InflateXY(1);
    CHECK(inflated.min.IsIdentical(Point(-1, -1, 0)));
    CHECK(inflated.max.IsIdentical(Point(2, 2, 1)));
    // The box spans -1 to 2, so moving each side in by 2 gives a minimum of 1 and a maximum of 0.
    // Code that uses a negative amount has to expect crossed corners.
    inflated.InflateXY(-2); // shrinks past itself without re-ordering
    CHECK(inflated.min.IsIdentical(Point(1, 1, 0)));
    CHECK(inflated.max.IsIdentical(Point(0, 0, 1)));
    Bounds invalid;
    invalid.InflateXY(1);
    CHECK(invalid.min.IsIdentical(Point()));
    CHECK_FALSE(invalid.IsValid());

    Bounds scaled = Box(1, 2, 3, 4, 5, 6);
    // A negative factor mirrors both corners without swapping them, so the minimum ends up larger
    // than the maximum.
    scaled.Scale(-1);
    CHECK(scaled.min.IsIdentical(Point(-1, -2, -3)));
    CHECK(scaled.max.IsIdentical(Point(-4, -5, -6)));
    scaled.SetMinZ(7);
    scaled.SetMaxZ(8);
    CHECK(scaled.min.z == 7);
    CHECK(scaled.max.z == 8);

    // Comparison allows a small difference per coordinate: 0.000009 still counts as equal, 0.00002
    // does not.
    CHECK(Box(0, 0, 0, 1, 1, 1) == Box(0.000001, 0, 0, 1, 1, 1.000009));
    CHECK(Box(0, 0, 0, 1, 1, 1) != Box(0.00002, 0, 0, 1, 1, 1));
    Bounds zeroValid = Box(0, 0, 0, 0, 0, 0);
    CHECK(zeroValid != Bounds()); // same corners, different validity
}

TEST_CASE("Bounds: 2D box")
{
    Bounds2d b;
    CHECK_FALSE(b.IsValid());
    b.Include(Point2d(1, 2));
    b += Point2d(4, -2);
    b.Include(0, 0);
    CHECK(b.GetMin().IsIdentical(Point2d(0, -2)));
    CHECK(b.GetMax().IsIdentical(Point2d(4, 2)));
    CHECK(b.GetWidth() == 4);
    CHECK(b.GetHeight() == 4);
    CHECK(b.GetArea() == 16);
    CHECK(b.GetSize().IsIdentical(Point2d(4, 4)));
    CHECK(b.GetCenter().IsIdentical(Point2d(2, 0)));
    CHECK(b.Contains(Point2d(4, 2)));
    // A 3D point is judged by X and Y, so its height of 99 plays no part.
    CHECK(b.ContainsXY(Point(4, 2, 99)));
    CHECK(b.Contains(Point(0, 0, -5)));
    CHECK_FALSE(b.ContainsXY(Point2d(4.1, 0)));
    CHECK(b.Contains(Bounds2d(Point2d(0, 0), Point2d(1, 1))));
    CHECK(b.ContainsXY(b));
    CHECK_FALSE(Bounds2d().Contains(Point2d()));
    CHECK_FALSE(b.Contains(Bounds2d()));

    Bounds2d other;
    // Adding a box to an invalid one takes it over as it is, without stretching it to the origin.
    other += Bounds2d(Point2d(5, 5), Point2d(6, 6));
    // The boxes do not meet: the larger minimum is (5, 5) and the smaller maximum (4, 2). As in
    // 3D, the ordered result is the gap between them.
    const Bounds2d cut = b.Intersection(other);
    CHECK(cut.min.IsIdentical(Point2d(4, 2)));
    CHECK(cut.max.IsIdentical(Point2d(5, 5)));
    CHECK(b.Intersection(b) == b);
    CHECK((Bounds2d() + b) == b);
    CHECK((b + other) == Bounds2d(Point2d(0, -2), Point2d(6, 6)));

    Bounds2d grown = b;
    grown.Inflate(1);
    CHECK(grown == Bounds2d(Point2d(-1, -3), Point2d(5, 3)));
    Bounds2d invalid;
    // Inflating an invalid box does nothing, so it cannot turn into a box around the origin.
    invalid.Inflate(1);
    CHECK(invalid.min.IsIdentical(Point2d()));
    // Scaling multiplies the corners and so works about the origin, not the centre: (-1, -3) and
    // (5, 3) become (-2, -6) and (10, 6).
    grown.Scale(2);
    CHECK(grown == Bounds2d(Point2d(-2, -6), Point2d(10, 6)));
    grown.Clear();
    CHECK(grown == Bounds2d());
    // After Clear the corners equal those of a valid box at the origin, and the validity alone
    // tells them apart.
    CHECK(grown != Bounds2d(Point2d(), Point2d()));
}
