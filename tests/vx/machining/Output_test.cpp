/*
 * Checks the default behaviour of the base class that receives tool moves, above all how it turns
 * an arc into straight moves. Small receivers override a few calls and store what reaches them, so
 * a test can call one method and see which others it ends in. Arc points are compared with exact
 * end points and expected counts, and one quarter arc is also measured by a Python script.
 */
#include "machining/NullOutput.h"
#include "machining/Tool.h"

#include "geom/Transform.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the calls that matter here; everything else is the null receiver's.
class Recorder : public CNullOutput
{
public:
    using COutput::Comment;

    // The text form of z lets a drill and a plunge be compared as strings, which shows that the
    // first is passed on to the second.
    void Plunge(double z) override { calls.push_back("plunge " + std::to_string(z)); }
    // Flattened arcs arrive here one point at a time, so this list is the whole result of a
    // flattening.
    void Linear(const Point& p) override { points.push_back(p); }

    std::vector<std::string> calls;
    std::vector<Point> points;
};

// Writes comments, through the const char* form only.
class Commenter : public Recorder
{
public:
    using COutput::Comment;
    // Overriding one overload hides the others of that name, hence the using declaration above.
    // The std::string form is not overridden and has to reach this one through the base class.
    bool Comment(const char* text) override
    {
        calls.push_back(std::string("comment ") + text);
        return accept;
    }
    // The answer to give, so that a test can see whether it comes back through the forwarding
    // call.
    bool accept = true;
};

// A fresh receiver for each arc, so points of an earlier arc cannot mix in.
std::vector<Point> Flatten(const Point& c, const Point& s, const Point& e, bool ccw, double tolerance)
{
    Recorder r;
    r.ArcToLines(c, s, e, ccw, tolerance);
    return r.points;
}

// 17 significant digits bring a double back unchanged, which the script needs for its 1e-12 check
// of the angle and its exact check of z.
std::string PointsText(const std::vector<Point>& points)
{
    std::ostringstream out;
    out.precision(17);
    for (const Point& p : points)
        out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    return out.str();
}

} // namespace

TEST_CASE("move stream: defaults of the base class")
{
    Recorder plain;
    COutput& out = plain;
    out.Drill(-1.5);
    plain.Plunge(-1.5);
    // REQUIRE, because the next line reads both entries.
    REQUIRE(plain.calls.size() == 2);
    CHECK(plain.calls[0] == plain.calls[1]);

    CHECK(out.SetTool(CTool::MakeDefault101()));
    CHECK(out.SetStock(vx::Transform3d(), nullptr));
    CHECK(out.Begin());
    CHECK_FALSE(out.Comment("not written"));
    CHECK_FALSE(out.Comment(std::string("not written")));
    out.SetBounds(Point(0, 0, 0), Point(1, 1, 1));
    out.SetToolpathIndex(3);
    // Still the two entries from before: none of the calls above ends in a plunge or a drill.
    CHECK(plain.calls.size() == 2);

    for (bool accept : {true, false}) {
        Commenter c;
        c.accept = accept;
        COutput& o = c;
        CHECK(o.Comment(std::string("Toolpath: Pocket 1")) == accept);
        CHECK(o.Comment("Toolpath: Pocket 1") == accept);
        REQUIRE(c.calls.size() == 2);
        CHECK(c.calls[0] == "comment Toolpath: Pocket 1");
        CHECK(c.calls[1] == c.calls[0]);
    }
}

