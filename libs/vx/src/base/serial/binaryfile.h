#pragma once
// The tagged binary archive: typed little-endian values and chunks introduced by a 4-byte tag,
// the CRC-32 of the chunk's name, usually followed by a 32-bit version. The relief model writes
// itself through these; the string forms serve tests and in-memory copies.

#include "base/serial/typedio.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vx {

class binary_file_writer : public detail::typed_writer<binary_file_writer>
{
public:
    virtual ~binary_file_writer() = default;
    virtual void Close() {}
    virtual bool good() const = 0;
    // Returns the number of bytes taken.
    virtual std::size_t Write(std::size_t len, const void* data) = 0;

    // Every typed write returns true only when the writer was good and took every byte;
    // a writer that is not good writes nothing.
    bool WriteBytes(std::size_t len, const void* data);
    bool WriteTag(const char* name);
};

class binary_file_reader : public detail::typed_reader<binary_file_reader>
{
public:
    virtual ~binary_file_reader() = default;
    virtual void Close() {}
    virtual bool good() const = 0;
    // Returns the number of bytes read, fewer than len at the end of the data.
    virtual std::size_t Read(std::size_t len, void* dst) = 0;

    // Every typed read refuses to start when the reader is not good and returns true only when
    // every byte asked for arrived.
    bool ReadBytes(std::size_t len, void* dst);
    bool ExpectTag(const char* name);
    bool ExpectInt32(int value);
    // The index of the first name whose tag matches the next 4 bytes, or -1.
    int ReadTagIndex(const char* const* names, std::size_t count);
    // The index of the first value equal to the next 4 bytes, or -1.
    int ReadIndexOf(const int* values, std::size_t count);
};

// The CRC-32 of the name's bytes; a null or empty name gives 0.
std::uint32_t BinaryFileTag(const char* name);

class binary_file_writer_string : public binary_file_writer
{
public:
    binary_file_writer_string() = default;

    std::size_t Write(std::size_t len, const void* data) override;
    bool good() const override { return !m_closed && !m_failed; }
    void Close() override { m_closed = true; }

    const std::string& GetData() const { return m_data; }
    std::string& GetData() { return m_data; }

private:
    std::string m_data;
    bool m_failed = false;
    bool m_closed = false;
};

class binary_file_reader_string : public binary_file_reader
{
public:
    explicit binary_file_reader_string(std::vector<char>&& data);
    explicit binary_file_reader_string(const std::string& data);

    // Good until a read asks for more than remains, so a value that ends exactly at the end of
    // the data (an empty string included) still reads back.
    bool good() const override { return !m_end; }
    std::size_t Read(std::size_t len, void* dst) override;
    // Rewinds: the data reads again from the start.
    void Close() override;

private:
    std::vector<char> m_data;
    std::size_t m_pos = 0;
    bool m_end = false;
};

} // namespace vx
