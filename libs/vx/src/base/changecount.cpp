#include "base/changecount.h"
#include "base/require.h"

#include <atomic>

namespace {

// Counters are made on worker threads too, so the draw is atomic.
std::uint64_t NextChangeCountId()
{
    static std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

ChangeCount::ChangeCount() : id_(NextChangeCountId()) {}

ChangeCount::ChangeCount(const ChangeCount& other, bool locked)
    : count_(other.count_), id_(locked ? other.id_ : NextChangeCountId()), locked_(locked)
{}

void ChangeCount::IncrementChangeCount()
{
    // clang-format off
    VX_REQUIRE(locked_ == 0, "change count destroyed while locked");
    // clang-format on
    ++count_;
}

ChangeCount& ChangeCount::AssignLocked(const ChangeCount& other)
{
    count_ = other.count_;
    id_ = other.id_;
    locked_ = true;
    return *this;
}
