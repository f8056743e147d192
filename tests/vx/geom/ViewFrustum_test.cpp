/*
 * Checks the six planes and the eye point that a view frustum derives from two matrices,
 * projection first and view second. Helper functions build the matrices in OpenGL's layout, so the
 * expected planes can be worked out by hand. The getters depend on SetMatrices having been called:
 * before that they throw, and the first case pins down the exact messages. The other cases go from
 * identity matrices to a tilted camera with a perspective and then an orthographic projection.
 */
#include "geom/ViewFrustum.h"

#include "base/Exception.h"

#include <doctest/doctest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Column-major 4 x 4 matrices as OpenGL keeps them: m[4·column + row].
struct Mat
{
    // Starts as the identity, so the builders below set only the entries that differ from it.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[4 * col + row]; }
};

Mat Frustum(double l, double r, double b, double t, double n, double f)
{
    // The bottom row becomes 0 0 -1 0, which makes w equal to -z and gives the perspective divide.
    // The 1 that the identity leaves at (3, 3) must therefore be cleared.
    Mat p;
    p.at(0, 0) = float(2 * n / (r - l));
    p.at(0, 2) = float((r + l) / (r - l));
    p.at(1, 1) = float(2 * n / (t - b));
    p.at(1, 2) = float((t + b) / (t - b));
    p.at(2, 2) = float(-(f + n) / (f - n));
    p.at(2, 3) = float(-2 * f * n / (f - n));
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

Mat Ortho(double l, double r, double b, double t, double n, double f)
{
    // The bottom row stays 0 0 0 1, so w remains 1 and parallel edges stay parallel.
    Mat p;
    p.at(0, 0) = float(2 / (r - l));
    p.at(1, 1) = float(2 / (t - b));
    p.at(2, 2) = float(-2 / (f - n));
    p.at(0, 3) = float(-(r + l) / (r - l));
    p.at(1, 3) = float(-(t + b) / (t - b));
    p.at(2, 3) = float(-(f + n) / (f - n));
    return p;
}

Mat LookAt(const Point& eye, const Point& centre, const Point& up)
{
    // Builds the world-to-camera matrix from an orthonormal frame: right, up and backward form the
    // rows, since the camera looks along its own -z. The last column is minus each row times the
    // eye, which moves the eye to the origin. up must not be parallel to the view direction, or
    // the cross product has no length to normalize.
    Point f = centre - eye;
    f.Normalize();
    Point s = f.Cross(up);
    s.Normalize();
    const Point u = s.Cross(f);
    Mat v;
    const Point rows[3] = {s, u, f * -1.0};
    for (int r = 0; r < 3; ++r) {
        v.at(r, 0) = float(rows[r].x);
        v.at(r, 1) = float(rows[r].y);
        v.at(r, 2) = float(rows[r].z);
        v.at(r, 3) = float(-(rows[r].x * eye.x + rows[r].y * eye.y + rows[r].z * eye.z));
    }
    return v;
}

std::string Message(const std::function<void()>& fn)
{
    // Turns the outcome into a string, so one CHECK covers both that the call threw and what it
    // said. Exceptions of other types pass through and fail the test.
    try {
        fn();
    } catch (const vx::Exception& e) {
        return e.GetMessage();
    }
    return "no throw";
}

} // namespace

TEST_CASE("ViewFrustum: getters before the first update")
{
    vxGL::CViewFrustum f;
    CHECK_FALSE(f.IsInitialized());
    Point eye(1, 2, 3);
    CHECK(Message([&] { f.GetNearPlane(); }) ==
          "vxGL::CViewFrustum::GetNearPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetFarPlane(); }) == "vxGL::CViewFrustum::GetFarPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetTopPlane(); }) == "vxGL::CViewFrustum::GetTopPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetBottomPlane(); }) ==
          "vxGL::CViewFrustum::GetBottomPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetLeftPlane(); }) ==
          "vxGL::CViewFrustum::GetLeftPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetRightPlane(); }) ==
          "vxGL::CViewFrustum::GetRightPlane() - Frustum not initialized");
    CHECK(Message([&] { f.GetEyePoint(eye); }) ==
          "vxGL::CViewFrustum::GetEyePoint() - Frustum not initialized");
    // The failed call must leave the caller's point as it was.
    CHECK(eye.IsIdentical(Point(1, 2, 3)));

    // Without a current OpenGL context there is nothing to read.
    CHECK_FALSE(f.Update());
    CHECK_FALSE(f.IsInitialized());
}

