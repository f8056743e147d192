/*
 * Runs scripts that loop, recurse, flood their output or trap their globals, and checks that those
 * going too far end in an error text instead of a hang or a crash. Most scripts are built on the
 * quiet callbacks, written to a temporary folder, loaded, and then driven through the post's
 * operations. Limits are set on the post before the step they are to bound. Substitute clocks make
 * the time limit expire without waiting for it, while processor time shows that the scripts really
 * stop early.
 */
#include "posts/PostJavaScript.h"

#include "machining/Tool.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using Clock = PostScriptLimits::Clock;
using namespace std::chrono_literals;

namespace {

// Every callback defined and quiet; a case replaces one of them.
const char kQuiet[] = R"(
var description = "Quiet";
function onOpen() {}
function onComment(t) {}
function onRapid(x, y, z) {}
function onLinear(x, y, z, f) {}
function onSection() {}
function onSpindleSpeed(rpm) {}
function onClose() {}
function onTerminate() {}
)";

// The expected texts spell this as "5 s", so the two have to change together.
const auto kLimit = 5s;

// A clock that moves on by a whole limit at every reading: an entry is stopped at its second
// interrupt, however little it did.
PostScriptLimits::ClockFunction leapingClock()
{
    // The time is shared through a pointer, so copies of the function go on from one another's
    // readings. The first reading gives 5 s and the second 10 s; their difference is exactly the
    // limit, which already counts as too long.
    auto now = std::make_shared<Clock::time_point>();
    return [now] { return *now += kLimit; };
}

// Each byte of the path becomes one wide character, so the path has to be plain ASCII.
std::wstring writeScript(const tsupport::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.file(name);
    tsupport::WriteBytes(path, text);
    return std::wstring(path.begin(), path.end());
}

// Processor time rather than elapsed time, so that waiting for a busy machine does not count
// against a script.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Drives a post through every operation that enters its script.
void runJob(CPostJavaScript& post)
{
    auto tool = std::make_shared<CTool>();
    // Starts an output that is kept in memory; OpenOutput is the other way to start one.
    post.Reset();
    post.setStockGlobals({0, 0, 0}, {10, 10, 5});
    post.Begin();
    post.Comment("Toolpath: pocket");
    post.SetTool(tool);
    post.Rapid({1, 2, 3});
    post.Linear({4, 5, -1});
    post.Close();
}

} // namespace

