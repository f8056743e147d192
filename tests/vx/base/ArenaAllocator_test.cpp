/*
 * Drives an arena that hands out memory from blocks of a fixed size and judges it by what it
 * reports: the addresses it returns, the number of blocks and the bytes left in the current one.
 * The cases move from sizes and refusals to alignment and to values that must outlive the opening
 * of new blocks. After that come checkpoints, which rewind the arena to an earlier state, and last
 * several threads sharing one arena.
 */
#include "base/ArenaAllocator.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

bool IsAligned(const void* p, std::size_t to)
{
    return reinterpret_cast<std::uintptr_t>(p) % to == 0;
}

// Gives the exception's text, or "no throw" when the id is accepted. In that case the arena has
// really been rewound, so pass an id that should be refused.
std::string InvalidArgumentMessage(ArenaAllocator& arena, std::size_t id)
{
    try {
        arena.resetTo(id);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no throw";
}

} // namespace

TEST_CASE("ArenaAllocator: block size, oversize requests and a full-block request")
{
    ArenaAllocator small(10);
    // A block size of 10 is raised to 32, and the first block exists before anything is allocated.
    CHECK(small.remainingBytesInCurrentBlock() == 32);
    CHECK(small.numBlocks() == 1);

    ArenaAllocator arena(32);
    // A request larger than a block is refused; it does not get a block of its own.
    CHECK_THROWS_AS(arena.allocate(33), std::bad_alloc);
    CHECK_THROWS_AS(arena.allocate(SIZE_MAX), std::bad_alloc); // no wrap-around in the size test
    // Still usable afterwards.
    void* first = arena.allocate(1);
    REQUIRE(first);
    // Counted after the one-byte allocation: 32 more bytes cannot fit beside it, so exactly one
    // new block must open, and the request fills it.
    const std::size_t blocks = arena.numBlocks();
    void* whole = arena.allocate(32);
    CHECK(whole != first);
    CHECK(arena.numBlocks() == blocks + 1);
    CHECK(arena.remainingBytesInCurrentBlock() == 0);
    std::memset(whole, 0xAB, 32); // the sanitizer sees the whole block as ours

    // Zero bytes use nothing.
    ArenaAllocator empty(64);
    empty.allocate(0);
    CHECK(empty.remainingBytesInCurrentBlock() == 64);
}

TEST_CASE("ArenaAllocator: every allocation is aligned for any object")
{
    static_assert(ArenaAllocator::kAlignment >= alignof(double), "");
    static_assert(ArenaAllocator::kAlignment >= alignof(void*), "");
    static_assert(ArenaAllocator::kAlignment >= alignof(long double), "");

    ArenaAllocator arena(100); // not a multiple of the alignment
    auto* i1 = static_cast<int*>(arena.allocate(sizeof(int)));
    auto* c = static_cast<char*>(arena.allocate(sizeof(char)));
    auto* i2 = static_cast<int*>(arena.allocate(sizeof(int)));
    // An int needs 4 bytes and a char 1, yet each pushes the next address on by a whole
    // kAlignment.
    CHECK(reinterpret_cast<char*>(i1) + ArenaAllocator::kAlignment == c);
    CHECK(c + ArenaAllocator::kAlignment == reinterpret_cast<char*>(i2));

    auto rng = tsupport::MakeRng();
    // Size 0 is included, so an empty request must return an aligned pointer as well.
    std::uniform_int_distribution<std::size_t> size(0, 100);
    for (int k = 0; k < 500; ++k) {
        void* p = arena.allocate(size(rng));
        REQUIRE(IsAligned(p, alignof(std::max_align_t)));
    }
    // Doubles and pointers placed in the arena are usable as such (UBSan checks the alignment).
    auto* d = static_cast<double*>(arena.allocate(sizeof(double)));
    *d = 2.5;
    auto** pp = static_cast<void**>(arena.allocate(sizeof(void*)));
    *pp = d;
    CHECK(*static_cast<double*>(*pp) == 2.5);
}

