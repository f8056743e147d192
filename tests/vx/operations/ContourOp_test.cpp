/*
 * Tests ContourOp from its input paths to the moves it sends out. A test fills an op with paths
 * and settings, runs it through Calculated to get the offset paths, and passes it to Replay, which
 * sends the output into a Recorder. The Recorder keeps moves, rates and comments in order, so
 * tests can check depths, descents and lifts, or turn the moves into G-code text. Replay depends
 * on an earlier calculation, since without groups nothing is written. The tab tests skip both
 * steps and call ApplyTabs on a path directly, and the last test hands the G-code to a Python
 * script that measures it against shapely offsets.
 */
#include "polyline_fixtures.h"
#include "polylinetest.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "machining/NullOutput.h"
#include "operations/ContourOp.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using tsupport::Poly2d;

namespace {

// Every move with the rate it runs at, and the same as plain G0/G1 text.
class Recorder : public CNullOutput
{
public:
    enum Kind
    {
        RapidMove,
        PlungeMove,
        LinearMove,
        RetractMove
    };
    struct Move
    {
        Kind kind;
        Point to;
        // Rate in force when the move was made; rapids and retracts store 0 because neither feed
        // applies to them.
        double rate;
    };

    // A rapid in XY keeps the height of the last move, just as RapidZ and Plunge keep its XY
    // position, so each recorded move has a full 3D end point.
    void RapidXY(const Point& p) override { Add(RapidMove, Point(p.x, p.y, m_at.z), 0.0); }
    void RapidZ(double z) override { Add(RapidMove, Point(m_at.x, m_at.y, z), 0.0); }
    void Plunge(double z) override { Add(PlungeMove, Point(m_at.x, m_at.y, z), m_plunge); }
    void Linear(const Point& p) override { Add(LinearMove, p, m_feed); }
    // The height 20 is the Recorder's own choice: it lies above the cutting depths used here, so a
    // retract reads as a lift.
    void Retract() override { Add(RetractMove, Point(m_at.x, m_at.y, 20.0), 0.0); }
    void SetPlungeRate(double rate) override { m_plunge = rate; }
    // Logs each call, even when the rate is unchanged, so a test can check the order in which
    // feeds are set as well as their values.
    void SetFeedrate(double rate) override
    {
        m_feed = rate;
        feedChanges.push_back(rate);
    }
    bool Comment(const std::string& text) override
    {
        comments.push_back(text);
        return true;
    }
    bool Comment(const char* text) override { return Comment(std::string(text)); }
    bool SetTool(std::shared_ptr<const CTool>) override
    {
        ++tools;
        return true;
    }

    // Writes all three coordinates on each line, and the feed on each G1, so a line can be read
    // without knowing the ones before it. Plunges and cutting moves both become G1, so a reader
    // has to tell them apart by their geometry.
    std::string Gcode() const
    {
        std::string s;
        for (const Move& m : moves) {
            if (m.kind == RapidMove || m.kind == RetractMove)
                s += fmt::format("G0 X{:.6f} Y{:.6f} Z{:.6f}\n", m.to.x, m.to.y, m.to.z);
            else
                s += fmt::format("G1 X{:.6f} Y{:.6f} Z{:.6f} F{:.3f}\n", m.to.x, m.to.y, m.to.z, m.rate);
        }
        return s;
    }
    // End points of the cutting moves only. Plunges are left out, so a depth shows up here only if
    // something was cut at it.
    std::vector<Point> Cuts() const
    {
        std::vector<Point> out;
        for (const Move& m : moves)
            if (m.kind == LinearMove)
                out.push_back(m.to);
        return out;
    }
    int Count(Kind kind) const
    {
        return static_cast<int>(
            std::count_if(moves.begin(), moves.end(), [&](const Move& m) { return m.kind == kind; }));
    }

