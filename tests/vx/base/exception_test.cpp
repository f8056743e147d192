/*
 * Checks that vx::Exception returns its message and that vx::LogFixme writes one line per call to
 * standard output, even when many threads race for its first use. CaptureStdout points descriptor
 * 1 at a file while a callback runs, then restores it and returns the bytes.
 */
#include "base/Exception.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs `fn` with the process's standard output sent to a file and returns what was written.
template <class Fn> std::string CaptureStdout(Fn fn)
{
    tsupport::TempDir dir;
    const std::string path = dir.file("out.txt");
    // Text already buffered must leave before the switch, or it would end up in the captured file.
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    REQUIRE(fd >= 0);
    dup2(fd, 1);
    close(fd);
    fn();
    // Flushed while descriptor 1 still names the file; later, buffered text would go to the real
    // output instead.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return tsupport::ReadBytes(path);
}

} // namespace

TEST_CASE("Exception: carries its message")
{
    try {
        throw vx::Exception("CPolyline::Trim(), index >= size");
    } catch (const vx::Exception& e) {
        CHECK(e.GetMessage() == "CPolyline::Trim(), index >= size");
        CHECK(std::string(e.what()) == "CPolyline::Trim(), index >= size");
    }
    CHECK(vx::Exception(nullptr).GetMessage().empty());
    CHECK(vx::Exception(std::string("x")).GetMessage() == "x");
}

TEST_CASE("Exception: FIXME lines, logger made once")
{
    const std::string out = CaptureStdout([] {
        vx::LogFixme(12, "post.cpp", "arc output");
        vx::LogFixme(40, "post.cpp", "braces {} stay text");
        vx::LogFixme(7, nullptr, nullptr);
    });
    CHECK(out == "[FIXME] post.cpp, line 12: arc output \n"
                 "[FIXME] post.cpp, line 40: braces {} stay text \n"
                 "[FIXME] , line 7:  \n");
}

TEST_CASE("Exception: FIXME first use from many threads")
{
    const std::string out = CaptureStdout([] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([i] { vx::LogFixme(i, "t.cpp", "m"); });
        for (std::thread& t : threads)
            t.join();
    });
    int lines = 0;
    for (char c : out)
        lines += c == '\n';
    // The threads log in no fixed order, so only the line count and the common prefix can be
    // checked.
    CHECK(lines == 8);
    CHECK(out.rfind("[FIXME] t.cpp, line ", 0) == 0);
}
