#include "GeometryUtils.h"

#include "geom/Bezier.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using Points = std::vector<Point2d>;

void CheckPoint(const Point2d& actual, const Point2d& expected)
{
    CHECK(actual.x == doctest::Approx(expected.x));
    CHECK(actual.y == doctest::Approx(expected.y));
}

// Every segment starts where the previous one ended; the first starts at `front`, the last ends
// at `back`.
void CheckChain(const CurveFit& fit, const Point2d& front, const Point2d& back)
{
    REQUIRE(!fit.points.empty());
    REQUIRE(fit.points.size() % 4 == 0);
    CHECK(fit.points.front().IsIdentical(front));
    CHECK(fit.points.back().IsIdentical(back));
    for (std::size_t i = 4; i < fit.points.size(); i += 4)
        CHECK(fit.points[i].IsIdentical(fit.points[i - 1]));
}

} // namespace

TEST_CASE("rebuildCurve of two points and of one")
{
    const CurveFit two = rebuildCurve({{0, 0}, {3, 6}}, 0.1);
    REQUIRE(two.points.size() == 4);
    CheckPoint(two.points[0], {0, 0});
    CheckPoint(two.points[1], {1, 2});
    CheckPoint(two.points[2], {2, 4});
    CheckPoint(two.points[3], {3, 6});
    CHECK(two.error == 0);

    for (const Points& few : {Points{}, Points{{1, 1}}}) {
        const CurveFit fit = rebuildCurve(few, 0.1);
        CHECK(fit.points.empty());
        CHECK(fit.error == 0);
    }
}

TEST_CASE("rebuildCurve of points on a line is one segment on that line")
{
    Points line;
    for (int i = 0; i <= 10; ++i)
        line.emplace_back(i * 2.0, i * 1.0 + 5);
    const CurveFit fit = rebuildCurve(line, 0.01);
    REQUIRE(fit.points.size() == 4);
    for (const Point2d& p : fit.points)
        CHECK(p.y == doctest::Approx(p.x / 2 + 5));
    CHECK(fit.error < 1e-20);
}

TEST_CASE("rebuildCurve splits until within the tolerance")
{
    // A tent is split until every piece lies within the tolerance; the apex is a sharp turn
    // that only a joint can follow.
    const Points tent{{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 0}, {5, 0}, {6, 0}};
    const CurveFit fit = rebuildCurve(tent, 0.05);
    CheckChain(fit, tent.front(), tent.back());
    CHECK(fit.points.size() > 4);
    CHECK(fit.error < 0.05 * 0.05);
    bool apexIsJoint = false;
    for (std::size_t i = 3; i + 1 < fit.points.size(); i += 4)
        apexIsJoint = apexIsJoint || fit.points[i].IsIdentical(tent[3]);
    CHECK(apexIsJoint);

    // Within the tolerance: one segment, and the error is that of its worst point.
    const Points gentle{{0, 0}, {1, 0.2}, {2, 0.3}, {3, 0.2}, {4, 0}};
    const CurveFit one = rebuildCurve(gentle, 1.0);
    CHECK(one.points.size() == 4);
    CHECK(one.error > 0);
    CHECK(one.error < 1.0);
    // The same points at a tolerance just below the first fit's error are split.
    const CurveFit tighter = rebuildCurve(gentle, std::sqrt(one.error) * 0.999);
    CHECK(tighter.points.size() > 4);
    CHECK(rebuildCurve(gentle, std::sqrt(one.error) * 1.001).points.size() == 4);
}

TEST_CASE("rebuildCurveRange fits the points between two indices")
{
    Points p;
    for (int i = 0; i < 20; ++i)
        p.emplace_back(i, std::sin(i * 0.3) * 4);
    const CurveFit range = rebuildCurveRange(p, 5, 12, 0.05);
    CheckChain(range, p[5], p[12]);
    const Points part(p.begin() + 5, p.begin() + 13);
    const CurveFit same = rebuildCurve(part, 0.05);
    REQUIRE(same.points.size() == range.points.size());
    for (std::size_t i = 0; i < same.points.size(); ++i)
        CHECK(same.points[i].IsIdentical(range.points[i]));
    CHECK(same.error == range.error);

    struct Case
    {
        int first, last;
    } refused[] = {{-1, 5}, {5, 5}, {6, 5}, {0, 20}, {19, 25}};
    for (const Case& c : refused) {
        CAPTURE(c.first);
        CAPTURE(c.last);
        CHECK(rebuildCurveRange(p, c.first, c.last, 0.1).points.empty());
    }
    CHECK(rebuildCurveRange({{0, 0}}, 0, 0, 0.1).points.empty());
}

