/*
 * Drives CPostJavaScript from the host side and checks what the script writes, logs and reports as
 * errors. Most cases follow one path: a script is written to a temporary directory, loaded, given
 * its units, opened with Begin, fed tools, comments and moves, and ended with Close, after which
 * the collected text is split into lines and compared. The first half uses a recording script, so
 * the exact callbacks and arguments can be seen. The second half runs the built-in posts and
 * compares them with fixed text, with the positions the rs274 interpreter reaches and with
 * Node.js. The last cases hold the script engine's number formatting and global name lookup to the
 * standard.
 */
#include "posts/PostJavaScript.h"

#include "machining/Tool.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Records every callback as one line, so a test can read the call sequence back.
const char kRecorder[] = R"(
var description = "Recorder";
writeLn("top level");
function show(v) { return v === undefined ? "undef" : String(v); }
function onOpen() { writeLn("open metric=" + outputMetric + " src=" + show(typeof sourceFilename === "undefined" ? undefined : sourceFilename)); }
function onComment(t) { writeLn("comment " + t); }
function onRapid(x, y, z) { writeLn("rapid " + arguments.length + " " + x + " " + y + " " + show(z)); }
function onLinear(x, y, z, f) { writeLn("linear " + x + " " + y + " " + z + " " + f); }
function onSection() { writeLn("section " + toolNumber + " " + toolDiameter + " " + toolAngle + " " + forceToolChange + " " + toolDescription); }
function onSpindleSpeed(rpm) { writeLn("spindle " + rpm); }
function onClose() { writeLn("close"); }
function onTerminate() { log("terminated"); }
)";

// Returns the path in the wide form that loadPost takes. Each char is widened on its own, so the
// result is right only while the directory and the name are plain ASCII; a multi-byte character
// would come out as several wrong ones.
std::wstring writeScript(const tsupport::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.file(name);
    tsupport::WriteBytes(path, text);
    return std::wstring(path.begin(), path.end());
}

// A loaded, open post that has called onOpen.
struct Fixture
{
    // Declared before post, so it is destroyed after it: the directory object outlives the post
    // that loaded a script from it.
    tsupport::TempDir dir;
    CPostJavaScript post;

    // An inputUnits of 1 means millimetres and 0 means inches. The value is set before Reset and
    // survives it, which the inch cases depend on. A failed REQUIRE throws out of the constructor,
    // so a test body never runs with a post that did not load or open.
    explicit Fixture(const std::string& script, int inputUnits = 1)
    {
        REQUIRE(post.loadPost(writeScript(dir, "test.post", script)));
        // The contract's cases run long scripts under the sanitizers on loaded machines: the time
        // limit has tests of its own and must not decide these.
        post.limits().setTimeLimit(std::chrono::hours(1));
        post.setInputUnits(inputUnits);
        post.Reset();
        REQUIRE(post.Begin());
    }
};

// Splits on newlines. The newline that ends the text adds no empty last element, so the size is
// the number of lines written, and a blank line in the middle would show up as an empty string.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST_CASE("host functions, comments and moves reach the script as the contract says")
{
    Fixture f(kRecorder);
    // The top-level writeLn ran at load time, before the output was open.
    CHECK(f.post.GetOutputText() == "open metric=true src=undef\n");

    // Neither an empty text nor a lone newline produces a line: in the expected list G0 follows
    // directly after the onOpen line.
    f.post.writeLn("");
    f.post.writeLn("\n");
    f.post.writeLn("G0");
    // The sign before the 6 is two bytes in UTF-8 and each byte becomes a dot, as does each
    // parenthesis, which gives "..6 mm .flat.". The literal is split because a 6 straight after
    // \x98 would be read as another hex digit of the escape.
    f.post.Comment("\xC3\x98"
                   "6 mm (flat)");
    // An empty comment does not reach onComment, since no bare "comment " line is expected.
    f.post.Comment("");
    // The two rates are told apart below: Linear and Retract pass 500 as the feed, and Plunge
    // passes 100.
    f.post.SetFeedrate(500);
    f.post.SetPlungeRate(100);
    f.post.SetRetractHeight(5);
    f.post.Rapid({1, 2, 3});
    // The Z of 99 is dropped. The script gets two arguments, so its z is undefined, and the next
    // call, RapidZ(7), fills in X 4 and Y 5 from the position the post remembers.
    f.post.RapidXY({4, 5, 99});
    f.post.RapidZ(7);
    f.post.Linear({8, 9, -1});
    // Plunge and Retract give only a height. The post repeats X 8 and Y 9 from the last Linear,
    // and Retract takes its Z from the retract height of 5.
    f.post.Plunge(-2);
    f.post.Retract();
    const auto out = lines(f.post.GetOutputText());
    const std::vector<std::string> expected = {
        "open metric=true src=undef", "G0",
        "comment ..6 mm .flat.",      "rapid 3 1 2 3",
        "rapid 2 4 5 undef",          "rapid 3 4 5 7",
        "linear 8 9 -1 500",          "linear 8 9 -2 100",
        "linear 8 9 5 500",
    };
    CHECK(out == expected);
    CHECK(f.post.GetRetractHeight() == 5);

    CHECK(f.post.Close());
    // "close\n" is six characters long, so this compares the very end of the text: onClose may
    // write, and nothing follows it. What onTerminate passes to log goes to the separate log text.
    CHECK(f.post.GetOutputText().substr(f.post.GetOutputText().size() - 6) == "close\n");
    CHECK(f.post.GetLogText() == "terminated\n");
    // Closed: nothing more flows.
    f.post.Rapid({0, 0, 0});
    CHECK_FALSE(f.post.Comment("late"));
    CHECK_FALSE(f.post.Begin());
}

