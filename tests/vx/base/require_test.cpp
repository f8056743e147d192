/*
 * Runs each requirement in a forked child, because a broken one aborts its process and would take
 * the test runner along. The child's standard error comes back through a pipe, so the wait status
 * and the printed text are judged together.
 */
#include "base/require.h"

#include <doctest/doctest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child process with its standard error in a pipe; returns the wait status and
// what the child wrote.
template <class Body> int RunChild(Body body, std::string& err)
{
    int fds[2];
    REQUIRE(pipe(fds) == 0);
    // Output still buffered here would be copied into the child, and an abort or exit there might
    // write it twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        body();
        _exit(0);
    }
    // While the parent keeps its own write end open, read never reports end of file and the loop
    // below hangs.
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

} // namespace

TEST_CASE("VX_REQUIRE: a broken requirement ends the process with its text, a kept one does nothing")
{
    std::string err;
    int status = RunChild([] { VX_REQUIRE(1 + 1 == 3, "arithmetic holds"); }, err);
    CHECK(WIFSIGNALED(status));
    CHECK(WTERMSIG(status) == SIGABRT);
    CHECK(err.find("requirement failed: arithmetic holds (1 + 1 == 3)") != std::string::npos);
    CHECK(err.find("require_test.cpp") != std::string::npos);

    err.clear();
    status = RunChild([] { VX_REQUIRE(1 + 1 == 2, "arithmetic holds"); }, err);
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
    CHECK(err.empty());
}
