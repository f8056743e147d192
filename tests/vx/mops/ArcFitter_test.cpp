/*
 * Checks that a path of points given to the arc fitter comes out of the linker as a mix of linear
 * and arc moves. Helpers build paths from arcs and lines; a fitter bound to a linker takes each
 * path, and the moves are then read from the linker, not from the fitter. The cases look first at
 * the sequence of move kinds, then at centre, ends, direction and height of single arcs, and last
 * at whether the LinuxCNC interpreter reads the same arcs from G-code. Fixed indices into a move
 * list count the rapid and the plunge, so a path's own moves start at index 2.
 */
#include "linker_fixture.h"
#include "mops/ArcFitter.h"
#include "mops/PathLinker.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using linkfix::Describe;

namespace {

constexpr double kPi = 3.14159265358979323846;

// n + 1 points on the arc about (cx, cy) from angle a0 to a1 (radians), at height z.
void AddArc(CPolyline& p, double cx, double cy, double r, double a0, double a1, int n, double z = 0.0,
            bool skipFirst = false)
{
    // Skipping the first point avoids a duplicate where this piece joins the previous one; i still
    // runs against n, so the spacing stays the same. An a1 below a0 gives a clockwise arc.
    for (int i = skipFirst ? 1 : 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a), z);
    }
}

void AddLine(CPolyline& p, const Point& a, const Point& b, int n, bool skipFirst = true)
{
    // The cast matters: i / n in integers would be 0 for every point but the last.
    for (int i = skipFirst ? 1 : 0; i <= n; ++i)
        p.AddPoint(a + (b - a) * (double(i) / n));
}

// Runs one path through a fresh linker and fitter. The fitter gets the linker's address, so the
// linker is declared first and outlives it.
MoveList Fit(const CPolyline& path, bool enabled)
{
    PathLinker linker;
    linker.AddLinker(std::make_shared<NoLinker>());
    ArcFitter fitter(&linker, 0.01, 0.01, 1e-8, 1.0);
    fitter.SetEnabled(enabled);
    fitter.AddPath(path);
    MoveList out;
    linker.Output(out);
    return out;
}

// G-code with arcs as G2/G3 about I/J offsets from the current point.
class ArcGcodeOutput : public GcodeOutput
{
public:
    ArcGcodeOutput() : GcodeOutput(5.0) {}
    void ArcXY(const Point& c, const Point& s, const Point& e, bool ccw) override
    {
        text += fmt::format("G{} X{:.4f} Y{:.4f} Z{:.4f} I{:.4f} J{:.4f}\n", ccw ? 3 : 2, e.x, e.y, c.z,
                            c.x - s.x, c.y - s.y);
        ++arcs;
    }
    int arcs = 0;
};

CPolyline Circle(double r, int n, double z = 0.0)
{
    CPolyline p;
    AddArc(p, 0, 0, r, 0, 2 * kPi, n, z);
    return p;
}

// A line, a quarter arc turning left, a line, a half arc turning right, a line.
CPolyline Wiggle()
{
    // The pieces meet at (10, 0), (15, 5), (15, 10) and (25, 10). The second arc runs from angle
    // pi down to 0 through (20, 15), which makes it clockwise.
    CPolyline p;
    AddLine(p, {0, 0, 1}, {10, 0, 1}, 5, false);
    AddArc(p, 10, 5, 5, -kPi / 2, 0, 30, 1, true);
    AddLine(p, {15, 5, 1}, {15, 10, 1}, 4);
    AddArc(p, 20, 10, 5, kPi, 0, 60, 1, true);
    AddLine(p, {25, 10, 1}, {25, 0, 1}, 4);
    return p;
}

} // namespace

