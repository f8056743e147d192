// The program itself, run as a separate process with a home folder of its own.
#include "testsupport.h"
#include "xvfbscript.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

namespace {

// A temporary home: the data folder is <home>/config/Brennick/Quarvel, the native store
// <home>/config/Brennick/Quarvel.conf.
struct ProgramHome
{
    std::string config() const { return dir.file("config"); }
    std::string data() const { return config() + "/Brennick/Quarvel"; }
    std::string nativeStore() const { return config() + "/Brennick/Quarvel.conf"; }

    std::vector<std::string> env() const
    {
        return {"-u",
                "QUARVEL_DATA_DIR",
                "-u",
                "QUARVEL_RESOURCES_DIR",
                "HOME=" + dir.path(),
                "XDG_CONFIG_HOME=" + config()};
    }
    // Runs the program under the offscreen platform.
    tsupport::ProcessResult run(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> args = env();
        args.push_back("QT_QPA_PLATFORM=offscreen");
        args.push_back(QUARVEL_PROGRAM);
        args.insert(args.end(), arguments.begin(), arguments.end());
        return tsupport::RunProgram("/usr/bin/env", args);
    }
    std::string storedEs() const
    {
        const tsupport::ProcessResult r = tsupport::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser()
c.read(sys.argv[1])
print(c.get('General', 'openGlEs', fallback='<absent>'))
)",
                                                              {nativeStore()});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
        return r.out.substr(0, r.out.size() - 1);
    }

    tsupport::TempDir dir;
};

// Python's verdict on a log file: prints one word per check.
std::string checkLog(const std::string& path)
{
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import re, sys
lines = open(sys.argv[1]).read().split('\n')
start = re.compile(r'^\[\d\d:\d\d:\d\d\] \[ I \] \[thread \d+\] Quarvel Start$')
print('start' if any(start.match(l) for l in lines) else 'no-start')
def at(text):
    return next((i for i, l in enumerate(lines) if l.endswith('] ' + text)), -1)
shown, passed, none = at('Main window shown'), at('Self-tests passed'), at('Self-tests not run')
print('shown' if shown >= 0 else 'not-shown')
print('passed-after-window' if passed > shown >= 0 else ('not-run' if none > shown >= 0 else 'no-tests-line'))
)",
                                                          {path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

} // namespace

TEST_CASE("program: --exit runs the self-tests and ends with their result before any window")
{
    ProgramHome home;
    const tsupport::ProcessResult r = home.run({"--exit"});
    CHECK_MESSAGE(r.exitCode == 0, (r.out + r.err));
    CHECK(r.out.find("[doctest] Status: SUCCESS!") != std::string::npos);
    for (const char* folder : {"fonts", "posts", "tools", "library", "lcache"}) {
        CAPTURE(folder);
        CHECK(QFileInfo(QString::fromStdString(home.data() + "/" + folder)).isDir());
    }
    CHECK(checkLog(home.data() + "/quarvel_log.txt") == "start\nnot-shown\nno-tests-line\n");
    CHECK(home.storedEs() == "false");

    // The runner's own answers end the program the same way, with its exit code.
    const tsupport::ProcessResult count = home.run({"--count"});
    CHECK(count.exitCode == 0);
    CHECK(count.out.find("unskipped test cases passing the current filters:") != std::string::npos);
}

