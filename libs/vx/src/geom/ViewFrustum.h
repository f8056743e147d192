#pragma once
// The six bounding planes of the current OpenGL view, so that the 3D views can test geometry
// against what the camera sees and find the camera's apex. The planes come from the projection
// and model-view matrices (OpenGL's column-major layout) by the combined-matrix row extraction;
// their normals point into the visible volume.

#include "geom/Plane.h"
#include "geom/Primitives.h"

namespace vxGL {

class CViewFrustum
{
public:
    CViewFrustum() = default;
    ~CViewFrustum() = default;

    // Reads both matrices of the calling thread's current OpenGL context. False, with nothing
    // changed, when there is no current context or it has no fixed-function matrices.
    bool Update();
    // The same computation from given matrices, 16 floats each, column-major.
    void SetMatrices(const float* projection, const float* modelView);
    bool IsInitialized() const { return initialized; }

    // Each getter throws vx::Exception before the first update.
    Plane GetNearPlane() const;
    Plane GetFarPlane() const;
    Plane GetTopPlane() const;
    Plane GetBottomPlane() const;
    Plane GetLeftPlane() const;
    Plane GetRightPlane() const;
    // The apex where the top edges of the frustum meet. False, `eye` untouched, for degenerate
    // edges; true with `eye` untouched for parallel edges (an orthographic view).
    bool GetEyePoint(Point& eye) const;

private:
    void Require(const char* message) const;

    // Not "near" and "far": some platform headers define those as macros.
    Plane near_;
    Plane far_;
    Plane top;
    Plane bottom;
    Plane left;
    Plane right;
    bool initialized = false;
};

} // namespace vxGL
