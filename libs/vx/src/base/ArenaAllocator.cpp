#include "base/ArenaAllocator.h"

#include <limits>
#include <new>
#include <stdexcept>

// The header sits at the start of the block's char array; the data area follows it, padded so that
// it keeps the array's own alignment.
struct ArenaAllocator::Block
{
    char* data;
    Block* previous;
};

namespace {

constexpr std::size_t kMinBlockSize = 32;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

constexpr std::size_t kHeaderSize = RoundUp(sizeof(void*) * 2, ArenaAllocator::kAlignment);
} // namespace

ArenaAllocator::ArenaAllocator(std::size_t blockSize)
    : block_size_(blockSize < kMinBlockSize ? kMinBlockSize : blockSize)
{
    // A size this large could not be allocated anyway; refusing it keeps the block arithmetic
    // free of overflow.
    if (block_size_ > std::numeric_limits<std::size_t>::max() - kHeaderSize)
        throw std::bad_alloc();
    AddBlock();
}

ArenaAllocator::~ArenaAllocator()
{
    while (head_) {
        Block* previous = head_->previous;
        delete[] reinterpret_cast<char*>(head_);
        head_ = previous;
    }
}

void ArenaAllocator::AddBlock()
{
    static_assert(alignof(Block) <= kAlignment, "block header must fit the data alignment");
    // operator new[] for char aligns to at least __STDCPP_DEFAULT_NEW_ALIGNMENT__.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kAlignment, "array new aligns too weakly");
    char* raw = new char[kHeaderSize + block_size_];
    Block* block = new (raw) Block{raw + kHeaderSize, head_};
    head_ = block;
    offset_ = 0;
    if (checkpoints_.empty())
        checkpoints_.push_back({block, 0});
}

void* ArenaAllocator::allocate(std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t aligned = RoundUp(offset_, kAlignment);
    // Written without a + n so that a huge request cannot wrap around.
    if (aligned > block_size_ || size > block_size_ - aligned) {
        AddBlock();
        aligned = 0;
    }
    if (size > block_size_)
        throw std::bad_alloc();
    offset_ = aligned + size;
    return head_->data + aligned;
}

std::size_t ArenaAllocator::createCheckpoint()
{
    std::lock_guard<std::mutex> lock(mutex_);
    checkpoints_.push_back({head_, offset_});
    return checkpoints_.size() - 1;
}

void ArenaAllocator::resetTo(std::size_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (id >= checkpoints_.size())
        throw std::invalid_argument("Invalid checkpoint ID");
    const Checkpoint mark = checkpoints_[id];
    while (head_ != mark.block) {
        Block* previous = head_->previous;
        delete[] reinterpret_cast<char*>(head_);
        head_ = previous;
    }
    offset_ = mark.offset;
    checkpoints_.resize(id + 1);
}

void ArenaAllocator::reset()
{
    resetTo(0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!head_)
        AddBlock();
}

std::size_t ArenaAllocator::numBlocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const Block* b = head_; b; b = b->previous)
        ++n;
    return n;
}

std::size_t ArenaAllocator::remainingBytesInCurrentBlock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block_size_ - offset_;
}
