#pragma once
// Opaque identifiers of core objects (tools "TOOL", boundaries "BOUNDARY", operations "MOP"):
// 64 lower-case hex digits of a SHA-256 digest.

#include <cstdint>
#include <string>

namespace vx {

// Digest of "<prefix>-<counter><seconds>" (no "-" for an empty prefix), with a process-wide
// counter raised atomically, so that calls in the same second still differ. Thread-safe.
std::string MakeUniqueId(const char* prefix);
// How many unique ids the process has made so far: the counter the next id raises.
std::int64_t UniqueIdCount();
// Digest of "<prefix>-<text>" (no "-" for an empty prefix): the same arguments, the same id.
std::string MakeHashedId(const char* prefix, const char* text);

} // namespace vx
