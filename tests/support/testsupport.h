#pragma once
// Helpers for the unit tests: independent checkers run through Debian's python3, byte files,
// and random generators whose seed is printed so that a failure can be replayed.

#include <cstdint>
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

// Runs the test cases of this executable that match TEST_CASE again in a child process under a
// virtual X display (xvfb-run -a, the xcb platform), with CHILD_FLAG set to "1" so the case knows
// it is the child. The leak check is off there: the X platform's D-Bus connection keeps a buffer it
// never frees (the offscreen runs of the same code keep it). Output and errors come merged in out;
// a child still running after TIMEOUT_MS is killed.
ProcessResult RunUnderXvfb(const std::string& childFlag, const std::string& testCase, int timeoutMs);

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

// CPU seconds the calling thread has used: a time bound checked with it holds however busy the
// machine is (a wall-clock bound fails when other builds share the cores).
double ThreadCpuSeconds();

// Seed from QUARVEL_TEST_SEED when set, otherwise random; printed through doctest's MESSAGE.
std::uint64_t TestSeed();
// Runs the doctest cases of the executable, in the shuffled order QUARVEL_TEST_ORDER_SEED names;
// each test main makes its Qt application object first and pins the C locale.
int RunTests(int argc, char** argv);
std::mt19937_64 MakeRng();

} // namespace tsupport
