/*
 * Exercises TextureOp, from the arc of one stroke through the clamping of parameters to the
 * strokes laid over closed shapes and the moves replayed for a machine. Tests that need real
 * strokes go through Texture, which adds the shapes, seeds the generator, calculates and hands
 * back the results. In those strokes z is zero at the surface and negative below it, so depths are
 * compared after a change of sign. Recorder writes output calls down as text, which lets a whole
 * replay be compared as a list of strings. Fixed seeds keep the checks on random strokes
 * repeatable, down to the statistical test at the end, which leaves its verdict to SciPy.
 */
#include "polylinetest.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "machining/NullOutput.h"
#include "operations/TextureOp.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using tsupport::Poly2d;

namespace {

// The first corner is repeated at the end to close the ring. Square(20, 20, 20) covers 20 to 40 on
// both axes: the third argument is a side length, not a far corner.
CPolyline2d Square(double x0, double y0, double size)
{
    return Poly2d({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}});
}

// Returns the lowest z, which is zero or negative because the search starts from the surface. An
// empty stroke therefore gives 0, the same as one that never goes below the surface.
double Deepest(const CPolyline& stroke)
{
    double z = 0.0;
    for (const Point& p : stroke.GetPoints())
        z = std::min(z, p.z);
    return z;
}

// Needs a fresh op, since the shapes are added to whatever it already holds. The seed has to be
// set before Calculate, which draws the random values. A failed calculation ends the calling test
// through REQUIRE, so callers can rely on the strokes they get.
std::vector<CPolyline> Texture(TextureOp& op, std::uint32_t seed, std::vector<CPolyline2d> shapes)
{
    for (const CPolyline2d& s : shapes)
        op.AddPolyline(s);
    op.Seed(seed);
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(op.Calculate(progress));
    CHECK(progress->GetPercentComplete() == 1.0);
    return op.GetResults();
}

// Keeps one string per call, with a letter for the kind of move. Four decimals hide round-off in
// the coordinates, but a tiny negative value prints as -0.0000 and does not match 0.0000.
class Recorder : public CNullOutput
{
public:
    void Rapid(const Point& p) override
    {
        moves.push_back(fmt::format("R {:.4f} {:.4f} {:.4f}", p.x, p.y, p.z));
    }
    void Plunge(double z) override { moves.push_back(fmt::format("P {:.4f}", z)); }
    void Linear(const Point& p) override
    {
        moves.push_back(fmt::format("L {:.4f} {:.4f} {:.4f}", p.x, p.y, p.z));
    }
    void Retract() override { moves.push_back("U"); }
    bool Comment(const std::string& text) override
    {
        moves.push_back("C " + text);
        return true;
    }
    // Forwards to the other overload so that both kinds of text are recorded in the same form.
    bool Comment(const char* text) override { return Comment(std::string(text)); }
    void SetFeedrate(double rate) override { moves.push_back(fmt::format("F {}", rate)); }
    void SetPlungeRate(double rate) override { moves.push_back(fmt::format("FP {}", rate)); }
    std::vector<std::string> moves;
};

} // namespace

TEST_CASE("a stroke follows the circle through its ends, its lowest point depth below them")
{
    struct Case
    {
        double length, depth;
    };
    // The third case has a depth equal to half its length, so r is 0.25 and the stroke is a full
    // half circle. The last one is nearly flat, with a radius in the hundreds.
    for (const Case& c : {Case{20, 1}, Case{30, 2}, Case{0.5, 0.25}, Case{15, 0.05}}) {
        CAPTURE(c.length);
        CAPTURE(c.depth);
        const Point2d p0(3, 4);
        // A unit vector off both axes, so that distances from p0 are directly comparable with
        // c.length.
        const Point2d dir(0.6, 0.8);
        const CPolyline arc = TextureOp::StrokeArc(p0, p0 + dir * c.length, c.depth);
        REQUIRE(arc.Size() >= 3);
        const double h = c.length / 2;
        // Follows from h² + (r - depth)² = r², with h half the chord. For length 20 and depth 1
        // that is (1 + 100) / 2 = 50.5.
        const double r = (c.depth * c.depth + h * h) / (2 * c.depth);
        if (c.length == 20)
            CHECK(r == doctest::Approx(50.5));
        // Approx adds 1 to the size of the values before scaling its tolerance, so comparing with
        // 0.0 still leaves room for round-off.
        CHECK(arc.GetFront().z == doctest::Approx(0.0));
        CHECK(arc.GetBack().z == doctest::Approx(0.0));
        CHECK(Deepest(arc) == doctest::Approx(-c.depth));
        for (const Point& p : arc.GetPoints()) {
            const Point2d q(p.x, p.y);
            const double along = p0.Distance(q);
            // On the line from p0 to p1, and on the circle centred above the middle.
            CHECK(std::fabs(dir.Cross(q - p0)) < 1e-9);
            // The circle's centre lies h along the stroke and r - depth above the surface, which
            // puts its lowest point at exactly -depth.
            CHECK(std::hypot(along - h, p.z - (r - c.depth)) == doctest::Approx(r).epsilon(1e-9));
        }
        // The deepest point is at the middle.
        for (const Point& p : arc.GetPoints())
            if (p.z == Deepest(arc))
                CHECK(p0.Distance(Point2d(p.x, p.y)) == doctest::Approx(h));
    }
    // Coinciding ends or no depth define no circle, and the formula for r would divide by zero in
    // the second case. The result is an empty polyline.
    CHECK(TextureOp::StrokeArc({1, 1}, {1, 1}, 1.0).Size() == 0);
    CHECK(TextureOp::StrokeArc({0, 0}, {10, 0}, 0.0).Size() == 0);
}

