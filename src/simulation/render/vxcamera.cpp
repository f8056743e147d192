#include "simulation/render/vxcamera.h"

#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double kDegToRad = M_PI / 180.0;

// Pixel offsets truncated towards zero; clamped first so that a huge zoom cannot overflow.
std::int64_t TruncatePixels(double v)
{
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

// The eight corners of the box lo–hi, in the order the fit walks them.
void BoxCorners(const Point& lo, const Point& hi, Point out[8])
{
    const Point dx(hi.x - lo.x, 0, 0), dy(0, hi.y - lo.y, 0), dz(0, 0, hi.z - lo.z);
    out[0] = lo;
    out[1] = lo + dx;
    out[2] = lo + dy;
    out[3] = lo + dz;
    out[4] = lo + dx + dy;
    out[5] = lo + dy + dz;
    out[6] = lo + dx + dz;
    out[7] = hi;
}

} // namespace

double vxCamera::ViewHeight() const
{
    return 2.0 * m_distance * std::atan(m_fov * kDegToRad / 2.0);
}

double vxCamera::ScaleFactor() const
{
    return m_distance < 1.0 ? std::min(1.0 / m_distance, 10.0) : 1.0;
}

void vxCamera::UpdateMatrices()
{
    const double aspect = HasViewport() ? m_width / m_height : 1.0;
    // Close in, the eye stays one unit away and the scene grows instead: the near plane can then
    // stay at 1 without cutting into the scene.
    const double eyeDistance = m_distance < 1.0 ? 1.0 : m_distance;
    const double scale = ScaleFactor();

    m_projection.setToIdentity();
    m_projection.perspective(static_cast<float>(m_fov), static_cast<float>(aspect),
                             static_cast<float>(m_near), static_cast<float>(m_far));

    const Point centre = m_sceneBox.IsValid() ? m_sceneBox.GetCenter() : Point();
    m_modelView.setToIdentity();
    m_modelView.translate(0.0f, 0.0f, static_cast<float>(-eyeDistance));
    m_modelView.scale(static_cast<float>(scale));
    m_modelView.translate(static_cast<float>(m_pan.x), static_cast<float>(m_pan.y),
                          static_cast<float>(m_pan.z));
    m_modelView.rotate(static_cast<float>(m_xAngle), 1.0f, 0.0f, 0.0f);
    m_modelView.rotate(static_cast<float>(m_zAngle), 0.0f, 0.0f, 1.0f);
    m_modelView.translate(static_cast<float>(-centre.x), static_cast<float>(-centre.y),
                          static_cast<float>(-centre.z));
    m_matricesValid = true;

    m_frustum.SetMatrices(m_projection.constData(), m_modelView.constData());
    UpdateAxes();
}

void vxCamera::UpdateAxes()
{
    auto row = [this](int r) { return Point(m_modelView(r, 0), m_modelView(r, 1), m_modelView(r, 2)); };
    m_right = row(0);
    m_up = row(1);
    m_back = row(2);
    m_axesValid = true;
}

void vxCamera::Refresh()
{
    UpdateClipPlanes();
    UpdateMatrices();
    m_frustum.SetMatrices(m_projection.constData(), m_modelView.constData());
}

void vxCamera::Resize(int width, int height)
{
    m_width = width;
    m_height = height;
    Refresh();
}

void vxCamera::UpdateClipPlanes()
{
    UpdateMatrices();
    m_eyeBox.Clear();
    Point corners[8];
    BoxCorners(m_sceneBox.GetMin(), m_sceneBox.GetMax(), corners);
    for (const Point& c : corners)
        m_eyeBox.Include(TransformToEye(c));
    m_near = std::max(1.0, -1.0 - m_eyeBox.GetMax().z);
    m_far = std::max(m_near + 10.0, 1.0 - m_eyeBox.GetMin().z);
}

Point vxCamera::TransformToEye(const Point& p)
{
    if (!m_matricesValid)
        UpdateMatrices();
    const QMatrix4x4& m = m_modelView;
    auto row = [&](int r) { return m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3); };
    return Point(row(0), row(1), row(2));
}

void vxCamera::Zoom(int steps)
{
    if (steps == 0)
        return;
    const double f = std::fabs(steps * 0.01) + 1.0;
    m_distance = steps < 0 ? m_distance / f : m_distance * f;
    m_distance = std::max(kMinDistance, m_distance);
    Refresh();
}

void vxCamera::ZoomAt(int steps, int x, int y)
{
    const double before = m_distance;
    Zoom(steps);
    const double after = m_distance;
    const double m = std::min(before, after);
    const double dx = -(x - m_width / 2.0) / m * (before - after);
    const double dy = (y - m_height / 2.0) / m * (before - after);
    Pan(TruncatePixels(dx), TruncatePixels(dy));
}

void vxCamera::Rotate(int dx, int dy)
{
    // Without a viewport a pixel has no size; the angles would become NaN.
    if (HasViewport()) {
        const double k = ViewHeight();
        if (dx != 0)
            m_zAngle += 300.0 * std::atan(dx * (m_width / m_height * k) / m_width / m_distance);
        if (dy != 0)
            m_xAngle += 300.0 * std::atan(k * dy / m_height / m_distance);
    }
    Refresh();
}

void vxCamera::Pan(std::int64_t dx, std::int64_t dy)
{
    if (HasViewport()) {
        const double k = ViewHeight();
        m_pan += Point(1, 0, 0) * (static_cast<double>(dx) / m_width) * (m_width / m_height * k);
        m_pan += Point(0, 1, 0) * (static_cast<double>(dy) / m_height) * k;
    }
    Refresh();
}

