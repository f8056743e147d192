/*
 * Checks the pocket operation from its contours to the machine moves it sends. Contours go in
 * through AddContour, Calculate fills groups and results, and Output then replays the results at
 * each depth into a Recorder, which stores what it receives for the checks. Output has nothing to
 * replay until Calculate has run, so the tests call them in that order. Linking rings into chains
 * is also tested by itself, by passing hand-built ring levels to LinkLevels.
 */
#include "operations/pocket/PocketOp.h"

#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "machining/NullOutput.h"
#include "pocket_fixtures.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Keeps the moves as text lines, in order.
class Recorder : public CNullOutput
{
public:
    using COutput::Comment;
    // The using-declaration above keeps the base overloads of Comment visible, which this override
    // would otherwise hide. The prefix keeps a comment apart from a move of the same text.
    bool Comment(const char* text) override
    {
        lines.push_back(std::string("comment ") + text);
        return true;
    }
    void Retract() override { lines.push_back("retract"); }
    void Plunge(double z) override
    {
        lines.push_back("plunge");
        plunges.push_back(z);
    }
    void Rapid(const Point& p) override
    {
        lines.push_back("rapid");
        rapids.push_back(p);
    }
    void Linear(const Point& p) override
    {
        ++linears;
        linearZ.push_back(p.z);
    }
    void SetSpindleSpeed(int rpm) override { spindle = rpm; }

    // Call order of comments, retracts, plunges and rapids. Linear moves stay out, so the counts
    // and lines[0] do not depend on how many points a ring has.
    std::vector<std::string> lines;
    std::vector<double> plunges;
    std::vector<Point> rapids;
    std::vector<double> linearZ;
    int linears = 0;
    // -1 until a speed arrives, so a missing SetSpindleSpeed call cannot pass for a real value.
    int spindle = -1;

    int Count(const std::string& what) const { return int(std::count(lines.begin(), lines.end(), what)); }
};

// Closed counter-clockwise ring that starts at startX on the bottom edge. With startX equal to x0
// the fifth point already closes it; with Square(0, 0, 10, 5) the ring comes back to (0, 0) and
// needs (5, 0) once more.
CPolyline Square(double x0, double y0, double side, double startX)
{
    CPolyline r;
    r.Add(startX, y0, 0)
        .Add(x0 + side, y0, 0)
        .Add(x0 + side, y0 + side, 0)
        .Add(x0, y0 + side, 0)
        .Add(x0, y0, 0);
    if (startX != x0)
        r.Add(startX, y0, 0);
    return r;
}

} // namespace

TEST_CASE("pocket operation: a rectangle becomes one chain of rings from the innermost outward")
{
    // No tool or stepover is set, so the distances below rest on the defaults of PocketOp;
    // changing those changes the ring count.
    PocketOp op;
    op.AddContour(Rect(0, 0, 50, 30));
    CHECK(op.GetName() == L"Pocket Op");
    CHECK(std::string(op.GetTypeKey()) == "pocket");
    REQUIRE(op.Calculate(std::make_shared<vx::progress>()));
    REQUIRE(op.groups.size() == 1);
    REQUIRE(op.groups[0].size() == 1);
    REQUIRE(op.results.size() == 1);
    const std::vector<CPolyline> rings = SplitRings(op.results[0]);
    // 1.5875 from the wall, then every 1.0, while less than half the height of 30.
    REQUIRE(rings.size() == 14);
    for (std::size_t k = 0; k < rings.size(); ++k) {
        CAPTURE(k);
        // The innermost ring comes first: k = 0 lies 13 steps in at 14.5875 and k = 13 at 1.5875.
        // One more step would give 15.5875, past the middle at 15.
        const double expected = 1.5875 + double(rings.size() - 1 - k);
        const vx::Bounds box = rings[k].GetBounds();
        // Integer units of 0.001 mm round the offset.
        CHECK(std::fabs(box.min.x - expected) < 0.0011);
        CHECK(std::fabs(box.min.y - expected) < 0.0011);
        CHECK(std::fabs(box.max.x - (50 - expected)) < 0.0011);
        // Every ring starts at its lower left corner and runs clockwise.
        CHECK(rings[k].GetFront().x == doctest::Approx(box.min.x));
        CHECK(rings[k].GetFront().y == doctest::Approx(box.min.y));
        CHECK(rings[k].Orientation() == -1);
    }
    op.ClearResults();
    CHECK(op.results.empty());
    CHECK(op.groups.empty());
}

