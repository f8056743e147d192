/*
 * Checks two limits on unpacking records: RecordBudget, which judges a stated size against the
 * stored one and draws accepted claims from one total for the open, and InflateGate, which limits
 * the bytes held by threads at one time. The budget is tested on both sides of its bounds by
 * arithmetic, the gate by twelve threads that enter, record the peak and leave.
 */
#include "docfile/RecordBudget.h"

#include <doctest/doctest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;

} // namespace

TEST_CASE("record budget: each kind's share of what it stores, and the open's total, on both sides")
{
    using K = RecordKind;
    struct Case
    {
        const char* name;
        K kind;
        std::int64_t stored;
        std::int64_t stated;
        bool fits;
    };
    // 100 MiB is already a multiple of 512, so jsonTop stays 104857600 and its stored size is
    // exactly 204800 bytes.
    const std::int64_t jsonTop = 100 * kMiB / 512 * 512;
    const Case cases[] = {
        {"kept whole, any size", K::Json, 300 * kMiB, 300 * kMiB, true},
        {"small JSON, any ratio", K::Json, 10, kMiB, true},
        {"small JSON, a byte past the allowance", K::Json, 0, kMiB + 1, false},
        {"JSON at its ratio", K::Json, jsonTop / 512, jsonTop + kMiB, true},
        {"JSON a byte past its ratio", K::Json, jsonTop / 512, jsonTop + kMiB + 1, false},
        {"JSON at its own limit", K::Json, kMiB, 256 * kMiB, true},
        {"JSON past its own limit", K::Json, kMiB, 256 * kMiB + 1, false},
        {"a zlib bomb of 1 GiB as JSON", K::Json, 1042 * 1024, std::int64_t(1) << 30, false},
        {"a picture at its ratio", K::Picture, kMiB, 257 * kMiB, true},
        {"a picture past it", K::Picture, kMiB, 257 * kMiB + 1, false},
        {"a flat relief as far as zlib goes", K::Model, kMiB, 1032 * kMiB, true},
        {"a negative size", K::Model, 10, -1, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(RecordBudget::claimFits(c.kind, c.stored, c.stated) == c.fits);
    }

    // The total: the floor and eight bytes for each of the file's; a claim that does not fit takes
    // nothing, so that a later, smaller one still may.
    RecordBudget budget(10 * kMiB);
    const std::int64_t total = 256 * kMiB + 80 * kMiB;
    CHECK(budget.remaining() == total);
    // 336 MiB less 335 leaves 1 MiB; a claim one byte larger is refused and leaves that 1 MiB for
    // the next.
    CHECK(budget.take(K::Model, kMiB, total - kMiB));
    CHECK_FALSE(budget.take(K::Model, kMiB, kMiB + 1));
    CHECK(budget.remaining() == kMiB);
    CHECK(budget.take(K::Model, kMiB, kMiB));
    CHECK(budget.remaining() == 0);
    CHECK_FALSE(budget.take(K::Json, 10, 11));
    // A file that cannot be measured still has the floor.
    CHECK(RecordBudget(-5).remaining() == 256 * kMiB);
}

TEST_CASE("inflate gate: large records in flight together never pass its bytes, and one alone always enters")
{
    InflateGate gate;
    std::atomic<std::int64_t> held{0};
    std::atomic<std::int64_t> most{0};
    std::vector<std::thread> workers;
    const std::int64_t sizes[] = {200 * kMiB, 100 * kMiB, 60 * kMiB, 300 * kMiB, 2 * kMiB, 120 * kMiB};
    for (int w = 0; w < 12; ++w)
        workers.emplace_back([&, w] {
            const std::int64_t size = sizes[w % 6];
            gate.enter(size);
            const std::int64_t now = held += size;
            std::int64_t seen = most.load();
            // Raises the peak to now unless another thread has set a higher one; a failed exchange
            // reloads seen, so the loop compares again.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
            // Taken off before leave(): afterwards another thread could enter and add its size
            // while this one still counted, and the peak would read too high.
            held -= size;
            gate.leave(size);
        });
    for (std::thread& t : workers)
        t.join();
    CAPTURE(most.load());
    // The 300 MiB record entered alone; no others ever held more than the gate's bytes.
    CHECK(most.load() <= 300 * kMiB);
    CHECK(held.load() == 0);
}