TEST_CASE("texture validation clamps every value")
{
    struct Case
    {
        const char* name;
        TextureParameters in;
        TextureParameters out;
        bool valid;
    };
    // Builds a parameter set from the defaults plus one change, so a row of the table names just
    // the values it is about.
    const auto with = [](auto change) {
        TextureParameters p;
        change(p);
        return p;
    };
    // The default overlaps are not in order, so validation alters even an untouched set:
    // maxOverlap comes out as 0.5. That is why rows which leave the overlaps alone still expect
    // it.
    const TextureParameters validDefaults = with([](TextureParameters& p) { p.maxOverlap = 0.5; });
    // Where a minimum exceeds its maximum, the minimum wins and the maximum is raised to it.
    // Limits are applied first: a minOverlap of 0.95 drops to 0.9 and then pulls maxOverlap up to
    // 0.9. Lengths and stepover have a floor of 0.1. A stepoverVariation of -1 is the one value
    // here that makes the set invalid, while -0.99 is accepted unchanged.
    const std::vector<Case> cases = {
        {"defaults: overlaps put in order", TextureParameters{}, validDefaults, true},
        {"minDepth raises maxDepth", with([](auto& p) { p.minDepth = 5; }),
         with([](auto& p) { p.minDepth = 5, p.maxDepth = 5, p.maxOverlap = 0.5; }), true},
        {"minDepth below maxDepth stays", with([](auto& p) { p.minDepth = 1.9; }),
         with([](auto& p) { p.minDepth = 1.9, p.maxOverlap = 0.5; }), true},
        {"zero lengths", with([](auto& p) { p.minLength = 0, p.maxLength = 0; }),
         with([](auto& p) { p.minLength = 0.1, p.maxLength = 0.1, p.maxOverlap = 0.5; }), true},
        {"maxLength below minLength", with([](auto& p) { p.minLength = 20, p.maxLength = 10; }),
         with([](auto& p) { p.minLength = 20, p.maxLength = 20, p.maxOverlap = 0.5; }), true},
        {"minOverlap 0.95", with([](auto& p) { p.minOverlap = 0.95; }),
         with([](auto& p) { p.minOverlap = 0.9, p.maxOverlap = 0.9; }), true},
        {"overlaps 0.89 and 0.2", with([](auto& p) { p.minOverlap = 0.2, p.maxOverlap = 0.89; }),
         with([](auto& p) { p.minOverlap = 0.2, p.maxOverlap = 0.89; }), true},
        {"negative overlaps", with([](auto& p) { p.minOverlap = -0.5, p.maxOverlap = -0.1; }),
         with([](auto& p) { p.minOverlap = 0, p.maxOverlap = 0; }), true},
        {"stepover 0", with([](auto& p) { p.stepover = 0; }),
         with([](auto& p) { p.stepover = 0.1, p.maxOverlap = 0.5; }), true},
        {"stepover 0.11 stays", with([](auto& p) { p.stepover = 0.11; }),
         with([](auto& p) { p.stepover = 0.11, p.maxOverlap = 0.5; }), true},
        {"variation -1 rejected", with([](auto& p) { p.stepoverVariation = -1; }),
         with([](auto& p) { p.stepoverVariation = 0, p.maxOverlap = 0.5; }), false},
        {"variation -0.99 kept", with([](auto& p) { p.stepoverVariation = -0.99; }),
         with([](auto& p) { p.stepoverVariation = -0.99, p.maxOverlap = 0.5; }), true},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        TextureOp op;
        // A false result does not mean the parameters were discarded. The op still takes the
        // corrected set, as the rejected row shows by reading back a variation of 0.
        CHECK(op.SetParameters(c.in) == c.valid);
        CHECK(op.GetMinDepth() == c.out.minDepth);
        CHECK(op.GetMaxDepth() == c.out.maxDepth);
        CHECK(op.GetMinLength() == c.out.minLength);
        CHECK(op.GetMaxLength() == c.out.maxLength);
        CHECK(op.GetMaxOverlap() == c.out.maxOverlap);
        CHECK(op.GetMinOverlap() == c.out.minOverlap);
        CHECK(op.GetStepover() == c.out.stepover);
        CHECK(op.GetStepoverVariation() == c.out.stepoverVariation);
        CHECK(op.GetStartDepth() == c.out.startDepth);
        CHECK(op.GetAngle() == c.out.angle);
    }

    SUBCASE("setters do not validate; Calculate does, and refuses rows that do not advance")
    {
        TextureOp op;
        op.SetStepover(0);
        CHECK(op.GetStepover() == 0);
        op.AddPolyline(Square(0, 0, 10));
        // Two bad values are set on purpose: the stepover can be repaired by clamping, the
        // variation cannot. Calculate returns false and yields no strokes, yet the clamped
        // stepover of 0.1 stays in the op afterwards.
        op.SetStepoverVariation(-1.5);
        CHECK_FALSE(op.Calculate(std::make_shared<vx::progress>()));
        CHECK(op.GetResults().empty());
        CHECK(op.GetStepover() == 0.1);
    }
}