TEST_CASE("ArenaAllocator: values survive across blocks")
{
    ArenaAllocator arena(64);
    // Each int uses up one kAlignment slot. With an alignment of 16 a block would hold 4, so v = 3
    // would still be in block 1 and v = 4 would open block 2.
    const std::size_t perBlock = 64 / ArenaAllocator::kAlignment;
    std::vector<int*> stored;
    for (int v = 0; v < 200; ++v) {
        auto* p = static_cast<int*>(arena.allocate(sizeof(int)));
        *p = v * 7 + 1;
        stored.push_back(p);
        CHECK(arena.numBlocks() == std::size_t(v) / perBlock + 1);
    }
    // Read back only after all the writes, so an overlap with a later allocation would show.
    for (int v = 0; v < 200; ++v)
        REQUIRE(*stored[std::size_t(v)] == v * 7 + 1);
}

TEST_CASE("ArenaAllocator: checkpoints and resets")
{
    ArenaAllocator arena(64);
    CHECK(InvalidArgumentMessage(arena, 1) == "Invalid checkpoint ID");
    CHECK(arena.numBlocks() == 1);

    auto* kept = static_cast<int*>(arena.allocate(sizeof(int)));
    *kept = 42;
    // Ids count up from 1; id 0 stands for the empty arena, as the end of this case shows.
    const std::size_t id = arena.createCheckpoint();
    CHECK(id == 1);
    const std::size_t blocks = arena.numBlocks();
    const std::size_t remaining = arena.remainingBytesInCurrentBlock();

    // 50 times 20 bytes cannot fit in a 64-byte block, so the reset below has blocks to give up.
    for (int k = 0; k < 50; ++k)
        arena.allocate(20);
    CHECK(arena.numBlocks() > blocks);
    const std::size_t inner = arena.createCheckpoint();
    CHECK(inner == 2);
    arena.allocate(10);

    arena.resetTo(id);
    CHECK(arena.numBlocks() == blocks);
    CHECK(arena.remainingBytesInCurrentBlock() == remaining);
    CHECK(*kept == 42);
    // The checkpoint stays, the later one is gone.
    CHECK(InvalidArgumentMessage(arena, inner) == "Invalid checkpoint ID");
    // 60 bytes do not fit beside the kept int, so going back to the same checkpoint a second time
    // must drop a block again.
    arena.allocate(60);
    arena.resetTo(id);
    CHECK(arena.remainingBytesInCurrentBlock() == remaining);
    // The number of the discarded checkpoint is handed out again.
    CHECK(arena.createCheckpoint() == 2);

    arena.allocate(64);
    arena.reset();
    CHECK(arena.numBlocks() == 1);
    CHECK(arena.remainingBytesInCurrentBlock() == 64);
    arena.allocate(8);
    // Works without any checkpoint and has the same effect as reset().
    arena.resetTo(0);
    CHECK(arena.remainingBytesInCurrentBlock() == 64);
}

TEST_CASE("ArenaAllocator: threads allocate from one arena")
{
    ArenaAllocator arena(256);
    constexpr int kThreads = 4, kPerThread = 2000;
    // Sized before the threads start. Each thread appends to its own inner vector, so the arena is
    // the one object they all change.
    std::vector<std::vector<std::uint64_t*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                // The thread number goes in the upper 32 bits and the counter in the lower, so all
                // 8000 values differ and memory given out twice would be noticed.
                auto* p = static_cast<std::uint64_t*>(arena.allocate(sizeof(std::uint64_t)));
                *p = std::uint64_t(t) << 32 | std::uint64_t(k);
                got[std::size_t(t)].push_back(p);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kPerThread; ++k)
            REQUIRE(*got[std::size_t(t)][std::size_t(k)] == (std::uint64_t(t) << 32 | std::uint64_t(k)));
}