TEST_CASE("input in inches is converted to millimetres before the script sees it")
{
    // With inch input both coordinates and feeds are multiplied by 25.4, so the feed of 10 reaches
    // onLinear as 254 and X 1 as 25.4.
    Fixture f(kRecorder, 0);
    f.post.SetFeedrate(10);
    f.post.Rapid({1, 2, 3});
    f.post.Linear({1, 0, 0});
    // setSourceFilename rewrites the string it is given, so it needs a named variable and the test
    // can look at the result. Each accented letter is two bytes and turns into two dots, while the
    // dot of the extension stays: "job " + ".." + "t" + ".." + ".crv".
    std::string name = "job \xC3\xA9t\xC3\xA9.crv";
    f.post.setSourceFilename(name);
    CHECK(name == "job ..t...crv");
    const auto out = lines(f.post.GetOutputText());
    REQUIRE(out.size() == 3);
    CHECK(out[1] == "rapid 3 25.4 50.8 76.19999999999999"); // 3 * 25.4 in doubles
    CHECK(out[2] == "linear 25.4 0 0 254");
}

TEST_CASE("bounds and stock globals arrive in millimetres")
{
    // The script now declares onComment twice and the later declaration wins, so Comment serves
    // here as a trigger that prints the globals as they stand at that moment.
    Fixture f(std::string(kRecorder) + R"(
function onComment() {
  writeLn([boundsMinX, boundsMinY, boundsMinZ, boundsMaxX, boundsMaxY, boundsMaxZ].join(" "));
  writeLn([stockMinX, stockMinY, stockMinZ, stockMaxX, stockMaxY, stockMaxZ].join(" "));
})",
              0);
    // Inch input is converted here too: the minimum 1, 0, -1 reads as 25.4, 0, -25.4, and the
    // maximum Z of 0.5 as 12.7. The values are set after onOpen has run and still reach the next
    // callback.
    f.post.SetBounds({1, 0, -1}, {2, 3, 0.5});
    f.post.setStockGlobals({0, 0, -0.5}, {10, 5, 0});
    f.post.Comment("x");
    const auto out = lines(f.post.GetOutputText());
    REQUIRE(out.size() == 3);
    CHECK(out[1] == "25.4 0 -25.4 50.8 76.19999999999999 12.7");
    CHECK(out[2] == "0 0 -12.7 254 127 0");
}

TEST_CASE("tool changes: forceToolChange, units, angle and description")
{
    Fixture f(kRecorder);
    auto first = CTool::MakeFlatMM(3, 2, 6.0, 20, 6, 50);
    first->SetTaperAngle(90);
    first->SetRpm(18000);
    first->SetDescription(L"\u00D86 end mill");
    // A clone is a different object with equal values. It must not force a tool change, so the
    // comparison goes by content and not by pointer.
    auto twin = CTool::Clone(*first);
    auto wider = CTool::Clone(*first);
    // A difference of 0.01 mm in diameter is enough to count as another tool.
    wider->SetDiameterMM(6.01);
    auto inch = CTool::MakeFlatInch(4, 2, 0.25, 1, 0.25, 2);

    struct Case
    {
        std::shared_ptr<const CTool> tool;
        std::string section;
    };
    // The order matters, because forceToolChange depends on the tool set just before. The first
    // tool is forced since none precedes it, its repeat and its clone are not, and the wider and
    // the inch tool are forced again. The inch tool's 0.25 arrives as 6.35. Unlike a comment, the
    // description keeps its UTF-8 bytes.
    const Case cases[] = {
        {first, "section 3 6 90 true \xC3\x98"
                "6 end mill"},
        {first, "section 3 6 90 false \xC3\x98"
                "6 end mill"},
        {twin, "section 3 6 90 false \xC3\x98"
               "6 end mill"},
        {wider, "section 3 6.01 90 true \xC3\x98"
                "6 end mill"},
        {inch, "section 4 6.35 0 true "},
    };
    for (const Case& c : cases) {
        const size_t before = f.post.GetOutputText().size();
        CHECK(f.post.SetTool(c.tool));
        const auto out = lines(f.post.GetOutputText().substr(before));
        // A tool that is already current still gives both lines, onSection and onSpindleSpeed;
        // only the forceToolChange flag tells the script that nothing changed.
        REQUIRE(out.size() == 2);
        // Compares only the start of the line, because the inch tool is given no description here
        // and its expected text stops where the description begins.
        CHECK(out[0].substr(0, c.section.size()) == c.section);
        CHECK(out[1] == "spindle " + std::to_string(c.tool->GetRpm()));
    }
    // A null tool is refused with false, and SameTool treats a tool and null as different.
    CHECK_FALSE(f.post.SetTool(nullptr));
    CHECK_FALSE(CPostJavaScript::SameTool(first, nullptr));
}

