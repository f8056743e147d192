/*
 * Builds a short text from a prefix and either a counter with the time or a given text, and
 * returns its SHA-256 digest in hex as the identifier.
 */
#include "base/uniqueid.h"

#include "base/db/sha256.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vx {

namespace {

std::atomic<std::int64_t> g_idCounter{0};

std::string HashedMessage(const char* prefix, const std::string& rest)
{
    // A null prefix counts as an empty one and so adds no hyphen.
    std::string message = prefix ? prefix : "";
    if (!message.empty())
        message += '-';
    message += rest;
    return Sha256Hex(message.data(), message.size());
}

} // namespace

std::string MakeUniqueId(const char* prefix)
{
    // fetch_add returns the value before the addition, so the first id uses 1. Relaxed order is
    // enough because only the counter itself must be consistent.
    const std::int64_t count = g_idCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::int64_t seconds = static_cast<std::int64_t>(micros) / 1000000;
    // With prefix "TOOL", count 12 and second 1700000000, the hashed text is "TOOL-121700000000".
    return HashedMessage(prefix, std::to_string(count) + std::to_string(seconds));
}

std::int64_t UniqueIdCount()
{
    return g_idCounter.load(std::memory_order_relaxed);
}

std::string MakeHashedId(const char* prefix, const char* text)
{
    return HashedMessage(prefix, text ? text : "");
}

} // namespace vx
