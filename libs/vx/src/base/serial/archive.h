#pragma once
// Typed byte sinks and sources with a running CRC-32. Meshes and polygon geometry write
// themselves through these interfaces and end each record with WriteCRC / CheckCRC.
// All values are little-endian; doubles and floats are their IEEE-754 bits.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

class archive_out
{
public:
    virtual ~archive_out() = default;
    virtual bool good() const = 0;
    virtual bool Write(std::size_t len, const char* data) = 0;
    // The length as 4 bytes through Write(long), then the characters.
    virtual bool WriteString(const std::string& s) = 0;
    virtual bool Write(double value) = 0;
    virtual bool Write(float value) = 0;
    virtual bool Write(unsigned long value) = 0; // low 4 bytes
    virtual bool Write(unsigned int value) = 0;
    virtual bool Write(long value) = 0; // low 4 bytes
    virtual bool Write(char value) = 0;
    // Writes the CRC of everything written so far (4 bytes, which then enter the CRC too).
    virtual bool WriteCRC() = 0;
};

class archive_in
{
public:
    virtual ~archive_in() = default;
    // True while no read has asked for more bytes than remained.
    virtual bool good() const = 0;
    virtual bool Read(std::size_t len, char* dst) = 0;
    virtual bool ReadString(std::string& s) = 0;
    virtual bool Read(double& value) = 0;
    virtual bool Read(float& value) = 0;
    virtual bool Read(unsigned long& value) = 0; // 4 bytes, zero-extended
    virtual bool Read(unsigned int& value) = 0;
    virtual bool Read(long& value) = 0; // 4 bytes, sign-extended
    virtual bool Read(char& value) = 0;
    // Reads 4 bytes and compares them with the CRC of everything read before them.
    virtual bool CheckCRC() = 0;
};

class archive_buffer_out : public archive_out
{
public:
    archive_buffer_out() = default;
    explicit archive_buffer_out(std::size_t capacity);

    bool good() const override { return true; }
    bool Write(std::size_t len, const char* data) override;
    bool WriteString(const std::string& s) override;
    bool Write(double value) override;
    bool Write(float value) override;
    bool Write(unsigned long value) override;
    bool Write(unsigned int value) override;
    bool Write(long value) override;
    bool Write(char value) override;
    bool WriteCRC() override;

    const std::string& GetBuffer() const { return m_data; }

private:
    template <class T> bool WriteValue(T value);

    std::string m_data;
    std::uint32_t m_crc = 0;
};

class archive_buffer_in : public archive_in
{
public:
    archive_buffer_in(const char* data, std::size_t len);
    explicit archive_buffer_in(std::string data);

    bool good() const override { return m_good; }
    // Copies what remains when fewer than len bytes are left; the archive is then no longer good
    // and later reads copy nothing.
    bool Read(std::size_t len, char* dst) override;
    bool ReadString(std::string& s) override;
    bool Read(double& value) override;
    bool Read(float& value) override;
    bool Read(unsigned long& value) override;
    bool Read(unsigned int& value) override;
    bool Read(long& value) override;
    bool Read(char& value) override;
    bool CheckCRC() override;

private:
    template <class Stored, class T> bool ReadValue(T& value);

    std::string m_data;
    std::size_t m_pos = 0;
    std::uint32_t m_crc = 0;
    bool m_good = true;
};

// Stream operators; each returns the archive, whose good() tells whether everything arrived.
archive_out& operator<<(archive_out& a, const std::string& s);
archive_out& operator<<(archive_out& a, const char* s) = delete; // would silently become a bool
archive_out& operator<<(archive_out& a, unsigned char value);
archive_out& operator<<(archive_out& a, double value);
archive_out& operator<<(archive_out& a, float value);
archive_out& operator<<(archive_out& a, unsigned int value);
archive_out& operator<<(archive_out& a, unsigned long value);
archive_out& operator<<(archive_out& a, long value);
archive_out& operator<<(archive_out& a, bool value); // 4 bytes, 0 or 1

archive_in& operator>>(archive_in& a, std::string& s);
archive_in& operator>>(archive_in& a, char& value);
archive_in& operator>>(archive_in& a, double& value);
archive_in& operator>>(archive_in& a, float& value);
archive_in& operator>>(archive_in& a, unsigned int& value);
archive_in& operator>>(archive_in& a, unsigned long& value);
archive_in& operator>>(archive_in& a, long& value);
archive_in& operator>>(archive_in& a, bool& value); // 4 bytes, non-zero is true

} // namespace vx