TEST_CASE("script failures")
{
    tsupport::TempDir dir;

    SUBCASE("a syntax error fails the load and shows in the header")
    {
        CPostJavaScript post;
        CHECK_FALSE(post.loadPost(writeScript(dir, "bad.post", "var description = \"x\";\nfunction (")));
        CHECK(post.GetDescription() == "Error Loading Post");
        // rfind with position 0 can match only at the start, so this requires the notes to begin
        // with the error.
        CHECK(post.GetNotes().rfind("ERROR: SyntaxError", 0) == 0);
        CHECK(post.GetErrorText().find("SyntaxError") != std::string::npos);
        // Stays failed through Reset; a good load mends it.
        post.Reset();
        CHECK_FALSE(post.Begin());
        CHECK_FALSE(post.Close());
        CHECK(post.loadPost(writeScript(dir, "good.post", kRecorder)));
        CHECK(post.GetErrorText().empty());
        CHECK(post.GetDescription() == "Recorder");
    }

    SUBCASE("a missing file fails without error text")
    {
        CPostJavaScript post;
        // One path points to the disk and the other, starting with a colon, into the Qt resources;
        // both must fail in the same way. The error text stays empty because no script ran that
        // could have raised an error.
        CHECK_FALSE(post.loadPost(L"/nonexistent/none.post"));
        CHECK_FALSE(post.loadPost(L":/r/resources/posts/none.post"));
        CHECK(post.GetErrorText().empty());
    }

    SUBCASE("a throwing callback fails the post for good")
    {
        std::string script = kRecorder;
        // Appended after the recorder's own onLinear, so it replaces that one. It writes a line
        // before throwing, which shows that output made before the failure is kept.
        script += "function onLinear() { writeLn('before'); throw new Error('no feeds here'); }\n";
        Fixture f(script);
        f.post.Rapid({1, 1, 1});
        f.post.Linear({2, 2, 2});
        CHECK(f.post.GetErrorText().find("no feeds here") != std::string::npos);
        CHECK(f.post.GetErrorText().back() == '\n');
        // The snapshot is taken after the failure. The calls that follow must leave the text equal
        // to it, so even Close adds no "close" line.
        const std::string written = f.post.GetOutputText();
        CHECK(written.substr(written.size() - 7) == "before\n");
        f.post.Rapid({3, 3, 3});
        f.post.writeLn("more");
        CHECK_FALSE(f.post.Comment("ignored"));
        CHECK_FALSE(f.post.Close());
        CHECK(f.post.GetOutputText() == written);
    }

    SUBCASE("a thrown non-error value is shown as itself")
    {
        Fixture f(std::string(kRecorder) + "function onComment() { throw 42; }\n");
        // Returns true although the callback throws: the call did reach the script, and the
        // failure shows only in the error text. It is the calls after a failure that return false.
        CHECK(f.post.Comment("x"));
        CHECK(f.post.GetErrorText() == "42\n");
    }

    SUBCASE("a missing onTerminate: output complete, Close reports the failure")
    {
        std::string script = kRecorder;
        // "function onTerminate" is 20 characters long, so the replacement swaps exactly the
        // declaration's start and leaves the body in place under another name.
        script.replace(script.find("function onTerminate"), 20, "function notTerminate");
        // Loading and Begin still succeed, because a missing callback is noticed only when it is
        // called. Here that happens inside Close, after onClose has already written its line.
        Fixture f(script);
        f.post.Rapid({1, 2, 3});
        CHECK_FALSE(f.post.Close());
        CHECK(f.post.GetOutputText().substr(f.post.GetOutputText().size() - 6) == "close\n");
        CHECK(f.post.GetErrorText().find("onTerminate") != std::string::npos);
    }

    SUBCASE("a missing callback fails at its first call")
    {
        // onOpen is enough for the load and Begin that the fixture requires; the missing onRapid
        // turns into an error at the first Rapid.
        Fixture f("function onOpen() {}\n");
        f.post.Rapid({1, 2, 3});
        CHECK_FALSE(f.post.GetErrorText().empty());
    }
}

TEST_CASE("lines go to the file opened by OpenOutput")
{
    tsupport::TempDir dir;
    CPostJavaScript post;
    REQUIRE(post.loadPost(writeScript(dir, "rec.post", kRecorder)));
    const std::string path = dir.file("out.nc");
    REQUIRE(post.OpenOutput(std::wstring(path.begin(), path.end())));
    CHECK(post.Begin());
    // No input units are set in this case, and 1 2 3 arrives unchanged, so millimetres are the
    // default.
    post.Rapid({1, 2, 3});
    CHECK(post.Close());
    // With a file open the lines are not collected in memory as well. The file is read only after
    // Close, when its content has to be complete.
    CHECK(post.GetOutputText().empty());
    CHECK(tsupport::ReadBytes(path) == "open metric=true src=undef\nrapid 3 1 2 3\nclose\n");
    CHECK_FALSE(post.OpenOutput(L"/nonexistent/folder/out.nc"));
    CHECK_FALSE(post.Begin());
}

