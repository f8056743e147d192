#pragma once
// The memory of one post's script engine. A post builds every word of every move as a new string
// and drops it at once: some twenty blocks of a few dozen bytes come and go per move. Blocks up to
// 512 bytes are kept on free lists by size, carved from 64 KB slabs, so that such a block costs a
// few instructions instead of the general allocator's search and merge; larger ones go to it.
//
// Freed small blocks stay with the heap until it is destroyed, with the engine: a post's script
// lives for one export. One thread uses a heap at a time. Under AddressSanitizer free blocks are
// poisoned, so a read after free is still caught.

#include <cstddef>
#include <vector>

class PostScriptHeap
{
public:
    PostScriptHeap() = default;
    ~PostScriptHeap();
    PostScriptHeap(const PostScriptHeap&) = delete;
    PostScriptHeap& operator=(const PostScriptHeap&) = delete;

    // As malloc, realloc and free; a size of 0 gives nullptr (the engine allows it), and
    // reallocate(p, 0) frees p. Blocks are aligned to 16 bytes.
    void* allocate(std::size_t size);
    void* reallocate(void* block, std::size_t size);
    void release(void* block);

    // Bytes in slabs, for tests: blocks reused from the free lists do not add to it.
    std::size_t slabBytes() const { return m_slabs.size() * kSlabBytes; }

    static constexpr std::size_t kLargestSmall = 512;

private:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = kLargestSmall / kGrain;
    static constexpr std::size_t kSlabBytes = 64 * 1024;

    struct Free
    {
        Free* next;
    };

    void* carve(std::size_t sizeClass);

    Free* m_free[kClasses] = {};
    std::vector<void*> m_slabs;
    char* m_slabNext = nullptr;
    char* m_slabEnd = nullptr;
};
