#include "geom/ViewFrustum.h"

#include "base/Exception.h"
#include "geom/Plane.h"
#include "geom/glmatrices.h"

#include <cmath>

namespace vxGL {

bool CViewFrustum::Update()
{
    float projection[16], modelView[16];
    if (!ReadCurrentMatrices(projection, modelView))
        return false;
    SetMatrices(projection, modelView);
    return true;
}

void CViewFrustum::SetMatrices(const float* proj, const float* mv)
{
    // clip = projection × model-view, kept in the column-major layout: clip[4r + c] is row c,
    // column r. Computed in single precision, as the matrices are.
    float clip[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += mv[4 * r + k] * proj[4 * k + c];
            clip[4 * r + c] = sum;
        }
    // Gribb and Hartmann: a clip-space bound −w ≤ x ≤ w is the plane (row 3 ± row 0)·X ≥ 0 in
    // world space, and likewise for y and z.
    auto plane = [&clip](int row, float sign) {
        double k[4];
        for (int i = 0; i < 4; ++i)
            k[i] = double(clip[4 * i + 3] + sign * clip[4 * i + row]);
        return Plane(k[0], k[1], k[2], k[3]);
    };
    right = plane(0, -1.0f);
    left = plane(0, 1.0f);
    bottom = plane(1, 1.0f);
    top = plane(1, -1.0f);
    far_ = plane(2, -1.0f);
    near_ = plane(2, 1.0f);
    initialized = true;
}

void CViewFrustum::Require(const char* message) const
{
    if (!initialized)
        throw vx::Exception(message);
}

Plane CViewFrustum::GetNearPlane() const
{
    Require("vxGL::CViewFrustum::GetNearPlane() - Frustum not initialized");
    return near_;
}

Plane CViewFrustum::GetFarPlane() const
{
    Require("vxGL::CViewFrustum::GetFarPlane() - Frustum not initialized");
    return far_;
}

Plane CViewFrustum::GetTopPlane() const
{
    Require("vxGL::CViewFrustum::GetTopPlane() - Frustum not initialized");
    return top;
}

Plane CViewFrustum::GetBottomPlane() const
{
    Require("vxGL::CViewFrustum::GetBottomPlane() - Frustum not initialized");
    return bottom;
}

Plane CViewFrustum::GetLeftPlane() const
{
    Require("vxGL::CViewFrustum::GetLeftPlane() - Frustum not initialized");
    return left;
}

Plane CViewFrustum::GetRightPlane() const
{
    Require("vxGL::CViewFrustum::GetRightPlane() - Frustum not initialized");
    return right;
}

bool CViewFrustum::GetEyePoint(Point& eye) const
{
    Require("vxGL::CViewFrustum::GetEyePoint() - Frustum not initialized");
    Point c1, c2, c3, c4;
    near_.Intersect3(top, left, c1);
    near_.Intersect3(top, right, c2);
    far_.Intersect3(top, left, c3);
    far_.Intersect3(top, right, c4);

    // The apex is where the two top edges, extended, meet.
    const Point u = c3 - c1, v = c4 - c2;
    auto tiny = [](const Point& p) {
        return std::fabs(p.x) < 1e-8 && std::fabs(p.y) < 1e-8 && std::fabs(p.z) < 1e-8;
    };
    if (tiny(u) || tiny(v))
        return false;
    // Parallel edges mean no apex, as in an orthographic view: the output stays as it was. The
    // test is on the angle between the edges (|u × v|² against |u|²·|v|²): the corners come from
    // single-precision matrices, and an absolute bound on |u × v|² would take the rounding noise
    // of a large orthographic view for a crossing far away.
    const Point uxv = u.Cross(v);
    const double uu = u.Length() * u.Length(), vv = v.Length() * v.Length();
    if (uxv.Length() * uxv.Length() < 1e-8 * uu * vv)
        return true;
    ClosestPointOfLines(c1, c3, c2, c4, eye);
    return true;
}

} // namespace vxGL
