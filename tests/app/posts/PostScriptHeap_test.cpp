/*
 * Writes byte patterns into blocks of the script heap and reads them back after further
 * allocations and moves. The writer and the checker share one pattern, so a block that overlaps
 * another or is copied short shows up as a wrong byte. doctest runs the case body anew for each
 * subcase, so each starts with a fresh heap.
 */
#include "posts/PostScriptHeap.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Byte i holds seed + i modulo 256: with seed 7 the block reads 7, 8, 9 and so on, and byte 249
// wraps to 0.
void fill(void* block, std::size_t size, unsigned char seed)
{
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i);
}

// A size of 0 is true without touching the block, which the first reallocation below relies on.
bool holds(const void* block, std::size_t size, unsigned char seed)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

} // namespace

TEST_CASE("the script heap keeps contents across every kind of move and reuses freed blocks")
{
    PostScriptHeap heap;
    CHECK(heap.allocate(0) == nullptr);

    SUBCASE("sizes on both sides of the small limit are aligned, distinct and writable")
    {
        std::vector<void*> blocks;
        for (std::size_t size :
             {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17),
              PostScriptHeap::kLargestSmall, PostScriptHeap::kLargestSmall + 1, std::size_t(100000)}) {
            void* block = heap.allocate(size);
            REQUIRE(block != nullptr);
            CHECK(reinterpret_cast<std::uintptr_t>(block) % 16 == 0);
            fill(block, size, static_cast<unsigned char>(size));
            blocks.push_back(block);
        }
        // The blocks are checked only after all are filled, so a later block overlapping an
        // earlier one is caught. Both size lists must keep the same order, because i pairs them.
        std::size_t i = 0;
        for (std::size_t size :
             {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17),
              PostScriptHeap::kLargestSmall, PostScriptHeap::kLargestSmall + 1, std::size_t(100000)})
            CHECK(holds(blocks[i++], size, static_cast<unsigned char>(size)));
        for (void* block : blocks)
            heap.release(block);
        heap.release(nullptr);
    }

    SUBCASE("reallocation: within a class, between classes, to and from large, to nothing")
    {
        // Whether a block moves is the heap's business, and for large ones the allocator's: what
        // it promises is the contents and the alignment. Reuse is the next case's.
        const std::size_t sizes[] = {10, 16, 17, 40, 20, 600, 5000, 300, 1};
        void* block = nullptr;
        std::size_t kept = 0;
        for (std::size_t size : sizes) {
            CAPTURE(size);
            void* moved = heap.reallocate(block, size);
            REQUIRE(moved != nullptr);
            CHECK(reinterpret_cast<std::uintptr_t>(moved) % 16 == 0);
            // Only the smaller of the old and new sizes survives a move: from 40 to 20 bytes 20
            // are checked, from 20 to 600 again 20.
            CHECK(holds(moved, std::min(kept, size), 7));
            fill(moved, size, 7);
            block = moved;
            kept = size;
        }
        // The block is given up by this call, so no release follows.
        CHECK(heap.reallocate(block, 0) == nullptr);
    }

    SUBCASE("a freed block of a class is taken again before the slab grows")
    {
        void* first = heap.allocate(48);
        // Read after the first allocation, so that the slab it needed is already counted. Without
        // reuse, the 100000 rounds at 48 bytes would take about 4.8 MB more.
        const std::size_t slabs = heap.slabBytes();
        for (int i = 0; i < 100000; ++i) {
            heap.release(first);
            first = heap.allocate(40); // same class: 33 to 48 bytes
            REQUIRE(first != nullptr);
        }
        CHECK(heap.slabBytes() == slabs);
        heap.release(first);
    }
}
