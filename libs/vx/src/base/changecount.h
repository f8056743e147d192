#pragma once
// A change counter with an identity: two counters with the same id and count describe the same
// state of the same object, so a cache can tell whether what it was built from has changed.

#include <cstdint>

class ChangeCount
{
public:
    // Count 0 and a new id.
    ChangeCount();
    // Copies count and id. An unlocked copy is a working copy and gets its own new id; a locked
    // copy is a snapshot that must not be incremented.
    ChangeCount(const ChangeCount& other, bool locked);
    ChangeCount(const ChangeCount&) = default;
    ChangeCount& operator=(const ChangeCount&) = default;

    std::uint64_t GetCount() const { return count_; }
    std::uint64_t GetId() const { return id_; }

    void IncrementChangeCount();
    // Copies count and id and locks this counter.
    ChangeCount& AssignLocked(const ChangeCount& other);

    // Same id and same count; the lock plays no part.
    bool operator==(const ChangeCount& other) const { return id_ == other.id_ && count_ == other.count_; }
    bool operator!=(const ChangeCount& other) const { return !(*this == other); }

private:
    std::uint64_t count_ = 0;
    std::uint64_t id_ = 0;
    bool locked_ = false;
};
