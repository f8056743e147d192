/*
 * Drives vxCamera through its public calls and compares the distances, matrices and picks that
 * result with values worked out separately. Helpers project scene points through the camera's two
 * matrices into normalised coordinates and window pixels, so fits and picks are judged by where
 * points land in the view. Each test builds its own cameras and sets viewport, box and angles
 * before a fit, because the fit depends on all three. The matrix test sends camera states as text
 * to a Python script that rebuilds them from the OpenGL formulas.
 */
#include "simulation/render/vxcamera.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QPointF>
#include <QVector4D>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using sim::vxCamera;

namespace {

vx::Bounds Box(Point lo, Point hi)
{
    return vx::Bounds(lo, hi);
}

// Clip coordinates divided by w.
QVector3D Ndc(const vxCamera& camera, const Point& p)
{
    const QVector4D clip =
        camera.GetProjection() * camera.GetModelView() * QVector4D(float(p.x), float(p.y), float(p.z), 1.0f);
    return clip.toVector3DAffine();
}

// Window pixel of a scene point, origin top left as the mouse sees it.
QPointF Pixel(const vxCamera& camera, const Point& p, int width, int height)
{
    const QVector3D ndc = Ndc(camera, p);
    // Maps -1..1 to 0..size and flips y, which grows upwards in normalised coordinates but
    // downwards in the window. In a 400 by 300 view, (0.5, 0.5) lands at pixel (300, 75).
    return QPointF((ndc.x() + 1) / 2 * width, (1 - ndc.y()) / 2 * height);
}

void Corners(const Point& lo, const Point& hi, std::vector<Point>& out)
{
    out.clear();
    // Bits 1, 2 and 4 of i pick hi for x, y and z, so i = 5 gives (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        out.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
}

// The camera's fit measure of a box: how far the eye must still move back for the worst corner.
double FitMeasure(vxCamera& camera, const Point& lo, const Point& hi, int width, int height)
{
    const double v = camera.GetFov() * M_PI / 180 / 2;
    // (height / 2) / tan(v) is the distance, in pixels, at which half the view height spans the
    // angle v. Half the width seen from that distance gives h, so a square view has h equal to v.
    const double h = std::atan2(width / 2.0, (height / 2.0) / std::tan(v));
    std::vector<Point> corners;
    Corners(lo, hi, corners);
    double largest = -1e300;
    for (const Point& c : corners) {
        const Point e = camera.TransformToEye(c);
        // Eye space looks along -z, so e.z is negative ahead of the eye and moving back by d
        // lowers the measure by d. Zero puts the worst corner on the limit; positive means too
        // close. As atan(v) is smaller than tan(v), a corner at zero still lies inside the frustum
        // edge.
        largest =
            std::max({largest, std::fabs(e.x) / std::atan(h) + e.z, std::fabs(e.y) / std::atan(v) + e.z});
    }
    return largest;
}

} // namespace

TEST_CASE("orbit camera: the default camera frames an empty scene 15 units ahead")
{
    vxCamera camera;
    CHECK(camera.GetNear() == 1);
    CHECK(camera.GetFar() == 1000);
    camera.Refresh();
    // The empty box's corners all sit at the origin, 15 in front of the eye.
    CHECK(camera.GetNear() == doctest::Approx(14));
    CHECK(camera.GetFar() == doctest::Approx(24));
    const Point e = camera.TransformToEye(Point(0, 0, 0));
    CHECK(e.x == doctest::Approx(0));
    CHECK(e.y == doctest::Approx(0));
    CHECK(e.z == doctest::Approx(-15));
    // Looking along −z: the back axis is +z.
    Point up, right, back;
    camera.GetAxes(up, right, back);
    CHECK((back == Point(0, 0, 1)));
    CHECK((up == Point(0, 1, 0)));
}

