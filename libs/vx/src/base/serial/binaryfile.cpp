/*
 * Wraps the raw Write and Read that derived classes supply, so that a partial transfer counts as
 * failure. Names are stored as CRC-32 tags, and the reader compares the next value with the names
 * or numbers a caller accepts. That value is consumed even on a mismatch, so a caller with several
 * choices passes them all at once to an index method. The string classes supply Write and Read
 * over memory.
 */
#include "base/serial/binaryfile.h"

#include "base/serial/byteorder.h"
#include "base/serial/crc32.h"

#include <algorithm>
#include <cstring>

namespace vx {

std::uint32_t BinaryFileTag(const char* name)
{
    std::uint32_t crc = 0;
    if (name)
        UpdateCRC32(crc, name, static_cast<std::ptrdiff_t>(std::strlen(name)));
    return crc;
}

bool binary_file_writer::WriteBytes(std::size_t len, const void* data)
{
    if (!good())
        return false;
    return Write(len, data) == len;
}

bool binary_file_writer::WriteTag(const char* name)
{
    return Put<std::uint32_t>(BinaryFileTag(name));
}

bool binary_file_reader::ReadBytes(std::size_t len, void* dst)
{
    if (!good())
        return false;
    return Read(len, dst) == len;
}

bool binary_file_reader::ExpectTag(const char* name)
{
    std::uint32_t tag = 0;
    return Get<std::uint32_t>(tag) && tag == BinaryFileTag(name);
}

bool binary_file_reader::ExpectInt32(int value)
{
    std::int32_t stored = 0;
    return Get<std::int32_t>(stored) && stored == value;
}

// The tag is read once and compared with the names in order, the earliest match winning; -1 stands
// for a failed read as well as for an unknown tag.
int binary_file_reader::ReadTagIndex(const char* const* names, std::size_t count)
{
    std::uint32_t tag = 0;
    if (!Get<std::uint32_t>(tag))
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (BinaryFileTag(names[i]) == tag)
            return static_cast<int>(i);
    }
    return -1;
}

int binary_file_reader::ReadIndexOf(const int* values, std::size_t count)
{
    std::int32_t stored = 0;
    if (!Get<std::int32_t>(stored))
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] == stored)
            return static_cast<int>(i);
    }
    return -1;
}

std::size_t binary_file_writer_string::Write(std::size_t len, const void* data)
{
    m_data.append(static_cast<const char*>(data), len);
    return len;
}

binary_file_reader_string::binary_file_reader_string(std::vector<char>&& data) : m_data(std::move(data)) {}

binary_file_reader_string::binary_file_reader_string(const std::string& data)
    : m_data(data.begin(), data.end())
{}

std::size_t binary_file_reader_string::Read(std::size_t len, void* dst)
{
    // At position 8 of 10 a request for 4 copies 2, returns 2 and sets m_end, so ReadBytes reports
    // failure.
    const std::size_t remaining = m_data.size() - m_pos;
    if (len > remaining) {
        m_end = true;
        len = remaining;
    }
    // An empty vector may have a null data pointer, which memcpy does not accept even for 0 bytes.
    if (len > 0)
        std::memcpy(dst, m_data.data() + m_pos, len);
    m_pos += len;
    return len;
}

void binary_file_reader_string::Close()
{
    m_pos = 0;
    // Without this, ReadBytes would go on refusing after the rewind.
    m_end = false;
}

} // namespace vx