TEST_CASE("rebuildCurve fits a piece without a tangent direction as a straight segment")
{
    // Equal first points: no start tangent. The whole run becomes its chord, and the error says
    // how far the points stray from it.
    const Points startRepeat{{0, 0}, {0, 0}, {5, 2}, {10, 0}};
    const CurveFit fit = rebuildCurve(startRepeat, 0.1);
    REQUIRE(fit.points.size() == 4);
    CheckPoint(fit.points[1], {10.0 / 3, 0});
    CheckPoint(fit.points[2], {20.0 / 3, 0});
    CHECK(fit.error == doctest::Approx(4));

    // Equal neighbours around the worst point (a spike out and back): both halves are chords.
    const Points spike{{0, 0}, {1, 0}, {2, 0}, {2, 5}, {2, 0}, {3, 0}, {4, 0}};
    const CurveFit sp = rebuildCurve(spike, 0.1);
    CheckChain(sp, spike.front(), spike.back());
    CHECK(sp.points.size() == 8);
    CHECK(sp.points[3].IsIdentical(spike[3]));

    // All points equal.
    const CurveFit same = rebuildCurve({{2, 2}, {2, 2}, {2, 2}}, 0.1);
    REQUIRE(same.points.size() == 4);
    for (const Point2d& p : same.points)
        CHECK(p.IsIdentical(Point2d(2, 2)));
    CHECK(same.error == 0);
}

TEST_CASE("rebuildCurve of a sampled sine stays within its tolerance, judged by numpy")
{
    Points sine;
    for (int i = 0; i < 200; ++i) {
        const double x = i * 0.1;
        sine.emplace_back(x, 3 * std::sin(x));
    }
    for (const double tol : {0.5, 0.05, 0.01}) {
        CAPTURE(tol);
        const CurveFit fit = rebuildCurve(sine, tol);
        CheckChain(fit, sine.front(), sine.back());
        CHECK(fit.error < tol * tol);
        std::ostringstream in;
        in.precision(17);
        in << tol << "\n";
        for (const Point2d& p : sine)
            in << p.x << " " << p.y << "\n";
        in << "--\n";
        for (const Point2d& p : fit.points)
            in << p.x << " " << p.y << "\n";
        const auto r = tsupport::RunPython(
            "import sys, numpy as np\n"
            "head, rest = sys.stdin.read().split('--\\n')\n"
            "lines = head.split('\\n')\n"
            "tol = float(lines[0])\n"
            "samples = np.array([[float(v) for v in l.split()] for l in lines[1:] if l])\n"
            "ctrl = np.array([[float(v) for v in l.split()] for l in rest.split('\\n') if l]).reshape(-1, 4, "
            "2)\n"
            "t = np.linspace(0, 1, 1001)[:, None]\n"
            "curve = np.concatenate([(1-t)**3*c[0] + 3*(1-t)**2*t*c[1] + 3*(1-t)*t**2*c[2] + t**3*c[3] for c "
            "in ctrl])\n"
            "d = np.sqrt(((samples[:, None, :] - curve[None, :, :])**2).sum(-1)).min(1)\n"
            "# the curve's own distance from the sine it replaces\n"
            "xs = np.linspace(samples[0, 0] - 1, samples[-1, 0] + 1, 16001)\n"
            "sine = np.stack([xs, 3*np.sin(xs)], 1)\n"
            "off = max(np.sqrt(((c[None, :] - sine)**2).sum(-1)).min() for c in curve[::5])\n"
            "print(int(d.max() <= tol), int(off <= tol * 1.05), off, len(ctrl))\n",
            {}, in.str());
        REQUIRE(r.exitCode == 0);
        std::istringstream out(r.out);
        int samplesWithin = 0, curveWithin = 0, segments = 0;
        double off = 0;
        out >> samplesWithin >> curveWithin >> off >> segments;
        CAPTURE(off);
        CHECK(samplesWithin == 1);
        CHECK(curveWithin == 1);
        CHECK(segments == int(fit.points.size() / 4));
    }
}