TEST_CASE("pocket operation: a ring joins the next one out within 1.45 stepovers, not beyond")
{
    struct Case
    {
        double start; // q's end lies this far from p's nearest vertex
        std::size_t rings;
    };
    for (const Case c : {Case{1.45, 1}, Case{1.4501, 2}}) {
        CAPTURE(c.start);
        std::vector<PocketOp::RingLevel> levels(2);
        levels[0].outer.push_back(Square(0, 0, 10, 0));
        CPolyline inner;
        // The ring starts and ends at (start, 0), so its distance to the outer corner (0, 0) is
        // start itself. With a stepover of 1.0 the limit is 1.45.
        inner.Add(c.start, 0, 0).Add(5, 0, 0).Add(5, 5, 0).Add(c.start, 5, 0).Add(c.start, 0, 0);
        levels[1].outer.push_back(inner);
        const std::vector<CPolyline> rings = PocketOp::LinkLevels(levels, 1.0, 0.01);
        REQUIRE(rings.size() == c.rings);
        if (c.rings == 1) { // the inner ring first, then the outer one entered at its corner
            CHECK(rings[0].GetFront().x == doctest::Approx(c.start));
            CHECK(rings[0].GetBack().IsIdentical(Point(0, 0, 0)));
        }
    }
    SUBCASE("around an island the inner ring must enclose the outer one")
    {
        std::vector<PocketOp::RingLevel> levels(2);
        levels[0].islands.push_back(Square(4, 4, 2, 4)); // next to the island
        levels[1].islands.push_back(Square(3, 3, 4, 3)); // one step further from it
        CHECK(PocketOp::LinkLevels(levels, 1.0, 0.01).size() == 1);
        // The corners (3, 3) and (4, 4) are 1.414 apart, within 1.45 in either order. After the
        // swap only the nesting differs, so distance cannot be what keeps the two rings apart.
        std::swap(levels[0], levels[1]);
        CHECK(PocketOp::LinkLevels(levels, 1.0, 0.01).size() == 2);
    }
}

TEST_CASE("pocket operation: replay at every depth")
{
    struct Case
    {
        double start, end, stepdown, originZ;
        // Expected plunge heights, with the origin subtracted. From 0 to -10 by 3 the last step is
        // cut short to end at -10; to -9 the third full step lands on the end and no level is
        // repeated. An originZ of 1 turns -3 into -4.
        std::vector<double> depths;
    };
    const Case cases[] = {
        {0, -10, 3, 0, {-3, -6, -9, -10}},
        {0, -9, 3, 0, {-3, -6, -9}},
        {0, -10, 3, 1, {-4, -7, -10, -11}},
        {0, -10, 0, 0, {}},  // no stepdown: no level rather than endless ones
        {0, -10, -2, 0, {}}, // nor a negative one
        {-10, 0, 3, 0, {}},  // start below the end
    };
    for (const Case& c : cases) {
        CAPTURE(c.start);
        CAPTURE(c.end);
        CAPTURE(c.stepdown);
        PocketOp op;
        op.AddContour(Rect(0, 0, 50, 30));
        op.start_z = c.start;
        op.end_z = c.end;
        op.stepdown = c.stepdown;
        op.name = L"Pocket \u00e9";
        REQUIRE(op.Calculate(nullptr));
        Recorder out;
        REQUIRE(op.Output(Point(10, 20, c.originZ), &out, std::make_shared<vx::progress>(), 5.0));
        REQUIRE(out.plunges.size() == c.depths.size());
        for (std::size_t n = 0; n < c.depths.size(); ++n)
            CHECK(out.plunges[n] == doctest::Approx(c.depths[n]));
        // Holds for the cases without any level too: the operation has results, so the name, the
        // spindle speed and the closing retract are still sent.
        REQUIRE(!out.lines.empty());
        CHECK(out.lines[0] == std::string("comment Pocket \xc3\xa9")); // the name in UTF-8
        CHECK(out.spindle == 1);
        // One open chain: at every level a rapid at the safe height, a plunge, the rings, a
        // retract; then one more retract.
        CHECK(out.Count("rapid") == int(c.depths.size()));
        CHECK(out.Count("retract") == int(c.depths.size()) + 1);
        for (const Point& p : out.rapids) {
            // The safe height is used as given: it stays 5.0 even where originZ is 1, while x is
            // shifted by the origin.
            CHECK(p.z == 5.0);
            CHECK(p.x == doctest::Approx(op.results[0][0].x - 10));
        }
    }
}

