#pragma once
// Helpers for the unit tests: independent checkers run through Debian's python3, byte files,
// and random generators whose seed is printed so that a failure can be replayed.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tsupport {

struct ProcessResult
{
    int exitCode = -1;
    std::string out;      // standard output
    std::string err;      // standard error
    bool finished = true; // false when it was stopped at its time limit
};

// Runs /usr/bin/python3 -c SCRIPT ARGS... with STDIN_DATA on its standard input.
ProcessResult RunPython(const std::string& script, const std::vector<std::string>& args = {},
                        const std::string& stdinData = {});

// Runs any program (no shell) with ARGS and STDIN_DATA.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdinData = {});

// The command line that runs a command under a virtual X display of its own (scripts/xvfb-run.sh:
// a server that is never reset, as one that resets refuses whatever connects meanwhile, and no
// session bus); the command and its arguments follow. SCREEN is the screen's WxHxD.
std::vector<std::string> XvfbRun(const std::string& screen = "1280x1024x24");

// Runs the test cases of this executable that match TEST_CASE again in a child process under a
// virtual X display (XvfbRun, the xcb platform), with CHILD_FLAG set to "1" so the case knows
// it is the child. The leak check is off there: the X platform's D-Bus connection keeps a buffer it
// never frees (the offscreen runs of the same code keep it). Output and errors come merged in out.
// A child still running after kChildGuardMs is taken for hung and killed: the guard only catches a
// hang, so it sits just under ctest's own limit (scripts/test.sh) and a busy machine never reaches it.
// The child, and everything it started, is ended with it; its output goes to the test's report
// when it failed. In the child kXvfbChildVariable is set too: a message box there that nothing
// answers fails its case and is closed (tests/support/gui_main.cpp), so that a failing child ends
// and says why long before the guard.
constexpr int kChildGuardMs = 1500000;
constexpr const char* kXvfbChildVariable = "QUARVEL_XVFB_CHILD";
ProcessResult RunUnderXvfb(const std::string& childFlag, const std::string& testCase);

// Runs LinuxCNC's rs274 with ARGS. It keeps the tool table in $HOME/.tool.mmap, which runs at the
// same time would share, so each run gets a home folder of its own.
ProcessResult RunRs274(const std::vector<std::string>& args);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& data);

// A fresh folder under the system temp folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// CPU seconds the calling thread has used. Steadier than the wall clock on a busy machine, but
// not steady enough for a fixed bound: shared caches, a busy sibling core and a lowered clock
// stretch it too. Compare it with a baseline run in the same process (CpuRatio).
double ThreadCpuSeconds();

// How many times the calling thread's CPU time for WORK exceeds that for BASELINE. The two run in
// turn ROUNDS times each and the least time of each counts: load only ever adds time, and it adds
// to both alike. For bounds of the kind "linear, not quadratic" or "stops at its cap".
double CpuRatio(const std::function<void()>& work, const std::function<void()>& baseline, int rounds = 3);

// How far the machine's load stretches the wall clock just now, at least 1: the wall time a
// calling thread takes for some 60 ms of its own CPU time, over that CPU time. A "timing" test
// multiplies its wall-clock limits by it, measured beside the measurement and while the program
// is idle, so that the limit judges the program rather than what else runs on the machine.
double WallStretch();

// Seed from QUARVEL_TEST_SEED when set, otherwise random; printed through doctest's MESSAGE.
std::uint64_t TestSeed();
// Runs the doctest cases of the executable, in the shuffled order QUARVEL_TEST_ORDER_SEED names;
// each test main makes its Qt application object first and pins the C locale.
int RunTests(int argc, char** argv);
std::mt19937_64 MakeRng();

} // namespace tsupport