// Positive steps multiply the distance by 1 + steps / 100 and negative ones divide it by 1 +
// |steps| / 100, so equal counts in and out cancel. The floor breaks this symmetry: 0.11 / 1.24 =
// 0.0887 comes back as 0.1.
TEST_CASE("orbit camera: zoom scales the distance and stops at 0.1")
{
    struct Case
    {
        double start;
        int steps;
        double expected;
    };
    const Case cases[] = {
        {15, 100, 30},          // doubles
        {15, -100, 7.5},        // halves
        {15, 0, 15},            // nothing
        {0.11, -24, 0.1},       // 0.0887 is clamped
        {0.2, -24, 0.2 / 1.24}, // just above the floor stays as computed
        {0.1, 24, 0.124},       // out from the floor
        {40, -1, 40 / 1.01},    // one wheel step
    };
    for (const Case& c : cases) {
        vxCamera camera;
        camera.Resize(400, 300);
        camera.Dolly(c.start - camera.GetDistance());
        REQUIRE(camera.GetDistance() == doctest::Approx(c.start));
        camera.Zoom(c.steps);
        INFO("start " << c.start << " steps " << c.steps);
        CHECK(camera.GetDistance() == doctest::Approx(c.expected).epsilon(1e-12));
    }
    vxCamera camera;
    camera.Dolly(-100);
    CHECK(camera.GetDistance() == doctest::Approx(0.1));
}

TEST_CASE("orbit camera: close in, the eye stays one unit away and the scene is scaled")
{
    struct Case
    {
        double distance, translate, scale;
    };
    // Below 1 the translation stays at -1 and the scene grows by 1 / distance, so 0.5 gives a
    // scale of 2 and 0.1 gives 10. From 1 upwards the scale is 1 and the translation is minus the
    // distance; 0.999 and 1.0 test both sides of the switch.
    const Case cases[] = {
        {0.5, -1, 2}, {0.1, -1, 10}, {0.999, -1, 1 / 0.999}, {1.0, -1, 1}, {1.5, -1.5, 1}, {15, -15, 1},
    };
    for (const Case& c : cases) {
        vxCamera camera;
        camera.Dolly(c.distance - camera.GetDistance());
        const QMatrix4x4& mv = camera.GetModelView();
        INFO("distance " << c.distance);
        // With no rotation, pan or box, row 2, column 3 holds the plain z translation and the
        // diagonal the plain scale.
        CHECK(mv(2, 3) == doctest::Approx(c.translate).epsilon(1e-6));
        CHECK(mv(0, 0) == doctest::Approx(c.scale).epsilon(1e-6));
        CHECK(mv(2, 2) == doctest::Approx(c.scale).epsilon(1e-6));
    }
}