// ---- the built-in generic posts ----

namespace {

// Opens a built-in post with millimetre input whatever the output units, so in the inch runs the
// same moves come out divided by 25.4: the retract height of 10 appears as Z0.3937. Moves can
// follow directly, since Begin has succeeded by the time it returns.
CPostJavaScript* openBuiltIn(CPostJavaScript& post, const wchar_t* name, bool metric)
{
    REQUIRE(post.loadPost(std::wstring(L":/r/resources/posts/") + name));
    post.setOutputUnits(metric ? 1 : 0);
    post.Reset();
    post.setInputUnits(1);
    post.SetRetractHeight(10);
    post.SetFeedrate(100);
    REQUIRE(post.Begin());
    return &post;
}

} // namespace

TEST_CASE("basic-gcode.post writes modal words with fixed decimals")
{
    auto tool = CTool::MakeFlatMM(2, 2, 6, 20, 6, 50);
    tool->SetRpm(12000);
    auto second = CTool::MakeFlatMM(5, 2, 3, 20, 6, 50);
    // A speed of zero must not start the spindle: no M03 follows T5 M00 in the expected lines.
    second->SetRpm(0);

    struct Case
    {
        bool metric;
        std::vector<std::string> expected;
    };
    // Modal words appear only when they change: after G1 come X12.346, Y-2.000 and Z10.000 without
    // a new G1, and F100.0 is written once. The first rapid is split into a lift to Z10.000 and
    // then the crossing. Millimetres get three decimals and inches four, with one for feeds in
    // both, so 12.3456 mm becomes X12.346 or X0.4860, and a feed of 50 becomes F50.0 or F2.0.
    const Case cases[] = {
        {true,
         {"G90", "G21", "(Toolpath: Po)", "T2 M00", "M03 S12000", "G0 Z10.000", "X1.000 Y2.000", "X0.000",
          "G1 Z-1.500 F50.0", "X12.346 F100.0", "Y-2.000", "Z10.000", "G0 X5.000 Y5.000", "M05", "T5 M00",
          "M05", "M02"}},
        {false,
         {"G90", "G20", "(Toolpath: Po)", "T2 M00", "M03 S12000", "G0 Z0.3937", "X0.0394 Y0.0787", "X0.0000",
          "G1 Z-0.0591 F2.0", "X0.4860 F3.9", "Y-0.0787", "Z0.3937", "G0 X0.1969 Y0.1969", "M05", "T5 M00",
          "M05", "M02"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CPostJavaScript post;
        openBuiltIn(post, L"basic-gcode.post", c.metric);
        // The post cuts the text to 12 characters, which leaves "Toolpath: Po" inside the
        // parentheses.
        post.Comment("Toolpath: Pocket 1");
        post.SetTool(tool);
        post.SetPlungeRate(50);
        post.Rapid({1, 2, 10});
        post.Rapid({-0.0001, 2, 10}); // rounds to zero: unsigned
        post.Rapid({-0.0001, 2, 10}); // nothing changes: no line
        post.Plunge(-1.5);
        post.Linear({12.3456, 2, -1.5});
        post.Linear({12.3456, -2, -1.5});
        post.Retract();
        post.RapidXY({5, 5, 77}); // no Z written
        post.SetTool(second);
        CHECK(post.Close());
        CHECK(lines(post.GetOutputText()) == c.expected);
    }
}

TEST_CASE("grbl.post differs from basic-gcode.post in its description only")
{
    CPostJavaScript basic;
    CPostJavaScript grbl;
    openBuiltIn(basic, L"basic-gcode.post", true);
    openBuiltIn(grbl, L"grbl.post", true);
    CHECK(basic.GetDescription() == "Basic G-code");
    CHECK(grbl.GetDescription() == "GRBL");
    CHECK(basic.GetExtension() == grbl.GetExtension());
    CHECK(basic.GetNotes() == grbl.GetNotes());
}

namespace {

// One position the stream asks for, in millimetres. The flag is true for moves sent as rapids; the
// check against rs274 allows those a different height.
struct Move
{
    bool rapid;
    Point p;
};

// A random stream of the kinds a toolpath sends, with the positions it reaches.
std::vector<Move> randomStream(CPostJavaScript& post, std::mt19937_64& rng, int count)
{
    // Z reaches up to 20, above the retract height of 10 that the callers set, so cutting moves
    // above the safe height occur as well.
    std::uniform_real_distribution<double> xy(-300, 300), z(-30, 20);
    std::uniform_int_distribution<int> kind(0, 9);
    auto tool = CTool::MakeFlatMM(1, 2, 6, 20, 6, 50);
    tool->SetRpm(15000);
    auto other = CTool::MakeBallMM(7, 2, 3, 20, 6, 50);
    other->SetRpm(9000);
    post.SetTool(tool);
    post.SetPlungeRate(300);
    std::vector<Move> moves;
    // Starts at Z 10, the same as the retract height set by the callers.
    Point at(0, 0, 10);
    post.Rapid(at);
    moves.push_back({true, at});
    for (int i = 0; i < count; ++i) {
        // The kinds 0 to 3 come up once in ten each, and the other six values all give a full
        // Linear, so most of the stream is cutting moves.
        switch (kind(rng)) {
        case 0:
            at = {xy(rng), xy(rng), at.z};
            post.RapidXY(at);
            moves.push_back({true, at});
            break;
        case 1:
            at.z = z(rng);
            post.Plunge(at.z);
            moves.push_back({false, at});
            break;
        case 2:
            // Retract reaches the script as a linear move at the feedrate, so it is recorded as a
            // feed and not as a rapid.
            at.z = post.GetRetractHeight();
            post.Retract();
            moves.push_back({false, at});
            break;
        case 3:
            // The choice goes by whether i is odd, so the same tool can be set twice running,
            // which covers the unforced change too. A tool change adds no entry to moves, because
            // the stream asks for no position here.
            post.SetTool(i % 2 ? tool : other);
            post.Comment("Toolpath: \xC3\x98 " + std::to_string(i));
            break;
        default:
            at = {xy(rng), xy(rng), z(rng)};
            post.Linear(at);
            moves.push_back({false, at});
        }
    }
    return moves;
}

} // namespace

TEST_CASE("the generic posts' output is accepted by rs274 and reaches the stream's positions" *
          doctest::test_suite("slow"))
{
    // One generator serves all four runs, so each post and unit gets a different stream.
    auto rng = tsupport::MakeRng();
    tsupport::TempDir dir;
    // rs274 stops on a tool missing from its table.
    const std::string table = dir.file("tools.tbl");
    // The numbers and diameters match the two tools that randomStream creates, so a new tool there
    // needs a line here.
    tsupport::WriteBytes(table, "T1 P1 D6.0 ;\nT7 P7 D3.0 ;\n");
    for (const wchar_t* name : {L"basic-gcode.post", L"grbl.post"}) {
        for (bool metric : {true, false}) {
            CAPTURE(metric);
            CPostJavaScript post;
            openBuiltIn(post, name, metric);
            const std::vector<Move> moves = randomStream(post, rng, 400);
            REQUIRE(post.Close());
            const std::string path = dir.file("out.ngc");
            tsupport::WriteBytes(path, post.GetOutputText());
            const auto result = tsupport::RunRs274({"-t", table, "-g", path});
            REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));

            std::vector<Point> reached;
            std::istringstream in(result.out);
            // rs274 prints one call per machine motion: STRAIGHT_TRAVERSE for G0 and STRAIGHT_FEED
            // for G1. Only the first three numbers, X, Y and Z, are read, and lines of other kinds
            // are skipped.
            for (std::string line; std::getline(in, line);) {
                size_t open = line.find("STRAIGHT_TRAVERSE(");
                if (open == std::string::npos)
                    open = line.find("STRAIGHT_FEED(");
                if (open == std::string::npos)
                    continue;
                Point p;
                REQUIRE(std::sscanf(line.c_str() + line.find('(', open) + 1, "%lf, %lf, %lf", &p.x, &p.y,
                                    &p.z) == 3);
                reached.push_back(p);
            }
            // Modal suppression drops moves that go nowhere; walk the stream past them. Before
            // the first move after a start or a tool change the post lifts to the retract height
            // and crosses there: those positions are its own, none below that height.
            const double scale = metric ? 1.0 : 1.0 / 25.4;
            // Half a unit of the last written decimal, three in millimetres and four in inches,
            // plus a little for floating-point noise. For example 12.3456 is written as 12.346,
            // which is off by 0.0004 and within 0.0005.
            const double tolerance = metric ? 0.0005 + 1e-9 : 0.00005 + 1e-9;
            const double safe = post.GetRetractHeight() * scale;
            size_t k = 0;
            Point last(0, 0, 0);
            bool first = true;
            for (const Move& mv : moves) {
                const Point want = mv.p * scale;
                // The comparison is with the rounded position the machine reached and not with the
                // previous request. A target less than half a unit from it rounds to the same
                // words, so the post writes nothing and there is no motion to look for. The first
                // move is exempt because last holds no real position yet.
                const bool same = !first && std::fabs(want.x - last.x) < tolerance &&
                                  std::fabs(want.y - last.y) < tolerance &&
                                  std::fabs(want.z - last.z) < tolerance;
                first = false;
                if (same)
                    continue;
                // A rapid in the plane right after a tool change crosses at the safe height the
                // post lifted to, not at the height the stream last knew.
                const auto reaches = [&](const Point& r) {
                    return std::fabs(r.x - want.x) <= tolerance && std::fabs(r.y - want.y) <= tolerance &&
                           (std::fabs(r.z - want.z) <= tolerance || (mv.rapid && r.z >= safe - tolerance));
                };
                // Steps over motions that match no request. Each must be at or above the safe
                // height, so a stray move at cutting depth fails here instead of being skipped.
                // last follows along, because the next comparison has to start from where the
                // machine really is.
                while (k < reached.size() && !reaches(reached[k])) {
                    CHECK(reached[k].z >= safe - tolerance);
                    last = reached[k];
                    ++k;
                }
                // Running out of motions means that the post dropped a move the stream asked for.
                REQUIRE(k < reached.size());
                CHECK(reaches(reached[k]));
                last = reached[k];
                ++k;
            }
            // Nothing may be left over: an extra motion after the last request would go unnoticed
            // in the loop above.
            CHECK(k == reached.size());

            // Only the words GRBL 1.1 takes, and comments.
            const std::set<std::string> allowed = {"G0",  "G1",  "G20", "G21", "G90",
                                                   "M00", "M02", "M03", "M05"};
            for (const std::string& line : lines(post.GetOutputText())) {
                // front needs a line that is not empty, which holds because writeLn drops empty
                // text.
                if (line.front() == '(') {
                    CHECK(line.back() == ')');
                    // 12 characters of text plus the two parentheses.
                    CHECK(line.size() <= 14);
                    continue;
                }
                std::istringstream words(line);
                for (std::string w; words >> w;) {
                    REQUIRE(w.size() >= 2);
                    const std::string letter = w.substr(0, 1);
                    // After its letter a word may hold only a sign, digits and a point, so an
                    // exponent, NaN or undefined that slipped into the output is caught here.
                    CHECK_MESSAGE(w.find_first_not_of("-.0123456789", 1) == std::string::npos, w);
                    if (letter == "G" || letter == "M")
                        CHECK_MESSAGE(allowed.count(w) == 1, w);
                    else
                        CHECK_MESSAGE(std::string("FSTXYZ").find(letter) != std::string::npos, w);
                    CHECK_MESSAGE(!(w[1] == '-' && std::stod(w.substr(1)) == 0.0), w); // never a signed zero
                }
            }
        }
    }
}

