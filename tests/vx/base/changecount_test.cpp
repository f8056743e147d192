/*
 * Tests ChangeCount, an id paired with a counter, where two objects are equal when both parts
 * agree. A plain copy, a copy made with true and AssignLocked keep the id, while a copy made with
 * false takes over the count under a new id. Incrementing the source afterwards makes an earlier
 * snapshot unequal.
 */
#include "base/changecount.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST_CASE("ChangeCount: ids, copies and locked snapshots")
{
    ChangeCount a;
    ChangeCount b;
    CHECK(a.GetCount() == 0);
    CHECK(b.GetId() != a.GetId());
    a.IncrementChangeCount();
    a.IncrementChangeCount();
    CHECK(a.GetCount() == 2);

    const ChangeCount snapshot(a, true);
    CHECK(snapshot.GetId() == a.GetId());
    CHECK(snapshot.GetCount() == 2);
    CHECK(snapshot == a);

    ChangeCount work(a, false); // a working copy has its own identity
    CHECK(work.GetCount() == 2);
    CHECK(work.GetId() != a.GetId());
    CHECK(work != a);

    ChangeCount held;
    CHECK(&held.AssignLocked(a) == &held);
    CHECK(held == a);
    a.IncrementChangeCount();
    CHECK(held != a);

    const ChangeCount plain = a; // the ordinary copy keeps the identity
    CHECK(plain == a);
}

TEST_CASE("ChangeCount: equality needs both id and count")
{
    // With crossed fields, a counter whose count equals the other's id would compare equal.
    ChangeCount x;
    ChangeCount y;
    // Takes one step per unit of y's id, so it stays quick while ids are small numbers.
    while (x.GetCount() < y.GetId())
        x.IncrementChangeCount();
    ChangeCount probe;
    probe.AssignLocked(x);
    CHECK(probe == x);
    CHECK_FALSE(x == y);
    CHECK_FALSE(y == x);
}

TEST_CASE("ChangeCount: ids are distinct across threads")
{
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<unsigned long long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            // Each thread appends to its own vector, and the outer one is sized beforehand, so no
            // lock is needed.
            for (int i = 0; i < kEach; ++i)
                ids[t].push_back(ChangeCount().GetId());
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<unsigned long long> all;
    for (const auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // Sorting brings equal ids together, so finding no equal neighbours proves all 2000 distinct.
    CHECK(std::adjacent_find(all.begin(), all.end()) == all.end());
}