TEST_CASE("pocket operation: several rings in a pocket, nothing to do, no usable stepover")
{
    SUBCASE("an island splits the chains; every ring is cut at every level")
    {
        PocketOp op;
        op.AddContour(Rect(0, 0, 40, 40));
        op.AddContour(Rect(15, 15, 25, 25));
        op.SetStepover(2.0);
        REQUIRE(op.Calculate(std::make_shared<vx::progress>()));
        REQUIRE(op.groups.size() == 1);
        const std::size_t rings = op.groups[0].size();
        REQUIRE(rings > 1);
        Recorder out;
        op.Output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), 3.0);
        // The default depths give four levels. Each chain has its own rapid and retract at each
        // level, and here no closing retract is added.
        CHECK(out.Count("rapid") == int(4 * rings));
        CHECK(out.Count("retract") == int(4 * rings));
        // No cut leaves the pocket or enters the island by more than the tool radius.
        for (const CPolyline& ring : op.results)
            for (const Point& p : ring.GetPoints()) {
                CHECK(WallDistance(Point2d(p.x, p.y), 0, 0, 40, 40) >= 1.5875 - 1e-3);
                // Distance to the island square: an axis counts 0 while the point is within 15 to
                // 25 on it. (10, 20) gives dx 5, dy 0 and so 5; a point inside the island gives 0
                // and fails.
                const double dx = std::max({15.0 - p.x, 0.0, p.x - 25.0}),
                             dy = std::max({15.0 - p.y, 0.0, p.y - 25.0});
                CHECK(std::hypot(dx, dy) >= 1.5875 - 1e-3);
            }
    }
    SUBCASE("no contours: no moves and no comment")
    {
        PocketOp op;
        REQUIRE(op.Calculate(std::make_shared<vx::progress>()));
        Recorder out;
        CHECK(op.Output(Point(), &out, std::make_shared<vx::progress>(), 3.0));
        // Without results even the name is left out, unlike a replay that has results but no
        // levels.
        CHECK(out.lines.empty());
    }
    SUBCASE("a pocket narrower than the tool yields no group")
    {
        PocketOp op;
        // Two offsets of 1.5875 need 3.175, more than the width of 3.0.
        op.AddContour(Rect(0, 0, 3.0, 30));
        REQUIRE(op.Calculate(std::make_shared<vx::progress>()));
        CHECK(op.groups.empty());
    }
    SUBCASE("a stepover that does not move a ring yields nothing")
    {
        // NaN compares false with everything, so a plain "<= 0" test would let it through. 0.0004
        // is positive but less than half of the 0.001 mm integer unit. Calculate still returns
        // true, as an empty result is not a failure.
        for (const double stepover : {0.0, -1.0, std::nan(""), 0.0004}) {
            CAPTURE(stepover);
            PocketOp op;
            op.AddContour(Rect(0, 0, 50, 30));
            op.stepover = stepover;
            CHECK(op.Calculate(std::make_shared<vx::progress>()));
            CHECK(op.results.empty());
        }
    }
    SUBCASE("contour accessors")
    {
        PocketOp op;
        op.AddContour(Rect(0, 0, 1, 1));
        op.AddContour(Rect(0, 0, 2, 2));
        CHECK(op.GetContourCount() == 2);
        // Indices start at 0 and follow the order of adding: index 1 is the 2 by 2 square.
        CHECK(op.GetContour(1).Area() == doctest::Approx(4.0));
        op.ClearContours();
        CHECK(op.GetContourCount() == 0);
    }
}
