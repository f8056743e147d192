#include "base/CTest.h"
#include "base/require.h"

#include <doctest/doctest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs `body` in a child process with its standard error in a pipe; returns the wait status and
// what the child wrote. The length tests change the process-wide default unit: only a child runs
// them.
template <class Body> int RunChild(Body body, std::string& err)
{
    int fds[2];
    REQUIRE(pipe(fds) == 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        // The runner's crash report would land in the parent's output: the child just dies.
        std::signal(SIGABRT, SIG_DFL);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        _exit(body() ? 0 : 1);
    }
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        err.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

vx::CTest* Find(const char* name)
{
    for (vx::CTest* t : vx::CTest::GetTests())
        if (std::strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}

class Probe : public vx::CTest
{
public:
    explicit Probe(const char* name, bool pass = true) : vx::CTest(name), m_pass(pass) {}
    bool Run() override
    {
        // The same kind of check as the length tests, with an expectation that can be wrong.
        const std::string s = m_pass ? "1 in" : "1.000";
        VX_REQUIRE(s == "1 in", "Run");
        return true;
    }

private:
    bool m_pass;
};

} // namespace

TEST_CASE("The core registry holds the two length tests from static initialisation")
{
    REQUIRE(vx::CTest::GetCount() == 2);
    CHECK(std::string(vx::CTest::GetTests()[0]->GetName()) == "tDimensionTest");
    CHECK(std::string(vx::CTest::GetTests()[1]->GetName()) == "tDimensionTest Wide");
}

TEST_CASE("Both length tests pass in a child, and a wrong expectation ends the child with its text")
{
    for (const char* name : {"tDimensionTest", "tDimensionTest Wide"}) {
        INFO(std::string(name));
        vx::CTest* test = Find(name);
        REQUIRE(test != nullptr);
        std::string err;
        const int status = RunChild([test] { return test->Run(); }, err);
        CHECK(WIFEXITED(status));
        CHECK(WEXITSTATUS(status) == 0);
        CHECK(err.empty());
    }

    Probe wrong("probe wrong", false);
    std::string err;
    const int status = RunChild([&wrong] { return wrong.Run(); }, err);
    CHECK(WIFSIGNALED(status));
    CHECK(WTERMSIG(status) == SIGABRT);
    CHECK(err.find("requirement failed: Run (s == \"1 in\")") != std::string::npos);
}

TEST_CASE("A test leaves the registry on destruction and keeps the order of the others")
{
    const std::size_t before = vx::CTest::GetCount();
    auto a = std::make_unique<Probe>("a");
    auto b = std::make_unique<Probe>("b");
    // Names are not checked: a second test of the same name stays beside the first.
    auto c = std::make_unique<Probe>("a");
    REQUIRE(vx::CTest::GetCount() == before + 3);
    b.reset();
    REQUIRE(vx::CTest::GetCount() == before + 2);
    const std::vector<vx::CTest*>& tests = vx::CTest::GetTests();
    CHECK(tests[before] == a.get());
    CHECK(tests[before + 1] == c.get());
    CHECK(std::string(tests[0]->GetName()) == "tDimensionTest");
    c.reset();
    a.reset();
    CHECK(vx::CTest::GetCount() == before);

    // Removing a test that is not listed (already taken out by hand) changes nothing.
    Probe d("d");
    vx::CTest::GetTests().pop_back();
    CHECK(vx::CTest::GetCount() == before);
    vx::CTest::Register(&d);
}