TEST_CASE("orbit camera: projection and model-view agree with the OpenGL formulas")
{
    // Each state: the camera's parameters after the operations, and its two matrices.
    std::ostringstream input;
    input.precision(17);
    // Writes one line of 45 numbers: 13 parameters, then 16 values for each matrix. The script
    // slices the line by position, so order and count here must match its v[:13], v[13:29] and
    // v[29:45]. The precision of 17 digits carries doubles through the text without loss.
    auto record = [&input](vxCamera& camera, int width, int height) {
        const double aspect = width > 0 && height > 0 ? double(width) / height : 1.0;
        const double d = camera.GetDistance();
        const Point c = camera.GetBounds().IsValid() ? camera.GetBounds().GetCenter() : Point();
        const Point pan = camera.GetPan();
        input << camera.GetFov() << ' ' << aspect << ' ' << camera.GetNear() << ' ' << camera.GetFar() << ' '
              << d << ' ' << pan.x << ' ' << pan.y << ' ' << pan.z << ' ' << camera.GetXAngle() << ' '
              << camera.GetZAngle() << ' ' << c.x << ' ' << c.y << ' ' << c.z;
        // constData gives the 16 values column by column, which is why the script transposes after
        // its reshape.
        for (const QMatrix4x4* m : {&camera.GetProjection(), &camera.GetModelView()})
            for (int i = 0; i < 16; ++i)
                input << ' ' << m->constData()[i];
        input << '\n';
    };

    int states = 0;
    {
        vxCamera camera;
        camera.Resize(640, 480);
        record(camera, 640, 480);
        ++states;
    }
    {
        vxCamera camera;
        camera.Resize(800, 450);
        camera.SetBounds(Box(Point(-20, 10, -5), Point(180, 90, 25)));
        camera.FitToBounds();
        camera.Rotate(37, -55);
        camera.Pan(-12, 30);
        record(camera, 800, 450);
        ++states;
    }
    {
        vxCamera camera;
        camera.Resize(300, 600);
        camera.SetBounds(Box(Point(0, 0, 0), Point(2, 3, 1)));
        camera.SetRotation(-30, 65);
        camera.Dolly(0.5 - camera.GetDistance()); // scaled close-up
        camera.PanBy(0.25, -0.5);
        record(camera, 300, 600);
        ++states;
    }
    {
        vxCamera camera; // no viewport yet: aspect 1
        camera.SetBounds(Box(Point(5, 5, 5), Point(6, 7, 8)));
        camera.SetRotation(10, 20);
        record(camera, 0, 0);
        ++states;
    }

    // The script multiplies eye translation, scale, pan, turn about x, turn about z and the shift
    // of the box centre. At distance 0.5 it uses an eye distance of 1 and a scale of 2. Errors
    // count relative to reference values above 1 and as plain differences below that, and the
    // worst one is printed.
    const auto r = tsupport::RunPython(R"(
import sys
import numpy as np

def rotate(angle, x, y, z):
    a = np.radians(angle)
    v = np.array([x, y, z]) / np.linalg.norm([x, y, z])
    c, s = np.cos(a), np.sin(a)
    x, y, z = v
    R = np.identity(4)
    R[:3, :3] = [[x*x*(1-c)+c, x*y*(1-c)-z*s, x*z*(1-c)+y*s],
                 [y*x*(1-c)+z*s, y*y*(1-c)+c, y*z*(1-c)-x*s],
                 [x*z*(1-c)-y*s, y*z*(1-c)+x*s, z*z*(1-c)+c]]
    return R

def translate(x, y, z):
    T = np.identity(4)
    T[:3, 3] = [x, y, z]
    return T

worst = 0.0
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    fov, aspect, near, far, d, px, py, pz, ax, az, cx, cy, cz = v[:13]
    proj = np.array(v[13:29]).reshape(4, 4).T
    mv = np.array(v[29:45]).reshape(4, 4).T
    f = 1.0 / np.tan(np.radians(fov) / 2)
    P = np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                  [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])
    eye, scale = (1.0, min(1.0 / d, 10.0)) if d < 1 else (d, 1.0)
    M = translate(0, 0, -eye) @ np.diag([scale, scale, scale, 1.0]) @ translate(px, py, pz) \
        @ rotate(ax, 1, 0, 0) @ rotate(az, 0, 0, 1) @ translate(-cx, -cy, -cz)
    for ours, ref in ((proj, P), (mv, M)):
        worst = max(worst, float(np.max(np.abs(ours - ref) / np.maximum(1.0, np.abs(ref)))))
print(worst)
)",
                                       {}, input.str());
    REQUIRE(r.exitCode == 0);
    INFO(r.err);
    // With no input the script prints 0.0, which would pass the tolerance below, so the number of
    // recorded states is checked too.
    CHECK(states == 4);
    CHECK(std::stod(r.out) < 1e-5);
}

TEST_CASE("orbit camera: after a fit every corner of the enlarged box is in view, the tightest on the edge")
{
    struct Case
    {
        int width, height;
        Point lo, hi;
        double zAngle, xAngle;
    };
    const Case cases[] = {
        {400, 400, {0, 0, 0}, {300, 300, 19}, 0, 0},     {800, 300, {-50, 20, -10}, {250, 60, 5}, 30, -60},
        {300, 800, {0, 0, 0}, {300, 300, 19}, -120, 45}, {640, 480, {10, 10, 10}, {12, 11, 10.5}, 15, 80},
        {500, 500, {0, 0, 0}, {1000, 20, 20}, 90, 0},
    };
    for (const Case& c : cases) {
        INFO("viewport " << c.width << "x" << c.height << " angles " << c.zAngle << ", " << c.xAngle);
        vxCamera camera;
        camera.Resize(c.width, c.height);
        camera.SetRotation(c.zAngle, c.xAngle);
        camera.PanBy(7, -3); // a previous pan must not spoil the fit
        camera.SetBounds(Box(c.lo, c.hi));
        camera.FitToBounds();

        const Point centre = (c.lo + c.hi) / 2;
        // The fit leaves a margin around the box: growing it by 1.05 about its centre turns 0..300
        // into -7.5..307.5.
        const Point lo = (c.lo - centre) * 1.05 + centre, hi = (c.hi - centre) * 1.05 + centre;
        std::vector<Point> corners;
        Corners(lo, hi, corners);
        bool inside = true;
        for (const Point& p : corners) {
            const QVector3D ndc = Ndc(camera, p);
            inside = inside && std::fabs(ndc.x()) <= 1 && std::fabs(ndc.y()) <= 1;
        }
        CHECK(inside);
        // Near and far frame the scene box itself.
        Corners(c.lo, c.hi, corners);
        bool depthInside = true;
        for (const Point& p : corners)
            depthInside = depthInside && std::fabs(Ndc(camera, p).z()) <= 1;
        CHECK(depthInside);
        // The box's centre sits on the view axis.
        const Point e = camera.TransformToEye(centre);
        CHECK(std::fabs(e.x) < 1e-3 * camera.GetDistance());
        CHECK(std::fabs(e.y) < 1e-3 * camera.GetDistance());
        // A camera much too far away would also pass the checks above, so the measure has to be
        // close to zero as well. Under a distance of 1 eye space is scaled and the measure is no
        // longer in scene units, so it is skipped.
        if (camera.GetDistance() >= 1)
            CHECK(std::fabs(FitMeasure(camera, lo, hi, c.width, c.height)) < 1e-4 * camera.GetDistance());
    }
}