namespace {

// Appended to a post: logs every callback with its arguments and the globals it reads, as one
// JSON line, then runs the post's own callback.
const char kCallRecorder[] = R"(
(function (g) {
  var names = ["onOpen", "onComment", "onRapid", "onLinear", "onSection", "onSpindleSpeed",
               "onClose", "onTerminate"];
  names.forEach(function (name) {
    var own = g[name];
    g[name] = function () {
      var args = Array.prototype.slice.call(arguments);
      log(JSON.stringify({ name: name, args: args, globals: {
        outputMetric: g.outputMetric, forceToolChange: g.forceToolChange, toolNumber: g.toolNumber,
        retractHeight: g.retractHeight } }));
      return own.apply(g, arguments);
    };
  });
})(this);
)";

// Replays the recorded calls into the same post run by Node's vm and prints its text.
const char kNodeReplay[] = R"js(
const fs = require("fs"), vm = require("vm");
const [script, calls] = process.argv.slice(-2).map((p) => fs.readFileSync(p, "utf8"));
let out = "";
const sandbox = {
  writeLn: (...a) => { const t = String(a[a.length - 1]); if (t !== "" && t !== "\n") out += t + "\n"; },
  log: () => {},
};
vm.runInNewContext(script, sandbox);
out = "";
for (const line of calls.split("\n")) {
  if (!line) continue;
  const call = JSON.parse(line);
  Object.assign(sandbox, call.globals);
  vm.runInNewContext(call.name + ".apply(this, __args)", Object.assign(sandbox, { __args: call.args }));
}
process.stdout.write(out);
)js";

