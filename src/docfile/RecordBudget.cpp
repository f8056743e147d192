/*
 * Decides whether a record's stated size is acceptable and limits how much is inflated at one
 * time. take checks a claim against the rule for its kind, then against what is left of the total
 * that the constructor derives from the file's size. InflateGate is separate: threads call enter
 * before the work and leave after it with the same size, sharing one count of held bytes.
 */
#include "docfile/RecordBudget.h"

#include <limits>

namespace {

// a * b + c, saturating.
std::int64_t scaledClaim(std::int64_t a, std::int64_t b, std::int64_t c)
{
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Dividing first keeps the test itself from overflowing.
    if (a > 0 && b > (top - c) / a)
        return top;
    return a * b + c;
}

} // namespace

RecordBudget::RecordBudget(std::int64_t fileBytes)
    : m_remaining(scaledClaim(fileBytes > 0 ? fileBytes : 0, kTotalPerFileByte, kTotalFloor))
{}

bool RecordBudget::claimFits(RecordKind kind, std::int64_t stored, std::int64_t stated)
{
    if (stated < 0 || stored < 0)
        return false;
    // A record kept as it is claims only what it stores.
    if (stated <= stored)
        return true;
    switch (kind) {
    case RecordKind::Json:
        return stated <= kJsonRecordLimit && stated <= scaledClaim(stored, kJsonRatio, kSmallRecord);
    case RecordKind::Picture:
        return stated <= scaledClaim(stored, kPictureRatio, kSmallRecord);
    case RecordKind::Notes:
    case RecordKind::Model:
        return true;
    }
    return false;
}

bool RecordBudget::take(RecordKind kind, std::int64_t stored, std::int64_t stated)
{
    if (!claimFits(kind, stored, stated) || stated > m_remaining)
        return false;
    m_remaining -= stated;
    return true;
}

void InflateGate::enter(std::int64_t size)
{
    if (size <= RecordBudget::kSmallRecord)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty gate admits even a size above kInFlight, which could otherwise never enter.
    m_turn.wait(lock, [this, size] { return m_held == 0 || m_held + size <= kInFlight; });
    m_held += size;
}

void InflateGate::leave(std::int64_t size)
{
    if (size <= RecordBudget::kSmallRecord)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held -= size;
    }
    // Waiters ask for different sizes, so all of them must look again.
    m_turn.notify_all();
}
