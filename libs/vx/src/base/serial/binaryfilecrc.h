#pragma once
// Typed little-endian values to a file or an in-memory buffer, with a running CRC-32 of every
// byte that passes, so that a file can end with a checksum (tool files, relief grids).
// Value forms are those of the tagged binary files, plus wide strings: a 4-byte count of UTF-16
// units followed by the units, characters beyond U+FFFF as surrogate pairs.

#include "base/serial/typedio.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vx {

class binary_file : public detail::typed_reader<binary_file>, public detail::typed_writer<binary_file>
{
public:
    binary_file() = default;
    virtual ~binary_file();
    binary_file(const binary_file&) = delete;
    binary_file& operator=(const binary_file&) = delete;

    // Opens a file for binary writing (created or truncated) or reading. Leaves memory mode and
    // resets the CRC; on failure the object is closed.
    bool Open(const std::wstring& path, bool write);
    bool Open(const std::string& path, bool write); // UTF-8 path
    // Reads from a copy of bytes.
    void OpenMemory(const std::string& bytes);
    // Writes into an empty buffer with room for capacity bytes.
    void OpenMemoryWrite(int capacity);

    const std::string& GetBuffer() const { return m_buffer; }
    bool IsOpen() const { return m_inMemory || m_file != nullptr; }
    // In memory: whether n more bytes remain; for a file: whether one is open.
    bool CanRead(int n) const;
    // Closes the file; false when the last buffered bytes could not be written.
    bool Close();
    void UpdateCRC(std::size_t len, const void* data);

    // In memory nothing is copied when fewer than len bytes remain. The bytes that arrive enter
    // the CRC.
    bool ReadBytes(std::size_t len, void* dst);
    bool WriteBytes(std::size_t len, const void* data);

    bool ReadWString(std::wstring& s);
    bool WriteWString(const std::wstring& s);

    // Writes the CRC of everything so far (those 4 bytes then enter the CRC like any others).
    bool WriteCRC();
    // Reads 4 bytes; true when they equal the CRC of everything read before them.
    bool CheckCRC();

private:
    bool OpenFile(std::FILE* file, bool write);

    int m_write = 0;
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    std::int64_t m_pos = 0;
    bool m_inMemory = false;
    std::uint32_t m_crc = 0;
};

} // namespace vx
