#pragma once
// Values serialised onto a standard byte stream with a running CRC-32 checksum. The checksum
// and verify marks themselves stay out of the checksum, so a reader can compare them directly.

#include "base/serial/byteorder.h"
#include "base/serial/crc32.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <type_traits>

namespace vx {

template <class Stream> class binary_writer
{
public:
    explicit binary_writer(Stream& stream) : m_stream(stream) {}
    virtual ~binary_writer() = default;

    // Writes len bytes; when crc is true they also enter the checksum.
    virtual void Write(std::size_t len, const char* data, bool crc)
    {
        m_stream.write(data, static_cast<std::streamsize>(len));
        if (crc)
            Feed(data, len);
    }

    // A plain number takes its own size in bytes (int 4, double 8), little-endian.
    template <class T, std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
    binary_writer& operator<<(T value)
    {
        char bytes[sizeof(T)];
        le::Put(bytes, value);
        Write(sizeof(T), bytes, true);
        return *this;
    }

    // The length as 8 bytes, then the characters.
    binary_writer& operator<<(const std::string& s)
    {
        *this << static_cast<std::uint64_t>(s.size());
        Write(s.size(), s.data(), true);
        return *this;
    }

    void checksum()
    {
        char bytes[8];
        le::Put(bytes, m_checksum);
        Write(8, bytes, false);
    }

    void verify(int value)
    {
        char bytes[4];
        le::Put(bytes, static_cast<std::int32_t>(value));
        Write(4, bytes, false);
    }

private:
    void Feed(const char* data, std::size_t len)
    {
        auto crc = static_cast<std::uint32_t>(m_checksum);
        UpdateCRC32(crc, data, static_cast<std::ptrdiff_t>(len));
        m_checksum = crc;
    }

    Stream& m_stream;
    std::uint64_t m_checksum = 0; // holds a CRC-32; 8 bytes wide in the stream
};

template <class Stream> class binary_reader
{
public:
    explicit binary_reader(Stream& stream) : m_stream(stream) {}
    virtual ~binary_reader() = default;

    // Reads up to len bytes; the bytes that arrived enter the checksum when crc is true.
    virtual void Read(std::size_t len, char* data, bool crc)
    {
        m_stream.read(data, static_cast<std::streamsize>(len));
        if (crc) {
            auto cs = static_cast<std::uint32_t>(m_checksum);
            UpdateCRC32(cs, data, static_cast<std::ptrdiff_t>(m_stream.gcount()));
            m_checksum = cs;
        }
    }

    // On a short read the value is left unchanged and ok() turns false.
    template <class T, std::enable_if_t<std::is_arithmetic<T>::value, int> = 0>
    binary_reader& operator>>(T& value)
    {
        char bytes[sizeof(T)];
        if (ReadAll(sizeof(T), bytes, true))
            value = le::Get<T>(bytes);
        return *this;
    }

    binary_reader& operator>>(std::string& s)
    {
        std::uint64_t len = 0;
        *this >> len;
        if (!ok())
            return *this;
        // Grow in pieces so that a damaged length ends at the end of the data, not in a huge
        // allocation.
        constexpr std::size_t kPiece = 64 * 1024;
        s.clear();
        while (s.size() < len && ok()) {
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, len - s.size()));
            const std::size_t at = s.size();
            s.resize(at + piece);
            Read(piece, s.data() + at, true);
            s.resize(at + static_cast<std::size_t>(m_stream.gcount()));
        }
        return *this;
    }

    // True when the next 8 bytes equal the checksum of everything read before them.
    bool checksum()
    {
        const std::uint64_t expected = m_checksum;
        char bytes[8];
        return ReadAll(8, bytes, false) && le::Get<std::uint64_t>(bytes) == expected;
    }

    bool verify(int value)
    {
        char bytes[4];
        return ReadAll(4, bytes, false) && le::Get<std::int32_t>(bytes) == value;
    }

    bool ok() const { return !m_stream.fail(); }

private:
    bool ReadAll(std::size_t len, char* data, bool crc)
    {
        if (!ok())
            return false;
        Read(len, data, crc);
        return ok() && static_cast<std::size_t>(m_stream.gcount()) == len;
    }

    Stream& m_stream;
    std::uint64_t m_checksum = 0;
};

} // namespace vx