// Reads a Qt resource as bytes. Text mode turns CRLF line ends into plain newlines.
std::string resourceText(const char* path)
{
    QFile file(path);
    REQUIRE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    return file.readAll().toStdString();
}

} // namespace

TEST_CASE("Node.js running the same post over the same calls writes the same bytes" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    tsupport::TempDir dir;
    const std::string script = resourceText(":/r/resources/posts/basic-gcode.post");
    const std::string scriptPath = dir.file("post.js");
    // Node gets the plain post, while the copy loaded below has the recorder appended. The calls
    // seen by the wrapped callbacks are then replayed into the unwrapped ones.
    tsupport::WriteBytes(scriptPath, script);
    for (bool metric : {true, false}) {
        CAPTURE(metric);
        CPostJavaScript post;
        REQUIRE(post.loadPost(writeScript(dir, "recorded.post", script + kCallRecorder)));
        post.setOutputUnits(metric ? 1 : 0);
        post.Reset();
        // Node has no host that keeps values such as the retract height or the output units. The
        // recorder stores them with each call, and the replay sets them again before running it.
        post.SetRetractHeight(10);
        post.SetFeedrate(100);
        REQUIRE(post.Begin());
        randomStream(post, rng, 10000);
        REQUIRE(post.Close());
        const std::string callsPath = dir.file("calls.jsonl");
        // The log must hold nothing but the recorder's JSON lines, since the replay parses each
        // line that is not empty.
        tsupport::WriteBytes(callsPath, post.GetLogText());
        // The double dash ends Node's own options, and the replay takes the last two arguments as
        // the script and the calls, so their order matters.
        const auto node =
            tsupport::RunProgram("/usr/bin/node", {"-e", kNodeReplay, "--", scriptPath, callsPath});
        REQUIRE_MESSAGE(node.exitCode == 0, node.err);
        // Keeps two outputs that are both empty or cut short from passing as equal.
        CHECK(node.out.size() > 100000);
        CHECK(node.out == post.GetOutputText());
    }
}

