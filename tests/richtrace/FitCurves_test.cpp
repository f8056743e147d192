#include "richtrace/FitCurves.h"

#include <QPainterPath>

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

using namespace RichTrace;

namespace {

using Poly = std::vector<Point2d>;

CurveOptions Options(double cornerAngle, bool enabled = true)
{
    return {enabled, cornerAngle, 15, 1.0};
}

Poly RegularPolygon(int n, double radius)
{
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        p.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return p;
}

void CheckEnds(const FittedOutline& out, const Poly& expected)
{
    REQUIRE(out.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(out[i].end == expected[i]);
    }
}

std::size_t CountLines(const FittedOutline& out)
{
    std::size_t lines = 0;
    for (const CurveSegment& s : out)
        lines += s.isLine;
    return lines;
}

} // namespace

TEST_CASE("ResamplePoint fills gaps of two spacings and more")
{
    struct Case
    {
        double gap;
        std::size_t added; // points appended, the given one included
    } cases[] = {{0, 1}, {14.9, 1}, {29.9, 1}, {30, 2}, {44.9, 2}, {45, 3}, {150, 10}};
    for (const Case& c : cases) {
        CAPTURE(c.gap);
        std::vector<Point2d> pts{{0, 0}};
        ResamplePoint(pts, Point2d(0, c.gap), 15);
        REQUIRE(pts.size() == 1 + c.added);
        CHECK(pts.back().IsIdentical(Point2d(0, c.gap)));
        for (std::size_t i = 1; i < pts.size(); ++i)
            CHECK(pts[i].y - pts[i - 1].y == doctest::Approx(c.gap / double(c.added)));
    }
    std::vector<Point2d> empty;
    ResamplePoint(empty, Point2d(100, 0), 15);
    CHECK(empty.size() == 1);
}

TEST_CASE("FitCurves with fitting off gives the polygon as lines")
{
    const FittedOutline out = FitCurves({{0, 0}, {10, 0}, {0, 10}}, Options(110, false));
    CheckEnds(out, {{0, 0}, {10, 0}, {0, 10}, {0, 0}});
    CHECK(CountLines(out) == 4);
    for (const CurveSegment& s : out)
        CHECK((s.control1.IsIdentical(Point2d()) && s.control2.IsIdentical(Point2d())));
    CHECK(LinePolygon({{0, 0}, {1, 1}}).empty());
}

