// The maker's two scripts against the built-in post, and the built-in post's text run through
// LinuxCNC's interpreter.

#include "posts/PostBrennick.h"
#include "posts/PostJavaScript.h"

#include "firstmoves.h"
#include "machining/Tool.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each value stands for one call on COutput. Rapid, RapidXY and Linear pass the whole point of the
// step, RapidZ and Plunge read z alone, and Feed and PlungeRate carry their rate in x.
enum class Op
{
    Tool,
    Rapid,
    RapidXY,
    RapidZ,
    Plunge,
    Linear,
    Retract,
    Feed,
    PlungeRate,
    Comment,
};

struct Step
{
    Op op;
    Point p;
    std::shared_ptr<const CTool> tool;
    std::string text;
    // Hand-written streams say whether a Tool step changes the tool (for the interpreter check).
    bool change = false;
};

// The change flag does not reach the post, since play ignores it. It tells checkAgainstStream to
// expect a tool selection and a tool change at this step.
Step tool(std::shared_ptr<const CTool> t, bool change)
{
    return {Op::Tool, {}, std::move(t), {}, change};
}
Step at(Op op, double x = 0, double y = 0, double z = 0)
{
    return {op, {x, y, z}, nullptr, {}};
}
Step comment(const std::string& text)
{
    return {Op::Comment, {}, nullptr, text};
}

void play(COutput& out, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::Tool:
            out.SetTool(s.tool);
            break;
        case Op::Rapid:
            out.Rapid(s.p);
            break;
        case Op::RapidXY:
            out.RapidXY(s.p);
            break;
        case Op::RapidZ:
            out.RapidZ(s.p.z);
            break;
        case Op::Plunge:
            out.Plunge(s.p.z);
            break;
        case Op::Linear:
            out.Linear(s.p);
            break;
        case Op::Retract:
            out.Retract();
            break;
        case Op::Feed:
            out.SetFeedrate(s.p.x);
            break;
        case Op::PlungeRate:
            out.SetPlungeRate(s.p.x);
            break;
        case Op::Comment:
            out.Comment(s.text);
            break;
        }
    }
}

// The defaults describe a job with the top of the stock at Z 0. The file name ends up inside a
// G-code comment, which a stray closing parenthesis would end early.
struct Job
{
    bool metric = true;
    // 1 means millimetres and 0 inches. The stock box, coordinates, feed rate and retract height
    // are read in this unit.
    int inputUnits = 1;
    Point stockMin{0, 0, -12};
    Point stockMax{300, 200, 0};
    std::string file = "Sign (v2)/final.qvd";
    std::vector<Step> steps;
};

// The document save's order of set-up calls, then the stream and the final retract.
std::string runBuiltIn(const Job& job)
{
    CPostBrennick post;
    post.setOutputMetric(job.metric ? 1 : 0);
    // Without Reset the post stays closed and Begin writes no header.
    post.Reset();
    post.setInputUnits(job.inputUnits);
    post.setStockBox(job.stockMin, job.stockMax);
    post.setSourceFilename(job.file);
    post.SetRetractHeight(job.inputUnits == 1 ? 8 : 0.25);
    post.SetFeedrate(100);
    REQUIRE(post.Begin());
    play(post, job.steps);
    // A stream may end down in the stock, so this lifts the tool before Close. checkAgainstStream
    // expects the lift after the last step.
    post.Retract();
    REQUIRE(post.Close());
    return post.GetOutputText();
}

// The G-code export's order of set-up calls.
std::string runScript(const wchar_t* name, const Job& job)
{
    CPostJavaScript post;
    REQUIRE(post.loadPost(std::wstring(L":/r/resources/posts/") + name));
    post.setOutputUnits(job.metric ? 1 : 0);
    post.Reset();
    post.setInputUnits(job.inputUnits);
    post.setStockGlobals(job.stockMin, job.stockMax);
    std::string file = job.file;
    post.setSourceFilename(file);
    post.SetRetractHeight(job.inputUnits == 1 ? 8 : 0.25);
    post.SetFeedrate(100);
    REQUIRE(post.Begin());
    play(post, job.steps);
    post.Retract();
    REQUIRE_MESSAGE(post.Close(), post.GetErrorText());
    return post.GetOutputText();
}

