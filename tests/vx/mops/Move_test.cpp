/*
 * Replays recorded tool moves into two outputs and checks what arrives there. One output keeps
 * each call as text, which shows the order and the single-precision coordinates. The other writes
 * a G-code program that LinuxCNC's interpreter runs; its printed straight moves are parsed back
 * into end points and compared by index with a list built from the same records. The arc has no
 * fixed number of chords, so its points are tested against the circle instead.
 */
#include "geom/polyline/Polyline.h"
#include "mops/Move.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Replay(const MoveList& moves)
{
    RecordingOutput out;
    for (const auto& m : moves)
        m->Output(out);
    return out.calls;
}

struct Canon
{
    bool feed = false;
    Point p;
};

// The end points of the interpreter's straight moves, traverse or feed, in order.
std::vector<Canon> CanonicalMoves(const std::string& output)
{
    std::vector<Canon> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // A line holding neither name adds nothing, so other interpreter output drops out here and
        // the order of the moves is kept.
        for (const char* name : {"STRAIGHT_TRAVERSE(", "STRAIGHT_FEED("}) {
            const std::size_t at = line.find(name);
            if (at == std::string::npos)
                continue;
            Canon c;
            // "STRAIGHT_" has nine characters, so index 9 is the first letter that differs: T for
            // a traverse, F for a feed.
            c.feed = name[9] == 'F';
            char comma = 0;
            std::istringstream args(line.substr(at + std::string(name).size()));
            // Reading into a char swallows each separator and skips blanks; whatever follows the
            // third number is ignored.
            args >> c.p.x >> comma >> c.p.y >> comma >> c.p.z;
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

TEST_CASE("Move records make exactly their one call")
{
    CPolyline pass;
    pass.Add(Point(0.1, 0.2, -0.3)).Add(Point(1.0 / 3.0, 2.0, -1.0)).Add(Point(4, 5, 6));
    // The constructor's point counts as the first one, so two AddPoint calls make three Linear
    // calls.
    auto built = std::make_shared<CMultiLinearMove>(Pointf(1, 1, 1));
    built->AddPoint(Pointf(2, 2, 2));
    built->AddPoint(Pointf(3, 3, 3));

    // The last record holds an empty polyline and must make no call: seven single calls plus three
    // and three points give the 13 expected lines.
    const MoveList moves = {
        std::make_shared<CXYRapidMove>(Pointf(1.5f, 2.5f, 0.0f)),
        std::make_shared<CPlungeMove>(-2.25),
        std::make_shared<CDrillMove>(-3.5),
        std::make_shared<CRetractMove>(),
        std::make_shared<CSetFeedrate>(1200.0),
        std::make_shared<CCommentMove>(""),
        std::make_shared<CArcMoveXY>(Pointf(0, 0, 0), Pointf(1, 0, 0), Pointf(0, 1, 0), true),
        std::make_shared<CMultiLinearMove>(pass),
        built,
        std::make_shared<CMultiLinearMove>(CPolyline()),
    };
    // Single precision shows in the widened coordinates: 0.1f is not 0.1.
    const std::vector<std::string> expected = {
        "RapidXY 1.5 2.5 0",
        "Plunge -2.25",
        "Drill -3.5",
        "Retract",
        "Feed 1200",
        "Comment ",
        "ArcXY 0 0 1 0 0 1 ccw",
        fmt::format("Linear {} {} {}", double(0.1f), double(0.2f), double(-0.3f)),
        fmt::format("Linear {} 2 -1", double(float(1.0 / 3.0))),
        "Linear 4 5 6",
        "Linear 1 1 1",
        "Linear 2 2 2",
        "Linear 3 3 3",
    };
    CHECK(Replay(moves) == expected);
}

TEST_CASE("Replayed moves pass LinuxCNC's interpreter with the recorded end points")
{
    // The retract records carry no height of their own; it reaches the program through
    // GcodeOutput.
    const double retract = 5.0;
    CPolyline pass;
    pass.Add(Point(10.12345, 20.5, -1.0)).Add(Point(30.0, 20.5, -1.25)).Add(Point(30.0, 40.75, -0.5));
    // The start lies 10.75 above the centre and the end 10.75 to its right. The start is also the
    // last point of the pass, so the arc needs no joining move.
    const Pointf centre(30, 30, -0.5), start(30, 40.75f, -0.5), end(40.75f, 30, -0.5);

    const MoveList moves = {
        std::make_shared<CCommentMove>("replay"),
        std::make_shared<CSetFeedrate>(600.0),
        std::make_shared<CRetractMove>(),
        std::make_shared<CXYRapidMove>(Pointf(10.12345f, 20.5f, 0.0f)),
        std::make_shared<CPlungeMove>(-1.0),
        std::make_shared<CMultiLinearMove>(pass),
        std::make_shared<CArcMoveXY>(centre, start, end, false),
        std::make_shared<CRetractMove>(),
        std::make_shared<CXYRapidMove>(Pointf(-3.25f, 7.0f, 0.0f)),
        std::make_shared<CDrillMove>(-6.5),
        std::make_shared<CRetractMove>(),
    };
    GcodeOutput gcode(retract);
    for (const auto& m : moves)
        m->Output(gcode);
    const auto result = [&] {
        // The directory object has to live until the interpreter has returned, because the program
        // is read from a file inside it.
        tsupport::TempDir dir;
        tsupport::WriteBytes(dir.file("replay.ngc"), gcode.Program());
        return tsupport::RunRs274({"-g", dir.file("replay.ngc")});
    }();
    INFO(gcode.Program());
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    std::vector<Canon> canon = CanonicalMoves(result.out);

    // Expected end points straight from the records; the interpreter starts at the origin.
    std::vector<Canon> expected;
    // Holds the last expected position, so that a purely vertical move can reuse its x and y.
    Point at(0, 0, 0);
    auto move = [&](bool feed, Point p) {
        at = p;
        expected.push_back({feed, p});
    };
    move(false, Point(at.x, at.y, retract));
    move(false, Point(double(10.12345f), 20.5, retract));
    move(true, Point(at.x, at.y, -1.0));
    // The record stores single precision, so the expected points take the same detour. The first
    // one repeats the end of the plunge and is still expected as a feed of its own.
    for (const Point& p : pass.GetPoints())
        move(true, Point(Pointf(p)));
    const std::size_t arcFirst = expected.size();
    std::size_t arcCount = 0;
    // Counts the arc's chords as feeds at z -0.5; the retract that follows is a traverse at
    // another height and ends the count.
    for (std::size_t i = arcFirst; i < canon.size() && canon[i].p.z == doctest::Approx(-0.5) && canon[i].feed;
         ++i)
        ++arcCount;
    REQUIRE(arcCount >= 2);
    // The four moves after the arc are retract, rapid, drill and retract.
    REQUIRE(canon.size() == arcFirst + arcCount + 4);
    for (std::size_t i = arcFirst; i < arcFirst + arcCount; ++i) {
        // Clockwise from 12 to 3 o'clock: every point on the circle of radius 10.75 (within the
        // chord tolerance and the last digit), in the quarter it sweeps.
        const Point& p = canon[i].p;
        CHECK(std::hypot(p.x - 30.0, p.y - 30.0) == doctest::Approx(10.75).epsilon(0.0002));
        CHECK(p.x >= 30.0 - 1e-4);
        CHECK(p.y >= 30.0 - 1e-4);
        // Chord points are copied from the output after the circle checks, which keeps both lists
        // aligned for the comparison by index.
        expected.push_back(canon[i]);
    }
    CHECK(canon[arcFirst + arcCount - 1].p.x == doctest::Approx(40.75).epsilon(1e-6));
    // The chords were pushed without the lambda, so the position must be set to the arc's end by
    // hand before the retract uses it.
    at = Point(double(end.x), double(end.y), -0.5);
    move(false, Point(at.x, at.y, retract));
    move(false, Point(-3.25, 7.0, retract));
    move(true, Point(at.x, at.y, -6.5));
    move(false, Point(at.x, at.y, retract));

    REQUIRE(canon.size() == expected.size());
    for (std::size_t i = 0; i < canon.size(); ++i) {
        CAPTURE(i);
        CHECK(canon[i].feed == expected[i].feed);
        CHECK(std::abs(canon[i].p.x - expected[i].p.x) <= 1e-4);
        CHECK(std::abs(canon[i].p.y - expected[i].p.y) <= 1e-4);
        CHECK(std::abs(canon[i].p.z - expected[i].p.z) <= 1e-4);
    }
}