TEST_CASE("FitCurves keeps the corners of a square as lines")
{
    const Poly square{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const FittedOutline out = FitCurves(square, Options(110));
    CheckEnds(out, {{20, 0}, {20, 20}, {0, 20}, {0, 0}, {20, 0}});
    CHECK(CountLines(out) == 5);

    const QPainterPath path = ToPainterPath(out);
    REQUIRE(path.elementCount() >= 5);
    CHECK(path.elementAt(0).isMoveTo());
    CHECK(path.elementAt(0).x == 20);
    CHECK(path.elementAt(0).y == 0);
    CHECK(path.boundingRect() == QRectF(0, 0, 20, 20));
    CHECK(path.contains(QPointF(10, 10)));
}

TEST_CASE("FitCurves turns a 12-gon without corners into one closed run of cubics")
{
    const Poly gon = RegularPolygon(12, 50);
    const FittedOutline out = FitCurves(gon, Options(110));
    REQUIRE(out.size() >= 2);
    CHECK(out[0].isLine);
    CHECK(out[0].end.IsIdentical(gon[0]));
    for (std::size_t i = 1; i < out.size(); ++i)
        CHECK(!out[i].isLine);
    CHECK(out.back().end == gon[0]);

    // The painter path is a closed cubic outline that stays near the circle.
    const QPainterPath path = ToPainterPath(out);
    for (double t = 0; t <= 1.0; t += 0.01) {
        const QPointF q = path.pointAtPercent(t);
        CHECK(std::hypot(q.x(), q.y()) == doctest::Approx(50).epsilon(0.03));
    }
}

TEST_CASE("FitCurves: the corner angle decides, 3.14159 standing for pi")
{
    // A square whose bottom edge is bent at its midpoint by `bend` degrees: when that vertex is
    // a corner every span joins two neighbouring corners and the outline is all lines;
    // otherwise the bottom span holds three points and is fitted with a cubic.
    auto bentSquare = [](double bendDegrees) {
        const double b = 50 * std::tan(bendDegrees * M_PI / 360);
        return Poly{{0, 0}, {50, -b}, {100, 0}, {100, 100}, {0, 100}};
    };
    struct Case
    {
        double cornerAngle;
        double bend;
        std::size_t lines; // 6 records when all are lines, else 4 and cubics
    } cases[] = {
        {200, 0.0, 4},                    // perfectly straight: cos 180° is not above the limit
        {200, 0.0003, 6},                 // bent more than the 0.00015° that 3.14159 leaves
        {200, 0.0001, 4},                 // bent less
        {180, 0.0003, 6}, {170, 9.0, 4},  // an angle of 171° is no corner below 170°
        {170, 11.0, 6},   {136, 90.0, 6}, // the bend leaves angles of 90° and 135°
        {0, 0.0003, 1},   {-5, 90.0, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.cornerAngle);
        CAPTURE(c.bend);
        const FittedOutline out = FitCurves(bentSquare(c.bend), Options(c.cornerAngle));
        CHECK(CountLines(out) == c.lines);
        CHECK(out.back().end == out.front().end);
    }
}

TEST_CASE("FitCurves: spans between corners, a single corner, and degenerate input")
{
    // A half disc: two corners at the diameter's ends, the arc fitted in between.
    Poly half;
    for (int i = 0; i <= 16; ++i)
        half.emplace_back(40 * std::cos(M_PI * i / 16), 40 * std::sin(M_PI * i / 16));
    const FittedOutline out = FitCurves(half, Options(110));
    REQUIRE(out.size() >= 3);
    CHECK(out[0].isLine);
    CHECK(out[0].end.IsIdentical(half[16])); // corners found in the order 16, 0; first span 16 -> 0
    CHECK(out[1].isLine);
    CHECK(out[1].end.IsIdentical(half[0]));
    for (std::size_t i = 2; i < out.size(); ++i)
        CHECK(!out[i].isLine);
    CHECK(out.back().end == half[16]);

    // One corner: the span runs the whole loop back to it.
    Poly drop = RegularPolygon(24, 30);
    drop[0] = Point2d(60, 0);
    const FittedOutline single = FitCurves(drop, Options(110));
    REQUIRE(single.size() >= 2);
    CHECK(single[0].end.IsIdentical(drop[0]));
    CHECK(single.back().end == drop[0]);

    CHECK(FitCurves({{0, 0}, {1, 1}}, Options(110)).empty());
    CHECK(ToPainterPath({}).isEmpty());
}

TEST_CASE("FitCurves drops repeated points instead of failing on them")
{
    const Poly repeated{{0, 0}, {0, 0}, {20, 0}, {20, 20}, {20, 20}, {0, 20}, {0, 0}};
    const FittedOutline out = FitCurves(repeated, Options(110));
    CheckEnds(out, {{20, 0}, {20, 20}, {0, 20}, {0, 0}, {20, 0}});

    // A 12-gon with every vertex doubled still fits as one smooth run.
    Poly doubled;
    for (const Point2d& p : RegularPolygon(12, 50)) {
        doubled.push_back(p);
        doubled.push_back(p);
    }
    const FittedOutline smooth = FitCurves(doubled, Options(110));
    REQUIRE(smooth.size() >= 2);
    CHECK(CountLines(smooth) == 1);

    // Only repeats of one point: nothing to fit.
    CHECK(FitCurves({{1, 1}, {1, 1}, {1, 1}, {1, 1}}, Options(110)).empty());
}