TEST_CASE("a script that runs for ever is stopped wherever it runs, with the post and function named")
{
    struct Case
    {
        const char* where;   // what the text names
        std::string script;  // appended to the quiet post
        const char* replace; // the quiet callback it replaces, if any
    };
    const std::string loop = "while (true) {}";
    // The second and third rows try to outlive the stop with a catch and a finally block that loop
    // again, so the stop has to get past both.
    const Case cases[] = {
        {"the script's top level", loop, nullptr},
        {"the script's top level", "for (;;) { try { while (true) {} } catch (e) {} }", nullptr},
        {"the script's top level", "try { while (true) {} } finally { for (;;) {} }", nullptr},
        {"onOpen", "function onOpen() {" + loop + "}", "function onOpen() {}"},
        {"onComment", "function onComment(t) {" + loop + "}", "function onComment(t) {}"},
        {"onRapid", "function onRapid(x, y, z) {" + loop + "}", "function onRapid(x, y, z) {}"},
        {"onLinear", "function onLinear(x, y, z, f) {" + loop + "}", "function onLinear(x, y, z, f) {}"},
        {"onSection", "function onSection() {" + loop + "}", "function onSection() {}"},
        {"onSpindleSpeed", "function onSpindleSpeed(rpm) {" + loop + "}", "function onSpindleSpeed(rpm) {}"},
        {"onClose", "function onClose() {" + loop + "}", "function onClose() {}"},
        {"onTerminate", "function onTerminate() {" + loop + "}", "function onTerminate() {}"},
        // Recursion that catches its own overflow and tries again: exponential, never ends.
        {"onOpen", "function f(n) { try { f(n + 1); } catch (e) { f(n + 1); } }\nfunction onOpen() { f(0); }",
         "function onOpen() {}"},
        // Code run by the program's reads and writes of globals.
        {"onRapid", "Object.defineProperty(this, 'onRapid', { get: function () {" + loop + "} });",
         "function onRapid(x, y, z) {}"},
        {"the accessor of the global toolNumber",
         "Object.defineProperty(this, 'toolNumber', { set: function (v) {" + loop + "} });", nullptr},
        {"the accessor of the global stockMaxX",
         "Object.defineProperty(this, 'stockMaxX', { set: function (v) {" + loop + "} });", nullptr},
        {"the accessor of the global description",
         "Object.defineProperty(this, 'description', { get: function () {" + loop + "} });",
         "var description = \"Quiet\";"},
        {"onComment",
         "function onComment(t) { var e = new Error('x'); Object.defineProperty(e, 'stack', { get: function "
         "() {" +
             loop + "} }); throw e; }",
         "function onComment(t) {}"},
    };
    tsupport::TempDir dir;
    for (const Case& c : cases) {
        std::string script = kQuiet;
        // The accessor rows need the quiet declaration gone: a global declared with var or
        // function cannot be redefined with a getter, and the script would fail with a TypeError
        // instead. The text must match the quiet script exactly, or erase throws because find gave
        // no position.
        if (c.replace)
            script.erase(script.find(c.replace), std::string(c.replace).size());
        script += c.script + "\n";
        CAPTURE(script);
        CPostJavaScript post;
        // Set before loading, because the script's top level already runs during the load.
        post.limits().setTimeLimit(kLimit);
        post.limits().setClock(leapingClock());
        const double cpu = cpuSeconds();
        // A script stopped while loading skips the job and goes straight to the checks.
        if (post.loadPost(writeScript(dir, "loop.post", script)))
            runJob(post);
        CHECK(cpuSeconds() - cpu < 1.0);
        const std::string expected =
            std::string("Post \"loop.post\" stopped: ") + c.where + " ran longer than the limit of 5 s";
        CHECK_MESSAGE(post.GetErrorText().find(expected) != std::string::npos, post.GetErrorText());
        // The failure lasts: even where the job has closed the post already, closing it again
        // still reports it.
        CHECK_FALSE(post.Close());
        // Only a stop at the top level is compared with the notes, which carry the error after
        // "ERROR: " and without the line end of the error text.
        if (std::string(c.where) == "the script's top level")
            CHECK(post.GetNotes() == "ERROR: " + expected);
    }
}

TEST_CASE("the time limit holds an entry to exactly its length")
{
    // Over a million bytecode instructions, so several interrupts come in each case.
    const std::string script =
        std::string(kQuiet) + "function onOpen() { for (var i = 0; i < 400000; i++) {} }\n";
    tsupport::TempDir dir;
    // One nanosecond below the limit the loop runs to its end; at exactly 5 s it is stopped.
    for (const auto late : {kLimit - 1ns, Clock::duration(kLimit)}) {
        CAPTURE(late.count());
        CPostJavaScript post;
        // Loaded before the clock is replaced, so that the readings taken by the load are not
        // counted as the entry's first.
        REQUIRE(post.loadPost(writeScript(dir, "count.post", script)));
        // The entry's first reading starts it; every later one is `late` after that.
        int readings = 0;
        post.limits().setTimeLimit(kLimit);
        // The counter is 0 at the first reading, which gives time zero; from then on the time
        // stands still at `late`.
        post.limits().setClock([&readings, late] { return Clock::time_point() + (readings++ ? late : 0ns); });
        post.Reset();
        post.Begin();
        // With a single reading the limit would never have been compared with anything, and the
        // first round would pass for the wrong reason.
        CHECK(readings >= 2);
        const bool stopped = late >= kLimit;
        CHECK(post.GetErrorText().empty() == !stopped);
        if (stopped)
            CHECK(post.GetErrorText() ==
                  "Post \"count.post\" stopped: onOpen ran longer than the limit of 5 s\n");
    }
}

