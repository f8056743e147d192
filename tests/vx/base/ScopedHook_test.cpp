#include "scopedhook.h"

#include <doctest/doctest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace scopedhooktest {

using Greeting = std::function<std::string()>;

Greeting& installed()
{
    static Greeting greeting;
    return greeting;
}

Greeting setGreeting(Greeting greeting)
{
    return std::exchange(installed(), std::move(greeting));
}

std::string greet()
{
    return installed() ? installed()() : std::string("real");
}

} // namespace scopedhooktest

using namespace scopedhooktest;

TEST_CASE("scoped hook: installs the replacement and puts back the hook it found")
{
    REQUIRE(greet() == "real");
    {
        tsupport::ScopedHook outer(setGreeting, [] { return std::string("outer"); });
        CHECK(greet() == "outer");
        CHECK_FALSE(outer.previous());
        {
            tsupport::ScopedHook inner(setGreeting, [] { return std::string("inner"); });
            CHECK(greet() == "inner");
            // What a replacement hands on to.
            REQUIRE(inner.previous());
            CHECK(inner.previous()() == "outer");
        }
        // The inner guard restores the outer replacement, not the real one.
        CHECK(greet() == "outer");
    }
    CHECK(greet() == "real");
}

TEST_CASE("scoped hook: a scope left by an exception still restores the hook")
{
    // What a failed REQUIRE does to the rest of the test: it throws past the restoring line.
    const auto failingCase = [] {
        tsupport::ScopedHook guard(setGreeting, [] { return std::string("test"); });
        if (greet() == "test")
            throw std::runtime_error("requirement failed");
        setGreeting({});
    };
    CHECK_THROWS_AS(failingCase(), std::runtime_error);
    CHECK(greet() == "real");
}
