#pragma once
// The orbit camera of the simulation view: a perspective view of a scene box, turned about the
// box's centre, with near and far planes kept tight around the box. Mouse and wheel movements in
// pixels become orbiting, panning and zooming. Pure maths: nothing here touches OpenGL, so the
// mouse handlers and fits may run with no context current. The frustum is built from the
// camera's own matrices.

#include "geom/Bounds.h"
#include "geom/Plane.h"
#include "geom/Primitives.h"
#include "geom/ViewFrustum.h"

#include <QMatrix4x4>

#include <cstdint>

namespace sim {

class vxCamera
{
public:
    vxCamera() = default;
    virtual ~vxCamera() = default;

    virtual void UpdateMatrices();
    virtual void Refresh();
    virtual void Resize(int width, int height);
    virtual void ZoomAt(int steps, int x, int y);
    virtual void Zoom(int steps);
    virtual void Rotate(int dx, int dy);
    void Pan(std::int64_t dx, std::int64_t dy);

    void SetBounds(const vx::Bounds& box);
    void FitToBounds();
    void ResetView();
    void SetPan(const Point& pan);
    void ResetPan();
    void PanBy(double dx, double dy);
    void CenterOn(const Point& p);
    void Dolly(double delta);
    void SetRotation(double zAngle, double xAngle);
    void FitBox(const Point& lo, const Point& hi);
    void UpdateClipPlanes();
    void UpdateAxes();

    Point TransformToEye(const Point& p);
    void GetAxes(Point& up, Point& right, Point& back);
    void GetUpRight(Point& up, Point& right);
    void GetViewport(std::int64_t& width, std::int64_t& height) const;
    double GetFov() const { return m_fov; }
    vxGL::CViewFrustum GetFrustum() const { return m_frustum; }
    // The ray under a pixel (origin top left) from the near to the far plane; false while the
    // viewport is empty or the frustum's planes do not meet.
    bool GetEyeRay(std::int64_t x, std::int64_t y, Point& nearPoint, Point& farPoint);
    // Where that ray, between its near and far ends, meets the plane.
    bool PickOnPlane(std::int64_t x, std::int64_t y, const Plane& plane, Point& out);

    const QMatrix4x4& GetProjection() const { return m_projection; }
    const QMatrix4x4& GetModelView() const { return m_modelView; }
    const vx::Bounds& GetBounds() const { return m_sceneBox; }
    const vx::Bounds& GetEyeBounds() const { return m_eyeBox; }
    double GetDistance() const { return m_distance; }
    double GetXAngle() const { return m_xAngle; }
    double GetZAngle() const { return m_zAngle; }
    double GetNear() const { return m_near; }
    double GetFar() const { return m_far; }
    Point GetPan() const { return m_pan; }

    static constexpr double kMinDistance = 0.1;

private:
    // 2·distance·atan(fov/2): the arctangent on purpose, every pixel measure is built on it.
    double ViewHeight() const;
    bool HasViewport() const { return m_width > 0 && m_height > 0; }
    double ScaleFactor() const;

    vx::Bounds m_sceneBox;
    vx::Bounds m_eyeBox;
    double m_distance = 15;
    double m_xAngle = 0;
    double m_zAngle = 0;
    double m_fov = 14;
    double m_near = 1;
    double m_far = 1000;
    double m_height = 0;
    double m_width = 0;
    Point m_pan;
    Point m_up;
    Point m_right;
    Point m_back;
    bool m_axesValid = false;
    QMatrix4x4 m_modelView;
    bool m_matricesValid = false;
    QMatrix4x4 m_projection;
    vxGL::CViewFrustum m_frustum;
};

} // namespace sim