TEST_CASE("the steady clock stops a script after the limit, and a new load starts afresh")
{
    tsupport::TempDir dir;
    CPostJavaScript post;
    CHECK(post.limits().timeLimit() == PostScriptLimits::kDefaultTimeLimit);
    post.limits().setTimeLimit(100ms);
    REQUIRE(post.loadPost(
        writeScript(dir, "slow.post", std::string(kQuiet) + "function onOpen() { for (;;) {} }\n")));
    post.Reset();
    const auto start = Clock::now();
    post.Begin();
    // Only a lower bound is checked, because a busy machine may take longer to notice the limit.
    CHECK(Clock::now() - start >= 100ms);
    CHECK(post.GetErrorText() == "Post \"slow.post\" stopped: onOpen ran longer than the limit of 100 ms\n");

    // The same object is loaded again after a stop; the error text and the stopped state must both
    // be gone for the whole job to run clean.
    REQUIRE(post.loadPost(writeScript(dir, "fine.post", kQuiet)));
    runJob(post);
    CHECK(post.GetErrorText().empty());
}

TEST_CASE("a script's output is capped, the crossing text dropped")
{
    tsupport::TempDir dir;
    CHECK(CPostJavaScript().limits().outputLimit() == PostScriptLimits::kDefaultOutputLimit);
    // Each writeLn of "G1" counts 3 bytes, a log line likewise, write() its text alone.
    struct Case
    {
        const char* onOpen;
        // Bytes of output and log together.
        std::uint64_t limit;
        bool stopped;
        // Compared only when not empty; the rows that leave it empty are checked by size alone.
        std::string output;
    };
    // Two lines of 3 bytes just fit a limit of 6; with 5 the second is dropped whole, not cut.
    // Doubling 'x' 20 times gives 1048576 characters, and the line end takes it one byte over 1 <<
    // 20, while the string shortened by one fits exactly. The row with try and catch shows that a
    // script cannot swallow the stop and write on.
    const Case cases[] = {
        {"writeLn('G1'); writeLn('G1');", 6, false, "G1\nG1\n"},
        {"writeLn('G1'); writeLn('G1');", 5, true, "G1\n"},
        {"writeLn('G1'); log('G1');", 6, false, "G1\n"},
        {"writeLn('G1'); log('G1');", 5, true, "G1\n"},
        {"for (;;) writeLn('G1 X1 Y1');", 1 << 16, true, ""},
        {"for (;;) log('a line of the log');", 1 << 16, true, ""},
        {"for (;;) { try { writeLn('G1'); } catch (e) {} }", 1 << 16, true, ""},
        {"var s = 'x'; for (var i = 0; i < 20; i++) s += s; writeLn(s);", 1 << 20, true, ""},
        {"var s = 'x'; for (var i = 0; i < 20; i++) s += s; writeLn(s.substring(1));", 1 << 20, false, ""},
    };
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            CAPTURE(c.onOpen);
            CAPTURE(toFile);
            auto post = std::make_unique<CPostJavaScript>();
            post->limits().setOutputLimit(c.limit);
            REQUIRE(post->loadPost(writeScript(
                dir, "flood.post", std::string(kQuiet) + "function onOpen() {" + c.onOpen + "}\n")));
            const std::string file = dir.file("out.nc");
            if (toFile)
                REQUIRE(post->OpenOutput(std::wstring(file.begin(), file.end())));
            else
                post->Reset();
            const double cpu = cpuSeconds();
            post->Begin();
            CHECK(cpuSeconds() - cpu < 1.0);
            CHECK(post->Close() == !c.stopped);
            // The texts are copied here because the post is destroyed before they are checked.
            const std::string error = post->GetErrorText();
            const std::string logged = post->GetLogText();
            std::string written = post->GetOutputText();
            post.reset(); // a failed post keeps its file open until it goes
            if (toFile)
                written = tsupport::ReadBytes(file);
            // Lines of 'G1 X1 Y1' count 9 bytes each, so 7281 of them, 65529 bytes, fit under
            // 65536 and the next would cross it.
            CHECK(written.size() + logged.size() <= c.limit);
            if (!c.output.empty())
                CHECK(written == c.output);
            if (c.stopped) {
                // Whole megabytes are spelled as such: 1 << 20 reads "1 MB", while 1 << 16 reads
                // "65536 bytes".
                const std::string limit = c.limit % (1 << 20) == 0 ? std::to_string(c.limit >> 20) + " MB"
                                                                   : std::to_string(c.limit) + " bytes";
                CHECK(error ==
                      "Post \"flood.post\" stopped: onOpen wrote more than the limit of " + limit + "\n");
            } else {
                CHECK(error.empty());
            }
        }
    }
}

