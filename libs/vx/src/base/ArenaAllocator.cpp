#include "base/ArenaAllocator.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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

// Start-up self-test of the arena; the check texts are quoted as written.
namespace {

// Three doubles like the geometry's point, which lives in a layer above this one.
struct ArenaPoint
{
    ArenaPoint(double px, double py, double pz) : x(px), y(py), z(pz) {}
    double x, y, z;
};

} // namespace

// clang-format off
TEST_CASE("ArenaAllocator")
{
    SUBCASE("Basic allocation") {
        ArenaAllocator allocator(1024);
        int* num = static_cast<int*>(allocator.allocate(sizeof(int)));
        *num = 42;
        CHECK(*num == 42);
    }

    SUBCASE("Multiple allocations") {
        ArenaAllocator allocator(1024);
        int* num1 = static_cast<int*>(allocator.allocate(sizeof(int)));
        int* num2 = static_cast<int*>(allocator.allocate(sizeof(int)));
        *num1 = 1;
        *num2 = 2;
        CHECK(*num1 == 1);
        CHECK(*num2 == 2);
    }

    SUBCASE("Alignment") {
        ArenaAllocator allocator(1024);
        allocator.allocate(1);
        int* i = static_cast<int*>(allocator.allocate(sizeof(int)));
        CHECK(reinterpret_cast<uintptr_t>(i) % alignof(int) == 0);
    }

    SUBCASE("Block expansion") {
        ArenaAllocator allocator(32);
        std::vector<int*> numbers;
        for (int i = 0; i < 10; ++i) {
            int* num = static_cast<int*>(allocator.allocate(sizeof(int)));
            *num = i;
            numbers.push_back(num);
        }
        for (int i = 0; i < 10; ++i)
            CHECK(*numbers[i] == i);
    }

    SUBCASE("Checkpoint and reset") {
        const std::size_t block_size = 1024;
        ArenaAllocator allocator(block_size);
        int* num1 = static_cast<int*>(allocator.allocate(sizeof(int)));
        *num1 = 1;
        for (int i = 0; i < block_size * 2.6; ++i) {
            int* num = static_cast<int*>(allocator.allocate(sizeof(int)));
            *num = i;
        }
        // Every allocation starts on a 16-byte boundary, so a block of 1024 bytes holds 64 ints and
        // the 2664 ints (num1 and 2663 more) take 42 blocks. The 16 is written out: an arena that
        // packed tighter would give fewer blocks and must fail here.
        const double ints_per_block = double(block_size) / 16;
        CHECK(allocator.numBlocks() == ceil((block_size * 2.6 + 1) / ints_per_block));
        allocator.createCheckpoint();
        const std::size_t remaining_bytes1 = allocator.remainingBytesInCurrentBlock();
        int* num2 = static_cast<int*>(allocator.allocate(sizeof(int)));
        *num2 = 2;
        allocator.createCheckpoint();
        const std::size_t remaining_bytes2 = allocator.remainingBytesInCurrentBlock();
        int* num3 = static_cast<int*>(allocator.allocate(sizeof(int)));
        *num3 = 3;
        CHECK(*num1 == 1);
        CHECK(*num2 == 2);
        CHECK(*num3 == 3);
        allocator.resetTo(2);
        CHECK(*num1 == 1);
        CHECK(*num2 == 2);
        CHECK(allocator.remainingBytesInCurrentBlock() == remaining_bytes2);
        allocator.resetTo(1);
        CHECK(allocator.remainingBytesInCurrentBlock() == remaining_bytes1);
        CHECK(*num1 == 1);
        allocator.reset();
        CHECK(allocator.createCheckpoint() == 1);
        CHECK(allocator.numBlocks() == 1);
    }

    SUBCASE("Out of memory") {
        ArenaAllocator allocator(32);
        CHECK_THROWS_AS(allocator.allocate(33), std::bad_alloc);
    }

    SUBCASE("Check objects") {
        ArenaAllocator allocator(320);
        void* memory = allocator.allocate(sizeof(ArenaPoint));
        ArenaPoint* p = new (memory) ArenaPoint(1, 2, 3);
        CHECK(p != nullptr);
        CHECK(p->x == 1);
        CHECK(p->y == 2);
        CHECK(p->z == 3);
    }

    SUBCASE("Invalid checkpoint") {
        ArenaAllocator allocator(1024);
        CHECK_THROWS_AS(allocator.resetTo(1), std::invalid_argument);
    }
}
// clang-format on