std::shared_ptr<CTool> makeTool(int number, double diameter, int rpm)
{
    auto t = CTool::MakeFlatMM(number, 2, diameter, 22, 6, 60);
    t->SetRpm(rpm);
    return t;
}

// Two tools, a change and back, the first tool again as another object, a tool with speed 0,
// and every kind of move; toolpaths rapid first after each tool change.
std::vector<Step> recordedStream()
{
    auto t1 = makeTool(1, 6.35, 18000);
    auto t2 = CTool::MakeBallMM(2, 2, 3.175, 12, 3.175, 40);
    t2->SetRpm(24000);
    t2->SetTaperAngle(30);
    // A separate object with the number and diameter of t1. Its step below is marked as no change,
    // so the check expects a spindle start without a new tool selection.
    auto t1again = CTool::Clone(*t1);
    auto t3 = makeTool(3, 1.5, 0);
    // Some steps probe one rule each: the repeated point at 40, 30, -1.5 adds no move, the 123 in
    // the XY rapid must not become a height, X10.0625 is a tie at three decimals, and Y-0.0004
    // rounds to zero and loses its sign.
    return {
        comment("Toolpath: Pocket 1"),
        tool(t1, true),
        at(Op::PlungeRate, 300),
        at(Op::Feed, 1200),
        at(Op::Rapid, 10, 10, 5),
        at(Op::Plunge, 0, 0, -1.5),
        at(Op::Linear, 40, 10, -1.5),
        at(Op::Linear, 40, 30, -1.5),
        at(Op::Linear, 40, 30, -1.5),
        at(Op::Linear, 10.0625, 30.0625, -3.0625),
        at(Op::Retract),
        at(Op::RapidXY, 60, 70, 123),
        at(Op::RapidZ, 0, 0, 1),
        at(Op::Plunge, 0, 0, -2),
        at(Op::Linear, 60.5, 70.5, -2),
        at(Op::Retract),
        comment("Toolpath: V-carve \xC3\x98 3"),
        tool(t2, true),
        at(Op::Feed, 800.25),
        at(Op::PlungeRate, 200.75),
        at(Op::Rapid, -5.5, -0.0004, 8),
        at(Op::Linear, -5.5, -0.0004, -0.5),
        at(Op::Linear, -0.0625, 12, -0.25),
        at(Op::RapidXY, 100, 100, 0),
        at(Op::Plunge, 0, 0, -0.75),
        at(Op::Retract),
        comment("Toolpath: Profile"),
        tool(t1, true),
        at(Op::Rapid, 0, 0, 8),
        at(Op::RapidZ, 0, 0, 2),
        at(Op::Linear, 0, 0, -6),
        at(Op::Retract),
        comment("Toolpath: Profile 2"),
        tool(t1again, false),
        at(Op::Rapid, 0, 50, 8),
        at(Op::Linear, 0, 50, -6),
        at(Op::Retract),
        tool(t3, true),
        at(Op::Rapid, 20, 20, 8),
        at(Op::Linear, 20, 20, -1),
    };
}

