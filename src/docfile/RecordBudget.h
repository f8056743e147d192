#pragma once
// What the records of one design file may cost to read. A record states the size it inflates to,
// and zlib lets a small stream honestly state and inflate to a gigabyte: a design of a few
// megabytes could ask for tens of gigabytes and minutes of work. So each kind of record may claim
// only so many times what it stores, and all the records of one open together only a floor plus a
// multiple of the file's size; a record past either is read as damaged, before anything is
// inflated. docs/DEVIATIONS.md gives the figures' reasons.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

enum class RecordKind
{
    // JSON text: layers, elements, groups, toolpaths. A real design's JSON compresses some 3 to 10
    // times; a path of many identical points some 500 times.
    Json,
    // Text typed by the user.
    Notes,
    // Pictures are compressed already; the container stores most of them as they are.
    Picture,
    // The relief model: a flat grid compresses as far as zlib goes.
    Model,
};

class RecordBudget
{
public:
    // Below this every record may claim what it likes, within the total.
    static constexpr std::int64_t kSmallRecord = std::int64_t(1) << 20;
    static constexpr std::int64_t kJsonRatio = 512;
    static constexpr std::int64_t kPictureRatio = 256;
    // One JSON record: past this it is no element, layer or toolpath a design can hold.
    static constexpr std::int64_t kJsonRecordLimit = std::int64_t(256) << 20;
    // The open's total: this floor, and so many bytes for each byte of the file.
    static constexpr std::int64_t kTotalFloor = std::int64_t(256) << 20;
    static constexpr std::int64_t kTotalPerFileByte = 8;

    explicit RecordBudget(std::int64_t fileBytes);

    // Whether a record of the kind storing `stored` bytes may claim `stated`: its kind's share
    // alone, not the total.
    static bool claimFits(RecordKind kind, std::int64_t stored, std::int64_t stated);
    // The same, and the claim taken from the total when both allow it. Called in the file's order,
    // so that which records an oversized file keeps does not depend on the threads.
    bool take(RecordKind kind, std::int64_t stored, std::int64_t stated);
    // take for one kind, as a reader asks it.
    std::function<bool(std::int64_t stored, std::int64_t stated)> admit(RecordKind kind)
    {
        return [this, kind](std::int64_t stored, std::int64_t stated) { return take(kind, stored, stated); };
    }
    std::int64_t remaining() const { return m_remaining; }

private:
    std::int64_t m_remaining;
};

// Bounds the bytes that records being inflated on several threads at once may hold: a record
// waits until its stated size fits beside those in flight, or nothing else is in flight. Small
// records pass without waiting.
class InflateGate
{
public:
    static constexpr std::int64_t kInFlight = std::int64_t(256) << 20;

    void enter(std::int64_t size);
    void leave(std::int64_t size);

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::int64_t m_held = 0;
};
