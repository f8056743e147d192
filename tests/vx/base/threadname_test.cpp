/*
 * Checks that thread names are cut to at most 15 bytes without splitting a UTF-8 character, first
 * on the plain truncation function, then on a running thread whose name is read back through
 * pthreads while a scope guard is alive and again after it has ended.
 */
#include "base/threads/threadname.h"

#include "threadtest.h"

#include <doctest/doctest.h>

#include <thread>

TEST_CASE("threadname: truncation at a character boundary")
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // "\xc3\xa9" is e-acute (2 bytes), "\xe2\x82\xac" the euro sign (3), "\xf0\x9f\x94\xa7" a wrench (4).
    const Case cases[] = {
        {"", ""},
        {"vx::ThreadPool", "vx::ThreadPool"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen bytes!!!", "sixteen bytes!!"},
        {"ProgressWatcher Roughing", "ProgressWatcher"},
        {"Fr\xc3\xa4sen Simulation", "Fr\xc3\xa4sen Simulat"},
        {"12345678901234\xc3\xa9", "12345678901234"},
        {"1234567890123\xe2\x82\xac", "1234567890123"},
        {"123456789012\xe2\x82\xac", "123456789012\xe2\x82\xac"},
        {"12345678901\xf0\x9f\x94\xa7x", "12345678901\xf0\x9f\x94\xa7"},
        {"123456789012\xf0\x9f\x94\xa7", "123456789012"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        auto got = vx::TruncateThreadName(c.name);
        CHECK(got == c.expected);
        CHECK(got.size() <= 15);
    }
}

TEST_CASE("threadname: long names are set, and cleared by the scope guard")
{
    std::string seen, after;
    std::thread t([&] {
        {
            // Eleven ASCII bytes and two 3-byte characters make 17; the second euro sign would end
            // past byte 15, so the cut falls back to 14 bytes.
            vx::ScopedThreadName named("Simulation \xe2\x82\xac\xe2\x82\xac");
            seen = threadtest::ThreadName();
        }
        after = threadtest::ThreadName();
    });
    t.join();
    CHECK(seen == "Simulation \xe2\x82\xac");
    CHECK(after == "");
}