TEST_CASE("ViewFrustum: identity matrices give the unit cube with inward normals")
{
    vxGL::CViewFrustum f;
    const Mat id;
    f.SetMatrices(id.m, id.m);
    REQUIRE(f.IsInitialized());
    struct Row
    {
        const char* name;
        Plane plane;
        Point n;
    };
    const Row rows[] = {
        {"left", f.GetLeftPlane(), {1, 0, 0}},     {"right", f.GetRightPlane(), {-1, 0, 0}},
        {"bottom", f.GetBottomPlane(), {0, 1, 0}}, {"top", f.GetTopPlane(), {0, -1, 0}},
        {"near", f.GetNearPlane(), {0, 0, 1}},     {"far", f.GetFarPlane(), {0, 0, -1}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CHECK(r.plane.N == r.n);
        // The plane lies at distance 1 from the origin, on the far side from its normal.
        CHECK(r.plane.P == r.n * -1.0);
        CHECK(r.plane.IsOnOrAbove(Point(0, 0, 0)));
        // A point at twice the distance is 1 beyond the plane, on the outer side.
        CHECK_FALSE(r.plane.IsOnOrAbove(r.n * -2.0));
    }
    // Parallel top edges: an orthographic frustum has no apex.
    Point eye(7, 7, 7);
    // The call returns true although it writes nothing, so true does not prove that the point was
    // set. Callers should give it a meaningful value first.
    CHECK(f.GetEyePoint(eye));
    CHECK(eye.IsIdentical(Point(7, 7, 7)));
}

TEST_CASE("ViewFrustum: perspective and orthographic views")
{
    const Point eyeAt(30, -40, 25), target(2, 3, -1);
    const Mat view = LookAt(eyeAt, target, Point(0, 0, 1));

    vxGL::CViewFrustum f;
    // Half the opening angle is 25 degrees, so t = 2 * tan(25°), about 0.93, and the sides are 1.3
    // times as wide. The target is about 57.5 from the eye, well between 2 and 500.
    const double n = 2, far = 500, t = n * std::tan(25 * kPi / 180);
    // The temporary matrix lives until the end of the statement, so its array stays readable
    // during the call.
    f.SetMatrices(Frustum(-1.3 * t, 1.3 * t, -t, t, n, far).m, view.m);
    Point eye;
    REQUIRE(f.GetEyePoint(eye));
    CHECK(eye.Distance(eyeAt) < 1e-3 * eyeAt.Length()); // single-precision matrices
    // The target is inside, a point behind the camera is not.
    const Point behind = eyeAt + (eyeAt - target);
    for (const Plane& p : {f.GetNearPlane(), f.GetFarPlane(), f.GetTopPlane(), f.GetBottomPlane(),
                           f.GetLeftPlane(), f.GetRightPlane()})
        CHECK(p.IsOnOrAbove(target));
    CHECK_FALSE(f.GetNearPlane().IsOnOrAbove(behind));
    // The near plane lies n in front of the eye, facing the view direction.
    Point dir = target - eyeAt;
    dir.Normalize();
    CHECK(f.GetNearPlane().N.Distance(dir) < 1e-5);
    CHECK(std::fabs(f.GetNearPlane().Distance(eyeAt) - n) < 1e-3);

    Point untouched(1, 1, 1);
    // A second call on the same object replaces the earlier matrices, so the eye found for the
    // perspective view must not reappear here.
    f.SetMatrices(Ortho(-10, 10, -8, 8, 1, 100).m, view.m);
    CHECK(f.GetEyePoint(untouched));
    CHECK(untouched.IsIdentical(Point(1, 1, 1)));
}
