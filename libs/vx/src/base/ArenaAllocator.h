#pragma once
// Raw memory for many small objects, taken from large blocks and given back all at once, either
// completely or back to a recorded checkpoint. Objects placed here never get their destructor
// called, so they must not need one.

#include <cstddef>
#include <mutex>
#include <vector>

class ArenaAllocator
{
public:
    // Every allocation is aligned for any object the arena may hold (doubles, pointers, ...).
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    // Blocks of `blockSize` usable bytes, at least 32.
    explicit ArenaAllocator(std::size_t blockSize);
    ~ArenaAllocator();
    ArenaAllocator(const ArenaAllocator&) = delete;
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;

    // Throws std::bad_alloc for a size above the block size; the arena stays usable.
    void* allocate(std::size_t size);
    // The first checkpoint made after construction is 1; 0 is the start of the first block.
    std::size_t createCheckpoint();
    // Gives back everything allocated after the checkpoint, which stays recorded. Throws
    // std::invalid_argument "Invalid checkpoint ID" for an id not recorded, changing nothing.
    void resetTo(std::size_t id);
    // Back to one empty block.
    void reset();

    std::size_t numBlocks() const;
    std::size_t remainingBytesInCurrentBlock() const;

private:
    struct Block;
    struct Checkpoint
    {
        Block* block;
        std::size_t offset;
    };

    void AddBlock();

    std::size_t block_size_;
    Block* head_ = nullptr;
    std::size_t offset_ = 0;
    std::vector<Checkpoint> checkpoints_;
    mutable std::mutex mutex_;
};
