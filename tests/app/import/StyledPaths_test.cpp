/*
 * Feeds small trees of groups, shapes and images to pathsFromResult and pathsFromGroup and checks
 * the flat lists of paths and images that come back. The helpers build the trees, and segmentsOf
 * reads the first subpath of one output path. The earlier cases cover style, visibility and image
 * boxes; the later ones cover arcs, which stay arcs or turn into cubics depending on the
 * transform. Several arc cases go through converted, whose mirror in x forces the cubics, so the x
 * values expected there have the opposite sign of the input.
 */
#include "import/StyledPaths.h"

#include <doctest/doctest.h>

#include <cmath>

using namespace importlib;
using DxfImport::pathsFromGroup;
using DxfImport::pathsFromResult;

namespace {

// Wraps the segments in one open subpath and leaves style and transform at their defaults, so that
// a test sets only what it is about.
ImportShape shapeWith(std::vector<PathSegment> segments, const char* id = "s")
{
    ImportShape shape;
    shape.id = id;
    shape.subpaths.push_back({std::move(segments), false});
    return shape;
}

// Takes the children by value, so calls can be nested to build a tree from the inside out.
ImportGroup groupWith(float opacity, std::vector<ImportElement> children, bool visible = true)
{
    ImportGroup group;
    group.style.opacity = opacity;
    group.style.visible = visible;
    group.children = std::move(children);
    return group;
}

// The reference points into OUT, which must therefore be a named object that outlives it. The
// REQUIREs end the test before an index past the end is used.
const std::vector<PathSegment>& segmentsOf(const StyledPaths& out, std::size_t path = 0)
{
    REQUIRE(out.paths.size() > path);
    REQUIRE(!out.paths[path].subpaths.empty());
    return out.paths[path].subpaths[0].segments;
}

// Quarter circle of radius 10 about the origin, from (10, 0) to (0, 10).
std::vector<PathSegment> quarterCircle(float r = 10.0f)
{
    // The fields are the two radii, the rotation, the large-arc flag, the sweep flag and the end
    // point. With sweep set the centre is the origin; without it the same end points would give a
    // circle about (r, r).
    return {MoveTo{r, 0.0f}, ArcTo{r, r, 0.0f, false, true, 0.0f, r}};
}

} // namespace

TEST_CASE("a default result flattens to nothing")
{
    const StyledPaths out = pathsFromResult(ImportResult());
    CHECK(out.paths.empty());
    CHECK(out.images.empty());
}

TEST_CASE("opacities multiply down the tree; the shape keeps the rest of its own style")
{
    ImportShape shape = shapeWith({MoveTo{1, 2}, LineTo{3, 4}});
    shape.style.opacity = 0.8f;
    shape.style.strokeWidth = 3.0f;
    shape.style.hasStroke = true;
    shape.layer = "L";
    shape.line = 42;
    shape.transform = Transform2D::scaling(5.0f, 5.0f);
    ImportResult result;
    // The shape's 0.8 under two groups of 0.5 gives 0.2, so the untouched root has to count as 1.
    result.root.children.push_back(groupWith(0.5f, {groupWith(0.5f, {shape})}));
    const StyledPaths out = pathsFromResult(result);
    REQUIRE(out.paths.size() == 1);
    const StyledPath& path = out.paths[0];
    CHECK(path.style.opacity == doctest::Approx(0.2));
    CHECK(path.style.strokeWidth == 3.0f); // not scaled by the transform
    CHECK(path.style.hasStroke);
    CHECK(path.id == "s");
    CHECK(path.layer == "L");
    CHECK(path.line == 42);
    const auto& segments = segmentsOf(out);
    REQUIRE(segments.size() == 2);
    // (3, 4) scaled by 5 is (15, 20): the segments come out with the shape's transform already
    // applied.
    CHECK(std::get<LineTo>(segments[1]).x == 15.0f);
    CHECK(std::get<LineTo>(segments[1]).y == 20.0f);
}

