#include "geom/ViewFrustum.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

// A current context with fixed-function matrices for the length of a test.
struct GLFixture
{
    QOffscreenSurface surface;
    QOpenGLContext context;

    GLFixture()
    {
        surface.create();
        REQUIRE(context.create());
        REQUIRE(context.makeCurrent(&surface));
    }
    ~GLFixture() { context.doneCurrent(); }
};

// The frustum's planes from the view parameters alone: numpy builds the perspective and look-at
// matrices by their textbook definitions and extracts the planes as rows of P·V.
const char* kReference = R"(
import sys
import numpy as np
fovy, aspect, near, far = (float(v) for v in sys.argv[1:5])
eye, centre, up = (np.array([float(v) for v in sys.argv[i:i + 3]]) for i in (5, 8, 11))
f = 1.0 / np.tan(np.radians(fovy) / 2)
P = np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
              [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])
fw = (centre - eye) / np.linalg.norm(centre - eye)
s = np.cross(fw, up); s /= np.linalg.norm(s)
u = np.cross(s, fw)
V = np.identity(4)
V[0, :3], V[1, :3], V[2, :3] = s, u, -fw
V[:3, 3] = -V[:3, :3] @ eye
M = P @ V
planes = {'left': M[3] + M[0], 'right': M[3] - M[0], 'bottom': M[3] + M[1],
          'top': M[3] - M[1], 'near': M[3] + M[2], 'far': M[3] - M[2]}
for name in ('left', 'right', 'bottom', 'top', 'near', 'far'):
    p = planes[name]
    n = np.linalg.norm(p[:3])
    print(name, *('%.12g' % v for v in (*(p[:3] / n), p[3] / n)))
)";

} // namespace

TEST_CASE("ViewFrustum GL: perspective look-at view agrees with an independent extraction")
{
    GLFixture gl;
    struct View
    {
        double fovy, aspect, near, far;
        double eye[3], centre[3], up[3];
    };
    const View views[] = {
        {45, 4.0 / 3.0, 1, 1000, {120, -80, 60}, {0, 0, 0}, {0, 0, 1}},
        {30, 1.0, 0.5, 200, {-5, 10, 40}, {10, 10, -3}, {0, 1, 0}},
        {70, 16.0 / 9.0, 10, 5000, {300, 400, 250}, {50, 60, -20}, {0, 0, 1}},
    };
    for (const View& v : views) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(v.fovy, v.aspect, v.near, v.far);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(v.eye[0], v.eye[1], v.eye[2], v.centre[0], v.centre[1], v.centre[2], v.up[0], v.up[1],
                  v.up[2]);
        REQUIRE(glGetError() == GL_NO_ERROR);

        vxGL::CViewFrustum f;
        REQUIRE(f.Update());
        REQUIRE(f.IsInitialized());

        const Point eyeAt(v.eye);
        Point eye;
        REQUIRE(f.GetEyePoint(eye));
        CAPTURE(eye);
        CHECK(eye.Distance(eyeAt) < 1e-4 * (eyeAt.Length() + v.far / 100));

        std::vector<std::string> args;
        for (double x : {v.fovy, v.aspect, v.near, v.far})
            args.push_back(std::to_string(x));
        for (const double* a : {v.eye, v.centre, v.up})
            for (int i = 0; i < 3; ++i)
                args.push_back(std::to_string(a[i]));
        const auto ref = tsupport::RunPython(kReference, args);
        REQUIRE_MESSAGE(ref.exitCode == 0, ref.err);

        std::istringstream lines(ref.out);
        std::string name;
        double a, b, c, d;
        int seen = 0;
        while (lines >> name >> a >> b >> c >> d) {
            CAPTURE(name);
            const Plane p = name == "left"     ? f.GetLeftPlane()
                            : name == "right"  ? f.GetRightPlane()
                            : name == "bottom" ? f.GetBottomPlane()
                            : name == "top"    ? f.GetTopPlane()
                            : name == "near"   ? f.GetNearPlane()
                                               : f.GetFarPlane();
            CHECK(p.N.Distance(Point(a, b, c)) < 1e-5);
            // Same plane: N·X + d = 0 for our point on it. Relative to the plane's distance, since
            // the matrices are single precision; the far plane comes from the difference of two
            // nearly equal rows and loses most (far / near times the rounding).
            CHECK(std::fabs(p.N.x * p.P.x + p.N.y * p.P.y + p.N.z * p.P.z + d) < 2e-4 * (1 + std::fabs(d)));
            ++seen;
        }
        CHECK(seen == 6);
    }
}

TEST_CASE("ViewFrustum GL: orthographic view and no current context")
{
    GLFixture gl;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-50, 50, -30, 30, 1, 400);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(100, 80, 120, 0, 0, 0, 0, 0, 1);

    vxGL::CViewFrustum f;
    REQUIRE(f.Update());
    Point eye(1, 2, 3);
    CHECK(f.GetEyePoint(eye));
    CHECK(eye.IsIdentical(Point(1, 2, 3)));
    // The left plane lies 50 to the side of the view axis.
    CHECK(std::fabs(f.GetLeftPlane().Distance(Point(0, 0, 0)) - 50) < 1e-3);

    gl.context.doneCurrent();
    vxGL::CViewFrustum unset;
    CHECK_FALSE(unset.Update());
    CHECK_FALSE(unset.IsInitialized());
}