TEST_CASE("orbit camera: zooming at a pixel keeps that spot near the cursor, at the centre only the distance "
          "changes")
{
    const int w = 400, h = 300;
    auto make = [&] {
        vxCamera camera;
        camera.Resize(w, h);
        camera.SetBounds(Box(Point(0, 0, 0), Point(100, 80, 10)));
        camera.FitToBounds();
        return camera;
    };

    vxCamera centred = make();
    const Point panBefore = centred.GetPan();
    const double distanceBefore = centred.GetDistance();
    // The pixel (200, 150) is the centre of the view, so no pan is needed to hold the spot, and
    // -50 steps divide the distance by 1.5.
    centred.ZoomAt(-50, w / 2, h / 2);
    CHECK((centred.GetPan() == panBefore));
    CHECK(centred.GetDistance() == doctest::Approx(distanceBefore / 1.5));

    // The scene point under a cursor off the centre, on the box's top.
    const int x = 330, y = 60;
    vxCamera probe = make();
    Point spot;
    // The plane is z - 10 = 0, the top of the box.
    REQUIRE(probe.PickOnPlane(x, y, Plane(0, 0, 1, -10), spot));
    const QPointF start = Pixel(probe, spot, w, h);
    CHECK(start.x() == doctest::Approx(x).epsilon(0.01));
    CHECK(start.y() == doctest::Approx(y).epsilon(0.01));

    vxCamera plain = make();
    plain.Zoom(-50);
    vxCamera at = make();
    at.ZoomAt(-50, x, y);
    const QPointF drifted = Pixel(plain, spot, w, h), kept = Pixel(at, spot, w, h);
    const auto away = [&](const QPointF& p) { return std::hypot(p.x() - x, p.y() - y); };
    // The spot need not stay exactly under the cursor; after the same zoom it must end less than
    // half as far away as with plain Zoom.
    CHECK(away(kept) < away(drifted) / 2);
}

TEST_CASE("orbit camera: a drag turns by the arctangent view height; reset keeps the distance")
{
    vxCamera camera;
    camera.Resize(400, 400);
    const double distance = camera.GetDistance();
    camera.Rotate(0, 0);
    CHECK(camera.GetXAngle() == 0);
    CHECK(camera.GetZAngle() == 0);
    CHECK(camera.GetDistance() == distance);

    // One pixel of a 400-pixel-high view turns by about 0.182 degrees, a drag over the full height
    // by 71.55 (the tangent would give 72.25).
    camera.Rotate(0, 1);
    // The turn is not proportional to the drag: 400 times 0.18236 would be 72.94, not 71.555, so
    // both a short and a long drag are checked.
    CHECK(camera.GetXAngle() == doctest::Approx(0.18236).epsilon(1e-4));
    camera.SetRotation(0, 0);
    camera.Rotate(0, 400);
    CHECK(camera.GetXAngle() == doctest::Approx(71.555).epsilon(1e-4));
    camera.Rotate(400, 0);
    CHECK(camera.GetZAngle() == doctest::Approx(71.555).epsilon(1e-4));
    // Neither angle is wrapped.
    for (int i = 0; i < 5; ++i)
        camera.Rotate(0, 400);
    // Six drags of 400 pixels have added up by now, 6 * 71.555 = 429.3 degrees.
    CHECK(camera.GetXAngle() > 360);

    camera.Zoom(-60);
    camera.Pan(30, -20);
    const double zoomed = camera.GetDistance();
    camera.ResetView();
    CHECK(camera.GetDistance() == zoomed);
    CHECK(camera.GetXAngle() == 0);
    CHECK(camera.GetZAngle() == 0);
    CHECK((camera.GetPan() == Point()));
}