TEST_CASE("a new output counts from zero")
{
    tsupport::TempDir dir;
    CPostJavaScript post;
    // Room for one line of 3 bytes but not for two, so a count carried over from the previous run
    // would stop the second one.
    post.limits().setOutputLimit(4);
    REQUIRE(post.loadPost(
        writeScript(dir, "twice.post", std::string(kQuiet) + "function onOpen() { writeLn('G1'); }\n")));
    for (int run = 0; run < 3; ++run) {
        post.Reset();
        post.Begin();
        CHECK(post.Close());
        CHECK(post.GetOutputText() == "G1\n");
    }
}

TEST_CASE("globals the script froze or trapped fail the post instead of ending the program")
{
    struct Case
    {
        std::string script;
        const char* replace; // the quiet callback it replaces, if any
        const char* error;
    };
    // The errors take different shapes: a TypeError from the engine, an Error thrown by a setter,
    // and a bare string without any prefix. In the last row reading the stack throws as well, and
    // the message "Error: x" must still come through.
    const Case cases[] = {
        {"Object.freeze(this);", nullptr, "Cannot set the global outputMetric: TypeError"},
        {"Object.defineProperty(this, 'toolNumber', { set: function (v) { throw new Error('no tools'); } });",
         nullptr, "Cannot set the global toolNumber: Error: no tools"},
        {"Object.defineProperty(this, 'onRapid', { get: function () { throw 'trap'; } });",
         "function onRapid(x, y, z) {}", "trap"},
        {"function onComment(t) { var e = new Error('x'); Object.defineProperty(e, 'stack', { get: function "
         "() "
         "{ throw 1; } }); throw e; }",
         "function onComment(t) {}", "Error: x"},
    };
    tsupport::TempDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.script);
        std::string script = kQuiet;
        if (c.replace)
            script.erase(script.find(c.replace), std::string(c.replace).size());
        CPostJavaScript post;
        // Loading has to succeed, since the traps spring only when the program later reads or
        // writes the globals or calls the callback.
        REQUIRE(post.loadPost(writeScript(dir, "trap.post", script + c.script + "\n")));
        // The whole job runs although an early step may fail, so the later operations must cope
        // with a failed post.
        runJob(post);
        CHECK(post.GetErrorText().find(c.error) != std::string::npos);
    }
}

TEST_CASE("recursion without end meets the engine's depth limit, with an error")
{
    // Each script recurses by another route: a plain call, a getter, and callbacks from the
    // built-in forEach and JSON.parse.
    const char* const scripts[] = {
        "function f() { return f() + 1; }\nf();",
        "var o = { get x() { return this.x; } };\no.x;",
        "function g() { [1].forEach(g); }\ng();",
        "function h() { return JSON.parse('1', function () { return h(); }); }\nh();",
    };
    tsupport::TempDir dir;
    for (const char* script : scripts) {
        CAPTURE(script);
        CPostJavaScript post;
        const double cpu = cpuSeconds();
        // The recursion starts at the top level, so the load itself fails. No time limit is set
        // here, and the RangeError below shows that the depth limit ended it rather than the
        // clock.
        CHECK_FALSE(post.loadPost(writeScript(dir, "deep.post", std::string(kQuiet) + script)));
        CHECK(cpuSeconds() - cpu < 1.0);
        CHECK(post.GetErrorText().find("RangeError") != std::string::npos);
    }
}
