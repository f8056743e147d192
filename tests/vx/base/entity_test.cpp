/*
 * Checks that serial numbers from Entity::NewEntity stay consecutive and unique when several
 * threads draw them at once, and that Entity values compare and name themselves as expected. Names
 * are split at the last dash into a token shared across the process and a hexadecimal id.
 */
#include "base/Entity.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST_CASE("Entity: serial numbers count up by one, distinct across threads")
{
    // Other cases may draw numbers first: measure from the one drawn here.
    const int first = Entity::NewEntity();
    CHECK(first >= 1);
    CHECK(Entity::NewEntity() == first + 1);

    // Sized up front, so each thread appends only to its own inner vector and no lock is needed.
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 250; ++i)
                got[t].push_back(Entity::NewEntity());
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<int> all;
    for (const auto& v : got)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    REQUIRE(all.size() == 1000);
    // Two numbers were drawn before the threads started, so 4 x 250 draws must fill first + 2 to
    // first + 1001 without a gap.
    CHECK(all.front() == first + 2);
    CHECK(all.back() == first + 1001);
    CHECK(std::adjacent_find(all.begin(), all.end()) == all.end());
}

TEST_CASE("Entity: validity, order and unique names")
{
    CHECK_FALSE(Entity().IsValid());
    CHECK(Entity(5).IsValid());
    CHECK(Entity(5) == Entity(5));
    CHECK(Entity(2) < Entity(3));
    CHECK(Entity(3) < Entity(-1)); // compared unsigned

    const std::string a = Entity(255).GetUniqueName();
    const std::string b = vx::MakeProcessUniqueName(16);
    REQUIRE(a.size() > 3);
    CHECK(a.substr(a.size() - 3) == "-ff");
    CHECK(b.substr(b.size() - 3) == "-10");
    const std::string token = a.substr(0, a.rfind('-'));
    CHECK(token == b.substr(0, b.rfind('-')));
    CHECK(token.size() >= 2);
    CHECK(token.size() <= 32);
    CHECK(token.find_first_not_of("0123456789abcdef") == std::string::npos);
    CHECK(vx::MakeProcessUniqueName(-1).substr(token.size()) == "-ffffffff");
}