TEST_CASE("invisible shapes and groups are left out; images are emitted under an invisible root")
{
    ImportShape hidden = shapeWith({MoveTo{0, 0}}, "hidden");
    hidden.style.visible = false;
    ImportImage image;
    image.id = "img";
    image.href = "a.png";
    image.width = 1;
    image.height = 1;
    ImportResult result;
    result.root.children.push_back(hidden);
    result.root.children.push_back(shapeWith({MoveTo{0, 0}}, "shown"));
    // Both children are visible themselves, so only the group's own flag can keep them out of the
    // output.
    result.root.children.push_back(
        groupWith(1.0f, {shapeWith({MoveTo{0, 0}}, "in hidden group"), image}, false));
    result.root.children.push_back(image);
    StyledPaths out = pathsFromResult(result);
    REQUIRE(out.paths.size() == 1);
    CHECK(out.paths[0].id == "shown");
    REQUIRE(out.images.size() == 1); // the one inside the hidden group is not walked
    CHECK(out.images[0].href == "a.png");

    // Hiding the root drops the shape that was shown a moment ago, while the image directly below
    // the root still comes out.
    result.root.style.visible = false;
    out = pathsFromResult(result);
    CHECK(out.paths.empty());
    CHECK(out.images.size() == 1);

    // A caller's invisible base style hides the group's shapes the same way.
    result.root.style.visible = true;
    ImportStyle base;
    base.visible = false;
    base.opacity = 0.5f;
    out = pathsFromGroup(result.root, Transform2D::identity(), base);
    CHECK(out.paths.empty());
    // The base style acts like one more level above the group. Its 0.5 times the default opacity
    // of root and shape stays 0.5, and the translation moves the MoveTo from x = 0 to x = 1.
    base.visible = true;
    out = pathsFromGroup(result.root, Transform2D::translation(1, 0), base);
    REQUIRE(out.paths.size() == 1);
    CHECK(out.paths[0].style.opacity == 0.5f);
    CHECK(std::get<MoveTo>(segmentsOf(out)[0]).x == 1.0f);
}

TEST_CASE("image boxes: unchanged, moved, or the box of the mapped corners")
{
    ImportImage image;
    image.width = 10;
    image.height = 20;
    image.x = 0;
    image.y = 0;
    struct Case
    {
        const char* what;
        Transform2D transform;
        float x, y, w, h;
    };
    // The quarter turn maps (x, y) to (-y, x), so the 10 by 20 box spans x from -20 to 0 and y
    // from 0 to 10. The mirror spans x from -10 to 0 and y from 0 to 40. Width and height stay
    // positive in both, because the box is taken from the smallest and largest corner.
    const Case cases[] = {
        {"identity", Transform2D::identity(), 0, 0, 10, 20},
        {"translation", Transform2D::translation(3, 4), 3, 4, 10, 20},
        {"quarter turn", Transform2D::rotation(90), -20, 0, 20, 10},
        {"mirror", Transform2D::scaling(-1, 2), -10, 0, 10, 40},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ImportResult result;
        ImportImage placed = image;
        placed.transform = c.transform;
        result.root.children.push_back(placed);
        const StyledPaths out = pathsFromResult(result);
        REQUIRE(out.images.size() == 1);
        // Approx measures its epsilon against the scale plus the larger value, so an expected 0
        // still gets a tolerance of about 1e-5.
        CHECK(out.images[0].x == doctest::Approx(c.x).scale(1.0).epsilon(1e-5));
        CHECK(out.images[0].y == doctest::Approx(c.y).scale(1.0).epsilon(1e-5));
        CHECK(out.images[0].width == doctest::Approx(c.w).epsilon(1e-5));
        CHECK(out.images[0].height == doctest::Approx(c.h).epsilon(1e-5));
    }
}

