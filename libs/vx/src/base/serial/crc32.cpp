#include "base/serial/crc32.h"

#include "base/serial/byteorder.h"

#include <array>

namespace vx {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// tables[0] is the usual byte-at-a-time table; tables[k][n] is the CRC of byte n followed by k
// zero bytes, which lets the loop below fold eight bytes per step ("slicing by 8").
using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr crc_tables MakeTables()
{
    crc_tables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (kPolynomial ^ (c >> 1)) : (c >> 1);
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    }
    return t;
}

constexpr crc_tables kTables = MakeTables();

} // namespace

void UpdateCRC32(std::uint32_t& state, const void* data, std::ptrdiff_t len)
{
    if (len <= 0)
        return;
    // The register runs complemented; the state kept between calls is the finished CRC.
    std::uint32_t c = ~state;
    const auto* p = static_cast<const unsigned char*>(data);
    auto n = static_cast<std::size_t>(len);
    const auto& t = kTables;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ le::Get<std::uint32_t>(p);
        const std::uint32_t hi = le::Get<std::uint32_t>(p + 4);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    }
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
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