TEST_CASE("program: the options that open no window need no display; --version names Quarvel first")
{
    ProgramHome home;
    // No display and no platform chosen, as a packager's build, CI or a shell over SSH has it.
    const auto runWithoutDisplay = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
        const std::vector<std::string> env = home.env();
        args.insert(args.end(), env.begin(), env.end());
        args.insert(args.end(), {"/usr/bin/timeout", "600", QUARVEL_PROGRAM});
        args.insert(args.end(), arguments.begin(), arguments.end());
        return tsupport::RunProgram("/usr/bin/env", args);
    };
    const std::string name = "Quarvel " QUARVEL_VERSION " (build 842, 2026-02-24)\n";

    const tsupport::ProcessResult version = runWithoutDisplay({"--version"});
    CHECK_MESSAGE(version.exitCode == 0, version.err);
    CHECK(version.out.rfind(name, 0) == 0);
    CHECK(version.out.find("[doctest] doctest version is") != std::string::npos);
    const tsupport::ProcessResult help = runWithoutDisplay({"-dt-h"});
    CHECK_MESSAGE(help.exitCode == 0, help.err);
    CHECK(help.out.rfind(name + "Usage: quarvel", 0) == 0);
    // The log's console lines come from the logger's own thread and may fall between the runner's
    // pieces of a line, so only whole pieces are looked for.
    CHECK(help.out.find("boolean values:") != std::string::npos);

    // The runner's other ending options, in the forms it reads; only version and help print the name.
    const std::vector<std::vector<std::string>> others = {
        {"--exit", "--test-case=no such case"}, {"--count"}, {"--dt-list-test-cases"}, {"---lts"}, {"--lr"}};
    for (const auto& arguments : others) {
        CAPTURE(arguments.front());
        const tsupport::ProcessResult r = runWithoutDisplay(arguments);
        CHECK_MESSAGE(r.exitCode == 0, r.err);
        CHECK(r.out.find("[doctest]") != std::string::npos);
        CHECK(r.out.find("Quarvel 0") == std::string::npos);
    }

    // A start that opens the window is not moved to a platform that shows nothing: it fails.
    const tsupport::ProcessResult window = runWithoutDisplay({"--no-run"});
    CHECK(window.exitCode != 0);
    CHECK((window.out + window.err).find("no Qt platform plugin could be initialized") != std::string::npos);
}