// A random stream whose coordinates and feeds lie on binary grids, so that ties in the last
// decimal are common.
std::vector<Step> gridStream(std::mt19937_64& rng, int count)
{
    // Two of the tools share number 2 but differ in diameter, 3 against 3.0625 mm. The built-in
    // post changes tools on either difference, so a script that compares numbers alone falls out
    // of step.
    std::vector<std::shared_ptr<const CTool>> tools = {makeTool(1, 6.35, 18000), makeTool(2, 3, 12000),
                                                       makeTool(2, 3.0625, 9000), makeTool(3, 1, 0)};
    // The fifth entry is the first tool as another object, which is no tool change. The range of
    // pick, 0 to 4, has to follow the size of this list.
    tools.push_back(CTool::Clone(*tools[0]));
    // Divided by 16, grid gives coordinates from -200 to 200 and height gives -20 to 10. An odd
    // multiple of 0.0625 lies exactly between two values of three decimals. Feeds divided by 4 run
    // from 100 to 2000, and 100.25 is such a tie at one decimal.
    std::uniform_int_distribution<int> grid(-3200, 3200), height(-320, 160), kind(0, 19), pick(0, 4),
        feed(400, 8000);
    auto xy = [&] { return grid(rng) / 16.0; };
    auto up = [&] { return height(rng) / 16.0; };
    std::vector<Step> steps;
    auto change = [&] {
        steps.push_back(tool(tools[pick(rng)], false));
        steps.push_back(at(Op::Feed, feed(rng) / 4.0));
        steps.push_back(at(Op::PlungeRate, feed(rng) / 8.0));
        steps.push_back(at(Op::Rapid, xy(), xy(), up()));
    };
    change();
    for (int i = 0; i < count; ++i) {
        // kind draws 0 to 19. The eight numbered cases take one twentieth each and the other
        // twelve values fall to default, so about 60 percent of the rounds add a linear move.
        switch (kind(rng)) {
        case 0:
            change();
            break;
        case 1:
            steps.push_back(at(Op::RapidXY, xy(), xy(), up()));
            break;
        case 2:
            steps.push_back(at(Op::RapidZ, 0, 0, up()));
            break;
        case 3:
            steps.push_back(at(Op::Plunge, 0, 0, up()));
            break;
        case 4:
            steps.push_back(at(Op::Retract));
            break;
        case 5:
            steps.push_back(at(Op::Feed, feed(rng) / 4.0));
            steps.push_back(at(Op::PlungeRate, feed(rng) / 8.0));
            break;
        case 6:
            // The post has to replace these parentheses, as they would break the G-code comment
            // around the text.
            steps.push_back(comment("Pass " + std::to_string(i) + " (roughing)"));
            break;
        case 7:
            steps.push_back(at(Op::Rapid, xy(), xy(), up()));
            break;
        default:
            steps.push_back(at(Op::Linear, xy(), xy(), up()));
        }
    }
    return steps;
}

} // namespace

// The built-in text is the reference and is compared byte for byte over five jobs. An error shared
// by both posts would pass here; the interpreter test below checks the moves themselves.
TEST_CASE("tarvik.post and mollen.post write what the built-in post writes")
{
    auto rng = tsupport::MakeRng();
    for (const wchar_t* name : {L"tarvik.post", L"mollen.post"}) {
        CPostJavaScript header;
        REQUIRE(header.loadPost(std::wstring(L":/r/resources/posts/") + name));
        CHECK(header.GetExtension() == "nc");
        CHECK(header.GetDescription() ==
              (std::wstring(name) == L"tarvik.post" ? "Tarvik routers" : "Mollen desktop mills"));
    }
    std::vector<Job> jobs;
    for (bool metric : {true, false}) {
        Job recorded;
        recorded.metric = metric;
        recorded.steps = recordedStream();
        jobs.push_back(recorded);
        Job grid = recorded;
        // Corners off the whole numbers bring in the header's rounding: -0.125 is a tie at the two
        // decimals of the metric header.
        grid.stockMin = {-0.0625, -0.125, -6.0625};
        grid.stockMax = {100.0625, 50.1875, 0.0625};
        grid.steps = gridStream(rng, 1500);
        jobs.push_back(grid);
    }
    // Inch input with metric output. The recorded numbers are reused as inches, so X10 becomes 254
    // mm and the script has to convert it too.
    Job inchInput;
    inchInput.inputUnits = 0;
    inchInput.stockMin = {0, 0, -0.75};
    inchInput.stockMax = {24, 12, 0};
    inchInput.steps = recordedStream();
    jobs.push_back(inchInput);

    for (size_t i = 0; i < jobs.size(); ++i) {
        CAPTURE(i);
        CAPTURE(jobs[i].metric);
        const std::string builtIn = runBuiltIn(jobs[i]);
        // Guards against two empty texts, which would compare equal.
        CHECK(builtIn.size() > 400);
        for (const wchar_t* name : {L"tarvik.post", L"mollen.post"}) {
            const std::string script = runScript(name, jobs[i]);
            if (script != builtIn) {
                // Name the first line that differs rather than printing two long texts.
                std::istringstream a(builtIn), b(script);
                std::string la, lb;
                int line = 0;
                while (std::getline(a, la) && std::getline(b, lb) && la == lb)
                    ++line;
                FAIL_CHECK("line " << line + 1 << ": built-in '" << la << "', script '" << lb << "'");
            }
        }
    }
}

