/*
 * Moves bytes to and from either a FILE* or m_buffer, as m_inMemory selects, and feeds those that
 * pass to m_crc. Each way of opening closes the earlier file and restarts the position and the
 * CRC, so a checksum covers the bytes since the last open. CheckCRC therefore matches only when
 * the reader has passed through the same bytes as the writer had before WriteCRC. Wide strings are
 * converted to and from UTF-16 units on the way.
 */
#include "base/serial/binaryfilecrc.h"

#include "base/fileutil.h"
#include "base/serial/crc32.h"

#include <cstring>
#include <vector>

namespace vx {
namespace {

constexpr char32_t kReplacement = U'?';

// UTF-16 units of a wide string: the Basic Multilingual Plane unchanged (so older files keep
// their bytes), higher code points as surrogate pairs, values no code point can have as "?".
std::vector<std::uint16_t> ToUtf16(const std::wstring& s)
{
    std::vector<std::uint16_t> units;
    units.reserve(s.size());
    for (wchar_t wc : s) {
        // Where wchar_t is signed, a negative value becomes a very large one here and ends in the
        // last branch.
        const auto c = static_cast<std::uint32_t>(wc);
        if (c <= 0xFFFF) {
            units.push_back(static_cast<std::uint16_t>(c));
        } else if (c <= 0x10FFFF) {
            // U+1F600 gives v = 0xF600 and the units 0xD83D and 0xDE00.
            const std::uint32_t v = c - 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(kReplacement));
        }
    }
    return units;
}

// A high surrogate followed by a low one joins into one character; a lone surrogate stays as
// it was written.
std::wstring FromUtf16(const std::vector<std::uint16_t>& units)
{
    std::wstring s;
    s.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Stepping i here uses up the low unit as well. 0xD83D and 0xDE00 join as 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            const std::uint32_t low = units[++i];
            s.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            s.push_back(static_cast<wchar_t>(u));
        }
    }
    return s;
}

} // namespace

binary_file::~binary_file()
{
    // The result of Close is lost here, so a writer that must know whether its last bytes reached
    // the file calls Close itself.
    Close();
}

// Takes ownership of file, which Close later releases. A null file is accepted and leaves the
// object closed, with an empty buffer and not writable.
bool binary_file::OpenFile(std::FILE* file, bool write)
{
    Close();
    m_inMemory = false;
    m_buffer.clear();
    m_pos = 0;
    m_crc = 0;
    m_file = file;
    m_write = (file && write) ? 1 : 0;
    return file != nullptr;
}

bool binary_file::Open(const std::wstring& path, bool write)
{
    return OpenFile(vx::wfopen(path, write ? "wb" : "rb"), write);
}

bool binary_file::Open(const std::string& path, bool write)
{
    return OpenFile(vx::fopen(path, write ? "wb" : "rb"), write);
}

void binary_file::OpenMemory(const std::string& bytes)
{
    Close();
    // m_buffer is untouched up to here, so a caller may pass this object's own GetBuffer() to read
    // back what it wrote.
    m_buffer = bytes;
    m_inMemory = true;
    m_write = 0;
    m_pos = 0;
    m_crc = 0;
}

void binary_file::OpenMemoryWrite(int capacity)
{
    Close();
    // Start empty with a fresh CRC: bytes left from an earlier use would otherwise precede the
    // new data and the trailing CRC would not match it.
    m_buffer.clear();
    if (capacity > 0)
        m_buffer.reserve(static_cast<std::size_t>(capacity));
    m_inMemory = true;
    m_write = 1;
    m_pos = 0;
    m_crc = 0;
}

bool binary_file::CanRead(int n) const
{
    if (m_inMemory)
        return n <= 0 || static_cast<std::int64_t>(m_buffer.size()) - m_pos >= n;
    return m_file != nullptr;
}

// In memory mode there is no file to close: the buffer stays readable through GetBuffer() and
// IsOpen() remains true.
bool binary_file::Close()
{
    if (!m_file)
        return true;
    const bool ok = std::fclose(m_file) == 0;
    // fclose ends the stream even when it fails, so the pointer is dropped in either case and a
    // second Close cannot release it again.
    m_file = nullptr;
    return ok;
}

void binary_file::UpdateCRC(std::size_t len, const void* data)
{
    UpdateCRC32(m_crc, data, static_cast<std::ptrdiff_t>(len));
}

// In memory a request that is too long changes neither m_pos nor m_crc. From a file, the bytes
// that did arrive are consumed and counted in the CRC although the result is false.
bool binary_file::ReadBytes(std::size_t len, void* dst)
{
    std::size_t got = 0;
    if (m_inMemory) {
        const auto remaining = static_cast<std::size_t>(static_cast<std::int64_t>(m_buffer.size()) - m_pos);
        if (len > remaining)
            return false;
        if (len > 0)
            std::memcpy(dst, m_buffer.data() + m_pos, len);
        m_pos += static_cast<std::int64_t>(len);
        got = len;
    } else {
        if (!m_file)
            return false;
        got = std::fread(dst, 1, len, m_file);
    }
    UpdateCRC(got, dst);
    return got == len;
}

bool binary_file::WriteBytes(std::size_t len, const void* data)
{
    if (m_inMemory) {
        m_buffer.append(static_cast<const char*>(data), len);
        m_pos += static_cast<std::int64_t>(len);
        UpdateCRC(len, data);
        return true;
    }
    if (!m_file || !m_write)
        return false;
    const std::size_t put = std::fwrite(data, 1, len, m_file);
    UpdateCRC(put, data);
    return put == len;
}

bool binary_file::ReadWString(std::wstring& s)
{
    std::uint32_t count = 0;
    if (!Get<std::uint32_t>(count))
        return false;
    s.clear();
    // Units arrive in bounded pieces: a damaged count runs into the end of the data instead of
    // allocating for it.
    std::vector<std::uint16_t> units;
    constexpr std::size_t kPieceUnits = detail::kTransferPiece / 2;
    char bytes[detail::kTransferPiece];
    while (units.size() < count) {
        const std::size_t n = std::min<std::size_t>(kPieceUnits, count - units.size());
        if (!ReadBytes(n * 2, bytes))
            return false;
        for (std::size_t i = 0; i < n; ++i)
            units.push_back(le::Get<std::uint16_t>(bytes + 2 * i));
    }
    // Joined only once all pieces are in, since a surrogate pair may straddle two of them.
    s = FromUtf16(units);
    return true;
}

bool binary_file::WriteWString(const std::wstring& s)
{
    // Converted first, because the count written ahead is of units, not characters: a single
    // U+1F600 goes out with a count of 2 where wchar_t holds it whole.
    const std::vector<std::uint16_t> units = ToUtf16(s);
    if (!WriteUInt32(static_cast<unsigned long>(units.size())))
        return false;
    for (std::uint16_t u : units) {
        if (!Put<std::uint16_t>(u))
            return false;
    }
    return true;
}

bool binary_file::WriteCRC()
{
    return Put<std::uint32_t>(m_crc);
}

bool binary_file::CheckCRC()
{
    // Saved before the read, which moves m_crc on over the stored bytes themselves.
    const std::uint32_t expected = m_crc;
    std::uint32_t stored = 0;
    return Get<std::uint32_t>(stored) && stored == expected;
}

} // namespace vx
