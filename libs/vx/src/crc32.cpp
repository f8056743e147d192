/*
 * Computes a reflected, table-driven CRC-32 piece by piece: the byte overload does the work, and
 * the integer and double overloads lay their value out as bytes with le::Put and pass them through
 * it, so calls of all three can be mixed on one state.
 */
#include "crc32.h"

#include "byteorder.h"

#include <array>

namespace vx {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (kPolynomial ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

} // namespace

void UpdateCRC32(std::uint32_t& state, const void* data, std::ptrdiff_t len)
{
    // An empty piece leaves the state as it was, and data is not read.
    if (len <= 0)
        return;
    // The register runs complemented; the state kept between calls is the finished CRC.
    std::uint32_t c = ~state;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::ptrdiff_t i = 0; i < len; ++i)
        c = kTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    // The next call's complement undoes this one, so data split over several calls gives the same
    // CRC as one call.
    state = ~c;
}

void UpdateCRC32(std::uint32_t& state, std::uint32_t value)
{
    unsigned char bytes[4];
    le::Put(bytes, value);
    UpdateCRC32(state, bytes, 4);
}

void UpdateCRC32(std::uint32_t& state, double value)
{
    unsigned char bytes[8];
    le::Put(bytes, value);
    UpdateCRC32(state, bytes, 8);
}

} // namespace vx