TEST_CASE("orbit camera: mouse input and fits before the first resize leave a usable camera")
{
    vxCamera camera;
    camera.SetBounds(Box(Point(0, 0, 0), Point(50, 50, 5)));
    camera.Rotate(10, 10);
    camera.Pan(10, 10);
    camera.ZoomAt(20, 5, 5);
    camera.FitToBounds();
    CHECK(std::isfinite(camera.GetDistance()));
    // Without a view height there is nothing to measure pixels against, so Rotate and Pan must
    // leave angles and pan at zero. ZoomAt may change the distance but not the pan.
    CHECK(camera.GetXAngle() == 0);
    CHECK(camera.GetZAngle() == 0);
    CHECK((camera.GetPan() == Point()));
    Point a, b;
    CHECK_FALSE(camera.GetEyeRay(0, 0, a, b));
    // Once sized, the same fit shows the box.
    camera.Resize(200, 100);
    camera.FitToBounds();
    const QVector3D ndc = Ndc(camera, Point(50, 50, 5));
    CHECK(std::fabs(ndc.x()) <= 1);
    CHECK(std::fabs(ndc.y()) <= 1);
}

TEST_CASE("orbit camera: centring close in puts the point on the view axis")
{
    for (double distance : {0.5, 0.1, 2.0}) {
        vxCamera camera;
        camera.Resize(300, 200);
        camera.SetBounds(Box(Point(0, 0, 0), Point(4, 4, 1)));
        camera.SetRotation(25, -40);
        camera.Dolly(distance - camera.GetDistance());
        const Point p(3, 1, 0.5);
        camera.CenterOn(p);
        const Point e = camera.TransformToEye(p);
        INFO("distance " << distance);
        CHECK(std::fabs(e.x) < 1e-5);
        CHECK(std::fabs(e.y) < 1e-5);
    }
}

TEST_CASE("orbit camera: picking finds the plane point under the pixel between near and far")
{
    vxCamera camera;
    camera.Resize(640, 480);
    camera.SetBounds(Box(Point(0, 0, 0), Point(200, 100, 20)));
    camera.SetRotation(35, -50);
    camera.FitToBounds();
    // The frustum comes from the camera's own matrices, with no OpenGL context anywhere.
    CHECK(camera.GetFrustum().IsInitialized());

    // Pixels over the box's top: the ray from near to far crosses it there.
    for (const Point& onTop : {Point(100, 50, 20), Point(20, 80, 20), Point(190, 5, 20)}) {
        const QPointF pixel = Pixel(camera, onTop, 640, 480);
        // Mouse pixels are whole numbers, so rounding moves the ray by up to half a pixel on each
        // axis. The hit is therefore compared closely with the rounded pixel, but with the
        // original point only to within 2 units.
        const int x = int(std::lround(pixel.x())), y = int(std::lround(pixel.y()));
        Point hit;
        REQUIRE(camera.PickOnPlane(x, y, Plane(0, 0, 1, -20), hit));
        CHECK(hit.z == doctest::Approx(20));
        const QPointF back = Pixel(camera, hit, 640, 480);
        CHECK(std::fabs(back.x() - x) < 0.01);
        CHECK(std::fabs(back.y() - y) < 0.01);
        CHECK(hit.Distance2D(onTop) < 2.0);
    }
    // Far outside the box the near and far planes end the ray before it reaches the plane.
    Point missed;
    CHECK_FALSE(camera.PickOnPlane(10, 470, Plane(0, 0, 1, -20), missed));
    // A plane behind the eye meets the line, not the ray between near and far.
    Point hit;
    Point up, right, back;
    camera.GetAxes(up, right, back);
    // The eye sits one distance along back from the centre, so this point lies two distances
    // behind it. The plane through it is square to the view axis, and its fourth value is minus
    // the dot product of normal and point.
    const Point eyeSide = camera.GetBounds().GetCenter() + back * (camera.GetDistance() * 3);
    CHECK_FALSE(camera.PickOnPlane(
        320, 240,
        Plane(back.x, back.y, back.z, -(back.x * eyeSide.x + back.y * eyeSide.y + back.z * eyeSide.z)), hit));
}