TEST_CASE("texture names, keys and an empty input")
{
    TextureOp op;
    CHECK(op.GetName() == L"Texture Op");
    CHECK(std::string(op.GetTypeKey()) == "texture2d");
    CHECK(op.GetAngle() == 20.0);
    // With no shapes there is nothing to do, which counts as success, and a null progress is
    // accepted in that case.
    CHECK(op.Calculate(nullptr));
    CHECK(op.GetResults().empty());

    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    op.AddPolyline(Square(0, 0, 50));
    // Cancelling is not an error here: a progress killed beforehand gives true with no strokes, so
    // callers cannot tell a cancelled run by the return value.
    CHECK(op.Calculate(killed));
    CHECK(op.GetResults().empty());
}

TEST_CASE("texture depths follow the depth settings")
{
    struct Case
    {
        double minDepth, maxDepth, startDepth, deepest, shallowest;
    };
    // The deepest stroke may reach maxDepth - startDepth and the shallowest a tenth of that: 2 -
    // 1.5 gives 0.5 and 0.05. A minDepth of 5 is no floor for the strokes, since the third row
    // must still spread well below 5.
    const Case cases[] = {
        {0, 2, 0, 2.0, 0.2},
        {0, 2, 3, 1.0, 0.1}, // reach below zero falls back to 1
        {5, 2, 0, 5.0, 0.5}, // minDepth raises maxDepth
        {0, 2, 1.5, 0.5, 0.05},
    };
    for (const Case& c : cases) {
        CAPTURE(c.maxDepth);
        CAPTURE(c.startDepth);
        TextureOp op;
        // Writing the fields directly skips validation, so the row with minDepth above maxDepth is
        // put right inside Calculate.
        op.minDepth = c.minDepth;
        op.maxDepth = c.maxDepth;
        op.startDepth = c.startDepth;
        const auto strokes = Texture(op, 7, {Square(0, 0, 40)});
        REQUIRE(strokes.size() > 20);
        double lo = 1e9, hi = -1e9;
        for (const CPolyline& s : strokes) {
            lo = std::min(lo, -Deepest(s));
            hi = std::max(hi, -Deepest(s));
        }
        CHECK(lo >= c.shallowest - 1e-9);
        CHECK(hi <= c.deepest + 1e-9);
        // For the first row the spread must exceed 0.9, so strokes that all had one depth would
        // fail even though they pass both bounds.
        CHECK(hi - lo > 0.5 * (c.deepest - c.shallowest)); // actually spread
    }
}

