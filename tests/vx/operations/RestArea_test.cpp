/*
 * Checks the area that a round tool leaves behind in closed shapes, given the radius it reaches
 * with and the radius of the tool that clears the rest. Each test sets both radii on a RestArea,
 * runs Calculate and reads output, which holds one list of contours for each region. The quick
 * cases compare with geometry worked out by hand; the slow one sends shapes and results as text to
 * a Python script, which computes the same area with shapely and prints how far the two differ.
 */
#include "operations/pocket/RestArea.h"

#include "base/threads/progress.h"
#include "pocket_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>

namespace {

// The vertices lie on the circle and the edges just inside it: at radius 10 with 256 points the
// gap is at most about 0.00075.
CPolyline2d Circle(double cx, double cy, double r, int n = 256)
{
    CPolyline2d c;
    for (int i = 0; i < n; ++i)
        c.Add(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n));
    c.Close();
    return c;
}

// The REQUIRE ends the test case when Calculate fails, so callers can read output without checking
// again.
cam::RestArea Rest(const std::vector<CPolyline2d>& shapes, double reach, double tool)
{
    cam::RestArea rest(shapes);
    rest.reachRadius = reach;
    rest.toolRadius = tool;
    REQUIRE(rest.Calculate());
    CHECK(rest.done);
    return rest;
}

double TotalArea(const std::vector<CPolyline2d>& contours)
{
    double a = 0;
    for (const CPolyline2d& c : contours)
        a += c.Area();
    return a;
}

} // namespace

TEST_CASE("rest area: what a round tool leaves in corners, slots and circles")
{
    // 9 - 7.07 leaves about 1.93 mm² in a corner.
    const double sliver = 9.0 - 9.0 * M_PI / 4.0; // a 3 mm corner square minus its quarter disc
    SUBCASE("rectangle corners")
    {
        const cam::RestArea rest = Rest({Rect(0, 0, 20, 10)}, 3.0, 0.0);
        REQUIRE(rest.output.size() == 1);
        REQUIRE(rest.output[0].size() == 4);
        for (const CPolyline2d& c : rest.output[0]) {
            CHECK(c.Area() == doctest::Approx(sliver).epsilon(0.02));
            // Along the diagonal a sliver reaches no further than 3 (sqrt 2 - 1) from its corner.
            const Point2d corner(c.GetFront().x < 10 ? 0 : 20, c.GetFront().y < 5 ? 0 : 10);
            for (const Point2d& p : c.GetPoints()) {
                // The offsets from the corner are turned by 45 degrees, into a distance along the
                // diagonal and one across it. The tip at (0.88, 0.88) gives along = 1.24 and
                // across = 0.
                const double along = (std::fabs(p.x - corner.x) + std::fabs(p.y - corner.y)) / std::sqrt(2.0);
                const double across =
                    std::fabs(std::fabs(p.x - corner.x) - std::fabs(p.y - corner.y)) / std::sqrt(2.0);
                if (across < 0.05)
                    CHECK(along <= 3.0 * (std::sqrt(2.0) - 1.0) + 0.01);
            }
        }
    }
    SUBCASE("a slot narrower than the tool is rest whole")
    {
        // A tool of radius 3 needs a width of 6, so it fits nowhere in the width of 5 and all 5 *
        // 40 = 200 remains.
        const cam::RestArea rest = Rest({Rect(0, 0, 5, 40)}, 3.0, 0.0);
        REQUIRE(rest.output.size() == 1);
        CHECK(TotalArea(rest.output[0]) == doctest::Approx(200.0).epsilon(1e-3));
    }
    SUBCASE("a circle wider than the tool leaves nothing, but still has its list")
    {
        const cam::RestArea rest = Rest({Circle(0, 0, 10), Rect(30, 0, 50, 10)}, 3.0, 0.0);
        REQUIRE(rest.output.size() == 2);
        // Either list may be the empty one, as the order of the regions is left open; the four
        // contours counted next are the rectangle's corners.
        CHECK((rest.output[0].empty() || rest.output[1].empty()));
        CHECK(rest.output[0].size() + rest.output[1].size() == 4);
    }
    SUBCASE("widened by the clearing tool, inside the rectangle")
    {
        const cam::RestArea rest = Rest({Rect(0, 0, 20, 10)}, 3.0, 1.0);
        REQUIRE(rest.output.size() == 1);
        REQUIRE(rest.output[0].size() == 4);
        for (const CPolyline2d& c : rest.output[0]) {
            CHECK(c.Area() > 4.0 * sliver);
            // Widening must not spill over the walls, so the points are held to the rectangle with
            // 1e-9 for rounding.
            for (const Point2d& p : c.GetPoints()) {
                CHECK(p.x >= -1e-9);
                CHECK(p.x <= 20 + 1e-9);
                CHECK(p.y >= -1e-9);
                CHECK(p.y <= 10 + 1e-9);
            }
        }
    }
    SUBCASE("no shapes, no regions")
    {
        const cam::RestArea rest = Rest({}, 3.0, 0.0);
        CHECK(rest.output.empty());
    }
}

