#include "geom/CircleFit.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<Point2d> Ring(double cx, double cy, double r, int n)
{
    std::vector<Point2d> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        out.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return out;
}

// Vertices only: what a caller without the midpoint term passes.
double VertexSpread(const std::vector<Point2d>& points, const Point2d& c)
{
    double mean = 0;
    for (const Point2d& p : points)
        mean += p.Distance(c);
    mean /= double(points.size());
    double e = 0;
    for (const Point2d& p : points)
        e += std::fabs(p.Distance(c) - mean);
    return e / double(points.size());
}

} // namespace

TEST_CASE("FitCircleOnGrid takes its measure, point minimum and gap rule from the caller")
{
    vx::CircleFitRules rules;
    rules.error = VertexSpread;
    rules.minPoints = 8;
    rules.gapFactor = 1.75;
    // An 8-gon passes with the vertex measure and a minimum of 8, not with one of 9.
    const std::vector<Point2d> octagon = Ring(2, 3, 10, 8);
    vx::CircleFitResult fit = vx::FitCircleOnGrid(octagon, 0.1, rules);
    CHECK(fit.isCircle);
    CHECK(fit.centre.Distance({2, 3}) < 0.05);
    CHECK(fit.radius == doctest::Approx(10).epsilon(0.01));
    rules.minPoints = 9;
    CHECK_FALSE(vx::FitCircleOnGrid(octagon, 0.1, rules).isCircle);

    // The midpoint measure refuses the same coarse polygon.
    rules.minPoints = 8;
    rules.error = vx::CircleErrorWithMidpoints;
    CHECK_FALSE(vx::FitCircleOnGrid(octagon, 0.1, rules).fitted);

    // A wider gap factor lets a missing vertex through.
    std::vector<Point2d> gap = Ring(0, 0, 10, 64);
    gap.erase(gap.begin() + 5);
    fit = vx::FitCircleOnGrid(gap, 0.1, rules);
    CHECK(fit.fitted);
    CHECK_FALSE(fit.isCircle);
    rules.gapFactor = 2.5;
    CHECK(vx::FitCircleOnGrid(gap, 0.1, rules).isCircle);

    // No measure, no points: no circle.
    rules.error = nullptr;
    CHECK_FALSE(vx::FitCircleOnGrid(gap, 0.1, rules).fitted);
    rules.error = VertexSpread;
    rules.minPoints = 0;
    CHECK_FALSE(vx::FitCircleOnGrid({}, 0.1, rules).fitted);
}

TEST_CASE("FitCircleOnGrid searches 20 x 20 candidates about the middle of the bounds")
{
    // A measure that prefers one chosen point shows which candidates are tried.
    vx::CircleFitRules rules;
    rules.minPoints = 16;
    const std::vector<Point2d> ring = Ring(0, 0, 10, 32);
    const double step = 0.25 * 0.1;
    for (const Point2d& target : {Point2d(-10 * step, 9 * step), Point2d(9 * step, -10 * step)}) {
        rules.error = [&](const std::vector<Point2d>&, const Point2d& c) {
            return c.Distance(target) * 1e-3;
        };
        const vx::CircleFitResult fit = vx::FitCircleOnGrid(ring, 0.1, rules);
        CHECK(fit.centre.Distance(target) < 1e-12);
    }
    // A candidate beyond the grid is never reached: the nearest grid corner wins.
    const Point2d outside(20 * step, 20 * step);
    rules.error = [&](const std::vector<Point2d>&, const Point2d& c) { return c.Distance(outside) * 1e-3; };
    CHECK(vx::FitCircleOnGrid(ring, 0.1, rules).centre.Distance({9 * step, 9 * step}) < 1e-12);
    // Equal scores keep the middle itself, the first candidate.
    rules.error = [](const std::vector<Point2d>&, const Point2d&) { return 0.0; };
    CHECK(vx::FitCircleOnGrid(ring, 0.1, rules).centre.Distance({0, 0}) < 1e-12);
}