    std::vector<Move> moves;
    std::vector<double> feedChanges;
    std::vector<std::string> comments;
    int tools = 0;

private:
    // Every recorded move must pass through here, because m_at supplies the coordinates that the
    // next single-axis move leaves out.
    void Add(Kind kind, const Point& to, double rate)
    {
        moves.push_back({kind, to, rate});
        m_at = to;
    }
    Point m_at;
    double m_feed = 0.0;
    double m_plunge = 0.0;
};

// Counter-clockwise from the lower-left corner, with the first point repeated to close it. Tests
// that measure positions along the path count from (x0, y0) along the bottom side.
CPolyline2d Rectangle(double x0, double y0, double x1, double y1)
{
    return Poly2d({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

// A letter "D": a straight back and a round bowl, with a counter of the same form.
std::vector<CPolyline2d> LetterD()
{
    // The bowl is a half circle of radius h / 2 centred at x0 + w, so the whole shape is w + h / 2
    // wide. Both outlines of the letter share the centre (14, 20), with radii 20 and 12, which
    // makes the bowl stroke an even 8.
    auto outline = [](double x0, double y0, double h, double w) {
        CPolyline2d p;
        p.AddPoint(x0, y0);
        const double r = h / 2.0;
        // 33 points from -90 to +90 degrees. The first is (x0 + w, y0) and the last (x0 + w, y0 +
        // h), so the bowl meets the straight edges without a gap.
        for (int i = 0; i <= 32; ++i) {
            const double a = -M_PI / 2.0 + M_PI * i / 32.0;
            p.AddPoint(x0 + w + r * std::cos(a), y0 + r + r * std::sin(a));
        }
        p.AddPoint(x0, y0 + h);
        p.AddPoint(x0, y0);
        return p;
    };
    return {outline(0, 0, 40, 14), outline(12, 8, 24, 2)}; // strokes of 8 and 12
}

// Stops the test if the calculation fails. The paths are returned by value, so a test can go on
// changing the op and still hold them.
std::vector<CPolyline> Calculated(ContourOp& op)
{
    REQUIRE(op.Calculate(std::make_shared<vx::progress>()));
    return op.GetResults();
}

// Does not calculate anything itself: it replays whatever results the op holds at that moment,
// which some tests below use on purpose.
Recorder Replay(ContourOp& op, const Point& origin = {})
{
    Recorder r;
    CHECK(op.Output(origin, &r, std::make_shared<vx::progress>(), 5.0));
    return r;
}

std::set<double> CutDepths(const Recorder& r)
{
    std::set<double> depths;
    for (const Point& p : r.Cuts())
        depths.insert(std::round(p.z * 1e6) / 1e6);
    return depths;
}

} // namespace

TEST_CASE("contour: levels run from the start depth to the end depth")
{
    struct Case
    {
        double top, bottom, stepdown;
        std::set<double> depths;
    };
    // From 0 to -10 by 3 the last step is cut short, from -9 to -10 instead of -12. A stepdown of
    // 5 over a depth of 1 gives the end depth alone. A stepdown of zero or less, or equal start
    // and end depths, gives no levels.
    for (const Case& c : {Case{0, -10, 3, {-3, -6, -9, -10}}, Case{0, -8, 4, {-4, -8}}, Case{-2, -3, 5, {-3}},
                          Case{0, -10, 0, {}}, Case{0, -10, -1, {}}, Case{-5, -5, 1, {}}}) {
        CAPTURE(c.stepdown);
        ContourOp op;
        op.AddClosedPath(Rectangle(0, 0, 50, 50));
        op.SetStartZ(c.top);
        op.SetEndZ(c.bottom);
        op.SetStepdown(c.stepdown);
        Calculated(op);
        const Recorder r = Replay(op);
        CHECK(CutDepths(r) == c.depths);
        CHECK(r.tools == 1); // the header is written whatever the levels
    }
}

TEST_CASE("contour on the line: one closed square cut level after level without lifting")
{
    ContourOp op;
    op.feeds.feedrate = 900;
    op.feeds.plungerate = 200;
    op.name = L"Profil \u00e9";
    op.AddClosedPath(Rectangle(0, 0, 50, 50));
    const auto results = Calculated(op);
    REQUIRE(results.size() == 1);
    CHECK(results[0].Size() == 5);
    // The origin is subtracted on all three axes. Its Z of 1 moves the levels -3, -6, -9 and -10
    // to -4, -7, -10 and -11.
    const Recorder r = Replay(op, Point(10, 20, 1));
    REQUIRE(r.comments.size() == 1);
    // The wide character U+00E9 must arrive as its two UTF-8 bytes, C3 A9.
    CHECK(r.comments[0] == "Profil \xc3\xa9");
    // A closed pass ends where the next one starts, so the tool can plunge on the spot; the only
    // lift is the final move.
    CHECK(r.Count(Recorder::RetractMove) == 1);
    CHECK(r.moves.back().kind == Recorder::RetractMove);
    // Origin subtracted: the square now spans (-10, -20) to (40, 30), levels from top -1.
    for (const Point& p : r.Cuts()) {
        const bool onX = p.x == doctest::Approx(-10) || p.x == doctest::Approx(40);
        const bool onY = p.y == doctest::Approx(-20) || p.y == doctest::Approx(30);
        CHECK((onX || onY));
    }
    CHECK(CutDepths(r) == std::set<double>{-4, -7, -10, -11});
    // Each descent to a deeper level is a plunge at the plunge rate, not a cutting move.
    int descents = 0;
    for (std::size_t i = 1; i < r.moves.size(); ++i) {
        const auto& m = r.moves[i];
        const auto& prev = r.moves[i - 1].to;
        // Rapids are skipped because coming down above the work is not a descent into it. The
        // small margin ignores rounding between moves at one level.
        if (m.kind != Recorder::RapidMove && m.to.z < prev.z - 1e-9) {
            ++descents;
            CHECK(m.kind == Recorder::PlungeMove);
            CHECK(m.rate == 200.0);
            CHECK(m.to.Distance2D(prev) == doctest::Approx(0.0));
        }
    }
    // One descent for each of the four levels, including the first one down from the approach
    // height.
    CHECK(descents == 4);
}

TEST_CASE("contour: the ramp feed is the larger of the plunge rate and a third of the feed")
{
    struct Case
    {
        double feed, plunge, ramp;
    };
    // A third of 900 is 300, which beats the plunge rate of 200. A third of 300 is only 100, so
    // there the plunge rate of 200 is used.
    for (const Case& c : {Case{900, 200, 300}, Case{300, 200, 200}}) {
        ContourOp op;
        op.feeds.feedrate = c.feed;
        op.feeds.plungerate = c.plunge;
        op.SetEnableRamping(true);
        op.SetRampAngle(10);
        op.SetEndZ(-3);
        op.AddClosedPath(Rectangle(0, 0, 50, 50));
        Calculated(op);
        const Recorder r = Replay(op);
        // Header feed, then ramp feed, then the cutting feed.
        REQUIRE(r.feedChanges.size() >= 3);
        CHECK(r.feedChanges[1] == c.ramp);
        CHECK(r.feedChanges[2] == c.feed);
        // The ramp descends along the path, never vertically.
        for (const auto& m : r.moves)
            if (m.kind == Recorder::LinearMove && m.rate == c.ramp)
                CHECK(m.to.z >= -3.0 - 1e-9);
    }
}

TEST_CASE("contour: offset distance is the radius plus stock, at least 5 units")
{
    struct Case
    {
        double diameter, stock, grow;
    };
    // 3.175 / 2 gives 1.5875, and 6 / 2 + 0.5 gives 3.5. The last three sit around the lower limit
    // of 0.005: 0.004 is raised to it, 0.005 equals it and 0.006 passes unchanged.
    for (const Case& c : {Case{3.175, 0, 1.5875}, Case{6, 0.5, 3.5}, Case{0.008, 0, 0.005},
                          Case{0.01, 0, 0.005}, Case{0.012, 0, 0.006}}) {
        CAPTURE(c.diameter);
        ContourOp op;
        op.tool.diameter = c.diameter;
        op.tolerance = 1e-4; // so that simplification keeps the corners of tiny offsets
        op.SetStockToLeave(c.stock);
        op.SetOffsetDir(1);
        op.AddClosedPath(Rectangle(0, 0, 20, 10));
        const auto results = Calculated(op);
        REQUIRE(results.size() == 1);
        const vx::Bounds box = results[0].GetBounds();
        // Integer units of 0.001: half a unit either way.
        CHECK(std::fabs(box.GetMax().x - (20 + c.grow)) <= 0.0006);
        // The rectangle starts at y = 0, so its lower edge moves to -grow and the sum should be
        // close to zero.
        CHECK(std::fabs(box.GetMin().y + c.grow) <= 0.0006);
        CHECK(results[0].IsClosed());
    }
}

TEST_CASE("contour around a letter with a counter")
{
    const auto letter = LetterD();
    // Builds a new op for each run, so no direction or result carries over from one call to the
    // next.
    auto run = [&](int dir, bool climb) {
        ContourOp op;
        op.tool.diameter = 6;
        op.SetOffsetDir(dir);
        op.SetClimb(climb);
        for (const auto& p : letter)
            op.AddClosedPath(p);
        return Calculated(op);
    };
    // Inside the material of the stroke: between the outline and the counter.
    auto inStroke = [&](const Point& p) {
        return CPolyline(letter[0]).ContainsPoint2D(p) != 0 && CPolyline(letter[1]).ContainsPoint2D(p) == 0;
    };
    SUBCASE("outside: around the outline and inside the counter, never in the stroke")
    {
        const auto cuts = run(1, false);
        REQUIRE(cuts.size() == 2);
        for (const auto& c : cuts)
            for (const Point& p : c.GetPoints())
                CHECK_FALSE(inStroke(p));
        // Conventional: counter-clockwise around the outline, clockwise inside the counter.
        const auto& outer = cuts[0].GetBounds().GetMin().x < -1 ? cuts[0] : cuts[1];
        // The order of the two cuts is not assumed. The one around the outline reaches x = -3,
        // while the one inside the counter starts near 12 + 3 = 15, so a limit of -1 separates
        // them.
        const auto& inner = cuts[0].GetBounds().GetMin().x < -1 ? cuts[1] : cuts[0];
        CHECK(outer.Orientation() == 1);
        CHECK(inner.Orientation() == -1);
        CHECK(outer.GetBounds().GetMin().x == doctest::Approx(-3).epsilon(1e-4));
    }
    SUBCASE("climb reverses the directions")
    {
        const auto cuts = run(1, true);
        REQUIRE(cuts.size() == 2);
        const auto& outer = cuts[0].GetBounds().GetMin().x < -1 ? cuts[0] : cuts[1];
        CHECK(outer.Orientation() == -1);
    }
    SUBCASE("inside: only within the stroke")
    {
        // The bowl stroke is 8 wide, so a cut 3 in from each edge leaves the two paths 2 apart.
        // They stay separate instead of merging, hence two results.
        const auto cuts = run(-1, false);
        REQUIRE(cuts.size() == 2);
        for (const auto& c : cuts)
            for (const Point& p : c.GetPoints())
                CHECK(inStroke(p));
    }
}

TEST_CASE("contour: open paths are offset to one side and tiles clip the cuts")
{
    // doctest runs the test case from the top for each subcase, so each one starts with this same
    // unclipped path and outside offset.
    ContourOp op;
    op.tool.diameter = 4;
    op.SetOffsetDir(1);
    op.AddOpenPath(Poly2d({{0, 0}, {30, 0}}));
    SUBCASE("left of the direction")
    {
        const auto cuts = Calculated(op);
        REQUIRE(cuts.size() == 1);
        // The path runs towards +x, so its left is +y, and half the diameter of 4 gives 2.
        for (const Point& p : cuts[0].GetPoints())
            CHECK(p.y == doctest::Approx(2.0));
    }
    SUBCASE("inside is the right side; climb reverses")
    {
        op.SetOffsetDir(-1);
        op.SetClimb(true);
        const auto cuts = Calculated(op);
        REQUIRE(cuts.size() == 1);
        CHECK(cuts[0].Front().y == doctest::Approx(-2.0));
        // Climb swaps the ends of the 30 long path, so the front now has the larger x by about 30.
        CHECK(cuts[0].Front().x > cuts[0].Back().x + 29); // original runs left to right
    }
    SUBCASE("a tile keeps the part inside it")
    {
        Rect2 tile;
        tile.Set({10, -5}, {20, 5});
        // The tile covers x from 10 to 20, and the offset line at y = 2 lies within its height, so
        // 10 of the 30 remain.
        op.SetTileRect(tile);
        const auto cuts = Calculated(op);
        REQUIRE(cuts.size() == 1);
        CHECK(cuts[0].Length2D() == doctest::Approx(10.0));
    }
    SUBCASE("an open path is lifted after every level")
    {
        // Ending at -6 gives two levels, -3 and -6. An open path ends away from its start, so the
        // tool has to lift before each return, unlike on the closed square above.
        op.SetEndZ(-6);
        Calculated(op);
        const Recorder r = Replay(op);
        CHECK(r.Count(Recorder::RetractMove) == 2);
    }
}

TEST_CASE("contour tabs: zones along one path")
{
    ContourOp op;
    op.tool.diameter = 6; // half 3, reach 3.3, span 14 with tabs of 8
    // The span is the tool diameter plus the tab width, 6 + 8, because the cutter's radius takes 3
    // off the tab at each end. The reach is 1.1 times the radius of 3.
    const double span = 14.0, reach = 3.3;
    // Points in a raised stretch carry kTabMark as their z instead of a real height, so they are
    // found by exact comparison.
    auto raised = [](const CPolyline& p) {
        std::vector<Point> out;
        for (const Point& q : p.GetPoints())
            if (q.z == ContourOp::kTabMark)
                out.push_back(q);
        return out;
    };
    SUBCASE("a tab counts only within 1.1 times radius plus stock of the path")
    {
        for (double off : {3.29, 3.31}) {
            CPolyline path(Rectangle(0, 0, 50, 50));
            // The tab lies off below the bottom side, so off is its distance from the path: 3.29
            // is within the reach of 3.3 and 3.31 is not.
            op.ApplyTabs(path, {{25, -off}}, span, reach);
            CHECK(raised(path).empty() == (off > reach));
        }
    }
    SUBCASE("a tab on a path shorter than the tab width is ignored")
    {
        // The limit includes equality: a path exactly as long as the tab width of 8 gets no tab,
        // and 8.01 is enough for one.
        for (double len : {7.99, 8.0, 8.01}) {
            CPolyline path = MakePolyline({{0, 0}, {len, 0}});
            op.ApplyTabs(path, {{len / 2, 0}}, span, reach);
            CHECK(raised(path).empty() == (len <= 8.0));
        }
    }
    SUBCASE("a tab on a closed path is raised over the span, with vertical ends")
    {
        CPolyline path(Rectangle(0, 0, 50, 50));
        // The tab is centred on its zone, so half the span of 14 on each side of 25 gives 18 and
        // 32.
        op.ApplyTabs(path, {{25, 0}}, span, reach);
        const auto up = raised(path);
        REQUIRE(up.size() == 2);
        CHECK(up[0].x == doctest::Approx(18));
        CHECK(up[1].x == doctest::Approx(32));
        // Each end of the stretch has a lowered copy beside it.
        int lowered = 0;
        // A vertical end shows up as two points with the same XY, one at tab height and one at z =
        // 0. Without the lower copy the path would slope from the cut up to the tab.
        for (const Point& q : path.GetPoints())
            if (q.z == 0 && q.y == 0 && (q.x == doctest::Approx(18) || q.x == doctest::Approx(32)))
                ++lowered;
        CHECK(lowered == 2);
    }
    SUBCASE("a tab at the very start of an open path raises it from its first point")
    {
        CPolyline path = MakePolyline({{0, 0}, {50, 0}});
        // The zone would run from -7 to 7, but an open path has nothing before its start, so only
        // 0 to 7 is raised and the first point is already up.
        op.ApplyTabs(path, {{0, 0}}, span, reach);
        CHECK(path.Front().z == ContourOp::kTabMark);
        std::size_t firstLow = 0;
        while (firstLow < path.Size() && path[firstLow].z != 0.0)
            ++firstLow;
        // The first low point and the last raised one must share x = 7, which is the vertical drop
        // at the end of the tab.
        REQUIRE(firstLow < path.Size());
        CHECK(path[firstLow].x == doctest::Approx(7));
        CHECK(path[firstLow - 1].x == doctest::Approx(7));
    }
    SUBCASE("overlapping zones across the start of a closed path make one raised stretch")
    {
        CPolyline path(Rectangle(0, 0, 50, 50)); // length 200, starts at (0, 0)
        // The zones run from -7 to 7 and from 5 to 19 along the path, so they overlap and join
        // into -7 to 19. On a loop of 200, -7 means 193, which is (0, 7) on the closing side.
        op.ApplyTabs(path, {{0, 0}, {12, 0}}, span, reach);
        // Raised from 7 before the start (0, 7) round to 19 along the first side.
        std::vector<int> flags;
        for (const Point& q : path.GetPoints())
            flags.push_back(q.z == ContourOp::kTabMark);
        int rises = 0;
        // Counts only changes from low to raised. The stretch that is already up at the first
        // point adds nothing, so its other half at the end of the list gives the single rise; a
        // gap between the zones would give a second one.
        for (std::size_t i = 1; i < flags.size(); ++i)
            rises += flags[i] && !flags[i - 1];
        CHECK(rises == 1);
        const auto up = raised(path);
        double maxX = 0, maxY = 0;
        for (const Point& q : up) {
            if (q.y == 0)
                maxX = std::max(maxX, q.x);
            if (q.x == 0)
                maxY = std::max(maxY, q.y);
        }
        CHECK(maxX == doctest::Approx(19));
        CHECK(maxY == doctest::Approx(7));
    }
    SUBCASE("zones that wrap past each other keep the whole loop at tab height")
    {
        CPolyline path(Rectangle(0, 0, 10, 10)); // length 40
        // The tabs sit at 0, 14 and 26 along the loop, so their zones are -7 to 7, 7 to 21 and 19
        // to 33. Since -7 is also 33 on a loop of 40, no low part is left between them.
        op.ApplyTabs(path, {{0, 0}, {10, 4}, {4, 10}}, span, reach);
        for (const Point& q : path.GetPoints())
            CHECK(q.z == ContourOp::kTabMark);
    }
}

TEST_CASE("contour: setters that clear the results, tab list access")
{
    ContourOp op;
    op.AddClosedPath(Rectangle(0, 0, 10, 10));
    // Must run again after each setter that clears. It also makes sure that there were results
    // beforehand, so finding none later can be put down to the setter.
    auto fresh = [&] {
        Calculated(op);
        REQUIRE_FALSE(op.GetResults().empty());
    };
    fresh();
    // These four calls set the values the op already has, and such calls must keep the results.
    op.SetStockToLeave(0.0);
    op.SetClimb(false);
    op.SetTabWidth(8.0);
    op.SetTabHeight(5.0);
    CHECK_FALSE(op.GetResults().empty());
    op.SetStockToLeave(0.5);
    CHECK(op.GetResults().empty());
    fresh();
    op.SetClimb(true);
    CHECK(op.GetResults().empty());
    fresh();
    op.SetTabHeight(2);
    CHECK(op.GetResults().empty());
    fresh();
    op.AddTab({1, 2});
    CHECK(op.GetResults().empty());
    CHECK(op.TabCount() == 1);
    CHECK(op.GetTab(0) == Point2d(1, 2));
    // An index past the end or below zero answers with the point (0, 0) instead of failing.
    CHECK(op.GetTab(1) == Point2d(0, 0));
    CHECK(op.GetTab(-1) == Point2d(0, 0));
    // Clearing the input removes the paths but not the tabs, which have to be removed one by one.
    op.ClearInput();
    CHECK(op.GetTab(0) == Point2d(1, 2)); // no closed input: still answered by index
    op.RemoveTab(0);
    CHECK(op.TabCount() == 0);
    CHECK(op.GetName() == L"Contour Op");
    CHECK(std::string(op.GetTypeKey()) == "contour2d");
}

TEST_CASE("contour replay writes nothing without results, and skips single points")
{
    ContourOp op;
    SUBCASE("no groups: nothing at all")
    {
        op.AddClosedPath(Rectangle(0, 0, 10, 10));
        // Calculate has not been called, so there are no groups and even the header is left out.
        const Recorder r = Replay(op);
        CHECK(r.tools == 0);
        CHECK(r.comments.empty());
    }
    SUBCASE("a one-point path writes the header and no moves")
    {
        op.AddClosedPath(Rectangle(0, 0, 10, 10));
        // Fills results and groups by hand, because a path of a single point is not something a
        // rectangle would produce.
        op.results = {MakePolyline({{3, 3}})};
        op.groups = {op.results};
        const Recorder r = Replay(op);
        CHECK(r.tools == 1);
        CHECK(r.moves.empty());
    }
    SUBCASE("results without inputs: the header only")
    {
        op.AddClosedPath(Rectangle(0, 0, 10, 10));
        Calculated(op);
        // The groups outlive the inputs, which is why the header still appears, but no path is cut
        // without an input to belong to.
        op.ClearInput();
        const Recorder r = Replay(op);
        CHECK(r.tools == 1);
        CHECK(r.moves.empty());
    }
    SUBCASE("a killed calculation still answers true")
    {
        op.SetOffsetDir(1);
        op.AddClosedPath(Rectangle(0, 0, 10, 10));
        auto node = std::make_shared<vx::progress>();
        // Killed before the calculation starts. Since the answer is still true, a caller cannot
        // use it to find out whether the work was cancelled.
        node->Kill();
        CHECK(op.Calculate(node));
    }
}

TEST_CASE("contour G-code read back and judged against shapely buffers" * doctest::test_suite("slow"))
{
    struct Job
    {
        const char* what;
        std::vector<CPolyline2d> shapes;
        int dir;
        std::vector<Point2d> tabs;
    };
    const auto letter = LetterD();
    // The tabs lie exactly on the offset path, 3 outside or inside the shape, and in the middle of
    // straight sides. The raised stretch is then a straight line centred on its tab, which is what
    // the script measures. Each is also further than 3.3 from the letter's other path, so it
    // raises one path only.
    const std::vector<Job> jobs = {
        {"rectangle outside", {Rectangle(0, 0, 50, 30)}, 1, {{25, -3}, {53, 15}}},
        {"letter outside", letter, 1, {{-3, 20}}},
        {"letter inside", letter, -1, {{3, 20}}},
    };
    std::string input = "[";
    for (const Job& job : jobs) {
        ContourOp op;
        op.tool.diameter = 6;
        op.feeds.feedrate = 1200;
        op.feeds.plungerate = 250;
        op.SetOffsetDir(job.dir);
        // Together with the stepdown of 3 this gives levels -3, -6 and -7. A tab height of 2 puts
        // the tab top at -5, so only the two lower levels are raised over tabs.
        op.SetEndZ(-7);
        op.SetStepdown(3);
        op.SetTabHeight(2);
        op.SetTabWidth(8);
        for (const auto& s : job.shapes)
            op.AddClosedPath(s);
        for (const auto& t : job.tabs)
            op.AddTab(t);
        Calculated(op);
        const Recorder r = Replay(op);
        // Both lists are opened here and closed by the brackets in the format string below. A
        // length above 1 means an entry has been added, so a comma is due.
        std::string shapes = "[", tabs = "[";
        for (const auto& s : job.shapes)
            shapes += (shapes.size() > 1 ? "," : "") + tsupport::Json(s);
        for (const auto& t : job.tabs)
            tabs += fmt::format("{}[{},{}]", tabs.size() > 1 ? "," : "", t.x, t.y);
        input += fmt::format("{}{{\"what\":\"{}\",\"shapes\":{}],\"dir\":{},\"tabs\":{}],\"gcode\":\"{}\"}}",
                             input.size() > 1 ? "," : "", job.what, shapes, job.dir, tabs, r.Gcode());
        // Newlines inside a JSON string must be escaped.
    }
    input += "]";
    std::string escaped;
    // The G-code is the part that contains line breaks. A raw one inside a JSON string would make
    // the script's parser reject the whole input.
    for (char c : input)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);

    // The constants at the top of the script repeat the settings of the loop above: radius 3,
    // plunge rate 250, levels -3, -6 and -7, tab top at -5 and span 14. Change both together, or
    // the script will judge the moves against the wrong numbers.
    const std::string script = R"(
import json, sys, math
from shapely.geometry import Polygon, Point, LineString
R, FEED, PLUNGE, TOL = 3.0, 1200.0, 250.0, 0.02
LEVELS, TABZ, SPAN = {-3.0, -6.0, -7.0}, -5.0, 2 * 3.0 + 8.0
problems = []
for job in json.load(sys.stdin):
    what = job["what"]
    shape = Polygon(job["shapes"][0], job["shapes"][1:])
    target = shape.buffer(job["dir"] * R, resolution=64).boundary
    # A plain reader of G0/G1 words, modal position and feed.
    pos, feed, moves = None, None, []
    for line in job["gcode"].splitlines():
        words = {w[0]: float(w[1:]) for w in line.split()[1:]}
        new = (words.get("X", pos and pos[0]), words.get("Y", pos and pos[1]), words.get("Z", pos and pos[2]))
        if line.startswith("G1"):
            feed = words.get("F", feed)
            moves.append((pos, new, feed))
        pos = new
    depths = set()
    for a, b, f in moves:
        xy = math.hypot(b[0] - a[0], b[1] - a[1])
        if b[2] < a[2] - 1e-9:
            if xy > 1e-6:
                problems.append(f"{what}: descends while moving {a}->{b}")
            elif abs(a[2] - TABZ) > 1e-6 and abs(f - PLUNGE) > 1e-9:
                # Only the drop at the end of a tab runs at the cutting feed.
                problems.append(f"{what}: descent {a}->{b} at F{f}")
        if xy > 1e-9 and abs(b[2] - TABZ) > 1e-6:
            depths.add(round(b[2], 6))
            d = target.distance(Point(b[0], b[1]))
            if d > TOL:
                problems.append(f"{what}: cut point {b} is {d} off the offset")
    if depths != LEVELS:
        problems.append(f"{what}: depths {sorted(depths)}")
    # Raised stretches below the tab height: straight runs at TABZ, centred on a tab.
    stretches, run = [], []
    for a, b, f in moves:
        if abs(b[2] - TABZ) < 1e-6 and abs(a[2] - TABZ) < 1e-6:
            run.append(b) if run else run.extend([a, b])
        elif run:
            stretches.append(run); run = []
    if run:
        stretches.append(run)
    tabs = job["tabs"]
    # Two levels lie below the tab height.
    if len(stretches) != 2 * len(tabs):
        problems.append(f"{what}: {len(stretches)} raised stretches for {len(tabs)} tabs")
    for s in stretches:
        line = LineString([p[:2] for p in s])
        mid = line.interpolate(0.5, normalized=True)
        near = min(Point(t).distance(mid) for t in tabs)
        if near > 0.05 or abs(line.length - SPAN) > 0.05:
            problems.append(f"{what}: stretch of {line.length} centred {near} from its tab")
print("\n".join(problems[:20]))
sys.exit(1 if problems else 0)
)";
    // The jobs go in on standard input. The script prints at most 20 problems and exits with 1 if
    // it found any; a Python error also gives a non-zero code, so the error output is shown on
    // failure too.
    const auto result = tsupport::RunPython(script, {}, escaped);
    INFO(result.out);
    INFO(result.err);
    CHECK(result.exitCode == 0);
}