namespace {

// One call of LinuxCNC's canonical interface that the check cares about.
struct Event
{
    // SafeZ is the move that follows the post's safe-Z comment. Its height is in machine
    // coordinates and cannot be compared with the stream, so it has a kind of its own.
    enum Kind
    {
        Motion,
        SafeZ,
        Select,
        Change,
        Spindle,
    } kind;
    Point p;
    // The tool number for Select and Change, the speed for Spindle; moves leave it 0.
    double value = 0;
};

// With `tools` false the tool and spindle calls are left out.
std::vector<Event> interpret(const std::string& gcode, const tsupport::TempDir& dir, bool tools)
{
    const std::string table = dir.file("tools.tbl");
    tsupport::WriteBytes(table, "T1 P1 D6.35 ;\nT2 P2 D3 ;\nT3 P3 D1.5 ;\n");
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, gcode);
    const auto result = tsupport::RunRs274({"-t", table, "-g", path});
    REQUIRE_MESSAGE(result.exitCode == 0, (result.out + result.err));
    // PROGRAM_END is the canonical call for M02, so finding it shows that the run got to the last
    // line.
    CHECK(result.out.find("PROGRAM_END()") != std::string::npos);

    std::vector<Event> events;
    // Set by the post's safe-Z comment and used up by the next move. The parser thus depends on
    // the wording of that comment.
    bool safeZNext = false;
    double speed = 0;
    Point last(0, 0, 0);
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        // Returns the text just behind the call's opening parenthesis, or null when the line has
        // no such call. The pointer goes into line and is good for this round of the loop.
        auto args = [&](const char* call) -> const char* {
            const size_t at = line.find(call);
            return at == std::string::npos ? nullptr : line.c_str() + at + std::strlen(call);
        };
        if (args("COMMENT(\"Move to safe Z"))
            safeZNext = true;
        const char* a = args("STRAIGHT_TRAVERSE(");
        if (!a)
            a = args("STRAIGHT_FEED(");
        if (a) {
            Event e{safeZNext ? Event::SafeZ : Event::Motion, {}};
            REQUIRE(std::sscanf(a, "%lf, %lf, %lf", &e.p.x, &e.p.y, &e.p.z) == 3);
            // A move that goes nowhere (a preposition already in place) is no position of its own.
            if (!(e.p == last))
                events.push_back(e);
            last = e.p;
            // Cleared also when the move was dropped as going nowhere; otherwise the next ordinary
            // move would be taken for a safe-Z move.
            safeZNext = false;
        } else if (!tools) {
            continue;
        } else if ((a = args("SELECT_TOOL("))) {
            events.push_back({Event::Select, {}, std::atof(a)});
        } else if ((a = args("CHANGE_TOOL("))) {
            events.push_back({Event::Change, {}, std::atof(a)});
        } else if ((a = args("SET_SPINDLE_SPEED("))) {
            // The first argument is skipped. The start call carries no speed, so the value is
            // remembered here until a start turns it into an event.
            std::sscanf(a, "%*d, %lf", &speed);
        } else if (args("START_SPINDLE_CLOCKWISE(")) {
            events.push_back({Event::Spindle, {}, speed});
        }
    }
    return events;
}