namespace {

// Writes one line per toFixed and parseFloat answer over values where rounding is delicate: exact
// binary ties, decimals just beside a tie, values that round to zero, the ends of the ranges, and
// arguments that are not plain numbers or decimal texts. Node.js runs the same script as the judge.
// Left out: decimal texts exactly halfway between two doubles (from 2^52 up), which this engine's
// own reader rounds up where Node rounds to even, and more than 20 digits, which it refuses.
const char kNumberProbe[] = R"js(
function show(f) { try { var v = f(); return typeof v + ":" + (v === 0 && 1 / v < 0 ? "-0" : String(v)); } catch (e) { return "threw " + e.name; } }
function same(a, b) { return (a === b && 1 / a === 1 / b) || (a !== a && b !== b); }
function probe() {
  var values = [0, -0, 0.5, 1.5, 2.5, -2.5, 0.125, -0.125, 0.0625, 1.005, 1.0049999999999999, 2.675, 12.3456,
    -0.0001, 0.0004999, -0.0005, 0.0005, 1e-7, -1e-7, 5e-324, 123456789.125, 999999999999999.9, 1e15, -1e15,
    1e20, 1e21, -1e21, 4503599627370497, 9007199254740992, NaN, Infinity, -Infinity, 0.1, 0.2, 0.3,
    1 / 3, -2 / 3, 254.99999999999997, 25.4, 1 / 25.4];
  var seed = 12345;
  function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; }
  for (var i = 0; i < 3000; ++i) {
    values.push(Math.round((next() - 0.5) * 2e6) / 8192);       // binary fractions: exact ties
    values.push(Math.round((next() - 0.5) * 2e7) / 1e4);        // short decimals
    values.push((next() - 0.5) * Math.pow(10, Math.floor(next() * 30) - 12));
  }
  var digits = [undefined, 0, 1, 2, 3, 4, 5, 10, 12, 13, 20, -1, 2.7, "3", null, NaN];
  for (var v = 0; v < values.length; ++v) {
    for (var d = 0; d < digits.length; ++d) {
      var x = values[v], n = digits[d];
      if (v > 40 && d > 8) break; // the odd digit arguments on the listed values only
      writeLn(v + " " + n + " " + show(function () { return n === undefined ? x.toFixed() : x.toFixed(n); }));
      var t = show(function () { return x.toFixed(n === undefined ? 3 : n); }).replace(/^string:/, "");
      // Number() reads with the engine's own reader, which parseFloat must agree with.
      writeLn(t + " " + same(parseFloat(t), Number(t)));
    }
  }
  var texts = ["12.345", "-0.000", "-0", "  3.5", "1e3", "0x10", "", "abc", ".5", "5.", "-", "1.2.3", "+1.5",
    "123456789012345678901234567890", "0.1000000000000000055511151231257827", "9007199254740992",
    "2.2250738585072011e-308", "0.30000000000000004", "-12.5x", "1.7976931348623157e309", "00012.50",
    "0.00000000000000000000000125", "-0.000000000000000000000000000000000001", "999999999999999.9",
    "0.000000000000000000001", "123456789012345", "1234567890123456", "-0", "0.0"];
  for (var k = 0; k < texts.length; ++k) writeLn(texts[k] + " " + show(function () { return parseFloat(texts[k]); }));
  writeLn(show(function () { return new Number(1.25).toFixed(1); }));
  writeLn(show(function () { return Number.prototype.toFixed.call("1.5", 1); }));
  writeLn(show(function () { return parseFloat({ toString: function () { return "7.25"; } }); }));
  writeLn(show(function () { return parseFloat(); }));
  writeLn(show(function () { return (1.5).toFixed.length + " " + parseFloat.length + " " + (1.5).toFixed.name; }));
}
)js";

} // namespace