TEST_CASE("move stream: a quarter arc of radius 10 flattens into 113 points within the tolerance")
{
    const Point centre(5, -3, -2);
    const Point a = centre + Point(10, 0, 7); // the ends' own Z is not the arc's
    const Point b = centre + Point(0, 10, 1);
    const auto ccw = Flatten(centre, a, b, true, 0.001);
    const auto cw = Flatten(centre, b, a, false, 0.001);
    // The step is acos(9.999 / 10), about 0.014142 radians. A quarter turn holds 111.07 of them,
    // rounded up to 112 equal steps, and the start makes 113 points.
    REQUIRE(ccw.size() == 113);
    REQUIRE(cw.size() == 113);
    CHECK(ccw.front().IsIdentical(Point(a.x, a.y, centre.z)));
    CHECK(ccw.back().IsIdentical(Point(b.x, b.y, centre.z)));
    CHECK(cw.front().IsIdentical(Point(b.x, b.y, centre.z)));
    CHECK(cw.back().IsIdentical(Point(a.x, a.y, centre.z)));

    // Every vertex on the circle, every chord within the tolerance of it, the angle moving one
    // way by a quarter turn in all; the counter-clockwise points first, then the clockwise ones.
    const char* script = R"PY(
import sys, numpy as np
cx, cy, cz, r, tol = map(float, sys.argv[1:6])
first = int(sys.argv[6])
allp = np.loadtxt(sys.stdin)
for p, sign in ((allp[:first], 1), (allp[first:], -1)):
    d = np.hypot(p[:, 0] - cx, p[:, 1] - cy)
    mid = (p[1:, :2] + p[:-1, :2]) / 2
    sag = r - np.hypot(mid[:, 0] - cx, mid[:, 1] - cy)
    ang = np.unwrap(np.arctan2(p[:, 1] - cy, p[:, 0] - cx))
    steps = np.diff(ang) * sign
    ok = (np.abs(d - r).max() <= tol and sag.max() <= tol and np.all(p[:, 2] == cz)
          and np.all(steps > 0) and abs(abs(ang[-1] - ang[0]) - np.pi / 2) < 1e-12)
    print('ok' if ok else 'bad %g %g %g' % (np.abs(d - r).max(), sag.max(), steps.min()))
)PY";
    // Both arcs go in as one stream; the count of the first tells the script where to split it. It
    // prints one line per arc.
    auto r = tsupport::RunPython(script, {"5", "-3", "-2", "10", "0.001", std::to_string(ccw.size())},
                                 PointsText(ccw) + PointsText(cw));
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    CHECK(r.out == "ok\nok\n");
}

TEST_CASE("move stream: arc flattening counts and degenerate arcs")
{
    const Point c(0, 0, 1);
    const Point e0(10, 0, 0), e90(0, 10, 0), e180(-10, 0, 0);
    struct Case
    {
        const char* what;
        Point start, end;
        bool ccw;
        double tolerance;
        // The sweep divided by the step, rounded up, plus one for the start. For the half turn
        // with tolerance 10 the step is 1 and 3.14 becomes 4, so 5 points; with tolerance 0 the
        // step is 0.5 and 6.28 becomes 7, so 8. Equal ends mean a full turn counter-clockwise but
        // no sweep clockwise. An end on the centre leaves no direction to measure an angle from,
        // and nothing is sent.
        std::size_t count;
    };
    // Step acos((r - tol) / r); at or beyond the radius one radian; a step that is not
    // positive (tolerance 0 or negative) half a radian.
    const Case cases[] = {
        {"half turn, tolerance equal to the radius", e0, e180, true, 10.0, 5},
        {"half turn, tolerance just below the radius", e0, e180, true, 9.99, 4},
        {"half turn, tolerance 0", e0, e180, true, 0.0, 8},
        {"half turn, negative tolerance", e0, e180, true, -1.0, 8},
        {"three quarters the long way round", e90, e0, true, 10.0, 6},
        {"clockwise quarter", e90, e0, false, 10.0, 3},
        {"full turn counter-clockwise", e0, e0, true, 10.0, 8},
        {"zero sweep clockwise", e0, e0, false, 10.0, 1},
        {"end on the centre", e0, c, true, 0.001, 0},
        {"start on the centre", c, e0, false, 0.001, 0},
    };
    for (const Case& k : cases) {
        CAPTURE(std::string(k.what));
        const auto points = Flatten(c, k.start, k.end, k.ccw, k.tolerance);
        CHECK(points.size() == k.count);
        // An empty result is right for arcs with an end on the centre, and it has no front to look
        // at.
        if (points.empty())
            continue;
        CHECK(points.front().IsIdentical(Point(k.start.x, k.start.y, c.z)));
        if (points.size() > 1)
            CHECK(points.back().IsIdentical(Point(k.end.x, k.end.y, c.z)));
    }

    // The radius comes from the end; the points between the ends lie on that circle.
    const auto circle = Flatten(c, Point(3, 4, 0), Point(6, 8, 0), true, 0.001); // one direction
    const double step = std::acos((10.0 - 0.001) / 10.0);
    // 2 * pi / 0.014142 is about 444.3, so 445 steps and 446 points.
    CHECK(circle.size() == static_cast<std::size_t>(std::ceil(2 * M_PI / step)) + 1);
    CHECK(circle.front().IsIdentical(Point(3, 4, 1)));
    CHECK(circle.back().IsIdentical(Point(6, 8, 1)));
    // Leaves out both ends: the start is passed on as given, at distance 5, and would fail.
    for (std::size_t i = 1; i + 1 < circle.size(); ++i)
        CHECK(std::fabs(circle[i].Distance2D(c) - 10.0) < 1e-9);
}
