#pragma once
// The standard CRC-32 (reflected, polynomial 0xEDB88320, as zlib's crc32 computes it) with a
// running state: the state is the CRC of all bytes fed so far, 0 before the first byte, so
// feeding data in pieces gives the same value as feeding it at once.

#include <cstddef>
#include <cstdint>

namespace vx {

// Feeds len bytes; a length of 0 or less leaves the state unchanged.
void UpdateCRC32(std::uint32_t& state, const void* data, std::ptrdiff_t len);
// Feeds the 4 little-endian bytes of value.
void UpdateCRC32(std::uint32_t& state, std::uint32_t value);
// Feeds the 8 little-endian bytes of the IEEE-754 form of value.
void UpdateCRC32(std::uint32_t& state, double value);

} // namespace vx