TEST_CASE("rest area: equals the region less its opening by the reach, checked with shapely" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    struct Case
    {
        std::vector<CPolyline2d> shapes;
        double reach, tool;
    };
    // Cases with tool 0 and with a larger tool take the two branches of the script's rest
    // function. The two random shapes come from successive draws, so they differ.
    std::vector<Case> cases{{{Rect(0, 0, 20, 10)}, 3.0, 0.0},
                            {{Rect(0, 0, 20, 10)}, 3.0, 1.0},
                            {LetterA(), 2.0, 0.0},
                            {LetterA(), 3.0, 0.5},
                            {RandomShapeWithHoles(rng), 4.0, 0.0},
                            {RandomShapeWithHoles(rng), 4.0, 1.5}};
    std::ostringstream text;
    for (const Case& c : cases) {
        cam::RestArea rest(c.shapes);
        rest.reachRadius = c.reach;
        rest.toolRadius = c.tool;
        REQUIRE(rest.Calculate());
        WriteCase(text, c.reach, c.tool, c.shapes, rest.output);
    }
    // For each case the script prints four numbers: what the result has beyond the larger expected
    // rest, what it lacks of the smaller one, what lies outside the region, and the expected area.
    // The first three are divided by the boundary length.
    const std::string script = std::string(kReadCasesPy) + R"PY(
for reach, tool, P, rest_rings in cases():
    G = xor(rest_rings)
    # The reachable area is grown by the tolerance (0.002), which shortens the thin tips of the
    # rest and drops the thinnest slivers; so the rest lies between the rests of growths 0 and 0.005.
    def rest(grow):
        E = P.difference(P.buffer(-reach, resolution=64).buffer(reach + grow, resolution=64))
        return E.buffer(2 * tool, resolution=64).intersection(P) if tool > 0 else E
    hi, lo = rest(0.0), rest(0.005)
    print('%.6f %.6f %.6f %.6f' % (G.difference(hi).area / P.length, lo.difference(G).area / P.length,
                                  G.difference(P).area / P.length, hi.area))
)PY";
    const auto r = tsupport::RunPython(script, {}, text.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    double beyond = 0, short_ = 0, outside = 0, expected = 0;
    int checked = 0;
    while (out >> beyond >> short_ >> outside >> expected) {
        CAPTURE(checked);
        CAPTURE(expected);
        // Mean widths along the region's boundary, mm.
        CHECK(beyond < 0.002);
        CHECK(short_ < 0.002);
        CHECK(outside < 1e-4); // the region is snapped to the 0.001 mm grid first
        ++checked;
    }
    // The loop also stops early on missing or unreadable output, which this count catches.
    CHECK(checked == int(cases.size()));
}