// Walks the stream and the interpreter's calls side by side. Every position the machine reaches
// is one of the stream's, except a move to the next target's XY at the current height (the
// preposition after a tool change) and the safe-Z moves in machine coordinates.
void checkAgainstStream(const std::vector<Step>& steps, const std::vector<Event>& events, bool metric,
                        double retract, bool tools)
{
    const double scale = metric ? 1.0 : 1.0 / 25.4;
    // Half of the last written decimal, the third in mm and the fourth in inches: 10.0625 comes
    // out as 10.062, which is 0.0005 off. The 1e-9 absorbs binary rounding in such ties.
    const double tol = (metric ? 0.0005 : 0.00005) + 1e-9;
    auto near = [&](double a, double b) { return std::fabs(a - b) <= tol; };
    size_t k = 0;
    Point machine(0, 0, 0); // where the interpreter's last move ended
    Point stream(0, 0, 0);  // where the stream says the tool is, in the output unit
    // Hands out the next event to compare. Safe-Z moves are passed over, but their position
    // becomes the machine's, since the next move starts there. Running out of events ends the
    // test.
    auto next = [&]() -> const Event& {
        while (k < events.size() && events[k].kind == Event::SafeZ)
            machine = events[k++].p;
        REQUIRE(k < events.size());
        return events[k++];
    };
    // Takes the one or two moves that bring the machine to the stream's position. If it is already
    // there within the tolerance no event is taken, because interpret drops moves that go nowhere.
    auto reach = [&](bool xyOnly) {
        const bool stays =
            near(machine.x, stream.x) && near(machine.y, stream.y) && (xyOnly || near(machine.z, stream.z));
        if (stays)
            return;
        const Event* e = &next();
        REQUIRE(e->kind == Event::Motion);
        // A move that keeps the machine's height while the target lies at another is the
        // preposition. From 0, 0 at height h, a rapid to 10, 10, 5 gives 10, 10, h and then 10,
        // 10, 5, which is fetched below.
        if (!xyOnly && !near(e->p.z, stream.z) && near(e->p.z, machine.z)) {
            // The preposition: XY first, at the height the machine is at.
            CHECK(near(e->p.x, stream.x));
            CHECK(near(e->p.y, stream.y));
            machine = e->p;
            if (near(machine.z, stream.z))
                return;
            e = &next();
            REQUIRE(e->kind == Event::Motion);
        }
        CHECK(near(e->p.x, stream.x));
        CHECK(near(e->p.y, stream.y));
        if (xyOnly)
            CHECK(near(e->p.z, machine.z));
        else
            CHECK(near(e->p.z, stream.z));
        machine = e->p;
    };
    for (const Step& s : steps) {
        const Point p = s.p * scale;
        switch (s.op) {
        case Op::Tool:
            // interpret left these calls out as well, so taking an event here would swallow a
            // move.
            if (!tools)
                break;
            if (s.change) {
                const Event& select = next();
                CHECK(select.kind == Event::Select);
                CHECK(select.value == s.tool->GetToolNumber());
                const Event& change = next();
                CHECK(change.kind == Event::Change);
                CHECK(change.value == s.tool->GetToolNumber());
            }
            // Expected with or without a change, since the post writes M03 for a repeated tool
            // too.
            if (s.tool->GetRpm() > 0) {
                const Event& spindle = next();
                CHECK(spindle.kind == Event::Spindle);
                CHECK(spindle.value == s.tool->GetRpm());
            }
            break;
        case Op::Rapid:
        case Op::Linear:
            stream = p;
            reach(false);
            break;
        case Op::RapidXY:
            stream.x = p.x;
            stream.y = p.y;
            reach(true);
            // The step names no height, so the stream takes over the machine's. After a retract to
            // 8 that is 8, not the 123 in the recorded step.
            stream.z = machine.z;
            break;
        case Op::RapidZ:
        case Op::Plunge:
            stream.z = p.z;
            reach(false);
            break;
        case Op::Retract:
            stream.z = retract * scale;
            reach(false);
            break;
        default:
            break;
        }
    }
    stream.z = retract * scale;
    reach(false);
    while (k < events.size() && events[k].kind == Event::SafeZ)
        ++k;
    // Nothing may be left over: a move the stream did not ask for fails here.
    CHECK(k == events.size());
}

} // namespace

