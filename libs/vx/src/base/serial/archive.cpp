/*
 * Stores typed values as little-endian bytes in a string and reads them back, keeping a CRC-32 of
 * the bytes that pass. On each side the typed overloads settle a fixed width and end in one raw
 * byte method, which alone moves the data and the CRC. A reader must ask for the same widths in
 * the same order as the writer, and after its first short read later ones fail too. The stream
 * operators use only the abstract interfaces.
 */
#include "base/serial/archive.h"

#include "base/serial/byteorder.h"
#include "base/serial/crc32.h"

#include <algorithm>

namespace vx {
namespace {

// Strings are read in bounded pieces so that a damaged length can never cause a huge allocation:
// the string only grows as far as the data really goes.
constexpr std::size_t kStringPiece = 64 * 1024;

// The operators of the plain types pass straight to the matching slot.
template <class T> archive_out& Forward(archive_out& a, T value)
{
    a.Write(value);
    return a;
}

template <class T> archive_in& Forward(archive_in& a, T& value)
{
    a.Read(value);
    return a;
}

} // namespace

archive_buffer_out::archive_buffer_out(std::size_t capacity)
{
    m_data.reserve(capacity);
}

bool archive_buffer_out::Write(std::size_t len, const char* data)
{
    m_data.append(data, len);
    UpdateCRC32(m_crc, data, static_cast<std::ptrdiff_t>(len));
    return true;
}

template <class T> bool archive_buffer_out::WriteValue(T value)
{
    char bytes[sizeof(T)];
    le::Put(bytes, value);
    return Write(sizeof(T), bytes);
}

// "ab" becomes 02 00 00 00 61 62, and all six bytes enter the CRC.
bool archive_buffer_out::WriteString(const std::string& s)
{
    const bool lengthOk = Write(static_cast<long>(s.size()));
    return Write(s.size(), s.data()) && lengthOk;
}

bool archive_buffer_out::Write(double value)
{
    return WriteValue(value);
}
bool archive_buffer_out::Write(float value)
{
    return WriteValue(value);
}
bool archive_buffer_out::Write(unsigned long value)
{
    return WriteValue(static_cast<std::uint32_t>(value));
}
bool archive_buffer_out::Write(unsigned int value)
{
    return WriteValue(static_cast<std::uint32_t>(value));
}
// The cast drops the upper half of a 64-bit long, so -1 is stored as FF FF FF FF whatever the size
// of long on the host.
bool archive_buffer_out::Write(long value)
{
    return WriteValue(static_cast<std::uint32_t>(value));
}
bool archive_buffer_out::Write(char value)
{
    return Write(1, &value);
}
bool archive_buffer_out::WriteCRC()
{
    return Write(static_cast<long>(static_cast<std::int32_t>(m_crc)));
}

archive_buffer_in::archive_buffer_in(const char* data, std::size_t len) : m_data(data, len) {}

archive_buffer_in::archive_buffer_in(std::string data) : m_data(std::move(data)) {}

bool archive_buffer_in::Read(std::size_t len, char* dst)
{
    if (!m_good)
        return false;
    // m_pos never passes the end, because n is capped at what remains, so this difference cannot
    // wrap.
    const std::size_t remaining = m_data.size() - m_pos;
    const std::size_t n = std::min(len, remaining);
    if (n > 0) {
        std::copy_n(m_data.data() + m_pos, n, dst);
        UpdateCRC32(m_crc, dst, static_cast<std::ptrdiff_t>(n));
        m_pos += n;
    }
    // Reading exactly to the end, or 0 bytes there, keeps the archive good.
    if (n < len)
        m_good = false;
    return m_good;
}

// Stored fixes the width in the data and how it widens: FF FF FF FF gives -1 through std::int32_t
// and 4294967295 through std::uint32_t. After a failed read value keeps what it held.
template <class Stored, class T> bool archive_buffer_in::ReadValue(T& value)
{
    char bytes[sizeof(Stored)];
    if (!Read(sizeof(Stored), bytes))
        return false;
    value = le::Get<Stored>(bytes); // widened by the sign of Stored
    return true;
}

bool archive_buffer_in::ReadString(std::string& s)
{
    unsigned long len = 0;
    if (!Read(len))
        return false;
    // A length beyond the data copies what remains and fails, as any short read does.
    s.resize(std::min<std::size_t>(len, m_data.size() - m_pos));
    Read(s.size(), s.data());
    // With a length of 10 and 3 bytes left, s gets those 3 and reading them succeeds, so the
    // shortfall has to be recorded here.
    if (s.size() < len)
        m_good = false;
    return m_good;
}

bool archive_buffer_in::Read(double& value)
{
    return ReadValue<double>(value);
}
bool archive_buffer_in::Read(float& value)
{
    return ReadValue<float>(value);
}

bool archive_buffer_in::Read(unsigned long& value)
{
    return ReadValue<std::uint32_t>(value);
}
bool archive_buffer_in::Read(unsigned int& value)
{
    return ReadValue<std::uint32_t>(value);
}
bool archive_buffer_in::Read(long& value)
{
    return ReadValue<std::int32_t>(value);
}
bool archive_buffer_in::Read(char& value)
{
    return Read(1, &value);
}

bool archive_buffer_in::CheckCRC()
{
    // Saved first, because Read folds the four stored bytes into m_crc.
    const std::uint32_t expected = m_crc;
    long stored = 0;
    if (!Read(stored))
        return false;
    // The cast undoes the sign extension of Read(long&), so a CRC with its top bit set still
    // compares equal.
    return static_cast<std::uint32_t>(stored) == expected;
}

archive_out& operator<<(archive_out& a, const std::string& s)
{
    a.Write(static_cast<long>(s.size()));
    for (char c : s)
        a.Write(c);
    return a;
}

archive_out& operator<<(archive_out& a, unsigned char value)
{
    // The cast picks the one-byte overload; an unsigned char matches none of them exactly and the
    // call would be ambiguous.
    a.Write(static_cast<char>(value));
    return a;
}

archive_out& operator<<(archive_out& a, double value)
{
    return Forward(a, value);
}

archive_out& operator<<(archive_out& a, float value)
{
    return Forward(a, value);
}

archive_out& operator<<(archive_out& a, unsigned int value)
{
    return Forward(a, value);
}

archive_out& operator<<(archive_out& a, unsigned long value)
{
    return Forward(a, value);
}

archive_out& operator<<(archive_out& a, long value)
{
    return Forward(a, value);
}

archive_out& operator<<(archive_out& a, bool value)
{
    a.Write(value ? 1L : 0L);
    return a;
}

archive_in& operator>>(archive_in& a, std::string& s)
{
    long stored = 0;
    a.Read(stored);
    if (!a.good())
        return a;
    // The length is 32 bits on disk; read it unsigned so a damaged sign bit is just "too long".
    const std::size_t len = static_cast<std::uint32_t>(stored);
    s.clear();
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. After a short read from
    // archive_buffer_in the part that did not arrive is left as zeros, so good() must be checked
    // before s is used.
    while (s.size() < len && a.good()) {
        const std::size_t piece = std::min(kStringPiece, len - s.size());
        const std::size_t at = s.size();
        s.resize(at + piece);
        a.Read(piece, s.data() + at);
    }
    return a;
}

archive_in& operator>>(archive_in& a, char& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, double& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, float& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, unsigned int& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, unsigned long& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, long& value)
{
    return Forward(a, value);
}

archive_in& operator>>(archive_in& a, bool& value)
{
    long stored = 0;
    // A failed read leaves value as it was.
    if (a.Read(stored))
        value = stored != 0;
    return a;
}

} // namespace vx
