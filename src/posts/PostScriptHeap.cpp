/*
 * Serves memory from free lists, one per size class, and leaves large blocks to malloc. A small
 * request reuses the last block released in its class or else cuts a new one from the current
 * slab. Slabs are freed only when the heap is destroyed. The header before each block tells
 * release and reallocate which route it took, and address-sanitizer builds poison memory while it
 * is not handed out.
 */
#include "posts/PostScriptHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POST_HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POST_HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POST_HEAP_POISON(p, n) ((void)(p), (void)(n))
#define POST_HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Every block starts with its size class, or kLarge and the size asked for; 16 bytes keep the
// block as aligned as malloc's.
struct Header
{
    std::size_t sizeClass;
    std::size_t largeSize;
};
static_assert(sizeof(Header) == 16, "a header keeps blocks 16-byte aligned");

constexpr std::size_t kLarge = ~std::size_t(0);

Header* headerOf(void* block)
{
    return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header));
}

} // namespace

PostScriptHeap::~PostScriptHeap()
{
    // Large blocks are not in m_slabs, so they must be released before the heap goes.
    for (void* slab : m_slabs) {
        POST_HEAP_UNPOISON(slab, kSlabBytes);
        std::free(slab);
    }
}

void* PostScriptHeap::carve(std::size_t sizeClass)
{
    const std::size_t bytes = sizeof(Header) + (sizeClass + 1) * kGrain;
    if (static_cast<std::size_t>(m_slabEnd - m_slabNext) < bytes) {
        // The rest of the old slab is too short for this class; it stays unused.
        void* slab = std::malloc(kSlabBytes);
        if (!slab)
            return nullptr;
        // The new slab's room is not checked again, so kSlabBytes must cover a header plus the
        // largest class.
        m_slabs.push_back(slab);
        m_slabNext = static_cast<char*>(slab);
        m_slabEnd = m_slabNext + kSlabBytes;
        POST_HEAP_POISON(slab, kSlabBytes);
    }
    char* block = m_slabNext;
    m_slabNext += bytes;
    POST_HEAP_UNPOISON(block, bytes);
    return block;
}

void* PostScriptHeap::allocate(std::size_t size)
{
    if (size == 0)
        return nullptr;
    if (size <= kLargestSmall) {
        // Rounds up to whole grains: sizes 1 to kGrain give class 0, kGrain + 1 gives class 1.
        const std::size_t sizeClass = (size - 1) / kGrain;
        Header* header = nullptr;
        if (Free* free = m_free[sizeClass]) {
            header = reinterpret_cast<Header*>(free) - 1;
            // The link lies inside the poisoned block, so this must come before free->next is
            // read.
            POST_HEAP_UNPOISON(header, sizeof(Header) + (sizeClass + 1) * kGrain);
            m_free[sizeClass] = free->next;
        } else {
            header = static_cast<Header*>(carve(sizeClass));
            if (!header)
                return nullptr;
        }
        header->sizeClass = sizeClass;
        return header + 1;
    }
    // Without this the sum below could wrap: the largest size_t plus 16 gives 15.
    if (size > ~std::size_t(0) - sizeof(Header))
        return nullptr;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header)
        return nullptr;
    header->sizeClass = kLarge;
    header->largeSize = size;
    return header + 1;
}

void PostScriptHeap::release(void* block)
{
    if (!block)
        return;
    Header* header = headerOf(block);
    if (header->sizeClass == kLarge) {
        std::free(header);
        return;
    }
    const std::size_t sizeClass = header->sizeClass;
    auto* free = static_cast<Free*>(block);
    free->next = m_free[sizeClass];
    m_free[sizeClass] = free;
    POST_HEAP_POISON(header, sizeof(Header) + (sizeClass + 1) * kGrain);
}

void* PostScriptHeap::reallocate(void* block, std::size_t size)
{
    if (!block)
        return allocate(size);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    Header* header = headerOf(block);
    if (header->sizeClass == kLarge) {
        if (size > kLargestSmall) {
            if (size > ~std::size_t(0) - sizeof(Header))
                return nullptr;
            // realloc carries the header along, so sizeClass is still kLarge and only the size
            // needs updating.
            auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
            if (!moved)
                return nullptr; // the old block stays, as realloc leaves it
            moved->largeSize = size;
            return moved + 1;
        }
    } else if ((size - 1) / kGrain == header->sizeClass) {
        return block;
    }
    // A small block's exact size is not stored, so its whole class capacity counts as the old
    // size; the min below keeps the copy inside a smaller new block.
    const std::size_t oldSize =
        header->sizeClass == kLarge ? header->largeSize : (header->sizeClass + 1) * kGrain;
    void* moved = allocate(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(oldSize, size));
    release(block);
    return moved;
}