// The recorded stream is checked with its tool and spindle calls, the random one by positions
// alone. The suite name lets a doctest filter leave this test out.
TEST_CASE("LinuxCNC's interpreter runs the text to its end through the stream's positions" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    tsupport::TempDir dir;
    for (bool metric : {true, false}) {
        CAPTURE(metric);
        Job job;
        job.metric = metric;
        job.steps = recordedStream();
        // The 8 repeats the retract height that runBuiltIn sets for millimetre input; the two have
        // to change together.
        checkAgainstStream(job.steps, interpret(runBuiltIn(job), dir, true), metric, 8, true);
        // Whether a random tool step changes the tool is the post's own rule; only the positions
        // are checked there.
        job.steps = gridStream(rng, 1500);
        checkAgainstStream(job.steps, interpret(runBuiltIn(job), dir, false), metric, 8, false);
    }
}

TEST_CASE("every post lifts to the safe height before it crosses from an unknown height")
{
    // Toolpaths' usual start after a tool change, and the awkward ones: a feed move, an XY rapid
    // and a rapid below the safe height as the first move of a tool.
    auto t1 = makeTool(1, 6.35, 18000);
    auto t2 = makeTool(2, 3, 12000);
    auto t3 = makeTool(3, 1.5, 9000);
    std::vector<Step> awkward = {
        at(Op::PlungeRate, 300), at(Op::Feed, 1200), tool(t1, true),           at(Op::Linear, 30, 30, -1),
        at(Op::Retract),         tool(t2, true),     at(Op::RapidXY, 5, 5, 0), at(Op::Plunge, 0, 0, -2),
        at(Op::Retract),         tool(t3, true),     at(Op::Rapid, 60, 10, 2), at(Op::Linear, 60, 10, -1),
        at(Op::Retract),
    };
    // Listed from the resource folder, so a newly added post is tested without a change here. The
    // count below keeps an empty listing from passing with the built-in post alone.
    QStringList posts = QDir(":/r/resources/posts").entryList({"*.post"}, QDir::Files, QDir::Name);
    REQUIRE(posts.size() >= 4);
    posts << QString(); // the built-in post
    for (const QString& name : std::as_const(posts)) {
        for (bool metric : {true, false}) {
            for (const auto& steps : {recordedStream(), awkward}) {
                CAPTURE(name.toStdString());
                CAPTURE(metric);
                Job job;
                job.metric = metric;
                job.steps = steps;
                const std::string gcode =
                    name.isEmpty() ? runBuiltIn(job) : runScript(name.toStdWString().c_str(), job);
                const std::string canon =
                    firstmoves::interpret(gcode, "T1 P1 D6.35 ;\nT2 P2 D3 ;\nT3 P3 D1.5 ;\n");
                const double scale = metric ? 1.0 : 1.0 / 25.4;
                // 8.0 is again the runners' retract height, 0.31496 in inches. The tolerance is
                // half a unit in the third or fourth decimal.
                const std::vector<std::string> found =
                    firstmoves::faults(canon, firstmoves::printedHeight(8.0 * scale), metric ? 5e-4 : 5e-5);
                CHECK_MESSAGE(found.empty(), (found.empty() ? std::string() : found.front()) << "\n"
                                                                                             << gcode);
            }
        }
    }
}