TEST_CASE("toFixed and parseFloat give a standard engine's answers")
{
    tsupport::TempDir dir;
    // The stubs are there so that Close finds its callbacks. Node never calls onOpen, so its side
    // runs probe itself.
    const std::string script =
        std::string(kNumberProbe) +
        "function onOpen() { probe(); }\nfunction onClose() {}\nfunction onTerminate() {}\n";
    // The whole probe runs inside Begin, from onOpen, and so under the fixture's long time limit.
    Fixture f(script);
    REQUIRE(f.post.Close());
    REQUIRE(f.post.GetErrorText().empty());
    const std::string scriptPath = dir.file("probe.js");
    tsupport::WriteBytes(scriptPath, script);
    const auto node =
        tsupport::RunProgram("/usr/bin/node", {"-e",
                                               "const fs = require('fs'), vm = require('vm'); let out = '';"
                                               "const box = { writeLn: (t) => { out += t + '\\n'; } };"
                                               "vm.runInNewContext(fs.readFileSync(process.argv[process.argv."
                                               "length - 1], 'utf8') + '\\nprobe();', box);"
                                               "process.stdout.write(out);",
                                               "--", scriptPath});
    REQUIRE_MESSAGE(node.exitCode == 0, node.err);
    const std::vector<std::string> ours = lines(f.post.GetOutputText()), theirs = lines(node.out);
    // Stops here on different lengths, because the loop below indexes both lists with the same i.
    REQUIRE(ours.size() == theirs.size());
    int differ = 0;
    // Gives up after 20 differences, so one systematic fault does not flood the report with
    // thousands of failures.
    for (std::size_t i = 0; i < ours.size() && differ < 20; ++i)
        if (ours[i] != theirs[i]) {
            ++differ;
            CHECK(ours[i] == theirs[i]);
        }
    // The 9000 generated values alone give about 162,000 lines, from nine digit arguments with two
    // lines each, so the floor catches a probe that ended early in both engines.
    CHECK(ours.size() > 10000);
}

namespace {

// Names a function reads and writes in the global scope, with the cases a shortcut for plain
// global data could get wrong: accessors, read-only and inherited globals, deleted and re-created
// ones, eval, and with-blocks over plain, exotic and Proxy objects.
const char kScopeProbe[] = R"js(
var counter = 0, plain = "p", unset;
Object.defineProperty(this, "ticks", { get: function () { return ++counter; }, configurable: true });
var stored = [];
Object.defineProperty(this, "sink", { set: function (v) { stored.push(v); }, configurable: true });
this.added = "added";
implicit = "implicit";
function cb() { return "first"; }
function scope() {
  var out = [];
  function t(name, f) { try { out.push(name + "=" + f()); } catch (e) { out.push(name + " threw " + e.name); } }
  t("plain", function () { return plain; });
  t("unset", function () { return typeof unset + " " + ("unset" in this); });
  t("getter", function () { return ticks + "," + ticks; });
  t("setter", function () { sink = 1; sink = 2; return stored.join("+") + " " + typeof sink; });
  t("added", function () { return added; });
  t("implicit", function () { return implicit; });
  t("reassigned", function () { var a = cb(); cb = function () { return "second"; }; return a + "," + cb(); });
  t("readonly", function () { undefined = 5; NaN = 1; return typeof undefined + " " + (NaN !== NaN); });
  t("strict readonly", function () { "use strict"; undefined = 5; return "wrote"; });
  t("inherited", function () { return typeof hasOwnProperty + " " + typeof toString; });
  t("missing", function () { return nowhere; });
  t("typeof missing", function () { return typeof nowhere; });
  t("delete fixed", function () { return delete NaN; });
  t("delete implicit", function () { return (delete implicit) + " " + typeof implicit; });
  t("recreated", function () { implicit = "again"; return implicit; });
  t("eval var", function () { eval("var plain = 'local'"); return plain; });
  t("with object", function () { var o = { plain: "o" }; with (o) { return plain + added; } });
  t("with this", function () { var o = { f: function () { return this === o; } }; with (o) { return f(); } });
  t("with array", function () { with ([1, 2, 3]) { return length; } });
  t("with string", function () { with (new String("abcd")) { return length; } });
  t("with proxy", function () {
    var p = new Proxy({}, { has: function (tg, k) { return k === "plain"; }, get: function (tg, k) { return "proxied " + String(k); } });
    with (p) { return plain + " " + added; }
  });
  t("global write", function () { plain = "changed"; return plain + " " + this.plain; });
  t("after", function () { return ticks; });
  return out.join("\n");
}
)js";

} // namespace

TEST_CASE("global names resolve as the language says: accessors, with-blocks, eval, deletion")
{
    // scope joins its results with newlines and passes them on in a single writeLn, which adds the
    // final newline.
    Fixture f(std::string(kScopeProbe) +
              "function onOpen() { writeLn(scope()); }\nfunction onClose() {}\nfunction onTerminate() {}\n");
    REQUIRE(f.post.Close());
    // The cases that are meant to throw are caught inside the script and written as "threw" lines,
    // so an error text here means that the probe itself broke.
    REQUIRE(f.post.GetErrorText().empty());
    // As Node.js writes it for the same script.
    CHECK(f.post.GetOutputText() == "plain=p\n"
                                    "unset=undefined true\n"
                                    "getter=1,2\n"
                                    "setter=1+2 undefined\n"
                                    "added=added\n"
                                    "implicit=implicit\n"
                                    "reassigned=first,second\n"
                                    "readonly=undefined true\n"
                                    "strict readonly threw TypeError\n"
                                    "inherited=function function\n"
                                    "missing threw ReferenceError\n"
                                    "typeof missing=undefined\n"
                                    "delete fixed=false\n"
                                    "delete implicit=true undefined\n"
                                    "recreated=again\n"
                                    "eval var=local\n"
                                    "with object=oadded\n"
                                    "with this=true\n"
                                    "with array=3\n"
                                    "with string=4\n"
                                    "with proxy=proxied plain added\n"
                                    "global write=changed changed\n"
                                    "after=3\n");
}
