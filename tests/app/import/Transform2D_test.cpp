/*
 * Fixes the conventions of the 2D transform: the order of composition, the direction of turning,
 * and the tolerance of its identity and scale tests. The first two cases send points through
 * apply, and the last classifies transforms made by the factories or from six raw floats, the
 * final two being the translation.
 */
#include "import/Transform2D.h"

#include <doctest/doctest.h>

using namespace importlib;

TEST_CASE("a product applies its right-hand transform first")
{
    const Transform2D scale = Transform2D::scaling(2.0f, 3.0f);
    const Transform2D move = Transform2D::translation(10.0f, 20.0f);
    // The scale gives (2,3), then the move gives (12,23).
    const Vec2 moved = (move * scale).apply({1.0f, 1.0f});
    CHECK(moved.x == 12.0f);
    CHECK(moved.y == 23.0f);
    // Here the move comes first: (11,21), scaled to (22,63).
    const Vec2 scaled = (scale * move).apply({1.0f, 1.0f});
    CHECK(scaled.x == 22.0f);
    CHECK(scaled.y == 63.0f);
}

TEST_CASE("rotations turn counter-clockwise in y-up terms, about the origin or a centre")
{
    const Vec2 quarter = Transform2D::rotation(90.0f).apply({1.0f, 0.0f});
    CHECK(quarter.x == doctest::Approx(0.0).epsilon(1e-6));
    CHECK(quarter.y == doctest::Approx(1.0).epsilon(1e-6));
    // The point lies (10,0) from the centre; the quarter turn makes that (0,10), which lands on
    // (10,20).
    const Vec2 about = Transform2D::rotationAbout(90.0f, 10.0f, 10.0f).apply({20.0f, 10.0f});
    CHECK(about.x == doctest::Approx(10.0).epsilon(1e-5));
    CHECK(about.y == doctest::Approx(20.0).epsilon(1e-5));
    const Vec2 skewed = Transform2D::skewX(45.0f).apply({0.0f, 2.0f});
    CHECK(skewed.x == doctest::Approx(2.0).epsilon(1e-5));
    const Vec2 skewedY = Transform2D::skewY(45.0f).apply({2.0f, 0.0f});
    CHECK(skewedY.y == doctest::Approx(2.0).epsilon(1e-5));
}

TEST_CASE("identity and uniform-scale tests hold their tolerance of 1e-6 on both sides")
{
    struct Case
    {
        const char* what;
        Transform2D t;
        bool identity;
        bool linearIdentity;
        // True when b or c is not near 0 or when a and d differ, so a quarter turn counts although
        // it keeps shapes.
        bool notUniform;
    };
    // The "just" rows sit close to the limit because float steps are about 1.2e-7 here: 1 + 9e-7
    // is stored as roughly 1 + 9.5e-7, still inside 1e-6. Translation affects only the full
    // identity test.
    const Case cases[] = {
        {"identity", Transform2D::identity(), true, true, false},
        {"translation", Transform2D::translation(7.0f, 0.0f), false, true, false},
        {"uniform scale", {2.0f, 0.0f, 0.0f, 2.0f, 7.0f, 7.0f}, false, false, false},
        {"half turn, a scale by -1 within the tolerance", Transform2D::rotation(180.0f), false, false, false},
        {"unequal scale", {2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f}, false, false, true},
        {"quarter turn", Transform2D::rotation(90.0f), false, false, true},
        {"mirror", Transform2D::scaling(-1.0f, 1.0f), false, false, true},
        {"skew", Transform2D::skewX(10.0f), false, false, true},
        {"just inside", {1.0f + 9e-7f, 9e-7f, -9e-7f, 1.0f, 9e-7f, -9e-7f}, true, true, false},
        {"translation just outside", {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.1e-6f}, false, true, false},
        {"b just outside", {1.0f, 1.1e-6f, 0.0f, 1.0f, 0.0f, 0.0f}, false, false, true},
        {"scale just uniform", {2.0f, 0.0f, 0.0f, 2.0f - 9e-7f, 0.0f, 0.0f}, false, false, false},
        {"scale just unequal", {2.0f, 0.0f, 0.0f, 2.0f - 2.4e-6f, 0.0f, 0.0f}, false, false, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CHECK(c.t.isIdentity() == c.identity);
        CHECK(c.t.isLinearIdentity() == c.linearIdentity);
        CHECK(c.t.isNotUniformScale() == c.notUniform);
    }
}