TEST_CASE("arcs stay arcs under translations and uniform scales, and become cubics otherwise")
{
    struct Case
    {
        const char* what;
        Transform2D transform;
        bool arc;
        float radius;
    };
    // A half turn equals a scale by -1 in both axes, so it keeps the arc, its positive radius and
    // its direction. A turn by 30 degrees gives cubics although the circle itself would not change
    // shape.
    const Case cases[] = {
        {"identity", Transform2D::identity(), true, 10},
        {"translation", Transform2D::translation(5, 5), true, 10},
        {"uniform scale", Transform2D::scaling(2, 2), true, 20},
        {"half turn", Transform2D::rotation(180), true, 10},
        {"rotation by 30", Transform2D::rotation(30), false, 0},
        {"scale (2, 1)", Transform2D::scaling(2, 1), false, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ImportShape shape = shapeWith(quarterCircle());
        shape.transform = c.transform;
        ImportResult result;
        result.root.children.push_back(shape);
        const StyledPaths out = pathsFromResult(result);
        const auto& segments = segmentsOf(out);
        REQUIRE(segments.size() >= 2);
        if (c.arc) {
            REQUIRE(segments.size() == 2);
            const ArcTo& arc = std::get<ArcTo>(segments[1]);
            CHECK(arc.rx == doctest::Approx(c.radius));
            CHECK(arc.ry == doctest::Approx(c.radius));
            CHECK(arc.sweep);
            CHECK_FALSE(arc.largeArc);
            // The end point is compared with == on purpose: it has to be the same float result as
            // applying the transform directly, not one recomputed from the centre and an angle.
            const Vec2 end = c.transform.apply({0, 10});
            CHECK(arc.x == end.x);
            CHECK(arc.y == end.y);
        } else {
            // Segment 0 is the MoveTo, so the pieces of the arc start at 1.
            for (std::size_t i = 1; i < segments.size(); ++i)
                CHECK(std::holds_alternative<CubicTo>(segments[i]));
            // The last piece ends exactly on the mapped end point, so that what follows joins.
            const CubicTo& last = std::get<CubicTo>(segments.back());
            const Vec2 end = c.transform.apply({0, 10});
            CHECK(last.x == end.x);
            CHECK(last.y == end.y);
        }
    }
}

namespace {

// The converted segments of SEGMENTS under a transform that forces conversion but keeps lengths
// readable: a mirror in x.
std::vector<PathSegment> converted(std::vector<PathSegment> segments)
{
    ImportShape shape = shapeWith(std::move(segments));
    shape.transform = Transform2D::scaling(-1, 1);
    ImportResult result;
    result.root.children.push_back(shape);
    const StyledPaths out = pathsFromResult(result);
    // Returns a copy, because OUT and the segments inside it end with this function.
    return segmentsOf(out);
}

} // namespace

TEST_CASE("a converted quarter circle is one cubic with controls 0.5486 r along the tangents")
{
    // The three radii show that the controls scale with the arc and that no fixed distance enters
    // the construction.
    for (float r : {1.0f, 10.0f, 1000.0f}) {
        CAPTURE(r);
        const auto segments = converted(quarterCircle(r));
        REQUIRE(segments.size() == 2);
        const CubicTo& cubic = std::get<CubicTo>(segments[1]);
        // Mirrored in x: start (-r, 0), tangent up; end (0, r), tangent towards -x.
        CHECK(cubic.x1 == doctest::Approx(-r).epsilon(1e-5));
        // The factor is (sqrt(7) - 1) / 3 = 0.5486. It is not the more common 0.5523, which would
        // fail at this epsilon.
        CHECK(cubic.y1 / r == doctest::Approx(0.5486).epsilon(1e-4));
        CHECK(cubic.x2 / r == doctest::Approx(-0.5486).epsilon(1e-4));
        CHECK(cubic.y2 == doctest::Approx(r).epsilon(1e-5));
        CHECK(cubic.x == doctest::Approx(0.0).scale(r).epsilon(1e-6));
        CHECK(cubic.y == doctest::Approx(r).epsilon(1e-6));
    }
    // A half circle takes two; a large arc of three quarters three; just past a quarter two.
    CHECK(converted({MoveTo{10, 0}, ArcTo{10, 10, 0, false, true, -10, 0}}).size() == 3);
    // Each size is the number of cubics plus the MoveTo. With large-arc set and sweep cleared the
    // arc goes the long way round the origin, 270 degrees, which makes three cubics.
    CHECK(converted({MoveTo{10, 0}, ArcTo{10, 10, 0, true, false, 0, 10}}).size() == 4);
    // The end point (-1, sqrt(99)) lies at about 95.7 degrees on the circle of radius 10, so one
    // cubic no longer covers the arc.
    const float past = 1.0f; // a little further than the quarter
    CHECK(converted({MoveTo{10, 0}, ArcTo{10, 10, 0, false, true, -past, std::sqrt(100 - past * past)}})
              .size() == 3);
}

TEST_CASE("degenerate arcs: too small radii grow, zero radii are lines, closed arcs vanish")
{
    // Radius 1 on a chord of 20: it grows to 10, a half circle through (0, 10) or (0, -10).
    auto segments = converted({MoveTo{10, 0}, ArcTo{1, 1, 0, false, true, -10, 0}});
    REQUIRE(segments.size() == 3);
    // The first of the two cubics ends at the middle of the half circle. Only the absolute values
    // are checked, so either side of the chord is accepted.
    const CubicTo& first = std::get<CubicTo>(segments[1]);
    CHECK(std::fabs(first.x) == doctest::Approx(0.0).scale(1.0).epsilon(1e-5));
    CHECK(std::fabs(first.y) == doctest::Approx(10.0).epsilon(1e-5));
    // An ellipse with radii (2, 1) on a chord of 20 along x grows to (10, 5): a half ellipse.
    segments = converted({MoveTo{10, 0}, ArcTo{2, 1, 0, false, true, -10, 0}});
    // Half the chord is 10, five times the radius 2, so both radii grow by 5 and keep their ratio.
    REQUIRE(segments.size() == 3);
    CHECK(std::fabs(std::get<CubicTo>(segments[1]).y) == doctest::Approx(5.0).epsilon(1e-5));

    // One zero radius is enough to make the arc a line, even though the other is 5. The end point
    // (3, 4) becomes (-3, 4) in the mirror.
    segments = converted({MoveTo{10, 0}, ArcTo{0, 5, 0, false, true, 3, 4}});
    REQUIRE(segments.size() == 2);
    CHECK(std::get<LineTo>(segments[1]).x == -3.0f);
    CHECK(std::get<LineTo>(segments[1]).y == 4.0f);

    segments = converted({MoveTo{10, 0}, ArcTo{5, 5, 0, true, true, 10, 0}, LineTo{1, 1}});
    REQUIRE(segments.size() == 2); // the arc to its own start is dropped
    CHECK(std::holds_alternative<LineTo>(segments[1]));

    // Values that are not finite never turn into a count of pieces.
    segments = converted({MoveTo{0, 0}, ArcTo{1e30f, 1e30f, 0, false, true, 3e38f, -3e38f}});
    // The chord from (0, 0) to (3e38, -3e38) is about 4.2e38 long, more than a float can hold. The
    // test asks only that the call returns and that something follows the MoveTo.
    CHECK(segments.size() >= 2);
}

TEST_CASE("the current point of an arc is tracked through every kind of segment and restarts per subpath")
{
    ImportShape shape;
    // Each arc is a quarter circle of radius 1 that starts where the previous segment ended.
    shape.subpaths.push_back({{MoveTo{5, 5}, LineTo{1, 0}, ArcTo{1, 1, 0, false, true, 0, 1}, ClosePath{},
                               CubicTo{0, 0, 0, 0, 1, 0}, ArcTo{1, 1, 0, false, true, 0, 1},
                               QuadTo{0, 0, 1, 0}, ArcTo{1, 1, 0, false, true, 0, 1}},
                              true});
    shape.subpaths.push_back({{ArcTo{1, 1, 0, false, true, 1, 1}}, false}); // from (0, 0)
    shape.transform = Transform2D::scaling(-1, 1);
    ImportResult result;
    result.root.children.push_back(shape);
    const StyledPaths out = pathsFromResult(result);
    REQUIRE(out.paths.size() == 1);
    REQUIRE(out.paths[0].subpaths.size() == 2);
    const auto& first = out.paths[0].subpaths[0];
    CHECK(first.closed);
    // Each quarter arc becomes exactly one cubic, so the eight segments keep their indices and the
    // arcs are found at 2, 5 and 7.
    REQUIRE(first.segments.size() == 8);
    for (int i : {2, 5, 7}) {
        CAPTURE(i);
        const CubicTo& arc = std::get<CubicTo>(first.segments[static_cast<std::size_t>(i)]);
        // The first control point leaves (-1, 0) upwards.
        CHECK(arc.x1 == doctest::Approx(-1.0).epsilon(1e-5));
        // The arcs start at (1, 0), reached by a line, a cubic and a quadratic curve in turn. A
        // stale current point would change the centre and with it this control point.
        CHECK(arc.y1 == doctest::Approx(0.5486).epsilon(1e-3));
    }
    CHECK(std::holds_alternative<ClosePath>(first.segments[3]));
    const auto& second = out.paths[0].subpaths[1];
    CHECK_FALSE(second.closed);
    // (0, 0) and (1, 1) are sqrt(2) apart, which is a quarter turn at radius 1, hence a single
    // cubic and no MoveTo before it.
    REQUIRE(second.segments.size() == 1);
    const CubicTo& restart = std::get<CubicTo>(second.segments[0]);
    CHECK(restart.x == doctest::Approx(-1.0));
    CHECK(restart.y == doctest::Approx(1.0));
}