void vxCamera::SetBounds(const vx::Bounds& box)
{
    m_sceneBox = box;
    Refresh();
}

void vxCamera::FitToBounds()
{
    const Point c = m_sceneBox.GetCenter();
    CenterOn(c);
    const Point lo = (m_sceneBox.GetMin() - c) * 1.05 + c;
    const Point hi = (m_sceneBox.GetMax() - c) * 1.05 + c;
    FitBox(lo, hi);
    Refresh();
}

void vxCamera::ResetView()
{
    m_xAngle = 0;
    m_zAngle = 0;
    m_pan = Point();
    Refresh();
}

void vxCamera::SetPan(const Point& pan)
{
    m_pan = pan;
    Refresh();
}

void vxCamera::ResetPan()
{
    SetPan(Point());
}

void vxCamera::PanBy(double dx, double dy)
{
    m_pan += Point(dx, dy, 0);
    Refresh();
}

void vxCamera::CenterOn(const Point& p)
{
    UpdateMatrices();
    const Point e = TransformToEye(p);
    // The pan is applied inside the close-up scale, so the eye offset is taken back through it.
    const double scale = ScaleFactor();
    m_pan += Point(-e.x / scale, 0, 0);
    m_pan += Point(0, -e.y / scale, 0);
    Refresh();
}

void vxCamera::Dolly(double delta)
{
    m_distance = std::max(kMinDistance, m_distance + delta);
    Refresh();
}

void vxCamera::SetRotation(double zAngle, double xAngle)
{
    m_zAngle = zAngle;
    m_xAngle = xAngle;
    Refresh();
}

void vxCamera::FitBox(const Point& lo, const Point& hi)
{
    UpdateMatrices();
    const double v = m_fov * kDegToRad / 2.0;
    // An empty viewport is taken as square, as the projection takes it.
    const double h = HasViewport() ? std::atan2(m_width / 2.0, (m_height / 2.0) / std::tan(v)) : v;
    Point corners[8];
    BoxCorners(lo, hi, corners);
    // How much further the eye must go back for the worst corner to sit on the edge of the view,
    // measured with the arctangent of the half angles (which keeps a small margin).
    auto largestMeasure = [&] {
        double largest = -std::numeric_limits<double>::infinity();
        for (const Point& c : corners) {
            const Point e = TransformToEye(c);
            largest = std::max(largest, std::fabs(e.x) / std::atan(h) + e.z);
            largest = std::max(largest, std::fabs(e.y) / std::atan(v) + e.z);
        }
        return largest;
    };
    // The first pass overshoots so that every corner is in front of the eye; the second moves in
    // again until the tightest corner touches the edge.
    m_distance = std::max(kMinDistance, m_distance + largestMeasure() + 10.0);
    Refresh();
    m_distance = std::max(kMinDistance, m_distance + largestMeasure());
    Refresh();
}

void vxCamera::GetAxes(Point& up, Point& right, Point& back)
{
    if (!m_axesValid || !m_matricesValid)
        UpdateMatrices();
    up = m_up;
    right = m_right;
    back = m_back;
}

void vxCamera::GetUpRight(Point& up, Point& right)
{
    Point back;
    GetAxes(up, right, back);
}

void vxCamera::GetViewport(std::int64_t& width, std::int64_t& height) const
{
    width = static_cast<std::int64_t>(m_width);
    height = static_cast<std::int64_t>(m_height);
}

bool vxCamera::GetEyeRay(std::int64_t x, std::int64_t y, Point& nearPoint, Point& farPoint)
{
    std::int64_t width = 0, height = 0;
    GetViewport(width, height);
    if (width <= 0 || height <= 0)
        return false;
    if (!m_frustum.IsInitialized())
        UpdateMatrices();
    const Plane nearPlane = m_frustum.GetNearPlane(), farPlane = m_frustum.GetFarPlane();
    const Plane top = m_frustum.GetTopPlane(), bottom = m_frustum.GetBottomPlane();
    const Plane left = m_frustum.GetLeftPlane(), right = m_frustum.GetRightPlane();
    Point p0, p1, p2, q0, q1, q2;
    const bool ret = nearPlane.Intersect3(top, left, p0) && nearPlane.Intersect3(top, right, p1) &&
                     nearPlane.Intersect3(bottom, left, p2) && farPlane.Intersect3(top, left, q0) &&
                     farPlane.Intersect3(top, right, q1) && farPlane.Intersect3(bottom, left, q2);
    if (!ret)
        return false;
    const double fx = static_cast<double>(x) / static_cast<double>(width);
    const double fy = static_cast<double>(y) / static_cast<double>(height);
    nearPoint = p0 + (p1 - p0) * fx + (p2 - p0) * fy;
    farPoint = q0 + (q1 - q0) * fx + (q2 - q0) * fy;
    return true;
}

bool vxCamera::PickOnPlane(std::int64_t x, std::int64_t y, const Plane& plane, Point& out)
{
    Point nearPoint, farPoint;
    if (!GetEyeRay(x, y, nearPoint, farPoint))
        return false;
    // The plane's own test meets the whole line; a pick must land between near and far.
    const int a = plane.Side(nearPoint), b = plane.Side(farPoint);
    if (a != 0 && a == b)
        return false;
    return plane.IntersectSegment(nearPoint, farPoint, out) == 1;
}

} // namespace sim
