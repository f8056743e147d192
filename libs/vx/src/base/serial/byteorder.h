#pragma once
// Little-endian encoding of fixed-size values, the byte order of every binary form we store.
// Written with shifts so the files are the same on any host; compilers reduce it to plain moves.

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx::le {

template <std::size_t N> struct uint_of_size;
template <> struct uint_of_size<1>
{
    using type = std::uint8_t;
};
template <> struct uint_of_size<2>
{
    using type = std::uint16_t;
};
template <> struct uint_of_size<4>
{
    using type = std::uint32_t;
};
template <> struct uint_of_size<8>
{
    using type = std::uint64_t;
};

// Stores the sizeof(T) bytes of an integer or IEEE-754 value at out.
template <class T> inline void Put(void* out, T value)
{
    static_assert(std::is_arithmetic<T>::value, "only plain numbers have a byte form");
    using U = typename uint_of_size<sizeof(T)>::type;
    U bits;
    std::memcpy(&bits, &value, sizeof(T));
    auto* p = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <class T> inline T Get(const void* in)
{
    static_assert(std::is_arithmetic<T>::value, "only plain numbers have a byte form");
    using U = typename uint_of_size<sizeof(T)>::type;
    const auto* p = static_cast<const unsigned char*>(in);
    if constexpr (std::is_same<T, bool>::value)
        return p[0] != 0; // any other byte than 0 or 1 is not a valid bool object
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<U>(bits | static_cast<U>(U(p[i]) << (8 * i)));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

} // namespace vx::le