TEST_CASE("texture strokes stay in the shapes and are repeatable from a seed")
{
    for (double angle : {20.0, -65.0}) {
        CAPTURE(angle);
        TextureOp op;
        op.angle = angle;
        // An outer square with a square hole, and a separate square overlapping nothing.
        const std::vector<CPolyline2d> shapes = {Square(0, 0, 60), Square(20, 20, 20), Square(80, 0, 10)};
        const auto strokes = Texture(op, 11, shapes);
        REQUIRE(strokes.size() > 20);
        int inSmall = 0;
        for (const CPolyline& s : strokes) {
            for (const Point& p : s.GetPoints()) {
                // The shapes turn onto the micrometre grid and back: 2 um of slack.
                const double e = 2e-3;
                const bool inOuter = p.x > -e && p.x < 60 + e && p.y > -e && p.y < 60 + e;
                // The slack narrows the hole while it widens the outer squares, so a point on any
                // border counts as allowed.
                const bool inHole = p.x > 20 + e && p.x < 40 - e && p.y > 20 + e && p.y < 40 - e;
                const bool inSmallSquare = p.x > 80 - e && p.x < 90 + e && p.y > -e && p.y < 10 + e;
                // The second pair of parentheses makes the condition a single bool, because
                // doctest cannot take apart an expression joined by || or &&.
                CHECK(((inOuter && !inHole) || inSmallSquare));
                inSmall += inSmallSquare;
            }
        }
        // Without this count the test would also pass if the separate square were left bare.
        CHECK(inSmall > 0);

        // The linker's search has its own randomness: compare the strokes, not their order.
        TextureOp again;
        again.angle = angle;
        auto repeat = Texture(again, 11, shapes);
        auto first = strokes;
        // Orders strokes by their points, compared as x, then y, then z. Both lists need the same
        // strict ordering before they can be matched by index.
        const auto byPoints = [](const CPolyline& a, const CPolyline& b) {
            const auto key = [](const Point& p) { return std::make_tuple(p.x, p.y, p.z); };
            return std::lexicographical_compare(
                a.GetPoints().begin(), a.GetPoints().end(), b.GetPoints().begin(), b.GetPoints().end(),
                [&key](const Point& p, const Point& q) { return key(p) < key(q); });
        };
        std::sort(first.begin(), first.end(), byPoints);
        std::sort(repeat.begin(), repeat.end(), byPoints);
        // Must hold before the loop indexes both lists. Points are then compared exactly and in
        // sequence, so a stroke cut in the opposite direction would count as different.
        REQUIRE(repeat.size() == first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            CHECK(repeat[i].GetPoints() == first[i].GetPoints());
    }
}

TEST_CASE("texture replay: rapid above each stroke, plunge, cut, retract")
{
    TextureOp op;
    op.startDepth = 1.0;
    op.feeds.feedrate = 500;
    op.feeds.plungerate = 100;
    op.name = L"Texture";
    const auto strokes = Texture(op, 3, {Square(0, 0, 30)});
    REQUIRE(!strokes.empty());
    Recorder out;
    auto progress = std::make_shared<vx::progress>();
    // The first argument is the origin taken off the coordinates, the last one the height for
    // rapid moves.
    CHECK(op.Output(Point(10, 20, 2), &out, progress, 5.0));
    CHECK(progress->GetPercentComplete() == 1.0);
    REQUIRE(out.moves.size() > 5);
    CHECK(out.moves[0] == "C Texture");
    CHECK(std::count(out.moves.begin(), out.moves.end(), "FP 100") == 1);
    CHECK(std::count(out.moves.begin(), out.moves.end(), "F 500") == 1);
    // The opening three moves are copied from the output, so the order of the two rates is left
    // open. They must still be the comment and both rates: the counts above find one of each, and
    // the list built below adds none.
    std::vector<std::string> expected(out.moves.begin(), out.moves.begin() + 3);
    for (const CPolyline& s : strokes) {
        const Point first = s[0];
        // The rapid height of 5.0 is used as it is, with neither the origin's z nor the start
        // depth taken off.
        expected.push_back(fmt::format("R {:.4f} {:.4f} {:.4f}", first.x - 10, first.y - 20, 5.0));
        // A stroke starting at z 0 plunges to -3: 2 for the origin's height and 1 for startDepth.
        expected.push_back(fmt::format("P {:.4f}", first.z - 2 - 1.0));
        // Starts at the second point because the plunge already ended on the first.
        for (std::size_t i = 1; i < s.Size(); ++i)
            expected.push_back(fmt::format("L {:.4f} {:.4f} {:.4f}", s[i].x - 10, s[i].y - 20, s[i].z - 3.0));
        expected.push_back("U");
    }
    CHECK(out.moves == expected);
}

TEST_CASE("texture lengths, overlaps, row gaps and depths are uniform in their ranges" *
          doctest::test_suite("slow"))
{
    // Fixed seeds: the verdict is repeatable, the generator's quality is what is judged.
    std::vector<double> lengths, overlaps, defaultOverlaps, gaps, depths;
    for (std::uint32_t seed : {1u, 2u}) {
        // Default runs supply the lengths, gaps and depths. Their overlap is fixed at one half, so
        // a range of overlaps has to come from the custom runs.
        for (bool custom : {false, true}) {
            TextureOp op;
            // With strokes along x, a row is simply the set of strokes sharing one y.
            op.angle = 0;
            if (custom) {
                op.minOverlap = 0.2;
                op.maxOverlap = 0.4;
            }
            const auto strokes = Texture(op, seed, {Square(0, 0, 100)});
            std::map<double, std::vector<std::pair<double, double>>> rows; // y -> (start, end)
            for (const CPolyline& s : strokes) {
                CHECK(s.GetFront().y == doctest::Approx(s.GetBack().y));
                // Rounded, so that a start at -1e-15 does not sort before one at 0.
                const double a = std::round(std::min(s.GetFront().x, s.GetBack().x) * 1e6) / 1e6;
                const double b = std::round(std::max(s.GetFront().x, s.GetBack().x) * 1e6) / 1e6;
                // Rounding y to a millionth lets strokes of the same row fall under one key
                // despite round-off.
                rows[std::round(s.GetFront().y * 1e6) / 1e6].push_back({a, b});
                if (!custom)
                    depths.push_back(-Deepest(s));
            }
            // NAN marks that no row has been seen yet. The map runs through y in ascending order,
            // so the gaps come out positive.
            double lastY = NAN;
            for (auto& [y, row] : rows) {
                if (!custom && !std::isnan(lastY))
                    gaps.push_back(y - lastY);
                lastY = y;
                std::sort(row.begin(), row.end());
                for (std::size_t i = 1; i < row.size(); ++i) {
                    // Strokes cut short by the square's sides are left out.
                    const double length = row[i].second - row[i].first;
                    if (row[i].first < 1e-6 || row[i].second > 100 - 1e-6)
                        continue;
                    // Overlap as a share of the later stroke: if one ends at 30 and the next runs
                    // from 20 to 40, it is (30 - 20) / 20 = 0.5.
                    const double fraction = (row[i - 1].second - row[i].first) / length;
                    if (custom) {
                        overlaps.push_back(fraction);
                    } else {
                        lengths.push_back(length);
                        defaultOverlaps.push_back(fraction);
                    }
                }
            }
        }
    }
    // Guards the checks below, which would mean little, or pass without testing anything, on a
    // handful of samples.
    REQUIRE(lengths.size() > 200);
    REQUIRE(gaps.size() > 40);
    for (double f : defaultOverlaps)
        CHECK(f == doctest::Approx(0.5).epsilon(1e-4));

    std::string data = "{";
    // Appends one JSON array. Seventeen significant digits carry a double over without loss, and
    // the last array leaves out the comma that JSON forbids before the closing brace.
    const auto add = [&data](const char* key, const std::vector<double>& v, bool last = false) {
        data += fmt::format("\"{}\":[", key);
        for (std::size_t i = 0; i < v.size(); ++i)
            data += fmt::format("{}{:.17g}", i ? "," : "", v[i]);
        data += last ? "]" : "],";
    };
    add("lengths", lengths);
    add("overlaps", overlaps);
    add("gaps", gaps);
    add("depths", depths, true);
    data += "}";
    // SciPy describes a uniform distribution by its start and width, hence hi - lo: lengths from
    // 15 to 30 are passed as (15, 15). Each printed line holds the key, the p-value and the
    // extremes of the sample.
    const char* script = R"(
import json, sys
from scipy.stats import kstest
d = json.load(sys.stdin)
for key, lo, hi in (('lengths', 15, 30), ('overlaps', 0.2, 0.4), ('gaps', 3, 4.5), ('depths', 0.2, 2.0)):
    v = d[key]
    print(key, kstest(v, 'uniform', args=(lo, hi - lo)).pvalue, min(v), max(v))
)";
    const auto run = tsupport::RunPython(script, {}, data);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream in(run.out);
    std::string key;
    double p, lo, hi;
    int count = 0;
    while (in >> key >> p >> lo >> hi) {
        CAPTURE(key);
        // Truly uniform samples would fall below this about once in a thousand draws, and with
        // fixed seeds the outcome does not change between runs.
        CHECK(p > 0.001);
        ++count;
    }
    // The loop stops at the first line it cannot parse, so a missing or malformed result shows up
    // here instead of passing unnoticed.
    CHECK(count == 4);
    MESSAGE(run.out);
}