TEST_CASE("program: the rendering switches are stored in the native store")
{
    ProgramHome home;
    struct Case
    {
        std::vector<std::string> arguments;
        const char* stored;
        const char* line;
    };
    // In order: each start begins with what the previous one stored.
    const Case cases[] = {
        {{"--angle"}, "true", "Using OpenGL ES 2.0"},
        {{}, "true", "Using OpenGL ES 2.0"},
        {{"--angle", "--desktop"}, "false", "Using desktop OpenGL rendering"},
        {{"--desktop", "--angle"}, "true", "Using ANGLE"},
        {{"--desktop"}, "false", "Using desktop OpenGL rendering"},
        {{"--software"}, "false", "Using software rendering"},
        {{"design.qvd"}, "false", "Quarvel Start"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--exit", "--test-case=no such case"});
        CAPTURE(arguments.front());
        const tsupport::ProcessResult r = home.run(arguments);
        CHECK_MESSAGE(r.exitCode == 0, r.err);
        CHECK(home.storedEs() == c.stored);
        CHECK(r.out.find(c.line) != std::string::npos);
    }
}

TEST_CASE("program: a log file that cannot be opened is left alone")
{
    ProgramHome home;
    const QString log = QString::fromStdString(home.data() + "/quarvel_log.txt");
    REQUIRE(QDir().mkpath(log));
    tsupport::WriteBytes(home.data() + "/quarvel_log.txt/keep", "kept");
    const tsupport::ProcessResult r = home.run({"--exit", "--test-case=no such case"});
    CHECK(r.exitCode == 0);
    CHECK(r.out.find("Quarvel Start") != std::string::npos);
    CHECK(QFileInfo(log).isDir());
    CHECK(tsupport::ReadBytes(home.data() + "/quarvel_log.txt/keep") == "kept");
}

TEST_CASE("program: the window comes up before the self-tests end; a second process logs apart")
{
    ProgramHome home;
    // Waits are on conditions: the window (xdotool --sync) and lines reaching the log file, which
    // the logger flushes every 3 seconds.
    const char* script = R"(
set -u
prog=$1; data=$2
wait_for() { # file text
  for _ in $(seq 1 2400); do grep -qF "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
# A window that goes away while xdotool looks at it (another client's, on a busy X server) makes it
# fail with BadWindow; it looks again until the main window shows.
wait_window() {
  for _ in $(seq 1 2400); do
    xdotool search --sync --onlyvisible --name 'Quarvel, Build 842$' >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
"$prog" >/dev/null 2>&1 &
first=$!
wait_window && echo window
wait_for "$data/quarvel_log.txt" "Self-tests" && echo logged
"$prog" --exit >/dev/null 2>&1; echo "second=$?"
ls "$data" | grep -cE '^quarvel_log-[0-9]+\.txt$'
kill $first; wait $first 2>/dev/null
cp "$data/quarvel_log.txt" "$data/first.txt"
cat "$data"/quarvel_log-*.txt > "$data/second.txt"
"$prog" --no-run >/dev/null 2>&1 &
third=$!
wait_window && echo window
wait_for "$data/quarvel_log.txt" "Self-tests" && echo logged
kill $third; wait $third 2>/dev/null
)";
    // The real X server's window, not the offscreen platform the other tests use.
    const tsupport::ProcessResult r = tsupport::RunProgram(
        "/usr/bin/env", apptests::xvfbScript(home.dir, script, "run", {QUARVEL_PROGRAM, home.data()}, 300));
    CHECK_MESSAGE(r.out == "window\nlogged\nsecond=0\n1\nwindow\nlogged\n", r.err);

    CHECK(checkLog(home.data() + "/first.txt") == "start\nshown\npassed-after-window\n");
    CHECK(checkLog(home.data() + "/second.txt") == "start\nnot-shown\nno-tests-line\n");
    CHECK(checkLog(home.data() + "/quarvel_log.txt") == "start\nshown\nnot-run\n");
}

TEST_CASE("program: quitting does not wait for the self-tests, and after they end it still reports them")
{
    ProgramHome home;
    // Ctrl+Q once the window shows, while the self-test thread runs (its slowest case takes seconds
    // in a test build), then once more after their report reached the log. Each wait ends by its
    // own deadline, generous for a loaded machine, and says what it waited for.
    const char* script = R"sh(
set -u
prog=$1; data=$2
deadline=0
waiting() { deadline=$(( $(date +%s) + 180 )); }
late() { [ "$(date +%s)" -ge "$deadline" ]; }
alive() { [ -d /proc/$pid ] && ! grep -q '^State:.*Z' /proc/$pid/status 2>/dev/null; }
quit_when() { # what: tests-running | tests-logged
  "$prog" >"$HOME/$1-output.txt" 2>&1 &
  pid=$!
  win=
  waiting
  until [ -n "$win" ]; do
    win=$(xdotool search --onlyvisible --name 'Quarvel, Build 842$' 2>/dev/null | head -n1)
    [ -n "$win" ] || alive || { wait $pid; echo "ended before its window: $?"; tail -n 5 "$HOME/$1-output.txt"; return; }
    late && { echo "no window"; kill -9 $pid; return; }
    [ -n "$win" ] || sleep 0.05
  done
  if [ "$1" = tests-running ]; then
    grep -qx 'self-tests' /proc/$pid/task/*/comm 2>/dev/null || { echo "self-tests ended before the quit"; kill -9 $pid; return; }
  else
    waiting
    until grep -q 'Self-tests passed' "$data/quarvel_log.txt" 2>/dev/null; do
      late && { echo "no self-test report"; kill -9 $pid; return; }
      sleep 0.05
    done
  fi
  xdotool windowfocus --sync "$win"
  xdotool key --clearmodifiers ctrl+q
  waiting
  while alive; do
    late && { echo "still running after Ctrl+Q"; kill -9 $pid; return; }
    sleep 0.01
  done
  wait $pid; echo "exit=$?"
  cp "$data/quarvel_log.txt" "$data/$1.txt"
}
quit_when tests-running
quit_when tests-logged
)sh";
    const tsupport::ProcessResult r = tsupport::RunProgram(
        "/usr/bin/env", apptests::xvfbScript(home.dir, script, "quit", {QUARVEL_PROGRAM, home.data()}, 1200));
    REQUIRE_MESSAGE(r.out == "exit=0\nexit=0\n", (r.out + r.err));

    const auto has = [](const std::string& path, const char* line) {
        return tsupport::ReadBytes(path).find(line) != std::string::npos;
    };
    const std::string running = home.data() + "/tests-running.txt",
                      logged = home.data() + "/tests-logged.txt";
    CHECK(has(running, "] Self-tests left unfinished at exit"));
    CHECK_FALSE(has(running, "] Self-tests passed"));
    CHECK(has(logged, "] Self-tests passed"));
    CHECK_FALSE(has(logged, "left unfinished"));
}