TEST_CASE("ArcFitter: passes made of arcs and straight stretches")
{
    struct Case
    {
        const char* name;
        CPolyline path;
        bool enabled;
        std::vector<std::string> body; // between plunge and retract
    };
    CPolyline eleven;
    // n counts intervals, so 10 gives 11 points, one short of the 12 named in the case below.
    AddArc(eleven, 0, 0, 10, 0, 1.0, 10);
    CPolyline tiny; // radius below half the scale
    AddArc(tiny, 0, 0, 0.4, 0, 2 * kPi, 40);
    CPolyline shallow; // 40 points, but a sweep of 10 degrees
    AddArc(shallow, 0, 0, 50, 0, 10 * kPi / 180, 40);
    const std::vector<Case> cases = {
        {"switched off", Circle(10, 240), false, {"linear 241"}},
        {"a whole circle", Circle(10, 240), true, {"arc", "arc"}},
        {"fewer than 12 points", eleven, true, {"linear *"}},
        {"a circle smaller than the scale allows", tiny, true, {"linear *"}},
        {"a sweep under 15 degrees", shallow, true, {"linear *"}},
        {"lines and arcs in turn", Wiggle(), true, {"linear *", "arc", "linear *", "arc", "linear *"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const MoveList moves = Fit(c.path, c.enabled);
        // Every case opens with a rapid to the first point's X and Y and a plunge to its Z. The
        // rapid's numbers are formatted as float and the plunge's is not; the texts are compared
        // character by character.
        std::vector<std::string> want = {
            fmt::format("rapid {} {}", float(c.path.Front().x), float(c.path.Front().y)),
            fmt::format("plunge {}", c.path.Front().z)};
        want.insert(want.end(), c.body.begin(), c.body.end());
        want.push_back("retract");
        const std::vector<std::string> got = Describe(moves);
        INFO(fmt::format("{}", fmt::join(got, ", ")));
        REQUIRE(got.size() == want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A trailing '*' limits the comparison to the text before it, so "linear *" accepts
            // any point count. Without it npos compares both strings whole, as "linear 241" needs.
            const bool any = !want[i].empty() && want[i].back() == '*';
            CHECK(got[i].compare(0, any ? want[i].size() - 1 : std::string::npos, want[i], 0,
                                 any ? want[i].size() - 1 : std::string::npos) == 0);
        }
    }
}

TEST_CASE("ArcFitter: whole circles as two half arcs at the first point's height; the stretch after an arc "
          "starts at its last point")
{
    const MoveList circle = Fit(Circle(10, 240, 2.5), true);
    // Rapid, plunge, two half arcs, retract.
    REQUIRE(circle.size() == 5);
    RecordingOutput out;
    circle[2]->Output(out);
    circle[3]->Output(out);
    // Start (10, 0), the opposite point (-10, 0), back to the start, counter-clockwise.
    REQUIRE(out.calls.size() == 2);
    const std::vector<double> want[2] = {{0, 0, 10, 0, -10, 0}, {0, 0, -10, 0, 10, 0}};
    for (int k = 0; k < 2; ++k) {
        CAPTURE(out.calls[k]);
        // The numbers start after a six-character prefix, in the order centre, start, end, each as
        // X and Y.
        std::istringstream in(out.calls[k].substr(6));
        for (double w : want[k]) {
            // Extraction from a stream that has already ended or failed leaves v alone, so a
            // missing number shows up as 1e9 instead of passing for an expected 0.
            double v = 1e9;
            in >> v;
            CHECK(v == doctest::Approx(w).epsilon(1e-3).scale(10));
        }
        std::string dir;
        in >> dir;
        CHECK(dir == "ccw");
    }
    // The arcs stand at the first point's height.
    ArcGcodeOutput gcode;
    circle[2]->Output(gcode);
    circle[3]->Output(gcode);
    CHECK(gcode.arcs == 2);
    CHECK(gcode.text.find("Z2.5000 I") != std::string::npos);

    // Clockwise circles keep their direction.
    CPolyline cw;
    AddArc(cw, 3, 4, 6, 0, -2 * kPi, 150, 1.0);
    RecordingOutput back;
    Fit(cw, true)[2]->Output(back);
    // The leading space is needed, since "ccw" also contains "cw".
    CHECK(back.calls[0].find(" cw") != std::string::npos);

    const CPolyline wiggle = Wiggle();
    PathLinker linker;
    ArcFitter fitter(&linker, 0.01, 0.01, 1e-8, 1.0);
    const auto arcs = fitter.FindArcs(wiggle);
    REQUIRE(arcs.size() == 2);
    MoveList moves;
    fitter.AddPath(wiggle);
    linker.Output(moves);
    // The moves are rapid, plunge, line, arc, line, arc, line, so index 4 lies between the arcs
    // and index 6 is the tail.
    auto between = std::dynamic_pointer_cast<CMultiLinearMove>(moves[4]);
    REQUIRE((between != nullptr));
    CHECK(Point(between->Points().front()) == wiggle[std::size_t(arcs[0].lastIndex)]);
    CHECK(Point(between->Points().back()) == wiggle[std::size_t(arcs[1].firstIndex)]);
    // After the last arc the straight stretch starts at the next point.
    auto tail = std::dynamic_pointer_cast<CMultiLinearMove>(moves[6]);
    REQUIRE((tail != nullptr));
    CHECK(Point(tail->Points().front()) == wiggle[std::size_t(arcs[1].lastIndex + 1)]);
    CHECK(Point(tail->Points().back()) == wiggle.Back());
}

TEST_CASE("ArcFitter: fitted circles and arcs are G2/G3 that LinuxCNC reads")
{
    std::vector<CPolyline> paths = {Circle(10, 240, -1.0), Wiggle()};
    CPolyline cw;
    AddArc(cw, 30, 30, 7.5, 1.0, -3.0, 120, -0.5);
    paths.push_back(cw);
    auto rng = tsupport::MakeRng();
    std::normal_distribution<double> noise(0.0, 0.0003);
    CPolyline noisy;
    AddArc(noisy, -20, 10, 12, 0.3, 2.8, 120, 0.0);
    // Only X and Y are disturbed; the height stays constant along the pass.
    for (Point& p : noisy.GetPoints()) {
        p.x += noise(rng);
        p.y += noise(rng);
    }
    paths.push_back(noisy);

    PathLinker linker;
    linker.AddLinker(std::make_shared<NoLinker>());
    ArcFitter fitter(&linker, 0.01, 0.01, 1e-8, 1.0);
    for (const CPolyline& p : paths)
        fitter.AddPath(p);
    MoveList moves;
    linker.Output(moves);
    ArcGcodeOutput gcode;
    for (const auto& m : moves)
        m->Output(gcode);
    // Two halves of the circle, two arcs of Wiggle, and at least one each for the clockwise and
    // the noisy path.
    CHECK(gcode.arcs >= 6);

    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("arcs.ngc"), gcode.Program());
    const auto result = tsupport::RunRs274({"-g", dir.file("arcs.ngc")});
    INFO(gcode.Program());
    INFO(result.out);
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    int arcFeeds = 0;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("ARC_FEED(") != std::string::npos)
            ++arcFeeds;
    // The interpreter reports an arc as an ARC_FEED call, so equal counts mean that no G2 or G3
    // was lost or split.
    CHECK(arcFeeds == gcode.arcs);
    CHECK(result.out.find("error") == std::string::npos);
    // Leaving out the first letter matches both "Error" and "error".
    CHECK(result.err.find("rror") == std::string::npos);
}
